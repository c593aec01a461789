#include "sim/outputs.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "sim/number_text.h"
#include "companion/printable_text.h"

namespace ladder::sim {

using companion::PrintableText;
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
         "or no transmission to take a delay of: at a notch, where the simulated S21 is only rounding)";
}

namespace {

bool AllFinite(Complex a, Complex b, Complex c, Complex d) {
  for (const Complex value : {a, b, c, d}) {
    if (!std::isfinite(value.real()) || !std::isfinite(value.imag())) return false;
  }
  return true;
}

}  // namespace

std::string TouchstoneLeftOutLine(size_t leftOut, size_t points) {
  return "touchstone: " + std::to_string(leftOut) + " of " + std::to_string(points) +
         " points left out, where an S-parameter is no number (values beyond what a double's arithmetic holds)";
}

void RefuseNoRows(const std::string& output, size_t leftOut, size_t points) {
  if (points == 0 || leftOut < points) return;
  throw std::runtime_error(output + ": not written: at none of the sweep's " + std::to_string(points) +
                           " points are its figures numbers (the loss is beyond what a double holds, or nothing is "
                           "transmitted); sweep nearer the pass band with --from and --to");
}

std::string TouchstoneText(const TwoPort& twoPort, double sourceOhms, double loadOhms, const std::string& comment) {
  size_t leftOut = 0;
  return TouchstoneText(twoPort, sourceOhms, loadOhms, comment, leftOut);
}

std::string TouchstoneText(const TwoPort& twoPort, double sourceOhms, double loadOhms, const std::string& comment,
                           size_t& leftOut) {
  if (twoPort.s22.size() != twoPort.hz.size()) throw std::logic_error("a Touchstone file needs the reverse run");
  std::vector<size_t> rows;
  for (size_t i = 0; i < twoPort.hz.size(); ++i) {
    if (AllFinite(twoPort.s11[i], twoPort.s21[i], twoPort.s12[i], twoPort.s22[i])) rows.push_back(i);
  }
  leftOut = twoPort.hz.size() - rows.size();
  const bool equal = sourceOhms == loadOhms;
  std::string text;
  if (!equal) text += "[Version] 2.0\n";
  size_t start = 0;
  while (start < comment.size()) {
    const size_t end = comment.find('\n', start);
    // A line of its own for each of the comment's, and no other: a carriage
    // return of a file's name would end the comment for a reader.
    text += "! " + PrintableText(std::string_view(comment).substr(start, end - start)) + "\n";
    start = end == std::string::npos ? comment.size() : end + 1;
  }
  text += "# Hz S RI R " + Ohms(sourceOhms) + "\n";
  if (!equal) {
    text += "[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Number of Frequencies] " +
            std::to_string(rows.size()) + "\n[Reference] " + Ohms(sourceOhms) + " " + Ohms(loadOhms) +
            "\n[Network Data]\n";
  }
  text += "! frequency_hz re(S11) im(S11) re(S21) im(S21) re(S12) im(S12) re(S22) im(S22)\n";
  for (size_t i : rows) {
    text += ShortestExact(twoPort.hz[i]) + Pair(twoPort.s11[i]) + Pair(twoPort.s21[i]) + Pair(twoPort.s12[i]) +
            Pair(twoPort.s22[i]) + "\n";
  }
  if (!equal) text += "[End]\n";
  return text;
}

}  // namespace ladder::sim
