// The info-code status and its catalog.
#include "recordlib/infocode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recordlib {
namespace {

// The status is one object shared by the whole process, so each test starts from a reset one. The
// parameterised suites below do not inherit this fixture.
class RecordlibInfoCode : public ::testing::Test {
 protected:
  void SetUp() override { resetInfoCode(); }
};

// The order gives each code a computable row: 6 - code for the positive codes and 5 - code for the
// negative ones. Code 6 is row 0, code 1 row 5, -1 row 6 and -62 row 67, which makes 6 + 62 = 68
// rows. The index checks in later tests rest on this.
TEST_F(RecordlibInfoCode, CatalogHoldsSixtyEightRowsInStoredOrder) {
  auto rows = infoCodeCatalog();
  // Must stop the test on failure: the loop below indexes the 68 expected codes by catalog row and
  // would run past them if the catalog were longer.
  ASSERT_EQ(rows.size(), 68u);
  std::vector<int> expected = {6, 5, 4, 3, 2, 1};
  for (int c = -1; c >= -62; --c) expected.push_back(c);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].code, expected[i]) << "row " << i;
    EXPECT_STRNE(rows[i].format, "") << "row " << i;
    EXPECT_STRNE(rows[i].explanation, "") << "row " << i;
    // Negative codes carry no mnemonic; their code text is a number instead, as the tests of
    // setInfoCode show.
    if (rows[i].code < 0) {
      EXPECT_STREQ(rows[i].mnemonic, "") << "row " << i;
    }
  }
  const char* mnemonics[] = {"SHD", "LSD", "LD", "SD", "PD", "FD"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(rows[static_cast<std::size_t>(i)].mnemonic, mnemonics[i]);
}

// Severity 0 is information, 1 a warning and 2 an error. Error is the default, and the two tests
// below carve out the exceptions. The single warning is -33, the one nonzero code with which getRM
// still returns a marker.
TEST_F(RecordlibInfoCode, SeveritiesAreInformationWarningOrError) {
  for (const InfoCodeRow& row : infoCodeCatalog()) {
    int expected = 2;
    if (row.code > 0 || row.code == -50 || row.code == -52) expected = 0;
    if (row.code == -33) expected = 1;
    EXPECT_EQ(row.severity, expected) << "code " << row.code;
  }
}

// A wanted catalog row, without its mnemonic and severity, which the tests above cover.
struct GivenRow {
  int code;
  const char* format;
  const char* explanation;
};

// The rows whose texts the system's files and messages rely on.
const GivenRow givenRows[] = {
    {6, "Deleted file shielded by a new file added with the same name",
     "Deleted file shielded by a new file added with the same name."},
    {5, "File has been both logically and specifically deleted", "File has been both logically and specifically deleted."},
    {4, "File has been logically deleted. One or more parent projects have been deleted",
     "File has been logically deleted. One or more parents have been deleted."},
    {3, "File has been specifically deleted", "File has been specifically deleted."},
    {2, "Project %s is marked as deleted thus logically deleting any children it has",
     "Project file is marked as deleted thus logically deleting any children it has."},
    {1, "File %s is marked as deleted", "File is marked as deleted"},
    {-10, "Unable to open in read-mode log file [%s]", "Specified log vault_path_physical file not found."},
    {-13, "Unable to open in read-mode data file [%s] (%s)", "Unable to open in read-mode data file logical (physical)."},
    {-17, "Unable to allocate memory to read record type [%x] at offset Hex=[%x] Dec=[%ld] from %s",
     "Unable to allocate memory"},
    {-18, "Record type [%x] not read at offset Hex=[%x] Dec=[%ld] from %s", "Unable to read a record from a physical file"},
    {-19, "fseek error %d. Unable to position to log file header at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to position to log file header."},
    {-20, "fread error %d. Log file header not read at offset Hex=[%x] Dec=[%ld] from %s", "Log file header unreadable."},
    {-21, "Log file header constant not the expected %s in file %s",
     "Log file header constant string not 'RecordFile@VaultData'."},
    {-22, "Log file type=[%d] corrupt - Not Project(1) or File(2) in %s",
     "Log file type corrupt - not Project(1) or File(2)."},
    {-23, "fseek error %d. Unable to re-position to log file header at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to re-position to log file header."},
    {-28, "fseek error %d trying to position past eof to record at offset Hex=[%x] Dec=[%ld] in %s",
     "At end of file. No more records to get."},
    {-29, "fseek error %d. Unable to position to record marker at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to position to record marker."},
    {-30, "fseek error %d. Unable to re-position to record marker at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to re-position to record marker"},
    {-31, "fread error %d. Record marker not read at offset Hex=[%x] Dec=[%ld] from %s", "Record marker not readable."},
    {-32, "Zero data length in record marker Hex=[%8.8x|%4.4x|%4.4x] at offset Hex=[%x] Dec=[%ld] in %s",
     "Zero data length in record marker."},
    {-33,
     "Truncated data length in record marker Hex=[%8.8x|%4.4x|%4.4x] at offset Hex=[%x] Dec=[%ld] in %s. Correct data "
     "length is Hex=[%x] Dec=[%ld].",
     "Truncated data length found in record marker. The correct data length was recalculated."},
    {-34, "Unknown record type [0x%x] in record marker Hex=[%8.8x|%4.4x|%4.4x] at offset Hex=[%x] Dec=[%ld] in %s",
     "Unknown record type in record marker."},
    {-39, "Unable to read DH record from file %s (%s) at offset %d",
     "Data Header (DH) record not found in logical (physical) file."},
    {-42, "fseek error %d. Unable to position to start of project data file %s",
     "Unable to position to start of project data file"},
    {-44, "Unable to read JP record from file %s at offset %d", "Joint Project (JP) record not found in physical file"},
};

