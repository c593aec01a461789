// The simulated two-port as files: comma-separated columns for
// spreadsheets and scripts, and a Touchstone file for RF tools.
#pragma once

#include <string>

#include "sim/two_port.h"

namespace ladder::sim {

// A header of named columns, then one row per frequency:
// frequency_hz,s21_db,s21_deg,s11_db,s11_deg,return_loss_db,vswr,group_delay_s,attenuation_db
std::string CsvText(const TwoPort& twoPort);

// A two-port Touchstone file of real and imaginary parts in Hz: version 1.1
// with "# Hz S RI R <ohms>" when both terminations are equal, else version
// 2.0 with each port's reference in [Reference]. `comment` heads the file
// as "!" lines. Needs S12 and S22.
std::string TouchstoneText(const TwoPort& twoPort, double sourceOhms, double loadOhms, const std::string& comment);

}  // namespace ladder::sim
