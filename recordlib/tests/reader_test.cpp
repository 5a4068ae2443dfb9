// The log-file header check, the record reader and the recovery of a
// truncated record length, on files made by the fixture writer.
#include "recordlib/recordreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/text.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace recordlib {
namespace {

using fixturedb::writeBytes;

// The first letter is the low byte: "D" is 0x44 and "H" is 0x48, which read as a little-endian
// number give 0x4844.
constexpr unsigned typeDH = 0x4844;   // "D","H"
constexpr unsigned typeFD = 0x4446;
constexpr unsigned typePF = 0x4650;
constexpr unsigned typeJP = 0x504a;

class RecordlibReader : public testsupport::TempDirTest {
 protected:
  // The status outlives each test, and getRM refuses to read while an error code stands in it.
  void SetUp() override { resetInfoCode(); }

  // A file's log file: header, DH, the FD filler, and one PF record per parent.
  std::string fileLog(const std::vector<std::string>& parents) {
    fixturedb::DhFields dh;
    dh.shortName = "main.c";
    dh.dataFileLetter = 'b';
    return fixturedb::fileLogFile(dh, parents);
  }
  std::string projectLog() {
    fixturedb::DhFields dh;
    dh.shortName = "Src";
    dh.projectPath = "$/";
    return fixturedb::projectLogFile(dh);
  }
  // The header takes 52 bytes and the DH record 368, so whatever a test appends to this starts at
  // offset 420.
  std::string dhOnly() { return fixturedb::logFileHeader(1) + fixturedb::dhRecord({}); }

  std::string file(const std::string& name, const std::string& bytes) {
    std::string p = path(name);
    writeBytes(p, bytes);
    return p;
  }

