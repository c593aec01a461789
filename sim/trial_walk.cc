#include "sim/trial_walk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ladder::sim {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

}  // namespace

bool TrialWalk::Lossless(const Arm& arm) {
  return std::all_of(arm.begin(), arm.end(), [](const Part& part) { return part.kind != 'R' && part.lossPerValue == 0; });
}

std::optional<TrialWalk> TrialWalk::Of(const NodalLadder& ladder) {
  const int n = ladder.unknowns_;
  if (ladder.band_ > 1 || n < 1 || ladder.output_ < 0 || ladder.input_ < 0) return std::nullopt;
  TrialWalk walk;
  walk.shunt_.resize(static_cast<size_t>(n));
  walk.series_.resize(static_cast<size_t>(n));
  walk.output_ = ladder.output_, walk.input_ = ladder.input_;
  walk.sourceElement_ = ladder.sourceElement_, walk.loadElement_ = ladder.loadElement_;
  for (const NodalLadder::Branch& b : ladder.branches_) {
    const Part part{b.kind, b.element, b.lossPerValue};
    if (b.a >= 0 && b.b >= 0) {
      if (b.a == b.b) return std::nullopt;
      walk.series_[static_cast<size_t>(std::max(b.a, b.b))].parts.push_back(part);
    } else if (b.a >= 0 || b.b >= 0) {
      const int node = std::max(b.a, b.b), other = std::min(b.a, b.b);
      if (other == NodalLadder::kGround) {
        walk.shunt_[static_cast<size_t>(node)].parts.push_back(part);
      } else if (node == 0) {
        walk.feed_.parts.push_back(part);
      } else {
        return std::nullopt;  // driven at a node further on
      }
    }
    // Between the two fixed nodes: no unknown's equation holds it.
  }
  if (walk.feed_.empty()) return std::nullopt;
  for (int k = 1; k < n; ++k) {
    if (walk.series_[static_cast<size_t>(k)].empty()) return std::nullopt;
  }
  for (std::vector<Arm>* arms : {&walk.shunt_, &walk.series_}) {
    for (Arm& arm : *arms) arm.imaginary = Lossless(arm);
  }
  walk.feed_.imaginary = Lossless(walk.feed_);
  return walk;
}

std::vector<double> TrialWalk::ByElement(const std::vector<double>& values, size_t elements) {
  const size_t trials = values.size() / elements;
  std::vector<double> byElement(values.size());
  for (size_t t = 0; t < trials; ++t) {
    for (size_t e = 0; e < elements; ++e) byElement[e * trials + t] = values[t * elements + e];
  }
  return byElement;
}

// A block's trials side by side, each quantity a row of kBlock: complex
// ones as a real and an imaginary row. Every step is a loop over the block,
// inlined into the walk so that it is built for the walk's processor.
class TrialWalk::Block {
 public:
  Block(const std::vector<double>& byElement, size_t trials, size_t first, size_t count, double omega)
      : byElement_(byElement), trials_(trials), first_(first), count_(count), omega_(omega) {}

  // At the far end: 1 V, and no current on.
  [[gnu::always_inline]] void Start() {
    std::fill(v_.re, v_.re + count_, 1.0);
    for (double* row : {v_.im, vSlope_.re, vSlope_.im, current_.re, current_.im, currentSlope_.re, currentSlope_.im}) {
      std::fill(row, row + count_, 0.0);
    }
  }

  // The node's shunt current joins the current on.
  [[gnu::always_inline]] void TakeShunt(const Arm& arm) {
    if (!arm.empty()) Step<false>(arm, current_, currentSlope_, v_, vSlope_);
  }

  // The voltage before the arm takes its drop.
  [[gnu::always_inline]] void CrossSeries(const Arm& arm) { Step<true>(arm, v_, vSlope_, current_, currentSlope_); }

