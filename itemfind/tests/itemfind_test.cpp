// itemfind on databases made by the fixture writer: whole console output and
// exit code for each input, in-process and through the built program.
#include "itemfind/itemfind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "nameresolve/tests/walkfixture.h"
#include "platform/file.h"
#include "runsupport/program.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace itemfind {
namespace {

// The run's working directory holds the database "data" (with rights.dat),
// "norights" (no rights.dat) and "nonames" (rights.dat, no names.dat).
class Itemfind : public testsupport::TempDirTest {
 protected:
  // Runs before each test in a directory of its own, so a test may damage or rename the database
  // files without affecting the others.
  void SetUp() override {
    nameresolve::testing::writeWalkDatabase(path("data"));
    testsupport::writeFile(path("data/rights.dat"), std::string(12, '\0') + "\x01");
    fixturedb::Database small;
    fixturedb::writeDatabase(small, path("norights"));
    fixturedb::writeDatabase(small, path("nonames"));
    // An empty file is enough, since the program opens rights.dat without reading it. It must
    // exist, or the run would end with 247 before it gets to names.dat.
    testsupport::writeFile(path("nonames/rights.dat"), "");
    // The database writer has created names.dat along with the rest, so it is taken away again.
    // Should that fail, the NoNamesFile case would be testing a complete database.
    ASSERT_TRUE(platform::removeFile(path("nonames/names.dat")));
  }

  // An expected console text, with the paths into the run's databases in
  // the layer's form.
  static std::string expected(const std::string& name) {
    return testsupport::nativePaths(
        testsupport::readFile(testsupport::sourcePath("itemfind/tests/expected/" + name + ".txt")),
        {"data", "norights", "nonames"});
  }
};

// One row serves both the in-process run and the run of the built program. The name becomes part
// of the test's name, so it must be unique and made of letters, digits or underscores.
struct ItemfindCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  // Rows may share a text where different inputs must give the same output, as "0", "aaaaaaaa" and
  // "xyz" do for the root.
  const char* expected;   // file name in tests/expected, without ".txt"
};

// Exit codes such as 215, 217 and 245 are 255 plus a negative status: 217 stands for -38 and 245
// for -10. The pairs around 0x309f1020ff and 208827064575 hold the limit from both sides, the same
// number in two notations. NoRightsFileBeforeABadItem fixes the order of the checks: the missing
// file is reported although the item would be refused too.
const ItemfindCase itemfindCases[] = {
    {"NoArguments", {}, 254, "usage_none"},
    {"HelpRequest", {"/?"}, 254, "usage_help"},
    {"HelpRequestH", {"-h"}, 254, "usage_help"},
    {"ThreeArguments", {"0", "data", "x"}, 254, "usage_help"},
    {"DataDirectoryMissing", {"/x"}, 254, "usage_missing_directory"},
    {"HexLargest", {"0x309f1020ff", "data"}, 0, "hex_largest"},
    {"HexCapitalPrefix", {"0X3", "data"}, 0, "hex_capital_prefix"},
    {"HexLeadingZeros", {"0x00000000000000000002", "data"}, 0, "hex_leading_zeros"},
    {"HexOnePastLargest", {"0x309f102100", "data"}, 254, "hex_exceeds"},
    {"HexOverflow", {"0x10000000000000000000000003", "data"}, 254, "hex_exceeds"},
    {"HexNegativeAsSigned", {"0xffffffffffffffff", "data"}, 254, "hex_exceeds"},
    {"DecimalLargest", {"208827064575", "data"}, 0, "decimal_largest"},
    {"DecimalOnePastLargest", {"208827064576", "data"}, 254, "decimal_exceeds"},
    {"DecimalOverflow", {"99999999999999999999999", "data"}, 254, "decimal_exceeds"},
    {"DecimalNegative", {"-1", "data"}, 254, "decimal_exceeds"},
    {"DecimalNegativeOverflow", {"-99999999999999999999999", "data"}, 254, "decimal_exceeds"},
    {"DecimalTrailingText", {"12xyz", "data"}, 0, "decimal_trailing_text"},
    {"RootNumber", {"0", "data"}, 0, "root_number"},
    {"RootPhysicalName", {"aaaaaaaa", "data"}, 0, "root_number"},
    {"RootNoDigits", {"xyz", "data"}, 0, "root_number"},
    {"RootHexPrefixAlone", {"0x", "data"}, 0, "root_number"},
    {"RootInCapitals", {"AAAAAAAA", "data"}, 0, "root_capitals"},
    {"RootLogical", {"$/", "data"}, 0, "root_logical"},
    {"RootBackslash", {"$\\", "data"}, 0, "root_backslash"},
    {"PhysicalName", {"caaaaaaa", "data"}, 0, "physical_lower"},
    {"PhysicalNameInCapitals", {"CAAAAAAA", "data"}, 0, "physical_capitals"},
    {"PhysicalNameOfNoItem", {"deadbeef", "data"}, 245, "physical_missing"},
    {"SevenLetters", {"abcdefg", "data"}, 254, "hex_without_prefix"},
    {"PathWithoutDollar", {"abc/def", "data"}, 254, "hex_without_prefix"},
    {"LogicalWithBlanks", {"$/Src/Main File.c", "data"}, 0, "logical_blanks"},
    {"LogicalWithBackslashes", {"$\\Src\\Lib\\util.c", "data"}, 0, "logical_backslashes"},
    {"ProjectWithBlanks", {"$/My Project", "data"}, 0, "logical_project_blanks"},
    {"DeletedFile", {"$/Src/gone.c", "data"}, 3, "deleted_file"},
    {"FileInDeletedProject", {"$/Old/notes.txt", "data"}, 4, "file_in_deleted_project"},
    {"DeletedFileInDeletedProject", {"$/Old/dead.c", "data"}, 5, "deleted_file_in_deleted_project"},
    {"MissingItem", {"$/Nothing", "data"}, 217, "missing_child"},
    {"ComponentBelowAFile", {"$/Src/Main File.c/x", "data"}, 217, "below_a_file"},
    {"UnknownChildType", {"$/odd.bin", "data"}, 215, "unknown_type"},
    {"DeletedFileWithoutLogFile", {"$/Src/purged.c", "data"}, 216, "deleted_file_purged"},
    {"ParentSearchMeetsItsStop", {"oaaaaaaa", "data"}, 219, "parent_search_stop"},
    {"ParentSearchRunsToTheEnd", {"qaaaaaaa", "data"}, 231, "parent_search_end"},
    {"NoRightsFile", {"0", "norights"}, 247, "no_rights_file"},
    {"NoRightsFileBeforeABadItem", {"abcdefg", "norights"}, 247, "no_rights_file"},
    {"NoNamesFile", {"0", "nonames"}, 246, "no_names_file"},
};

