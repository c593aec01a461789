#include "input/value_list.h"

namespace ladder {

ValueList ValueList::Of(const std::vector<Real48>& values) {
  ValueList list;
  ValueNode* last = nullptr;
  for (Real48 value : values) {
    ValueNode& node = list.nodes.emplace_back(ValueNode{value, nullptr, last});
    (last ? last->Next : list.first) = &node;
    last = &node;
  }
  return list;
}

size_t ValueList::Length() const {
  size_t length = 0;
  for (const ValueNode* node = first; node; node = node->Next) ++length;
  return length;
}

std::vector<Real48> ValueList::Values() const {
  std::vector<Real48> values;
  for (const ValueNode* node = first; node; node = node->Next) values.push_back(node->Value);
  return values;
}

const ValueNode* ValueList::At(size_t position) const {
  const ValueNode* node = first;
  while (node && position-- > 0) node = node->Next;
  return node;
}

}  // namespace ladder
