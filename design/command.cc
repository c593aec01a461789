// ladder-design's command line: computes the component values of an LC
// ladder filter and writes the four value files that `ladder` turns into
// its netlist. The program and the web page both run it.
#include "design/command.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "companion/atomic_file.h"
#include "companion/command_line.h"
#include "companion/kicad_schematic.h"
#include "companion/stdout.h"
#include "design/kicad_ladder.h"
#include "design/output_paths.h"
#include "design/pipeline.h"
#include "design/request.h"
#include "design/schematic.h"
#include "input/value_files.h"
#include "runtime/platform.h"
#include "runtime/platform_path.h"

namespace ladder::design {
namespace {

constexpr char kProgram[] = "ladder-design";

// Said before the work is shown; the writer enforces it again at the rename.
void RefuseToReplace(const Request& options, const std::string& kicad) {
  for (const char* name : {kCoilFile, kCapacitorFile, kOptionFile, kResistorFile}) {
    if (!options.force && platform::NameExists(platform::InFolder(options.directory, name))) {
      throw std::runtime_error(platform::InFolder(options.directory, name) +
                               " exists; --force replaces the value files");
    }
  }
  // A file the replacement could not take the place of (one this user may
  // not write, another user's) is said before the work too.
  for (const char* name : {kCoilFile, kCapacitorFile, kOptionFile, kResistorFile, kDesignRecordFile}) {
    if (options.force) companion::CheckReplaceable(platform::InFolder(options.directory, name), companion::Replace::kRegularFile);
  }
  for (const std::string& drawing : {options.schematic, kicad}) {
    if (drawing.empty()) continue;
    companion::CheckReplaceable(drawing, options.force ? companion::Replace::kRegularFile : companion::Replace::kNever);
  }
}

// "wrote DIR/{civk,kond,volby,odp}.dat, ladder-design.json and DRAWING":
// every file of the set, the drawings given among them.
std::string WrittenLine(const std::string& valueFiles, const std::string& record,
                        const std::vector<std::string>& drawings) {
  std::vector<std::string> names = {valueFiles, record};
  for (const std::string& drawing : drawings) {
    if (!drawing.empty()) names.push_back(drawing);
  }
  std::string line = "wrote " + names.front();
  for (size_t i = 1; i < names.size(); ++i) line += (i + 1 == names.size() ? " and " : ", ") + names[i];
  return line + "\n";
}

int Run(const Request& options, const std::string& kicad) {
  if (!kicad.empty() && !companion::IsKicadSchematicName(kicad)) {
    throw companion::UsageError(kicad + ": a KiCad schematic's name must end in .kicad_sch");
  }
  if (!kicad.empty() && kicad == options.schematic) {
    throw companion::UsageError(kicad + " is named for both --schematic and --kicad");
  }
  if (options.force) companion::WriteThroughLinks();
  // The outputs' folders are checked before the work: a run that cannot
  // write its set shows no design and leaves nothing behind. The files in
  // them are judged after the request, whose faults are said first.
  CheckOutputFolders(options.directory, {options.schematic, kicad});
  companion::RepairInterruptedReplacements({options.directory});
  const Designed designed = DesignFilter(options);
  RefuseToReplace(options, kicad);
  if (!options.json) std::fputs(SummaryText(designed.summary).c_str(), stdout);
  for (const std::string& warning : designed.summary.warnings) {
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, warning.c_str());
  }
  // The summary reaches standard output before the set is put in place: a
  // failure there keeps the old set.
  if (!companion::FlushStdoutNow(kProgram)) return companion::kJobFailed;
  MadeFolders made(options.directory);
  // The value files and the design record beside them, as one set.
  std::vector<companion::FileToWrite> files;
  std::vector<std::string> names;
  for (const NamedFile& file : designed.valueFiles) {
    files.push_back({platform::InFolder(options.directory, file.name), file.bytes});
    names.push_back(file.name);
  }
  files.push_back({platform::InFolder(options.directory, kDesignRecordFile), DesignRecord(designed, options, names)});
  if (!options.schematic.empty()) files.push_back({options.schematic, SchematicSvg(designed.summary)});
  if (!kicad.empty()) files.push_back({kicad, companion::KicadSchematic(KicadLadderOf(designed.summary))});
  companion::WriteFilesAtomically(files, options.force ? companion::Replace::kRegularFile : companion::Replace::kNever);
  made.Keep();
  std::string done;
  if (options.json) {
    std::vector<std::string> written;
    for (const companion::FileToWrite& file : files) written.push_back(file.path);
    done = DesignRecord(designed, options, written);
  } else {
    done = WrittenLine(platform::InFolder(options.directory, "{civk,kond,volby,odp}.dat"), kDesignRecordFile,
                       {options.schematic, kicad});
  }
  // The set is in place: a standard output lost now changes no file, so
  // stderr says what was lost and the status stays 0.
  std::fputs(done.c_str(), stdout);
  companion::FlushStdoutNow(kProgram);
  return 0;
}

// The text given to `option` on a command line the parser took, as typed
// ("--option TEXT" or "--option=TEXT"), where the parser keeps only the
// number it read; none when the option was not given.
std::optional<std::string> TypedValue(int argc, char** argv, const std::string& option) {
  const std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--") break;  // only operands follow
    if (arguments[i] == option && i + 1 < arguments.size()) return arguments[i + 1];
    if (arguments[i].starts_with(option + "=")) return arguments[i].substr(option.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

int RunDesignCommand(int argc, char** argv) {
  using ladder::companion::Quantity;
  ladder::companion::CommandLine line{
      kProgram,
      "Designs an LC ladder filter and writes the value files civk.dat, kond.dat, volby.dat and odp.dat that "
      "ladder turns into a netlist. The cut-off is the -3 dB point of the transducer gain for butterworth, "
      "bessel, legendre, gaussian, linear-phase and inverse-chebyshev, and the edge of the ripple band for chebyshev; band edges are --f1 and --f2 with the centre at "
      "their geometric mean. cauer (elliptic) takes --ripple and two of --order, --stopband and the stop-band edge, "
      "and computes the third; its fc, f1 and f2 are the ripple-band edges too. Cauer ladders use the trap writers."};
  line.Footer(
      "Examples:\n"
      "  ladder-design lowpass chebyshev --order 5 --ripple 0.5 --fc 10meg\n"
      "  ladder-design highpass butterworth --order 3 --fc 1MHz --first series\n"
      "  ladder-design bandpass bessel --order 4 --f1 4meg --f2 6meg -C filters/bp\n"
      "  ladder-design bandstop butterworth --order 3 --f1 900k --f2 1.1meg --series E24\n"
      "  ladder-design lowpass cauer --order 5 --ripple 0.5 --stopband 50 --fc 1meg\n"
      "  ladder-design lowpass cauer --order 6 --ripple 0.5 --stopband 50 --fc 1meg --modified b\n"
      "  ladder-design lowpass linear-phase --order 7 --phase-error 0.05 --fc 1meg\n"
      "  ladder-design bandpass cauer --ripple 0.5 --stopband 50 --f1 5meg --f2 7meg --fs1 4.5meg --fs2 7.8meg");
  Request options;
  std::string filterClass;
  line.Choice("CLASS", filterClass, "lowpass, highpass, bandpass or bandstop",
              {"lowpass", "highpass", "bandpass", "bandstop"})
      .Required();
  std::string response, modified;
  std::vector<std::string> responses;
  for (ResponseKind kind : kEveryResponse) responses.push_back(CommandWord(kind));
  line.Choice("RESPONSE", response,
              "butterworth, chebyshev, bessel, legendre, gaussian, linear-phase, inverse-chebyshev or cauer", responses)
      .Required();
  line.Integer("--order", options.order,
               "the order, 1 to 20 (bessel, legendre, gaussian, linear-phase 1 to 10; cauer and inverse-chebyshev 2 to 15, "
               "even orders low-pass and band-stop only)",
               1);
  // A pass band that may lose 100 dB is none; a stop band of 1000 dB (a
  // power ratio of 1e100) is past any measurement, and far past what the
  // designer's double-precision checks can tell from a ladder's rounding.
  line.Number("--ripple", options.rippleDb, "chebyshev and cauer: the pass-band ripple in dB (Amax), at most 100",
              Quantity::kDecibels, {100, "more than 100 dB of ripple leaves no pass band"});
  line.Number("--phase-error", options.phaseErrorDegrees,
              "linear-phase: the phase's equiripple error from a pure delay, in degrees (0.05 and 0.5 as in the "
              "published tables; 0.01 to 5)",
              Quantity::kPlain);
  line.Number("--stopband", options.stopbandDb,
              "the least stop-band attenuation in dB (Amin), at most 1000; with a stop-band edge and no --order, the least "
              "order that reaches it is computed (for cauer, two of --order, --stopband and the edge)",
              Quantity::kDecibels,
              {1000, "more than 1000 dB of stop band is past any measurement"});
  line.Number("--fs", options.fs, "low- and high-pass: the stop-band edge", Quantity::kFrequency);
  line.Number("--fs1", options.fs1, "band-pass and band-stop: the lower stop-band edge", Quantity::kFrequency);
  line.Number("--fs2", options.fs2, "band-pass and band-stop: the upper stop-band edge", Quantity::kFrequency);
  line.Choice("--modified", modified,
              "an even-order cauer's modified response: c (default) equally terminated, with its lowest reflection "
              "zero at DC; b keeps the loss Amax at DC and ends in the unequal load that gives it",
              {"b", "c"}, true);
  line.Number("--selectivity", options.selectivity, "the stop-band edge as a multiple of the band edge (of the ripple band's for cauer)", Quantity::kPlain);
  line.Number("--fc", options.fc, "low- and high-pass: the cut-off frequency (10meg, 1.5k, 1MHz; a bare 10M is ambiguous)", Quantity::kFrequency);
  line.Number("--f1", options.f1, "band-pass and band-stop: the lower band edge", Quantity::kFrequency);
  line.Number("--f2", options.f2, "band-pass and band-stop: the upper band edge", Quantity::kFrequency);
  line.Number("--r", options.ohms, "the source resistance in ohms (default 50); the load follows from the design", Quantity::kResistance);
  line.Number("--load", options.loadOhms,
              "all-pole responses: the load resistance in ohms (default: the design's own, R0 but for "
              "an even-order chebyshev); the ladder keeps the response's shape below the flat loss of the mismatch; "
              "alone, without --ripple, on an even-order chebyshev: the impedance-transforming chebyshev, which "
              "matches the two",
              Quantity::kResistance);
  std::string first = "shunt";
  line.Choice("--first", first, "which arm the ladder opens with (default shunt)", {"series", "shunt"});
  line.Path("-C", options.directory, "where to write the value files, made if missing (default: the current directory)");
  line.Path("--schematic", options.schematic,
            "also write the ladder as a schematic, an SVG drawing with every element's name and value, to FILE "
            "(with the value files, as one set)");
  std::string kicad;
  line.Path("--kicad", kicad,
            "also write the ladder as a KiCad 6 schematic FILE.kicad_sch: the standard R, L and C symbols with the "
            "netlist's names and values, the source and load, IN and OUT labels and an .ac directive, ready for "
            "KiCad's simulator (with the value files, as one set)");
  line.Flag("--force", options.force, "replace existing value files");
  line.Flag("--json", options.json,
            "show the design on standard output as one JSON object (the request, the elements, the verified "
            "figures, the files written) instead of the text");
  line.Choice("--series", options.series,
              "make every coil and capacitor (not the terminations) of standard parts of E6, E12, E24, E48, E96 or "
              "E192: the ladder of such parts that best meets the request",
              {"E6", "E12", "E24", "E48", "E96", "E192"}, true);
  std::string form = "ladder";
  line.Choice("--form", form,
              "bandpass: ladder (default), the exact transform, or coupled: shunt resonators of one inductance "
              "coupled by series capacitors, for narrow bands",
              {"ladder", "coupled"});
  line.Number("--resonator-l", options.resonatorHenry,
              "with --form coupled: the inductance of every resonator (default: a reactance of R0 at the centre, "
              "less where a coupling capacitor would fall below 1 pF)",
              Quantity::kInductance);
  std::string only, rounding = "search";
  line.Choice("--only", only, "with --series: only the capacitors, or only the coils, of standard parts; the others exact",
              {"capacitors", "coils"});
  line.Flag("--pairs", options.pairs,
            "with --series: an element may be two standard parts, capacitors in parallel, coils in series");
  line.Choice("--rounding", rounding,
              "with --series: search (default) for the ladder that best meets the request, or round each value to "
              "its nearest",
              {"search", "nearest"});
  std::string edgeTolerance;
  line.Text("--edge-tolerance", edgeTolerance,
            "with --series: how far the ladder of standard parts may move each edge of the pass band (the 3 dB point "
            "of butterworth, bessel, legendre, gaussian and linear-phase, the ripple band's edge otherwise), as a "
            "share of the edge asked, neither narrower nor wider (default 1%)",
            "a share in per cent, as 1%");
  line.Flag("--must-meet", options.mustMeet,
            "with --series: write nothing, and fail, when the best ladder of standard parts misses the request");
  if (const auto status = line.Parse(argc, argv)) return *status;
  if (!only.empty()) options.partKinds = only == "coils" ? PartKinds::kCoils : PartKinds::kCapacitors;
  options.rounding = rounding == "nearest" ? Rounding::kNearest : Rounding::kSearch;
  options.form = form == "coupled" ? BandPassForm::kCoupled : BandPassForm::kLadder;
  options.firstArm = first == "series" ? ladder::FirstArm::kSeries : ladder::FirstArm::kShunt;
  options.filterClass = *ClassOfCommandWord(filterClass);  // the parser took only these words
  options.response = *ResponseOfCommandWord(response);
  if (!modified.empty()) options.modified = modified == "b" ? EvenForm::kUnequalLoad : EvenForm::kEqualTerminations;
  int status = 0;
  try {
    if (const auto typed = TypedValue(argc, argv, "--resonator-l")) {
      CheckResonatorInductance(options.resonatorHenry, *typed);
    }
    if (!edgeTolerance.empty()) {
      options.edgeTolerance = ladder::companion::ReadPercent(edgeTolerance, "--edge-tolerance", "an edge's tolerance");
    }
    status = Run(options, kicad);
  } catch (const ladder::companion::UsageError& error) {
    std::cout.flush();
    std::cerr << kProgram << ": " << error.what() << "\n";
    status = ladder::companion::kBadUsage;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << kProgram << ": " << error.what() << "\n";
    status = ladder::companion::kJobFailed;
  }
  return ladder::companion::FinishStdout(kProgram, status);
}

}  // namespace ladder::design
