// The byte layouts of the writer, checked at the offsets the record formats
// define (written out here as numbers, not through the writer's constants).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace fixturedb;

using platform::getU16;
using platform::getU32;
// Reads up to the first NUL with no width limit, so the offset must lie within the bytes, and a
// field that lacks its NUL runs on into the next one.
std::string textAt(const std::string& b, std::size_t at) { return std::string(b.c_str() + at); }

TEST(FixtureDbLayout, LogFileHeaderHasSignatureNulAndTypeAt32) {
  std::string h = logFileHeader(2);
  ASSERT_EQ(h.size(), 52u);
  // The length is passed because the literal holds a NUL: 20 characters of signature and the NUL
  // make 21.
  EXPECT_EQ(h.substr(0, 21), std::string("RecordFile@VaultData\0", 21));
  EXPECT_EQ(getU16(h, 32), 2u);
  EXPECT_EQ(std::string(logFileHeader(1, "RecordFile@VaultDatX").c_str()), "RecordFile@VaultDatX");
  // A type other than 1 or 2 is written as given, without an error.
  EXPECT_EQ(getU16(logFileHeader(7), 32), 7u);
}

// A record is a marker of 8 bytes and the data, here 8 + 3 = 11. The marker holds the length at 0,
// the type letters at 4 and the check word at 6, with numbers in little-endian order.
TEST(FixtureDbLayout, MarkerAndRecordCarryLengthTypeAndCheckWord) {
  std::string r = record("JP", std::string("\x01\x02\x03", 3));
  ASSERT_EQ(r.size(), 11u);
  EXPECT_EQ(getU32(r, 0), 3u);
  EXPECT_EQ(r.substr(4, 2), "JP");
  EXPECT_EQ(getU16(r, 6), 6u);   // 1 + 2 + 3
  std::string m = recordMarker(0x12345678, "Xf", 0xBEEF);
  EXPECT_EQ(m, std::string("\x78\x56\x34\x12" "Xf" "\xEF\xBE", 8));
}

// 131072 is twice 65536, so the low 16 bits of 131072 + 56 are 56. The data is still written in
// full; only the stored length is too small.
TEST(FixtureDbLayout, TruncatedLengthKeepsTheLow16BitsOfTheRealLength) {
  std::string r = recordWithTruncatedLength("JP", 131072 + 56);
  EXPECT_EQ(r.size(), 8u + 131072 + 56);
  EXPECT_EQ(getU32(r, 0), 56u);
  // The stored length is independent of the data: it says 0 while three bytes follow the marker.
  std::string z = recordWithDataLen("DH", 0, "abc");
  EXPECT_EQ(getU32(z, 0), 0u);
  EXPECT_EQ(z.size(), 11u);
}

// Offsets count from the start of the record, marker included, which is why the stored length plus
// 8 gives the size.
TEST(FixtureDbLayout, DhRecordFields) {
  DhFields f;
  f.shortName = "MY_PROJECT";
  f.namesOffset = 0x01020304;
  f.dataFileLetter = 'b';
  f.pfStopOffset = 1160;
  f.projectPath = "$/Src";
  f.jpCount = 513;
  std::string r = dhRecord(f);
  EXPECT_EQ(r.substr(4, 2), "DH");
  EXPECT_EQ(getU32(r, 0) + 8, r.size());
  EXPECT_GE(r.size(), 362u);
  EXPECT_EQ(textAt(r, 14), "MY_PROJECT");
  EXPECT_EQ(getU32(r, 48), 0x01020304u);
  EXPECT_EQ(r[55], 'b');
  EXPECT_EQ(getU32(r, 64), 1160u);
  EXPECT_EQ(textAt(r, 88), "$/Src");
  EXPECT_EQ(getU16(r, 360), 513u);
  // The short name field runs from 14 to 48, which is 34 bytes with the NUL, so 34 characters are
  // one too many.
  f.shortName = std::string(34, 'x');
  EXPECT_THROW(dhRecord(f), Error);
}

