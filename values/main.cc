// ladder-values: writes value files from numbers, shows what `ladder` reads
// from them, and checks a directory before `ladder` runs in it.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "companion/atomic_file.h"
#include "companion/command_line.h"
#include "companion/readable.h"
#include "companion/replacement_record.h"
#include "companion/stdout.h"
#include "input/read_value_file.h"
#include "input/value_files.h"
#include "netlist/plan.h"
#include "runtime/dos_names.h"
#include "runtime/number_text.h"
#include "runtime/platform.h"
#include "runtime/platform_path.h"
#include "runtime/stop.h"
#include "values/check.h"
#include "values/encode.h"
#include "values/record_check.h"

namespace ladder::values {
namespace {

using companion::kBadUsage;
using companion::kJobFailed;
constexpr char kProgram[] = "ladder-values";

void Complain(const std::string& message) { std::cerr << kProgram << ": " << message << "\n"; }

std::string Trimmed(const std::string& line) {
  const size_t hash = line.find('#');
  const std::string text = line.substr(0, hash);
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> ValuesFromStdin() {
  std::vector<std::string> values;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (std::string value = Trimmed(line); !value.empty()) values.push_back(value);
  }
  return values;
}

int Encode(std::vector<std::string> texts, const std::string& output, bool exact, bool force) {
  if (texts.empty()) texts = ValuesFromStdin();
  if (texts.empty()) {
    Complain("no values to encode: give them as arguments or one per line on stdin");
    return kBadUsage;
  }
  const bool toStdout = output.empty() || output == "-";
  const companion::Quantity quantity = toStdout ? companion::Quantity::kComponentValue : QuantityOfFile(output);
  std::vector<std::string> records;
  int status = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    try {
      EncodedValue encoded = EncodeValue(texts[i], exact, quantity, "value " + std::to_string(i + 1));
      for (const std::string& warning : encoded.warnings) Complain("warning: " + warning);
      records.push_back(std::move(encoded.record));
    } catch (const companion::UsageError& error) {
      Complain(error.what());
      status = kBadUsage;
    } catch (const EncodeError& error) {
      Complain(error.what());
      if (status == 0) status = kJobFailed;
    }
  }
  if (status != 0) return status;
  const std::string bytes = ValueFileBytes(records);
  if (toStdout) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
  }
  try {
    if (force) companion::WriteThroughLinks();
    companion::WriteFileAtomically(output, bytes,
                                   force ? companion::Replace::kRegularFile : companion::Replace::kNever);
  } catch (const companion::UsageError& error) {
    Complain(error.what());
    return kBadUsage;
  } catch (const std::exception& error) {
    Complain(error.what());
    return kJobFailed;
  }
  return 0;
}

std::string Escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      text += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// A set a stopped run left half replaced is finished or undone first;
// false, said, where a folder's record or set cannot be read.
bool Repaired(const std::vector<std::string>& folders) {
  try {
    companion::RepairInterruptedReplacements(folders);
    return true;
  } catch (const companion::UnrepairableFolder& error) {
    Complain(error.what());
    return false;
  }
}

