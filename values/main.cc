// ladder-values: writes value files from numbers, shows what `ladder` reads
// from them, and checks a directory before `ladder` runs in it.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "companion/command_line.h"
#include "input/read_value_file.h"
#include "input/value_files.h"
#include "netlist/plan.h"
#include "runtime/dos_names.h"
#include "runtime/number_text.h"
#include "runtime/stop.h"
#include "values/check.h"
#include "values/encode.h"

namespace ladder::values {
namespace {

using companion::kBadInput;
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

int Encode(std::vector<std::string> texts, const std::string& output, bool exact) {
  if (texts.empty()) texts = ValuesFromStdin();
  std::vector<std::string> records;
  bool refused = false;
  for (const std::string& text : texts) {
    try {
      EncodedValue encoded = EncodeValue(text, exact);
      for (const std::string& warning : encoded.warnings) Complain("warning: " + warning);
      records.push_back(std::move(encoded.record));
    } catch (const EncodeError& error) {
      Complain(error.what());
      refused = true;
    }
  }
  if (refused) return kBadInput;
  const std::string bytes = ValueFileBytes(records);
  if (output.empty() || output == "-") {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
  }
  try {
    WriteFileAtomically(output, bytes);
  } catch (const std::exception& error) {
    Complain(error.what());
    return kBadInput;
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

// The file's bytes, found as the reader finds it (a case variant included).
std::string FileBytes(const std::string& name) {
  std::string bytes;
  if (FILE* file = std::fopen(ResolveDosName(name).c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

// Reads each file with the reader `ladder` uses; records before a fault are
// still shown, then the fault with the error number `ladder` would stop with.
int Decode(const std::vector<std::string>& files, bool raw) {
  int status = 0;
  for (const std::string& name : files) {
    const std::string prefix = files.size() > 1 ? name + ":" : "";
    ValueList list;
    std::optional<RunTimeError> stop;
    try {
      ReadValueFile(list, name);
    } catch (const RunTimeError& error) {
      stop = error;
    }
    const std::string bytes = raw ? FileBytes(name) : "";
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
      status = kBadInput;
    }
  }
  return status;
}

int Check(const std::string& directory) {
  if (chdir(directory.c_str()) != 0) {
    Complain(directory + ": cannot enter the directory");
    return kBadInput;
  }
  try {
    const ValueLists lists = ReadValueFiles();
    const Plan plan = MakePlan(lists);
    std::cout << DescribePlan(plan, lists);
    return 0;
  } catch (const RunTimeError& stop) {
    std::string line = stop.StdoutLine();
    line.resize(line.size() - 2);
    std::cout << "ladder will stop before it writes anything, with the line\n  " << line
              << "\nand status " << stop.Number() << ":\n  " << stop.Explanation()
              << "\nAn old vysledek.cir stays as it is.\n";
    return kBadInput;
  }
}

int Main(int argc, char** argv) {
  CLI::App app{"Writes, reads and checks the value files of ladder: civk.dat (coils), kond.dat "
               "(capacitors), volby.dat (option codes) and odp.dat (resistors)."};
  app.require_subcommand(1);

  std::vector<std::string> values;
  std::string output;
  bool exact = false;
  CLI::App* encode = app.add_subcommand(
      "encode",
      "Writes a value file from numbers: 4.7e-9, -1.5, 50, or with SPICE suffixes f p n u m mil k meg g t "
      "(4.7n, 1.5MEG, 10kOhm; trailing units are ignored). Values come from the arguments or one per line "
      "on stdin (blank lines and # comments allowed). Each is rounded to the record's 8 significant digits. "
      "The lead-in byte and each record's separator are line feeds.");
  encode->add_option("VALUE", values, "values, in file order")->allow_extra_args();
  encode->add_option("-o,--output", output, "the file to write (replaced atomically); default stdout");
  encode->add_flag("--exact", exact, "refuse values that need rounding");

  std::vector<std::string> files;
  bool raw = false;
  CLI::App* decode = app.add_subcommand(
      "decode", "Shows each record as ladder reads it: its number and the value in the netlist's 17-character form.");
  decode->add_option("FILE", files, "value files")->required();
  decode->add_flag("--raw", raw, "also show the record's 16 bytes");

  std::string directory = ".";
  CLI::App* check = app.add_subcommand(
      "check", "Says what ladder will build from the value files of DIR, or which check would stop it. Writes nothing.");
  check->add_option("DIR", directory, "the directory (default: the current one)");

  if (const auto status = ladder::companion::ParseCommandLine(app, argc, argv)) return *status;
  if (*encode) return Encode(values, output, exact);
  if (*decode) return Decode(files, raw);
  return Check(directory);
}

}  // namespace
}  // namespace ladder::values

int main(int argc, char** argv) { return ladder::values::Main(argc, argv); }