// The short name and the names offset stand at 14 and 48, as in the DH record. The physical name
// takes nine bytes from 54, eight letters and a NUL, so the record reaches at least to 63.
TEST(FixtureDbLayout, JpAndPfRecordFields) {
  JpFields f;
  f.usType = 1;
  f.deletedFlag = 3;
  f.shortName = "Lib";
  f.namesOffset = 32;
  f.physical = "bcdefghi";
  std::string r = jpRecord(f);
  EXPECT_EQ(r.substr(4, 2), "JP");
  EXPECT_EQ(getU32(r, 0) + 8, r.size());
  EXPECT_GE(r.size(), 63u);
  EXPECT_EQ(getU16(r, 8), 1u);
  EXPECT_EQ(getU16(r, 10), 3u);
  EXPECT_EQ(textAt(r, 14), "Lib");
  EXPECT_EQ(getU32(r, 48), 32u);
  EXPECT_EQ(r.substr(54, 9), std::string("bcdefghi\0", 9));

  std::string p = pfRecord("cdefghij");
  EXPECT_EQ(p.substr(4, 2), "PF");
  EXPECT_EQ(getU32(p, 0) + 8, p.size());
  EXPECT_EQ(p.substr(12, 9), std::string("cdefghij\0", 9));
  // An empty parent name is allowed; the file log layout uses it for its unnamed parents.
  EXPECT_EQ(textAt(pfRecord(""), 12), "");
}

TEST(FixtureDbLayout, FileLogPutsPfRecords676BytesBehindTheDh) {
  DhFields dh;
  dh.shortName = "main.c";
  std::string log = fileLogFile(dh, {"aaaaaaaa", "baaaaaaa"});
  // The DH record starts behind the file header of 52 bytes and ends after its marker of 8 and its
  // data. Each later position is found the same way, from the stored length of the record before
  // it.
  std::uint32_t dhEnd = 52 + getU32(log, 52) + 8;
  std::uint32_t pf = dhEnd + 676;
  EXPECT_EQ(log.substr(pf + 4, 2), "PF");
  EXPECT_EQ(textAt(log, pf + 12), "aaaaaaaa");
  std::uint32_t second = pf + getU32(log, pf) + 8;
  EXPECT_EQ(textAt(log, second + 12), "baaaaaaa");
  EXPECT_EQ(getU32(log, 52 + 64), log.size());   // the search stops at the end of the records
  EXPECT_EQ(log.size(), fileLogSize(2));
  EXPECT_EQ(getU16(log, 32), 2u);
  EXPECT_EQ(getU16(projectLogFile(dh), 32), 1u);
  EXPECT_EQ(projectLogFile(dh).size(), kProjectLogSize);
}

TEST(FixtureDbLayout, FileLogLayoutPutsOtherRecordsAndAnEmptyParentBeforeTheParents) {
  DhFields dh;
  dh.shortName = "F";
  FileLogLayout layout;
  layout.recordsBeforeParents = 2;
  layout.emptyParentFirst = true;
  std::string log = fileLogFile(dh, {"baaaaaaa"}, layout);
  // The gap of 676 bytes stays; the extra records come behind it, in the order two EL records, the
  // empty parent, then the real parent.
  std::uint32_t at = 52 + getU32(log, 52) + 8 + 676;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(log.substr(at + 4, 2), "EL");
    at += getU32(log, at) + 8;
  }
  EXPECT_EQ(log.substr(at + 4, 2), "PF");
  EXPECT_EQ(textAt(log, at + 12), "");
  at += getU32(log, at) + 8;
  EXPECT_EQ(textAt(log, at + 12), "baaaaaaa");
  EXPECT_EQ(getU32(log, 52 + 64), log.size());
  EXPECT_EQ(log.size(), fileLogSize(1) + 2 * kElRecordSize + kPfRecordSize);

  // A stop offset that is given replaces the computed end of the log, even though it lies
  // elsewhere. The parent record is still written, but without a name.
  layout.pfStopOffset = 1111;
  layout.parentsUnnamed = true;
  log = fileLogFile(dh, {"baaaaaaa"}, layout);
  EXPECT_EQ(getU32(log, 52 + 64), 1111u);
  EXPECT_EQ(textAt(log, log.size() - kPfRecordSize + 12), "");
}

