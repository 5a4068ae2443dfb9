#include "runsupport/program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/file.h"
#include "tools/testsupport/testsupport.h"

namespace {

class RunnerTest : public testsupport::TempDirTest {};

int writesAFileAndGreets(const std::vector<std::string>& args, std::ostream& out, std::ostream&,
                         const std::string& workingDirectory) {
  testsupport::writeFile("made-here", workingDirectory);
  out << "hello " << args.size() << "\n";
  return args.empty() ? 0 : 2;
}

TEST_F(RunnerTest, RunsInItsWorkingDirectoryAndGivesTheCallersBack) {
  const auto before = platform::currentDirectory();
  std::ostringstream out, err;
  int code = runner::runProgram({"probe", writesAFileAndGreets}, {}, out, err, dir_.path());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.str(), "hello 0\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(testsupport::readFile(path("made-here")), dir_.path());
  EXPECT_EQ(platform::currentDirectory(), before);
}

TEST_F(RunnerTest, AConsoleThatCannotBeWrittenFailsASuccessfulRun) {
  std::ofstream full("/dev/full");
  full.rdbuf()->pubsetbuf(nullptr, 0);
  std::ostringstream err;
  EXPECT_EQ(runner::runProgram({"probe", writesAFileAndGreets}, {}, full, err, dir_.path()),
            runner::kConsoleWriteFailed);
  EXPECT_EQ(err.str(), "probe: ERROR : the console output could not be written\n");
  // The program's own code for a file it cannot write wins over the runner's.
  std::ofstream full2("/dev/full");
  EXPECT_EQ(runner::runProgram({"probe", writesAFileAndGreets, 43}, {}, full2, err, dir_.path()), 43);
  // A run that failed already keeps its code.
  std::ofstream full3("/dev/full");
  EXPECT_EQ(runner::runProgram({"probe", writesAFileAndGreets}, {"x"}, full3, err, dir_.path()), 2);
}

TEST_F(RunnerTest, AWorkingDirectoryThatCannotBeEnteredRunsNothing) {
  std::ostringstream out, err;
  EXPECT_EQ(runner::runProgram({"probe", writesAFileAndGreets}, {}, out, err, path("missing")),
            runner::kConsoleWriteFailed);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "probe: ERROR : the working directory [" + path("missing") + "] cannot be made current\n");
}

}  // namespace
