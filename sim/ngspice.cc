#include "sim/ngspice.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <ngspice/sharedspice.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "runtime/platform.h"

namespace ladder::sim {

struct NgSpice::Library {
  void* handle = nullptr;
  decltype(&::ngSpice_Init) init = nullptr;
  decltype(&::ngSpice_Command) command = nullptr;
  decltype(&::ngSpice_Circ) circuit = nullptr;
  decltype(&::ngSpice_CurPlot) currentPlot = nullptr;
  decltype(&::ngSpice_AllPlots) allPlots = nullptr;
  decltype(&::ngGet_Vec_Info) vectorInfo = nullptr;
};

namespace {

template <typename Function>
void Bind(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (!function) throw SimulationError(std::string("libngspice lacks ") + name + "; install libngspice0");
}

std::vector<std::string> Strings(char** list) {
  std::vector<std::string> strings;
  for (; list && *list; ++list) strings.emplace_back(*list);
  return strings;
}

[[noreturn]] void CannotStart(const std::string& what) {
  throw SimulationError("ngspice cannot be started without its init files: " + what + ": " + std::strerror(errno));
}

// libngspice carries out init files when it starts: spinit from the folder
// SPICE_SCRIPTS names (else its own), and .spiceinit from the current
// folder, else from the home folder. Any of them may hold a stranger's
// commands (shell among them), so none is read: SPICE_SCRIPTS names a place
// where no file can be, and the start happens inside a private empty
// folder whose own empty .spiceinit stands in for the other two. Breaks
// are held meanwhile, so that the folder never stays behind.
template <typename Start>
void StartWithoutInitFiles(Start start) {
  const platform::BreaksHeld held;
  std::string folder = (std::filesystem::temp_directory_path() / "ladder-sim-XXXXXX").string();
  if (!mkdtemp(folder.data())) CannotStart("a private folder");
  const std::string init = folder + "/.spiceinit";
  const int file = open(init.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const int back = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const auto tidy = [&] {
    if (file >= 0) close(file);
    if (back >= 0) close(back);
    unlink(init.c_str());
    rmdir(folder.c_str());
  };
  if (file < 0 || back < 0 || setenv("SPICE_SCRIPTS", "/dev/null", 1) != 0 || chdir(folder.c_str()) != 0) {
    const int error = errno;
    tidy();
    errno = error;
    CannotStart("the private folder " + folder);
  }
  start();
  const bool returned = fchdir(back) == 0;
  const int error = errno;
  tidy();
  errno = error;
  if (!returned) CannotStart("the way back to the current folder");
}

}  // namespace

NgSpice& NgSpice::Instance() {
  static NgSpice instance;
  return instance;
}

NgSpice::NgSpice() : library_(std::make_unique<Library>()) {
  for (const char* name : {"libngspice.so.0", "libngspice.so"}) {
    if ((library_->handle = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
  }
  if (!library_->handle) {
    throw SimulationError("libngspice is not installed; install the Debian package libngspice0");
  }
  Bind(library_->handle, "ngSpice_Init", library_->init);
  Bind(library_->handle, "ngSpice_Command", library_->command);
  Bind(library_->handle, "ngSpice_Circ", library_->circuit);
  Bind(library_->handle, "ngSpice_CurPlot", library_->currentPlot);
  Bind(library_->handle, "ngSpice_AllPlots", library_->allPlots);
  Bind(library_->handle, "ngGet_Vec_Info", library_->vectorInfo);
  StartWithoutInitFiles([this] { library_->init(OnPrint, nullptr, OnExit, nullptr, nullptr, nullptr, this); });
}

// ngspice reports parse and run errors only as printed lines, never through
// its return codes: "stderr Error: ..." is what counts, with the stderr lines
// after it (the offending line, then the cause) until something else is said.
int NgSpice::OnPrint(char* text, int, void* self) {
  auto& spice = *static_cast<NgSpice*>(self);
  std::string line = text ? text : "";
  spice.output_.push_back(line);
  if (line.rfind("stderr ", 0) != 0) {
    spice.inError_ = false;
    return 0;
  }
  line.erase(0, 7);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  const bool isNote = line.rfind("Note:", 0) == 0 || line.rfind("warning", 0) == 0;
  if (line.find("rror") != std::string::npos) {
    spice.errors_.push_back(line);
    spice.inError_ = true;
  } else if (spice.inError_ && !isNote && !line.empty()) {
    std::string& error = spice.errors_.back();
    error += (error.ends_with(":") ? " " : ": ") + line;
  } else {
    spice.inError_ = false;
  }
  return 0;
}

int NgSpice::OnExit(int status, bool, bool, int, void* self) {
  static_cast<NgSpice*>(self)->errors_.push_back("ngspice gave up (exit status " + std::to_string(status) + ")");
  return 0;
}

void NgSpice::ThrowOnErrors(const std::string& what) {
  if (errors_.empty()) return;
  std::string message = what + ": " + errors_.front();
  for (size_t i = 1; i < errors_.size() && i < 4; ++i) message += "; " + errors_[i];
  errors_.clear();
  throw SimulationError(message);
}

void NgSpice::LoadCircuit(const std::vector<std::string>& lines) {
  output_.clear();
  errors_.clear();
  std::vector<std::vector<char>> storage;
  std::vector<char*> pointers;
  for (const std::string& line : lines) {
    storage.emplace_back(line.begin(), line.end());
    storage.back().push_back('\0');
    pointers.push_back(storage.back().data());
  }
  pointers.push_back(nullptr);
  const int status = library_->circuit(pointers.data());
  if (status != 0) errors_.push_back("the circuit was not accepted");
  ThrowOnErrors("ngspice refused the netlist");
}

void NgSpice::Command(const std::string& command) {
  errors_.clear();
  std::vector<char> text(command.begin(), command.end());
  text.push_back('\0');
  if (library_->command(text.data()) != 0) errors_.push_back("the command \"" + command + "\" failed");
  ThrowOnErrors("ngspice failed");
}

std::string NgSpice::CurrentPlot() {
  const char* plot = library_->currentPlot();
  return plot ? plot : "";
}

std::vector<std::string> NgSpice::Plots() { return Strings(library_->allPlots()); }

std::vector<std::complex<double>> NgSpice::Vector(const std::string& plot, const std::string& name) {
  std::string full = plot + "." + name;
  pvector_info info = library_->vectorInfo(full.data());
  if (!info || info->v_length <= 0) throw SimulationError("ngspice has no vector " + name + " in plot " + plot);
  std::vector<std::complex<double>> values;
  values.reserve(static_cast<size_t>(info->v_length));
  for (int i = 0; i < info->v_length; ++i) {
    if (info->v_compdata) {
      values.emplace_back(info->v_compdata[i].cx_real, info->v_compdata[i].cx_imag);
    } else {
      values.emplace_back(info->v_realdata[i], 0.0);
    }
  }
  return values;
}

}  // namespace ladder::sim
