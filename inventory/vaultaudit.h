// vaultaudit: the inventory of every project and file of a database, with
// physical name, size on disk, logical path and shared and deleted state,
// written as a day report and a running totals file.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "inventory/run.h"

namespace inventory {

// The program's entry: the parameters (without the program's own name), the
// console streams, and the directory the program was started in (none when
// it cannot be determined). Returns the exit code.
int Main(const std::vector<std::string>& parameters, std::ostream& out, std::ostream& err,
         const std::optional<std::string>& workingDirectory);

void printUsage(std::ostream& out);
void startPass(InventoryRun& run, int pass);
// "hh:mm:ss"; the hours take as many digits as they need.
std::string formatElapsedTime(std::uint32_t seconds);

}  // namespace inventory
