// A tolerance study as people read it and as files: the summary's lines,
// the spread of the curves as CSV, and the worst trial as a netlist that
// ladder-sim (or ngspice) runs again.
#pragma once

#include <string>

#include "sim/carried_study.h"
#include "sim/netlist_info.h"
#include "sim/study.h"

namespace ladder::sim {

// The lines after the simulation's own summary, each ending in "\n".
std::string StudySummary(const NetlistInfo& netlist, const StudyRequest& request, const StudyResult& result,
                         const std::string& worstFile);

// frequency_hz, then for s21_db, s11_db and group_delay_s each the nominal
// curve and the spread: _nominal,_least,_p1,_p50,_p99,_most. A row with a
// figure that is no number is left out and counted in `leftOut`.
std::string SpreadCsv(const StudyResult& result, size_t& leftOut);

// The netlist with the worst trial's values, carrying the study's mask,
// sweep, part losses and the trial's margin (sim/carried_study.h), so that
// ladder-sim measures it again as the study did, and with an analysis and
// an output of its own, so that ngspice -b runs it.
std::string WorstTrialNetlist(const NetlistInfo& netlist, const StudyResult& result, const CarriedStudy& carried);

}  // namespace ladder::sim