// For each kind of names entry, where the name starts and how many bytes the entry may take in
// all.
struct EntryCase {
  int kind;
  std::size_t nameOffset;
  std::size_t buffer;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << "kind" << c.kind; }

class FixtureDbNamesEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(FixtureDbNamesEntry, NameStandsAtTheKindsOffset) {
  const EntryCase& c = GetParam();
  std::string e = namesEntry(c.kind, "A long name.txt");
  EXPECT_EQ(getU32(e, 0) + 8, e.size());
  EXPECT_EQ(e.substr(4, 2), "SN");
  EXPECT_EQ(getU16(e, 8), static_cast<std::uint32_t>(c.kind));
  EXPECT_EQ(textAt(e, c.nameOffset), "A long name.txt");
  // The name has 15 characters, and its NUL makes 16.
  EXPECT_EQ(e.size(), c.nameOffset + 16);

  // The longest name that fits the reader's buffer of the kind, and one more.
  std::size_t longest = c.buffer - c.nameOffset - 1;
  // For kind 1 that is 272 - 16 - 1 = 255 characters, the 1 being the NUL. One more is still
  // written without an error, so that entries too large for the buffer can be made.
  EXPECT_EQ(namesEntry(c.kind, std::string(longest, 'n')).size(), c.buffer);
  EXPECT_GT(namesEntry(c.kind, std::string(longest + 1, 'n')).size(), c.buffer);

  // Without the NUL the entry ends right behind the last character, so a reader has only the
  // stored length to go by.
  NamesEntryOptions noNul;
  noNul.terminate = false;
  std::string cut = namesEntry(c.kind, "abc", noNul);
  EXPECT_EQ(cut.size(), c.nameOffset + 3);
  EXPECT_EQ(cut.back(), 'c');
}

INSTANTIATE_TEST_SUITE_P(Kinds, FixtureDbNamesEntry,
                         ::testing::Values(EntryCase{1, 16, 272}, EntryCase{2, 20, 280}, EntryCase{3, 24, 280}));

// Length and type can be set freely, and kind 4, outside the 1 to 3 of the table above, is
// accepted as well.
TEST(FixtureDbLayout, NamesEntryOverridesForDamage) {
  NamesEntryOptions o;
  o.dataLen = 0;
  o.type = "Qq";
  std::string e = namesEntry(4, "x", o);
  EXPECT_EQ(getU32(e, 0), 0u);
  EXPECT_EQ(e.substr(4, 2), "Qq");
  EXPECT_EQ(getU16(e, 8), 4u);
  // The extended marker is the usual 8 bytes with the kind as two more.
  EXPECT_EQ(extendedMarker(10, "SN", 2).size(), 10u);
  EXPECT_EQ(getU16(extendedMarker(10, "SN", 2), 8), 2u);
}

