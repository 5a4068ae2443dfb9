// The walks between logical paths and physical names, on databases made by
// the fixture writer.
#include "nameresolve/namewalks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "nameresolve/olderreader.h"
#include "nameresolve/physicalnames.h"
#include "nameresolve/tests/walkfixture.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace nameresolve {
namespace {

// Runs the walks in both directions on a database written afresh for each fixture test, and tests
// path splitting and the deleted state on their own. SetUp writes the files and opens them through
// a scope object. walk() then leaves its results in trail_, physical_ and children_, and the tests
// compare these with the returned status. Parameterized classes derive from this fixture and take
// their cases from tables of expected codes and texts. The damage tests change files after the
// database is open and before the walk, so they depend on the walk reading those files itself.
class NameresolveWalks : public testsupport::TempDirTest {
 protected:
  // The files must exist before the scope opens them, so the write comes first. A failed ASSERT in
  // SetUp makes gtest skip the test body, so no walk runs on an unopened database.
  void SetUp() override {
    dir_ = path("data");
    written_ = testing::writeWalkDatabase(dir_);
    database_.emplace(dir_, diagnostics_);
    ASSERT_TRUE(database_->opened());
  }
  // Ends the scope here, before the destructors of the test and its base class run.
  void TearDown() override { database_.reset(); }

  // Runs LogicalToPhysical; the trail goes into trail_.
  InfoCodeStatus& walk(const std::string& logical) {
    // Starts with an empty trail, because a test may walk twice and the second trail would
    // otherwise be appended to the first. physical_ and children_ are handed over with whatever
    // the last walk left in them.
    trail_.str("");
    return LogicalToPhysical(physical_, children_, logical, trail_);
  }

  // Log files lie in a subdirectory named after the first letter of the physical name: "daaaaaaa"
  // gives <data directory>/d/daaaaaaa, with separators in the platform's form. Adding ".a" to the
  // result gives the project's data file.
  std::string log(const std::string& physical) const {
    return dir_ + testsupport::nativePath("/" + physical.substr(0, 1) + "/" + physical);
  }

  // A message with "<dir>" standing for the data directory, the paths below
  // it in the layer's form.
  std::string withDir(const std::string& text) const {
    // The separators are converted while the marker is still in the text, so dir_ goes in exactly
    // as the layer was given it.
    std::string message = testsupport::nativePaths(text, {"<dir>"});
    // Replaces all markers, since a message may name more than one path. The 5 is the length of
    // "<dir>". The search restarts at the beginning after each replacement, so the loop ends
    // because dir_ does not itself contain the marker.
    for (std::size_t at; (at = message.find("<dir>")) != std::string::npos;) message.replace(at, 5, dir_);
    return message;
  }

