// Writes the start line to vaultaudit.log in the current directory, then
// ends abnormally with where, message and exit code from the command line.
#include <cstdlib>
#include <iostream>

#include "runsupport/runsupport.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  runsupport::startRun("vaultaudit", "2.05", std::cout);
  try {
    runsupport::writeProgramLog("", false);
    runsupport::abnormalEnd(argv[1], argv[2], std::atoi(argv[3]));
  } catch (const runsupport::AbnormalEnd& end) {
    return end.exitCode;
  }
}
