// Text from a file (a netlist's title, a file's name) as it may stand in
// one of the tool's outputs or messages: only characters that are text there.
#pragma once

#include <string>
#include <string_view>

namespace ladder::companion {

// `text` with every byte that does not begin or continue a printable UTF-8
// character made '?': control characters (line ends, escape, DEL and the
// C1 controls), the Unicode line and paragraph separators, the
// bidirectional overrides and isolates that reorder what is shown, and
// bytes that are no UTF-8 (a stray continuation, an overlong form, a
// surrogate, a code point past U+10FFFF, a sequence cut short). What is
// left can break no line of a comment and no XML.
std::string PrintableText(std::string_view text);

}  // namespace ladder::companion
