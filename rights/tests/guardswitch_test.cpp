/*
 * Runs guardswitch on rights.dat files in a temporary folder and checks the exit code, the console
 * text and the bytes left on disk. rightsBytes composes the file, the fixture's run starts the
 * program in-process and keeps its output in console_, and the tests then read the file back.
 * Parameterized suites cover the actions, bad arguments, short files and failing writes; single
 * tests cover lookup, file kinds and permissions. Faults are injected through a ScopedFault and
 * last as long as that object. The final test starts the built program as a process of its own.
 */
#include "rights/guardswitch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Exit codes come from the program's header, while the numbers in the expected error texts are
// written out as literals. The two are thus checked separately: renumbering a constant does not
// change what errorLine expects on the console.
constexpr int kSuccess = rights::kGuardswitchSuccess;
constexpr int kNotFound = rights::kGuardswitchRightsFileNotFound;
constexpr int kInvalidArgument = rights::kGuardswitchInvalidArgument;
constexpr int kFlagInvalid = rights::kGuardswitchFlagInvalid;
constexpr int kFlagReadFailed = rights::kGuardswitchFlagReadFailed;
constexpr int kWriteBackFailed = rights::kGuardswitchFlagWriteBackFailed;

// Loaded once, during static initialization, and compared byte for byte, so a change to the usage
// wording needs the same change in this expected file.
const std::string usageText = testsupport::readFile(testsupport::sourcePath("rights/tests/expected/guardswitch_usage.txt"));
const std::string enabledLine = "\n Vault Security ENABLED\n";
const std::string disabledLine = "\n Vault Security DISABLED\n";

// Builds the complete text, leading and trailing newline included: errorLine(3, "Invalid
// argument") gives "\nERROR 3 Invalid argument\n".
std::string errorLine(int code, const std::string& text) { return "\nERROR " + std::to_string(code) + " " + text + "\n"; }

// A rights.dat as the writer makes it, with users and projects behind the
// flag, so that a change anywhere but the flag shows in a whole-file compare.
std::string rightsBytes(std::uint8_t flag) {
  fixturedb::RightsModel model;
  model.securityFlag = flag;
  model.users.push_back({{{"baaaaaaa", 15}, {"caaaaaaa", 1}}});
  model.users.push_back({{{"caaaaaaa", 9}}});
  return fixturedb::composeRightsFile(model).bytes;
}

// Gives each test its own folder with two siblings: "data" for the rights file and "work" as the
// working directory. SetUp writes no rights.dat, so a test that needs one must write it before
// calling run.
class RightsGuardswitch : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    testsupport::makeDirectories(path("data"));
    testsupport::makeDirectories(path("work"));
  }

  std::string rightsPath() { return path("data/rights.dat"); }

  // Returns the exit code and replaces console_, so a test must check the output of one run before
  // starting the next. Standard error has to stay empty even on failing runs, which means error
  // texts are expected on standard output.
  int run(const std::vector<std::string>& args) {
    const testsupport::RunResult result = testsupport::runInProcess(rights::kGuardswitchProgram, args, path("work"));
    console_ = result.out;
    EXPECT_EQ(result.err, "");
    return result.exitCode;
  }

  std::string console_;
};

// One switch action: the flag byte before the run, the byte expected after it and the full console
// text. The name becomes the test's suffix, so it must be unique in its suite and hold only
// letters, digits and underscores.
struct SwitchCase {
  const char* name;
  const char* action;
  std::uint8_t before;
  std::uint8_t after;
  const char* stateLine;
};

class RightsGuardswitchActions : public RightsGuardswitch, public ::testing::WithParamInterface<SwitchCase> {};

// Every action on both states: only the flag byte may change, and the state
// line shows what the file now holds.
TEST_P(RightsGuardswitchActions, ChangesOnlyTheFlagByte) {
  const SwitchCase& c = GetParam();
  const std::string before = rightsBytes(c.before);
  testsupport::writeFile(rightsPath(), before);
  EXPECT_EQ(run({c.action, path("data")}), kSuccess);
  EXPECT_EQ(console_, c.stateLine);
  std::string expected = before;
  // The expected file is the original with byte 12, the flag, replaced. For "ENABLE" on a disabled
  // file that byte goes from 0 to 1, and a difference in the users, blocks or project records
  // behind it fails the compare.
  expected[12] = static_cast<char>(c.after);
  EXPECT_EQ(testsupport::readFile(rightsPath()), expected);
}

