// A companion's standard output and error: whole writes to a console, and
// the last word on a report that did not reach its reader.
#pragma once

namespace ladder::companion {

// Gives the standard output and error, where they are a Windows console, a
// buffer that holds a whole run's text. Without one the C run-time hands a
// console one byte per write, and the console shows each byte of a UTF-8
// character as a replacement mark ("n��vrh" for "návrh"). The console then
// gets the text when the program flushes or ends, as a file does. Elsewhere,
// and for files and pipes, nothing changes. Called before anything is written.
void WholeWritesToConsole();

// Flushes stdout; returns `status`, or kJobFailed with a message on stderr
// when anything written to stdout was lost.
int FinishStdout(const char* program, int status);

// Flushes stdout at once, for a report that must reach its reader before
// the work is put in place: false, with the message on stderr, when
// anything was lost; the loss is then said, and FinishStdout says no more.
bool FlushStdoutNow(const char* program);

}  // namespace ladder::companion
