#include "design/output_paths.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "companion/usage_error.h"
#include "runtime/platform.h"
#include "runtime/platform_path.h"
#include "runtime/temporary_files.h"

namespace ladder::design {
namespace {

namespace fs = std::filesystem;

// The name the probe of a folder stands beside; its own name is of the
// tool's naming, which a stopped run's next run removes.
constexpr char kProbedName[] = "probe";

// The folder a file is written in: "." for a bare name.
fs::path FolderOfFile(const std::string& file) {
  const fs::path parent = platform::PathOf(file).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

fs::path FolderPath(const std::string& directory) {
  return directory.empty() ? fs::path(".") : platform::PathOf(directory);
}

bool IsFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Whether `folder` takes a new file, tried as the writer would: a file of
// the tool's naming made beside a name in it and removed again. The
// system's code when it does not, else 0.
int WhyNoNewFileIn(const fs::path& folder) {
  // A break while the probe exists removes it, as it removes the writer's.
  static const bool cleanupInstalled = [] {
    platform::RemoveTemporariesOnBreak();
    return true;
  }();
  (void)cleanupInstalled;
  const TemporaryFile probe(TemporaryPatternBeside(platform::NameOf(folder / kProbedName)), TemporarySuffixLength());
  return probe.Made() ? 0 : probe.Error();
}

// The nearest folder of `path` or above it that exists; a name on the way
// that is not a folder is refused.
fs::path NearestExistingFolder(const fs::path& path, const std::string& shownAs) {
  fs::path at = path;
  while (!Exists(at) && at.has_relative_path() && at.has_parent_path() && at.parent_path() != at) {
    at = at.parent_path();
  }
  if (!Exists(at)) at = ".";
  if (!IsFolder(at)) throw companion::UsageError("-C " + shownAs + ": " + platform::NameOf(at) + " is not a directory");
  return at;
}

void CheckValueFolder(const std::string& directory) {
  const fs::path folder = FolderPath(directory);
  const std::string shown = platform::NameOf(folder);
  const fs::path existing = NearestExistingFolder(folder, shown);
  if (const int error = WhyNoNewFileIn(existing)) {
    const char* failure = existing == folder ? ": cannot create a file in it: " : ": cannot make the directory: ";
    throw std::runtime_error(shown + failure + platform::ErrorText(error));
  }
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const fs::path left = fs::weakly_canonical(a, error);
  if (error) return false;
  const fs::path right = fs::weakly_canonical(b, error);
  return !error && left == right;
}

void CheckDrawingFolder(const std::string& drawing, const fs::path& valueFolder) {
  const fs::path folder = FolderOfFile(drawing);
  // Beside the value files in a folder still to be made: -C's check holds.
  if (!IsFolder(folder) && SameFolder(folder, valueFolder)) return;
  if (!IsFolder(folder)) throw companion::UsageError(drawing + ": there is no directory " + platform::NameOf(folder));
  if (const int error = WhyNoNewFileIn(folder)) {
    throw std::runtime_error(drawing + ": cannot create a file beside it: " + platform::ErrorText(error));
  }
}

}  // namespace

void CheckOutputFolders(const std::string& directory, const std::vector<std::string>& drawings) {
  CheckValueFolder(directory);
  for (const std::string& drawing : drawings) {
    if (!drawing.empty()) CheckDrawingFolder(drawing, FolderPath(directory));
  }
}

MadeFolders::MadeFolders(const std::string& directory) {
  std::vector<fs::path> missing;
  for (fs::path at = FolderPath(directory); !Exists(at) && at.has_relative_path(); at = at.parent_path()) {
    missing.insert(missing.begin(), at);
    if (!at.has_parent_path()) break;
  }
  for (const fs::path& folder : missing) {
    std::error_code error;
    if (!fs::create_directory(folder, error) && error) {
      RemoveMade();
      throw std::runtime_error(directory + ": cannot make the directory: " + error.message());
    }
    made_.push_back(platform::NameOf(folder));
  }
}

MadeFolders::~MadeFolders() { RemoveMade(); }

void MadeFolders::RemoveMade() {
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
    std::error_code error;
    fs::remove(platform::PathOf(*folder), error);  // only an empty folder goes
  }
  made_.clear();
}

}  // namespace ladder::design
