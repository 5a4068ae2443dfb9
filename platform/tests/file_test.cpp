#include "platform/file.h"
#include "platform/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/directory.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/filelock.h"
#include "platform/system.h"
#include "platform/text.h"
#include "tools/testsupport/testsupport.h"

namespace {

using platform::File;
using platform::OpenMode;
using testsupport::readFile;
using testsupport::writeFile;

class PlatformFile : public testsupport::TempDirTest {};

struct ModeCase {
  const char* name;
  OpenMode mode;
  const char* before;   // contents before the open (nullptr: no file)
  const char* written;
  const char* after;
};

class PlatformFileModes : public PlatformFile, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PlatformFileModes, WritesTheBytesTheModeDefines) {
  const ModeCase& c = GetParam();
  std::string p = path("f");
  if (c.before != nullptr) writeFile(p, c.before);
  File f = File::open(p, c.mode);
  ASSERT_TRUE(f.isOpen());
  ASSERT_TRUE(f.write(std::string_view(c.written)));
  ASSERT_TRUE(f.close());
  EXPECT_EQ(readFile(p), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformFileModes,
    ::testing::Values(
        ModeCase{"binary_keeps_lf", OpenMode::WriteCreateTruncateBinary, "old contents", "a\nb\n", "a\nb\n"},
        ModeCase{"text_writes_crlf", OpenMode::WriteCreateTruncateText, nullptr, "a\nb\n\n", "a\r\nb\r\n\r\n"},
        ModeCase{"text_line_ends_anywhere", OpenMode::WriteCreateTruncateText, nullptr, "\nab\n\ncd", "\r\nab\r\n\r\ncd"},
        ModeCase{"text_truncates", OpenMode::WriteCreateTruncateText, "0123456789", "x\n", "x\r\n"},
        ModeCase{"append_adds_at_end", OpenMode::AppendText, "first\r\n", "second\n", "first\r\nsecond\r\n"},
        ModeCase{"append_creates", OpenMode::AppendText, nullptr, "one\n", "one\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that holds a secret is created for its owner alone, by every
// writer of the layer; the default lets other users read.
TEST_F(PlatformFile, OwnerOnlyFilesGiveOtherUsersNoRights) {
#ifdef _WIN32
  GTEST_SKIP() << "needs permission bits (POSIX only)";
#endif
  namespace fs = std::filesystem;
  const fs::perms others = fs::perms::group_all | fs::perms::others_all;
  ASSERT_TRUE(File::open(path("f"), OpenMode::WriteCreateTruncateBinary, platform::FileAccess::OwnerOnly).isOpen());
  platform::ReportWriter text;
  ASSERT_TRUE(text.openAppend(path("t"), platform::FileAccess::OwnerOnly));
  ASSERT_TRUE(text.commit());
  platform::ReportWriter report;
  ASSERT_TRUE(report.open(path("r"), platform::FileAccess::OwnerOnly));
  ASSERT_TRUE(report.commit());
  for (const char* name : {"f", "t", "r"}) {
    EXPECT_EQ(fs::status(path(name)).permissions() & others, fs::perms::none) << name;
    EXPECT_NE(fs::status(path(name)).permissions() & fs::perms::owner_read, fs::perms::none) << name;
  }
  // The default is the rule for files every user may read: the owner may
  // read and write it, and it gets the same bits as the rule named.
  ASSERT_TRUE(File::open(path("d"), OpenMode::WriteCreateTruncateBinary).isOpen());
  ASSERT_TRUE(File::open(path("d2"), OpenMode::WriteCreateTruncateBinary,
                         platform::FileAccess::ReadableByEveryone).isOpen());
  EXPECT_EQ(fs::status(path("d")).permissions(), fs::status(path("d2")).permissions());
  const fs::perms ownerReadWrite = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(fs::status(path("d")).permissions() & ownerReadWrite, ownerReadWrite);
}

TEST_F(PlatformFile, OpenOfMissingFileFailsWithNotFound) {
  File f = File::open(path("missing"), OpenMode::ReadBinary);
  EXPECT_FALSE(f.isOpen());
  EXPECT_EQ(platform::lastErrorKind(), platform::err::notFound);
}

TEST_F(PlatformFile, DirectoryIsRefusedAsAccessDeniedInEveryMode) {
  testsupport::makeDirectories(path("d"));
  for (OpenMode mode : {OpenMode::ReadBinary, OpenMode::WriteCreateTruncateBinary, OpenMode::WriteCreateTruncateText,
                        OpenMode::AppendText}) {
    File f = File::open(path("d"), mode);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(platform::lastErrorKind(), platform::err::accessDenied) << static_cast<int>(mode);
  }
}

TEST_F(PlatformFile, ClosedFileHoldsNoDescriptorAndClosingTwiceIsHarmless) {
  File f;
  EXPECT_FALSE(f.isOpen());
  EXPECT_TRUE(f.close());
  writeFile(path("f"), "x");
  f = File::open(path("f"), OpenMode::ReadBinary);
  ASSERT_TRUE(f.isOpen());
  EXPECT_TRUE(f.close());
  EXPECT_FALSE(f.isOpen());
  EXPECT_TRUE(f.close());
  char c;
  EXPECT_EQ(f.read(&c, 1), -1);
}

TEST_F(PlatformFile, ShortWritesAreContinuedUntilEveryByteIsStored) {
  std::string data(10000, 'q');
  int calls = 0;
  platform::ScopedFault fault([&](platform::SysOp op, const std::string&) {
    if (op == platform::SysOp::Write) ++calls;
    return platform::Fault{platform::ErrorKind::none, op == platform::SysOp::Write ? 7u : 0u};
  });
  File f = File::open(path("f"), OpenMode::WriteCreateTruncateBinary);
  ASSERT_TRUE(f.write(data));
  ASSERT_TRUE(f.close());
  EXPECT_EQ(readFile(path("f")), data);
  EXPECT_GT(calls, 1000);
}

// A write that stores nothing and reports no error would loop for ever; it
// is a failure, and the bytes stored before it stay.
TEST_F(PlatformFile, WriteThatMakesNoProgressFails) {
  platform::ScopedFault fault(testsupport::writesStallAfter(3));
  File f = File::open(path("f"), OpenMode::WriteCreateTruncateBinary);
  EXPECT_FALSE(f.write("abcdefgh"));
  EXPECT_EQ(platform::lastErrorKind(), platform::err::noSpace);
  ASSERT_TRUE(f.close());
  EXPECT_EQ(readFile(path("f")), "abc");
}

TEST_F(PlatformFile, WriteToAFullDeviceFails) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full (POSIX only); the fault hook's full disk stands for it on both";
#endif
  File f = File::open("/dev/full", OpenMode::WriteCreateTruncateBinary);
  ASSERT_TRUE(f.isOpen());
  EXPECT_FALSE(f.write("data"));
  EXPECT_EQ(platform::lastErrorKind(), platform::err::noSpace);
}

TEST_F(PlatformFile, ShortReadsAreContinuedAndReadAtLeavesThePosition) {
  writeFile(path("f"), "0123456789");
  platform::ScopedFault fault(testsupport::cutEvery(platform::SysOp::Read, 3));
  File f = File::open(path("f"), OpenMode::ReadBinary);
  char buffer[16] = {};
  EXPECT_EQ(f.read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(f.readAt(6, buffer, 16), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(f.read(buffer, 16), 6);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(f.read(buffer, 16), 0);
}

TEST_F(PlatformFile, InjectedFailureIsRecordedAsTheLastError) {
  platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Stat, platform::err::io));
  writeFile(path("f"), "abc");
  File f = File::open(path("f"), OpenMode::ReadBinary);
  ASSERT_TRUE(f.isOpen());
  EXPECT_FALSE(f.size().has_value());
  EXPECT_EQ(platform::lastErrorKind(), platform::err::io);
}

// A database file opened for its bytes must be a plain file: a link to one,
// a directory and a FIFO are refused without being read or waited on.
TEST_F(PlatformFile, OpenRegularRefusesLinksDirectoriesAndFifos) {
#ifdef _WIN32
  GTEST_SKIP() << "needs symbolic links and FIFOs (POSIX only)";
#endif
  writeFile(path("plain"), "abc");
  testsupport::makeDirectories(path("dir"));
  std::filesystem::create_symlink(path("plain"), path("link"));
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {path("fifo")}, dir_.path()).exitCode, 0);
  for (OpenMode mode : {OpenMode::ReadBinary, OpenMode::ReadWriteBinary}) {
    File plain = File::openRegular(path("plain"), mode);
    ASSERT_TRUE(plain.isOpen());
    ASSERT_TRUE(plain.openInfo().has_value());
    EXPECT_TRUE(plain.openInfo()->isRegular);
    char b[4] = {};
    EXPECT_EQ(plain.read(b, 4), 3);
    for (const char* name : {"link", "dir", "fifo"}) {
      File refused = File::openRegular(path(name), mode);
      EXPECT_FALSE(refused.isOpen()) << name;
      EXPECT_EQ(platform::lastErrorKind(), platform::err::accessDenied) << name;
    }
    EXPECT_FALSE(File::openRegular(path("missing"), mode).isOpen());
    EXPECT_EQ(platform::lastErrorKind(), platform::err::notFound);
  }
}

TEST_F(PlatformFile, WriteAtStoresAtItsOffsetAndLeavesThePosition) {
  writeFile(path("f"), "0123456789");
  File f = File::open(path("f"), OpenMode::ReadWriteBinary);
  char b[2] = {};
  ASSERT_EQ(f.read(b, 2), 2);
  ASSERT_TRUE(f.writeAt(6, "xy", 2));
  ASSERT_EQ(f.read(b, 2), 2);
  EXPECT_EQ(std::string(b, 2), "23");
  ASSERT_TRUE(f.flushToDisk());
  ASSERT_TRUE(f.close());
  EXPECT_EQ(readFile(path("f")), "012345xy89");
}

TEST_F(PlatformFile, WriteAtAndFlushReportInjectedFailures) {
  writeFile(path("f"), "0123456789");
  File f = File::open(path("f"), OpenMode::ReadWriteBinary);
  {
    platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Write, platform::err::io));
    EXPECT_FALSE(f.writeAt(1, "x", 1));
    EXPECT_EQ(platform::lastErrorKind(), platform::err::io);
  }
  {
    platform::ScopedFault fault([](platform::SysOp op, const std::string&) {
      return platform::Fault{platform::ErrorKind::none, 0, op == platform::SysOp::Write};
    });
    EXPECT_FALSE(f.writeAt(1, "x", 1));
    EXPECT_EQ(platform::lastErrorKind(), platform::err::noSpace);
  }
  {
    platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Flush, platform::err::io));
    EXPECT_FALSE(f.flushToDisk());
    EXPECT_EQ(platform::lastErrorKind(), platform::err::io);
  }
  ASSERT_TRUE(f.close());
  EXPECT_EQ(readFile(path("f")), "0123456789");
}

