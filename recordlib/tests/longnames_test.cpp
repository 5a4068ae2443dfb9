// Long names from names.dat and the diagnostic lines of its readers.
#include "recordlib/longnames.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/text.h"
#include "recordlib/recordtypes.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace recordlib {
namespace {

class RecordlibLongNames : public testsupport::TempDirTest {
 protected:
  // The diagnostic stream is a setting shared by the whole program. The setter returns the stream
  // it replaces, which is kept so that TearDown can put it back.
  void SetUp() override { previous_ = &setNamesDiagnosticStream(out_); }
  // names.dat stays open between calls, so it is closed here for the next test. The old stream
  // must be restored before out_ is destroyed, or the readers would go on holding a stream that no
  // longer exists.
  void TearDown() override {
    closeNamesDat();
    setNamesDiagnosticStream(*previous_);
  }

  // Writes names.dat as the header record and `entries`; opens it. Returns
  // the offset of each entry.
  std::vector<std::uint32_t> names(const std::vector<std::string>& entries) {
    std::string bytes = fixturedb::namesHeader(static_cast<std::uint32_t>(entries.size()));
    std::vector<std::uint32_t> offsets;
    for (const std::string& e : entries) {
      // The offset is the size of everything written so far, header included, so no entry gets
      // offset 0, the value that means there is no long name.
      offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
      bytes += e;
    }
    namesPath_ = path("names.dat");
    fixturedb::writeBytes(namesPath_, bytes);
    // A failed ASSERT returns without a value, which a function with a result cannot do, so this
    // check only records the failure.
    EXPECT_TRUE(openNamesDat(namesPath_));
    return offsets;
  }

  // Taking the text also empties the stream, so each call gives just the lines printed since the
  // one before.
  std::string printed() {
    std::string text = out_.str();
    out_.str("");
    return text;
  }

  std::ostringstream out_;
  std::ostream* previous_ = nullptr;
  std::string namesPath_;
};

struct KindCase {
  int kind;
  const char* longName;
};

class RecordlibLongNamesKinds : public RecordlibLongNames, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RecordlibLongNamesKinds, TheNameStandsAtTheOffsetOfItsKind) {
  // The entry in front makes the lookup depend on the offset given. The name starts at byte 16, 20
  // or 24 of its entry for kinds 1, 2 and 3, so the reader has to choose the place by the kind in
  // the marker.
  auto at = names({fixturedb::namesEntry(1, "first"), fixturedb::namesEntry(GetParam().kind, GetParam().longName)});
  std::string name;
  getItemName(name, "short", at[1], true);
  EXPECT_EQ(name, GetParam().longName);
  EXPECT_EQ(printed(), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordlibLongNamesKinds,
                         ::testing::Values(KindCase{1, "A long project name with blanks"},
                                           KindCase{2, "Kind two name.txt"}, KindCase{3, "Kind three name.doc"}));

TEST_F(RecordlibLongNames, KindTwoIgnoresTheBytesBeforeItsName) {
  std::string entry = fixturedb::namesEntry(2, "real name");
  // The ten bytes fill 10 to 19, right up to the name at 20. A reader that took the kind-1 place,
  // 16, would return bytes of the decoy.
  fixturedb::putRawText(entry, 10, std::string("decoy\0name", 10));
  auto at = names({entry});
  std::string name = "short";
  EXPECT_EQ(getLongName(name, at[0], true), longNameCopied);
  EXPECT_EQ(name, "real name");
}

TEST_F(RecordlibLongNames, OffsetZeroKeepsTheShortNameWithoutARead) {
  std::string name;
  getItemName(name, "short", 0, true);   // names.dat is not even open
  EXPECT_EQ(name, "short");
  EXPECT_EQ(printed(), "");
}

TEST_F(RecordlibLongNames, NamesDatNotOpen) {
  std::string name = "short";
  // On a failure getLongName leaves the caller's string alone and tells the reason in its result,
  // so a string filled with the short name beforehand serves as the fallback.
  EXPECT_EQ(getLongName(name, 40, true), longNameNoNamesFile);
  EXPECT_EQ(name, "short");
}

TEST_F(RecordlibLongNames, AnEmptyLongNameKeepsTheShortName) {
  auto at = names({fixturedb::namesEntry(2, "")});
  std::string name = "short";
  // A stored name of no letters has a result of its own instead of counting as a copy, so an item
  // does not end up without a name. getItemName turns this result into the short name.
  EXPECT_EQ(getLongName(name, at[0], true), longNameEmpty);
  EXPECT_EQ(name, "short");
  getItemName(name, "short", at[0], true);
  EXPECT_EQ(name, "short");
}

struct TildeCase {
  const char* shortName;
  const char* longName;
  bool acceptTilde;
  int result;
};

class RecordlibLongNamesTilde : public RecordlibLongNames, public ::testing::WithParamInterface<TildeCase> {};

TEST_P(RecordlibLongNamesTilde, TheTildeRule) {
  const TildeCase& c = GetParam();
  auto at = names({fixturedb::namesEntry(1, c.longName)});
  std::string name = c.shortName;
  EXPECT_EQ(getLongName(name, at[0], c.acceptTilde), c.result);
  EXPECT_EQ(name, c.result == 0 ? c.longName : c.shortName);
}

// Without acceptTilde, a tilde in the long name can cause refusal with -6. A tilde in the short
// name does not settle it: "REPORT~1" admits "~Report draft", but "Rep~1" does not admit
// "Report~1.doc". With acceptTilde, the pair "Report" and "~Report draft" passes, and a long name
// without a tilde passes either way.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordlibLongNamesTilde,
    ::testing::Values(TildeCase{"REPORT~1", "~Report draft", false, 0}, TildeCase{"Report", "~Report draft", false, -6},
                      TildeCase{"Rep~1", "Report~1.doc", false, -6}, TildeCase{"Report", "Report~1.doc", true, 0},
                      TildeCase{"Report", "~Report draft", true, 0}, TildeCase{"Report", "Report draft", false, 0}));

