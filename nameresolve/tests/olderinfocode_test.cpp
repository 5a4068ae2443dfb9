// The older info-code status, its 46-row catalog and the exit-code rule.
#include "nameresolve/olderinfocode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nameresolve {
namespace {

// Checks the status that holds the current info code, from the catalog of message formats to the
// exit code of a program. setInfoCode picks the row for a code and stores the prefixed format,
// writeInfoMessage fills in the arguments, and infoCodeExitCode derives its number from the code
// last set. These functions share one status, which getInfoCode returns, so each test starts by
// resetting it and the order of calls within a test matters.
class NameresolveInfoCode : public ::testing::Test {
 protected:
  // The status outlives a test; without the reset, a code set by one test would still be there in
  // the next.
  void SetUp() override { resetInfoCode(); }
};

TEST_F(NameresolveInfoCode, CatalogHoldsFortySixRowsInDescendingOrder) {
  auto rows = infoCodeCatalog();
  // Fatal on a mismatch, because the loop below indexes expected by the catalog's size.
  ASSERT_EQ(rows.size(), 46u);
  std::vector<int> expected = {5, 4, 3, 2, 1};
  // Five positive codes and the 41 codes from -1 to -41 make the 46 rows. Code 0 has no row.
  for (int c = -1; c >= -41; --c) expected.push_back(c);
  const char* mnemonics[] = {"LSD", "LD", "SD", "PD", "FD"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].code, expected[i]) << "row " << i;
    // A format is required in all rows, whereas an explanation may be empty, as it is for -20 and
    // -21.
    EXPECT_STRNE(rows[i].format, "") << "row " << i;
    // The first five rows, the positive codes, have a mnemonic. The others must hold an empty
    // string, not a null pointer, since std::string is built from it.
    EXPECT_EQ(std::string(rows[i].mnemonic), i < 5 ? mnemonics[i] : "") << "row " << i;
    // No format may contain a conversion that infoFormatKinds reports as '?'.
    EXPECT_EQ(recordlib::infoFormatKinds(rows[i].format).find('?'), std::string::npos) << "row " << i;
  }
}

// One expected catalog row. The table below covers part of the catalog; codes such as -3, -4 and
// -6 have no entry in it.
struct GivenRow {
  int code;
  const char* format;
  const char* explanation;
};

