#include "winutils/spacewatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drive.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"
#include "tools/testsupport/testsupport.h"

namespace {

const std::string usageText = testsupport::readFile(testsupport::sourcePath("winutils/tests/expected/spacewatch_usage.txt"));

// Drive letters stand for the directories VAULT_DRIVE_<letter> names on
// POSIX only; on Windows the letters are the system's own.
const std::string kMappedDrives = testsupport::posixOnly("drive letters mapped by VAULT_DRIVE_<letter>");

// The drive the figures are measured on: on POSIX T, which the fixture maps
// to a temporary directory; on Windows the system's drive C.
constexpr char kDrive = testsupport::kPosix ? 'T' : 'C';

// A letter that names no drive: on POSIX Q, whose setting the fixture
// clears; on Windows the last letter the system has not given to a drive.
char unmappedLetter() {
  if (testsupport::kPosix) return 'Q';
  for (char letter = 'Z'; letter >= 'A'; --letter)
    if (!platform::driveRoot(letter)) return letter;
  return '\0';
}

// The arguments and texts of a case written for drive T, for the test's
// drive: the letter of the first argument (in its case) and every "Drive T:"
// name it instead.
std::vector<std::string> onTheDrive(std::vector<std::string> args) {
  if (!args.empty() && !args[0].empty()) args[0][0] = args[0][0] == 't' ? platform::lowerCase(kDrive) : kDrive;
  return args;
}

std::string onTheDrive(std::string text) {
  const std::string written = "Drive T:";
  const std::string drive = std::string("Drive ") + kDrive + ":";
  for (std::size_t at = text.find(written); at != std::string::npos; at = text.find(written, at + drive.size()))
    text.replace(at, written.size(), drive);
  return text;
}

// Drive T is mapped to a temporary directory, drive Q to nothing; the free
// space comes through the layer's seam, which also notes where it was asked.
class WinutilsSpacewatch : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    platform::setEnvironmentValue("VAULT_DRIVE_T", path("drive-t"));
    platform::setEnvironmentValue("VAULT_DRIVE_Q", "");
    testsupport::makeDirectories(path("drive-t"));
    testsupport::makeDirectories(path("work"));
    before_ = platform::currentDirectory().value_or("");
    platform::setDiskSpaceQueryForTesting([this](const std::string& p, platform::DiskSpace& out) {
      queriedIn_ = platform::currentDirectory().value_or("") + " " + p;
      if (!querySucceeds_) {
        platform::setLastError(platform::err::io);
        return false;
      }
      out = space_;
      return true;
    });
  }
  // The root of the test's drive: where the query is made.
  std::string driveRoot() const { return testsupport::kPosix ? path("drive-t") : std::string(1, kDrive) + ":\\"; }

  void TearDown() override {
    platform::setDiskSpaceQueryForTesting({});
    platform::setEnvironmentValue("VAULT_DRIVE_T", "");
    EXPECT_EQ(platform::currentDirectory().value_or(""), before_);
  }

  // The run's standard error is expected empty unless `errors` takes it.
  int run(const std::vector<std::string>& args, std::string* errors = nullptr) {
    const testsupport::RunResult result = testsupport::runInProcess(winutils::kSpacewatchProgram, args, path("work"));
    console_.str(result.out);
    if (errors != nullptr) *errors = result.err;
    else EXPECT_EQ(result.err, "");
    return result.exitCode;
  }

  platform::DiskSpace space_{123456789012, 987654321098, 123456789999};
  bool querySucceeds_ = true;
  std::string queriedIn_;
  std::ostringstream console_;
  std::string before_;
};

struct SpaceCase {
  const char* name;
  std::uint64_t freeToCaller;
  std::uint64_t total;
  std::vector<std::string> args;
  const char* output;
  int exitCode;
};

class WinutilsSpacewatchFigures : public WinutilsSpacewatch, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(WinutilsSpacewatchFigures, ReportAndVerdict) {
  const SpaceCase& c = GetParam();
  space_.freeToCaller = c.freeToCaller;
  space_.total = c.total;
  EXPECT_EQ(run(onTheDrive(c.args)), c.exitCode);
  EXPECT_EQ(console_.str(), onTheDrive(c.output));
  // The query is made for the current directory, which is the drive's root.
  EXPECT_EQ(queriedIn_, driveRoot() + " .");
}