  // A lossless capacitor to ground and then a lossless coil on, as the two
  // steps above take them, in one pass over the block's state.
  [[gnu::always_inline]] void TakeCapacitorAndCoil(const Part& capacitor, const Part& coil) {
    const double* c = Row(capacitor.element);
    const double* l = Row(coil.element);
    const double omega = omega_;
    for (size_t t = 0, n = count_; t < n; ++t) {
      double vr = v_.re[t], vi = v_.im[t], wr = vSlope_.re[t], wi = vSlope_.im[t];
      double cr = current_.re[t], ci = current_.im[t], dr = currentSlope_.re[t], di = currentSlope_.im[t];
      const double yi = omega * c[t], ys = c[t];
      dr -= ys * vi + yi * wi, di += ys * vr + yi * wr;
      cr -= yi * vi, ci += yi * vr;
      const double zi = omega * l[t], zs = l[t];
      wr -= zs * ci + zi * di, wi += zs * cr + zi * dr;
      vr -= zi * ci, vi += zi * cr;
      v_.re[t] = vr, v_.im[t] = vi, vSlope_.re[t] = wr, vSlope_.im[t] = wi;
      current_.re[t] = cr, current_.im[t] = ci, currentSlope_.re[t] = dr, currentSlope_.im[t] = di;
    }
  }

  // The output at the far end is the walk's 1 V, with no slope: nothing to keep.
  void KeepOutput() { out_ = v_, outSlope_ = vSlope_, farOutput_ = false; }
  void KeepInput() { in_ = v_; }

  // S21 = 2 sqrt(R0/R2) V(out)/V(1), S11 = 2 V(2)/V(1) - 1 (at most 1 in
  // size: a passive ladder reflects no more than it gets, and the rest is
  // rounding), the delay Im(V'/V) at the source less that at the output.
  [[gnu::always_inline]] bool Finish(int sourceElement, int loadElement, const Curves& curves) {
    return farOutput_ ? FinishWith<true>(sourceElement, loadElement, curves)
                      : FinishWith<false>(sourceElement, loadElement, curves);
  }

 private:
  // Worked out in rows of its own and then copied, so that no store can be
  // taken to change what the loop reads. With the output at the far end,
  // |V(out)|² is 1 and its phase has no slope, as the rows kept would say.
  template <bool kFarOutput>
  [[gnu::always_inline]] bool FinishWith(int sourceElement, int loadElement, const Curves& curves) {
    const double* r0 = Row(sourceElement);
    const double* r2 = Row(loadElement);
    bool usable = true;
    for (size_t t = 0, n = count_; t < n; ++t) {
      const double sr = v_.re[t], si = v_.im[t], bySource = 1 / (sr * sr + si * si);
      const double outr = kFarOutput ? 1 : out_.re[t], outi = kFarOutput ? 0 : out_.im[t];
      const double out = kFarOutput ? 1 : outr * outr + outi * outi;
      const double s21 = 4 * r0[t] * out * bySource / r2[t];
      const double qr = (in_.re[t] * sr + in_.im[t] * si) * bySource, qi = (in_.im[t] * sr - in_.re[t] * si) * bySource;
      const double reflected = (2 * qr - 1) * (2 * qr - 1) + 4 * qi * qi;
      const double s11 = reflected < 1 ? reflected : 1;
      const double outTurn = kFarOutput ? 0 : (outSlope_.im[t] * outr - outSlope_.re[t] * outi) / out;
      const double delay = (vSlope_.im[t] * sr - vSlope_.re[t] * si) * bySource - outTurn;
      y_.re[t] = s21, y_.im[t] = s11, slope_.re[t] = delay;
      // Finite and above 0, with no branch: NaN fails every comparison.
      usable &= (s21 > 0) & (s21 <= kLargest) & (s11 > 0) & (std::abs(delay) <= kLargest);
    }
    std::copy(y_.re, y_.re + count_, curves.s21Power.begin() + static_cast<std::ptrdiff_t>(first_));
    std::copy(y_.im, y_.im + count_, curves.s11Power.begin() + static_cast<std::ptrdiff_t>(first_));
    std::copy(slope_.re, slope_.re + count_, curves.delay.begin() + static_cast<std::ptrdiff_t>(first_));
    return usable;
  }