TEST_F(PlatformFile, SizeAndTruncate) {
  writeFile(path("f"), "0123456789");
  File f = File::open(path("f"), OpenMode::ReadWriteBinary);
  EXPECT_EQ(f.size().value(), 10u);
  ASSERT_TRUE(f.truncate(4));
  EXPECT_EQ(f.size().value(), 4u);
  ASSERT_TRUE(f.truncate(5000000000ull));   // sparse, beyond 32 bits
  EXPECT_EQ(f.size().value(), 5000000000ull);
}

TEST(PlatformPaths, JoinUsesTheNativeSeparatorOnce) {
  struct Row {
    const char* dir;
    const char* name;
    const char* posix;
    const char* windows;
  };
  const Row rows[] = {
      {"/data", "a", "/data/a", "/data\\a"},
      {"/data/", "a", "/data/a", "/data/a"},
      {"", "a", "a", "a"},
      {"C:\\run", "krt.dat", "C:\\run/krt.dat", "C:\\run\\krt.dat"},
      {"C:\\run\\", "krt.dat", "C:\\run\\/krt.dat", "C:\\run\\krt.dat"},
      {"data", "", "data/", "data\\"},
  };
  for (const Row& row : rows) {
#ifdef _WIN32
    const std::string expected = row.windows;
#else
    const std::string expected = row.posix;
#endif
    EXPECT_EQ(platform::joinPath(row.dir, row.name), expected) << row.dir << " + " << row.name;
  }
}

