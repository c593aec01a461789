#include "runtime/dos_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace ladder {

std::vector<std::string> DosNameVariants(const std::string& name) {
  struct stat info;
  if (lstat(name.c_str(), &info) == 0) return {name};

  const size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? "" : directory;
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);

  std::vector<std::string> variants;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) return variants;
  while (const dirent* entry = readdir(dir.get())) {
    if (strcasecmp(entry->d_name, base.c_str()) == 0) variants.push_back(prefix + entry->d_name);
  }
  std::sort(variants.begin(), variants.end());
  return variants;
}

std::string ResolveDosName(const std::string& name) {
  const std::vector<std::string> variants = DosNameVariants(name);
  return variants.size() == 1 ? variants.front() : name;
}

}  // namespace ladder
