// The description parser: what each statement puts into the model, and the
// line-numbered errors for mistakes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tools/fixturedb/fixturedb.h"

namespace {

using namespace fixturedb;

// The order of the lines matters, because the test below checks the root's entries by index. One
// line ends in CR LF to show that the parser takes both line ends, and one path is quoted because
// it holds blanks.
const char kDescription[] =
    "# a comment line\n"
    "project $ letter=b\n"
    "file $/readme.txt size=12\n"
    "project $/Src\r\n"
    "file \"$/Src/A long file name with blanks.txt\" size=7 kind=2\n"
    "project $/Src/Lib letter=b\n"
    "file $/Src/main.c size=1200 physical=zzaaaaaa\n"
    "\n"
    "project $/Old deleted\n"
    "file $/Old/notes.txt size=5 deleted=3 short=NOTES.TXT long=n.txt kind=3 missing=log\n"
    "share $/Src/main.c $ deleted\n"
    "file $/odd.bin type=3 letter=c missing=data\n"
    "project $/Src/Empty jpcount=4 type=7\n";

TEST(FixtureDbDescription, StatementsBuildTheModel) {
  Database db = parseDescription(kDescription);
  // Nine items and the root: "project $" sets attributes of the existing root, and "share" adds an
  // entry but no item.
  ASSERT_EQ(db.size(), 10u);
  EXPECT_EQ(db.item(kRoot).dataFileLetter, 'b');

  // Entries keep the order of the lines; the shared file is the root's too.
  const Item& root = db.item(kRoot);
  ASSERT_EQ(root.entries.size(), 5u);
  EXPECT_EQ(db.item(root.entries[0].child).logicalPath, "$/readme.txt");
  EXPECT_EQ(db.item(root.entries[1].child).logicalPath, "$/Src");
  EXPECT_EQ(db.item(root.entries[2].child).logicalPath, "$/Old");
  // A bare "deleted" stores 1; a value such as deleted=3 is stored as it stands, which the check
  // of $/Old below relies on.
  EXPECT_EQ(root.entries[2].deletedFlag, 1);
  EXPECT_EQ(db.item(root.entries[3].child).logicalPath, "$/Src/main.c");
  EXPECT_EQ(root.entries[3].deletedFlag, 1);
  EXPECT_EQ(root.entries[4].usType, 3);

  const Item& mainC = db.item(*db.find("$/Src/main.c"));
  EXPECT_EQ(mainC.kind, ItemKind::File);
  EXPECT_EQ(mainC.size, 1200u);
  EXPECT_EQ(mainC.physical, "zzaaaaaa");
  // The first parent is $/Src, where the file was made; the share line appended the root.
  ASSERT_EQ(mainC.parents.size(), 2u);
  EXPECT_EQ(mainC.parents[1], kRoot);
  EXPECT_EQ(db.find("$/main.c"), db.find("$/src/MAIN.C"));   // paths compare without case

  const Item& blanks = db.item(*db.find("$/Src/A long file name with blanks.txt"));
  // The name has 32 characters and so fits the limit of 33: only the blanks change, nothing is cut
  // off.
  EXPECT_EQ(shortNameOf(blanks), "A_long_file_name_with_blanks.txt");
  EXPECT_EQ(longNameOf(blanks), "A long file name with blanks.txt");
  EXPECT_EQ(blanks.longNameKind, 2);

  const Item& notes = db.item(*db.find("$/Old/notes.txt"));
  // Both names are given on the line, so neither is derived from "notes.txt".
  EXPECT_EQ(shortNameOf(notes), "NOTES.TXT");
  EXPECT_EQ(longNameOf(notes), "n.txt");
  EXPECT_EQ(notes.longNameKind, 3);
  EXPECT_TRUE(notes.omitLogFile);
  EXPECT_EQ(db.item(*db.find("$/Old")).entries[0].deletedFlag, 3);
  // The derived short name equals "readme.txt", so there is no long name to store.
  EXPECT_FALSE(longNameOf(db.item(*db.find("$/readme.txt"))).has_value());

  const Item& odd = db.item(*db.find("$/odd.bin"));
  EXPECT_EQ(odd.dataFileLetter, 'c');
  EXPECT_TRUE(odd.omitDataFile);
  const Item& empty = db.item(*db.find("$/Src/Empty"));
  EXPECT_EQ(empty.jpCount, std::optional<std::uint16_t>(4));
  EXPECT_EQ(db.item(*db.find("$/Src")).entries.back().usType, 7);
}

// One faulty statement and a part of the error text it must cause.
struct BadLine {
  const char* text;
  const char* message;   // the error holds this
};

// GoogleTest calls this to show the parameter as its text instead of as raw bytes.
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.text; }