TEST(PlatformPaths, CaseHelpersTouchOnlyAsciiLetters) {
  EXPECT_EQ(platform::lowerCase("AbCdEfGh.A"), "abcdefgh.a");
  EXPECT_EQ(platform::upperCase("names.dat-1"), "NAMES.DAT-1");
  EXPECT_EQ(platform::upperCase("az@[`{\xE9"), "AZ@[`{\xE9");
  EXPECT_EQ(platform::lowerCase("AZ@[`{\xC9"), "az@[`{\xC9");
  for (char c : std::string("aZ5 \xE9")) {
    EXPECT_EQ(platform::upperCase(c), platform::upperCase(std::string(1, c))[0]);
    EXPECT_EQ(platform::lowerCase(c), platform::lowerCase(std::string(1, c))[0]);
  }
}

TEST_F(PlatformFile, DatabaseFileIsFoundByExactNameFirstThenWithoutRegardToCase) {
  writeFile(path("NAMES.DAT"), "upper");
#ifdef _WIN32
  // The system's own names ignore case: the exact name finds the file.
  EXPECT_EQ(platform::databaseFilePath(dir_.path(), "names.dat"), platform::joinPath(dir_.path(), "names.dat"));
#else
  EXPECT_EQ(platform::databaseFilePath(dir_.path(), "names.dat"), platform::joinPath(dir_.path(), "NAMES.DAT"));
#endif
  writeFile(path("names.dat"), "exact");
  EXPECT_EQ(platform::databaseFilePath(dir_.path(), "names.dat"), platform::joinPath(dir_.path(), "names.dat"));
  EXPECT_EQ(platform::databaseFilePath(dir_.path(), "um.dat"), platform::joinPath(dir_.path(), "um.dat"));
}

