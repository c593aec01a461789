// Which names ladder-sim may write its outputs to: never a file the run
// reads, never the design record, never one file for two outputs.
#pragma once

#include <string>
#include <vector>

namespace ladder::sim {

// Throws companion::UsageError for an output (of `outputs`, "" for one not
// asked) that is
// - the netlist or one of the four value files beside it: the same file
//   (through a link, say), or a name of the netlist's folder that matches
//   one of theirs in any case, which `ladder` would take for it (civk.dat
//   beside CIVK.DAT);
// - a design record: a file named ladder-design.json in any case, which
//   ladder-sim and ladder-values would take for the record of that folder;
// - a name the tool keeps for its own files (companion::RefuseTheToolsOwnName);
// - the same file as another output (x.s2p and ./x.s2p).
void RefuseClashingOutputs(const std::vector<std::string>& outputs, const std::string& netlist);

}  // namespace ladder::sim
