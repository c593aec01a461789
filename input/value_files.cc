#include "input/value_files.h"

#include "input/read_value_file.h"

namespace ladder {

ValueLists ReadValueFiles() {
  ValueLists lists;
  ReadValueFile(lists.coils, kCoilFile);
  ReadValueFile(lists.capacitors, kCapacitorFile);
  ReadValueFile(lists.options, kOptionFile);
  ReadValueFile(lists.resistors, kResistorFile);
  return lists;
}

}  // namespace ladder