TEST_F(PlatformFile, MoveNeverReplacesAnExistingTarget) {
  writeFile(path("a"), "A");
  writeFile(path("b"), "B");
  EXPECT_FALSE(platform::moveFileNoReplace(path("a"), path("b")));
  EXPECT_EQ(platform::lastErrorKind(), platform::err::exists);
  EXPECT_EQ(readFile(path("a")), "A");
  EXPECT_EQ(readFile(path("b")), "B");
  EXPECT_TRUE(platform::moveFileNoReplace(path("a"), path("c")));
  EXPECT_FALSE(testsupport::pathExists(path("a")));
  EXPECT_EQ(readFile(path("c")), "A");
}

TEST_F(PlatformFile, CurrentDirectoryFollowsChangeDirectory) {
  auto before = platform::currentDirectory();
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(platform::changeDirectory(dir_.path()));
  auto inside = platform::currentDirectory();
  ASSERT_TRUE(platform::changeDirectory(*before));
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(platform::pathInfo(*inside)->fileIndex, platform::pathInfo(dir_.path())->fileIndex);
  EXPECT_FALSE(platform::changeDirectory(path("missing")));
  EXPECT_EQ(platform::lastErrorKind(), platform::err::notFound);
}

}  // namespace

namespace {

// A database file is a regular file: a pipe or a device is refused at once,
// never waited on.
TEST_F(PlatformFile, DatabaseFileOpenRefusesAnythingButARegularFile) {
  writeFile(path("regular"), "records");
  File regular = File::open(path("regular"), OpenMode::ReadDatabaseFile);
  ASSERT_TRUE(regular.isOpen());
  char bytes[8] = {};
  EXPECT_EQ(regular.read(bytes, sizeof bytes), 7);

#ifdef _WIN32
  // Device names stand for their devices in every directory.
  const std::vector<std::string> odds = {"NUL", "nul", platform::joinPath(dir_.path(), "nul")};
#else
  testsupport::TempDir scratch;
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {path("pipe")}, scratch.path()).exitCode, 0);
  const std::vector<std::string> odds = {path("pipe"), "/dev/null"};