// Needs no reset of the status, since its test reads only the catalog.
class RecordlibInfoCodeGivenRows : public ::testing::TestWithParam<GivenRow> {};

// Finds the row by its code, not its position, so a wrong order does not show up here. The return
// after the match keeps the failure at the end for codes that have no row.
TEST_P(RecordlibInfoCodeGivenRows, RowHoldsItsTexts) {
  const GivenRow& given = GetParam();
  for (const InfoCodeRow& row : infoCodeCatalog()) {
    if (row.code != given.code) continue;
    EXPECT_STREQ(row.format, given.format);
    EXPECT_STREQ(row.explanation, given.explanation);
    return;
  }
  ADD_FAILURE() << "no row for " << given.code;
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordlibInfoCodeGivenRows, ::testing::ValuesIn(givenRows));

// The stored format is the tag, a space, the label and then the row's text. The numbers for -32
// are: row and exit code 5 + 32 = 37, and code text 256 - 32 = 224, the code's low byte in
// decimal.
TEST_F(RecordlibInfoCode, SettingAnErrorTakesTheRowWithThePrefix) {
  InfoCodeStatus& s = setInfoCode("getRM()", "ERROR : ", -32);
  // Callers may keep the returned reference: it is the shared status itself, not a copy, so a
  // later setInfoCode changes what they see.
  EXPECT_EQ(&s, &getInfoCode());
  EXPECT_EQ(s.code, -32);
  EXPECT_EQ(s.exitCode, 37);
  EXPECT_EQ(s.codeText, "224");
  EXPECT_EQ(s.index, 37);
  EXPECT_EQ(s.format,
            "getRM() ERROR : Zero data length in record marker Hex=[%8.8x|%4.4x|%4.4x] at offset Hex=[%x] Dec=[%ld] in %s");
  EXPECT_EQ(s.explanation, "Zero data length in record marker.");
  // Setting a code stores only the format; the message stays empty until writeInfoMessage fills in
  // the arguments.
  EXPECT_EQ(s.message, "");
}

// A positive code takes its mnemonic as code text and exit code 0, although its row is 6 - 3 = 3.
// With an empty tag and label the format is the bare row text, without a leading space.
TEST_F(RecordlibInfoCode, SettingADeletionStateWithoutPrefix) {
  InfoCodeStatus& s = setInfoCode("", "", 3);
  EXPECT_EQ(s.code, 3);
  EXPECT_EQ(s.codeText, "SD");
  EXPECT_EQ(s.format, "File has been specifically deleted");
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(s.index, 3);
}