class ItemfindCases : public Itemfind, public ::testing::WithParamInterface<ItemfindCase> {};

TEST_P(ItemfindCases, InProcess) {
  const ItemfindCase& c = GetParam();
  const testsupport::RunResult r = testsupport::runInProcess(kItemfindProgram, c.args, dir_.path());
  EXPECT_EQ(r.exitCode, c.exitCode);
  EXPECT_EQ(r.out, expected(c.expected));
  // Error messages are part of the console text, so the error stream stays empty even in the
  // failing cases.
  EXPECT_EQ(r.err, "");
}

// Covers what the in-process run leaves out: main, the real command line and the exit code as the
// system passes it on. The expected text goes through consoleLines, because a separate process
// writes line ends in the platform's form.
TEST_P(ItemfindCases, BuiltProgram) {
  const ItemfindCase& c = GetParam();
  testsupport::RunResult r = testsupport::runProgram(testsupport::programPath("itemfind"), c.args, dir_.path());
  EXPECT_EQ(r.exitCode, c.exitCode);
  EXPECT_EQ(r.out, testsupport::consoleLines(expected(c.expected)));
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, ItemfindCases, ::testing::ValuesIn(itemfindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Itemfind, NamesDatDiagnosticsGoToTheConsoleAndTheShortNameStays) {
  // The long name of "Main File.c" is cut off: its entry's marker reads as
  // one of DataLen zero.
  const std::string names = path("data/names.dat");
  std::string bytes = fixturedb::readBytes(names);
  // The two bytes to clear lie 16 before the text of the long name. With them zero the entry can't
  // supply the long name any more.
  std::size_t at = bytes.find("Main File.c") - 16;
  fixturedb::patchBytes(names, at, std::string(2, '\0'));
  const testsupport::RunResult r = testsupport::runInProcess(kItemfindProgram, {"caaaaaaa", "data"}, dir_.path());
  // Damage to a long name isn't a failure of the run: the message is printed, the path is built
  // with the short name Main_File.c, and the exit code stays 0.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("\n getERM() ERROR : DataLen zero in extended record marker [0000|"), std::string::npos);
  EXPECT_NE(r.out.find("\n Logical=[$/Src/Main_File.c]\n"), std::string::npos);
}

// A name that holds control characters shows each of them as "?": in the
// logical path of a physical name, and in the children listed when a path
// breaks off.
TEST_F(Itemfind, BuiltProgramShowsControlCharactersInNamesAsQuestionMarks) {
  fixturedb::Database db;
  fixturedb::ItemOptions project;
  project.physical = "baaaaaaa";
  project.shortName = "Proj";
  // A line break inside a project name checks the inner components of a path, not just the last
  // one.
  project.longName = "Pro\r\nj";
  const fixturedb::ItemId proj = db.addProject(fixturedb::kRoot, "Proj", project);
  fixturedb::ItemOptions file;
  file.physical = "caaaaaaa";
  file.shortName = "ab.c";
  // Printed raw, this name would break the line and put a second "Logical=" line on the console
  // that looks like the program's own output.
  file.longName = "a\r\n Logical=[forged]\tb.c";
  db.addFile(proj, "ab.c", 3, file);
  fixturedb::writeDatabase(db, path("ctl"));
  testsupport::writeFile(path("ctl/rights.dat"), std::string(12, '\0') + "\x01");

  testsupport::RunResult r = testsupport::runProgram(testsupport::programPath("itemfind"), {"caaaaaaa", "ctl"},
                                                     dir_.path());
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(testsupport::consoleLines("\n Logical=[$/Pro??j/a?? Logical=[forged]?b.c]\n")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("forged]\r\n"), std::string::npos) << r.out;

  // The missing child makes the walk fail with -38, which prints the children of $/Proj. That
  // listing is a different output path from printItemNames and has to replace the characters as
  // well.
  r = testsupport::runProgram(testsupport::programPath("itemfind"), {"$/Proj/none", "ctl"}, dir_.path());
  EXPECT_EQ(r.exitCode, 217) << r.out;
  EXPECT_NE(r.out.find(testsupport::consoleLines(" caaaaaaa           a?? Logical=[forged]?b.c\n")), std::string::npos)
      << r.out;
}

TEST_F(Itemfind, ADataDirectoryLongerThanAnyFixedBufferIsUsedWhole) {
  // The Windows programs open files by names of at most MAX_PATH characters.
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("paths longer than MAX_PATH");
  // Two components of 200 and 100 characters make 301 with the separator, beyond MAX_PATH. A
  // single name of that length would exceed the 255 characters that file systems commonly allow.
  std::string relative(200, 'd');
  testsupport::makeDirectories(path(relative));
  nameresolve::testing::writeWalkDatabase(path(relative + "/" + std::string(100, 'e')));
  const std::string directory = relative + "/" + std::string(100, 'e');
  testsupport::writeFile(path(directory + "/rights.dat"), "");
  // The purged file is chosen because its message quotes the path of a data file, which shows
  // whether the directory came through uncut.
  const testsupport::RunResult r = testsupport::runInProcess(kItemfindProgram, {"$/Src/purged.c", directory}, dir_.path());
  EXPECT_EQ(r.exitCode, 216);
  EXPECT_NE(r.out.find("data file " + directory + testsupport::nativePath("/b/baaaaaaa.a") + " indicates"), std::string::npos);
}

// Only a plain rights.dat opens: a directory is refused, and a FIFO neither
// opens nor holds the run up waiting for a writer.
TEST_F(Itemfind, ARightsFileThatIsNotAPlainFileDoesNotOpen) {
  for (const std::string kind : {"directory", "fifo"}) {
    // remove_all rather than a plain file removal, since the entry may be the directory made in
    // the previous round.
    std::filesystem::remove_all(path("data/rights.dat"));
    if (kind == "directory") {
      testsupport::makeDirectories(path("data/rights.dat"));
    } else {
      // Without FIFOs, or where mkfifo can't be run or fails, the round is skipped and not counted
      // as a failure. The platform is tested first, so the tool isn't started elsewhere.
      if (!testsupport::kPosix ||   // FIFOs are POSIX only
          testsupport::runProgram("/usr/bin/mkfifo", {path("data/rights.dat")}, dir_.path()).exitCode != 0)
        continue;
    }
    const testsupport::RunResult r = testsupport::runInProcess(kItemfindProgram, {"0", "data"}, dir_.path());
    EXPECT_EQ(r.exitCode, 247) << kind;
    // The whole output is compared, so the run must stop at this message, without usage text or
    // any names after it.
    EXPECT_EQ(r.out, "\n ERROR : Unable to open data" + testsupport::nativePath("/rights.dat")) << kind;
  }
}

TEST_F(Itemfind, DatabaseFileNamesInAnotherCaseAreFound) {
  // Asserted, because after a failed rename the files would still have their usual names and the
  // test would pass without having checked anything.
  ASSERT_TRUE(platform::replaceFile(path("data/rights.dat"), path("data/RIGHTS.DAT")));
  ASSERT_TRUE(platform::replaceFile(path("data/names.dat"), path("data/Names.Dat")));
  const testsupport::RunResult r = testsupport::runInProcess(kItemfindProgram, {"caaaaaaa", "data"}, dir_.path());
  EXPECT_EQ(r.exitCode, 0);
  // The same text as for the PhysicalName case: the case of the file names must leave no trace in
  // the output.
  EXPECT_EQ(r.out, expected("physical_lower"));
}

}  // namespace
}  // namespace itemfind