class FixtureDbDescriptionError : public ::testing::TestWithParam<BadLine> {};

TEST_P(FixtureDbDescriptionError, NamesTheLineAndTheMistake) {
  std::string text = std::string("project $/A\n") + GetParam().text + "\n";
  try {
    parseDescription(text);
    // FAIL records the failure and returns without throwing, so the handler below does not catch
    // it.
    FAIL() << "no error for " << GetParam().text;
  } catch (const Error& e) {
    std::string what = e.what();
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(what.rfind("line 2: ", 0), 0u) << what;
    EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
  }
}

// Some rows sit just past a limit or depend on the line before: the short name has 34 digits where
// 33 are allowed, and "project $/a" clashes with $/A because case is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, FixtureDbDescriptionError,
    ::testing::Values(BadLine{"folder $/B", "unknown statement"},
                      BadLine{"file $/Nowhere/x.c", "no project $/Nowhere"},
                      BadLine{"file A/x.c", "not a logical path"},
                      BadLine{"file $/A/", "ends without a name"},
                      BadLine{"file $/A/x.c size=12k", "size=12k is not a number"},
                      BadLine{"file $/A/x.c colour=red", "takes no attribute"},
                      BadLine{"file $/A/x.c size", "needs a value"},
                      BadLine{"file \"$/A/x.c", "not closed"},
                      BadLine{"file $/A/x.c letter=B", "not one lower-case letter"},
                      BadLine{"file $/A/x.c short=0123456789012345678901234567890123", "1 to 33 characters"},
                      BadLine{"file $/A/x.c physical=abc", "not eight lower-case letters"},
                      BadLine{"file $/A/x.c jpcount=2", "takes no attribute"},
                      BadLine{"project $/a", "exists already"},
                      BadLine{"share $/A/x.c $", "no item $/A/x.c"},
                      BadLine{"share $/A", "share needs"},
                      BadLine{"project $ deleted", "takes no attribute"}));

// The second file has no attributes and shows the defaults, so a setting that leaked from one line
// to the next would be noticed. On a project these attributes are an error.
TEST(FixtureDbDescription, FileLogAttributesSetTheParentSearchLayout) {
  Database db = parseDescription("file $/a.c records=3 emptyparent noparent pfstop=1200\nfile $/b.c\n");
  const FileLogLayout& a = db.item(*db.find("$/a.c")).fileLog;
  EXPECT_EQ(a.recordsBeforeParents, 3u);
  EXPECT_TRUE(a.emptyParentFirst);
  EXPECT_TRUE(a.parentsUnnamed);
  EXPECT_EQ(a.pfStopOffset, 1200u);
  const FileLogLayout& b = db.item(*db.find("$/b.c")).fileLog;
  EXPECT_EQ(b.recordsBeforeParents, 0u);
  EXPECT_FALSE(b.emptyParentFirst);
  EXPECT_FALSE(b.parentsUnnamed);
  EXPECT_FALSE(b.pfStopOffset.has_value());
  EXPECT_THROW(parseDescription("project $/P noparent\n"), Error);
}

// Parsing has to accept the two equal names; the clash is found only when allocate() collects the
// names given.
TEST(FixtureDbDescription, DuplicatePhysicalNamesAreRefusedWhenAllocating) {
  Database db = parseDescription("file $/a physical=baaaaaaa\nfile $/b physical=baaaaaaa\n");
  EXPECT_THROW(db.allocate(), Error);
}

// The root holds number 0 and $/b holds 2 ("caaaaaaa"), so the free numbers 1, 3 and 4 go to a, c
// and d.
TEST(FixtureDbDescription, AllocationSkipsNamesGivenExplicitly) {
  Database db = parseDescription("file $/a\nfile $/b physical=caaaaaaa\nfile $/c\nfile $/d\n");
  db.allocate();
  EXPECT_EQ(db.item(*db.find("$/a")).physical, "baaaaaaa");
  EXPECT_EQ(db.item(*db.find("$/c")).physical, "daaaaaaa");
  EXPECT_EQ(db.item(*db.find("$/d")).physical, "eaaaaaaa");
}

// Asks only that the sample holds at least one shared item, one deleted entry and one long name,
// so it can grow without a change here.
TEST(FixtureDbDescription, TheBundledSampleParses) {
  Database db = readDescriptionFile(std::string(VAULT_SOURCE_DIR) + "/tools/sample/sample-database.txt");
  bool shared = false, deleted = false, longName = false;
  for (const Item& item : db.items()) {
    shared = shared || item.parents.size() > 1;
    longName = longName || longNameOf(item).has_value();
    for (const Entry& e : item.entries) deleted = deleted || e.deletedFlag != 0;
  }
  EXPECT_TRUE(shared);
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(longName);
}

}  // namespace