// Checks the same arithmetic at both ends of the negative range: -1 gives 255 and row 6, -62 gives
// 194 and row 67.
TEST_F(RecordlibInfoCode, CodeTextAndExitCodeOfNegativeCodes) {
  struct Case {
    int code;
    const char* codeText;
    int exitCode;
    int index;
  };
  for (const Case& c : {Case{-10, "246", 15, 15}, Case{-33, "223", 38, 38}, Case{-62, "194", 67, 67},
                        Case{-1, "255", 6, 6}}) {
    InfoCodeStatus& s = setInfoCode("f()", "", c.code);
    EXPECT_EQ(s.codeText, c.codeText) << c.code;
    EXPECT_EQ(s.exitCode, c.exitCode) << c.code;
    EXPECT_EQ(s.index, c.index) << c.code;
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test. The space after the tag is there even when the label is empty.
    EXPECT_EQ(s.format.rfind("f() ", 0), 0u) << c.code;
  }
}

// With an empty tag the label still goes in front, and the space that would follow a tag is left
// out.
TEST_F(RecordlibInfoCode, OnlyATagMakesThePrefix) {
  InfoCodeStatus& s = setInfoCode("", "ERROR : ", -10);
  EXPECT_EQ(s.format, "ERROR : Unable to open in read-mode log file [%s]");
}

class RecordlibInfoCodeUndefined : public ::testing::TestWithParam<int> {};

// An undefined code replaces the code and texts but keeps the row index and exit code of the code
// set before it. A caller therefore cannot tell from those two that the lookup found nothing.
TEST_P(RecordlibInfoCodeUndefined, KeepsTheStaleRowAndWritesTheUndefinedMessage) {
  // This suite has no SetUp of its own, so the shared status is cleared here.
  resetInfoCode();
  setInfoCode("getXX()", "ERROR : ", -18);   // leaves index 23, exit code 23
  InfoCodeStatus& s = setInfoCode("getRM()", "ERROR : ", GetParam());
  EXPECT_EQ(s.code, GetParam());
  EXPECT_EQ(s.index, 23);
  EXPECT_EQ(s.exitCode, 23);
  EXPECT_EQ(s.codeText, "");
  EXPECT_EQ(s.format, "Info Code Undefined");
  EXPECT_EQ(s.explanation, "");
  // The message is written at once, without writeInfoMessage. The prefix ends in one space and two
  // more follow it, hence the three before the text; the format itself gets no prefix.
  EXPECT_EQ(s.message, "getRM() ERROR :   Info Code Undefined");
}

// Each value lies just outside the defined codes: 0 between the two ranges, 7 above 6 and -63
// below -62.
INSTANTIATE_TEST_SUITE_P(Codes, RecordlibInfoCodeUndefined, ::testing::Values(0, 7, -63));

// An error is set and its message written first, so that the fields checked below held something
// to clear. The index goes back to -1 because 0 is a real row.
TEST_F(RecordlibInfoCode, ResetClearsEverything) {
  InfoCodeStatus& set = setInfoCode("getRM()", "ERROR : ", -32);
  writeInfoMessage(set, 0u, 0x4a50u, 0u, 60u, 60L, "p");
  InfoCodeStatus& s = resetInfoCode();
  EXPECT_EQ(s.code, 0);
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(s.index, -1);
  EXPECT_EQ(s.codeText, "");
  EXPECT_EQ(s.format, "");
  EXPECT_EQ(s.message, "");
  EXPECT_EQ(s.explanation, "");
}

// Works on a status of its own, leaving the shared one alone. The 99 is a marker value that shows
// the lookup does not touch the exit code, and the format comes without any prefix.
TEST_F(RecordlibInfoCode, LookupFillsTheStatusWithoutTheExitCode) {
  InfoCodeStatus s;
  s.exitCode = 99;
  EXPECT_EQ(lookupInfoCode(s, -44), 49);
  EXPECT_EQ(s.code, -44);
  EXPECT_EQ(s.index, 49);
  EXPECT_EQ(s.exitCode, 99);
  EXPECT_EQ(s.format, "Unable to read JP record from file %s at offset %d");
  // A failed lookup returns -1 but leaves the index at 49, so the return value has to be tested,
  // not the index.
  EXPECT_EQ(lookupInfoCode(s, 0), -1);
  EXPECT_EQ(s.index, 49);
}

