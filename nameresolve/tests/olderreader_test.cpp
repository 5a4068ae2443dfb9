// The name-resolution programs' record reader: 16-bit record lengths, its own
// codes, reads that must be whole, and the long names of names.dat.
#include "nameresolve/olderreader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "nameresolve/olderinfocode.h"
#include "platform/faults.h"
#include "platform/text.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace nameresolve {
namespace {

using recordlib::recordTypeOf;

// Each test builds the exact bytes of a small file, opens it and compares what the reader returns,
// how far the offset moved and which code or text it left. For item records, getXX obtains the
// marker through getRM, so a bad marker seen by getXX is reported in getRM's name. Those failures
// go into an info code that outlives the call and stops later reads until it is reset. For
// names.dat, failures are negative results, some with a line on a replaceable diagnostic stream.
// The last group checks match keys and needs no file.
class NameresolveReader : public testsupport::TempDirTest {
 protected:
  // The info code is not part of the fixture, so a code left by an earlier test would make the
  // reads here fail.
  void SetUp() override { resetInfoCode(); }

  // A file of the given bytes, opened.
  std::string open(const std::string& bytes) {
    path_ = path("file");
    fixturedb::writeBytes(path_, bytes);
    EXPECT_TRUE(stream_.open(path_));
    return path_;
  }