// The rows whose texts itemfind and grantlist print.
const GivenRow givenRows[] = {
    {5, "File has been both logically and specifically deleted", "File has been both logically and specifically deleted."},
    {4, "File has been logically deleted. One or more parent projects have been deleted",
     "File has been logically deleted. One or more parents have been deleted."},
    {3, "File has been specifically deleted", "File has been specifically deleted."},
    {2, "Project %s is marked as deleted thus logically deleting any children it has",
     "Project file is marked as deleted thus logically deleting any children it has."},
    {1, "File %s is marked as deleted", "File is marked as deleted"},
    {-1, "Invalid parameter syntax", "Invalid parameter syntax"},
    {-2, "Invalid logical name supplied", "Invalid parameter"},
    {-5, "Unable to open in write-mode file %s", "Unable to open an output file"},
    {-7, "Unable to open in read-mode the um file %s", "Unable to open in read mode the um.dat file"},
    {-8, "Unable to open in read-mode the rights file %s", "Unable to open in read mode the rights.dat file."},
    {-9, "Unable to open in read-mode the names file %s", "Unable to open in read mode the names.dat file."},
    {-10, "Unable to open in read-mode log file %s", "Specified log vault_path_physical file not found."},
    {-11, "Unable to open in read-mode log file %s (%s)", "Unable to open in read-mode log file logical (physical)."},
    {-13, "Unable to open in read-mode data file %s (%s)", "Unable to open in read-mode data file logical (physical)."},
    {-17, "Unable to allocate memory to read record type [%x] at offset Hex=[%x] Dec=[%ld] from %s",
     "Unable to allocate memory"},
    {-18, "Record type [%x] not read at offset Hex=[%x] Dec=[%ld] from %s", "Unable to read a record from a physical file"},
    {-19, "fseek error %d. Unable to position to file header at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to position to file header."},
    {-20, "fseek error %d. Unable to position to user_rights_block at offset Hex=[%x] Dec=[%ld] in %s", ""},
    {-21, "fread error %d. User Rights block not read at offset Hex=[%x] Dec=[%ld] from %s", ""},
    {-24, "Unable to read record marker from %s at offset %d", "Record marker not found in physical file."},
    {-25, "fseek error %d. Unable to position to record marker at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to position to record marker."},
    {-26, "fseek error %d. Unable to re-position to record marker at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to re-position to record marker"},
    {-27, "fread error %d. Record marker not read at offset Hex=[%x] Dec=[%ld] from %s", "Record marker not readable."},
    {-28, "DataLen zero in record marker [%4.4x|%4.4x|%4.4x|%4.4x] at offset Hex=[%x] Dec=[%ld] in %s",
     "DataLen zero in record marker."},
    {-29, "Unknown record type [%x] in record marker [%4.4x|%4.4x|%4.4x|%4.4x] at offset Hex=[%x] Dec=[%ld] in %s",
     "Unknown record type in record marker."},
    {-30, "Unable to read HU header record from %s", "Unable to read HU header record."},
    {-33, "Unable to read DH record from file %s at offset %d", "Data Header (DH) record not found in physical file."},
    {-34, "Unable to read DH record from file %s (%s) at offset %d",
     "Data Header (DH) record not found in logical (physical) file."},
    {-35, "Unable to read PF record from file %s at offset %d", "Parent File (PF) record not found in physical file."},
    {-36, "Unable to find PF record for %s in file %s",
     "Reached eof without finding PF record for physical file in logical file."},
    {-37, "Unable to read JP record from file %s at offset %d", "Joint Project (JP) record not found in physical file"},
    {-38, "%s is not a child of %s", "Unable to find JP record for child name in logical file"},
    {-39, "The %s project's data file %s indicates that %s (%s) is deleted, but %s does not exist",
     "A supposedly logically deleted but not purged file is physically deleted"},
    {-40, "Unknown usType=[%d] in JP record # [%d] in %s",
     "JP record with unknown type code (Project=1 File=2) in data file"},
};

TEST_F(NameresolveInfoCode, RowsHoldTheirTexts) {
  for (const GivenRow& given : givenRows) {
    // The lookup returns the row's index and also writes into the status it is given, which is
    // where the explanation checked below comes from.
    int row = lookupInfoCode(getInfoCode(), given.code);
    // Must stop the test here: a negative row cast to size_t would index far outside the catalog.
    ASSERT_GE(row, 0) << "code " << given.code;
    EXPECT_STREQ(infoCodeCatalog()[static_cast<std::size_t>(row)].format, given.format) << "code " << given.code;
    EXPECT_EQ(getInfoCode().explanation, given.explanation) << "code " << given.code;
  }
}

struct ExitCase {
  int code;
  // The mnemonic for a positive code; for a negative one, the code plus 256 in decimal.
  const char* codeText;
  int exitCode;
};

// Deriving from NameresolveInfoCode keeps the reset before each case; WithParamInterface adds the
// parameter without a second Test base.
class NameresolveInfoCodeExit : public NameresolveInfoCode, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(NameresolveInfoCodeExit, CodeTextAndExitCodeFollowTheCode) {
  const ExitCase& c = GetParam();
  // No message is written here: the code text and the exit code are available as soon as the code
  // is set.
  setInfoCode("f()", "ERROR : ", c.code);
  EXPECT_EQ(getInfoCode().codeText, c.codeText);
  EXPECT_EQ(infoCodeExitCode(), c.exitCode);
}

