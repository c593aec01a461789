// The values of one value file, in file order, as a doubly linked list.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <vector>

#include "input/node_memory.h"
#include "runtime/real48.h"

namespace ladder {

struct ValueNode {
  Real48 Value;
  ValueNode* Next = nullptr;
  ValueNode* Prev = nullptr;

  ValueNode() = default;
  ValueNode(Real48 value, ValueNode* next, ValueNode* prev) : Value(value), Next(next), Prev(prev) {}
};

// The head of a list (nullptr when empty) and the nodes it links, which live
// as long as the list. Section writers walk it with cursors of their own.
struct ValueList {
  ValueNode* first = nullptr;
  std::deque<ValueNode, NodeAllocator<ValueNode>> nodes;

  ValueList() = default;
  ValueList(ValueList&&) = default;
  ValueList& operator=(ValueList&&) = default;
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;

  // A list built in memory, for callers that have the values already.
  static ValueList Of(const std::vector<Real48>& values);

  size_t Length() const;
  std::vector<Real48> Values() const;
  // The value at zero-based `position`, or nullptr past the end.
  const ValueNode* At(size_t position) const;
};

}  // namespace ladder
