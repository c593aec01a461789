// The curve as data and as a picture.
#pragma once

#include <string>
#include <vector>

#include "sim/response.h"

namespace ladder::sim {

// Tab-separated: a header line, then frequency in Hz and the value in dB.
std::string CsvText(const Curve& curve);
// Writes CsvText whole or not at all (a regular file is replaced); throws
// std::runtime_error naming the file and the cause.
void WriteCsv(const std::string& path, const Curve& curve);

struct PictureText {
  std::string title;
  std::vector<double> edges;  // pass-band edges to mark, in Hz
  double edgeLevel = 0;
};

// Refuses, before any work, a target that cannot be written: no directory
// there, or something other than a regular file in the way; a picture's
// name must also end in .png or .svg.
void CheckOutputTarget(const std::string& path);
void CheckPictureTarget(const std::string& path);

// Renders a PNG or SVG (chosen by the file's ending) with gnuplot, run
// directly (no shell) with its script on stdin. Throws std::runtime_error,
// naming the Debian package when gnuplot is missing.
void DrawPicture(const std::string& path, const Curve& curve, const PictureText& text);

}  // namespace ladder::sim