// The first letter alone picks the action, in either case: "Sxyz" counts as STATUS, "e" as ENABLE
// and "d" as DISABLE. Each switch is also run on a file already in the wanted state, where it
// still succeeds and prints the state.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightsGuardswitchActions,
    ::testing::Values(SwitchCase{"StatusDisabled", "STATUS", 0, 0, "\n Vault Security DISABLED\n"},
                      SwitchCase{"StatusEnabled", "status", 1, 1, "\n Vault Security ENABLED\n"},
                      SwitchCase{"StatusAnyWordBeginningWithS", "Sxyz", 1, 1, "\n Vault Security ENABLED\n"},
                      SwitchCase{"EnableDisabled", "ENABLE", 0, 1, "\n Vault Security ENABLED\n"},
                      SwitchCase{"EnableEnabled", "e", 1, 1, "\n Vault Security ENABLED\n"},
                      SwitchCase{"DisableEnabled", "DISABLE", 1, 0, "\n Vault Security DISABLED\n"},
                      SwitchCase{"DisableDisabled", "d", 0, 0, "\n Vault Security DISABLED\n"}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

// The word "DATA" among the arguments stands for the data folder. The parameters are created
// before any fixture exists, so the real temporary path cannot be written into the table.
struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
};

class RightsGuardswitchArguments : public RightsGuardswitch, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(RightsGuardswitchArguments, InvalidArgumentPrintsTheErrorAndTheUsageOnce) {
  testsupport::writeFile(rightsPath(), rightsBytes(0));
  std::vector<std::string> args = GetParam().args;
  // Works on a copy of the arguments, since the parameter is const, and puts in the folder path
  // now that the fixture has one.
  for (std::string& a : args)
    if (a == "DATA") a = path("data");
  EXPECT_EQ(run(args), kInvalidArgument);
  // Comparing the whole console text also proves the count: a usage printed twice, or a state line
  // ahead of the error, would not match.
  EXPECT_EQ(console_, errorLine(3, "Invalid argument") + usageText);
  EXPECT_EQ(testsupport::readFile(rightsPath()), rightsBytes(0));
}

// The first two cases lack the folder. The other two name a good folder, so only the action can be
// at fault: "XSTATUS" contains a valid word but begins with the wrong letter, and "" has no first
// letter at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightsGuardswitchArguments,
    ::testing::Values(ArgumentCase{"None", {}}, ArgumentCase{"ActionOnly", {"STATUS"}},
                      ArgumentCase{"UnknownLetter", {"XSTATUS", "DATA"}},
                      ArgumentCase{"EmptyAction", {"", "DATA"}}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

TEST_F(RightsGuardswitch, ThirdArgumentIsIgnored) {
  testsupport::writeFile(rightsPath(), rightsBytes(1));
  EXPECT_EQ(run({"DISABLE", path("data"), "extra"}), kSuccess);
  EXPECT_EQ(console_, disabledLine);
}

TEST_F(RightsGuardswitch, RelativeFolderCountsFromTheWorkingDirectory) {
  testsupport::writeFile(rightsPath(), rightsBytes(0));
  // The run starts in "work", so "../data" leads to its sibling, the folder that holds the file.
  EXPECT_EQ(run({"ENABLE", "../data"}), kSuccess);
  EXPECT_EQ(testsupport::readFile(rightsPath())[12], '\1');
}

// The file exists only under its upper-case name. This matters on file systems that tell case
// apart, where opening "rights.dat" directly would fail.
TEST_F(RightsGuardswitch, RightsFileNamedInAnotherCaseIsFound) {
  testsupport::writeFile(path("data/RIGHTS.DAT"), rightsBytes(1));
  EXPECT_EQ(run({"STATUS", path("data")}), kSuccess);
  EXPECT_EQ(console_, enabledLine);
}

// A flag already set is not written again: the file keeps its time.
TEST_F(RightsGuardswitch, FlagAlreadySetIsNotWritten) {
  testsupport::writeFile(rightsPath(), rightsBytes(1));
  // Whole seconds: some systems keep a time set this way to the second only.
  const fs::file_time_type old =
      std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(48));
  // Two days back, so that a write during the run would give a clearly different time.
  fs::last_write_time(rightsPath(), old);
  int writes = 0;
  // This hook only counts: it returns an empty Fault for each operation, so the run goes on
  // undisturbed. Counting flushes as well as writes catches a run that stores nothing but still
  // touches the file.
  platform::ScopedFault count([&](platform::SysOp op, const std::string&) {
    if (op == platform::SysOp::Write || op == platform::SysOp::Flush) ++writes;
    return platform::Fault{};
  });
  EXPECT_EQ(run({"ENABLE", path("data")}), kSuccess);
  EXPECT_EQ(console_, enabledLine);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(fs::last_write_time(rightsPath()), old);
}

