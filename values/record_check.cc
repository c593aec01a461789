/*
 * Recomputes the digest of the four value files and compares it with the one stored in the design
 * record. The cheap checks come first: whether the record exists, its kind and size, then its
 * JSON. The value files are read only once a stored digest is in hand.
 */
#include "values/record_check.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "companion/design_record.h"
#include "companion/digest.h"
#include "input/value_files.h"
#include "runtime/dos_names.h"
#include "runtime/platform.h"
#include "runtime/platform_path.h"

namespace ladder::values {
namespace {

// Larger than any record ladder-design writes, and than any worth reading.
constexpr uintmax_t kLargestRecordBytes = 16 * 1024 * 1024;

// A read that fails part of the way (an I/O error) throws from the stream
// buffer, as std::ios_base::failure.
std::string Slurp(const std::string& name) {
  std::ifstream in(platform::PathOf(name), std::ios::binary);
  // A file that does not open yields an empty string, not an exception.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string DisagreementWithTheDesignRecord() {
  const std::string record = ResolveDosName(companion::kDesignRecordFile);
  platform::FileFacts facts;
  int error = 0;
  if (!platform::FactsOfName(record, facts, error)) return "";
  const std::string named = std::string("The design record ") + record + " ";
  // Tested before Slurp, which takes the whole file into memory; exactly 16777216 bytes still
  // passes.
  if (facts.kind != platform::FileKind::kRegular || facts.size > kLargestRecordBytes) {
    return named + "is not a record ladder-design writes.";
  }
  std::string digest;
  try {
    const nlohmann::json parsed = nlohmann::json::parse(Slurp(record));
    // A missing key or a non-string value throws too, and lands in the second handler.
    // std::ios_base::failure derives from std::exception, so its handler must stay first.
    digest = parsed.at("value_files_digest").get<std::string>();
  } catch (const std::ios_base::failure&) {
    return named + "could not be read.";
  } catch (const std::exception&) {
    return named + "is not a record ladder-design writes.";
  }
  std::vector<companion::NamedFile> files;
  try {
    for (const char* name : {kCoilFile, kCapacitorFile, kOptionFile, kResistorFile}) {
      // Pairs the contents with the constant, not the resolved name, so the resolved spelling
      // never enters the digest.
      files.push_back({name, Slurp(ResolveDosName(name))});
    }
  } catch (const std::ios_base::failure&) {
    return named + "could not be compared with the value files: one of them could not be read.";
  }
  if (companion::DigestOf(files) == digest) return "";
  return named +
         "describes other value files than these (edited since, or left from another design): "
         "ladder-sim will not measure against it; design again, or remove it.";
}

}  // namespace ladder::values
