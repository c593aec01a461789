#include "analysis/exact_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <optional>

#include "analysis/bounded.h"
#include "analysis/real_roots.h"

namespace ladder::analysis {

struct ExactResponse::Shared {
  LadderChain chain;
  PartQ q;
  double sourceOhms, loadOhms;
};

namespace {

// The digits the analysis asks for when doubles cannot decide: enough for
// every ladder the designer makes, then as many again for a stranger's.
constexpr unsigned kPreciseDigits[] = {40, 120};
// An extreme whose bracket is still this wide (relative) once the sign of
// the derivative's numerator is no longer known inside it is found on the
// loss itself, by golden sections.
constexpr double kPolishedWidth = 1e-10;
constexpr int kMostGoldenRounds = 80;
// Two notches closer than this share of their frequency are one.
constexpr double kSameNotch = 1e-9;

// The frequency scale and the impedance scale the polynomials are made on,
// so that their coefficients lie near 1 for any ladder: w0 is the
// geometric mean of the element's own frequencies (R/L and 1/RC).
struct Scale {
  double w0 = 1, ohms = 1;
  double X(double hz) const {
    const double w = 2 * std::numbers::pi * hz / w0;
    return w * w;
  }
  double Hz(double x) const { return std::sqrt(x) * w0 / (2 * std::numbers::pi); }
};

Scale ScaleOf(const LadderChain& chain, std::span<const double> values, double sourceOhms) {
  Scale scale;
  scale.ohms = sourceOhms > 0 ? sourceOhms : 1;
  double logSum = 0;
  int count = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = std::abs(values[i]);
    if (v == 0 || chain.kinds[i] == ElementKind::kResistor) continue;
    logSum += chain.kinds[i] == ElementKind::kInductor ? std::log(scale.ohms / v) : -std::log(scale.ohms * v);
    ++count;
  }
  if (count > 0) scale.w0 = std::exp(logSum / count);
  if (!(scale.w0 > 0 && std::isfinite(scale.w0))) scale.w0 = 1;
  return scale;
}

// The series resistance of a coil and the parallel conductance of a
// capacitor of the part Q's, in ohms and siemens.
double CoilLossOhms(const PartQ& q, double henry) {
  return q.coil > 0 ? 2 * std::numbers::pi * q.hz * henry / q.coil : 0;
}
double CapacitorLossSiemens(const PartQ& q, double farad) {
  return q.capacitor > 0 ? 2 * std::numbers::pi * q.hz * farad / q.capacitor : 0;
}

// a * b / c in T, its two roundings bounded.
template <typename T>
Bounded<T> Normalised(double a, double b, double c) {
  T v = T(a) * T(b) / T(c);
  T e = Arithmetic<T>::Magnitude(v) * Arithmetic<T>::UnitRoundoff() * 2;
  return {std::move(v), std::move(e)};
}

// Z = p / q, polynomials in the scaled s.
template <typename T>
struct Impedance {
  BoundedPoly<T> p, q;
};

template <typename T>
Impedance<T> ElementImpedance(ElementKind kind, double value, const PartQ& q, const Scale& scale) {
  const Bounded<T> one(T(1));
  switch (kind) {
    case ElementKind::kResistor:
      return {{Normalised<T>(value, 1, scale.ohms)}, {one}};
    case ElementKind::kInductor:
      return {{Normalised<T>(CoilLossOhms(q, value), 1, scale.ohms), Normalised<T>(value, scale.w0, scale.ohms)}, {one}};
    case ElementKind::kCapacitor:
      break;
  }
  return {{one}, {Normalised<T>(CapacitorLossSiemens(q, value), scale.ohms, 1), Normalised<T>(value, scale.w0 * scale.ohms, 1)}};
}

// The polynomials of one ladder in T: |S21|^2 = n(x) / d(x), and each arm's
// polynomial whose roots are its zeros of transmission (a series arm's
// poles, a shunt arm's zeros of impedance).
template <typename T>
struct Polynomials {
  BoundedPoly<T> n, d;
  std::vector<BoundedPoly<T>> armZeros;
};

// |p(jw)|^2 as a polynomial in x = w^2: p = E(s^2) + s O(s^2) gives
// E(-x)^2 + x O(-x)^2.
template <typename T>
BoundedPoly<T> SquaredMagnitude(const BoundedPoly<T>& p) {
  BoundedPoly<T> even, odd;
  for (size_t k = 0; k < p.size(); ++k) {
    const Bounded<T> c = (k / 2) % 2 ? -p[k] : p[k];
    (k % 2 ? odd : even).push_back(c);
  }
  BoundedPoly<T> oddSquared = Multiply(odd, odd);
  oddSquared.insert(oddSquared.begin(), Bounded<T>());
  BoundedPoly<T> result = Add(Multiply(even, even), oddSquared);
  DropKnownZeros(result);
  return result;
}

template <typename T>
Polynomials<T> PolynomialsOf(const LadderChain& chain, std::span<const double> values,
                             const PartQ& q, double sourceOhms, double loadOhms, const Scale& scale) {
  std::vector<Impedance<T>> z;
  z.reserve(chain.parts.size());
  for (const LadderChain::Part& part : chain.parts) {
    if (part.join == LadderChain::Part::Join::kElement) {
      const size_t e = static_cast<size_t>(part.element);
      z.push_back(ElementImpedance<T>(chain.kinds[e], values[e], q, scale));
      continue;
    }
    const Impedance<T>& a = z[static_cast<size_t>(part.first)];
    const Impedance<T>& b = z[static_cast<size_t>(part.second)];
    BoundedPoly<T> cross = Add(Multiply(a.p, b.q), Multiply(b.p, a.q));
    if (part.join == LadderChain::Part::Join::kSeries) {
      z.push_back({std::move(cross), Multiply(a.q, b.q)});
    } else {
      z.push_back({Multiply(a.p, b.p), std::move(cross)});
    }
  }
  // The chain matrix [[A, B], [C, D]] times the product of the arms'
  // denominators, which is the transmission's numerator.
  const Bounded<T> one(T(1));
  BoundedPoly<T> a{one}, b, c, d{one}, numerator{one};
  Polynomials<T> result;
  for (const LadderChain::Arm& arm : chain.arms) {
    const Impedance<T>& arm_z = z[static_cast<size_t>(arm.part)];
    if (arm.series) {
      // [[q, p], [0, q]]
      BoundedPoly<T> b2 = Add(Multiply(a, arm_z.p), Multiply(b, arm_z.q));
      BoundedPoly<T> d2 = Add(Multiply(c, arm_z.p), Multiply(d, arm_z.q));
      a = Multiply(a, arm_z.q), c = Multiply(c, arm_z.q), b = std::move(b2), d = std::move(d2);
      numerator = Multiply(numerator, arm_z.q);
      result.armZeros.push_back(arm_z.q);
    } else {
      // [[p, 0], [q, p]]
      BoundedPoly<T> a2 = Add(Multiply(a, arm_z.p), Multiply(b, arm_z.q));
      BoundedPoly<T> c2 = Add(Multiply(c, arm_z.p), Multiply(d, arm_z.q));
      b = Multiply(b, arm_z.p), d = Multiply(d, arm_z.p), a = std::move(a2), c = std::move(c2);
      numerator = Multiply(numerator, arm_z.p);
      result.armZeros.push_back(arm_z.p);
    }
  }
  // S21 = 2 sqrt(Rs RL) numerator / (A RL + B + C Rs RL + D Rs), on the impedance scale.
  const Bounded<T> rs = Normalised<T>(sourceOhms, 1, scale.ohms), rl = Normalised<T>(loadOhms, 1, scale.ohms);
  const BoundedPoly<T> denominator =
      Add(Add(Scaled(a, rl), b), Add(Scaled(c, rs * rl), Scaled(d, rs)));
  result.n = Scaled(SquaredMagnitude(numerator), Bounded<T>(T(4)) * rs * rl);
  result.d = SquaredMagnitude(denominator);
  return result;
}

// N'D - ND': its roots are where the loss 10 log10(D/N) stands still.
template <typename T>
BoundedPoly<T> Stationary(const Polynomials<T>& poly) {
  BoundedPoly<T> r = Add(Multiply(Derivative(poly.n), poly.d), Scaled(Multiply(poly.n, Derivative(poly.d)), Bounded<T>(T(-1))));
  DropKnownZeros(r);
  return r;
}

// Runs `work` in doubles, then in more digits, until its signs are decided.
template <typename Work>
auto Decided(Work&& work) {
  if (auto result = work.template operator()<double>()) return *result;
  unsigned tried = 0;
  for (unsigned digits : kPreciseDigits) {
    WorkingPrecision precision(digits);
    if (PreciseDigits() == tried) continue;  // a fixed precision: one try
    tried = PreciseDigits();
    if (auto result = work.template operator()<Precise>()) return *result;
  }
  throw Undecidable("the ladder's response has roots that cannot be told apart in " + std::to_string(tried) +
                    " digits: its verdicts cannot be found exactly");
}

double GoldenExtreme(const std::function<double(double)>& loss, double a, double b, bool largest) {
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  const auto better = [largest](double u, double v) { return largest ? u > v : u < v; };
  double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
  double f1 = loss(x1), f2 = loss(x2);
  for (int round = 0; round < kMostGoldenRounds && b - a > 1e-15 * std::max(std::abs(a), std::abs(b)); ++round) {
    if (better(f1, f2)) {
      b = x2, x2 = x1, f2 = f1, x1 = b - ratio * (b - a), f1 = loss(x1);
    } else {
      a = x1, x1 = x2, f1 = f2, x2 = a + ratio * (b - a), f2 = loss(x2);
    }
  }
  return better(f1, f2) ? x1 : x2;
}

}  // namespace