TEST_F(RecordlibLongNames, ZeroDataLengthPrintsItsLine) {
  // The zero bytes put file content behind the marker, so it is the length and not the end of the
  // file that fails. The line prints the marker as length, type, check word and kind; the letters
  // S and N, 0x53 and 0x4e, appear as 4e53 because the first letter is the low byte.
  auto at = names({fixturedb::extendedMarker(0, "SN", 1, 0x1234) + std::string(20, '\0')});
  std::string name;
  getItemName(name, "short", at[0], true);
  EXPECT_EQ(name, "short");
  std::string expected = platform::formatText(
      "\n getERM() ERROR : DataLen zero in extended record marker [00000000|4e53|1234|0001] at offset Hex=[%x] "
      "Dec=[%u] in %s",
      at[0], at[0], namesPath_.c_str());
  EXPECT_EQ(printed(), expected);
  std::string keep = "short";
  // getItemName has no result to test, so the same entry is looked up again with getLongName to
  // see the code behind the printed line.
  EXPECT_EQ(getLongName(keep, at[0], true), longNameMarkerUnread);
}

TEST_F(RecordlibLongNames, UnknownTypePrintsItsLine) {
  fixturedb::NamesEntryOptions options;
  options.type = "Zz";
  std::string entry = fixturedb::namesEntry(3, "name", options);
  auto at = names({entry});
  std::string name = "short";
  EXPECT_EQ(getLongName(name, at[0], true), longNameMarkerUnread);
  EXPECT_EQ(name, "short");
  // DataLen does not count the first eight bytes of the entry, and the check word is formed over
  // the same bytes that DataLen counts.
  unsigned dataLen = static_cast<unsigned>(entry.size() - 8);
  unsigned check = fixturedb::checkWordOf(std::string_view(entry).substr(8));
  std::string expected = platform::formatText(
      "\n getERM() ERROR : Unknown record type 7a5a in record marker [%8.8x|7a5a|%4.4x|0003] at offset Hex=[%x] "
      "Dec=[%u] in %s",
      dataLen, check, at[0], at[0], namesPath_.c_str());
  EXPECT_EQ(printed(), expected);
}

TEST_F(RecordlibLongNames, AnUnknownKindPrintsNothing) {
  auto at = names({fixturedb::namesEntry(4, "name")});
  std::string name = "short";
  // The marker itself is read without fault here; the lookup fails only when it has to choose a
  // reader for kind 4, and that step reports by its result alone.
  EXPECT_EQ(getLongName(name, at[0], true), longNameUnknownKind);
  EXPECT_EQ(name, "short");
  EXPECT_EQ(printed(), "");
}

struct TooLongCase {
  int kind;
  std::size_t nameLength;
  std::uint32_t extra;
  int result;
};

class RecordlibLongNamesEntrySize : public RecordlibLongNames, public ::testing::WithParamInterface<TooLongCase> {};

// The limit applies to the whole entry, not to the name: 272 bytes for kind 1 and 280 for kinds 2
// and 3. With kind 2, 20 + 259 + 1 is 280 and fits, and one extra byte is refused although the
// name is the same. The codes -2, -3 and -4 tell the kind that failed.
TEST_P(RecordlibLongNamesEntrySize, AnEntryLargerThanItsBufferIsAFailedRead) {
  const TooLongCase& c = GetParam();
  fixturedb::NamesEntryOptions options;
  options.extraBytes = c.extra;
  std::string longName(c.nameLength, 'n');
  auto at = names({fixturedb::namesEntry(c.kind, longName, options)});
  std::string name = "short";
  EXPECT_EQ(getLongName(name, at[0], true), c.result);
  if (c.result == longNameCopied) {
    EXPECT_EQ(name, longName);
    EXPECT_EQ(printed(), "");
  } else {
    EXPECT_EQ(name, "short");
    // The number in brackets is the count of bytes read. It is 0 because an entry that is too
    // large is refused before anything is read into the buffer.
    EXPECT_EQ(printed(), platform::formatText(
                             "\n getEXX() ERROR [0] Record type [4e53] not read at offset Hex=[%x] Dec=[%u] from %s",
                             at[0], at[0], namesPath_.c_str()));
  }
}