constexpr std::uint64_t freeBytes = 123456789012;
constexpr std::uint64_t totalBytes = 987654321098;

INSTANTIATE_TEST_SUITE_P(
    Table, WinutilsSpacewatchFigures,
    ::testing::Values(
        SpaceCase{"DriveAloneIsInMegabytes", freeBytes, totalBytes, {"T"},
                  "\nspacewatch V1.4  Drive T: Free: 123456 Mb   Used : 864198 Mb   Capacity : 987654 Mb\n", 0},
        SpaceCase{"Gigabytes", freeBytes, totalBytes, {"T:", "Gigabytes"},
                  "\nspacewatch V1.4  Drive T: Free: 123 Gb   Used : 864 Gb   Capacity : 987 Gb\n", 0},
        SpaceCase{"Kilobytes", freeBytes, totalBytes, {"T:\\", "k"},
                  "\nspacewatch V1.4  Drive T: Free: 123456789 KB   Used : 864197532 KB   Capacity : 987654321 KB\n",
                  0},
        SpaceCase{"BytesUndividedAndLowerCaseDrive", freeBytes, totalBytes, {"t", "b"},
                  "\nspacewatch V1.4  Drive T: Free: 123456789012 Bytes   Used : 864197532086 Bytes   Capacity : "
                  "987654321098 Bytes\n",
                  0},
        SpaceCase{"GigabytesOfASmallDriveRoundDown", 500000000, 999999999, {"T", "G"},
                  "\nspacewatch V1.4  Drive T: Free: 0 Gb   Used : 0 Gb   Capacity : 0 Gb\n", 0},
        SpaceCase{"FreeEqualToThresholdIsBelow", freeBytes, totalBytes, {"T", "M", "123456"},
                  "\nspacewatch V1.4  Drive T: Free: 123456 Mb   Used : 864198 Mb   Capacity : 987654 Mb\n"
                  "spacewatch V1.4  Drive T: Free space is BELOW the : 123456 Mb safety threshold.\n",
                  1},
        SpaceCase{"OneUnitMoreFreeIsAbove", freeBytes, totalBytes, {"T", "M", "123455"},
                  "\nspacewatch V1.4  Drive T: Free: 123456 Mb   Used : 864198 Mb   Capacity : 987654 Mb\n"
                  "spacewatch V1.4  Drive T: Free space is above the : 123455 Mb safety threshold.\n",
                  0},
        SpaceCase{"ThresholdFarAboveIsBelow", freeBytes, totalBytes, {"T", "G", "500"},
                  "\nspacewatch V1.4  Drive T: Free: 123 Gb   Used : 864 Gb   Capacity : 987 Gb\n"
                  "spacewatch V1.4  Drive T: Free space is BELOW the : 500 Gb safety threshold.\n",
                  1},
        SpaceCase{"ZeroThresholdGivesNoVerdict", freeBytes, totalBytes, {"T", "M", "0"},
                  "\nspacewatch V1.4  Drive T: Free: 123456 Mb   Used : 864198 Mb   Capacity : 987654 Mb\n", 0},
        SpaceCase{"ThresholdWithoutDigitsGivesNoVerdict", 0, totalBytes, {"T", "M", "lots"},
                  "\nspacewatch V1.4  Drive T: Free: 0 Mb   Used : 987654 Mb   Capacity : 987654 Mb\n", 0},
        SpaceCase{"NegativeThresholdIsAbove", 0, totalBytes, {"T", "M", "-1"},
                  "\nspacewatch V1.4  Drive T: Free: 0 Mb   Used : 987654 Mb   Capacity : 987654 Mb\n"
                  "spacewatch V1.4  Drive T: Free space is above the : -1 Mb safety threshold.\n",
                  0},
        SpaceCase{"ThresholdBeyondThirtyTwoBits", freeBytes, totalBytes, {"T", "B", "123456789012"},
                  "\nspacewatch V1.4  Drive T: Free: 123456789012 Bytes   Used : 864197532086 Bytes   Capacity : "
                  "987654321098 Bytes\n"
                  "spacewatch V1.4  Drive T: Free space is BELOW the : 123456789012 Bytes safety threshold.\n",
                  1}),
    [](const ::testing::TestParamInfo<SpaceCase>& info) { return std::string(info.param.name); });

