// Every program of the suite, run as a process with no parameters (which
// gives its usage text or its error lines) once on an ordinary console and
// once on a console that cannot be written: a run that wrote to its console
// never ends as a success on the second, a run that failed keeps its code,
// and standard error says why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/testsupport/programwords.h"
#include "tools/testsupport/testsupport.h"

namespace {

// The suite's programs and the fixture writer.
std::vector<std::string> programs() {
  std::vector<std::string> words = everyprogram::programWords();
  words.push_back("vaultfixture");
  return words;
}

class SuiteConsole : public ::testing::TestWithParam<std::string> {};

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

INSTANTIATE_TEST_SUITE_P(Programs, SuiteConsole, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Each program that has a usage text, with the arguments that ask for it
// (no arguments, or any for a program that takes none).
struct UsageCase {
  const char* program;
  std::vector<std::string> usageArgs;
};

class SuiteUsage : public ::testing::TestWithParam<UsageCase> {};

// On Windows "/?" asks every program for its usage text, also where a path
// stands: the same text and exit code as the program's own usage request,
// and nothing else in its directory.
TEST_P(SuiteUsage, SlashQuestionMarkAsksForTheUsageText) {
  if (testsupport::kPosix) GTEST_SKIP() << "a leading \"/\" begins a path on POSIX";
  const UsageCase& c = GetParam();
  const std::string program = testsupport::programPath(c.program);
  testsupport::TempDir asked, usage;
  const testsupport::RunResult expected = testsupport::runProgram(program, c.usageArgs, usage.path());
  const testsupport::RunResult result = testsupport::runProgram(program, {"/?"}, asked.path());
  EXPECT_EQ(result.exitCode, expected.exitCode);
  EXPECT_EQ(result.out, expected.out);
  EXPECT_FALSE(result.out.empty());
  EXPECT_EQ(testsupport::directoryNames(asked.path()), testsupport::directoryNames(usage.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SuiteUsage,
    ::testing::Values(UsageCase{"vaultaudit", {}}, UsageCase{"itemfind", {}}, UsageCase{"grantlist", {}},
                      UsageCase{"guardswitch", {}}, UsageCase{"treecount", {}}, UsageCase{"accessscan", {}},
                      UsageCase{"lockedlist", {}}, UsageCase{"trashlist", {"x"}}, UsageCase{"crosswalk", {"x"}},
                      UsageCase{"reconcile", {}}, UsageCase{"dropbatch", {}}, UsageCase{"wipebatch", {}},
                      UsageCase{"foldermeter", {}}, UsageCase{"spacewatch", {}}, UsageCase{"datemove", {}},
                      UsageCase{"monthtally", {}}, UsageCase{"scratchcheck", {}}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.program); });

}  // namespace
