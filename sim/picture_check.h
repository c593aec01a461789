// Whether a picture gnuplot drew is whole: gnuplot may exit 0 with a file
// cut short (a full scratch folder, a write that failed inside it), and a
// cut picture must never replace a good one.
#pragma once

#include <string>
#include <string_view>

namespace ladder::sim {

// What is wrong with a PNG, or "" when it is whole: the signature, every
// chunk's length and CRC up to IEND with nothing after it, IHDR first, and
// the image data a complete zlib stream of exactly the rows IHDR describes.
std::string PngDamage(std::string_view bytes);

// What is wrong with an SVG, or "" when it is whole: well-formed XML to its
// end, with <svg> as its root element.
std::string SvgDamage(std::string_view bytes);

}  // namespace ladder::sim
