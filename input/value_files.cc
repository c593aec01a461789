#include "input/value_files.h"

#include "input/read_value_file.h"

namespace ladder {

ValueLists ReadValueFiles() { return ReadValueFilesIn(""); }

ValueLists ReadValueFilesIn(const std::string& directory) {
  const std::string prefix = directory.empty() || directory.ends_with('/') ? directory : directory + "/";
  ValueLists lists;
  ReadValueFile(lists.coils, prefix + kCoilFile);
  ReadValueFile(lists.capacitors, prefix + kCapacitorFile);
  ReadValueFile(lists.options, prefix + kOptionFile);
  ReadValueFile(lists.resistors, prefix + kResistorFile);
  return lists;
}

}  // namespace ladder
