// The core's job, which the program and the web page both run: the value
// files of the current directory to its netlist "vysledek.cir".
#pragma once

namespace ladder {

// Reads the four value files and writes the netlist, or stops: prints the
// "Runtime error NNN at UUUU:SSSS." line on stdout and its plain-language
// cause on stderr, and gives the error number as the status. 0 when written.
int MakeNetlistHere();

}  // namespace ladder
