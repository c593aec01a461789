// Numbers as the companions show them to people.
#pragma once

#include <string>
#include <vector>

namespace ladder::companion {

// 3.1831e-9 -> "3.1831n", with a SPICE scale suffix.
std::string WithSuffix(double value);
// Six significant digits.
std::string Number(double value);
// "1.5 MHz"
std::string HzText(double hz, int digits = 6);
// "1.5 MHz, 2.3 MHz"
std::string HzList(const std::vector<double>& frequencies, int digits);

// A file that could not be used, its name and the system's own cause:
// "missing.cir: cannot read the netlist: No such file or directory".
std::string FileFault(const std::string& name, const std::string& what, int systemError);

}  // namespace ladder::companion
