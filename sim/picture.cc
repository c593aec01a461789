#include "sim/picture.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "companion/atomic_file.h"
#include "companion/readable.h"
#include "runtime/platform.h"
#include "sim/number_text.h"
#include "sim/picture_check.h"
#include "companion/printable_text.h"
#include "runtime/temporary_files.h"
#include "sim/band.h"

extern char** environ;

namespace ladder::sim {

using companion::PrintableText;
namespace {

// A picture's name ends in .png or .svg in any case (o.PNG is a PNG).
bool EndsWith(const std::string& text, const std::string& ending) {
  if (text.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - ending.size() + i])) != ending[i]) return false;
  }
  return true;
}

// gnuplot's SVG escapes '<' and '&' of a text but not '>', and "]]>" may
// stand in no XML text: its '>' becomes the stand-in of what cannot be text.
std::string WithoutCdataEnd(std::string text) {
  static constexpr std::string_view kCdataEnd = "]]>";
  for (size_t at = text.find(kCdataEnd); at != std::string::npos; at = text.find(kCdataEnd, at)) {
    text[at + kCdataEnd.size() - 1] = '?';
  }
  return text;
}

// Text from a file (the netlist's title, its name) as a gnuplot string that
// gnuplot can only print: double-quoted, every character but an ASCII
// letter and a space written as an octal escape of three digits (a digit
// too, which would run on into the escape before it), so that no quote,
// backquote, '@', '$' or backslash of the text stands in the script for
// gnuplot's scanner to act on; made printable UTF-8 first, so that the SVG
// it lands in stays XML.
std::string Printed(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : WithoutCdataEnd(PrintableText(text))) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == ' ') {
      quoted += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      quoted += escape;
    }
  }
  return quoted + "\"";
}

// A gnuplot string in single quotes, where only a doubled quote is special.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("a control character in \"" + text + "\"");
    quoted += c == '\'' ? std::string("''") : std::string(1, c);
  }
  return quoted + "'";
}

// Tick marks of a frequency axis, each labelled with an SI prefix ("300 Hz",
// "146 MHz"): 1-2-5 per decade over a few decades, decades alone over more,
// even steps of 1, 2 or 5 times a power of ten within one.
std::string FrequencyTics(double from, double to) {
  std::vector<double> tics;
  const double decades = std::log10(to / from);
  if (decades >= 1) {
    const std::vector<double> mantissas = decades <= 3 ? std::vector<double>{1, 2, 5} : std::vector<double>{1};
    const int every = decades > 8 ? 2 : 1;
    for (int power = static_cast<int>(std::floor(std::log10(from))); power <= std::ceil(std::log10(to)); ++power) {
      if (power % every != 0) continue;
      for (double mantissa : mantissas) {
        const double tic = mantissa * std::pow(10.0, power);
        if (tic >= from * (1 - 1e-9) && tic <= to * (1 + 1e-9)) tics.push_back(tic);
      }
    }
  } else {
    const double rough = (to - from) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
      if (factor * power >= rough) {
        step = factor * power;
        break;
      }
    }
    for (double tic = std::ceil(from / step) * step; tic <= to * (1 + 1e-12); tic += step) tics.push_back(tic);
  }
  std::string text = "set xtics (";
  for (size_t i = 0; i < tics.size(); ++i) {
    text += (i ? ", " : "") + Quoted(companion::HzText(tics[i], 6)) + " " + TwelveDigits(tics[i]);
  }
  return text + ")\n";
}

struct Range {
  double from, to;
};

// The pass band with a margin: its edges, or the sweep's end where a low-
// or high-pass passes by nature; a band-stop's two pass bands are the whole
// sweep.
Range PassBandRange(const TwoPort& twoPort, const PictureText& text) {
  const Range sweep{twoPort.hz.front(), twoPort.hz.back()};
  const std::vector<double>& edges = text.figures.edges;
  if (edges.empty() || (text.passesZero && text.passesInfinity)) return sweep;
  if (edges.size() == 2) {
    const double margin = std::pow(edges.back() / edges.front(), kEdgeMarginShare);
    return {std::max(sweep.from, edges.front() / margin), std::min(sweep.to, edges.back() * margin)};
  }
  if (text.passesZero || !text.figures.touchesEnd) {
    return {sweep.from, std::min(sweep.to, edges.front() * kLoneEdgeMargin)};
  }
  return {std::max(sweep.from, edges.front() / kLoneEdgeMargin), sweep.to};
}

