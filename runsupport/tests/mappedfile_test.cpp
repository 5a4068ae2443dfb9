// The memory-mapped file layer: sizes, empty and missing files, closing, and
// every failure code with its message.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/text.h"
#include "runsupport/runsupport.h"
#include "runsupport_fixture.h"
#include "tools/testsupport/testsupport.h"

namespace runsupport_test {
namespace {

// Base for the mapping tests. A test makes a file, opens it through params_ and hands the same
// state_ to the close, which finds there what the open left. GoogleTest builds a new fixture
// object per test, so state_ and the size words start fresh each time.
class RunSupportMapping : public RunSupportTest {
 protected:
  // Byte i is 'a' + i % 26, so a test can work out the content at a given offset: offset 21085
  // holds 'z', because 21085 = 26 * 810 + 25. A size of 0 gives an empty file.
  std::string makeFile(const std::string& name, std::size_t size) {
    std::string contents(size, '\0');
    for (std::size_t i = 0; i < size; ++i) contents[i] = static_cast<char>('a' + i % 26);
    testsupport::writeFile(path(name), contents);
    return path(name);
  }

  // A file of the given size without writing its bytes.
  std::string makeSparseFile(const std::string& name, std::uint64_t size) {
    platform::File file = platform::File::open(path(name), platform::OpenMode::WriteCreateTruncateBinary);
    // The open leaves the file empty, so this truncate lengthens it from 0 to size. That is how a
    // file of more than 4 GiB is made without writing that much data.
    EXPECT_TRUE(file.truncate(size));
    return path(name);
  }

  // Asks the file system and not state_, so a test can tell the size on disk from the size the
  // layer recorded.
  std::uint64_t fileSize(const std::string& p) { return platform::pathInfo(p).value().size; }

