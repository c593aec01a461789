// The simulated two-port as a picture: four panels drawn by gnuplot.
#pragma once

#include <string>
#include <vector>

#include "sim/mask.h"
#include "sim/pass_band.h"
#include "sim/study.h"
#include "sim/two_port.h"

namespace ladder::sim {

struct PictureText {
  std::string title;  // may carry file text: made printable and given to gnuplot as a string it can only print
  Quantity quantity = Quantity::kS21;
  PassBandFigures figures;
  bool passesZero = false, passesInfinity = false;  // where the pass-band zoom may reach the sweep's ends
  std::vector<double> marked;  // the --at frequencies, marked in every panel
  Mask mask;                   // drawn over the transmission and the pass band
  // A tolerance study's spreads, shaded behind the curves (S21's when the
  // picture shows S21): the least to the most, and the 1st to the 99th percentile.
  const StudyResult* study = nullptr;
};

// Refuses, before any work, a target that cannot be written: no directory
// there, a folder that takes no new file, or something other than a
// regular file in the way; a picture's name must also end in .png or .svg
// (in any case).
void CheckOutputTarget(const std::string& path);
void CheckPictureTarget(const std::string& path);

// The gnuplot script: S21 (or the netlist's own quantity) over the sweep
// and zoomed on the pass band, then S11 and the group delay across the
// pass band; frequencies labelled with SI prefixes.
std::string PictureScript(const std::string& output, const std::string& data, const TwoPort& twoPort,
                          const PictureText& text);

// Renders a PNG or SVG (chosen by the ending of `path`, the picture's
// file-to-be, in any case) with gnuplot, run directly (no shell, no init
// file) with its script on stdin, and gives its bytes, which the caller
// writes with the other outputs as one set. Throws std::runtime_error,
// naming the Debian package when gnuplot is missing, and for a picture that
// is not whole (sim/picture_check.h), a gnuplot that fails or outlasts its
// time limit (it is then ended), and a sweep where nothing is transmitted.
std::string DrawPicture(const std::string& path, const TwoPort& twoPort, const PictureText& text);

}  // namespace ladder::sim
