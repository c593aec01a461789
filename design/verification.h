// Every design is checked before anything is written: the ladder as it will
// be written is analysed against what the request promises, exactly (the
// analysis locates every extreme of its loss): the pass band to its largest
// loss and the stop band to its least loss from its edge on.
#pragma once

#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "analysis/exact_response.h"
#include "design/ladder_design.h"

namespace ladder::design {

// How the pass band's edge is defined, and the loss the response holds there.
struct Promise {
  enum class Edge {
    kRippleBand,  // the loss stays within the ripple up to the edge, and reaches it (Chebyshev, elliptic)
    kHalfPower,   // the loss is 10 log10 2 at the edge (Butterworth, Bessel)
  };
  Edge edge = Edge::kHalfPower;
  double passBandDb = 0;     // Amax, or 10 log10 2
  double stopBandEdge = 0;   // on the prototype's scale (1 = the pass band's edge); 0: no stop band promised
  double stopBandDb = 0;     // Amin from that edge on
  // A loss over the whole band, the mismatch of unequal terminations: the
  // figures above are measured from it.
  double flatDb = 0;
  // A low-pass whose phase follows a pure delay, on the prototype's scale
  // (1 rad/s): within this many degrees, of this delay in seconds, up to
  // this frequency. 0: no phase promised.
  double phaseErrorDegrees = 0, delay = 0, phaseBandEdge = 0;
  // How far a ladder of standard parts may move each edge of its pass band
  // (the half-power point, or where the ripple band ends), as a share of
  // the edge asked; 0: the edges are not held.
  double edgeTolerance = 0;
};

// The default share of --edge-tolerance: 1 %.
inline constexpr double kDefaultEdgeTolerance = 0.01;

// A stretch of frequencies in Hz; `to` may be infinity.
struct HzSpan {
  double from, to;
};
// The pass band in Hz (the images of the prototype's 0 to 1 rad/s), and
// the stop band from the prototype's `edge` on.
std::vector<HzSpan> PassSpans(FilterClass filterClass, const Band& band);
std::vector<HzSpan> StopSpans(FilterClass filterClass, const Band& band, double edge);

// What the ladder does, as measured; failures say what is wrong.
struct Verification {
  double passBandDb = 0;   // the largest loss up to the edge, or the loss at the edge
  double stopBandDb = 0;   // the least loss from the stop band's edge on (when promised)
  std::vector<double> notchHz;  // the ladder's notches (its zeros of transmission), rising
  double phaseErrorDegrees = 0;  // the phase's largest error from the promised delay (when promised)
  std::vector<std::string> failures;
};

// The tolerances the check allows: the 8 digits of the value files move a
// response by far less.
inline constexpr double kPassBandToleranceDb = 0.001;
inline constexpr double kStopBandToleranceDb = 0.01;
// The 8 digits of the values move a phase by some 1e-6 degrees.
inline constexpr double kPhaseToleranceDegrees = 0.0005;

// The ladder's exact response against the promise.
Verification Verify(const analysis::ExactResponse& ladder, FilterClass filterClass, const Band& band,
                    const Promise& promise);

// How near a ladder comes to what was promised, and where: what a ladder of
// standard parts is judged by. It need not reach the ripple it was designed
// with, only stay within it.
struct Fit {
  double passBandDb = 0, passBandHz = 0;  // the largest loss up to the pass band's edge, and where
  double stopBandDb = 0, stopBandHz = 0;  // the least loss from the stop band's edge on, and where (when promised)
  double phaseErrorDegrees = 0;           // the phase's largest error from the delay (when promised)
  // Each edge of the pass band as asked (one for low- and high-pass, two
  // for the band classes) and where the ladder has it: the outermost
  // crossing of the edge's loss short of the stop band; NaN where it has none.
  std::vector<double> askedEdgeHz, edgeHz;
  // Measured only until it fell short by more than a search's best: the
  // parts left unmeasured read as met.
  bool cut = false;

  // By how much each part misses its promise: at most 0 within it,
  // -infinity where nothing is promised.
  double PassShortfallDb(const Promise& promise) const;
  double StopShortfallDb(const Promise& promise) const;
  double PhaseShortfallDegrees(const Promise& promise) const;
  // The largest share by which an edge lies beyond the tolerance, in per cent.
  double EdgeShortfallPercent(const Promise& promise) const;
  // The worst of the four, in dB, degrees or per cent: less is better.
  double WorstShortfall(const Promise& promise) const;
  // Within the promise to the check's tolerances.
  bool Meets(const Promise& promise) const;
};

// The fit of the ladder, from its exact response (its phase, when a phase
// is promised, from `s21(hz)`); losses are taken beyond the promise's flat
// loss. The cheaper parts are measured first, and once the worst shortfall
// found is above `toBeat` the rest is left (`cut`): the fit's shortfall is
// then no more than the ladder's and still above `toBeat`.
Fit MeasureFit(const analysis::ExactResponse& ladder, const std::function<std::complex<double>(double)>& s21,
               FilterClass filterClass, const Band& band, int order, const Promise& promise,
               double toBeat = INFINITY);

// The promised phase of a low-pass cut off at band.fc, in real units: the
// delay in seconds and the band's edge in Hz.
double PhaseDelaySeconds(const Promise& promise, const Band& band);
double PhaseBandEdgeHz(const Promise& promise, const Band& band);

// `s21(hz)` is the low-pass ladder's transmission: its phase against the
// promised delay up to the promised band edge, into `verification`.
void VerifyPhase(const std::function<std::complex<double>(double)>& s21, const Band& band, int order,
                 const Promise& promise, Verification& verification);

}  // namespace ladder::design