  runsupport::MappedFileParams params_;  // read and write, read sharing, existing file
  runsupport::MappedFileState state_;
  // Receive the size the open reports, low and high word, in tests that do not pass the size words
  // of params_ for that purpose.
  std::uint32_t low_ = 0;
  std::uint32_t high_ = 0;
};

TEST_F(RunSupportMapping, MapsTheWholeFileReadWriteAndRecordsItsSize) {
  std::string file = makeFile("krt.dat", 21091);
  // The last two arguments are written by the open. Here they are the request's own size words, so
  // the request is replaced by the real size, 21091.
  unsigned char* view = runsupport::openMemoryMappedFile(file, state_, params_, params_.maxSizeLow, params_.maxSizeHigh);
  // Fatal on purpose: the lines below read and write through the view.
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(state_.view, view);
  EXPECT_EQ(state_.fileHandle, runsupport::FileHandleState::Open);
  EXPECT_TRUE(state_.mappingHandle);
  EXPECT_EQ(state_.size(), 21091u);
  EXPECT_EQ(params_.maxSizeLow, 21091u);
  EXPECT_EQ(params_.maxSizeHigh, 0u);
  EXPECT_EQ(state_.fileInfo.size, 21091u);
  EXPECT_EQ(std::memcmp(view, "abcdefgh", 8), 0);

  // 21085 + 6 = 21091, so the write ends exactly at the last mapped byte. One byte more would lie
  // outside the file.
  std::memcpy(view + 21085, "PATCH!", 6);
  runsupport::closeMemoryMappedFile(file, state_, 0, 0);
  EXPECT_EQ(state_.view, nullptr);
  EXPECT_FALSE(state_.mappingHandle);
  EXPECT_EQ(state_.fileHandle, runsupport::FileHandleState::Closed);
  // Read through ordinary file access after the close, which shows that bytes written to the view
  // reached the file.
  std::string after = testsupport::readFile(file);
  EXPECT_EQ(after.size(), 21091u);  // a new size of 0 keeps the file's length
  EXPECT_EQ(after.substr(21085), "PATCH!");
  EXPECT_EQ(consoleText(), "");
}

TEST_F(RunSupportMapping, RequestedSizeGrowsTheFileAndIsRecorded) {
  std::string file = makeFile("krt.dat", 100);
  // The file has 100 bytes and the request is 5000, so the open itself has to lengthen the file.
  params_.maxSizeLow = 5000;
  ASSERT_NE(runsupport::openMemoryMappedFile(file, state_, params_, params_.maxSizeLow, params_.maxSizeHigh), nullptr);
  EXPECT_EQ(state_.size(), 5000u);
  EXPECT_EQ(params_.maxSizeLow, 5000u);
  runsupport::closeMemoryMappedFile(file, state_, 0, 0);
  // Closing with a new size of 0 does not bring back the 100 bytes the file had before the open.
  EXPECT_EQ(fileSize(file), 5000u);
}

TEST_F(RunSupportMapping, NewSizeAtCloseCutsTheFileAndIsRecorded) {
  std::string file = makeFile("krt.dat", 21091);
  std::string before = testsupport::readFile(file);
  ASSERT_NE(runsupport::openMemoryMappedFile(file, state_, params_, low_, high_), nullptr);
  // The new size comes as low and high word, here 1000 and 0. The close also stores it in state_,
  // where it can still be read afterwards.
  runsupport::closeMemoryMappedFile(file, state_, 1000, 0);
  EXPECT_EQ(state_.size(), 1000u);
  EXPECT_EQ(testsupport::readFile(file), before.substr(0, 1000));
}

TEST_F(RunSupportMapping, QuietOpenOfAMissingFileGivesNullAndNoMessage) {
  // Turns the ending with code 128, which a missing file otherwise causes, into a null return.
  params_.quietIfMissing = 1;
  // exitCodeOf gives -1 when the call returns without an abnormal end.
  EXPECT_EQ(exitCodeOf([&] {
              EXPECT_EQ(runsupport::openMemoryMappedFile(path("missing.dat"), state_, params_, low_, high_), nullptr);
            }),
            -1);
  // Invalid tells a file that was never opened from one that was opened and closed again. An empty
  // file also gives a null view but leaves Closed.
  EXPECT_EQ(state_.fileHandle, runsupport::FileHandleState::Invalid);
  EXPECT_EQ(consoleText(), "");
  runsupport::closeMemoryMappedFile(path("missing.dat"), state_, 0, 0);  // nothing to release
  EXPECT_EQ(consoleText(), "");
}

TEST_F(RunSupportMapping, EmptyFileIsNotMappedAndClosingItLaterDoesNothing) {
  std::string file = makeFile("empty.dat", 0);
  EXPECT_EQ(runsupport::openMemoryMappedFile(file, state_, params_, low_, high_), nullptr);
  // The open has already closed the empty file itself, so the later close finds no handle, mapping
  // or view to release.
  EXPECT_EQ(state_.fileHandle, runsupport::FileHandleState::Closed);
  EXPECT_EQ(state_.view, nullptr);
  EXPECT_FALSE(state_.mappingHandle);
  EXPECT_EQ(exitCodeOf([&] { runsupport::closeMemoryMappedFile(file, state_, 0, 0); }), -1);
  EXPECT_EQ(consoleText(), "");
}

TEST_F(RunSupportMapping, ClosingTwiceDoesNothingTheSecondTime) {
  std::string file = makeFile("krt.dat", 64);
  ASSERT_NE(runsupport::openMemoryMappedFile(file, state_, params_, low_, high_), nullptr);
  runsupport::closeMemoryMappedFile(file, state_, 0, 0);
  // Asks for 32 bytes, so a second close that still acted would show as a file cut from 64 to 32.
  EXPECT_EQ(exitCodeOf([&] { runsupport::closeMemoryMappedFile(file, state_, 32, 0); }), -1);
  EXPECT_EQ(fileSize(file), 64u);
  EXPECT_EQ(consoleText(), "");
}

// The two words together make the size: high * 2^32 + low.
struct SizeCase {
  std::uint64_t size;
  std::uint32_t low;
  std::uint32_t high;
};

class RunSupportMappingSize : public RunSupportMapping, public ::testing::WithParamInterface<SizeCase> {};

// A size whose low word is all ones is a size like any other, and sizes
// beyond 32 bits keep their high word.
TEST_P(RunSupportMappingSize, LargeFilesKeepTheirSizeInBothWords) {
  std::string file = makeSparseFile("big.dat", GetParam().size);
  params_.access = runsupport::kAccessRead;
  // The checks that follow concern only the size words; the bytes of the view are not read.
  ASSERT_NE(runsupport::openMemoryMappedFile(file, state_, params_, low_, high_), nullptr);
  EXPECT_EQ(state_.sizeLow, GetParam().low);
  EXPECT_EQ(state_.sizeHigh, GetParam().high);
  // The caller's words must agree with those in state_, since the open reports the size in both
  // places.
  EXPECT_EQ(low_, GetParam().low);
  EXPECT_EQ(high_, GetParam().high);
  runsupport::closeMemoryMappedFile(file, state_, 0, 0);
  EXPECT_EQ(consoleText(), "");
}

// 0xFFFFFFFF is the largest size that fits in the low word alone. 0x100000005 is 1 * 2^32 + 5 and
// would look like a 5-byte file if the high word were lost.
INSTANTIATE_TEST_SUITE_P(Cases, RunSupportMappingSize,
                         ::testing::Values(SizeCase{0xFFFFFFFFull, 0xFFFFFFFFu, 0},
                                           SizeCase{0x100000005ull, 5, 1}));

TEST_F(RunSupportMapping, MissingFileEndsWith128AndTheSystemText) {
  std::string file = path("krt.dat");
  EXPECT_EQ(exitCodeOf([&] { runsupport::openMemoryMappedFile(file, state_, params_, low_, high_); }), 128);
  EXPECT_EQ(consoleText(), abnormalConsole("openMemoryMappedFile()",
                                           "ERROR : Unable to open [" + file + "] " +
                                               platform::errorText(platform::err::notFound),
                                           128));
  EXPECT_NE(logText().find("ended abnormally. Exit code=[128]"), std::string::npos);
}

// A read-only mapping cannot grow its file to the requested size.
TEST_F(RunSupportMapping, ReadOnlyMappingLargerThanTheFileEndsWith131) {
  std::string file = makeFile("krt.dat", 10);
  params_.access = runsupport::kAccessRead;
  params_.maxSizeLow = 4096;
  EXPECT_EQ(exitCodeOf([&] { runsupport::openMemoryMappedFile(file, state_, params_, low_, high_); }), 131);
  EXPECT_EQ(consoleText(), abnormalConsole("openMemoryMappedFile()",
                                           "ERROR : Unable to map [" + file + "] " +
                                               platform::errorText(platform::err::accessDenied),
                                           131));
  // The failed open releases the file before it ends the run, and the file keeps its 10 bytes.
  EXPECT_EQ(state_.fileHandle, runsupport::FileHandleState::Closed);
  EXPECT_EQ(fileSize(file), 10u);
}

// A new size beyond the largest file offset cannot be set as the position.
TEST_F(RunSupportMapping, NewSizeBeyondTheLargestOffsetEndsWith139) {
  std::string file = makeFile("krt.dat", 10);
  ASSERT_NE(runsupport::openMemoryMappedFile(file, state_, params_, low_, high_), nullptr);
  // A high word of 0x80000000 means 2^63 bytes, one more than the largest signed 64-bit offset,
  // 2^63 - 1.
  EXPECT_EQ(exitCodeOf([&] { runsupport::closeMemoryMappedFile(file, state_, 0, 0x80000000u); }), 139);
  EXPECT_EQ(consoleText(), abnormalConsole("closeMemoryMappedFile()",
                                           "ERROR : Unable to set file pointer for [" + file + "] " +
                                               platform::errorText(platform::err::invalid),
                                           139));
}

// The failures that cannot be provoked for real, each made to happen once
// through the layer's fault hook.
struct FaultCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // characters GoogleTest accepts there.
  const char* name;
  bool inOpen;            // the fault strikes the open; else the close
  // A size of 0 takes the open down its empty-file path, where it closes the file instead of
  // mapping it.
  std::size_t fileSize;
  std::uint32_t mapSize;  // requested mapping size
  std::uint32_t newSize;  // size given to the close
  platform::SysOp op;
  // Counts occurrences of op from the moment the fault is set. The 0 serves a step that shares its
  // operation with an earlier one: the open uses Stat first for the size and last for the file
  // information.
  int nth;                // 0: the last occurrence in a clean run of the open
  int exitCode;
  const char* what;     // the failed step as the message names it
};

class RunSupportMappingFault : public RunSupportMapping, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RunSupportMappingFault, EndsWithItsCodeAndTheSystemText) {
  const FaultCase& c = GetParam();
  std::string file = makeFile("krt.dat", c.fileSize);
  params_.maxSizeLow = c.mapSize;
  // Both lambdas capture by reference, so they see state_ as it is when they run, also after the
  // reset below.
  auto open = [&] { runsupport::openMemoryMappedFile(file, state_, params_, low_, high_); };
  auto close = [&] { runsupport::closeMemoryMappedFile(file, state_, c.newSize, 0); };