// Seconds shown in the unit that suits the longest delay.
std::pair<double, const char*> DelayUnit(double seconds) {
  static const std::pair<double, const char*> kUnits[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "µs"}, {1e-9, "ns"}};
  for (const auto& unit : kUnits) {
    if (std::abs(seconds) >= unit.first) return unit;
  }
  return {1e-12, "ps"};
}

// The deepest the picture's first panel goes below the pass band.
constexpr double kDeepestShownDb = 400;

// The lowest finite S21 (or quantity) of the sweep, in dB.
double DeepestDb(const TwoPort& twoPort, Quantity quantity) {
  double deepest = 0;
  for (double loss : LossDb(twoPort, quantity)) {
    if (std::isfinite(loss)) deepest = std::min(deepest, -loss);
  }
  return deepest;
}

// The mask's limits as grey lines over their bands (within the sweep): the
// most loss of a pass band, the least of a stop band.
std::string MaskMarks(const Mask& mask, double from, double to, bool s21) {
  std::string script;
  for (const MaskBand& band : mask.bands) {
    const double low = std::max(band.from, from), high = std::min(band.to, to);
    if (!(high > low)) continue;
    const double y = s21 ? -band.db : band.db;
    script += "set arrow from " + TwelveDigits(low) + ", first " + TwelveDigits(y) + " to " + TwelveDigits(high) + ", first " + TwelveDigits(y) +
              " nohead lw 2 dashtype 4 lc rgb '#808080'\n";
  }
  return script;
}

// A dotted line at each frequency the user asked figures at.
std::string AtMarks(const std::vector<double>& marked) {
  std::string script;
  for (double hz : marked) {
    script += "set arrow from " + TwelveDigits(hz) + ", graph 0 to " + TwelveDigits(hz) +
              ", graph 1 nohead dashtype 3 lc rgb '#606060'\n";
  }
  return script;
}

std::string EdgeMarks(const PassBandFigures& figures, double plottedLevel) {
  std::string script;
  for (size_t i = 0; i < figures.edges.size(); ++i) {
    const double edge = figures.edges[i];
    script += "set arrow from " + TwelveDigits(edge) + ", graph 0 to " + TwelveDigits(edge) +
              ", graph 1 nohead dashtype 2 lc rgb '#c03030'\n";
    // The lower edge is labelled on its left, the upper on its right, so
    // the two never run into each other; a lone edge of a high-pass is
    // labelled on its right, of a low-pass on its left.
    const bool left = figures.edges.size() == 2 ? i == 0 : !figures.touchesEnd;
    script += "set label " + Quoted(companion::HzText(edge, 4)) + " at " + TwelveDigits(edge) + ", graph 0.93 " +
              (left ? "right offset -0.5,0" : "left offset 0.5,0") + " font ',9' tc rgb '#c03030' noenhanced\n";
  }
  if (!figures.edges.empty()) {
    script += "set arrow from graph 0, first " + TwelveDigits(plottedLevel) + " to graph 1, first " + TwelveDigits(plottedLevel) +
              " nohead dashtype 3 lc rgb '#c03030'\n";
  }
  return script;
}

}  // namespace