  RecordStream stream_;
  std::string path_;
};

// The length counts the 8-byte marker on top of the low half of the data length: 70000 - 65536 =
// 4464, plus 8 is 4472. 65536 itself leaves 0, so only the marker remains.
TEST_F(NameresolveReader, RecordLengthKeepsTheLowSixteenBits) {
  EXPECT_EQ(recordLength(360), 368u);
  EXPECT_EQ(recordLength(70000), 4472u);
  EXPECT_EQ(recordLength(65536), 8u);
}

TEST_F(NameresolveReader, RecordsAreReadOneAfterAnother) {
  std::string p = open(fixturedb::record("JP", std::string(56, 'j')) + fixturedb::record("PF", std::string(24, 'p')));
  std::uint32_t offset = 0;
  RecordView first = getXX(stream_, p, offset);
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(offset, 64u);
  RecordView second = getXX(stream_, p, offset);
  ASSERT_EQ(second.size(), 32u);
  // Index 8 is the first data byte, since the view begins with the 8-byte marker.
  EXPECT_EQ(second[8], 'p');
  EXPECT_EQ(offset, 96u);
  // Both views stay valid: each type has its own buffer.
  EXPECT_EQ(first[8], 'j');
  EXPECT_EQ(getInfoCode().code, 0);
}

// The marker is printed as four little-endian words. 65536 is 0x00010000, so the low word is 0000
// and the high word 0001; the reader goes by the low word alone and reports -28. "JP" appears as
// 504a because J (4a) is the low byte.
TEST_F(NameresolveReader, ALengthOfSixtyFourKibibytesIsAZeroLength) {
  std::string p = open(fixturedb::recordWithDataLen("JP", 65536, std::string(100, 'x')));
  std::uint32_t offset = 0;
  EXPECT_EQ(getRM(stream_, p, offset), nullptr);
  EXPECT_EQ(getInfoCode().code, -28);
  EXPECT_EQ(getInfoCode().message, "getRM() ERROR : DataLen zero in record marker [0000|0001|504a|" +
                                       platform::formatText("%4.4x", unsigned{fixturedb::checkWordOf(std::string(100, 'x'))}) +
                                       "] at offset Hex=[0] Dec=[0] in " + p);
}

TEST_F(NameresolveReader, ALengthBeyondSixteenBitsIsReadModuloSixtyFourKibibytes) {
  // 70000 is read as 4464: the next marker is looked for 4472 bytes on.
  std::string p = open(fixturedb::recordWithDataLen("JP", 70000, std::string(4464, 'x')) +
                       fixturedb::record("PF", std::string(24, 'p')));
  std::uint32_t offset = 0;
  EXPECT_EQ(getXX(stream_, p, offset).size(), 4472u);
  EXPECT_EQ(offset, 4472u);
  RecordView next = getXX(stream_, p, offset);
  ASSERT_EQ(next.size(), 32u);
  EXPECT_EQ(recordlib::le16(next.data() + 4), recordTypeOf('P', 'F'));
}

// The length 0x12345 is cut to 0x2345 and that many data bytes follow, so the type is the only
// thing to refuse. The offset must stay on the bad marker.
TEST_F(NameresolveReader, AnUnknownTypeIsCodeMinus29WithTheFourWords) {
  std::string p = open(fixturedb::recordMarker(0x12345, "Xf", 0xbeef) + std::string(0x2345, 'x'));
  std::uint32_t offset = 0;
  EXPECT_TRUE(getXX(stream_, p, offset).empty());
  EXPECT_EQ(getInfoCode().code, -29);
  EXPECT_EQ(getInfoCode().message,
            "getRM() ERROR : Unknown record type [6658] in record marker [2345|0001|6658|beef] at offset Hex=[0] "
            "Dec=[0] in " + p);
  EXPECT_EQ(offset, 0u);
}

// The file is sound, so the refusal can come only from the code set beforehand. That code also
// survives both calls: a caller sees the first failure, and must reset it before reading on.
TEST_F(NameresolveReader, ACodeLeftStandingRefusesEverySoundMarker) {
  std::string p = open(fixturedb::record("JP", std::string(56, 'j')));
  setInfoCode("f()", "ERROR : ", -38);
  std::uint32_t offset = 0;
  EXPECT_EQ(getRM(stream_, p, offset), nullptr);
  EXPECT_TRUE(getXX(stream_, p, offset).empty());
  EXPECT_EQ(getInfoCode().code, -38);
}

TEST_F(NameresolveReader, AMarkerCutShortByTheEndOfTheFileIsNotRead) {
  // After a good record, the marker buffer still holds its marker; the
  // three bytes at the end must not pass for another marker.
  std::string p = open(fixturedb::record("JP", std::string(56, 'j')) + "JPx");
  std::uint32_t offset = 0;
  ASSERT_FALSE(getXX(stream_, p, offset).empty());
  EXPECT_EQ(getRM(stream_, p, offset), nullptr);
  EXPECT_EQ(getInfoCode().code, -27);
  EXPECT_EQ(getInfoCode().message,
            "getRM() ERROR : fread error 3. Record marker not read at offset Hex=[40] Dec=[64] from " + p);
  // Without this reset the standing -27 would satisfy the next check even if the read at the very
  // end of the file, offset 67, were never tried.
  resetInfoCode();
  offset = 64 + 3;
  EXPECT_EQ(getRM(stream_, p, offset), nullptr);
  EXPECT_EQ(getInfoCode().code, -27);
}

// 60000 fits in sixteen bits, so nothing wraps: the marker is accepted and it is the read of the
// whole record that fails, with only 56 data bytes present. Hence -18 in getXX's own name, not a
// marker error.
TEST_F(NameresolveReader, ARecordThatRunsPastTheEndOfTheFileIsRefused) {
  std::string p = open(fixturedb::recordWithDataLen("JP", 60000, std::string(56, 'j')));
  std::uint32_t offset = 0;
  EXPECT_TRUE(getXX(stream_, p, offset).empty());
  EXPECT_EQ(getInfoCode().code, -18);
  EXPECT_EQ(getInfoCode().message, "getXX() ERROR : Record type [504a] not read at offset Hex=[0] Dec=[0] from " + p);
  EXPECT_EQ(offset, 0u);
}

TEST_F(NameresolveReader, AReadErrorLeavesTheOffsetWhereItWas) {
  // Eight bytes of padding put the record at a nonzero offset, so an offset reset to 0 on failure
  // would be noticed.
  std::string p = open(std::string(8, '\0') + fixturedb::record("JP", std::string(56, 'j')));
  std::uint32_t offset = 8;
  {
    // Opening happens before the fault is set, so only the reader's own reads fail; the first of
    // them is the marker's, which gives -27.
    platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Read, platform::err::io));
    EXPECT_TRUE(getXX(stream_, p, offset).empty());
  }
  EXPECT_EQ(getInfoCode().code, -27);
  EXPECT_EQ(offset, 8u);
}

