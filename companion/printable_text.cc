#include "companion/printable_text.h"

namespace ladder::companion {
namespace {

constexpr char kStandIn = '?';
constexpr char32_t kDelete = 0x7f, kLastC1Control = 0x9f, kLineSeparator = 0x2028, kParagraphSeparator = 0x2029;
constexpr char32_t kFirstSurrogate = 0xd800, kLastSurrogate = 0xdfff, kLastCodePoint = 0x10ffff;
// The bidirectional embeddings, overrides and isolates, which reorder the
// text around them on the screen: "abc" can show as "cba".
constexpr char32_t kFirstEmbedding = 0x202a, kLastEmbedding = 0x202e, kFirstIsolate = 0x2066, kLastIsolate = 0x2069;

bool IsContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The length of the UTF-8 sequence a leading byte begins, 0 for a byte that
// begins none.
size_t SequenceLength(unsigned char byte) {
  if (byte < 0x80) return 1;
  if ((byte & 0xe0) == 0xc0) return 2;
  if ((byte & 0xf0) == 0xe0) return 3;
  if ((byte & 0xf8) == 0xf0) return 4;
  return 0;
}

// The code point of a whole sequence, or none for an overlong one.
bool Decode(std::string_view sequence, char32_t& point) {
  static constexpr char32_t kLeadMask[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  const size_t length = sequence.size();
  point = static_cast<unsigned char>(sequence[0]) & kLeadMask[length];
  for (size_t i = 1; i < length; ++i) point = point << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3f);
  return point >= kLeast[length];
}

bool IsPrintable(char32_t point) {
  if (point < 0x20 || (point >= kDelete && point <= kLastC1Control)) return false;
  if (point == kLineSeparator || point == kParagraphSeparator) return false;
  if ((point >= kFirstEmbedding && point <= kLastEmbedding) || (point >= kFirstIsolate && point <= kLastIsolate)) {
    return false;
  }
  return !(point >= kFirstSurrogate && point <= kLastSurrogate) && point <= kLastCodePoint;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string printable;
  for (size_t at = 0; at < text.size();) {
    const size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
    bool whole = length > 0 && at + length <= text.size();
    for (size_t i = 1; whole && i < length; ++i) whole = IsContinuation(static_cast<unsigned char>(text[at + i]));
    char32_t point = 0;
    if (whole && Decode(text.substr(at, length), point) && IsPrintable(point)) {
      printable += text.substr(at, length);
      at += length;
    } else {
      printable += kStandIn;
      ++at;
    }
  }
  return printable;
}

}  // namespace ladder::companion
