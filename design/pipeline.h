// The designer's whole road as one function, which the command line, the
// tests and the web page call: a request in; a verified design, with the
// bytes of its value files and of its design record, or a refusal out. It
// prints nothing and touches no file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "companion/digest.h"
#include "design/ladder_design.h"
#include "design/report.h"
#include "design/request.h"

namespace ladder::design {

using companion::NamedFile;

using companion::kDesignRecordFile;

struct Designed {
  Summary summary;                   // what the report shows, warnings included
  std::vector<NamedFile> valueFiles;  // civk.dat, kond.dat, odp.dat, volby.dat
  std::string digest;                // of the value files, as the record names it
};

// Throws UsageError for a request that does not hold together (status 2)
// and std::runtime_error for a design that cannot be made or that fails its
// check on the ladder as written (status 1): such a design is never
// written. `alter`, for the tests, changes the ladder after it is designed
// and before it is laid out and checked.
Designed DesignFilter(const Request& request, const std::function<void(Design&)>& alter = {});

// The design record (and the --json document): the summary, the request,
// the value files' digest and the files named.
std::string DesignRecord(const Designed& designed, const Request& request, const std::vector<std::string>& files);

using companion::DigestOf;

}  // namespace ladder::design