// The file's bytes, found as the reader finds it (a case variant included);
// nullopt, with the cause said, when a read fails part of the way (the
// stream buffer throws then).
std::optional<std::string> FileBytes(const std::string& name) {
  try {
    std::ifstream file(platform::PathOf(ResolveDosName(name)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    Complain(name + ": cannot read its bytes for --raw: " + std::strerror(errno));
    return std::nullopt;
  }
}

// Value files are regular files: a device or a FIFO would be read for ever.
std::string NotARegularFile(const std::string& name) {
  platform::FileFacts facts;
  int error = 0;
  if (!platform::FactsOfName(ResolveDosName(name), facts, error)) return "";  // the reader says why
  return facts.kind == platform::FileKind::kRegular ? "" : "not a regular file";
}

// Reads each file with the reader `ladder` uses; records before a fault are
// still shown, then the fault with the error number `ladder` would stop with.
int Decode(const std::vector<std::string>& files, bool raw) {
  // A set a stopped run left half replaced is finished or undone first.
  std::vector<std::string> folders;
  for (const std::string& name : files) folders.push_back(platform::NameOf(platform::PathOf(name).parent_path()));
  if (!Repaired(folders)) return kJobFailed;
  int status = 0;
  for (const std::string& name : files) {
    if (const std::string why = NotARegularFile(name); !why.empty()) {
      Complain(name + ": " + why);
      status = kJobFailed;
      continue;
    }
    const std::string prefix = files.size() > 1 ? name + ":" : "";
    ValueList list;
    std::optional<RunTimeError> stop;
    try {
      ReadValueFile(list, name);
    } catch (const RunTimeError& error) {
      stop = error;
    }
    const std::optional<std::string> read = raw ? FileBytes(name) : "";
    if (!read) {
      status = kJobFailed;
      continue;
    }
    const std::string& bytes = *read;
    int record = 0;
    for (const ValueNode* node = list.first; node; node = node->Next, ++record) {
      std::string line = prefix + FormatInt(record + 1) + "\t" + FormatReal(node->Value);
      const size_t start = 1 + 16 * static_cast<size_t>(record);
      if (raw) line += "\t" + Escaped(start < bytes.size() ? std::string_view(bytes).substr(start, 16) : "");
      std::cout << line << "\n";
    }
    if (stop) {
      std::cout.flush();
      Complain(stop->Explanation() + "; ladder would stop here");
      status = kJobFailed;
    }
  }
  return status;
}

int Check(const std::string& directory) {
  int error = 0;
  // What a stopped run left half replaced is finished or undone first, so
  // that the check sees the set ladder will read.
  if (!Repaired({directory})) return kJobFailed;
  if (!platform::ChangeDirectory(directory, error)) {
    Complain(companion::FileFault(directory, "cannot enter the directory", error));
    return kJobFailed;
  }
  try {
    const ValueLists lists = ReadValueFiles();
    const Plan plan = MakePlan(lists);
    std::cout << DescribePlan(plan, lists);
    if (const std::string disagreement = DisagreementWithTheDesignRecord(); !disagreement.empty()) {
      std::cout << disagreement << "\n";
      return kJobFailed;
    }
    return 0;
  } catch (const RunTimeError& caught) {
    const RunTimeError& stop = caught;
    std::string line = stop.StdoutLine();
    line.resize(line.size() - 2);
    std::cout << "ladder will stop before it writes anything, with the line\n  " << line
              << "\nand status " << stop.Number() << ":\n  " << stop.Explanation()
              << "\nAn old vysledek.cir stays as it is.\n";
    return kJobFailed;
  }
}

int Main(int argc, char** argv) {
  companion::CommandLine line(kProgram,
                              "Writes, reads and checks the value files of ladder: civk.dat (coils), kond.dat "
                              "(capacitors), volby.dat (option codes) and odp.dat (resistors).");
  line.RequireSubcommand();

  std::vector<std::string> values;
  std::string output;
  bool exact = false;
  bool force = false;
  companion::Options encode = line.Subcommand(
      "encode",
      "Writes a value file from numbers: 4.7e-9, -1.5, 50, or with SPICE suffixes f p n u m mil k meg g t "
      "(4.7n, 1.5MEG) and a unit that fits the file (H in civk.dat, F in kond.dat, ohm in odp.dat, none in "
      "volby.dat). Values come from the arguments or one per line on stdin (blank lines and # comments "
      "allowed). Each is rounded to the record's 8 significant digits. The lead-in byte and each record's "
      "separator are line feeds.");
  encode.Texts("VALUE", values, "values, in file order")
      .Text("-o,--output", output, "the file to write (atomically; an existing one only with --force); default stdout")
      .Flag("--exact", exact, "refuse values that need rounding")
      .Flag("--force", force, "replace an existing file");

  std::vector<std::string> files;
  bool raw = false;
  companion::Options decode = line.Subcommand(
      "decode", "Shows each record as ladder reads it: its number and the value in the netlist's 17-character form.");
  decode.Texts("FILE", files, "value files").Required().Flag("--raw", raw, "also show the record's 16 bytes");

  std::string directory = ".";
  companion::Options check = line.Subcommand(
      "check", "Says what ladder will build from the value files of DIR, or which check would stop it. Writes nothing.");
  check.Text("DIR", directory, "the directory (default: the current one)");

  if (const auto status = line.Parse(argc, argv)) return *status;
  int status = 0;
  if (encode.Chosen()) {
    status = Encode(values, output, exact, force);
  } else if (decode.Chosen()) {
    status = Decode(files, raw);
  } else {
    status = Check(directory);
  }
  return companion::FinishStdout(kProgram, status);
}

}  // namespace
}  // namespace ladder::values

int main(int argc, char** argv) { return ladder::values::Main(argc, argv); }
