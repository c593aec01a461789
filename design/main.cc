// ladder-design: computes the component values of an LC ladder filter and
// writes the four value files that `ladder` turns into its netlist.
#include "design/command.h"

int main(int argc, char** argv) { return ladder::design::RunDesignCommand(argc, argv); }