ExactResponse::ExactResponse(const TwoPortModel& model, PartQ q) {
  std::string why;
  std::optional<LadderChain> chain = ChainOf(model, why);
  if (!chain) throw NotALadder("the network cannot be analysed exactly: " + why);
  auto shared = std::make_shared<Shared>(Shared{std::move(*chain), q, model.sourceOhms, model.loadOhms});
  shared_ = std::move(shared);
  for (const Element& e : model.elements) values_.push_back(e.value);
}

ExactResponse::ExactResponse(std::shared_ptr<const Shared> shared, std::vector<double> values)
    : shared_(std::move(shared)), values_(std::move(values)) {}

ExactResponse ExactResponse::WithValues(std::span<const double> values) const {
  return ExactResponse(shared_, std::vector<double>(values.begin(), values.end()));
}

double ExactResponse::LossDb(double hz) const {
  using Complex = std::complex<double>;
  const double w = 2 * std::numbers::pi * hz;
  const LadderChain& chain = shared_->chain;
  // An impedance, or an open (infinite) one.
  struct Z {
    Complex z;
    bool open;
  };
  std::vector<Z> z;
  z.reserve(chain.parts.size());
  for (const LadderChain::Part& part : chain.parts) {
    if (part.join == LadderChain::Part::Join::kElement) {
      const size_t e = static_cast<size_t>(part.element);
      const double v = values_[e];
      switch (chain.kinds[e]) {
        case ElementKind::kResistor:
          z.push_back({v, false});
          break;
        case ElementKind::kInductor:
          z.push_back({{CoilLossOhms(shared_->q, v), w * v}, false});
          break;
        case ElementKind::kCapacitor: {
          const Complex y(CapacitorLossSiemens(shared_->q, v), w * v);
          z.push_back(y == Complex(0) ? Z{0, true} : Z{1.0 / y, false});
          break;
        }
      }
      continue;
    }
    const Z a = z[static_cast<size_t>(part.first)], b = z[static_cast<size_t>(part.second)];
    if (part.join == LadderChain::Part::Join::kSeries) {
      z.push_back(a.open || b.open ? Z{0, true} : Z{a.z + b.z, false});
    } else if (a.open || b.open) {
      z.push_back(a.open ? b : a);
    } else {
      const Complex sum = a.z + b.z;
      z.push_back(sum == Complex(0) ? Z{0, true} : Z{a.z * b.z / sum, false});
    }
  }
  Complex a = 1, b = 0, c = 0, d = 1;
  for (const LadderChain::Arm& arm : chain.arms) {
    const Z& armZ = z[static_cast<size_t>(arm.part)];
    if (arm.series) {
      if (armZ.open) return INFINITY;
      b += a * armZ.z, d += c * armZ.z;
    } else {
      if (armZ.open) continue;
      if (armZ.z == Complex(0)) return INFINITY;
      const Complex y = 1.0 / armZ.z;
      a += b * y, c += d * y;
    }
  }
  const double rs = shared_->sourceOhms, rl = shared_->loadOhms;
  const Complex s21 = 2 * std::sqrt(rs * rl) / (a * rl + b + c * rs * rl + d * rs);
  const double power = std::norm(s21);
  return power > 0 ? -10 * std::log10(power) : INFINITY;
}

