// The DH, JP and PF record layouts, field decoding and the checks of names
// read from records.
#include "recordlib/recordlayouts.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/fixturedb/fixturedb.h"

namespace recordlib {
namespace {

// The length comes from the string, so NUL bytes inside a record count as data. The pointer is the
// string's own; a view made from a temporary such as bytes.substr(0, 361) is therefore used only
// within the expression that makes it.
RecordView view(const std::string& bytes) {
  return RecordView(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(RecordlibLayouts, LittleEndianFieldsWithinTheRecord) {
  const std::string bytes("\x01\x02\x03\x04\x05", 5);
  EXPECT_EQ(fieldU8(view(bytes), 4), 5);
  EXPECT_EQ(fieldU16(view(bytes), 0), 0x0201);
  EXPECT_EQ(fieldU16(view(bytes), 3), 0x0504);
  EXPECT_EQ(fieldU32(view(bytes), 1), 0x05040302u);
  // The first offset past the five bytes fails, and so does a field that starts inside but ends
  // outside: 4 + 2 and 2 + 4 both give 6. No part of such a field is returned.
  EXPECT_FALSE(fieldU8(view(bytes), 5));
  EXPECT_FALSE(fieldU16(view(bytes), 4));
  EXPECT_FALSE(fieldU32(view(bytes), 2));
  // The largest offset plus the field's four bytes wraps round to 3, which looks as if it lay
  // within five bytes. A bounds check that adds first and compares afterwards would accept it.
  EXPECT_FALSE(fieldU32(view(bytes), static_cast<std::size_t>(-1)));
  EXPECT_FALSE(fieldText(view(bytes), 3, 3));
  // An offset equal to the size leaves an empty text, which is still a value; only an offset
  // beyond the size gives none.
  EXPECT_EQ(fieldTextToEnd(view(bytes), 5), "");
  EXPECT_FALSE(fieldTextToEnd(view(bytes), 6));
}

TEST(RecordlibLayouts, TextsEndAtTheirNulOrTheirWidth) {
  // The explicit length keeps the bytes behind the NUL, since a string made from the literal alone
  // would end after "ab".
  const std::string bytes("ab\0cdefgh", 9);
  EXPECT_EQ(fieldText(view(bytes), 0, 9), "ab");
  EXPECT_EQ(fieldText(view(bytes), 3, 6), "cdefgh");
  EXPECT_EQ(fieldText(view(bytes), 3, 4), "cdef");
  EXPECT_EQ(fieldTextToEnd(view(bytes), 4), "defgh");
}

TEST(RecordlibLayouts, DHRecordFields) {
  fixturedb::DhFields f;
  f.shortName = "Project_Name";
  f.namesOffset = 0x1234;
  f.dataFileLetter = 'b';
  f.pfStopOffset = 1160;
  f.projectPath = "$/Src/Lib";
  // 513 is 0x0201, so a count read in the wrong byte order or from one byte only would not match.
  f.jpCount = 513;
  std::string bytes = fixturedb::dhRecord(f);
  EXPECT_EQ(dhDataFileLetter(view(bytes)), 'b');
  auto dhRecord = readDHRecord(view(bytes));
  ASSERT_TRUE(dhRecord);
  EXPECT_EQ(dhRecord->shortName, "Project_Name");
  EXPECT_EQ(dhRecord->namesOffset, 0x1234u);
  EXPECT_EQ(dhRecord->dataFileLetter, 'b');
  EXPECT_EQ(dhRecord->pfSearchStopOffset, 1160u);
  EXPECT_EQ(dhRecord->projectPath, "$/Src/Lib");
  EXPECT_EQ(dhRecord->jpCount, 513);
}

TEST(RecordlibLayouts, ShortDHRecords) {
  std::string bytes = fixturedb::dhRecord({});
  EXPECT_FALSE(readDHRecord(view(bytes.substr(0, 361))));   // the JP count needs 362 bytes
  EXPECT_TRUE(readDHRecord(view(bytes.substr(0, 362))));
  // The letter alone needs 56 bytes, so it can be had from a record too short for readDHRecord.
  EXPECT_TRUE(dhDataFileLetter(view(bytes.substr(0, 56))));
  EXPECT_FALSE(dhDataFileLetter(view(bytes.substr(0, 55))));
}

TEST(RecordlibLayouts, JPRecordFields) {
  std::string bytes = fixturedb::jpRecord({1, 0, "Docs", 77, "zyxwvuts"});
  auto jpRecord = readJPRecord(view(bytes));
  ASSERT_TRUE(jpRecord);
  EXPECT_EQ(jpRecord->usType, childTypeProject);
  EXPECT_EQ(jpRecord->deletedFlag, 0);
  EXPECT_EQ(jpRecord->shortName, "Docs");
  EXPECT_EQ(jpRecord->namesOffset, 77u);
  EXPECT_EQ(jpRecord->childPhysicalName, "zyxwvuts");
  EXPECT_TRUE(isValidPhysicalName(jpRecord->childPhysicalName));
}

TEST(RecordlibLayouts, AJPRecordTooShortForItsFieldsIsUnreadable) {
  std::string bytes = fixturedb::jpRecord({2, 0, "f", 0, "baaaaaaa"});
  EXPECT_FALSE(readJPRecord(view(bytes.substr(0, 62))));
  EXPECT_FALSE(readJPRecord(view(bytes.substr(0, 9))));
  // 63 bytes are the least that hold all fields, one fewer than the 64 of a whole JP record; below
  // that there is no partly filled result.
  EXPECT_TRUE(readJPRecord(view(bytes.substr(0, 63))));
}

TEST(RecordlibLayouts, JPTextsStayWithinTheirFields) {
  std::string bytes = fixturedb::jpRecord({2, 0, "", 0, ""});
  fixturedb::putRawText(bytes, jp::shortName, std::string(34, 'N'));   // no NUL in the short name
  fixturedb::putRawText(bytes, jp::childPhysicalName, "abcdefghi");    // nine letters, no NUL
  auto jpRecord = readJPRecord(view(bytes));
  ASSERT_TRUE(jpRecord);
  EXPECT_EQ(jpRecord->shortName, std::string(34, 'N'));
  // Decoding returns the nine letters as they stand and does not judge them. The check for eight
  // letters is a separate step that a caller has to make before using the name.
  EXPECT_EQ(jpRecord->childPhysicalName, "abcdefghi");
  EXPECT_FALSE(isValidPhysicalName(jpRecord->childPhysicalName));
}

struct DeletedCase {
  std::uint16_t flag;
  bool mainProgram;
  bool olderEdition;
};

class RecordlibLayoutsDeleted : public ::testing::TestWithParam<DeletedCase> {};

TEST_P(RecordlibLayoutsDeleted, EachEditionTestsTheFlagItsOwnWay) {
  const DeletedCase& c = GetParam();
  std::string bytes = fixturedb::jpRecord({2, c.flag, "f", 0, "baaaaaaa"});
  auto jpRecord = readJPRecord(view(bytes));
  ASSERT_TRUE(jpRecord);
  EXPECT_EQ(isDeletedChild(*jpRecord), c.mainProgram);
  EXPECT_EQ(isDeletedChild(c.flag), c.mainProgram);
  EXPECT_EQ(isDeletedChildOlderEdition(*jpRecord), c.olderEdition);
}

// The main program's rule follows the lowest bit: 1, 3 and 0x0101 count as deleted, 0, 2 and
// 0x0100 do not. The older edition's rule accepts only the value 1, so 3 and 0x0101 separate the
// two.
INSTANTIATE_TEST_SUITE_P(Flags, RecordlibLayoutsDeleted,
                         ::testing::Values(DeletedCase{0, false, false}, DeletedCase{1, true, true},
                                           DeletedCase{3, true, false}, DeletedCase{2, false, false},
                                           DeletedCase{0x0101, true, false}, DeletedCase{0x0100, false, false}));

TEST(RecordlibLayouts, PFParentPhysicalName) {
  EXPECT_EQ(readPFParentPhysicalName(view(fixturedb::pfRecord("abcdefgh"))), "abcdefgh");
  // An empty name is a successful read with an empty text, unlike the record cut to 20 bytes
  // below, which gives no value.
  EXPECT_EQ(readPFParentPhysicalName(view(fixturedb::pfRecord(""))), "");
  EXPECT_FALSE(readPFParentPhysicalName(view(fixturedb::pfRecord("abcdefgh").substr(0, 20))));
}

struct NameCase {
  const char* name;
  bool valid;
};

class RecordlibLayoutsPhysicalName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RecordlibLayoutsPhysicalName, OnlyEightLettersGoIntoAPath) {
  EXPECT_EQ(isValidPhysicalName(GetParam().name), GetParam().valid) << GetParam().name;
}

// The names with dots, slashes, a blank or a digit are eight characters long, so a check of the
// length alone would let them through. "../../et" is one that would lead out of its directory if
// it were put into a path.
INSTANTIATE_TEST_SUITE_P(Names, RecordlibLayoutsPhysicalName,
                         ::testing::Values(NameCase{"aaaaaaaa", true}, NameCase{"zzzzzzzz", true},
                                           NameCase{"ABCDEFGH", true}, NameCase{"aaaaaaa", false},
                                           NameCase{"aaaaaaaaa", false}, NameCase{"", false},
                                           NameCase{"../../et", false}, NameCase{"aaaa/aaa", false},
                                           NameCase{"aaaa aaa", false}, NameCase{"aaaaaaa1", false},
                                           NameCase{"aaa\\aaaa", false}, NameCase{"aaaaaa..", false}));

TEST(RecordlibLayouts, DataFileLetters) {
  for (char c : {'a', 'b', 'A', 'B'}) EXPECT_TRUE(isValidDataFileLetter(c)) << c;
  // The letter is printed as a number because a NUL would not show in the failure message.
  for (char c : {'c', 'z', '\0', '/', '.', '1'}) EXPECT_FALSE(isValidDataFileLetter(c)) << int(c);
}

}  // namespace
}  // namespace recordlib
