// The descriptor-level helpers: full paths, open modes, writes, sizes and
// their failure codes.
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/path.h"
#include "runsupport/runsupport.h"
#include "runsupport_fixture.h"
#include "tools/testsupport/testsupport.h"

namespace runsupport_test {
namespace {

using RunSupportFiles = RunSupportTest;
using OpenFlags = platform::OpenMode;

// Opens `name` in the directory, its full path in `full`.
platform::File openIn(std::string& full, const std::string& directory, const std::string& name, OpenFlags flags) {
  // The full path is set before the open, so the caller can use it in messages and expected texts
  // whatever the open gives.
  full = platform::joinPath(directory, name);
  return platform::File::open(full, flags, platform::FileAccess::OwnerOnly);
}

// One open mode and the file it should leave. The name becomes the suffix of the test's name, so
// it must be unique and hold only letters and digits.
struct ModeCase {
  const char* name;
  OpenFlags flags;
  const char* expected;  // the file after "old\r\n" was there and "a\nb\n" is written
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class RunSupportFilesMode : public RunSupportTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RunSupportFilesMode, WritesAsTheOpenModeSays) {
  // The old content is what tells truncating from appending.
  testsupport::writeFile(path("out.txt"), "old\r\n");
  std::string full;
  platform::File file = openIn(full, dir_.path(), "out.txt", GetParam().flags);
  // The count is of the bytes handed in, not of those stored: in the text modes each "\n" becomes
  // "\r\n", so 6 bytes reach the file and the result is still 4.
  EXPECT_EQ(runsupport::_writeFile(file, "a\nb\n", 4, full), 4);
  runsupport::_closeFile(file, full);
  EXPECT_EQ(testsupport::readFile(full), GetParam().expected);
}

// The binary mode stores the 4 bytes as they are, the text mode stores 6, and appending keeps the
// 5 old bytes in front of those 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunSupportFilesMode,
    ::testing::Values(ModeCase{"BinaryTruncates", OpenFlags::WriteCreateTruncateBinary, "a\nb\n"},
                      ModeCase{"TextTruncates", OpenFlags::WriteCreateTruncateText, "a\r\nb\r\n"},
                      ModeCase{"TextAppends", OpenFlags::AppendText, "old\r\na\r\nb\r\n"}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(RunSupportFiles, WriteToAFullDeviceEndsWith43) {
  // On Linux /dev/full opens normally and fails each write for lack of space, so a real system
  // error is met here without an injected fault.
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/dev/full");
  std::string full;
  platform::File file = openIn(full, "/dev", "full", OpenFlags::WriteCreateTruncateBinary);
  // The path argument differs from the opened device on purpose: it serves only the message, which
  // therefore names krt.dat.
  EXPECT_EQ(exitCodeOf([&] { runsupport::_writeFile(file, "hello", 5, "krt.dat"); }), 43);
  EXPECT_EQ(consoleText(), abnormalConsole("_writeFile()", "ERROR : writing 5 bytes to [krt.dat].", 43));
}

// A write that stores only part of the bytes goes on with the rest.
TEST_F(RunSupportFiles, ShortWritesContinueUntilEveryByteIsStored) {
  std::string full;
  platform::File file = openIn(full, dir_.path(), "krt.dat", OpenFlags::WriteCreateTruncateBinary);
  std::string data(1000, 'k');
  {
    // With at most 7 bytes stored per write, 1000 bytes take 143 writes: 142 full ones and a last
    // one of 6. The block ends the fault before the file is closed and read back.
    platform::ScopedFault shortWrites([](platform::SysOp, const std::string&) {
      platform::Fault fault;
      fault.maxBytes = 7;
      return fault;
    });
    EXPECT_EQ(runsupport::_writeFile(file, data.data(), data.size(), full), 1000);
  }
  runsupport::_closeFile(file, full);
  EXPECT_EQ(testsupport::readFile(full), data);
}

// A write that stores nothing without reporting an error is the write
// failure too, after the bytes that did go out.
TEST_F(RunSupportFiles, WriteThatMakesNoProgressEndsWith43) {
  std::string full;
  platform::File file = openIn(full, dir_.path(), "krt.dat", OpenFlags::WriteCreateTruncateBinary);
  int code;
  {
    // Four bytes go out and then nothing more. Without an end for this case, a loop that waits for
    // the remaining 6 would never finish.
    platform::ScopedFault stall(testsupport::writesStallAfter(4));
    code = exitCodeOf([&] { runsupport::_writeFile(file, "0123456789", 10, full); });
  }
  EXPECT_EQ(code, 43);
  // The message gives the 10 bytes asked for, not the 6 still unwritten.
  EXPECT_EQ(consoleText(), abnormalConsole("_writeFile()", "ERROR : writing 10 bytes to [" + full + "].", 43));
  runsupport::_closeFile(file, full);
  EXPECT_EQ(testsupport::readFile(full), "0123");
}

TEST_F(RunSupportFiles, WriteToAClosedFileEndsWith43) {
  std::string full;
  platform::File file = openIn(full, dir_.path(), "krt.dat", OpenFlags::WriteCreateTruncateBinary);
  runsupport::_closeFile(file, full);
  // The closed file gives the same exit code as a failing device, so callers have one write
  // failure to expect.
  EXPECT_EQ(exitCodeOf([&] { runsupport::_writeFile(file, "x", 1, full); }), 43);
}

// A file whose close fails may not hold what was written: the run ends as
// for a failed write, and the descriptor is gone all the same.
TEST_F(RunSupportFiles, CloseThatFailsEndsWith43) {
  std::string full;
  platform::File file = openIn(full, dir_.path(), "physical.Wed", OpenFlags::WriteCreateTruncateText);
  runsupport::_writeFile(file, "x\n", 2, full);
  int code;
  {
    // The fault covers closes only, so the write above has already succeeded. Should it also hit
    // the log's close inside abnormalEnd, the code stays 43, because writeProgramLog at most warns
    // of a failed close.
    platform::ScopedFault failingClose(testsupport::failEvery(platform::SysOp::Close, platform::err::noSpace));
    code = exitCodeOf([&] { runsupport::_closeFile(file, full); });
  }
  EXPECT_EQ(code, 43);
  EXPECT_EQ(consoleText(), abnormalConsole("_closeFile()",
                                           "ERROR : Unable to close [" + full + "] 28 ENOSPC  No space left on device", 43));
  // After a failed close the file no longer counts as open, so a further _closeFile would leave it
  // alone instead of ending the run again.
  EXPECT_FALSE(file.isOpen());
}

TEST_F(RunSupportFiles, ClosingNoFileOrAClosedFileDoesNothing) {
  platform::File none;
  // A default-constructed File is not open; the empty path is harmless because no message is
  // built.
  runsupport::_closeFile(none, "");
  std::string full;
  platform::File file = openIn(full, dir_.path(), "krt.dat", OpenFlags::WriteCreateTruncateBinary);
  runsupport::_closeFile(file, full);
  runsupport::_closeFile(file, full);
  EXPECT_FALSE(file.isOpen());
  // An empty console shows that no call went through abnormalEnd, which prints before it throws.
  EXPECT_EQ(consoleText(), "");
}

// For a created file, size is both the length it is given and the length expected back; for a
// missing one it is the 0 the helper must store. result is the helper's return value.
struct SizeCase {
  const char* name;
  bool create;
  std::uint64_t size;
  int result;
};

class RunSupportFilesSize64 : public RunSupportTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(RunSupportFilesSize64, GivesWhetherTheFileOpensAndItsSize) {
  const SizeCase& c = GetParam();
  std::string file = path("physical.tot");
  if (c.create) {
    platform::File f = platform::File::open(file, platform::OpenMode::WriteCreateTruncateBinary);
    // Truncating a new file to a larger size extends it, so the cases of 4 GiB and more need no
    // data written.
    ASSERT_TRUE(f.truncate(c.size));
  }
  // No case expects 12345, so a helper that left size untouched would be noticed, above all for
  // the missing file.
  std::uint64_t size = 12345;
  EXPECT_EQ(runsupport::getFileSize64(size, file), c.result);
  EXPECT_EQ(size, c.size);
  EXPECT_EQ(consoleText(), "");
}

// 0xFFFFFFFF is the largest size that fits 32 bits, and the value the Windows GetFileSize call
// also uses for failure. 0x100000005 would come back as 5 if the high word were dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunSupportFilesSize64,
    ::testing::Values(SizeCase{"Missing", false, 0, 0}, SizeCase{"Empty", true, 0, 1},
                      SizeCase{"Small", true, 21091, 1}, SizeCase{"LowWordAllOnes", true, 0xFFFFFFFFull, 1},
                      SizeCase{"Beyond32Bits", true, 0x100000005ull, 1}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(RunSupportFiles, FileSizeThatCannotBeReadEndsWith40) {
  std::string file = path("physical.tot");
  testsupport::writeFile(file, "rows\r\n");
  std::uint64_t size = 0;
  int code;
  {
    // The file exists and opens, and only the first status query fails. That separates this fatal
    // end from the missing file, which just returns 0.
    platform::ScopedFault fault(failNth(platform::SysOp::Stat, 1, platform::err::io));
    code = exitCodeOf([&] { runsupport::getFileSize64(size, file); });
  }
  EXPECT_EQ(code, 40);
  EXPECT_EQ(consoleText(), abnormalConsole("getFileSize64()",
                                           "ERROR : Unable to get file size for [" + file + "] " +
                                               platform::errorText(platform::err::io),
                                           40));
}

TEST_F(RunSupportFiles, OpenFileSizeIsMinusOneWithoutAReadableFile) {
  // The failure value is -1 because 0 is a valid size, that of an empty file.
  EXPECT_EQ(runsupport::getOpenFileSize(nullptr), -1);
  platform::File closed;
  EXPECT_EQ(runsupport::getOpenFileSize(&closed), -1);

  testsupport::writeFile(path("a.log"), "1234567");
  platform::File file = platform::File::open(path("a.log"), platform::OpenMode::ReadBinary);
  EXPECT_EQ(runsupport::getOpenFileSize(&file), 7);
  // Set only after the successful query, so that the next one is the first it counts. The file is
  // still open, so this -1 comes from the failed query; unlike getFileSize64, the helper reports
  // it to the caller and does not end the run.
  platform::ScopedFault fault(failNth(platform::SysOp::Stat, 1, platform::err::io));
  EXPECT_EQ(runsupport::getOpenFileSize(&file), -1);
}

}  // namespace
}  // namespace runsupport_test
