// What the user asked the designer for, turned into a low-pass prototype.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion/usage_error.h"
#include "design/elliptic.h"
#include "design/ladder_design.h"
#include "design/standard_parts.h"
#include "design/verification.h"

namespace ladder::design {

// A request the designer cannot take: exit status 2.
using companion::UsageError;

// A design that cannot be made, refused with its cause and the change that
// helps: exit status 1, and nothing to explain further.
struct ExplainedRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The digits that show how far `selectivity` lies beyond 1: 1.00001, not 1.
std::string SelectivityText(double selectivity);

// Frequencies stay text until the band is known ("" when not given); the
// command line has already checked every number.
// The order before --order gives one (0 is an order given, and refused).
inline constexpr int kNoOrder = -1;

// How a band-pass is built: the exact transform of the prototype, or shunt
// resonators of one inductance coupled by series capacitors.
enum class BandPassForm { kLadder, kCoupled };

// The responses the designer takes, as the command line names them.
enum class ResponseKind {
  kButterworth,
  kChebyshev,
  kBessel,
  kLegendre,
  kGaussian,
  kLinearPhase,
  kInverseChebyshev,
  kCauer,
};
const char* CommandWord(ResponseKind response);
std::optional<ResponseKind> ResponseOfCommandWord(std::string_view word);
// Every response, in the command line's order.
inline constexpr ResponseKind kEveryResponse[] = {
    ResponseKind::kButterworth, ResponseKind::kChebyshev,    ResponseKind::kBessel,
    ResponseKind::kLegendre,    ResponseKind::kGaussian,     ResponseKind::kLinearPhase,
    ResponseKind::kInverseChebyshev, ResponseKind::kCauer};

struct Request {
  FilterClass filterClass = FilterClass::kLowPass;
  ResponseKind response = ResponseKind::kButterworth;
  std::string fc, f1, f2, directory = ".", series;
  FirstArm firstArm = FirstArm::kShunt;
  std::string fs, fs1, fs2;  // cauer: stop-band edges
  std::optional<EvenForm> modified;  // an even-order cauer's form (--modified b or c; none gives c)
  int order = kNoOrder;
  double rippleDb = 0, stopbandDb = 0, selectivity = 0, ohms = 50;
  double phaseErrorDegrees = 0;  // linear-phase: --phase-error; 0 when not given
  double loadOhms = 0;  // --load; 0 when not given
  // Standard parts, with a series: which kinds, alone or in pairs, found
  // how, and whether a ladder that misses the request may be written.
  PartKinds partKinds = PartKinds::kEvery;
  bool pairs = false;
  Rounding rounding = Rounding::kSearch;
  bool mustMeet = false;
  double edgeTolerance = kDefaultEdgeTolerance;  // --edge-tolerance, as a share
  // A band-pass as coupled resonators (--form coupled), of this inductance
  // each (--resonator-l; 0: the designer's choice).
  BandPassForm form = BandPassForm::kLadder;
  double resonatorHenry = 0;
  std::string schematic;  // --schematic: where the SVG drawing goes; empty: none
  bool force = false;
  bool json = false;
};

// The command line's word for a class ("lowpass" ...), and the class of one.
const char* CommandWord(FilterClass filterClass);
std::optional<FilterClass> ClassOfCommandWord(std::string_view word);

// A frequency option's text in Hz; throws UsageError.
double Frequency(const std::string& text, const char* option);

// Throws UsageError, quoting `typed` (--resonator-l's text as given), when
// the inductance read from it is 0 H or less: no coil to resonate with.
void CheckResonatorInductance(double henry, const std::string& typed);

Band BandFrom(const Request& request, FilterClass filterClass);

// The stop-band edge the user gave (--selectivity, or --fs, --fs1/--fs2 on
// the prototype's scale); 0 when none was given. Two band edges that are not
// geometrically symmetric about the centre are tightened to the nearer one,
// and a note says so. Throws UsageError for an edge inside the band.
double SelectivityOf(const Request& request, FilterClass filterClass, const Band& band,
                     std::vector<std::string>& notes);

// The prototype a response gives, as arms, with what the report says of it.
struct Prepared {
  std::vector<Arm> arms;
  double loadOhms = 0;
  ApproximationCode approximation = ApproximationCode::kPlain;
  std::string heading;
  std::vector<std::string> notes;
  std::vector<double> markedHz;  // stop-band edges and transmission zeros, which the sweep should show
  int order = 0;
  double termination = 1;  // an all-pole prototype's g(n+1), as its tables give it
  Promise promise;  // what the ladder is checked against before it is written
};

// Throws UsageError on a request that does not hold together.
Prepared Prepare(const Request& request, FilterClass filterClass, const Band& band);

}  // namespace ladder::design