#endif
  for (const std::string& odd : odds) {
    platform::setLastError(0);
    EXPECT_FALSE(File::open(odd, OpenMode::ReadDatabaseFile).isOpen()) << odd;
    EXPECT_EQ(platform::lastErrorKind(), platform::err::notRegularFile) << odd;
    EXPECT_EQ(platform::openFailureText(platform::lastError()), "not a regular file");
  }
  EXPECT_FALSE(File::open(path("missing"), OpenMode::ReadDatabaseFile).isOpen());
  EXPECT_EQ(platform::lastErrorKind(), platform::err::notFound);
}

// The lock keeps a file to one holder; a second holder is refused without
// the file being changed, and gets it once the first lets go.
TEST_F(PlatformFile, FileLockHasOneHolderAtATime) {
  writeFile(path("work"), "in use");
  platform::FileLock::Result result;
  platform::FileLock first = platform::FileLock::tryAcquire(path("work"), result);
  ASSERT_EQ(result, platform::FileLock::Result::Acquired);
  EXPECT_TRUE(first.held());
  platform::FileLock second = platform::FileLock::tryAcquire(path("work"), result);
  EXPECT_EQ(result, platform::FileLock::Result::HeldElsewhere);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(readFile(path("work")), "in use");
  first.release();
  second = platform::FileLock::tryAcquire(path("work"), result);
  EXPECT_EQ(result, platform::FileLock::Result::Acquired);

  platform::FileLock created = platform::FileLock::tryAcquire(path("new"), result);
  EXPECT_EQ(result, platform::FileLock::Result::Acquired);
  EXPECT_EQ(readFile(path("new")), "") << "a missing file is created empty";
  platform::FileLock nowhere = platform::FileLock::tryAcquire(path("no/such/dir"), result);
  EXPECT_EQ(result, platform::FileLock::Result::Failed);
}

// An output opened where a device stands writes to the device: the emptying
// of an output that holds bytes is for files alone.
TEST_F(PlatformFile, OutputOpenedOnADeviceWritesToIt) {
#ifdef _WIN32
  GTEST_SKIP() << "needs an output on /dev/null (POSIX only); Windows refuses a device under an output's name";
#endif
  File f = File::open("/dev/null", OpenMode::WriteCreateTruncateBinary);
  ASSERT_TRUE(f.isOpen());
  EXPECT_TRUE(f.write(std::string_view("gone")));
  EXPECT_TRUE(f.close());
}

#ifdef _WIN32
// A device name (in any directory, in any case) under an output's name is
// refused as a FIFO is on POSIX: nothing is written to the device.
TEST_F(PlatformFile, OutputOnADeviceNameIsRefused) {
  for (const std::string& device : {std::string("NUL"), std::string("nul"), platform::joinPath(dir_.path(), "NUL")}) {
    for (OpenMode mode : {OpenMode::WriteCreateTruncateBinary, OpenMode::WriteCreateTruncateText,
                          OpenMode::AppendText}) {
      platform::setLastError(0);
      EXPECT_FALSE(File::open(device, mode).isOpen()) << device;
      EXPECT_EQ(platform::lastErrorKind(), platform::err::accessDenied) << device;
    }
  }
}