// A negative code exits with one less than its text: -10 gives the text 256 - 10 = 246 and the
// exit code 245, and -1 gives 255 and 254. A positive code is its own exit code, so 5 exits with
// 5.
INSTANTIATE_TEST_SUITE_P(Codes, NameresolveInfoCodeExit,
                         ::testing::Values(ExitCase{-10, "246", 245}, ExitCase{-38, "218", 217},
                                           ExitCase{-2, "254", 253}, ExitCase{-1, "255", 254},
                                           ExitCase{-41, "215", 214}, ExitCase{-8, "248", 247},
                                           ExitCase{-9, "247", 246}, ExitCase{5, "LSD", 5}, ExitCase{4, "LD", 4},
                                           ExitCase{3, "SD", 3}, ExitCase{1, "FD", 1}));

TEST_F(NameresolveInfoCode, ResetGivesExitCodeZeroAndEmptyTexts) {
  // Gives the reset something to clear; after SetUp alone the checks would hold without it.
  setInfoCode("getRM()", "ERROR : ", -27);
  InfoCodeStatus& s = resetInfoCode();
  EXPECT_EQ(s.code, 0);
  // -1 stands for no row, because 0 is a real index: that of code 5, the first row.
  EXPECT_EQ(s.index, -1);
  EXPECT_EQ(s.codeText, "");
  EXPECT_EQ(s.format, "");
  EXPECT_EQ(s.message, "");
  EXPECT_EQ(infoCodeExitCode(), 0);
}

TEST_F(NameresolveInfoCode, PrefixIsFunctionNameBlankAndTag) {
  InfoCodeStatus& s = setInfoCode("getRM()", "ERROR : ", -24);
  // The format keeps its conversions until writeInfoMessage is called. Prefix and row text are
  // joined as they are, so the blank before the row's text is the one at the end of the tag.
  EXPECT_EQ(s.format, "getRM() ERROR : Unable to read record marker from %s at offset %d");
  writeInfoMessage(s, "d/a/aaaaaaaa", 52);
  EXPECT_EQ(s.message, "getRM() ERROR : Unable to read record marker from d/a/aaaaaaaa at offset 52");
}

TEST_F(NameresolveInfoCode, EmptyNameAndTagLeaveTheRowFormatAlone) {
  InfoCodeStatus& s = setInfoCode("", "", 5);
  // With both parts empty, not even the blank between name and tag is added.
  EXPECT_EQ(s.format, "File has been both logically and specifically deleted");
  EXPECT_EQ(s.codeText, "LSD");
  EXPECT_EQ(s.index, 0);
}

TEST_F(NameresolveInfoCode, CodeOutsideTheCatalogKeepsIndexAndSaysUndefined) {
  setInfoCode("f()", "ERROR : ", -38);
  // The row of -38: -1 is at index 5, so -38 is at 5 + 37 = 42.
  int before = getInfoCode().index;
  InfoCodeStatus& s = setInfoCode("f()", "ERROR : ", -99);
  // After an unknown code the index still points at the earlier row while code is already -99, so
  // the index alone does not tell which code is set.
  EXPECT_EQ(s.index, before);
  EXPECT_EQ(s.code, -99);
  // This message is complete at once, without a call to writeInfoMessage.
  EXPECT_EQ(s.message, "f() ERROR :   Info Code Undefined");
}

TEST_F(NameresolveInfoCode, ArgumentsThatDoNotMatchTheFormatWriteNothing) {
  InfoCodeStatus& s = setInfoCode("f()", "ERROR : ", -38);
  writeInfoMessage(s, "Nothing");   // the format wants two texts
  // The arguments are checked against the format before anything is written, so a missing text
  // leaves the message empty and not half filled.
  EXPECT_EQ(s.message, "");
  // The failed attempt leaves the format intact, so the same status accepts the right arguments
  // without a new setInfoCode.
  writeInfoMessage(s, "Nothing", "$");
  EXPECT_EQ(s.message, "f() ERROR : Nothing is not a child of $");
}

}  // namespace
}  // namespace nameresolve
