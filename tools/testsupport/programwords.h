// The words of the suite's programs, in the order the build defines them
// (vault_add_program). The build writes the definition from those calls
// (tools/CMakeLists.txt), so a program added to the build is in the list.
#pragma once

#include <string>
#include <vector>

namespace everyprogram {

std::vector<std::string> programWords();

}  // namespace everyprogram