// A file that another opener holds without sharing is refused with the
// system's sharing error and its text; one held with sharing opens.
TEST_F(PlatformFile, FileHeldWithoutSharingIsRefusedWithItsMessage) {
  writeFile(path("held"), "abc");
  File exclusive = File::openUnshared(path("held"));
  ASSERT_TRUE(exclusive.isOpen());
  constexpr int kSharingViolation = 32;
  for (OpenMode mode : {OpenMode::ReadBinary, OpenMode::ReadWriteBinary, OpenMode::ReadDatabaseFile,
                        OpenMode::WriteCreateTruncateBinary, OpenMode::AppendText}) {
    platform::setLastError(0);
    EXPECT_FALSE(File::open(path("held"), mode).isOpen());
    EXPECT_EQ(platform::lastError(), kSharingViolation);
    EXPECT_EQ(platform::lastErrorKind(), platform::err::accessDenied);
    EXPECT_EQ(platform::lastSystemError().runtimeNumber, 13);
    EXPECT_EQ(platform::lastErrorText(), "GetLastError=[32] " + platform::systemErrorText(kSharingViolation));
  }
  // The status needs no sharing; the file is left as it was.
  ASSERT_TRUE(platform::pathInfo(path("held")).has_value());
  EXPECT_EQ(platform::pathInfo(path("held"))->size, 3u);
  // A second unshared hold is refused as well.
  EXPECT_FALSE(File::openUnshared(path("held")).isOpen());
  EXPECT_EQ(platform::lastError(), kSharingViolation);
  ASSERT_TRUE(exclusive.close());

  // The layer's own opens share with each other.
  File reader = File::open(path("held"), OpenMode::ReadBinary);
  ASSERT_TRUE(reader.isOpen());
  File writer = File::open(path("held"), OpenMode::ReadWriteBinary);
  EXPECT_TRUE(writer.isOpen());
  EXPECT_TRUE(platform::removeFile(path("held")));
}
#endif

// The start of many small files read by name in a held directory: the bytes
// a buffer holds and the size; nothing for an entry that is no regular file
// or is missing, and nothing in a directory that could not be held.
struct ReadStartCase {
  const char* name;
  std::size_t buffer;
  std::optional<std::pair<std::size_t, std::uint64_t>> expected;   // bytes read, size
};

class PlatformDirectoryReadStart : public PlatformFile, public ::testing::WithParamInterface<ReadStartCase> {};

TEST_P(PlatformDirectoryReadStart, GivesTheFirstBytesAndTheSize) {
  const ReadStartCase& c = GetParam();
  std::filesystem::create_directories(path("d"));
  writeFile(path("d/hundred"), std::string(100, 'x'));
  writeFile(path("d/empty"), "");
  std::filesystem::create_directories(path("d/sub"));
#ifdef _WIN32
  if (std::string_view(c.name) == "link" || std::string_view(c.name) == "fifo")
    GTEST_SKIP() << "needs symbolic links and FIFOs (POSIX only)";
#else
  std::filesystem::create_symlink(path("d/hundred"), path("d/link"));
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {path("d/fifo")}, path("d")).exitCode, 0);
#endif
  const platform::Directory directory = platform::Directory::open(path("d"));
  std::vector<unsigned char> buffer(c.buffer);
  const std::optional<platform::Directory::FileStart> start = directory.readStart(c.name, buffer);
  ASSERT_EQ(start.has_value(), c.expected.has_value());
  if (!start) return;
  EXPECT_EQ(start->bytesRead, c.expected->first);
  EXPECT_EQ(start->size, c.expected->second);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(start->bytesRead)),
            std::string(start->bytesRead, 'x'));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PlatformDirectoryReadStart,
    ::testing::Values(ReadStartCase{"hundred", 64, std::pair<std::size_t, std::uint64_t>{64, 100}},
                      ReadStartCase{"hundred", 564, std::pair<std::size_t, std::uint64_t>{100, 100}},
                      ReadStartCase{"empty", 564, std::pair<std::size_t, std::uint64_t>{0, 0}},
                      // A link is followed, as opening the file by name follows it.
                      ReadStartCase{"link", 564, std::pair<std::size_t, std::uint64_t>{100, 100}},
                      ReadStartCase{"sub", 564, std::nullopt},
                      // A named pipe is neither waited on nor read.
                      ReadStartCase{"fifo", 564, std::nullopt},
                      ReadStartCase{"missing", 564, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name) + "_" + std::to_string(info.param.buffer); });

