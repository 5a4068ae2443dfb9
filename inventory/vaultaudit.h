// vaultaudit: the inventory of every project and file of a database, with
// physical name, size on disk, logical path and shared and deleted state,
// written as a day report and a running totals file.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "inventory/run.h"
#include "runsupport/program.h"
#include "runsupport/runsupport.h"

namespace inventory {

// The program: the parameters (without the program's own name), the console
// streams (everything goes to `out` but a warning that the log cannot be
// written or that the alert settings are refused, which goes to `err`), and
// the directory the program was
// started in, where it writes its files; an empty one cannot be determined,
// which ends the run with kVaultauditNoWorkingDirectory; and the directory's
// lock as the runner met it. Returns one of VaultauditExit or
// runsupport::FatalExit. Its console failure code is
// runsupport::exitFileWriteFailed.
int runVaultaudit(const std::vector<std::string>& parameters, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory, const runner::WorkingDirectoryLock& lock);

// The program as its main and its tests run it.
inline constexpr runner::Program kVaultauditProgram{.word = kProgramWord,
                                                    .consoleFailureCode = runsupport::exitFileWriteFailed,
                                                    .version = kProgramVersion,
                                                    .secondRun = runner::SecondRun::ProgramReports,
                                                    .secondRunCode = runsupport::exitFileOpenFailed,
                                                    .runWithLock = runVaultaudit};

void printUsage(std::ostream& out);
void startPass(InventoryRun& run, int pass);
// "hh:mm:ss"; the hours take as many digits as they need.
std::string formatElapsedTime(std::uint32_t seconds);

}  // namespace inventory
