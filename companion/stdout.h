// A companion's last word on its standard output: a report that did not
// reach it (a full medium, a closed file) fails the job.
#pragma once

namespace ladder::companion {

// Flushes stdout; returns `status`, or kJobFailed with a message on stderr
// when anything written to stdout was lost.
int FinishStdout(const char* program, int status);

}  // namespace ladder::companion