  // Opens `p` and reads records with getXX until it returns none; the types
  // of the records read.
  std::vector<unsigned> readAll(RecordStream& stream, const std::string& p, std::uint32_t& offset) {
    std::vector<unsigned> types;
    // The bound makes a reader that fails to advance end in a wrong list of types instead of an
    // endless loop.
    for (int guard = 0; guard < 100; ++guard) {
      RecordView r = getXX(stream, p, offset);
      if (r.empty()) break;
      // The type stands behind the four bytes of DataLen. The caller's offset is moved along and
      // stays where reading stopped, which many tests check afterwards.
      types.push_back(le16(r.data() + 4));
    }
    return types;
  }
};

// ---------------------------------------------------------------------------
// Opening and the header.

TEST_F(RecordlibReader, OpenFailureSetsCodeMinusTen) {
  RecordStream stream;
  std::string p = path("a/missing");
  // The result is a reference to the shared status, so it also shows what later calls put there.
  InfoCodeStatus& s = openSSLogFile(p, stream);
  EXPECT_FALSE(stream.isOpen());
  EXPECT_EQ(s.code, -10);
  EXPECT_EQ(s.message, "openSSLogFile() ERROR : Unable to open in read-mode log file [" + p + "]");
  EXPECT_EQ(s.explanation, "Specified log vault_path_physical file not found.");
}

TEST_F(RecordlibReader, OpenSuccessLeavesTheStatusAsItWas) {
  std::string p = file("log", projectLog());
  setInfoCode("x()", "", -33);
  RecordStream stream;
  // Opening does not clear an earlier code. A caller that wants to know whether the file opened
  // has to ask the stream, because the code may belong to something older.
  EXPECT_EQ(openSSLogFile(p, stream).code, -33);
  EXPECT_TRUE(stream.isOpen());
}

TEST_F(RecordlibReader, GoodHeadersOfProjectAndFileLogs) {
  for (const std::string& bytes : {projectLog(), fileLog({"aaaaaaaa"})}) {
    resetInfoCode();
    std::string p = file("log", bytes);
    RecordStream stream;
    ASSERT_EQ(openSSLogFile(p, stream).code, 0);
    LogFileHeader header;
    EXPECT_EQ(getLogFileHeaderInfo(stream, p, header).code, 0);
    // The check puts the stream back to the start of the file after reading the header.
    EXPECT_EQ(stream.position(), 0u);
    EXPECT_EQ(header.fileType(), static_cast<std::uint16_t>(bytes == projectLog() ? 1 : 2));
  }
}

struct HeaderCase {
  const char* name;
  std::string bytes;
  int code;
  std::string message;   // "%s" stands for the path
};

class RecordlibReaderHeader : public RecordlibReader, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(RecordlibReaderHeader, BadHeaderIsReported) {
  const HeaderCase& c = GetParam();
  std::string p = file("log", c.bytes);
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  LogFileHeader header;
  InfoCodeStatus& s = getLogFileHeaderInfo(stream, p, header);
  EXPECT_EQ(s.code, c.code);
  std::string expected = c.message;
  // The message must contain the placeholder: without it, find would return npos and replace would
  // throw.
  expected.replace(expected.find("%s"), 2, p);
  EXPECT_EQ(s.message, expected);
  // The stream is also put back to the start when the header is bad or too short.
  EXPECT_EQ(stream.position(), 0u);
}

// Defined ahead of the cases below, which append it to their headers so that nothing but the
// header is wrong.
const std::string dh = fixturedb::dhRecord({});

// TextWithoutItsNul has the right twenty letters followed by an X, so the comparison must include
// the closing NUL. When both text and type are wrong, the type's code -22 is the one that remains.
// The number behind "fread error" is the count of bytes obtained, 30 or 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordlibReaderHeader,
    ::testing::Values(
        HeaderCase{"WrongText", fixturedb::logFileHeader(1, "RecordFile@VaultDatA") + dh, -21,
                   "getLogFileHeaderInfo() ERROR : Log file header constant not the expected RecordFile@VaultData in "
                   "file %s"},
        HeaderCase{"TextWithoutItsNul", fixturedb::logFileHeader(1, "RecordFile@VaultDataX") + dh, -21,
                   "getLogFileHeaderInfo() ERROR : Log file header constant not the expected RecordFile@VaultData in "
                   "file %s"},
        HeaderCase{"WrongType", fixturedb::logFileHeader(7) + dh, -22,
                   "getLogFileHeaderInfo() ERROR : Log file type=[7] corrupt - Not Project(1) or File(2) in %s"},
        HeaderCase{"BothWrongTypeWins", fixturedb::logFileHeader(7, "Something@Else") + dh, -22,
                   "getLogFileHeaderInfo() ERROR : Log file type=[7] corrupt - Not Project(1) or File(2) in %s"},
        HeaderCase{"ShortHeader", fixturedb::logFileHeader(1).substr(0, 30), -20,
                   "getLogFileHeaderInfo() ERROR : fread error 30. Log file header not read at offset Hex=[0] Dec=[0] "
                   "from %s"},
        HeaderCase{"EmptyFile", "", -20,
                   "getLogFileHeaderInfo() ERROR : fread error 0. Log file header not read at offset Hex=[0] Dec=[0] "
                   "from %s"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Reading records to their end.

TEST_F(RecordlibReader, RecordsOfAFileLogThenTheEnd) {
  std::string p = file("log", fileLog({"aaaaaaaa", "baaaaaaa"}));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 52;
  RecordView dhRecord = getXX(stream, p, offset);
  ASSERT_FALSE(dhRecord.empty());
  // The view covers the whole record, the eight bytes of the marker and 360 of data, and the
  // offset goes from 52 to 52 + 368 = 420.
  EXPECT_EQ(dhRecord.size(), 368u);
  EXPECT_EQ(offset, 420u);
  EXPECT_EQ(dhDataFileLetter(dhRecord), 'b');
  EXPECT_EQ(readAll(stream, p, offset), (std::vector<unsigned>{typeFD, typePF, typePF}));
  // The last record ends exactly at the end of the file.
  EXPECT_EQ(offset, 1096u + 64u);
  InfoCodeStatus& s = getInfoCode();
  // An empty view stands both for the normal end and for a failure, so only the code tells them
  // apart; -28 is the end.
  EXPECT_EQ(s.code, -28);
  EXPECT_EQ(s.message,
            "getRM() ERROR : fseek error 0 trying to position past eof to record at offset Hex=[488] Dec=[1160] in " + p);
  EXPECT_EQ(s.explanation, "At end of file. No more records to get.");
}

TEST_F(RecordlibReader, APartialMarkerAtTheEndIsTheEndOfTheRecords) {
  std::string p = file("log", projectLog() + std::string("\x10\0\0\0J", 5));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 52;
  EXPECT_EQ(readAll(stream, p, offset), (std::vector<unsigned>{typeDH}));
  EXPECT_EQ(offset, 420u);
  // Five of a marker's eight bytes are there, and that still counts as the end and not as a read
  // error. The 5 in the message is the number of bytes left.
  EXPECT_EQ(getInfoCode().code, -28);
  EXPECT_EQ(getInfoCode().message,
            "getRM() ERROR : fseek error 5 trying to position past eof to record at offset Hex=[1a4] Dec=[420] in " + p);
}

TEST_F(RecordlibReader, JPRecordsOfADataFileFromOffsetZero) {
  std::string bytes;
  for (int i = 0; i < 3; ++i) {
    fixturedb::JpFields f;
    f.shortName = "child" + std::to_string(i);
    f.physical = "baaaaaaa";
    bytes += fixturedb::jpRecord(f);
  }
  std::string p = file("aaaaaaaa.a", bytes);
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 0;
  std::vector<std::string> names;
  // The name is taken from each view before the next getXX call, which reads the following JP
  // record into the same buffer. A data file has no header, so its first record stands at offset
  // 0.
  for (RecordView r; !(r = getXX(stream, p, offset)).empty();) names.push_back(readJPRecord(r)->shortName);
  EXPECT_EQ(names, (std::vector<std::string>{"child0", "child1", "child2"}));
  EXPECT_EQ(getInfoCode().code, -28);
}

TEST_F(RecordlibReader, ZeroDataLengthOfAKnownType) {
  std::string p = file("log", dhOnly() + fixturedb::recordWithDataLen("PF", 0, ""));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 420;
  EXPECT_EQ(getRM(stream, p, offset), nullptr);
  // The type is checked together with the length: a zero length gives -32 only because PF is
  // known, while a marker of zeros throughout gives -34 for its type.
  EXPECT_EQ(getInfoCode().code, -32);
  EXPECT_EQ(getInfoCode().message, "getRM() ERROR : Zero data length in record marker Hex=[00000000|4650|0000] at "
                                   "offset Hex=[1a4] Dec=[420] in " +
                                       p);
  // The offset is left on the bad marker, so a caller can report it or try again from there.
  EXPECT_EQ(offset, 420u);
}

TEST_F(RecordlibReader, AStatusLeftStandingMakesGoodRecordsUnreadable) {
  std::string p = file("log", projectLog());
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  setInfoCode("earlier()", "ERROR : ", -38);
  std::uint32_t offset = 52;
  // The record is good, but getRM gives nothing while an error code stands. The code and the
  // offset stay as they were, and after the reset the same call succeeds. The warning -33 is the
  // exception: records go on under it.
  EXPECT_EQ(getRM(stream, p, offset), nullptr);
  EXPECT_TRUE(getXX(stream, p, offset).empty());
  EXPECT_EQ(getInfoCode().code, -38);
  EXPECT_EQ(offset, 52u);
  resetInfoCode();
  EXPECT_FALSE(getXX(stream, p, offset).empty());
}

TEST_F(RecordlibReader, ABufferIsReusedForAShorterRecordOfItsType) {
  std::string p = file("log", dhOnly() + fixturedb::record("PF", std::string(100, 'x')) +
                                   fixturedb::record("PF", std::string(20, 'y')));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 420;
  RecordView first = getXX(stream, p, offset);
  // Eight bytes of marker and 100 of data.
  ASSERT_EQ(first.size(), 108u);
  RecordView dhRecordView;
  {
    std::uint32_t at = 52;
    dhRecordView = getXX(stream, p, at);   // a record of another type leaves the PF buffer alone
  }
  EXPECT_EQ(first[8], 'x');
  RecordView second = getXX(stream, p, offset);
  ASSERT_EQ(second.size(), 28u);
  // Each type has one buffer, so the second PF record overwrites the bytes that the first view
  // shows. A caller who needs a record longer than until the next one of its type has to copy it.
  EXPECT_EQ(second.data(), first.data());
  // Row 7 is PF. The table is shared by all streams, so the buffer may already be larger from
  // earlier reads.
  EXPECT_GE(recordTypeRow(7).capacity, 108u);
  EXPECT_EQ(recordTypeRow(7).buffer[27], 'y');
  // The buffer is not cleared between records, so only the size in the view tells where the record
  // ends: the y's stop at index 27 and old x's follow.
  EXPECT_EQ(recordTypeRow(7).buffer[28], 'x');   // the longer record's bytes stand behind it
  EXPECT_EQ(dhRecordView.size(), 368u);
}

// ---------------------------------------------------------------------------
// Records that run past the end of the file.

struct PastEndCase {
  const char* name;
  std::uint32_t dataLen;
  std::size_t dataBytes;
};

class RecordlibReaderPastEnd : public RecordlibReader, public ::testing::WithParamInterface<PastEndCase> {};

TEST_P(RecordlibReaderPastEnd, IsAFailedReadNeverALoopOrAHugeBuffer) {
  const PastEndCase& c = GetParam();
  std::string p = file("log", dhOnly() + fixturedb::recordWithDataLen("PF", c.dataLen, std::string(c.dataBytes, 'z')));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 420;
  // The capacity is compared again at the end to show that the record was refused before its
  // buffer grew to the claimed length.
  std::uint32_t capacityBefore = recordTypeRow(7).capacity;
  EXPECT_TRUE(getXX(stream, p, offset).empty());
  EXPECT_EQ(getInfoCode().code, -18);
  EXPECT_EQ(getInfoCode().message, "getXX() ERROR : Record type [4650] not read at offset Hex=[1a4] Dec=[420] from " + p);
  EXPECT_EQ(offset, 420u);
  EXPECT_EQ(recordTypeRow(7).capacity, capacityBefore);
}

// 0xFFFFFFF8 plus the eight bytes of the marker is 0 in 32 bits. 0xFFFFFFF0 plus eight still fits,
// but added to offset 420 it wraps to 412. Both would seem to lie inside the file if the sums were
// not made in a wider type.
INSTANTIATE_TEST_SUITE_P(Cases, RecordlibReaderPastEnd,
                         ::testing::Values(PastEndCase{"JustPastTheEnd", 100, 50},
                                           PastEndCase{"LengthWrapsIn32Bits", 0xFFFFFFF8u, 16},
                                           PastEndCase{"FourGigabytes", 0xFFFFFFF0u, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// A look far past the end of the file (a caller's offset beyond it) learns
// only that the file ends before that offset: a later record claiming the
// bytes up to there is still refused unread.
TEST_F(RecordlibReader, ALookPastTheEndDoesNotStretchTheFile) {
  const std::uint32_t dataLen = 200u << 20;
  std::string p = file("log", dhOnly() + fixturedb::recordWithDataLen("PF", dataLen, std::string(8192, 'z')));
  // The claimed record ends at 420 + 8 + dataLen, below dataLen + 1024, so the first look goes
  // past the whole of it. The second uses the largest offset there is.
  for (std::uint32_t beyond : {dataLen + 1024u, 0xFFFFFFFFu}) {
    // A new stream for each offset keeps what one look learned about the file from affecting the
    // next.
    RecordStream stream;
    ASSERT_TRUE(stream.open(p));
    std::uint32_t far = beyond;
    EXPECT_EQ(getRM(stream, p, far), nullptr);
    EXPECT_EQ(getInfoCode().code, -28);
    // The length is widened before the marker's eight bytes are added, so the sum cannot wrap.
    EXPECT_FALSE(stream.holds(420, std::uint64_t{dataLen} + 8));

    // The -28 from the look would otherwise stop getXX at once, and the -18 that is wanted here
    // would not appear.
    resetInfoCode();
    std::uint32_t capacityBefore = recordTypeRow(7).capacity;
    std::uint32_t offset = 420;
    EXPECT_TRUE(getXX(stream, p, offset).empty());
    EXPECT_EQ(getInfoCode().code, -18);
    EXPECT_EQ(offset, 420u);
    EXPECT_EQ(recordTypeRow(7).capacity, capacityBefore);
    resetInfoCode();
  }
}

// ---------------------------------------------------------------------------
// Unknown markers and the recovery of a truncated record length.

// header, DH, an FD record whose DataLen lost 131072, then at the true end of
// the FD record `tail`. The FD data holds at +65536 from the bad marker a JP
// marker of length 0, which the search must refuse.
std::string truncatedLog(const std::string& tail, std::size_t before = 0) {
  std::string bytes = fixturedb::logFileHeader(2) + fixturedb::dhRecord({});
  if (before != 0) bytes += fixturedb::record("EL", std::string(before, 'e'));
  std::size_t fd = bytes.size();
  bytes += fixturedb::recordWithTruncatedLength("FD", 100 + 131072);
  // This is where a reader that believes the marker goes on: 420 + 8 + 100 = 528 when nothing is
  // put before the FD record. The true end is 131072, or two steps of 65536, further on, at
  // 131600.
  std::size_t bad = fd + 8 + 100;
  // The first step of the search lands here. The type is a known one, so a search that looked only
  // at the letters would stop too early, inside the FD data.
  fixturedb::putRawText(bytes, bad + 65536, fixturedb::recordMarker(0, "JP"));
  return bytes + tail;
}

const std::string jpTail = fixturedb::jpRecord({2, 0, "found", 0, "caaaaaaa"});

TEST_F(RecordlibReader, TruncatedLengthIsRecoveredTwoStepsOn) {
  std::string p = file("log", truncatedLog(jpTail + fixturedb::pfRecord("aaaaaaaa")));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 52;
  ASSERT_FALSE(getXX(stream, p, offset).empty());   // DH
  ASSERT_FALSE(getXX(stream, p, offset).empty());   // FD as its marker tells
  EXPECT_EQ(offset, 528u);

  const RecordMarker* m = getRM(stream, p, offset);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->recordType, typeJP);
  // getRM moves the caller's offset to the marker it found, so the next read goes on from 131600.
  EXPECT_EQ(offset, 420u + 8u + 131172u);
  EXPECT_EQ(stream.position(), offset);
  InfoCodeStatus& s = getInfoCode();
  // The marker is returned although a code is set: -33 is a warning about the record before. The
  // message gives that record's offset, 420, and its length both as stored, 0x64, and as worked
  // out, 0x20064.
  EXPECT_EQ(s.code, -33);
  EXPECT_EQ(s.message, "probeForRM() ERROR : Truncated data length in record marker Hex=[00000064|4446|0000] at "
                       "offset Hex=[1a4] Dec=[420] in " +
                           p + ". Correct data length is Hex=[20064] Dec=[131172].");
  EXPECT_EQ(s.explanation, "Truncated data length found in record marker. The correct data length was recalculated.");
  // The found marker now counts as the last one, so a later search would be judged by where this
  // JP record ends.
  EXPECT_EQ(getLastMarker(stream).offset, offset);
  EXPECT_EQ(getLastMarker(stream).recordType, typeJP);
}

TEST_F(RecordlibReader, RecordsGoOnUnderTheWarning) {
  std::string p = file("log", truncatedLog(jpTail + fixturedb::pfRecord("aaaaaaaa")));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 52;
  ASSERT_FALSE(getXX(stream, p, offset).empty());
  ASSERT_FALSE(getXX(stream, p, offset).empty());
  RecordView jp = getXX(stream, p, offset);
  ASSERT_FALSE(jp.empty());
  EXPECT_EQ(readJPRecord(jp)->shortName, "found");
  EXPECT_EQ(getInfoCode().code, -33);
  // The warning stays in the status while records keep coming.
  RecordView pf = getXX(stream, p, offset);
  ASSERT_FALSE(pf.empty());
  EXPECT_EQ(readPFParentPhysicalName(pf), "aaaaaaaa");
  EXPECT_EQ(getInfoCode().code, -33);
  EXPECT_TRUE(getXX(stream, p, offset).empty());
  // The code for the end replaces the warning.
  EXPECT_EQ(getInfoCode().code, -28);
}

TEST_F(RecordlibReader, AllRecordsOfALogWithATruncatedLength) {
  std::string p = file("log", truncatedLog(jpTail + fixturedb::pfRecord("aaaaaaaa")));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 52;
  EXPECT_EQ(readAll(stream, p, offset), (std::vector<unsigned>{typeDH, typeFD, typeJP, typePF}));
  // After a full read the code no longer shows that a length was recovered. A caller that wants to
  // know must look at it between the reads.
  EXPECT_EQ(getInfoCode().code, -28);
}

TEST_F(RecordlibReader, NoMarkerFoundGivesUnknownType) {
  // The zeros stand where the second step lands, so the search meets a marker without a known type
  // there too.
  std::string p = file("log", truncatedLog(std::string(200, '\0')));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 52;
  EXPECT_EQ(readAll(stream, p, offset), (std::vector<unsigned>{typeDH, typeFD}));
  // After a search in vain the offset is still on the marker that started it, and the message
  // describes that marker, not a place the search tried.
  EXPECT_EQ(offset, 528u);
  EXPECT_EQ(getInfoCode().code, -34);
  EXPECT_EQ(getInfoCode().message, "getRM() ERROR : Unknown record type [0x0] in record marker Hex=[00000000|0000|0000] "
                                   "at offset Hex=[210] Dec=[528] in " +
                                       p);
}

TEST_F(RecordlibReader, NoSearchBeyondTheFirst64KiB) {
  // An EL record of 70000 bytes pushes the truncated record's end past 65536.
  std::string p = file("log", truncatedLog(jpTail, 70000));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 52;
  EXPECT_EQ(readAll(stream, p, offset), (std::vector<unsigned>{typeDH, 0x4c45u, typeFD}));
  // The EL record takes 8 + 70000 bytes from 420, and the FD record seems to end 108 bytes after
  // its start, which gives 70536. A good JP marker does stand 131072 further on, but the search
  // does not start from beyond 65535.
  std::uint32_t bad = 420 + 70008 + 108;
  EXPECT_EQ(offset, bad);
  EXPECT_EQ(getInfoCode().code, -34);
  EXPECT_TRUE(isBeyondProbeWindow(bad));
}

TEST_F(RecordlibReader, ACandidateTheFileDoesNotHoldInFullIsNoMarker) {
  RecordStream stream;
  // First a successful search, which leaves a JP marker in the search's buffer.
  std::string good = file("good", truncatedLog(jpTail));
  ASSERT_TRUE(stream.open(good));
  std::uint32_t offset = 52;
  readAll(stream, good, offset);
  // The JP record starts at 131600 and is 64 bytes long, so the search succeeded and its buffer
  // now holds a good marker.
  ASSERT_EQ(offset, 131600u + 64u);

  // Then a file that ends four bytes past the candidate two steps on.
  resetInfoCode();
  // The four bytes replace only the length in the search's buffer. If the short read were not
  // noticed, the letters "JP" left from the first file would complete a marker that this file does
  // not have.
  std::string p = file("log", truncatedLog(jpTail.substr(0, 4)));
  ASSERT_TRUE(stream.open(p));
  offset = 52;
  EXPECT_EQ(readAll(stream, p, offset), (std::vector<unsigned>{typeDH, typeFD}));
  EXPECT_EQ(offset, 528u);
  EXPECT_EQ(getInfoCode().code, -34);
}

TEST_F(RecordlibReader, NoSearchWhenTheFileSizeCannotBeRead) {
  std::string p = file("log", truncatedLog(jpTail));
  // Only the query for the size fails. Opening and reading still work, so the records before the
  // bad marker come as usual, and the missing size shows only in that no search is made.
  platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Stat, platform::err::io));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 52;
  EXPECT_EQ(readAll(stream, p, offset), (std::vector<unsigned>{typeDH, typeFD}));
  EXPECT_EQ(offset, 528u);
  EXPECT_EQ(getInfoCode().code, -34);
  EXPECT_EQ(getFileSizeByPath(p), -1);
}

TEST_F(RecordlibReader, AnUnknownMarkerElsewhereIsNotSearchedFrom) {
  // The bad marker does not stand where the last good record ended: a
  // caller's jump into the data of the DH record.
  std::string bytes = truncatedLog(jpTail);
  std::string p = file("log", bytes);
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 52;
  ASSERT_FALSE(getXX(stream, p, offset).empty());
  // The DH record ends at 420, so a marker at 100 does not follow it. A lost length can explain a
  // bad marker only right behind the last good record, so this one is reported as unknown without
  // a search.
  offset = 100;
  EXPECT_EQ(getRM(stream, p, offset), nullptr);
  EXPECT_EQ(getInfoCode().code, -34);
  EXPECT_EQ(offset, 100u);
}

TEST_F(RecordlibReader, AnUnknownFirstRecordIsNotSearchedFrom) {
  std::string p = file("log", fixturedb::logFileHeader(1) + fixturedb::record("Xf", "abc"));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 52;
  // No record has been read from this stream yet, so there is no length that could be corrected.
  EXPECT_EQ(getRM(stream, p, offset), nullptr);
  EXPECT_EQ(getInfoCode().code, -34);
  EXPECT_EQ(getInfoCode().message, "getRM() ERROR : Unknown record type [0x6658] in record marker "
                                   "Hex=[00000003|6658|0126] at offset Hex=[34] Dec=[52] in " +
                                       p);
}

// The parent's data file is read between reads of a child's log file: the
// child's DH record must not become the marker the parent's search starts
// from, and the parent's must not judge the child.
TEST_F(RecordlibReader, TheLastMarkerBelongsToItsStream) {
  std::string data = fixturedb::jpRecord({2, 0, "one", 0, "baaaaaaa"});
  std::size_t truncatedAt = data.size();
  std::string truncated = fixturedb::recordWithTruncatedLength("JP", 56 + 131072);
  // Byte 8 is the first of the data. The 2 there is the type that the other JP records of this
  // data file carry.
  fixturedb::putU16(truncated, 8, 2);
  data += truncated + fixturedb::jpRecord({2, 0, "three", 0, "daaaaaaa"});
  std::string parent = file("aaaaaaaa.a", data);
  std::string child = file("baaaaaaa", fileLog({"aaaaaaaa"}));

  RecordStream parentStream;
  ASSERT_TRUE(parentStream.open(parent));
  std::uint32_t parentOffset = 0;
  ASSERT_FALSE(getXX(parentStream, parent, parentOffset).empty());
  ASSERT_FALSE(getXX(parentStream, parent, parentOffset).empty());
  // The marker says 56, so the reader goes on at 64 + 8 + 56 = 128. The third record really starts
  // 131072 later, at 131200.
  EXPECT_EQ(parentOffset, truncatedAt + 64u);

  RecordStream childStream;
  ASSERT_TRUE(childStream.open(child));
  EXPECT_EQ(getLastMarker(childStream).offset, 0u);
  EXPECT_EQ(getLastMarker(childStream).DataLen, 0u);
  std::uint32_t childOffset = 52;
  // This read comes between the bad length and the parent's next read. With one last marker for
  // all streams, the parent's offset 128 would be compared with the end of the child's DH record,
  // 420, and no search would be made.
  ASSERT_FALSE(getXX(childStream, child, childOffset).empty());
  EXPECT_EQ(getLastMarker(childStream).offset, 52u);
  EXPECT_EQ(getLastMarker(parentStream).offset, truncatedAt);

  RecordView third = getXX(parentStream, parent, parentOffset);
  ASSERT_FALSE(third.empty());
  EXPECT_EQ(readJPRecord(third)->shortName, "three");
  EXPECT_EQ(getInfoCode().code, -33);

  // Opening a stream again forgets its marker.
  ASSERT_TRUE(parentStream.open(parent));
  EXPECT_EQ(getLastMarker(parentStream).offset, 0u);
  // The zero values are the same as those of a stream that has read nothing, so records of the
  // earlier opening have no part in a later search.
  EXPECT_EQ(getLastMarker(parentStream).DataLen, 0u);
}

TEST_F(RecordlibReader, ProbeWindowAndFollowingOffsets) {
  EXPECT_FALSE(isBeyondProbeWindow(0));
  EXPECT_FALSE(isBeyondProbeWindow(65535));
  // The search is allowed from offsets up to 65535; 65536 is the first one beyond it.
  EXPECT_TRUE(isBeyondProbeWindow(65536));
  EXPECT_TRUE(isBeyondProbeWindow(0xFFFFFFFFu));
  RecordStream stream;
  RecordMarker m{0xFFFFFFF0u, recordTypeOf('J', 'P'), 0};
  rememberLastMarker(stream, m, 0x20);
  EXPECT_EQ(getLastMarker(stream).DataLen, 0xFFFFFFF0u);
  // 0x20 + 0xFFFFFFF0 + 8 lies beyond 32 bits: no 32-bit offset follows it.
  EXPECT_FALSE(followsLastRecord(stream, 0x18));
  rememberLastMarker(stream, RecordMarker{100, recordTypeOf('J', 'P'), 0}, 52);
  // 52 + 8 + 100 = 160 is the one offset that follows this record; a single byte more is refused.
  EXPECT_TRUE(followsLastRecord(stream, 160));
  EXPECT_FALSE(followsLastRecord(stream, 161));
}

// ---------------------------------------------------------------------------
// Short reads the system gives.

TEST_F(RecordlibReader, AReadErrorOnTheMarkerIsCodeMinus31) {
  std::string p = file("log", projectLog());
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  // The fault is set after the file is open, so it meets only the reads that follow.
  platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Read, platform::err::io));
  std::uint32_t offset = 52;
  EXPECT_TRUE(getXX(stream, p, offset).empty());
  // The file holds the marker, so this is a read error with a code of its own and not the end of
  // the records, although both give an empty view.
  EXPECT_EQ(getInfoCode().code, -31);
  EXPECT_EQ(getInfoCode().message,
            "getRM() ERROR : fread error 0. Record marker not read at offset Hex=[34] Dec=[52] from " + p);
}

TEST_F(RecordlibReader, AReadCutShortIsNeverASuccess) {
  std::string p = file("log", projectLog());
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  // The header takes 52 bytes, so a read cut to 40 leaves it incomplete. The result is the same
  // -20 as for a file that is too short.
  platform::ScopedFault fault(testsupport::cutEvery(platform::SysOp::Read, 40));
  LogFileHeader header;
  EXPECT_EQ(getLogFileHeaderInfo(stream, p, header).code, -20);
}

TEST_F(RecordlibReader, FailedPositioningIsReported) {
  std::string p = file("log", projectLog());
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Seek, platform::err::invalid));
  LogFileHeader header;
  EXPECT_EQ(getLogFileHeaderInfo(stream, p, header).code, -19);
  EXPECT_EQ(getInfoCode().message,
            "getLogFileHeaderInfo() ERROR : fseek error -1. Unable to position to log file header at offset Hex=[0] "
            "Dec=[0] in " +
                p);
  // The -19 has to go first, or getRM would return on the standing code without trying to
  // position, and its own code -29 would not be seen.
  resetInfoCode();
  std::uint32_t offset = 52;
  EXPECT_EQ(getRM(stream, p, offset), nullptr);
  EXPECT_EQ(getInfoCode().code, -29);
}