// The file is changed in place: the same file (inode), mode and size.
TEST_F(RightsGuardswitch, FileIsChangedInPlace) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("permissions");
  testsupport::writeFile(rightsPath(), rightsBytes(0));
  // Group read without read for others differs from the usual default mode, so a file created anew
  // would be likely to show it.
  fs::permissions(rightsPath(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto before = platform::pathInfo(rightsPath());
  // Stays open across the run. It keeps the original inode in use, so a replacement file could not
  // be given the same number, and it reads the original file: had the program renamed a new file
  // into place, the flag read through this handle would still be 0.
  platform::File holder = platform::File::open(rightsPath(), platform::OpenMode::ReadBinary);
  EXPECT_EQ(run({"ENABLE", path("data")}), kSuccess);
  const auto after = platform::pathInfo(rightsPath());
  // Stops the test here if either lookup failed, because the next check dereferences both results.
  ASSERT_TRUE(before && after);
  EXPECT_EQ(after->fileIndex, before->fileIndex);
  EXPECT_EQ(fs::status(rightsPath()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  char flag = 0;
  EXPECT_EQ(holder.readAt(12, &flag, 1), 1);
  EXPECT_EQ(flag, 1);
}

// A flag of 2 is refused by all three actions, so ENABLE and DISABLE do not repair it by writing a
// valid value. The error comes without the usage text, unlike an invalid argument.
TEST_F(RightsGuardswitch, FlagTwoIsInvalidAndNothingIsWritten) {
  std::string bytes = rightsBytes(0);
  bytes[12] = 2;
  testsupport::writeFile(rightsPath(), bytes);
  for (const char* action : {"STATUS", "ENABLE", "DISABLE"}) {
    EXPECT_EQ(run({action, path("data")}), kFlagInvalid) << action;
    EXPECT_EQ(console_, errorLine(4, "File flag invalid: not 0 or 1")) << action;
  }
  EXPECT_EQ(testsupport::readFile(rightsPath()), bytes);
}

// The file is cut to size bytes, and code is the exit code expected of both STATUS and DISABLE.
struct ShortCase {
  const char* name;
  std::size_t size;
  int code;
};

class RightsGuardswitchShortFiles : public RightsGuardswitch, public ::testing::WithParamInterface<ShortCase> {};

// The flag and the byte after it must both be there.
TEST_P(RightsGuardswitchShortFiles, FileShorterThanFourteenBytesCannotBeRead) {
  const ShortCase& c = GetParam();
  std::string bytes = rightsBytes(1).substr(0, c.size);
  testsupport::writeFile(rightsPath(), bytes);
  for (const char* action : {"STATUS", "DISABLE"}) {
    EXPECT_EQ(run({action, path("data")}), c.code) << action;
    if (c.code == kFlagReadFailed) {
      EXPECT_EQ(console_, errorLine(5, "Flag read failed")) << action;
    }
  }
  // Refused files must keep their bytes. In the 14-byte case DISABLE succeeds and turns byte 12
  // from 1 to 0: 12 bytes before it, the new flag and the one byte after it make 14 again.
  EXPECT_EQ(testsupport::readFile(rightsPath()), c.code == kFlagReadFailed ? bytes : bytes.substr(0, 12) + '\0' + bytes.substr(13));
}

// The limit lies between 13 and 14: with 13 bytes the flag at offset 12 is present, but the byte
// after it is missing, so the read is still refused.
INSTANTIATE_TEST_SUITE_P(Cases, RightsGuardswitchShortFiles,
                         ::testing::Values(ShortCase{"Empty", 0, kFlagReadFailed},
                                           ShortCase{"TwelveBytes", 12, kFlagReadFailed},
                                           ShortCase{"ThirteenBytes", 13, kFlagReadFailed},
                                           ShortCase{"FourteenBytes", 14, kSuccess}),
                         [](const ::testing::TestParamInfo<ShortCase>& info) { return info.param.name; });

// An empty folder and a folder that does not exist give the same code and text.
TEST_F(RightsGuardswitch, MissingFileOrFolderIsNotFound) {
  EXPECT_EQ(run({"STATUS", path("data")}), kNotFound);
  EXPECT_EQ(console_, errorLine(1, "Rights.dat file not found"));
  EXPECT_EQ(run({"ENABLE", path("nowhere")}), kNotFound);
  EXPECT_EQ(console_, errorLine(1, "Rights.dat file not found"));
}

// Only a plain file is read or switched: a directory, a link (to a sound
// rights file) and a FIFO are refused without being read or changed.
TEST_F(RightsGuardswitch, AnythingButAPlainFileIsRefused) {
  testsupport::writeFile(path("real.dat"), rightsBytes(0));
  // Symbolic links and FIFOs are POSIX only.
  const std::vector<const char*> kinds =
      testsupport::kPosix ? std::vector<const char*>{"directory", "link", "fifo"} : std::vector<const char*>{"directory"};
  for (const char* kind : kinds) {
    // Clears what the previous round left under this name. For a link it removes the link itself,
    // not real.dat, which the check after the loop still needs.
    fs::remove_all(rightsPath());
    if (std::string(kind) == "directory") fs::create_directory(rightsPath());
    if (std::string(kind) == "link") fs::create_symlink(path("real.dat"), rightsPath());
    // Opening a FIFO for reading normally blocks until a writer appears, so a program that opened
    // it without looking at its kind first could hang here.
    if (std::string(kind) == "fifo") {
      testsupport::RunResult made = testsupport::runProgram("/usr/bin/mkfifo", {rightsPath()}, path("work"));
      if (made.exitCode != 0) continue;
    }
    for (const char* action : {"STATUS", "ENABLE"}) {
      EXPECT_EQ(run({action, path("data")}), kNotFound) << kind << " " << action;
      EXPECT_EQ(console_, errorLine(1, "Rights.dat file not found")) << kind;
    }
  }
  // The link pointed at this file, so an ENABLE that followed it would have set the flag here.
  EXPECT_EQ(testsupport::readFile(path("real.dat")), rightsBytes(0));
}

// STATUS only reads, so a rights.dat that may not be written still shows its
// state; switching it is refused as a file that cannot be opened.
TEST_F(RightsGuardswitch, ReadOnlyFileShowsItsStateButIsNotSwitched) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("permissions");
  testsupport::writeFile(rightsPath(), rightsBytes(1));
  fs::permissions(rightsPath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A superuser is not held back by mode bits, and DISABLE would then succeed. Trying the
  // read-write open itself finds that out, whatever the reason for the extra rights.
  if (platform::File::open(rightsPath(), platform::OpenMode::ReadWriteBinary).isOpen())
    GTEST_SKIP() << "running with rights that write any file";
  EXPECT_EQ(run({"STATUS", path("data")}), kSuccess);
  EXPECT_EQ(console_, enabledLine);
  EXPECT_EQ(run({"DISABLE", path("data")}), kNotFound);
  EXPECT_EQ(console_, errorLine(1, "Rights.dat file not found"));
  EXPECT_EQ(testsupport::readFile(rightsPath()), rightsBytes(1));
}

// ---------------------------------------------------------------------------
// Failures of the write, its flush, its read-back and the close: code 6, and
// the state line shows what the file holds afterwards.

struct FaultCase {
  // Also read by the test body, which expects no state line for "ReadBackFails"; renaming that
  // case changes what is expected.
  const char* name;
  platform::FaultHook hook;
  bool changed;          // the byte on disk afterwards is the new one
};

// Lets the first operation of the given kind pass and fails each later one; other kinds are not
// counted. With Read, the flag is fetched on count 1 and the read-back fails on count 2. The
// counter is shared, so copies of the hook go on with the same count.
platform::FaultHook failAfterFirst(platform::SysOp op) {
  auto seen = std::make_shared<int>(0);
  return [op, seen](platform::SysOp which, const std::string&) {
    platform::Fault fault;
    if (which == op && ++*seen > 1) fault.error = platform::err::io;
    return fault;
  };
}

// Reports no error for the write although the byte stays as it was, so the run has to notice the
// failure without an error code to go by.
platform::FaultHook stallEveryWrite() {
  return [](platform::SysOp op, const std::string&) { return platform::Fault{platform::ErrorKind::none, 0, op == platform::SysOp::Write}; };
}

class RightsGuardswitchFaults : public RightsGuardswitch, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RightsGuardswitchFaults, FailedWriteBackIsCodeSixWithTheStateOnDisk) {
  const FaultCase& c = GetParam();
  testsupport::writeFile(rightsPath(), rightsBytes(0));
  int code = 0;
  {
    // The inner block ends the fault before the file is read back for the checks, which is why
    // code is declared outside it.
    platform::ScopedFault fault(c.hook);
    code = run({"ENABLE", path("data")});
  }
  EXPECT_EQ(code, kWriteBackFailed);
  const std::string onDisk = testsupport::readFile(rightsPath());
  EXPECT_EQ(onDisk[12], c.changed ? '\1' : '\0');
  const std::string state = c.changed ? enabledLine : disabledLine;
  // A read-back that fails cannot tell the state: no state line then.
  const bool stateKnown = std::string(c.name) != "ReadBackFails";
  EXPECT_EQ(console_, (stateKnown ? state : "") + errorLine(6, "Flag write back failed"));
  // Takes the flag from disk into the expected bytes, so this compare covers everything except the
  // flag, which was checked on its own above.
  std::string rest = rightsBytes(0);
  rest[12] = onDisk[12];
  EXPECT_EQ(onDisk, rest);
}

// Where the write itself fails the byte stays 0 and the state line says DISABLED. When the flush,
// read-back or close fails, the new byte is already in the file, so the result is code 6 although
// the flag is now 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightsGuardswitchFaults,
    ::testing::Values(FaultCase{"WriteFails", testsupport::failEvery(platform::SysOp::Write, platform::err::noSpace), false},
                      FaultCase{"WriteStoresNothing", stallEveryWrite(), false},
                      FaultCase{"FlushFails", testsupport::failEvery(platform::SysOp::Flush, platform::err::io), true},
                      FaultCase{"ReadBackFails", failAfterFirst(platform::SysOp::Read), true},
                      FaultCase{"CloseFails", testsupport::failEvery(platform::SysOp::Close, platform::err::io), true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The built program, end to end.

TEST_F(RightsGuardswitch, ProgramSwitchesAndShowsTheState) {
  testsupport::writeFile(rightsPath(), rightsBytes(0));
  const std::string program = testsupport::programPath("guardswitch");
  testsupport::RunResult r = testsupport::runProgram(program, {"ENABLE", path("data")}, path("work"));
  EXPECT_EQ(r.exitCode, kSuccess);
  EXPECT_EQ(r.out, testsupport::consoleLines(enabledLine));
  EXPECT_EQ(r.err, "");
  // The second process reads the state the first one left, so the switch has to be on disk and not
  // just in the memory of one run.
  r = testsupport::runProgram(program, {"STATUS", "../data"}, path("work"));
  EXPECT_EQ(r.exitCode, kSuccess);
  EXPECT_EQ(r.out, testsupport::consoleLines(enabledLine));
  r = testsupport::runProgram(program, {"?"}, path("work"));
  EXPECT_EQ(r.exitCode, kInvalidArgument);
  EXPECT_EQ(r.out, testsupport::consoleLines(errorLine(3, "Invalid argument") + usageText));
}

}  // namespace