std::string PictureScript(const std::string& output, const std::string& data, const TwoPort& twoPort,
                          const PictureText& text) {
  const bool svg = EndsWith(output, ".svg");
  const PassBandFigures& figures = text.figures;
  const bool s21 = text.quantity == Quantity::kS21;
  const std::string quantity = s21 ? "S_{21}  (dB)" : "-20 log_{10} |V(1)/V(out)|  (dB)";
  const char* const curve = s21 ? "S21" : "loss";
  std::string script = svg ? "set terminal svg size 1200,860 dynamic enhanced font 'sans,12'\n"
                           : "set terminal pngcairo size 1200,860 enhanced font 'sans,10'\n";
  script += "set encoding utf8\nset output " + Quoted(output) + "\n";
  script += "set multiplot layout 2,2 title " + Printed(text.title) + " noenhanced\n";
  script +=
      "set logscale x\n"
      "set grid xtics mxtics ytics lc rgb '#d0d0d0'\n"
      "set xlabel 'frequency'\n"
      "unset key\n";
  const Range sweep{twoPort.hz.front(), twoPort.hz.back()};
  const Range band = PassBandRange(twoPort, text);
  const double top = -figures.leastLossDb, level = -figures.edgeLossDb;
  // A curve, with a study's spread shaded behind it: its columns `bands`
  // on hold the least, the 1st and 99th percentile and the most.
  // Each plot is titled here, never by gnuplot after the scratch file it
  // reads (a name that differs from run to run, in the SVG).
  const auto line = [&](int column, const char* colour, const char* title, int bands = 0, bool shaded = true) {
    std::string plot = "plot ";
    if (text.study && bands > 0 && shaded) {
      const auto band = [&](int low, int high, const char* fill, const char* spread) {
        return Quoted(data) + " using 1:" + std::to_string(low) + ":" + std::to_string(high) +
               " with filledcurves fs solid 1.0 noborder lc rgb '" + fill + "' title " + Quoted(spread) + ", ";
      };
      plot += band(bands, bands + 3, "#e4e9f2", "least to most") +
              band(bands + 1, bands + 2, "#b9c6de", "1st to 99th percentile");
    }
    return plot + Quoted(data) + " using 1:" + std::to_string(column) + " with lines lw 2 lc rgb '" + colour +
           "' title " + Quoted(title) + "\n";
  };

  // S21 over the whole sweep, down to its deepest point (a 100 dB stop band
  // and its notches show), in steps of 20 dB; no deeper than 400 dB below
  // the pass band, past which a long ladder's far stop band would flatten
  // everything else.
  const double deepest = std::max(DeepestDb(twoPort, text.quantity), top - kDeepestShownDb);
  const double bottom = std::floor((std::min(deepest, top - 20) - 5) / 20) * 20;
  script += "set xrange [" + TwelveDigits(sweep.from) + ":" + TwelveDigits(sweep.to) + "]\n" + FrequencyTics(sweep.from, sweep.to);
  script += "set title " + Quoted(s21 ? "transmission" : "the netlist's quantity") + "\n";
  script += "set ylabel " + Quoted(quantity) + "\nset yrange [" + TwelveDigits(bottom) + ":" + TwelveDigits(top + 3) + "]\n";
  script += EdgeMarks(figures, level) + AtMarks(text.marked) + MaskMarks(text.mask, sweep.from, sweep.to, s21) +
            line(2, "#2050a0", curve, 5, s21);

  // The pass band, close up: its ripple fills the panel.
  const double span = figures.monotonic ? 1.0 : std::max(figures.rippleDb, 0.01);
  script += "set xrange [" + TwelveDigits(band.from) + ":" + TwelveDigits(band.to) + "]\n" + FrequencyTics(band.from, band.to);
  script += "set title 'pass band'\nset yrange [" + TwelveDigits(top - figures.rippleDb - span) + ":" +
            TwelveDigits(top + 0.25 * span) + "]\n";
  script += MaskMarks(text.mask, band.from, band.to, s21) + line(2, "#2050a0", curve, 5, s21);

  // S11 across the pass band, where its return loss counts.
  script += "unset arrow\nunset label\n" + AtMarks(text.marked);
  script += "set title 'reflection at the input'\nset ylabel 'S_{11}  (dB)'\nset yrange [-60<*:1]\n";
  script += line(3, "#208040", "S11", 9);

  // The group delay across the pass band.
  const auto [scale, unit] = DelayUnit(std::max(std::abs(figures.mostDelay), std::abs(figures.leastDelay)));
  (void)scale;
  script += "set title 'group delay'\nset ylabel " + Quoted(std::string("delay  (") + unit + ")") +
            " noenhanced\nset yrange [*:*]\n";
  script += line(4, "#a05020", "group delay", 13);
  return script + "unset multiplot\n";
}

