// ladder-design's whole command line as one function: the program's main
// and the web page (which gives it a folder of its own) both call it.
#pragma once

namespace ladder::design {

// Parses the arguments, designs, prints the summary (or the JSON) and writes
// the value files and the design record. The exit status: 0, 1 for a design
// that cannot be made, 2 for a request that does not hold together.
int RunDesignCommand(int argc, char** argv);

}  // namespace ladder::design
