/*
 * Guards the files a simulation reads and writes, throwing a usage error at the first clash it
 * finds. RefuseClashingOutputs compares the outputs with each other first, then takes each one
 * alone: against the design record's name, the tool's own names and, in RefuseAnInput, the netlist
 * and its value files. Two paths are one file when the file system says so or when their resolved
 * forms agree.
 */
#include "sim/output_names.h"

#include <cctype>
#include <filesystem>

#include "companion/atomic_file.h"
#include "companion/design_record.h"
#include "companion/usage_error.h"
#include "input/value_files.h"
#include "runtime/dos_names.h"

namespace ladder::sim {
namespace {

namespace fs = std::filesystem;

// Goes through unsigned char because tolower is undefined for a negative char.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// A bare name such as x.s2p has an empty parent path, which fs::equivalent could not look up.
fs::path FolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// One path for each file, whether it exists or not: links and "." resolved
// as far as the path exists.
fs::path Resolved(const std::string& path) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::absolute(path, error).lexically_normal() : resolved;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // Catches links between files that exist. For an output not yet written it gives false with an
  // error, and the resolved paths decide.
  if (fs::equivalent(a, b, error)) return true;
  return Resolved(a) == Resolved(b);
}

void RefuseAnInput(const std::string& output, const std::string& netlist) {
  const std::string resolvedNetlist = ResolveDosName(netlist);
  const fs::path folder = FolderOf(resolvedNetlist);
  struct Input {
    std::string path, what;
  };
  std::vector<Input> inputs = {{resolvedNetlist, "the netlist"}};
  for (const char* name : {kCoilFile, kCapacitorFile, kOptionFile, kResistorFile}) {
    inputs.push_back({ResolveDosName((folder / name).string()), "a value file"});
  }
  std::error_code error;
  // False as well when the output's folder does not exist; then SameFile alone decides.
  const bool inTheFolder = fs::equivalent(FolderOf(output), folder, error);
  for (const Input& input : inputs) {
    // True for an exact match too, so the message below asks SameFile again and mentions the case
    // only when the two are different files.
    const bool variant = inTheFolder && SameIgnoringCase(fs::path(output).filename().string(),
                                                         fs::path(input.path).filename().string());
    if (variant || SameFile(output, input.path)) {
      throw companion::UsageError(output + " is " + input.what + " the simulation reads" +
                                  (variant && !SameFile(output, input.path) ? " (in another case, as ladder takes names)" : "") +
                                  "; name another output");
    }
  }
}

}  // namespace

void RefuseClashingOutputs(const std::vector<std::string>& outputs, const std::string& netlist) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].empty()) continue;
    // Starting at i + 1 meets each pair once and never compares an output with itself.
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (outputs[j].empty() || !SameFile(outputs[i], outputs[j])) continue;
      throw companion::UsageError(outputs[i] == outputs[j] ? outputs[i] + " is named for two outputs"
                                                           : outputs[i] + " and " + outputs[j] +
                                                                 " are one file, named for two outputs");
    }
  }
  for (const std::string& output : outputs) {
    if (output.empty()) continue;
    // Refused in whatever folder it lies, whereas a value file's name is refused only beside the
    // netlist.
    if (SameIgnoringCase(fs::path(output).filename().string(), companion::kDesignRecordFile)) {
      throw companion::UsageError(output + " is the name of the design record ladder-design keeps beside the value "
                                  "files; name another output");
    }
    companion::RefuseTheToolsOwnName(output);
    RefuseAnInput(output, netlist);
  }
}

}  // namespace ladder::sim
