// The buffered record stream: its indicators, and how few reads of the
// system a walk over log and data files costs.
#include "recordlib/recordstream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/faults.h"
#include "recordlib/recordreader.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace recordlib {
namespace {

// Each test writes a small file into the fixture's temporary directory, opens a RecordStream on
// it, and then either reads, seeks and views raw bytes or walks records with getXX. The walks pass
// an offset that getXX moves on, and report why they stopped through an info code kept outside the
// stream, so that code is reset before each test. Hooks on the system's reads count them or make
// them fail.
class RecordlibStream : public testsupport::TempDirTest {
 protected:
  void SetUp() override { resetInfoCode(); }

  // Counts the reads of the system while it lives.
  struct ReadCounter {
    // Declared before the hook that increments it, so it is initialised first and outlives the
    // hook on destruction. The hook captures this, so a counter has to stay where it was built.
    int reads = 0;
    platform::ScopedFault fault{[this](platform::SysOp op, const std::string&) {
      if (op == platform::SysOp::Read) ++reads;
      return platform::Fault{};
    }};
  };
};

TEST_F(RecordlibStream, ReadsPositionsAndTheEndOfTheFile) {
  std::string p = path("f");
  fixturedb::writeBytes(p, "0123456789");
  RecordStream s;
  ASSERT_TRUE(s.open(p));
  char buf[8] = {};
  EXPECT_EQ(s.read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(s.position(), 4u);
  // Only 10 - 4 = 6 bytes are left of the 8 asked for; coming up short is what sets the end
  // indicator.
  EXPECT_EQ(s.read(buf, 8), 6u);
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_TRUE(s.endOfFile());
  EXPECT_FALSE(s.readError());
  ASSERT_TRUE(s.seek(8));
  EXPECT_FALSE(s.endOfFile());
  // Bytes 8 and 9 are the last two, yet a read that is met in full leaves the indicator clear. It
  // takes one more read, giving nothing, to set it.
  EXPECT_EQ(s.read(buf, 2), 2u);
  EXPECT_FALSE(s.endOfFile());
  EXPECT_EQ(s.read(buf, 1), 0u);
  EXPECT_TRUE(s.endOfFile());
  // Seeking behind the end succeeds; the read after it is what finds no bytes.
  ASSERT_TRUE(s.seek(100));
  EXPECT_EQ(s.read(buf, 1), 0u);
  EXPECT_TRUE(s.endOfFile());
}

// A view hands out the bytes a read would copy, from one read of the system
// for the bytes it already holds, and leaves the position and indicators as
// they were; bytes the file does not hold, or a failed read, give none.
TEST_F(RecordlibStream, AViewShowsTheBytesAReadWouldGiveWithoutMovingTheStream) {
  std::string p = path("f");
  fixturedb::writeBytes(p, "0123456789");
  RecordStream s;
  ASSERT_TRUE(s.open(p));
  ReadCounter counter;
  const unsigned char* first = s.view(2, 4);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), 4), "2345");
  const unsigned char* last = s.view(6, 4);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(last), 4), "6789");
  EXPECT_EQ(counter.reads, 1);
  EXPECT_EQ(s.position(), 0u);
  // 8 + 3 = 11 passes the 10 bytes of the file, and a view gives nothing rather than the two bytes
  // that exist.
  EXPECT_EQ(s.view(8, 3), nullptr);
  EXPECT_EQ(s.view(11, 1), nullptr);
  EXPECT_FALSE(s.endOfFile());
  EXPECT_FALSE(s.readError());
  char buf[4];
  EXPECT_EQ(s.read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");

  // A fresh stream holds no bytes yet, so its view has to go to the system and meets the fault.
  RecordStream failing;
  ASSERT_TRUE(failing.open(p));
  platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Read, platform::err::io));
  EXPECT_EQ(failing.view(0, 4), nullptr);
  EXPECT_FALSE(failing.readError());
}

TEST_F(RecordlibStream, AReadErrorStaysUntilCleared) {
  std::string p = path("f");
  fixturedb::writeBytes(p, "0123456789");
  RecordStream s;
  ASSERT_TRUE(s.open(p));
  char buf[4];
  {
    platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Read, platform::err::io));
    EXPECT_EQ(s.read(buf, 4), 0u);
  }
  EXPECT_TRUE(s.readError());
  // A seek clears the end indicator but not the error, and neither does the good read that
  // follows.
  ASSERT_TRUE(s.seek(0));
  EXPECT_EQ(s.read(buf, 4), 4u);
  EXPECT_TRUE(s.readError());
  s.clearIndicators();
  EXPECT_FALSE(s.readError());
}

