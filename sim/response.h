// The attenuation curve the netlist charts, -20·log10|V(1)/V(out)| in dB,
// and what a user reads off it.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace ladder::sim {

struct Curve {
  std::vector<double> hz;
  std::vector<double> db;
};

double AttenuationDb(std::complex<double> v1, std::complex<double> vout);

// The highest value of the curve and where it is.
struct PassBand {
  double db = 0;
  double hz = 0;
};
PassBand FindPassBand(const Curve& curve);

// "low-pass", "high-pass", "band-pass", "band-stop" or "flat", from where the
// curve stays within 3 dB of its pass band.
std::string ClassOfCurve(const Curve& curve);

}  // namespace ladder::sim