TEST_F(RecordlibInfoCode, MessageIsThePrefixAndTheFormattedRow) {
  InfoCodeStatus& s = setInfoCode("getRM()", "ERROR : ", -32);
  // The offset is passed twice, as unsigned for the hex conversion and as long for the decimal
  // one: 0x3c is 60. The widths in the format pad 0x12 to 0012.
  writeInfoMessage(s, 0u, 0x4a50u, 0x12u, 0x3cu, 60L, "/db/a/aaaaaaaa");
  EXPECT_EQ(s.message,
            "getRM() ERROR : Zero data length in record marker Hex=[00000000|4a50|0012] at offset Hex=[3c] Dec=[60] in "
            "/db/a/aaaaaaaa");
}

// The format comes from a table at run time, so the compiler cannot check the arguments against
// it. A mismatch in type or number leaves the message as it was instead of formatting the wrong
// values.
TEST_F(RecordlibInfoCode, ArgumentsThatDoNotMatchTheFormatLeaveTheMessage) {
  InfoCodeStatus& s = setInfoCode("getRM()", "ERROR : ", -32);
  s.message = "before";
  writeInfoMessage(s, 0, 1, 2, 3, 4, "p");          // ints where unsigned are expected
  EXPECT_EQ(s.message, "before");
  writeInfoMessage(s, 0u, 0u, 0u, 0u, 0L);           // one argument short
  EXPECT_EQ(s.message, "before");
  writeInfoMessage(s, 0u, 0u, 0u, 0u, 0L, "p", 1);   // one too many
  EXPECT_EQ(s.message, "before");
}

// The format of an undefined code has no conversions, so the one string passed here does not match
// it and the message from setInfoCode stays.
TEST_F(RecordlibInfoCode, AnUndefinedCodeKeepsItsMessage) {
  setInfoCode("getXX()", "ERROR : ", -18);
  InfoCodeStatus& s = setInfoCode("getRM()", "ERROR : ", 7);
  writeInfoMessage(s, "x");
  EXPECT_EQ(s.message, "getRM() ERROR :   Info Code Undefined");
}

// One letter stands for each conversion: d for int (also %c and %i), x for unsigned, l for long, u
// for unsigned long (%lu and %lx), s for a string. Width and precision do not count, and %% takes
// no argument and gives no letter.
TEST(RecordlibInfoCodeFormats, KindsOfConversions) {
  EXPECT_EQ(infoFormatKinds("a %d %x %8.8x %4.4X %ld %lu %lx %s %c %% %i"), "dxxxluusdd");
  // A conversion that is not supported, or a percent sign with nothing after it, gives a question
  // mark, which the last check below looks for.
  EXPECT_EQ(infoFormatKinds("%f"), "?");
  EXPECT_EQ(infoFormatKinds("%"), "?");
}

// Every code the record reader and the main program's walk set, with the
// argument kinds their sites pass: each must match its row's format.
TEST(RecordlibInfoCodeFormats, SitesPassWhatTheirFormatsExpect) {
  struct Site {
    int code;
    const char* kinds;
  };
  // The letters follow the argument order. For -33, xxxxlsxl is the marker's three words and the
  // offset in hex, the offset in decimal, the path, then the corrected length in hex and in
  // decimal.
  const Site sites[] = {
      {-10, "s"},     {-13, "ss"},     {-17, "xxls"},     {-18, "xxls"},       {-19, "dxls"},
      {-20, "dxls"},  {-21, "ss"},     {-22, "ds"},       {-23, "dxls"},       {-28, "dxls"},
      {-29, "dxls"},  {-30, "dxls"},   {-31, "dxls"},     {-32, "xxxxls"},     {-33, "xxxxlsxl"},
      {-34, "xxxxxls"}, {-39, "ssd"},  {-42, "ds"},       {-44, "sd"},         {2, "s"},
      {1, "s"},
  };
  for (const Site& site : sites) {
    // Without this flag a code absent from the catalog would pass, since nothing would be
    // compared.
    bool found = false;
    for (const InfoCodeRow& row : infoCodeCatalog()) {
      if (row.code != site.code) continue;
      found = true;
      EXPECT_EQ(infoFormatKinds(row.format), site.kinds) << "code " << site.code;
    }
    EXPECT_TRUE(found) << site.code;
  }
  // The rows no site sets still hold only conversions a site could pass.
  for (const InfoCodeRow& row : infoCodeCatalog())
    EXPECT_EQ(infoFormatKinds(row.format).find('?'), std::string::npos) << "code " << row.code;
}

}  // namespace
}  // namespace recordlib