#ifdef _WIN32
// A device name in the directory is the device: neither waited on nor read.
INSTANTIATE_TEST_SUITE_P(Devices, PlatformDirectoryReadStart,
                         ::testing::Values(ReadStartCase{"NUL", 564, std::nullopt},
                                           ReadStartCase{"nul", 564, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

TEST_F(PlatformFile, DirectoryNotHeldReadsAndQueriesNothing) {
  const platform::Directory missing = platform::Directory::open(path("no/such/dir"));
  std::vector<unsigned char> buffer(16);
  EXPECT_EQ(missing.readStart("f", buffer), std::nullopt);
  EXPECT_EQ(missing.entryStatus("f"), std::nullopt);
}

// The status of an entry by name, links not followed.
TEST_F(PlatformFile, EntryStatusTellsFilesLinksAndDirectories) {
#ifdef _WIN32
  GTEST_SKIP() << "needs symbolic links (POSIX only)";
#endif
  std::filesystem::create_directories(path("d"));
  writeFile(path("d/f"), "12345");
  std::filesystem::create_symlink(path("d/f"), path("d/link"));
  std::filesystem::create_directories(path("d/sub"));
  const platform::Directory directory = platform::Directory::open(path("d"));
  const std::optional<platform::FileInfo> file = directory.entryStatus("f");
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(file->isRegular);
  EXPECT_EQ(file->size, 5u);
  const std::optional<platform::FileInfo> link = directory.entryStatus("link");
  ASSERT_TRUE(link.has_value());
  EXPECT_TRUE(link->isSymlink);
  EXPECT_FALSE(link->isRegular);
  const std::optional<platform::FileInfo> sub = directory.entryStatus("sub");
  ASSERT_TRUE(sub.has_value());
  EXPECT_TRUE(sub->isDirectory);
  EXPECT_EQ(directory.entryStatus("missing"), std::nullopt);
}

// A hook steers the reads of a held directory as it steers a File's: each
// step of readStart (Open, Stat, Read, Close) and the status query of an
// entry (Stat) is told the entry's full path, and a fault on it makes the
// step give nothing.
struct DirectoryFaultCase {
  const char* name;
  platform::SysOp op;
  bool readStartFails;
  bool entryStatusFails;
};

class PlatformDirectoryFault : public PlatformFile, public ::testing::WithParamInterface<DirectoryFaultCase> {};

TEST_P(PlatformDirectoryFault, HookMakesTheStepFailForThatEntryAlone) {
  const DirectoryFaultCase& c = GetParam();
  std::filesystem::create_directories(path("d"));
  writeFile(path("d/f"), std::string(10, 'x'));
  writeFile(path("d/g"), std::string(10, 'x'));
  const platform::Directory directory = platform::Directory::open(path("d"));
  std::vector<std::string> seen;
  platform::ScopedFault fault([&](platform::SysOp op, const std::string& file) {
    seen.push_back(file);
    platform::Fault f;
    if (op == c.op && file == platform::joinPath(path("d"), "f")) f.error = platform::err::io;
    return f;
  });
  std::vector<unsigned char> buffer(16);
  EXPECT_EQ(directory.readStart("f", buffer).has_value(), !c.readStartFails);
  EXPECT_EQ(directory.entryStatus("f").has_value(), !c.entryStatusFails);
  EXPECT_TRUE(directory.readStart("g", buffer).has_value());
  EXPECT_TRUE(directory.entryStatus("g").has_value());
  EXPECT_NE(std::find(seen.begin(), seen.end(), platform::joinPath(path("d"), "f")), seen.end());
}

INSTANTIATE_TEST_SUITE_P(Steps, PlatformDirectoryFault,
                         ::testing::Values(DirectoryFaultCase{"Open", platform::SysOp::Open, true, false},
                                           DirectoryFaultCase{"Stat", platform::SysOp::Stat, true, true},
                                           DirectoryFaultCase{"Read", platform::SysOp::Read, true, false},
                                           DirectoryFaultCase{"Close", platform::SysOp::Close, true, false},
                                           DirectoryFaultCase{"Write", platform::SysOp::Write, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A read the hook cuts short gives the bytes of that one read.
TEST_F(PlatformFile, ReadStartUnderACutReadGivesTheShorterStart) {
  std::filesystem::create_directories(path("d"));
  writeFile(path("d/f"), std::string(100, 'x'));
  const platform::Directory directory = platform::Directory::open(path("d"));
  platform::ScopedFault fault(testsupport::cutEvery(platform::SysOp::Read, 7));
  std::vector<unsigned char> buffer(64);
  const std::optional<platform::Directory::FileStart> start = directory.readStart("f", buffer);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->bytesRead, 7u);
  EXPECT_EQ(start->size, 100u);
}

// A directory the hook refuses to hold is a directory whose entries all fail
// with the hook's error.
TEST_F(PlatformFile, DirectoryRefusedByTheHookFailsEveryOpenWithItsError) {
  std::filesystem::create_directories(path("d"));
  writeFile(path("d/f"), "x");
  std::optional<platform::Directory> directory;
  {
    platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::DirectoryOpen, platform::err::accessDenied));
    directory = platform::Directory::open(path("d"));
  }
  EXPECT_FALSE(directory->openFile("f", OpenMode::ReadBinary, path("d/f")).isOpen());
  EXPECT_EQ(platform::lastErrorKind(), platform::err::accessDenied);
  std::vector<unsigned char> buffer(4);
  EXPECT_EQ(directory->readStart("f", buffer), std::nullopt);
}

// The count of what the process holds open sees each file and held
// directory from its open to its close (the check that a run leaves nothing
// open stands on it).
TEST_F(PlatformFile, OpenHandleCountSeesEachFileAndDirectoryUntilClosed) {
  std::filesystem::create_directories(path("d"));
  writeFile(path("d/f"), "x");
  const std::optional<std::size_t> before = platform::openHandleCount();
  ASSERT_TRUE(before.has_value());
  {
    File file = File::open(path("d/f"), OpenMode::ReadBinary);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(platform::openHandleCount(), *before + 1);
    const platform::Directory directory = platform::Directory::open(path("d"));
    EXPECT_EQ(platform::openHandleCount(), *before + 2);
    File inside = directory.openFile("f", OpenMode::ReadBinary, path("d/f"));
    ASSERT_TRUE(inside.isOpen());
    EXPECT_EQ(platform::openHandleCount(), *before + 3);
    EXPECT_TRUE(file.close());
    EXPECT_EQ(platform::openHandleCount(), *before + 2);
  }
  EXPECT_EQ(platform::openHandleCount(), before);
}

// The listing of what the process holds open gives each file with its
// path, from its open to its close: the fuzz targets tell a run's files by
// it from the pipes the fuzzer keeps.
TEST_F(PlatformFile, OpenHandlesGiveEachFileWithItsPathUntilClosed) {
  writeFile(path("listed.txt"), "x");
  const auto holdsFile = [](const std::optional<std::vector<platform::OpenHandle>>& handles) {
    return std::count_if(handles->begin(), handles->end(), [](const platform::OpenHandle& handle) {
      return std::filesystem::path(handle.path).filename() == "listed.txt";
    });
  };
  const std::optional<std::vector<platform::OpenHandle>> before = platform::openHandles();
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(holdsFile(before), 0);
  {
    File file = File::open(path("listed.txt"), OpenMode::ReadBinary);
    ASSERT_TRUE(file.isOpen());
    const std::optional<std::vector<platform::OpenHandle>> open = platform::openHandles();
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->size(), before->size() + 1);
    EXPECT_EQ(holdsFile(open), 1);
    for (const platform::OpenHandle& handle : *open) {
      if (std::filesystem::path(handle.path).filename() == "listed.txt") {
        EXPECT_TRUE(std::filesystem::equivalent(handle.path, path("listed.txt")));
      }
    }
  }
  EXPECT_EQ(holdsFile(platform::openHandles()), 0);
}

}  // namespace
