#include "platform/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/faults.h"
#include "tools/testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Whether the test runs with rights that write any file (the permission
// bits then refuse nothing, and the system opens any file for writing).
bool writesAnyFile(const std::string& directory) {
  const std::string probe = directory + "/probe";
  testsupport::writeFile(probe, "");
  fs::permissions(probe, fs::perms::owner_read);
  const bool opened = std::ofstream(probe, std::ios::app).is_open();
  fs::permissions(probe, fs::perms::owner_all);
  fs::remove(probe);
  return opened;
}

class PlatformReport : public testsupport::TempDirTest {
 protected:
  // The names of the test directory, so that a test can tell that nothing
  // was left behind.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// ---------------------------------------------------------------------------
// The creation rule: an output that could not be put in place is refused at
// its open, with the reason recorded, and nothing is created.

struct RefusedCase {
  const char* name;
  // Plants what stands in the way in the directory `dir` (that of the
  // output `out`); false when the case cannot be made here.
  std::function<bool(const std::string& dir, const std::string& out)> plant;
  platform::ErrorKind error;
  std::vector<std::string> left;   // the entries of the directory afterwards
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class PlatformReportRefused : public PlatformReport, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(PlatformReportRefused, OpenFailsWithTheReasonAndCreatesNothing) {
  const RefusedCase& c = GetParam();
#ifdef _WIN32
  if (std::string_view(c.name) == "a_fifo") GTEST_SKIP() << "needs FIFOs (POSIX only)";
#endif
  const std::string out = path("out/report.txt");
  testsupport::makeDirectories(path("out"));
  if (!c.plant(path("out"), out)) GTEST_SKIP() << "the case cannot be made with these rights";
  platform::ReportWriter w;
  platform::setLastError(0);
  EXPECT_FALSE(w.open(out));
  EXPECT_FALSE(w.isOpen());
  EXPECT_TRUE(w.failed());
  EXPECT_EQ(w.error().kind, c.error);
  EXPECT_EQ(platform::lastErrorKind(), c.error);
  EXPECT_FALSE(w.write("text\n"));
  EXPECT_FALSE(w.commit());
  std::vector<std::string> left;
  if (fs::exists(path("out"))) {
    fs::permissions(path("out"), fs::perms::owner_all);
    for (const auto& entry : fs::directory_iterator(path("out"))) left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformReportRefused,
    ::testing::Values(
        RefusedCase{"a_directory",
                    [](const std::string&, const std::string& out) {
                      testsupport::makeDirectories(out);
                      return true;
                    },
                    platform::err::accessDenied, {"report.txt"}},
        RefusedCase{"a_fifo",
                    [](const std::string& dir, const std::string& out) {
                      return testsupport::runProgram("/usr/bin/mkfifo", {out}, dir).exitCode == 0;
                    },
                    platform::err::accessDenied, {"report.txt"}},
        RefusedCase{"a_read_only_file",
                    [](const std::string& dir, const std::string& out) {
                      testsupport::writeFile(out, "earlier");
                      fs::permissions(out, fs::perms::owner_read | fs::perms::group_read);
                      return !writesAnyFile(dir);
                    },
                    platform::err::accessDenied, {"report.txt"}},
        RefusedCase{"an_unwritable_directory",
                    [](const std::string& dir, const std::string&) {
                      const bool anyFile = writesAnyFile(dir);
                      fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
                      return !anyFile;
                    },
                    platform::err::accessDenied, {}},
        RefusedCase{"a_missing_directory",
                    [](const std::string& dir, const std::string&) {
                      fs::remove(dir);
                      return true;
                    },
                    platform::err::notFound, {}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(PlatformReport, ADeviceUnderTheFinalNameIsRefusedAndNeverOpened) {
  platform::ReportWriter w;
  EXPECT_FALSE(w.open("/dev/null"));
  EXPECT_EQ(w.error().kind, platform::err::accessDenied);
}

#ifdef _WIN32
// Device names, in any directory, are devices on Windows.
TEST_F(PlatformReport, ADeviceNameUnderTheFinalNameIsRefused) {
  for (const std::string& device : {std::string("NUL"), std::string("nul"), platform::joinPath(dir_.path(), "NUL")}) {
    platform::ReportWriter w;
    EXPECT_FALSE(w.open(device)) << device;
    EXPECT_EQ(w.error().kind, platform::err::accessDenied) << device;
    platform::ReportWriter appended;
    EXPECT_FALSE(appended.openAppend(device)) << device;
    EXPECT_EQ(appended.error().kind, platform::err::accessDenied) << device;
  }
}

// An output that another opener holds without sharing cannot be replaced:
// it is refused at its open and left as it was.
TEST_F(PlatformReport, AnOutputHeldWithoutSharingIsRefused) {
  testsupport::writeFile(path("held.txt"), "earlier");
  platform::File exclusive = platform::File::openUnshared(path("held.txt"));
  ASSERT_TRUE(exclusive.isOpen());
  platform::ReportWriter w;
  EXPECT_FALSE(w.open(path("held.txt")));
  EXPECT_EQ(w.error().kind, platform::err::accessDenied);
  platform::ReportWriter appended;
  EXPECT_FALSE(appended.openAppend(path("held.txt")));
  EXPECT_EQ(appended.error().kind, platform::err::accessDenied);
  ASSERT_TRUE(exclusive.close());
  EXPECT_EQ(testsupport::readFile(path("held.txt")), "earlier");
  EXPECT_EQ(entries(), std::vector<std::string>{"held.txt"});
}
#endif

// ---------------------------------------------------------------------------
// The temporary file: always a new one, never a file that is there.

struct TemporaryCase {
  const char* name;
  bool directory;   // what is under "<name>.tmp": a directory, else a file
};

void PrintTo(const TemporaryCase& c, std::ostream* os) { *os << c.name; }

class PlatformReportTemporary : public PlatformReport, public ::testing::WithParamInterface<TemporaryCase> {};

TEST_P(PlatformReportTemporary, AnExistingTemporaryNameIsLeftAloneAndAnotherTaken) {
  if (GetParam().directory) testsupport::makeDirectories(path("list.txt.tmp"));
  else testsupport::writeFile(path("list.txt.tmp"), "the user's own file");
  platform::ReportWriter w;
  ASSERT_TRUE(w.open(path("list.txt")));
  EXPECT_NE(w.temporaryPath(), path("list.txt.tmp"));
  ASSERT_TRUE(w.write("one\n"));
  ASSERT_TRUE(w.commit());
  EXPECT_EQ(testsupport::readFile(path("list.txt")), "one\r\n");
  if (GetParam().directory) EXPECT_TRUE(fs::is_directory(path("list.txt.tmp")));
  else EXPECT_EQ(testsupport::readFile(path("list.txt.tmp")), "the user's own file");
  EXPECT_EQ(entries(), (std::vector<std::string>{"list.txt", "list.txt.tmp"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlatformReportTemporary,
                         ::testing::Values(TemporaryCase{"a_file", false}, TemporaryCase{"a_directory", true}),
                         [](const ::testing::TestParamInfo<TemporaryCase>& info) {
                           return std::string(info.param.name);
                         });

// A temporary file left behind by an earlier run (readable by everyone)
// never lends its permissions to an owner-only report.
TEST_F(PlatformReport, AnOwnerOnlyReportNeverInheritsALeftOverTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << "needs permission bits (POSIX only)";
#endif
  testsupport::writeFile(path("batch.tmp"), "left over\r\n");
  fs::permissions(path("batch.tmp"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  platform::ReportWriter report;
  ASSERT_TRUE(report.open(path("batch"), platform::FileAccess::OwnerOnly));
  const fs::perms others = fs::perms::group_all | fs::perms::others_all;
  EXPECT_EQ(fs::status(report.temporaryPath()).permissions() & others, fs::perms::none);
  ASSERT_TRUE(report.write("secret\n"));
  ASSERT_TRUE(report.commit());
  EXPECT_EQ(fs::status(path("batch")).permissions() & others, fs::perms::none);
  EXPECT_EQ(testsupport::readFile(path("batch")), "secret\r\n");
  EXPECT_EQ(testsupport::readFile(path("batch.tmp")), "left over\r\n");
}

// A replaced file's permissions carry over to the file that replaces it; an
// owner-only output never gives the replaced file's wider rights to others.
TEST_F(PlatformReport, AReplacedFileKeepsItsPermissions) {
#ifdef _WIN32
  GTEST_SKIP() << "needs permission bits (POSIX only)";
#endif
  const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
  const struct {
    const char* name;
    fs::perms earlier;
    platform::FileAccess access;
    fs::perms kept;
  } rows[] = {
      {"restricted report", rw, platform::FileAccess::ReadableByEveryone, rw},
      {"group's report", rw | fs::perms::group_read, platform::FileAccess::ReadableByEveryone, rw | fs::perms::group_read},
      {"wider report", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read,
       platform::FileAccess::ReadableByEveryone, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read},
      {"owner-only batch over a readable file", rw | fs::perms::group_read | fs::perms::others_read,
       platform::FileAccess::OwnerOnly, rw},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::writeFile(path("report"), "earlier\r\n");
    fs::permissions(path("report"), row.earlier);
    platform::ReportWriter w;
    ASSERT_TRUE(w.open(path("report"), row.access));
    ASSERT_TRUE(w.write("new\n"));
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(testsupport::readFile(path("report")), "new\r\n");
    EXPECT_EQ(fs::status(path("report")).permissions() & fs::perms::all, row.kept);
  }
}

// close() ends the writing and leaves the file aside; only commit() puts it
// in place, and a writer dropped after close() leaves the earlier file and
// cuts an append back.
TEST_F(PlatformReport, AClosedFileGoesInPlaceOnlyAtItsCommit) {
  testsupport::writeFile(path("report"), "earlier\r\n");
  testsupport::writeFile(path("tot"), "one\r\n");
  // A report and an append, both written and closed; committed or dropped.
  const auto run = [this](const char* text, bool commit) {
    platform::ReportWriter report;
    platform::ReportWriter tot;
    ASSERT_TRUE(report.open(path("report")));
    ASSERT_TRUE(tot.openAppend(path("tot")));
    ASSERT_TRUE(report.write(text));
    ASSERT_TRUE(tot.write("two\n"));
    ASSERT_TRUE(report.close());
    ASSERT_TRUE(tot.close());
    EXPECT_EQ(testsupport::readFile(path("report")), "earlier\r\n");
    if (!commit) return;
    ASSERT_TRUE(report.commit());
    ASSERT_TRUE(tot.commit());
  };
  run("dropped\n", false);
  EXPECT_EQ(testsupport::readFile(path("report")), "earlier\r\n");
  EXPECT_EQ(testsupport::readFile(path("tot")), "one\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"report", "tot"}));

  run("kept\n", true);
  EXPECT_EQ(testsupport::readFile(path("report")), "kept\r\n");
  EXPECT_EQ(testsupport::readFile(path("tot")), "one\r\ntwo\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"report", "tot"}));
}

// An earlier output is removed when it is a file or a link (not what the
// link names); anything else under its name is left for the open to refuse.
TEST_F(PlatformReport, OnlyAnEarlierFileOrLinkIsRemoved) {
  testsupport::writeFile(path("file"), "earlier");
  platform::removeEarlierOutput(path("file"));
  EXPECT_FALSE(testsupport::pathExists(path("file")));
  testsupport::makeDirectories(path("dir"));
  platform::removeEarlierOutput(path("dir"));
  EXPECT_TRUE(fs::is_directory(path("dir")));
#ifndef _WIN32
  testsupport::writeFile(path("target"), "kept");
  fs::create_symlink("target", path("link"));
  platform::removeEarlierOutput(path("link"));
  EXPECT_FALSE(fs::is_symlink(path("link")));
  EXPECT_EQ(testsupport::readFile(path("target")), "kept");
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {path("fifo")}, dir_.path()).exitCode, 0);
  platform::removeEarlierOutput(path("fifo"));
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
  platform::ReportWriter w;
  EXPECT_FALSE(w.open(path("fifo")));
#endif
}

// ---------------------------------------------------------------------------
// Writing: text gathered, each "\n" as CR LF, put in place whole.

TEST_F(PlatformReport, TextAndTextWithItsOwnLineEndsGoOutInOrder) {
  platform::ReportWriter w;
  ASSERT_TRUE(w.open(path("r")));
  ASSERT_TRUE(w.write("a\n"));
  ASSERT_TRUE(w.writeAsIs("b\r\nc\rd\r\n"));
  ASSERT_TRUE(w.write("e\n\nf"));
  ASSERT_TRUE(w.commit());
  EXPECT_FALSE(w.isOpen());
  EXPECT_EQ(testsupport::readFile(path("r")), "a\r\nb\r\nc\rd\r\ne\r\n\r\nf");
  EXPECT_EQ(entries(), (std::vector<std::string>{"r"}));
}

// Text is handed to the system a piece at a time, not a write at a time.
TEST_F(PlatformReport, TextIsWrittenInPiecesOfTheGivenSize) {
  int writes = 0;
  {
    platform::ReportWriter w(64);
    ASSERT_TRUE(w.open(path("r")));
    platform::ScopedFault count([&writes](platform::SysOp op, const std::string&) {
      if (op == platform::SysOp::Write) ++writes;
      return platform::Fault{};
    });
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(w.write("01234567\n"));   // 10 bytes each once written
    ASSERT_TRUE(w.commit());
  }
  EXPECT_EQ(writes, 1000 / 70 + 1);
  EXPECT_EQ(testsupport::readFile(path("r")).size(), 1000U);
}

TEST_F(PlatformReport, AReportIsRenamedIntoPlaceOnlyWhenComplete) {
  testsupport::writeFile(path("report"), "earlier\r\n");
  platform::ReportWriter w(4);
  ASSERT_TRUE(w.open(path("report")));
  ASSERT_TRUE(w.write("new and longer\n"));
  // Until the commit the earlier report stands under its name.
  EXPECT_EQ(testsupport::readFile(path("report")), "earlier\r\n");
  ASSERT_TRUE(w.commit());
  EXPECT_EQ(testsupport::readFile(path("report")), "new and longer\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"report"}));
}

// A relative name is put in place in the directory of the open, though the
// program changes its directory while it writes.
TEST_F(PlatformReport, ARelativeNameLandsInTheDirectoryOfTheOpen) {
  testsupport::makeDirectories(path("start"));
  testsupport::makeDirectories(path("elsewhere"));
  const std::string saved = platform::currentDirectory().value();
  ASSERT_TRUE(platform::changeDirectory(path("start")));
  platform::ReportWriter w;
  const bool opened = w.open("report.log");
  platform::changeDirectory(path("elsewhere"));
  const bool committed = opened && w.write("x\n") && w.commit();
  platform::changeDirectory(saved);
  ASSERT_TRUE(committed);
  EXPECT_EQ(testsupport::readFile(path("start/report.log")), "x\r\n");
  EXPECT_FALSE(testsupport::pathExists(path("elsewhere/report.log")));
}

// ---------------------------------------------------------------------------
// Failures: the first one is remembered, later writes do nothing, and no
// part of the report ever stands under its name.

struct FailureCase {
  const char* name;
  std::function<platform::FaultHook()> hook;
  platform::ErrorKind error;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PlatformReportFailure : public PlatformReport, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PlatformReportFailure, AFailedReportLeavesTheEarlierOneAndNoTemporaryFile) {
  const FailureCase& c = GetParam();
  testsupport::writeFile(path("report"), "earlier\r\n");
  platform::ReportWriter w(16);
  ASSERT_TRUE(w.open(path("report")));
  ASSERT_TRUE(w.write("first line\n"));   // gathered only
  {
    platform::ScopedFault fault(c.hook());
    w.write("second line\nthird line\n");
    w.flush();
    EXPECT_FALSE(w.commit());
  }
  EXPECT_TRUE(w.failed());
  EXPECT_EQ(w.error().kind, c.error);
  // A commit after the failure fails again and changes nothing.
  EXPECT_FALSE(w.write("more\n"));
  EXPECT_FALSE(w.commit());
  EXPECT_EQ(testsupport::readFile(path("report")), "earlier\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"report"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformReportFailure,
    ::testing::Values(
        FailureCase{"write_fails", [] { return testsupport::failEvery(platform::SysOp::Write, platform::err::noSpace); },
                    platform::err::noSpace},
        FailureCase{"write_stalls", [] { return testsupport::writesStallAfter(5); }, platform::err::noSpace},
        FailureCase{"write_fails_with_io", [] { return testsupport::failEvery(platform::SysOp::Write, platform::err::io); },
                    platform::err::io},
        FailureCase{"close_fails", [] { return testsupport::failEvery(platform::SysOp::Close, platform::err::io); },
                    platform::err::io},
        FailureCase{"rename_fails",
                    [] { return testsupport::failEvery(platform::SysOp::Move, platform::err::accessDenied); },
                    platform::err::accessDenied}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(PlatformReport, ShortWritesAreCarriedOnUntilEveryByteIsStored) {
  platform::ReportWriter w(8);
  ASSERT_TRUE(w.open(path("r")));
  {
    platform::ScopedFault fault(testsupport::cutEvery(platform::SysOp::Write, 3));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(w.write("line\n"));
    ASSERT_TRUE(w.commit());
  }
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "line\r\n";
  EXPECT_EQ(testsupport::readFile(path("r")), expected);
}

// The first failed piece is told in the bytes it was given, before its line
// ends became CR LF; a later write is not even tried.
TEST_F(PlatformReport, TheFailedPieceIsCountedInTheBytesItWasGiven) {
  platform::ReportWriter w(10);
  ASSERT_TRUE(w.open(path("r")));
  int writes = 0;
  platform::ScopedFault fault([&writes](platform::SysOp op, const std::string&) {
    platform::Fault f;
    if (op == platform::SysOp::Write && ++writes >= 2) f.error = platform::err::noSpace;
    return f;
  });
  ASSERT_TRUE(w.write("abcdefghij"));    // the first piece: written
  EXPECT_FALSE(w.write("ab\ncd\nef\n"));   // 12 bytes once written: fails
  EXPECT_EQ(w.failedWriteSize(), 9U);
  EXPECT_FALSE(w.write("0123456789abc"));
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(w.failedWriteSize(), 9U);
}

TEST_F(PlatformReport, DiscardLeavesTheEarlierFileAndRemovesTheTemporaryOne) {
  testsupport::writeFile(path("report"), "earlier\r\n");
  {
    platform::ReportWriter w(4);
    ASSERT_TRUE(w.open(path("report")));
    ASSERT_TRUE(w.write("abandoned\n"));
    w.discard();
    EXPECT_FALSE(w.commit());
  }
  {
    platform::ReportWriter dropped;   // never committed
    ASSERT_TRUE(dropped.open(path("report")));
    ASSERT_TRUE(dropped.write("abandoned\n"));
  }
  EXPECT_EQ(testsupport::readFile(path("report")), "earlier\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"report"}));

  platform::ReportWriter batch;
  ASSERT_TRUE(batch.open(path("report")));
  batch.discardAndRemoveEarlier();
  EXPECT_TRUE(entries().empty());
}

// ---------------------------------------------------------------------------
// Appending in place.

TEST_F(PlatformReport, AnAppendAddsToTheFileOrCreatesIt) {
  platform::ReportWriter w;
  ASSERT_TRUE(w.openAppend(path("tot")));
  ASSERT_TRUE(w.write("a\nb\n"));
  ASSERT_TRUE(w.commit());
  ASSERT_TRUE(w.openAppend(path("tot")));
  ASSERT_TRUE(w.write("c\n"));
  ASSERT_TRUE(w.commit());
  EXPECT_EQ(testsupport::readFile(path("tot")), "a\r\nb\r\nc\r\n");
}

TEST_F(PlatformReport, AnAppendThatFailsOrIsDroppedIsCutBackToTheFormerLength) {
  testsupport::writeFile(path("tot"), "one\r\n");
  {
    platform::ReportWriter w(4);
    ASSERT_TRUE(w.openAppend(path("tot")));
    platform::ScopedFault fault(testsupport::writesStallAfter(3));
    EXPECT_FALSE(w.write("two and more\n"));
    EXPECT_FALSE(w.commit());
  }
  EXPECT_EQ(testsupport::readFile(path("tot")), "one\r\n");
  {
    platform::ReportWriter dropped(4);
    ASSERT_TRUE(dropped.openAppend(path("tot")));
    ASSERT_TRUE(dropped.write("written, never committed\n"));
  }
  EXPECT_EQ(testsupport::readFile(path("tot")), "one\r\n");

#ifndef _WIN32
  // A full device (POSIX only; the fault hook's stalled writes above stand
  // for a full disk on both).
  platform::ReportWriter full;
  ASSERT_TRUE(full.openAppend("/dev/full"));
  ASSERT_TRUE(full.write("x\n"));
  EXPECT_FALSE(full.flush());
  EXPECT_FALSE(full.commit());
#endif
}

// An append that fails at its write or at the close that ends it leaves no
// trace: the earlier file as it was, and no file where there was none (a
// totals file left empty would lose its column header in the next run).
TEST_F(PlatformReport, AnAppendThatFailsAtItsWriteOrCloseLeavesTheFileAsItWas) {
  const struct {
    const char* name;
    platform::SysOp failing;
    bool earlier;
  } rows[] = {
      {"write, earlier file", platform::SysOp::Write, true},
      {"close, earlier file", platform::SysOp::Close, true},
      {"write, no file", platform::SysOp::Write, false},
      {"close, no file", platform::SysOp::Close, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(path("tot"));
    if (row.earlier) testsupport::writeFile(path("tot"), "one\r\n");
    platform::ReportWriter w;
    ASSERT_TRUE(w.openAppend(path("tot")));
    ASSERT_TRUE(w.write("two\n"));
    {
      platform::ScopedFault fault(testsupport::failEvery(row.failing, platform::err::io));
      EXPECT_FALSE(w.commit());
    }
    EXPECT_EQ(w.error().kind, platform::err::io);
    if (row.earlier) {
      EXPECT_EQ(testsupport::readFile(path("tot")), "one\r\n");
    } else {
      EXPECT_FALSE(testsupport::pathExists(path("tot")));
    }
  }
}

TEST_F(PlatformReport, AnAppendToADirectoryIsRefusedAtItsOpen) {
  testsupport::makeDirectories(path("tot"));
  platform::ReportWriter w;
  EXPECT_FALSE(w.openAppend(path("tot")));
  EXPECT_EQ(w.error().kind, platform::err::accessDenied);
}

// ---------------------------------------------------------------------------

TEST_F(PlatformReport, TwoNamesOfOneFileAreTheSameFile) {
  testsupport::writeFile(path("a"), "x");
  testsupport::writeFile(path("b"), "x");
  fs::create_hard_link(path("a"), path("a2"));
  EXPECT_TRUE(platform::isSameFile(path("a"), path("a2")));
  EXPECT_FALSE(platform::isSameFile(path("a"), path("b")));
  EXPECT_FALSE(platform::isSameFile(path("a"), path("missing")));
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared directories: nothing another user left there is trusted.

namespace {

// A report whose name another user's file holds in a directory of another
// user's with the sticky bit: the rename could not replace it, so the open
// refuses it and creates nothing (run as an unprivileged user).
TEST_F(PlatformReport, AnotherUsersFileInAStickyDirectoryIsRefusedAtTheOpen) {
  const std::optional<std::string> directory = testsupport::othersStickyDirectory();
  if (!directory) GTEST_SKIP() << testsupport::sharedDirectoryNeeded();
  const std::string out = *directory + "/platform-report.txt";
  ASSERT_TRUE(testsupport::plantOthersFile(*directory, "platform-report.txt"));
  const std::string before = testsupport::readFile(out);
  platform::ReportWriter w;
  EXPECT_FALSE(w.open(out));
  EXPECT_EQ(w.error().kind, platform::err::accessDenied);
  EXPECT_FALSE(w.commit());
  EXPECT_EQ(testsupport::readFile(out), before);
  for (const auto& entry : fs::directory_iterator(*directory))
    EXPECT_EQ(entry.path().filename().string().find("platform-report.txt."), std::string::npos) << entry.path();
}

// An append follows a link under its name only when the link is the user's
// or root's: another user's link to a file the user may write is refused,
// and the file is left as it was (run as root).
TEST_F(PlatformReport, AnAppendFollowsNoLinkOfAnotherUsers) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("owners of symbolic links");
  testsupport::writeFile(path("kept.txt"), "kept\n");
  fs::create_symlink(path("kept.txt"), path("others.tot"));
  fs::create_symlink(path("kept.txt"), path("own.tot"));
  if (!testsupport::giveToNobody(path("others.tot"))) GTEST_SKIP() << "needs root, to give a link to another user";
  platform::ReportWriter others;
  EXPECT_FALSE(others.openAppend(path("others.tot")));
  EXPECT_EQ(others.error().kind, platform::err::accessDenied);
  EXPECT_EQ(testsupport::readFile(path("kept.txt")), "kept\n");
  platform::ReportWriter own;
  ASSERT_TRUE(own.openAppend(path("own.tot")));
  EXPECT_TRUE(own.write("row\n"));
  EXPECT_TRUE(own.commit());
  EXPECT_EQ(testsupport::readFile(path("kept.txt")), "kept\nrow\r\n");
  EXPECT_TRUE(fs::is_symlink(path("others.tot")));
}

// A report that replaces another user's file takes neither its mode nor its
// group: a batch left at 0666 for root's run to replace is not written
// readable and writable by all (run as root).
TEST_F(PlatformReport, AFileOfAnotherUsersLendsNeitherModeNorGroup) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("owners and modes");
  platform::ReportWriter fresh;
  ASSERT_TRUE(fresh.open(path("fresh.bar")));
  ASSERT_TRUE(fresh.commit());
  testsupport::writeFile(path("planted.bar"), "planted");
  fs::permissions(path("planted.bar"), fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                           ~fs::perms::others_exec);
  if (!testsupport::giveToNobody(path("planted.bar"))) GTEST_SKIP() << "needs root, to give a file to another user";
  platform::ReportWriter w;
  ASSERT_TRUE(w.open(path("planted.bar")));
  ASSERT_TRUE(w.write("ss purge\n"));
  ASSERT_TRUE(w.commit());
  EXPECT_EQ(testsupport::modeAndOwners(path("planted.bar")), testsupport::modeAndOwners(path("fresh.bar")));
}

struct OwnBytesCase {
  const char* name;
  bool closedFirst;   // the append was closed before it was dropped
};

void PrintTo(const OwnBytesCase& c, std::ostream* os) { *os << c.name; }

class PlatformReportOwnBytes : public PlatformReport, public ::testing::WithParamInterface<OwnBytesCase> {};

// A totals file that several runs append to: the run whose append fails
// takes back its own rows and only those; what another run appended
// after and between them stays, in its order.
TEST_P(PlatformReportOwnBytes, AFailedAppendTakesBackOnlyItsOwnBytes) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("appends at the end of the file at each write");
  const std::string totals = path("physical.tot");
  testsupport::writeFile(totals, "earlier\n");
  const auto otherRunAppends = [&](std::string_view row) {
    platform::File other = platform::File::open(totals, platform::OpenMode::AppendText);
    ASSERT_TRUE(other.isOpen());
    ASSERT_TRUE(other.writeAsIs(row));
    ASSERT_TRUE(other.close());
  };
  platform::ReportWriter ours;
  ASSERT_TRUE(ours.openAppend(totals));
  ASSERT_TRUE(ours.writeAsIs("ours 1;"));
  ASSERT_TRUE(ours.flush());
  otherRunAppends("other 1;");
  ASSERT_TRUE(ours.writeAsIs("ours 2;"));
  ASSERT_TRUE(ours.flush());
  otherRunAppends("other 2;");
  ASSERT_TRUE(ours.writeAsIs("ours 3;"));
  if (GetParam().closedFirst) {
    ASSERT_TRUE(ours.close());
  }
  otherRunAppends("other 3;");
  ours.discard();
  EXPECT_EQ(testsupport::readFile(totals), "earlier\nother 1;other 2;other 3;");
}

INSTANTIATE_TEST_SUITE_P(Cases, PlatformReportOwnBytes,
                         ::testing::Values(OwnBytesCase{"while_open", false}, OwnBytesCase{"after_its_close", true}),
                         [](const ::testing::TestParamInfo<OwnBytesCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