TEST_F(NameresolveReader, FailedPositioningIsCodeMinus25) {
  std::string p = open(fixturedb::record("JP", std::string(56, 'j')));
  platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Seek, platform::err::invalid));
  EXPECT_EQ(getRM(stream_, p, 0), nullptr);
  EXPECT_EQ(getInfoCode().code, -25);
  EXPECT_EQ(getInfoCode().message,
            "getRM() ERROR : fseek error -1. Unable to position to record marker at offset Hex=[0] Dec=[0] in " + p);
}

// ---------------------------------------------------------------------------
// names.dat.

class NameresolveLongNames : public testsupport::TempDirTest {
 protected:
  // The setter returns the stream used until now; its address is kept so that TearDown can put it
  // back.
  void SetUp() override { previous_ = &setNamesDiagnosticStream(out_); }
  // The old stream must be restored before the fixture is destroyed, or the reader would keep a
  // reference to the dead out_.
  void TearDown() override {
    closeNamesDat();
    setNamesDiagnosticStream(*previous_);
  }

  // names.dat as the header record and `entries`, opened; the offset of each
  // entry.
  std::vector<std::uint32_t> names(const std::vector<std::string>& entries) {
    std::vector<std::uint32_t> offsets;
    namesPath_ = path("names.dat");
    fixturedb::writeBytes(namesPath_, fixturedb::namesFile(entries, &offsets));
    EXPECT_TRUE(openNamesDat(namesPath_));
    return offsets;
  }

  std::ostringstream out_;
  std::ostream* previous_ = nullptr;
  std::string namesPath_;
};

// One entry with the result and the name expected from getLongName: 0 for a usable name, -6 for
// one holding a tilde, -7 for the other refusals.
struct LongNameCase {
  const char* name;
  std::string entry;
  int result;
  const char* longName;
};

class NameresolveLongNamesCases : public NameresolveLongNames, public ::testing::WithParamInterface<LongNameCase> {};

TEST_P(NameresolveLongNamesCases, ResultAndName) {
  // The tested entry comes second, so a reader that ignored the offset would return "first".
  auto at = names({fixturedb::namesEntry(1, "first"), GetParam().entry});
  // A nonempty start value shows that a refusal clears the name instead of leaving the old one in
  // place.
  std::string name = "before";
  EXPECT_EQ(getLongName(name, at[1]), GetParam().result);
  EXPECT_EQ(name, GetParam().longName);
  EXPECT_EQ(out_.str(), "");
}