class WinutilsSpacewatchUsage : public WinutilsSpacewatch,
                                public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(WinutilsSpacewatchUsage, UsageTextAndCodeTwo) {
  EXPECT_EQ(run(GetParam()), 2);
  EXPECT_EQ(console_.str(), usageText);
  EXPECT_EQ(queriedIn_, "");
}

INSTANTIATE_TEST_SUITE_P(Table, WinutilsSpacewatchUsage,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"1"},
                                           std::vector<std::string>{""}, std::vector<std::string>{"T", "X"},
                                           std::vector<std::string>{"T", ""},
                                           std::vector<std::string>{"T", "M", "5", "extra"},
                                           std::vector<std::string>{"Q", "M", "5", "extra"}));

// What standard error says of an unmapped letter: on POSIX, the setting to
// make; Windows has none to name.
std::string notMappedHint(char letter) {
  if (testsupport::kPosix)
    return platform::formatText("spacewatch: drive %c: is not mapped; set VAULT_DRIVE_%c to the directory it stands for.\n",
                                letter, letter);
  return platform::formatText("spacewatch: drive %c: is not mapped.\n", letter);
}

// The console stays empty; standard error says why.
TEST_F(WinutilsSpacewatch, UnmappedDriveEndsWithCodeThreeAndAHintOnStandardError) {
  const char letter = unmappedLetter();
  ASSERT_NE(letter, '\0') << "every letter names a drive";
  std::string errors;
  EXPECT_EQ(run({std::string(1, letter), "M", "10"}, &errors), 3);
  EXPECT_EQ(console_.str(), "");
  EXPECT_EQ(errors, notMappedHint(letter));
  EXPECT_EQ(queriedIn_, "");
}

// A drive whose root cannot be entered: on POSIX the hint names the setting
// and the directory it gives; on Windows the system's reason alone.
TEST_F(WinutilsSpacewatch, DriveWhoseRootCannotBeEnteredEndsWithCodeThreeAndTheReason) {
  const std::string root = driveRoot();
  const platform::ScopedFault refused([root](platform::SysOp op, const std::string& where) {
    platform::Fault fault;
    if (op == platform::SysOp::ChangeDirectory && where == root) fault.error = platform::err::notFound;
    return fault;
  });
  std::string errors;
  EXPECT_EQ(run({std::string(1, kDrive), "M", "10"}, &errors), 3);
  EXPECT_EQ(console_.str(), "");
  if (testsupport::kPosix)
    EXPECT_EQ(errors, "spacewatch: drive T: cannot be made current: VAULT_DRIVE_T is " + root +
                          " (No such file or directory).\n");
  else
    EXPECT_EQ(errors, "spacewatch: drive C: cannot be made current (" +
                          platform::systemErrorText(platform::nativeErrorNumber(platform::err::notFound)) + ").\n");
  EXPECT_EQ(queriedIn_, "");
}

TEST_F(WinutilsSpacewatch, FailedQueryPrintsTheLastErrorText) {
  querySucceeds_ = false;
  EXPECT_EQ(run({std::string(1, kDrive), "M", "10"}), 4);
  const int io = platform::nativeErrorNumber(platform::err::io);
  const std::string reason = testsupport::kPosix ? "[5] Input/output error"
                                                 : "[" + std::to_string(io) + "] " + platform::systemErrorText(io);
  EXPECT_EQ(console_.str(),
            std::string("\nFunction failed for drive ") + kDrive + " : GetFreeDiskSpaceEx GetLastError=" + reason + "\n");
}

