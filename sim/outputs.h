// The simulated two-port as files: comma-separated columns for
// spreadsheets and scripts, and a Touchstone file for RF tools.
#pragma once

#include <string>

#include "sim/two_port.h"

namespace ladder::sim {

// A header of named columns, then one row per frequency:
// frequency_hz,s21_db,s21_deg,s11_db,s11_deg,return_loss_db,vswr,group_delay_s,attenuation_db
// A row with a figure that is no number (a loss beyond what a double holds,
// a VSWR of total reflection, a delay where nothing is transmitted) is left
// out, and counted in `leftOut`: the CSV never holds inf or NaN.
std::string CsvText(const TwoPort& twoPort, size_t& leftOut);
// The line the summary gives for rows left out of the CSV; "" for none.
std::string LeftOutLine(size_t leftOut, size_t points);
// The same for the Touchstone file.
std::string TouchstoneLeftOutLine(size_t leftOut, size_t points);
// An output with every row left out is no output: throws
// std::runtime_error naming it and why.
void RefuseNoRows(const std::string& output, size_t leftOut, size_t points);

// A two-port Touchstone file of real and imaginary parts in Hz: version 1.1
// with "# Hz S RI R <ohms>" when both terminations are equal, else version
// 2.0 with each port's reference in [Reference]. `comment` heads the file
// as "!" lines, one for each of its lines, only printable characters kept
// (companion/printable_text.h). A frequency where any S-parameter is no number
// (a ladder of absurd values) is left out, as in the CSV, and counted in
// `leftOut`. Needs S12 and S22.
std::string TouchstoneText(const TwoPort& twoPort, double sourceOhms, double loadOhms, const std::string& comment,
                           size_t& leftOut);
// The same for a two-port the caller knows to be finite everywhere.
std::string TouchstoneText(const TwoPort& twoPort, double sourceOhms, double loadOhms, const std::string& comment);

}  // namespace ladder::sim
