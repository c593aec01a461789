#include "runtime/dos_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>

namespace ladder {

std::string ResolveDosName(const std::string& name) {
  struct stat info;
  if (lstat(name.c_str(), &info) == 0) return name;

  const size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? "" : directory;
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);

  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) return name;
  std::string match;
  int matches = 0;
  while (const dirent* entry = readdir(dir.get())) {
    if (strcasecmp(entry->d_name, base.c_str()) == 0) {
      match = entry->d_name;
      ++matches;
    }
  }
  return matches == 1 ? prefix + match : name;
}

}  // namespace ladder