// Kinds 1 to 3 are accepted and 4 is not. A tilde refuses the name wherever it stands, even in
// front. None of these refusals prints a line.
INSTANTIATE_TEST_SUITE_P(
    Entries, NameresolveLongNamesCases,
    ::testing::Values(LongNameCase{"Kind1", fixturedb::namesEntry(1, "A long project name"), 0, "A long project name"},
                      LongNameCase{"Kind2", fixturedb::namesEntry(2, "Second kind"), 0, "Second kind"},
                      LongNameCase{"Kind3", fixturedb::namesEntry(3, "Third kind"), 0, "Third kind"},
                      LongNameCase{"Kind4", fixturedb::namesEntry(4, "Fourth kind"), -7, ""},
                      LongNameCase{"Tilde", fixturedb::namesEntry(1, "Report~1.doc"), -6, ""},
                      LongNameCase{"LeadingTilde", fixturedb::namesEntry(1, "~Report.doc"), -6, ""},
                      LongNameCase{"EmptyKind2", fixturedb::namesEntry(2, ""), -7, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A names.dat marker has a fifth word, the entry's kind, here 0002. The first entry lies at 32,
// right after the header record.
TEST_F(NameresolveLongNames, AZeroLengthMarkerPrintsItsFiveWords) {
  fixturedb::NamesEntryOptions zero;
  zero.dataLen = 0x10000;   // the low half, the length this edition reads, is 0
  auto at = names({fixturedb::namesEntry(2, "zero", zero)});
  std::string name;
  EXPECT_EQ(getLongName(name, at[0]), -7);
  // The same entry is built again to take its check word from bytes 6 and 7, so the expected text
  // does not fix that value.
  std::string entry = fixturedb::namesEntry(2, "zero", zero);
  EXPECT_EQ(out_.str(), platform::formatText("\n getERM() ERROR : DataLen zero in extended record marker "
                                             "[0000|0001|4e53|%4.4x|0002] at offset Hex=[20] Dec=[32] in %s",
                                             unsigned{recordlib::le16(
                                                 reinterpret_cast<const unsigned char*>(entry.data()) + 6)},
                                             namesPath_.c_str()));
}

// The bracket holds 0, against 20 for the entry cut short in the next test: here the file has all
// the bytes, but the entry is refused for its size.
TEST_F(NameresolveLongNames, AnEntryLongerThanItsBufferIsRefused) {
  fixturedb::NamesEntryOptions longer;
  longer.extraBytes = 300;
  auto at = names({fixturedb::namesEntry(1, "too long", longer)});
  std::string name;
  EXPECT_EQ(getLongName(name, at[0]), -7);
  EXPECT_EQ(out_.str(), "\n getEXX() ERROR [0] Record type [4e53] not read at offset Hex=[20] Dec=[32] from " +
                            namesPath_);
}

TEST_F(NameresolveLongNames, AnEntryCutShortByTheEndOfTheFileIsRefused) {
  auto at = names({fixturedb::namesEntry(1, "A name that the end of the file cuts")});
  // Twenty bytes of the entry remain, enough for its ten-byte marker but not for the whole; the
  // message gives that 20.
  fixturedb::truncateFile(namesPath_, at[0] + 20);
  ASSERT_TRUE(openNamesDat(namesPath_));
  std::string name;
  EXPECT_EQ(getLongName(name, at[0]), -7);
  EXPECT_EQ(out_.str(), "\n getEXX() ERROR [20] Record type [4e53] not read at offset Hex=[20] Dec=[32] from " +
                            namesPath_);
  // Emptied so that the next check sees only the line of the second call.
  out_.str("");
  // The file now ends at 32 + 20 = 52, so from 47 only five bytes are left, fewer than a marker
  // needs.
  EXPECT_EQ(getLongName(name, at[0] + 15), -7);
  EXPECT_EQ(out_.str(), "\n getERM() ERROR Record marker not read at offset Hex=[2f] Dec=[47] from " + namesPath_);
}

// A tilde in the stored name makes getLongName refuse it, and the caller then gets the short name.
// Offset 0 gives the short name as well.
TEST_F(NameresolveLongNames, DisplayNameFallsBackToTheShortName) {
  auto at = names({fixturedb::namesEntry(1, "My long name"), fixturedb::namesEntry(1, "Tilde~name")});
  EXPECT_EQ(displayName("MY_LONG_NAME", at[0]), "My long name");
  EXPECT_EQ(displayName("TILDE~NA", at[1]), "TILDE~NA");
  EXPECT_EQ(displayName("SHORT", 0), "SHORT");
}

struct KeyCase {
  const char* name;
  std::string source;
  std::string key;
};

class NameresolveMatchKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NameresolveMatchKey, BlanksBecomeUnderscoresWithinThirtyThreeCharacters) {
  EXPECT_EQ(blanksToUnderscores(GetParam().source), GetParam().key);
}

// Each blank becomes one underscore, with no trimming or merging. Cutting keeps the first 33
// characters: 30 letters, the underscore and "bc". The explicit length 5 puts the NUL and "cd"
// into the source, and the key ends before them.
INSTANTIATE_TEST_SUITE_P(
    Keys, NameresolveMatchKey,
    ::testing::Values(KeyCase{"Blank", "My Project", "My_Project"}, KeyCase{"Empty", "", ""},
                      KeyCase{"Forty", std::string(30, 'a') + " bcdefghi", std::string(30, 'a') + "_bc"},
                      KeyCase{"ThirtyThree", std::string(33, 'z'), std::string(33, 'z')},
                      KeyCase{"Nul", std::string("ab\0cd", 5), "ab"},
                      KeyCase{"Blanks", "  x ", "__x_"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nameresolve