LossAt ExactResponse::LargestLoss(double fromHz, double toHz) const {
  return Extreme(fromHz, toHz, true);
}

LossAt ExactResponse::LeastLoss(double fromHz, double toHz) const { return Extreme(fromHz, toHz, false); }

LossAt ExactResponse::Extreme(double fromHz, double toHz, bool largest) const {
  const Scale scale = ScaleOf(shared_->chain, values_, shared_->sourceOhms);
  const RootBand band{scale.X(fromHz), std::isinf(toHz) ? INFINITY : scale.X(toHz)};
  const auto better = [largest](double u, double v) { return largest ? u > v : u < v; };
  LossAt best{LossDb(fromHz), fromHz};
  const auto consider = [&](double hz) {
    const double loss = LossDb(hz);
    if (better(loss, best.db)) best = {loss, hz};
  };
  if (std::isinf(toHz)) {
    // The loss at infinity, the limit of the polynomials' leading terms.
    const Polynomials<double> poly =
        PolynomialsOf<double>(shared_->chain, values_, shared_->q, shared_->sourceOhms, shared_->loadOhms, scale);
    const double limit = poly.n.size() < poly.d.size() || poly.n.empty()
                             ? INFINITY
                             : 10 * std::log10(poly.d.back().value / poly.n.back().value);
    if (poly.n.size() <= poly.d.size() && better(limit, best.db)) best = {limit, INFINITY};
  } else {
    consider(toHz);
  }
  const std::vector<RootInterval> brackets = Decided([&]<typename T>() -> std::optional<std::vector<RootInterval>> {
    const Polynomials<T> poly =
        PolynomialsOf<T>(shared_->chain, values_, shared_->q, shared_->sourceOhms, shared_->loadOhms, scale);
    const BoundedPoly<T> r = Stationary(poly);
    const Isolation isolation = IsolateRoots(r, band);
    if (!isolation.decided) return std::nullopt;
    std::vector<RootInterval> narrowed;
    for (const RootInterval& root : isolation.roots) narrowed.push_back(NarrowRoot(r, root));
    return narrowed;
  });
  const auto lossAtX = [&](double x) { return LossDb(scale.Hz(x)); };
  for (const RootInterval& bracket : brackets) {
    const double to = std::isfinite(bracket.to) ? bracket.to : std::max(2 * bracket.from, 1.0);
    if (bracket.simple && to - bracket.from > kPolishedWidth * to) {
      consider(scale.Hz(GoldenExtreme(lossAtX, bracket.from, to, largest)));
    } else {
      for (double x : {bracket.from, bracket.from + (to - bracket.from) / 2, to}) {
        if (x >= band.from && x <= band.to) consider(scale.Hz(x));
      }
    }
  }
  return best;
}

