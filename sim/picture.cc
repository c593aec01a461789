#include "sim/picture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "companion/atomic_file.h"

extern char** environ;

namespace ladder::sim {
namespace {

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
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

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

std::string Script(const std::string& path, const std::string& data, const PictureText& text) {
  const bool svg = EndsWith(path, ".svg");
  std::string script = svg ? "set terminal svg size 900,560 dynamic enhanced font 'sans,12'\n"
                           : "set terminal pngcairo size 900,560 enhanced font 'sans,10'\n";
  script += "set output " + Quoted(path) + "\n";
  script += "set title " + Quoted(text.title) + " noenhanced\n";
  script +=
      "set logscale x\n"
      "set xrange [5:1e8]\n"
      "set format x '%.0s%c'\n"
      "set xtics 10\n"
      "set mxtics 10\n"
      "set grid xtics mxtics ytics lc rgb '#d0d0d0'\n"
      "set xlabel 'frequency (Hz)'\n"
      "set ylabel '-20 log_{10} |V(1)/V(out)|  (dB)'\n"
      "set key bottom left\n";
  for (double edge : text.edges) {
    script += "set arrow from " + Number(edge) + ", graph 0 to " + Number(edge) +
              ", graph 1 nohead dashtype 2 lc rgb '#c03030'\n";
    char mhz[32];
    std::snprintf(mhz, sizeof mhz, "%.4g MHz", edge / 1e6);
    script += "set label " + Quoted(mhz) + " at " + Number(edge) +
              ", graph 0.96 offset 0.5,0 font ',8' tc rgb '#c03030'\n";
  }
  script += "plot " + Quoted(data) + " skip 1 using 1:2 with lines lw 2 lc rgb '#2050a0' title 'attenuation'";
  if (!text.edges.empty()) {
    script += ", " + Number(text.edgeLevel) + " with lines dashtype 3 lc rgb '#c03030' title '3 dB below the pass band'";
  }
  return script + "\n";
}

void RunGnuplot(const std::string& script) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  // The picture goes to its file or nowhere: gnuplot sends it to its
  // standard output when the file cannot be opened.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "gnuplot";
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[0]);
  if (spawned != 0) {
    close(pipeEnds[1]);
    throw std::runtime_error("gnuplot is not installed; install the Debian package gnuplot-nox");
  }
  const char* data = script.data();
  size_t left = script.size();
  while (left > 0) {
    const ssize_t n = write(pipeEnds[1], data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
  }
  close(pipeEnds[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    throw std::runtime_error("gnuplot is not installed; install the Debian package gnuplot-nox");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("gnuplot failed to draw the picture");
}

void WriteAll(int fd, const std::string& bytes, const std::string& name) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const int error = errno;
  if (close(fd) != 0 || done < bytes.size()) {
    throw std::runtime_error(name + ": cannot write the data for gnuplot: " + strerror(done < bytes.size() ? error : errno));
  }
}

}  // namespace

std::string CsvText(const Curve& curve) {
  std::string text = "frequency_hz\tattenuation_db\n";
  for (size_t i = 0; i < curve.hz.size(); ++i) text += Number(curve.hz[i]) + '\t' + Number(curve.db[i]) + '\n';
  return text;
}

void WriteCsv(const std::string& path, const Curve& curve) {
  companion::WriteFileAtomically(path, CsvText(curve), companion::Replace::kRegularFile);
}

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
  companion::CheckReplaceable(path, companion::Replace::kRegularFile);
}

// gnuplot draws into a temporary file; the picture replaces the target only
// when it is complete, as every output of the companions does.
void DrawPicture(const std::string& path, const Curve& curve, const PictureText& text) {
  CheckPictureTarget(path);
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  std::string data = (temporary / "ladder-sim-XXXXXX").string();
  std::string drawn = (temporary / "ladder-sim-picture-XXXXXX").string() + (EndsWith(path, ".svg") ? ".svg" : ".png");
  const int dataFd = mkstemp(data.data());
  if (dataFd < 0) throw std::runtime_error(std::string("cannot create a data file: ") + strerror(errno));
  const int drawnFd = mkstemps(drawn.data(), 4);
  if (drawnFd < 0) {
    close(dataFd);
    std::filesystem::remove(data);
    throw std::runtime_error(std::string("cannot create a file for the picture: ") + strerror(errno));
  }
  close(drawnFd);
  try {
    WriteAll(dataFd, CsvText(curve), data);
    RunGnuplot(Script(drawn, data, text));
    std::ifstream in(drawn, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().empty()) throw std::runtime_error("gnuplot drew an empty picture");
    companion::WriteFileAtomically(path, bytes.str(), companion::Replace::kRegularFile);
  } catch (...) {
    std::filesystem::remove(data);
    std::filesystem::remove(drawn);
    throw;
  }
  std::filesystem::remove(data);
  std::filesystem::remove(drawn);
}

}  // namespace ladder::sim