// Entry sizes: kind 1 is 16 + name + NUL + extra, kinds 2 and 3 20 and 24.
INSTANTIATE_TEST_SUITE_P(Sizes, RecordlibLongNamesEntrySize,
                         ::testing::Values(TooLongCase{1, 255, 0, 0},            // 272: fits
                                           TooLongCase{1, 255, 1, -2},           // 273
                                           TooLongCase{2, 259, 0, 0},            // 280: fits
                                           TooLongCase{2, 259, 1, -3},           // 281
                                           TooLongCase{3, 255, 0, 0},            // 280: fits
                                           TooLongCase{3, 200, 1000, -4},        // far too long
                                           TooLongCase{1, 60000, 0, -2}));

TEST_F(RecordlibLongNames, ANameWithoutNulEndsAtItsEntrysEnd) {
  fixturedb::NamesEntryOptions open;
  open.terminate = false;
  auto at = names({fixturedb::namesEntry(1, "a much longer earlier name"), fixturedb::namesEntry(1, "cut", open),
                   fixturedb::namesEntry(1, "following")});
  std::string name = "s";
  ASSERT_EQ(getLongName(name, at[0], true), longNameCopied);   // leaves longer bytes in the kind-1 buffer
  name = "s";
  // The entry's length must end the name, as no NUL does. A search for a NUL in the buffer would
  // run on into the earlier name and give "cutuch longer earlier name".
  EXPECT_EQ(getLongName(name, at[1], true), longNameCopied);
  EXPECT_EQ(name, "cut");
}

TEST_F(RecordlibLongNames, AMarkerCutShortByTheEndOfTheFile) {
  auto at = names({fixturedb::namesEntry(1, "name")});
  std::uint32_t end = at[0] + static_cast<std::uint32_t>(fixturedb::namesEntry(1, "name").size());
  // Four bytes hold a data length but no type, so a marker begins at `end` that the file does not
  // finish.
  fixturedb::appendBytes(namesPath_, std::string("\x20\0\0\0", 4));
  closeNamesDat();
  ASSERT_TRUE(openNamesDat(namesPath_));
  std::string name = "short";
  EXPECT_EQ(getLongName(name, end, true), longNameMarkerUnread);
  EXPECT_EQ(printed(), platform::formatText("\n getERM() ERROR Record marker not read at offset Hex=[%x] Dec=[%u] from %s",
                                            end, end, namesPath_.c_str()));
  // An offset wholly outside the file has the same result as a marker cut short.
  EXPECT_EQ(getLongName(name, end + 100, true), longNameMarkerUnread);
  EXPECT_EQ(name, "short");
}

TEST_F(RecordlibLongNames, AnEntryCutShortByTheEndOfTheFile) {
  std::string entry = fixturedb::namesEntry(1, "a name that is cut");
  // The whole entry takes 16 + 18 + 1 = 35 bytes. Twenty are enough for the marker, so it is read
  // well and the failure comes only with the entry; the message below gives the 20 bytes that were
  // there.
  auto at = names({entry.substr(0, 20)});
  std::string name = "short";
  EXPECT_EQ(getLongName(name, at[0], true), longNameKind1Unread);
  EXPECT_EQ(name, "short");
  EXPECT_EQ(printed(), platform::formatText(
                           "\n getEXX() ERROR [20] Record type [4e53] not read at offset Hex=[%x] Dec=[%u] from %s",
                           at[0], at[0], namesPath_.c_str()));
}

TEST_F(RecordlibLongNames, GetEXXReadsTheWholeEntryAndAdvances) {
  std::string first = fixturedb::namesEntry(3, "three");
  auto at = names({first, fixturedb::namesEntry(1, "one")});
  RecordStream stream;
  ASSERT_TRUE(stream.open(namesPath_));
  ExtendedRecordMarker marker;
  ASSERT_EQ(getERM(stream, namesPath_, marker, at[0]), 1);
  // getERM leaves the stream at the start of the marker, not behind it, so the entry can then be
  // read whole from the same place.
  EXPECT_EQ(stream.position(), at[0]);
  EXPECT_EQ(marker.kind, 3);
  EXPECT_EQ(marker.recordType, recordTypeOf('S', 'N'));
  EXPECT_EQ(marker.DataLen, first.size() - 8);
  // 280 bytes is the largest entry of kinds 2 and 3, and it also covers the 272 of kind 1.
  unsigned char entry[280];
  std::size_t length = 0;
  std::uint32_t offset = at[0];
  ASSERT_EQ(getEXX(stream, namesPath_, marker, offset, entry, length), 1);
  // The offset moves by the eight bytes that DataLen leaves out plus DataLen, which is where the
  // next entry starts.
  EXPECT_EQ(offset, at[1]);
  EXPECT_EQ(length, first.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(entry) + 24), "three");
  // No getERM stands before this call: getEXX reads the marker at the new offset itself, which is
  // why the kind changes from 3 to 1.
  ASSERT_EQ(getEXX(stream, namesPath_, marker, offset, entry, length), 1);
  EXPECT_EQ(marker.kind, 1);
  EXPECT_EQ(printed(), "");
}

}  // namespace
}  // namespace recordlib