std::vector<double> ExactResponse::Crossings(double db, double fromHz, double toHz) const {
  const Scale scale = ScaleOf(shared_->chain, values_, shared_->sourceOhms);
  const RootBand band{scale.X(fromHz), std::isinf(toHz) ? INFINITY : scale.X(toHz)};
  const double level = std::pow(10.0, db / 10);
  const std::vector<double> xs = Decided([&]<typename T>() -> std::optional<std::vector<double>> {
    const Polynomials<T> poly =
        PolynomialsOf<T>(shared_->chain, values_, shared_->q, shared_->sourceOhms, shared_->loadOhms, scale);
    // The loss is `db` where D - level N vanishes.
    BoundedPoly<T> f = Add(poly.d, Scaled(poly.n, Bounded<T>(T(-level))));
    DropKnownZeros(f);
    const Isolation isolation = IsolateRoots(f, band);
    if (!isolation.decided) return std::nullopt;
    std::vector<double> found;
    for (const RootInterval& root : isolation.roots) {
      if (root.simple) {
        const RootInterval narrowed = NarrowRoot(f, root);
        const double to = std::isfinite(narrowed.to) ? narrowed.to : narrowed.from;
        found.push_back(narrowed.from + (to - narrowed.from) / 2);
        continue;
      }
      // A cluster crosses where f's sign differs on its two sides, and only touches where it does not.
      const int below = SignAt(f, root.from), above = std::isfinite(root.to) ? SignAt(f, root.to) : below;
      if (below == 0 || above == 0) return std::nullopt;
      if (below != above) found.push_back(root.from + (root.to - root.from) / 2);
    }
    return found;
  });
  std::vector<double> hz;
  for (double x : xs) hz.push_back(scale.Hz(x));
  return hz;
}