  struct Row2 {
    double re[kBlock], im[kBlock];
  };

  // to += k·from, and toSlope += k'·from + k·fromSlope: k the arm's
  // admittance for a shunt arm (the current takes it), its impedance for a
  // series arm (the voltage takes the drop). The rows never overlap.
  template <bool kSeries>
  [[gnu::always_inline]] void Step(const Arm& arm, Row2& to, Row2& toSlope, const Row2& from, const Row2& fromSlope) {
    double* __restrict tr = to.re;
    double* __restrict ti = to.im;
    double* __restrict dr = toSlope.re;
    double* __restrict di = toSlope.im;
    const double* __restrict fr = from.re;
    const double* __restrict fi = from.im;
    const double* __restrict gr = fromSlope.re;
    const double* __restrict gi = fromSlope.im;
    const size_t n = count_;
    if (arm.imaginary && arm.size() == 1 && arm[0].kind == (kSeries ? 'L' : 'C')) {
      // A lossless coil in series or capacitor to ground alone: jωL or jωC,
      // and its slope jL or jC, from its values as they are.
      const double* value = Row(arm[0].element);
      const double omega = omega_;
      for (size_t t = 0; t < n; ++t) {
        const double ki = omega * value[t], si = value[t];
        dr[t] -= si * fi[t] + ki * gi[t];
        di[t] += si * fr[t] + ki * gr[t];
        tr[t] -= ki * fi[t];
        ti[t] += ki * fr[t];
      }
      return;
    }
    if constexpr (kSeries) {
      Impedance(arm);
    } else {
      Admittance(arm);
    }
    if (arm.imaginary) {
      for (size_t t = 0; t < n; ++t) {
        const double ki = y_.im[t], si = slope_.im[t];
        dr[t] -= si * fi[t] + ki * gi[t];
        di[t] += si * fr[t] + ki * gr[t];
        tr[t] -= ki * fi[t];
        ti[t] += ki * fr[t];
      }
      return;
    }
    for (size_t t = 0; t < n; ++t) {
      const double kr = y_.re[t], ki = y_.im[t], sr = slope_.re[t], si = slope_.im[t];
      const double xr = fr[t], xi = fi[t], wr = gr[t], wi = gi[t];
      dr[t] += sr * xr - si * xi + kr * wr - ki * wi;
      di[t] += sr * xi + si * xr + kr * wi + ki * wr;
      tr[t] += kr * xr - ki * xi;
      ti[t] += kr * xi + ki * xr;
    }
  }

  const double* Row(int element) const { return byElement_.data() + static_cast<size_t>(element) * trials_ + first_; }

  // The arm's admittance and its derivative by ω into y_ and slope_.
  [[gnu::always_inline]] void Admittance(const Arm& arm) {
    for (double* row : {y_.re, y_.im, slope_.re, slope_.im}) std::fill(row, row + count_, 0.0);
    for (const Part& part : arm) {
      const double* value = Row(part.element);
      const double loss = part.lossPerValue, omega = omega_;
      if (part.kind == 'R') {
        for (size_t t = 0; t < count_; ++t) y_.re[t] += 1 / value[t];
      } else if (part.kind == 'C') {
        for (size_t t = 0; t < count_; ++t) y_.re[t] += loss * value[t], y_.im[t] += omega * value[t], slope_.im[t] += value[t];
      } else {
        // 1/(R + jωL), and its slope -jL/(R + jωL)².
        for (size_t t = 0; t < count_; ++t) {
          const double zr = loss * value[t], zi = omega * value[t], norm = zr * zr + zi * zi;
          const double yr = zr / norm, yi = -zi / norm;
          y_.re[t] += yr, y_.im[t] += yi;
          slope_.re[t] += 2 * value[t] * yr * yi;
          slope_.im[t] -= value[t] * (yr * yr - yi * yi);
        }
      }
    }
  }

