// The SPICE engine, libngspice, loaded at run time so that a machine without
// it gets one clear line instead of a loader error.
#pragma once

#include <complex>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ladder::sim {

class SimulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class NgSpice {
 public:
  // Throws SimulationError naming the Debian package when the library is missing.
  static NgSpice& Instance();

  // Loads a circuit; throws with ngspice's own error lines when it refuses it.
  void LoadCircuit(const std::vector<std::string>& lines);
  // Runs a command synchronously; throws with ngspice's error lines.
  void Command(const std::string& command);

  std::string CurrentPlot();
  std::vector<std::string> Plots();
  // A vector of a plot, e.g. Vector("ac1", "v(4)"); throws when it is missing.
  std::vector<std::complex<double>> Vector(const std::string& plot, const std::string& name);

  // What ngspice printed since the last call that cleared it.
  const std::vector<std::string>& Output() const { return output_; }

 private:
  struct Library;
  NgSpice();
  void ThrowOnErrors(const std::string& what);
  static int OnPrint(char* text, int id, void* self);
  static int OnExit(int status, bool unload, bool quit, int id, void* self);

  std::unique_ptr<Library> library_;
  std::vector<std::string> output_;
  std::vector<std::string> errors_;
  bool inError_ = false;  // the stderr lines that follow belong to the last error
};

}  // namespace ladder::sim