std::vector<double> ExactResponse::Notches() const {
  const Scale scale = ScaleOf(shared_->chain, values_, shared_->sourceOhms);
  const std::vector<double> xs = Decided([&]<typename T>() -> std::optional<std::vector<double>> {
    const Polynomials<T> poly =
        PolynomialsOf<T>(shared_->chain, values_, shared_->q, shared_->sourceOhms, shared_->loadOhms, scale);
    std::vector<double> found;
    for (const BoundedPoly<T>& zeros : poly.armZeros) {
      // a(jw) = E(-x) + jw O(-x) is zero on the axis only where both parts
      // are: a lossless arm's polynomial is even or odd, a lossy one's has
      // no zero on the axis.
      BoundedPoly<T> even, odd;
      for (size_t k = 0; k < zeros.size(); ++k) {
        const Bounded<T> c = (k / 2) % 2 ? -zeros[k] : zeros[k];
        (k % 2 ? odd : even).push_back(c);
      }
      DropKnownZeros(even), DropKnownZeros(odd);
      if (!even.empty() && !odd.empty()) continue;
      const BoundedPoly<T>& part = even.empty() ? odd : even;
      const Isolation isolation = IsolateRoots(part, {0, INFINITY});
      if (!isolation.decided) return std::nullopt;
      for (const RootInterval& root : isolation.roots) {
        const RootInterval narrowed = NarrowRoot(part, root);
        const double to = std::isfinite(narrowed.to) ? narrowed.to : narrowed.from;
        found.push_back(narrowed.from + (to - narrowed.from) / 2);
      }
    }
    return found;
  });
  std::vector<double> hz;
  for (double x : xs) hz.push_back(scale.Hz(x));
  std::sort(hz.begin(), hz.end());
  std::vector<double> distinct;
  for (double f : hz) {
    if (distinct.empty() || f > distinct.back() * (1 + kSameNotch)) distinct.push_back(f);
  }
  return distinct;
}

}  // namespace ladder::analysis