  std::string dir_;
  fixturedb::WrittenDatabase written_;
  // Declared before database_, which is given this stream, so that it is destroyed after it.
  std::ostringstream diagnostics_;
  // Optional because the scope needs the directory name, which is first known in SetUp.
  std::optional<testing::WalkDatabaseScope> database_;
  std::ostringstream trail_;
  // Output of walk(). After a failure it holds the last physical name the walk reached, or "" when
  // the logical path was rejected at once.
  std::string physical_;
  // Output of walk(): one line per child of the project in which a component was not found, and ""
  // where there was nothing to list.
  std::string children_;
};

// ---------------------------------------------------------------------------
// Splitting a path.

struct SplitCase {
  const char* name;
  std::string path;
  std::string component;
  // What is left in the path argument, which the split shortens in place.
  std::string rest;
  // False when no component stood at the front. The path can still change then: "/x" loses its
  // separator and leaves "x".
  bool taken;
};

class NameresolveSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(NameresolveSplit, TakesTheFirstComponentAndItsSeparators) {
  std::string path = GetParam().path;
  // A leftover value, so that the cases expecting "" prove that the component is overwritten even
  // when nothing is taken.
  std::string component = "old";
  // The call comes first because it changes both strings that the next two lines check.
  EXPECT_EQ(splitPathComponent(component, path), GetParam().taken);
  EXPECT_EQ(component, GetParam().component);
  EXPECT_EQ(path, GetParam().rest);
}

// Either slash separates, and a run of them counts as one: in ManySeparators the literal stands
// for Src//\/x, and all four separators go with "Src". Blanks belong to the component. The lambda
// turns the name field into the test's suffix, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Paths, NameresolveSplit,
    ::testing::Values(SplitCase{"Root", "$", "$", "", true}, SplitCase{"RootSlash", "$/", "$", "", true},
                      SplitCase{"Slashes", "$/Src/Main File.c", "$", "Src/Main File.c", true},
                      SplitCase{"Backslashes", "$\\Src\\x", "$", "Src\\x", true},
                      SplitCase{"ManySeparators", "Src//\\/x", "Src", "x", true},
                      SplitCase{"LeadingSeparator", "/x", "", "x", false}, SplitCase{"Empty", "", "", "", false},
                      SplitCase{"Blanks", "My Project/y", "My Project", "y", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Physical to logical.

struct LogicalCase {
  const char* name;
  const char* physical;
  const char* logical;
};

// The fixture already brings in ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class NameresolvePhysicalToLogical : public NameresolveWalks, public ::testing::WithParamInterface<LogicalCase> {};

TEST_P(NameresolvePhysicalToLogical, BuildsTheLogicalPath) {
  // Old content shows that the path is replaced and not appended to.
  std::string logical = "before";
  InfoCodeStatus& s = physicalToLogical(logical, GetParam().physical);
  EXPECT_EQ(s.code, 0) << s.message;
  EXPECT_EQ(logical, GetParam().logical);
  // A successful walk must leave nothing in the stream that the scope was given.
  EXPECT_EQ(diagnostics_.str(), "");
}

// The root alone keeps a trailing slash, "$/", and its name is accepted in either case. For
// iaaaaaaa the walk yields $/Old/notes.txt with code 0, although the opposite walk reports the
// same file as deleted with code 4: going upwards, the deleted flags play no part.
INSTANTIATE_TEST_SUITE_P(
    Items, NameresolvePhysicalToLogical,
    ::testing::Values(LogicalCase{"Root", "aaaaaaaa", "$/"}, LogicalCase{"RootInCapitals", "AAAAAAAA", "$/"},
                      LogicalCase{"ProjectBelowTheRoot", "baaaaaaa", "$/Src"},
                      LogicalCase{"ProjectBelowAProject", "daaaaaaa", "$/Src/Lib"},
                      LogicalCase{"ProjectWithDataFileB", "taaaaaaa", "$/Src/Lib/Deep"},
                      LogicalCase{"LongNames", "caaaaaaa", "$/Src/Main File.c"},
                      LogicalCase{"CapitalsOpenTheLowerCaseFiles", "CAAAAAAA", "$/Src/Main File.c"},
                      LogicalCase{"FileTwoLevelsDown", "eaaaaaaa", "$/Src/Lib/util.c"},
                      LogicalCase{"FileInTheRoot", "faaaaaaa", "$/readme.txt"},
                      LogicalCase{"ProjectWithBlanks", "gaaaaaaa", "$/My Project"},
                      LogicalCase{"DeletedFlagsAreNotRead", "iaaaaaaa", "$/Old/notes.txt"},
                      LogicalCase{"ParentAfterAnEmptyParentAndOtherRecords", "raaaaaaa", "$/Src/second.c"},
                      LogicalCase{"FileInADataFileB", "uaaaaaaa", "$/Src/Lib/Deep/x.c"}),
    [](const auto& info) { return std::string(info.param.name); });

// Meeting the stop offset exactly is a clean end of the search, reported as "no PF record" (-36).
// The next test has the other outcome, where the stop is stepped over and the search runs on until
// a read fails (-24).
TEST_F(NameresolveWalks, ASearchThatMeetsItsStopOffsetFindsNoParent) {
  std::string logical;
  for (const char* name : {"oaaaaaaa", "paaaaaaa"}) {
    InfoCodeStatus& s = physicalToLogical(logical, name);
    EXPECT_EQ(s.code, -36);
    EXPECT_EQ(s.message, "__getpathFileNamesForPhysical() ERROR : Unable to find PF record for " + std::string(name) +
                             " in file " + log(name));
    // A failed walk leaves an empty path, not the part built so far.
    EXPECT_EQ(logical, "");
  }
}

TEST_F(NameresolveWalks, ASearchThatStepsOverItsStopOffsetEndsAtTheEndOfTheFile) {
  std::string logical;
  InfoCodeStatus& s = physicalToLogical(logical, "qaaaaaaa");
  EXPECT_EQ(s.code, -24);
  // header 52, DH 368, filler 676, two EL records and an empty PF record of 32
  EXPECT_EQ(s.message, "__getpathFileNamesForPhysical() ERROR : Unable to read record marker from " + log("qaaaaaaa") +
                           " at offset 1192");
}

// This direction knows the physical name alone, so the message has one name and the code is -10.
// The walk from a logical path reports a missing log file as -11, with both names.
TEST_F(NameresolveWalks, AMissingLogFileIsCodeMinus10) {
  std::string logical;
  InfoCodeStatus& s = physicalToLogical(logical, "yyyyyyyy");
  EXPECT_EQ(s.code, -10);
  EXPECT_EQ(s.message,
            "__getpathFileNamesForPhysical() ERROR : Unable to open in read-mode log file " + log("yyyyyyyy"));
}

// ---------------------------------------------------------------------------
// Logical to physical.

struct WalkCase {
  const char* name;
  std::string logical;
  // Negative codes are failures. The positive codes 3 to 5 mean that the path was resolved but
  // something on it is deleted, so the physical name and the trail are still complete.
  int code;
  // On failure, the name reached so far. An unknown type or a missing log file is noticed after
  // the child's name is stored but before its trail line is printed, so this name can be one level
  // ahead of the trail.
  const char* physical;
  std::string trail;
  // May contain "<dir>", since the temporary directory is not known when the table is written;
  // withDir fills it in during the test.
  std::string message;   // "" for code 0
};

class NameresolveLogicalToPhysical : public NameresolveWalks, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(NameresolveLogicalToPhysical, ResolvesAndPrintsTheTrail) {
  const WalkCase& c = GetParam();
  InfoCodeStatus& s = walk(c.logical);
  EXPECT_EQ(s.code, c.code);
  EXPECT_EQ(physical_, c.physical);
  EXPECT_EQ(trail_.str(), c.trail);
  EXPECT_EQ(s.message, withDir(c.message));
}

// Beginnings of the expected trails. src and old are built from root, so root must be defined
// first: objects at namespace scope in one file are initialized in order. Each level below the
// first child is indented by two more blanks.
const std::string root = "\n   AAAAAAAA $";
const std::string src = root + "\n    :..baaaaaaa  Src";
// The mark is carried downwards: notes.txt below Old is printed with "[Deleted]" as well, though
// its code 4 says that the deletion lies with a parent.
const std::string old = root + "\n    :..haaaaaaa  Old  [Deleted]";

// The trail repeats the spelling of the request, as in "src" and "main file.C", not the stored
// one. The long-name case first differs from the stored name at character 38, beyond the 33 that
// are compared. In UnknownType, record # [5] counts from one: odd.bin is the fifth child of the
// root. A component below a file gives -38 like an unknown child, but the message then comes from
// LogicalToPhysical itself.
INSTANTIATE_TEST_SUITE_P(
    Paths, NameresolveLogicalToPhysical,
    ::testing::Values(
        WalkCase{"Root", "$", 0, "AAAAAAAA", root, ""}, WalkCase{"RootSlash", "$/", 0, "AAAAAAAA", root, ""},
        WalkCase{"RootSeparators", "$//\\", 0, "AAAAAAAA", root, ""},
        WalkCase{"DoubleDollar", "$$/Src", -2, "", "", "LogicalToPhysical() ERROR : Invalid logical name supplied"},
        WalkCase{"NoDollar", "Src/Main", -2, "", "", "LogicalToPhysical() ERROR : Invalid logical name supplied"},
        WalkCase{"Empty", "", -2, "", "", "LogicalToPhysical() ERROR : Invalid logical name supplied"},
        WalkCase{"File", "$/Src/Main File.c", 0, "caaaaaaa", src + "\n      :..caaaaaaa  Main File.c", ""},
        WalkCase{"BackslashesAndOtherCase", "$\\src\\main file.C", 0, "caaaaaaa",
                 root + "\n    :..baaaaaaa  src\n      :..caaaaaaa  main file.C", ""},
        WalkCase{"BlanksMatchUnderscores", "$/my project", 0, "gaaaaaaa", root + "\n    :..gaaaaaaa  my project", ""},
        WalkCase{"FirstThirtyThreeCharactersMatch", "$/A long file name that is longer than anything",
                 0, "saaaaaaa", root + "\n    :..saaaaaaa  A long file name that is longer than anything", ""},
        WalkCase{"DataFileB", "$/Src/Lib/Deep/x.c", 0, "uaaaaaaa",
                 src + "\n      :..daaaaaaa  Lib\n        :..taaaaaaa  Deep\n          :..uaaaaaaa  x.c", ""},
        WalkCase{"NotAChild", "$/Nothing", -38, "AAAAAAAA", root,
                 "__getJPRecordForChildNameFromPhysical() ERROR : Nothing is not a child of $"},
        WalkCase{"BelowAFile", "$/Src/Main File.c/x", -38, "caaaaaaa", src + "\n      :..caaaaaaa  Main File.c",
                 "LogicalToPhysical() ERROR : x is not a child of Main File.c"},
        WalkCase{"UnknownType", "$/odd.bin", -40, "maaaaaaa", root,
                 "LogicalToPhysical() ERROR : Unknown usType=[3] in JP record # [5] in <dir>/a/aaaaaaaa.a"},
        WalkCase{"DeletedFileWithoutLogFile", "$/Src/purged.c", -39, "laaaaaaa", src,
                 "LogicalToPhysical() ERROR : The purged.c project's data file <dir>/b/baaaaaaa.a indicates that "
                 "purged.c (laaaaaaa) is deleted, but laaaaaaa does not exist"},
        WalkCase{"DeletedFile", "$/Src/gone.c", 3, "kaaaaaaa", src + "\n      :..kaaaaaaa  gone.c  [Deleted]",
                 "File has been specifically deleted"},
        WalkCase{"DeletedProject", "$/Old", 4, "haaaaaaa", old,
                 "File has been logically deleted. One or more parent projects have been deleted"},
        WalkCase{"FileInADeletedProject", "$/Old/notes.txt", 4, "iaaaaaaa",
                 old + "\n      :..iaaaaaaa  notes.txt  [Deleted]",
                 "File has been logically deleted. One or more parent projects have been deleted"},
        WalkCase{"DeletedFileInADeletedProject", "$/Old/dead.c", 5, "jaaaaaaa",
                 old + "\n      :..jaaaaaaa  dead.c  [Deleted]",
                 "File has been both logically and specifically deleted"},
        WalkCase{"DeletedFileBelowADeletedProject", "$/Old/Sub/y.c", 5, "waaaaaaa",
                 old + "\n      :..vaaaaaaa  Sub  [Deleted]\n        :..waaaaaaa  y.c  [Deleted]",
                 "File has been both logically and specifically deleted"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NameresolveWalks, AMissingChildListsEveryChildInFileOrder) {
  EXPECT_EQ(walk("$/Nothing").code, -38);
  // The order is that of the records, not alphabetical. Names after an undeleted child are padded
  // to the width of "[Deleted]" so that they line up. odd.bin appears despite its unknown type,
  // and the long name is printed in full.
  EXPECT_EQ(children_,
            " baaaaaaa           Src\n"
            " faaaaaaa           readme.txt\n"
            " gaaaaaaa           My Project\n"
            " haaaaaaa [Deleted] Old\n"
            " maaaaaaa           odd.bin\n"
            " naaaaaaa           Empty\n"
            " saaaaaaa           A long file name that is longer than thirty three characters.txt\n");
}

// Having no children is not a read failure: the code is the same -38 as for a project whose
// children do not match, and just the list is empty.
TEST_F(NameresolveWalks, AProjectWithoutChildrenListsNone) {
  InfoCodeStatus& s = walk("$/Empty/x");
  EXPECT_EQ(s.code, -38);
  EXPECT_EQ(s.message, "__getJPRecordForChildNameFromPhysical() ERROR : x is not a child of Empty");
  EXPECT_EQ(children_, "");
}

TEST_F(NameresolveWalks, AComponentBelowAFileOpensNoFileOfIt) {
  // Were the file's data file read as a project's, its missing JP records
  // would give another code.
  fixturedb::truncateFile(dir_ + "/c/caaaaaaa.a", 0);
  // The DH record starts at 52, and the two bytes 360 into it become 5 in little-endian order.
  // Together with the emptied data file, a project-style read would then look for records that are
  // not there. The explicit length 2 keeps the zero byte, which would otherwise end the string.
  fixturedb::patchBytes(log("caaaaaaa"), 52 + 360, std::string("\x05\x00", 2));
  EXPECT_EQ(walk("$/Src/Main File.c/x").code, -38);
  EXPECT_EQ(children_, "");
}

TEST_F(NameresolveWalks, ChildrenListsHaveNoLengthLimit) {
  fixturedb::Database db;
  for (int i = 0; i < 200; ++i) db.addFile(fixturedb::kRoot, "file number " + std::to_string(i) + ".txt", 0);
  fixturedb::writeDatabase(db, path("many"));
  // Moves the layer from the fixture's database to the new one; the directory is set before its
  // names file is opened. dir_ still names the first database, so log() and withDir() do not fit
  // the rest of this test.
  setDataDirectory(path("many"));
  ASSERT_TRUE(openNamesDat(fixturedb::namesFilePath(path("many"))));
  EXPECT_EQ(walk("$/none").code, -38);
  EXPECT_EQ(std::count(children_.begin(), children_.end(), '\n'), 200);
  // Two blanks, the 19 characters of "file number 199.txt" and the newline make 22. The last child
  // written must also be the last one listed, so nothing was cut from the end.
  EXPECT_EQ(children_.substr(children_.size() - 22), "  file number 199.txt\n");
}

// Each damaged record is a failed read of its kind, never a path made from
// its bytes.
struct DamageCase {
  const char* name;
  std::string file;        // relative to the data directory
  // Counted from the start of the file; it serves both the patch and the cut.
  std::uint64_t offset;
  std::string bytes;       // patched in; empty: the file is cut to `offset`
  std::string item;        // a logical path, or the physical name that physicalToLogical gets
  int code;
  std::string message;
};

class NameresolveDamagedWalk : public NameresolveWalks, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(NameresolveDamagedWalk, FailsWithTheWalksCode) {
  const DamageCase& c = GetParam();
  // The database has been open since SetUp, so the damage is seen because the walk reads these
  // files when it needs them.
  if (c.bytes.empty()) fixturedb::truncateFile(dir_ + "/" + c.file, c.offset);
  else fixturedb::patchBytes(dir_ + "/" + c.file, c.offset, c.bytes);
  std::string logical;
  // Physical names consist of letters, so a leading '$' is enough to tell a logical path and to
  // choose the direction.
  InfoCodeStatus& s = c.item[0] == '$' ? walk(c.item) : physicalToLogical(logical, c.item);
  EXPECT_EQ(s.code, c.code);
  EXPECT_EQ(s.message, withDir(c.message));
}

// JP records are 64 bytes apart, with the type at byte 4. A cut at 64 * 3 + 10 = 202 leaves three
// whole records, so the search for "Nothing" fails at 192. readme.txt is the second child, so its
// search passes the first record and fails at 64. A bad DH record gives -34 on the way down and
// -33 on the way up. Strings with zero bytes are given an explicit length.
INSTANTIATE_TEST_SUITE_P(
    Records, NameresolveDamagedWalk,
    ::testing::Values(
        DamageCase{"ChildNameNotEightLetters", "a/aaaaaaaa.a", 54, std::string("baaa/../", 8), "$/Src/x", -37,
                   "__getJPRecordForChildNameFromPhysical() ERROR : Unable to read JP record from file "
                   "<dir>/a/aaaaaaaa.a at offset 0"},
        DamageCase{"RecordOfAnotherTypeInTheDataFile", "a/aaaaaaaa.a", 64 + 4, "PF", "$/readme.txt", -37,
                   "__getJPRecordForChildNameFromPhysical() ERROR : Unable to read JP record from file "
                   "<dir>/a/aaaaaaaa.a at offset 64"},
        DamageCase{"DataFileShorterThanItsJpCount", "a/aaaaaaaa.a", 64 * 3 + 10, "", "$/Nothing", -37,
                   "__getJPRecordForChildNameFromPhysical() ERROR : Unable to read JP record from file "
                   "<dir>/a/aaaaaaaa.a at offset 192"},
        DamageCase{"DataFileLetterNotAOrB", "b/baaaaaaa", 52 + 55, "c", "$/Src/gone.c", -34,
                   "__getJPRecordForChildNameFromPhysical() ERROR : Unable to read DH record from file Src "
                   "(<dir>/b/baaaaaaa) at offset 52"},
        DamageCase{"LogFileCutInItsDh", "b/baaaaaaa", 100, "", "$/Src/gone.c", -34,
                   "__getJPRecordForChildNameFromPhysical() ERROR : Unable to read DH record from file Src "
                   "(<dir>/b/baaaaaaa) at offset 52"},
        // A DataLen of 100 makes a DH record too short for its JP count, and
        // one of 40 a JP record too short for its child's name: fields are
        // read within the record's own length, never from the bytes behind it.
        DamageCase{"DhRecordTooShortForItsFields", "b/baaaaaaa", 52, std::string("\x64\x00\x00\x00", 4),
                   "$/Src/gone.c", -34,
                   "__getJPRecordForChildNameFromPhysical() ERROR : Unable to read DH record from file Src "
                   "(<dir>/b/baaaaaaa) at offset 52"},
        DamageCase{"JpRecordTooShortForItsFields", "a/aaaaaaaa.a", 0, std::string("\x28\x00\x00\x00", 4),
                   "$/Src", -37,
                   "__getJPRecordForChildNameFromPhysical() ERROR : Unable to read JP record from file "
                   "<dir>/a/aaaaaaaa.a at offset 0"},
        DamageCase{"RecordOtherThanDhAtTheStart", "b/baaaaaaa", 52 + 4, "JP", "baaaaaaa", -33,
                   "__getpathFileNamesForPhysical() ERROR : Unable to read DH record from file <dir>/b/baaaaaaa at "
                   "offset 52"},
        // The PF record of $/Src/Lib/util.c names its parent daaaaaaa at 1096 + 12.
        DamageCase{"ParentNameNotEightLetters", "e/eaaaaaaa", 1096 + 12, "d/../../", "eaaaaaaa", -35,
                   "__getpathFileNamesForPhysical() ERROR : Unable to read PF record from file <dir>/e/eaaaaaaa at "
                   "offset 1096"},
        DamageCase{"FirstRecordOfTheSearchCutShort", "e/eaaaaaaa", 1096 + 4, "", "eaaaaaaa", -35,
                   "__getpathFileNamesForPhysical() ERROR : Unable to read PF record from file <dir>/e/eaaaaaaa at "
                   "offset 1096"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NameresolveWalks, MissingLogAndDataFilesOfAProject) {
  std::remove((dir_ + "/d/daaaaaaa.a").c_str());
  InfoCodeStatus& s = walk("$/Src/Lib/util.c");
  // The log file is still there, so the walk gets as far as opening the data file.
  EXPECT_EQ(s.code, -13);
  // Checked before the next walk, because s is a reference to a status and not a copy of it.
  EXPECT_EQ(s.message, "__getJPRecordForChildNameFromPhysical() ERROR : Unable to open in read-mode data file Lib (" +
                           log("daaaaaaa") + ".a)");
  std::remove(log("daaaaaaa").c_str());
  // Both files are now gone and the code changes to -11, which shows that the log file is opened
  // before the data file.
  InfoCodeStatus& t = walk("$/Src/Lib/util.c");
  EXPECT_EQ(t.code, -11);
  EXPECT_EQ(t.message, "__getJPRecordForChildNameFromPhysical() ERROR : Unable to open in read-mode log file Lib (" +
                           log("daaaaaaa") + ")");
}

// ---------------------------------------------------------------------------
// The deleted state.

struct DeletedCase {
  bool project;
  bool file;
  int code;
};

class NameresolveDeletedState : public ::testing::TestWithParam<DeletedCase> {};

TEST_P(NameresolveDeletedState, CodeOfWhatWasDeleted) {
  DeletedState state{GetParam().project, GetParam().file};
  EXPECT_EQ(deletedStateCode(state), GetParam().code);
  // Clears whatever code an earlier test left, so that the state without deletions is seen to give
  // 0 by itself.
  resetInfoCode();
  EXPECT_EQ(setDeletedState(state).code, GetParam().code);
}

// All four combinations. The codes are not a sum of flags: the file alone gives 3, the project
// alone 4, and both give 5.
INSTANTIATE_TEST_SUITE_P(States, NameresolveDeletedState,
                         ::testing::Values(DeletedCase{false, false, 0}, DeletedCase{false, true, 3},
                                           DeletedCase{true, false, 4}, DeletedCase{true, true, 5}));

TEST(NameresolveDeletedChild, OnlyTheFlagValueOneIsDeleted) {
  DeletedState state;
  recordlib::JPRecord jp;
  jp.usType = 2;
  // 3 has its lowest bit set, so a bit test would wrongly count it as deleted; the flag is
  // compared with 1 as a whole.
  jp.deletedFlag = 3;
  noteDeletedChild(state, jp);
  EXPECT_FALSE(state.any());
  jp.deletedFlag = 1;
  noteDeletedChild(state, jp);
  EXPECT_TRUE(state.file);
  EXPECT_FALSE(state.project);
  // usType chooses which half of the state is set: 2 marks the file, 1 the project.
  jp.usType = 1;
  noteDeletedChild(state, jp);
  EXPECT_TRUE(state.project);
}

}  // namespace
}  // namespace nameresolve
