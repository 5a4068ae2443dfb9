// Every program of the suite, run as a process with no parameters (which
// gives its usage text or its error lines) once on an ordinary console and
// once on a console that cannot be written: a run that wrote to its console
// never ends as a success on the second, a run that failed keeps its code,
// and standard error says why.
#include <gtest/gtest.h>

#include <string>

#include "tools/testsupport/testsupport.h"

namespace {

const char* const kPrograms[] = {"vaultaudit", "itemfind",   "grantlist",  "guardswitch", "treecount",
                                 "accessscan", "lockedlist", "trashlist",  "crosswalk",   "reconcile",
                                 "dropbatch",  "wipebatch",  "foldermeter", "spacewatch", "datemove",
                                 "monthtally", "scratchcheck", "vaultfixture"};

class SuiteConsole : public ::testing::TestWithParam<const char*> {};

TEST_P(SuiteConsole, AConsoleThatCannotBeWrittenIsNeverASuccess) {
  const std::string name = GetParam();
  const std::string program = testsupport::programPath(name);
  if (!testsupport::pathExists(program)) GTEST_SKIP() << name << " is not built in this tree";
  testsupport::TempDir ordinary, full;
  const testsupport::RunResult written = testsupport::runProgram(program, {}, ordinary.path());
  const testsupport::RunResult failed = testsupport::runProgramWithConsole(program, {}, full.path(), "/dev/full");
  if (written.out.empty()) {
    EXPECT_EQ(failed.exitCode, written.exitCode);
    EXPECT_EQ(failed.err, written.err);
    return;
  }
  EXPECT_NE(failed.exitCode, 0);
  if (written.exitCode != 0) {
    EXPECT_EQ(failed.exitCode, written.exitCode);
  }
  EXPECT_EQ(failed.err,
            written.err + testsupport::consoleLines(name + ": ERROR : the console output could not be written\n"));
}

INSTANTIATE_TEST_SUITE_P(Programs, SuiteConsole, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