struct NameCase {
  std::uint64_t number;
  const char* name;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class FixtureDbPhysicalName : public ::testing::TestWithParam<NameCase> {};

// Checks both directions, so that the two conversions stay inverse to each other.
TEST_P(FixtureDbPhysicalName, Base26WithTheFirstLetterLeastSignificant) {
  EXPECT_EQ(physicalName(GetParam().number), GetParam().name);
  EXPECT_EQ(physicalNumber(GetParam().name), GetParam().number);
}

// The letters count from a = 0: 100 is 22 + 3 * 26, so "wd", and 1000 is 12 + 12 * 26 + 1 * 676,
// so "mmb". The last two rows are 26 to the power of 7, where the eighth letter first changes, and
// the largest number eight letters can hold.
INSTANTIATE_TEST_SUITE_P(Table, FixtureDbPhysicalName,
                         ::testing::Values(NameCase{0, "aaaaaaaa"}, NameCase{1, "baaaaaaa"}, NameCase{25, "zaaaaaaa"},
                                           NameCase{26, "abaaaaaa"}, NameCase{27, "bbaaaaaa"},
                                           NameCase{100, "wdaaaaaa"}, NameCase{1000, "mmbaaaaa"},
                                           NameCase{8031810176ULL, "aaaaaaab"},
                                           NameCase{208827064575ULL, "zzzzzzzz"}));

TEST(FixtureDbLayout, PhysicalNameLimitsAndPaths) {
  // This is 26 to the power of 8, the first number that needs a ninth letter.
  EXPECT_THROW(physicalName(208827064576ULL), Error);
  EXPECT_THROW(physicalNumber("abc"), Error);
  EXPECT_EQ(physicalNumber("AAAAAAAB"), 8031810176ULL);
  // The first letter of the physical name is also the subdirectory; a data file adds its own
  // letter behind a dot.
  EXPECT_EQ(logFilePath("/db/data", "bcdefghi"), "/db/data" + testsupport::nativePath("/b/bcdefghi"));
  EXPECT_EQ(dataFilePath("/db/data", "bcdefghi", 'b'), "/db/data" + testsupport::nativePath("/b/bcdefghi.b"));
  EXPECT_EQ(deriveShortName("My Project"), "My_Project");
  EXPECT_EQ(deriveShortName(std::string(40, 'q')), std::string(33, 'q'));
}

TEST(FixtureDbLayout, UserFileHasHuCountAt60AndUuRecordsBehindIt) {
  UserFields reader{"Reader", 1, 0x00012345};
  std::string f = userFile({UserFields{"admin"}, reader});
  // The header takes 52 bytes, the HU record 8 + 24 = 32 and each UU record 8 + 56 = 64, which
  // puts the UU records at 84 and 148.
  ASSERT_EQ(f.size(), 52u + 32 + 2 * 64);
  EXPECT_EQ(f.substr(0, 20), "RecordFile@VaultData");
  EXPECT_EQ(getU16(f, 32), 0u);
  // HU record at 52: marker, then the number of users.
  EXPECT_EQ(getU32(f, 52), 24u);
  EXPECT_EQ(f.substr(56, 2), "HU");
  EXPECT_EQ(getU16(f, 60), 2u);
  // UU records at 84 and 148: logon name at 8, state at 42, rights offset at 44.
  for (std::size_t at : {84u, 148u}) {
    EXPECT_EQ(getU32(f, at), 56u);
    EXPECT_EQ(f.substr(at + 4, 2), "UU");
  }
  EXPECT_EQ(textAt(f, 84 + 8), "admin");
  EXPECT_EQ(f.at(84 + 42), '\0');
  EXPECT_EQ(textAt(f, 148 + 8), "Reader");
  EXPECT_EQ(f.at(148 + 42), '\1');
  EXPECT_EQ(getU32(f, 148 + 44), 0x12345u);
  // The check word covers the 56 data bytes and not the marker that holds it.
  EXPECT_EQ(getU16(f, 148 + 6), checkWordOf(f.substr(148 + 8, 56)));
  // A raw scan for "UU" finds each name 4 bytes behind the type letters.
  EXPECT_EQ(f.find("UU"), 84u + 4);
  EXPECT_EQ(f.find("UU", 84 + 5), 148u + 4);
  EXPECT_EQ(f.find("UU", 148 + 5), std::string::npos);

  // The second argument replaces the count of users, so a file can claim none while a UU record
  // follows.
  EXPECT_EQ(getU16(userFile({UserFields{"a"}}, 0), 60), 0u);
  EXPECT_EQ(getU16(userFile({}), 60), 0u);
  // The name field runs from 8 to 42, where the state stands, so 33 characters and the NUL just
  // fit and the record keeps its 64 bytes.
  EXPECT_EQ(uuRecord(UserFields{std::string(33, 'n')}).size(), 64u);
  EXPECT_THROW(uuRecord(UserFields{std::string(34, 'n')}), Error);
  EXPECT_EQ(userFilePath("/srv/data"), "/srv/data" + testsupport::nativePath("/um.dat"));
}

}  // namespace