  int nth = c.nth;
  if (nth == 0) {
    // A clean open is counted first; the number of occurrences is also the position of the last
    // one, which is the one to fail.
    nth = countOperations(c.op, open);
    // The counting run filled state_. The open under test must start from an empty one.
    state_ = runsupport::MappedFileState();
  }
  // Done before the fault is set, so the open's own operations are not counted and the first
  // occurrence belongs to the close.
  if (!c.inOpen) open();

  int code;
  {
    // Lives only in this block, so the fault is gone before the checks below do file work of their
    // own.
    platform::ScopedFault fault(failNth(c.op, nth, platform::err::io));
    // The two lambdas have different types and the conditional needs a common one, so one is made
    // a std::function and the other converts to it.
    code = exitCodeOf(c.inOpen ? std::function<void()>(open) : close);
  }
  EXPECT_EQ(code, c.exitCode);
  std::string where = c.inOpen ? "openMemoryMappedFile()" : "closeMemoryMappedFile()";
  std::string message = std::string("ERROR : ") + c.what + " [" + file + "] " + platform::errorText(platform::err::io);
  EXPECT_EQ(consoleText(), abnormalConsole(where, message, c.exitCode));
}

using platform::SysOp;
// The same operation gives different codes by step. Truncate fails with 131 when the open grows
// 100 bytes to 8192, and with 140 when the close cuts to 50. Close fails with 130 for the empty
// file in the open, and with 141 in the close.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunSupportMappingFault,
    ::testing::Values(
        FaultCase{"SizeQuery", true, 100, 0, 0, SysOp::Stat, 1, 129, "Unable to get file size for"},
        FaultCase{"CloseOfEmptyFile", true, 0, 0, 0, SysOp::Close, 1, 130,
                  "Unable to close the file handle for"},
        FaultCase{"GrowForMapping", true, 100, 8192, 0, SysOp::Truncate, 1, 131, "Unable to map"},
        FaultCase{"MapView", true, 100, 0, 0, SysOp::Map, 1, 132, "Unable to set file view for"},
        FaultCase{"FileInformation", true, 100, 0, 0, SysOp::Stat, 0, 133,
                  "Unable to get file information by handle for"},
        FaultCase{"Flush", false, 100, 0, 0, SysOp::Flush, 1, 136,
                  "Unable to flush view of file for"},
        FaultCase{"Unmap", false, 100, 0, 0, SysOp::Unmap, 1, 137,
                  "Unable to unmap view of file for"},
        FaultCase{"SetEndOfFile", false, 100, 0, 50, SysOp::Truncate, 1, 140,
                  "Unable to set end of file for"},
        FaultCase{"CloseFile", false, 100, 0, 0, SysOp::Close, 1, 141,
                  "Unable to close the file handle for"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace runsupport_test