// ---------------------------------------------------------------------------
// The record-type table.

TEST(RecordlibRecordTypes, TableRowsInOrder) {
  // The positions matter, as other tests ask for PF as row 7. The loop runs to recordTypeCount, so
  // a row added to the table needs its letters here, or the loop reads past this array.
  const char* names[] = {"HU", "UU", "DH", "EL", "MC", "CF", "JP", "PF", "FD", "BF", "HN", "SN"};
  for (int i = 0; i < recordTypeCount; ++i) {
    std::string name;
    EXPECT_EQ(lookupRecordType(name, recordTypeOf(names[i][0], names[i][1])), i);
    EXPECT_EQ(name, names[i]);
    EXPECT_STREQ(recordTypeRow(i).typeName, names[i]);
  }
}

TEST(RecordlibRecordTypes, UnknownLettersGiveMinusOneAndQuestionMarks) {
  std::string name = "old";
  EXPECT_EQ(lookupRecordType(name, recordTypeOf('X', 'f')), -1);
  // The name is written even when the lookup fails, so no old text is left that could be taken for
  // a type.
  EXPECT_EQ(name, "??");
  EXPECT_EQ(lookupRecordType(name, recordTypeOf('P', 'F')), 7);
  EXPECT_EQ(name, "PF");
  EXPECT_EQ(lookupRecordType(name, recordTypeOf('F', 'P')), -1);   // letters in file order
  // Upper and lower case are different types, and this overload gives the row without a name.
  EXPECT_EQ(lookupRecordType(recordTypeOf('j', 'p')), -1);
}

}  // namespace
}  // namespace recordlib