TEST_F(WinutilsSpacewatch, BuiltProgramQueriesARealMappedDrive) {
  platform::setDiskSpaceQueryForTesting({});
  platform::DiskSpace real;
  ASSERT_TRUE(platform::diskSpace(driveRoot(), real));
  auto result = testsupport::runProgram(testsupport::programPath("spacewatch"), {std::string(1, kDrive), "K"},
                                        path("work"), {"VAULT_DRIVE_T=" + path("drive-t")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(result.out, m,
                               std::regex(testsupport::consoleLines(onTheDrive(
                                   "\nspacewatch V1\\.4  Drive T: Free: (\\d+) KB   Used : (\\d+) KB   "
                                   "Capacity : (\\d+) KB\n")))))
      << result.out;
  const std::int64_t freeSpace = std::stoll(m[1]), used = std::stoll(m[2]), capacity = std::stoll(m[3]);
  EXPECT_EQ(capacity, static_cast<std::int64_t>(real.total / 1000));
  EXPECT_EQ(used, capacity - freeSpace);
  EXPECT_LE(freeSpace, capacity);
}

// The free figure is the space free to the caller, not the blocks a system
// keeps back for its administrator: it is compared with the standard
// library's own reading of the space available to this process, taken
// before and after the run. The disk is shared, so the figure may lie a
// little outside the two readings: up to 1% of the capacity.
TEST_F(WinutilsSpacewatch, BuiltProgramShowsTheSpaceFreeToTheCaller) {
  platform::setDiskSpaceQueryForTesting({});
  const std::filesystem::space_info before = std::filesystem::space(driveRoot());
  auto result = testsupport::runProgram(testsupport::programPath("spacewatch"), {std::string(1, kDrive), "B"},
                                        path("work"), {"VAULT_DRIVE_T=" + path("drive-t")});
  const std::filesystem::space_info after = std::filesystem::space(driveRoot());
  EXPECT_EQ(result.exitCode, 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(result.out, m,
                               std::regex(testsupport::consoleLines(onTheDrive(
                                   "\nspacewatch V1\\.4  Drive T: Free: (\\d+) Bytes   Used : \\d+ Bytes   "
                                   "Capacity : \\d+ Bytes\n")))))
      << result.out;
  const std::uintmax_t freeSpace = std::stoull(m[1]);
  const std::uintmax_t margin = before.capacity / 100;
  const std::uintmax_t low = std::min(before.available, after.available);
  const std::uintmax_t high = std::max(before.available, after.available);
  EXPECT_GE(freeSpace + margin, low) << "available to the caller: " << before.available << " and " << after.available;
  EXPECT_LE(freeSpace, high + margin) << "available to the caller: " << before.available << " and " << after.available
                                      << "; free in all: " << before.free;
}

TEST_F(WinutilsSpacewatch, BuiltProgramOnALetterThatIsNotMapped) {
  const char letter = unmappedLetter();
  ASSERT_NE(letter, '\0') << "every letter names a drive";
  auto result = testsupport::runProgram(testsupport::programPath("spacewatch"), {std::string(1, letter)}, path("work"));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, testsupport::consoleLines(notMappedHint(letter)));
}

TEST_F(WinutilsSpacewatch, BuiltProgramOnADriveThatCannotBeMadeCurrent) {
  if (!testsupport::kPosix) GTEST_SKIP() << kMappedDrives;
  auto result = testsupport::runProgram(testsupport::programPath("spacewatch"), {"Q"}, path("work"),
                                        {"VAULT_DRIVE_Q=" + path("missing")});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "spacewatch: drive Q: cannot be made current: VAULT_DRIVE_Q is " + path("missing") +
                            " (No such file or directory).\n");
}

TEST_F(WinutilsSpacewatch, TwoRunsInOneProcessGiveTheSameOutput) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(run({std::string(1, kDrive), "M", "200000"}), 1);
    EXPECT_EQ(console_.str(),
              onTheDrive("\nspacewatch V1.4  Drive T: Free: 123456 Mb   Used : 864198 Mb   Capacity : 987654 Mb\n"
                         "spacewatch V1.4  Drive T: Free space is BELOW the : 200000 Mb safety threshold.\n"));
  }
}

// A measurement that cannot be shown is no all-clear: the run fails with the
// runner's code. A run that fails already keeps its own code.
TEST_F(WinutilsSpacewatch, BuiltProgramOnAConsoleThatCannotBeWritten) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/dev/full");
  auto result = testsupport::runProgramWithConsole(testsupport::programPath("spacewatch"), {"T", "K"}, path("work"),
                                                   "/dev/full", {"VAULT_DRIVE_T=" + path("drive-t")});
  EXPECT_EQ(result.exitCode, runner::kConsoleWriteFailed);
  EXPECT_EQ(result.err, "spacewatch: ERROR : the console output could not be written\n");

  result = testsupport::runProgramWithConsole(testsupport::programPath("spacewatch"), {}, path("work"), "/dev/full");
  EXPECT_EQ(result.exitCode, winutils::kSpacewatchUsage);
  EXPECT_EQ(result.err, "spacewatch: ERROR : the console output could not be written\n");
}

}  // namespace