TEST_F(RecordlibStream, OpeningClearsTheLastMarker) {
  std::string p = path("f");
  fixturedb::writeBytes(p, "x");
  RecordStream s;
  // Nonzero values, so the zeros checked below can only come from open.
  s.lastMarker = LastMarker{52, 360, 0x4844, 7};
  ASSERT_TRUE(s.open(p));
  EXPECT_EQ(s.lastMarker.offset, 0u);
  EXPECT_EQ(s.lastMarker.DataLen, 0u);
  // The stream is still open on the first file here; a failed open leaves it closed.
  EXPECT_FALSE(s.open(path("missing")));
  EXPECT_FALSE(s.isOpen());
}

TEST_F(RecordlibStream, AWholeLogFileCostsOneRead) {
  std::string p = path("baaaaaaa");
  fixturedb::writeBytes(p, fixturedb::fileLogFile({}, {"aaaaaaaa", "caaaaaaa"}));
  // Counting starts before the open, so the one read covers opening, header and walk together.
  ReadCounter counter;
  RecordStream stream;
  ASSERT_EQ(openSSLogFile(p, stream).code, 0);
  LogFileHeader header;
  ASSERT_EQ(getLogFileHeaderInfo(stream, p, header).code, 0);
  std::uint32_t offset = 52;
  int records = 0;
  while (!getXX(stream, p, offset).empty()) ++records;
  EXPECT_EQ(records, 4);
  // The code a walk leaves when it runs out of file, which tells a normal end from a broken
  // record.
  EXPECT_EQ(getInfoCode().code, -28);
  EXPECT_EQ(counter.reads, 1);
}

TEST_F(RecordlibStream, ADataFileIsReadInGrowingChunksAndTwiceFromItsStart) {
  std::string bytes;
  // At 78 bytes each, 52 records fill 4056 bytes, so the 53rd has 40 bytes in the first 4096 and
  // the rest behind them. The fixture's own 8-byte record header is cut off below because record()
  // puts a new one in front.
  const int count = 3000;   // 234000 bytes
  // Records of 78 bytes, so that records straddle the ends of the chunks.
  for (int i = 0; i < count; ++i)
    bytes += fixturedb::record("JP", fixturedb::jpRecord({2, 0, "n" + std::to_string(i), 0, "baaaaaaa"}).substr(8) +
                                         std::string(14, 'p'));
  std::string p = path("aaaaaaaa.a");
  fixturedb::writeBytes(p, bytes);
  ReadCounter counter;
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  for (int pass = 0; pass < 2; ++pass) {
    // Without this the code left by the first pass could satisfy the second pass's check.
    resetInfoCode();
    std::uint32_t offset = 0;
    int i = 0;
    for (RecordView r; !(r = getXX(stream, p, offset)).empty(); ++i)
      ASSERT_EQ(readJPRecord(r)->shortName, "n" + std::to_string(i));
    EXPECT_EQ(i, count);
    EXPECT_EQ(getInfoCode().code, -28);
  }
  // 4 KiB, 8, 16, 32, 64, 128 and 256 KiB cover the file once; the second
  // pass starts small again.
  EXPECT_LE(counter.reads, 14);
}

TEST_F(RecordlibStream, ARecordLargerThanAnyChunk) {
  // Distinct first and last bytes show that the view spans the whole record, both ends in place.
  std::string data(3u << 20, 'q');
  data[0] = 'A';
  data.back() = 'Z';
  std::string p = path("log");
  fixturedb::writeBytes(p, fixturedb::logFileHeader(2) + fixturedb::dhRecord({}) + fixturedb::record("FD", data) +
                               fixturedb::pfRecord("aaaaaaaa"));
  RecordStream stream;
  ASSERT_TRUE(stream.open(p));
  std::uint32_t offset = 52;
  ASSERT_FALSE(getXX(stream, p, offset).empty());
  RecordView big = getXX(stream, p, offset);
  // The view includes the 8-byte record header, so the data starts at index 8.
  ASSERT_EQ(big.size(), data.size() + 8);
  EXPECT_EQ(big[8], 'A');
  EXPECT_EQ(big[big.size() - 1], 'Z');
  // Finding this record shows that the offset moved past the large one by its full length.
  RecordView pf = getXX(stream, p, offset);
  ASSERT_FALSE(pf.empty());
  EXPECT_EQ(readPFParentPhysicalName(pf), "aaaaaaaa");
}

}  // namespace
}  // namespace recordlib