  // The arm's impedance and its derivative by ω into y_ and slope_.
  [[gnu::always_inline]] void Impedance(const Arm& arm) {
    if (arm.size() == 1 && arm[0].kind != 'C') {
      // A coil or a resistor alone: R + jωL and jL, or R, with no division.
      const double* value = Row(arm[0].element);
      const bool coil = arm[0].kind == 'L';
      const double loss = coil ? arm[0].lossPerValue : 1, omega = coil ? omega_ : 0, slope = coil ? 1 : 0;
      for (size_t t = 0; t < count_; ++t) {
        y_.re[t] = loss * value[t], y_.im[t] = omega * value[t];
        slope_.re[t] = 0, slope_.im[t] = slope * value[t];
      }
      return;
    }
    Admittance(arm);
    // z = 1/y, z' = -y' z².
    for (size_t t = 0; t < count_; ++t) {
      const double norm = y_.re[t] * y_.re[t] + y_.im[t] * y_.im[t];
      const double zr = y_.re[t] / norm, zi = -y_.im[t] / norm;
      const double squareR = zr * zr - zi * zi, squareI = 2 * zr * zi;
      const double sr = slope_.re[t], si = slope_.im[t];
      y_.re[t] = zr, y_.im[t] = zi;
      slope_.re[t] = -(sr * squareR - si * squareI);
      slope_.im[t] = -(sr * squareI + si * squareR);
    }
  }

  const std::vector<double>& byElement_;
  size_t trials_, first_, count_;
  double omega_;
  bool farOutput_ = true;
  Row2 v_, vSlope_, current_, currentSlope_, out_, outSlope_, in_;
  Row2 y_, slope_;  // the arm at hand's immittance and its slope; at the end, the figures
};

[[gnu::always_inline]] inline bool TrialWalk::Walk(double hz, const std::vector<double>& byElement, size_t first,
                                                   size_t count, const Curves& curves) const {
  Block block(byElement, curves.s21Power.size(), first, count, 2 * std::numbers::pi * hz);
  const int n = static_cast<int>(shunt_.size());
  block.Start();
  if (input_ == n - 1) block.KeepInput();
  const auto alone = [](const Arm& arm, char kind) { return arm.imaginary && arm.size() == 1 && arm[0].kind == kind; };
  for (int k = n - 1; k > 0; --k) {
    const Arm &shunt = shunt_[static_cast<size_t>(k)], &series = series_[static_cast<size_t>(k)];
    if (alone(shunt, 'C') && alone(series, 'L')) {
      block.TakeCapacitorAndCoil(shunt[0], series[0]);
    } else {
      block.TakeShunt(shunt);
      block.CrossSeries(series);
    }
    if (k - 1 == output_) block.KeepOutput();
    if (k - 1 == input_) block.KeepInput();
  }
  block.TakeShunt(shunt_[0]);
  block.CrossSeries(feed_);
  return block.Finish(sourceElement_, loadElement_, curves);
}

// On x86-64 the walk is built a second time for AVX2: four doubles to a
// register, and no fused multiply-add, so the same roundings and the same
// figures; it runs where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), flatten)) bool TrialWalk::WalkWide(double hz, const std::vector<double>& byElement,
                                                                  size_t first, size_t count,
                                                                  const Curves& curves) const {
  return Walk(hz, byElement, first, count, curves);
}
#endif

bool TrialWalk::At(double hz, const std::vector<double>& byElement, size_t first, size_t count,
                   const Curves& curves) const {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return WalkWide(hz, byElement, first, count, curves);
#endif
  return Walk(hz, byElement, first, count, curves);
}

}  // namespace ladder::sim
