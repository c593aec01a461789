#include "sim/outputs.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <stdexcept>

#include "sim/number_text.h"

namespace ladder::sim {
namespace {

std::string Ohms(double ohms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", ohms);
  return text;
}

std::string Pair(Complex value) { return " " + TwelveDigits(value.real()) + " " + TwelveDigits(value.imag()); }

}  // namespace

std::string CsvText(const TwoPort& twoPort, size_t& leftOut) {
  std::string text =
      "frequency_hz,s21_db,s21_deg,s11_db,s11_deg,return_loss_db,vswr,group_delay_s,attenuation_db\n";
  leftOut = 0;
  for (size_t i = 0; i < twoPort.hz.size(); ++i) {
    const Complex s11 = twoPort.s11[i], s21 = twoPort.s21[i];
    const double figures[] = {Db(s21),          Degrees(s21),          Db(s11),
                              Degrees(s11),     ReturnLossDb(s11),     Vswr(s11),
                              twoPort.groupDelay[i], twoPort.attenuationDb[i]};
    if (!std::all_of(std::begin(figures), std::end(figures), [](double x) { return std::isfinite(x); })) {
      ++leftOut;
      continue;
    }
    text += ShortestExact(twoPort.hz[i]);
    for (double figure : figures) text += ',' + TwelveDigits(figure);
    text += '\n';
  }
  return text;
}

std::string LeftOutLine(size_t leftOut, size_t points) {
  if (leftOut == 0) return "";
  return "csv: " + std::to_string(leftOut) + " of " + std::to_string(points) +
         " points left out, where a figure is no number (a loss beyond what a double holds, total reflection, "
         "or no transmission to take a delay of)";
}

std::string TouchstoneText(const TwoPort& twoPort, double sourceOhms, double loadOhms, const std::string& comment) {
  if (twoPort.s22.size() != twoPort.hz.size()) throw std::logic_error("a Touchstone file needs the reverse run");
  const bool equal = sourceOhms == loadOhms;
  std::string text;
  if (!equal) text += "[Version] 2.0\n";
  size_t start = 0;
  while (start < comment.size()) {
    const size_t end = comment.find('\n', start);
    text += "! " + comment.substr(start, end - start) + "\n";
    start = end == std::string::npos ? comment.size() : end + 1;
  }
  text += "# Hz S RI R " + Ohms(sourceOhms) + "\n";
  if (!equal) {
    text += "[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Number of Frequencies] " +
            std::to_string(twoPort.hz.size()) + "\n[Reference] " + Ohms(sourceOhms) + " " + Ohms(loadOhms) +
            "\n[Network Data]\n";
  }
  text += "! frequency_hz re(S11) im(S11) re(S21) im(S21) re(S12) im(S12) re(S22) im(S22)\n";
  for (size_t i = 0; i < twoPort.hz.size(); ++i) {
    text += ShortestExact(twoPort.hz[i]) + Pair(twoPort.s11[i]) + Pair(twoPort.s21[i]) + Pair(twoPort.s12[i]) +
            Pair(twoPort.s22[i]) + "\n";
  }
  if (!equal) text += "[End]\n";
  return text;
}

}  // namespace ladder::sim
