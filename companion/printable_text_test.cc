/*
 * Runs PrintableText over a table of byte strings and compares each result with the exact text
 * expected.
 */
#include "companion/printable_text.h"

#include <gtest/gtest.h>

namespace ladder::companion {
namespace {

// Each case as Unicode's tables give it: what UTF-8 encodes a printable
// character with stays, every other byte becomes '?'.
TEST(PrintableText, KeepsPrintableUtf8AndReplacesEveryOtherByte) {
  // A hex escape takes in every hex digit that follows it, so the text after one starts with z, a
  // blank or a bracket: "\x85b" would be read as a single escape.
  const struct {
    const char* what;
    std::string text, printable;
  } cases[] = {
      {"plain ASCII with its punctuation", "Dolni propust 'a' `b` @c \"d\" \\e $f", "Dolni propust 'a' `b` @c \"d\" \\e $f"},
      {"Czech, two bytes a letter", "Doln\xc3\xad propust \xc4\x8d", "Doln\xc3\xad propust \xc4\x8d"},
      {"a three-byte sign and a four-byte one", "\xe2\x82\xac \xf0\x9f\x8e\x9b", "\xe2\x82\xac \xf0\x9f\x8e\x9b"},
      {"line ends and a tab", "a\r\nb\tc", "a??b?c"},
      {"escape and DEL", "\x1b[2J\x7f", "?[2J?"},
      {"NEL, a C1 control", "a\xc2\x85z", "a??z"},
      {"the line and paragraph separators", "a\xe2\x80\xa8z\xe2\x80\xa9", "a???z???"},
      {"a right-to-left override and an isolate", "a\xe2\x80\xaez\xe2\x81\xa6", "a???z???"},
      {"Latin-1, no UTF-8", "Doln\xed propust", "Doln? propust"},
      {"a stray continuation byte", "a\x80z", "a?z"},
      {"an overlong slash", "\xc0\xaf", "??"},
      {"a surrogate", "\xed\xa0\x80", "???"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
      {"a sequence cut short", "ab\xe2\x82", "ab??"},
      {"bytes no UTF-8 begins with", "\xf8\xff", "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text), c.printable) << c.what;
}

}  // namespace
}  // namespace ladder::companion