namespace {

// The columns the script plots: frequency, the quantity in dB, S11 in dB,
// the group delay in the unit the script names.
std::string PictureData(const TwoPort& twoPort, const PictureText& text) {
  const std::vector<double> loss = LossDb(twoPort, text.quantity);
  const double scale = DelayUnit(std::max(std::abs(text.figures.mostDelay), std::abs(text.figures.leastDelay))).first;
  std::string data;
  for (size_t i = 0; i < twoPort.hz.size(); ++i) {
    const double s11 = Db(twoPort.s11[i]), delay = twoPort.groupDelay[i] / scale;
    data += TwelveDigits(twoPort.hz[i]) + ' ' + (std::isfinite(loss[i]) ? TwelveDigits(-loss[i]) : "NaN") + ' ' +
            (std::isfinite(s11) ? TwelveDigits(s11) : "NaN") + ' ' +
            (std::isfinite(delay) ? TwelveDigits(delay) : "NaN");
    if (text.study) {
      const StudyResult& study = *text.study;
      const std::pair<const Spread*, double> spreads[] = {
          {&study.s21Spread, 1}, {&study.s11Spread, 1}, {&study.delaySpread, 1 / scale}};
      for (const auto& [spread, unit] : spreads) {
        for (const std::vector<double>* row : {&spread->least, &spread->p1, &spread->p99, &spread->most}) {
          const double value = (*row)[i] * unit;
          data += ' ' + (std::isfinite(value) ? TwelveDigits(value) : std::string("NaN"));
        }
      }
    }
    data += '\n';
  }
  return data;
}

// gnuplot is given this long to draw, and this much more for each point
// of the sweep, then ended: a gnuplot that hangs (a break that reached it
// alone) never holds the run. It draws a few thousand points in a tenth of
// a second and a million in some five seconds.
constexpr std::chrono::seconds kGnuplotTime{30};
constexpr std::chrono::microseconds kGnuplotTimePerPoint{60};
// How often a running gnuplot is looked at while it draws.
constexpr std::chrono::milliseconds kGnuplotPoll{10};

using Clock = std::chrono::steady_clock;

[[noreturn]] void TooSlow(std::chrono::steady_clock::duration limit) {
  throw std::runtime_error("gnuplot did not finish the picture within " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                           " s and was stopped");
}

int Milliseconds(Clock::duration duration) {
  return static_cast<int>(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
}

// SIGPIPE held while the script is written: a gnuplot that has ended (on
// an error of its own) fails the write with EPIPE, and its status tells
// the rest, where the signal would end this run as a break does.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipeSignal_);
    sigaddset(&pipeSignal_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal_, &before_);
  }
  ~PipeSignalHeld() {
    const timespec now{};
    while (sigtimedwait(&pipeSignal_, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipeSignal_, before_;
};

// The script through the pipe, never blocked past the deadline; a gnuplot
// that stops reading (it ended on an error) leaves the rest unwritten.
void WriteScript(int pipe, const std::string& script, Clock::time_point deadline, Clock::duration limit) {
  const PipeSignalHeld held;
  const char* data = script.data();
  size_t left = script.size();
  while (left > 0) {
    pollfd writable{pipe, POLLOUT, 0};
    const int ready = poll(&writable, 1, Milliseconds(deadline - Clock::now()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) TooSlow(limit);
    if (ready < 0 || (writable.revents & (POLLERR | POLLHUP))) return;
    const ssize_t n = write(pipe, data, left);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    data += n;
    left -= static_cast<size_t>(n);
  }
}

// gnuplot's exit status, waited for until the deadline.
int WaitFor(pid_t pid, Clock::time_point deadline, Clock::duration limit) {
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended < 0 && errno != EINTR) throw std::runtime_error(std::string("waiting for gnuplot: ") + strerror(errno));
    if (Clock::now() >= deadline) TooSlow(limit);
    std::this_thread::sleep_for(kGnuplotPoll);
  }
}

void RunGnuplot(const std::string& script, size_t points) {
  const Clock::duration limit = kGnuplotTime + kGnuplotTimePerPoint * static_cast<long long>(points);
  const Clock::time_point deadline = Clock::now() + limit;
  // Neither end is left open in gnuplot but its standard input, nor in any
  // other program this one starts.
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  const int flags = fcntl(pipeEnds[1], F_GETFL);
  if (flags < 0 || fcntl(pipeEnds[1], F_SETFL, flags | O_NONBLOCK) != 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  // The picture goes to its file or nowhere: gnuplot sends it to its
  // standard output when the file cannot be opened.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // -d: no init file (the system's gnuplotrc, ~/.gnuplot, the XDG one) runs.
  char program[] = "gnuplot", noInitFiles[] = "-d";
  char* argv[] = {program, noInitFiles, nullptr};
  // gnuplot starts with no signal held, though this process holds them all
  // until a break can find it: it must be stopped before the scratch files
  // go, or it makes its picture again.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // In a process group of its own, which is ended whole: a child gnuplot
  // started outlives no time limit.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  // Until it has been waited for, gnuplot is stopped and waited for when
  // this goes (a failure here, a deadline passed) or on a break.
  std::optional<HelperProcess> helper;
  int spawned = 0;
  {
    const platform::BreaksHeld held;
    spawned = posix_spawnp(&pid, program, &actions, &attributes, argv, environ);
    if (spawned == 0) helper.emplace(pid);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[0]);
  if (spawned != 0) {
    close(pipeEnds[1]);
    throw std::runtime_error("gnuplot is not installed; install the Debian package gnuplot-nox");
  }
  try {
    WriteScript(pipeEnds[1], script, deadline, limit);
  } catch (...) {
    close(pipeEnds[1]);
    throw;
  }
  close(pipeEnds[1]);
  const int status = WaitFor(pid, deadline, limit);
  helper->Ended();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    throw std::runtime_error("gnuplot is not installed; install the Debian package gnuplot-nox");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("gnuplot failed to draw the picture");
}

}  // namespace

void CheckPictureTarget(const std::string& path) {
  if (!EndsWith(path, ".png") && !EndsWith(path, ".svg")) {
    throw std::runtime_error(path + ": the picture's name must end in .png or .svg");
  }
  CheckOutputTarget(path);
}

void CheckOutputTarget(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code error;
  if (!parent.empty() && !std::filesystem::is_directory(parent, error)) {
    throw std::runtime_error(path + ": there is no directory " + parent.string());
  }
  // An output is made beside its name and renamed into place: the folder
  // must take a new file, whatever the old one's own permissions (an
  // installed example's folder, a read-only medium).
  const std::string folder = parent.empty() ? "." : parent.string();
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    throw std::runtime_error(path + ": the folder " + folder + " cannot be written: " + strerror(errno));
  }
  companion::CheckReplaceable(path, companion::Replace::kRegularFile);
}

// gnuplot draws into a scratch file, which goes when this returns (and on
// a break, gnuplot stopped first).
std::string DrawPicture(const std::string& path, const TwoPort& twoPort, const PictureText& text) {
  CheckPictureTarget(path);
  if (!text.figures.transmits) {
    throw std::runtime_error(path + ": not drawn: at no point of the sweep does the load receive what a double can "
                             "tell; sweep nearer the pass band with --from and --to");
  }
  companion::ScratchFile data(".dat");
  companion::ScratchFile drawn(EndsWith(path, ".svg") ? ".svg" : ".png");
  data.Write(PictureData(twoPort, text));
  RunGnuplot(PictureScript(drawn.path(), data.path(), twoPort, text), twoPort.hz.size());
  std::ifstream in(drawn.path(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // gnuplot exits 0 from a picture it could not finish (a full scratch
  // folder): only a whole one is given on.
  const std::string picture = bytes.str();
  if (picture.empty()) throw std::runtime_error("gnuplot drew an empty picture");
  const std::string damage = EndsWith(path, ".svg") ? SvgDamage(picture) : PngDamage(picture);
  if (!damage.empty()) throw std::runtime_error(path + ": gnuplot drew a damaged picture (" + damage + "); nothing was replaced");
  return picture;
}

}  // namespace ladder::sim
