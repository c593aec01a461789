// ladder-sim: simulates the netlist `ladder` wrote in ngspice, prints what
// the attenuation curve shows, and writes it as data and as a picture.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "companion/command_line.h"
#include "companion/readable.h"
#include "companion/stdout.h"
#include "sim/ngspice.h"
#include "sim/picture.h"
#include "sim/response.h"
#include "sim/simulate.h"

namespace ladder::sim {
namespace {

constexpr char kProgram[] = "ladder-sim";

std::string Hz(double hz) { return companion::HzText(hz); }

std::string Db(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f dB", db);
  return text;
}

std::string SiblingPicture(const std::string& netlist) {
  const size_t slash = netlist.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : netlist.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? netlist : netlist.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return directory + base + ".png";
}

int Run(const std::string& netlistPath, const std::string& csv, std::string picture,
        const std::vector<double>& at) {
  // Every output is checked before the simulation runs.
  if (picture.empty() && csv.empty()) picture = SiblingPicture(netlistPath);
  if (!csv.empty()) CheckOutputTarget(csv);
  if (!picture.empty()) CheckPictureTarget(picture);
  const NetlistInfo netlist = ReadNetlist(netlistPath);

  const Curve curve = SimulateNetlist(netlist);
  const PassBand passBand = FindPassBand(curve);
  const std::string kind = ClassOfCurve(curve);
  const std::vector<double> edges = RefinedCrossings(netlist, curve, passBand.db - 3.0);

  std::cout << netlistPath << ": " << netlist.title << ", " << kind << ", " << curve.hz.size() << " points from "
            << Hz(curve.hz.front()) << " to " << Hz(curve.hz.back()) << "\n";
  std::cout << "pass band: " << Db(passBand.db) << " at " << Hz(passBand.hz) << "\n";
  std::cout << "3 dB below it (" << Db(passBand.db - 3.0) << "):";
  for (double edge : edges) std::cout << " " << Hz(edge);
  std::cout << (edges.empty() ? " nowhere in the sweep\n" : "\n");
  for (double hz : at) {
    char plain[40];
    std::snprintf(plain, sizeof plain, "%.17g", hz);
    std::cout << "at " << Hz(hz) << ": " << Db(SimulateAt(netlist, plain)) << "\n";
  }
  if (!csv.empty()) {
    WriteCsv(csv, curve);
    std::cout << "data: " << csv << "\n";
  }
  if (!picture.empty()) {
    DrawPicture(picture, curve, {netlist.title + " (" + kind + ")", edges, passBand.db - 3.0});
    std::cout << "picture: " << picture << "\n";
  }
  return 0;
}

}  // namespace
}  // namespace ladder::sim

int main(int argc, char** argv) {
  ladder::companion::CommandLine line{
      "ladder-sim",
      "Simulates a netlist written by ladder in ngspice (libngspice, in the process) and shows its "
      "attenuation curve, -20 log10 |V(1)/V(out)| in dB over the netlist's own 5 Hz to 100 MHz sweep. "
      "With neither --csv nor --plot it draws NETLIST's name with .png beside it."};
  std::string netlist = "vysledek.cir", csv, picture;
  std::vector<double> at;
  line.Text("NETLIST", netlist, "the netlist (default: vysledek.cir)")
      .Text("--csv", csv, "write the curve as tab-separated frequency (Hz) and value (dB)")
      .Text("--plot", picture, "draw the curve into FILE.png or FILE.svg with gnuplot")
      .Numbers("--at", at,
               "also print the value at exactly this frequency: 1meg, 10k, 1.5e6, or with Hz and an SI prefix, 1MHz",
               ladder::companion::Quantity::kFrequency);
  if (const auto status = line.Parse(argc, argv)) return *status;
  int status = 0;
  try {
    status = ladder::sim::Run(netlist, csv, picture, at);
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << ladder::sim::kProgram << ": " << error.what() << "\n";
    status = ladder::companion::kJobFailed;
  }
  return ladder::companion::FinishStdout(ladder::sim::kProgram, status);
}
