// The readers over bytes in memory: every record, status and message, long
// name and user name they give is the one they give for a file of the same
// content under the same name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "recordlib/infocode.h"
#include "recordlib/longnames.h"
#include "recordlib/namesfile.h"
#include "recordlib/recordreader.h"
#include "recordlib/userscan.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace recordlib {
namespace {

class RecordlibMemory : public testsupport::TempDirTest {
 protected:
  // The status is shared by all readers, and an error code left by an earlier test would make good
  // records unreadable.
  void SetUp() override { resetInfoCode(); }
};

struct Walk {
  std::vector<std::string> records;
  std::vector<std::uint32_t> offsets;
  std::int32_t code = 0;
  std::string message;
  // The comparison covers all four members, so two walks are equal only if bytes, offsets, final
  // code and message agree.
  bool operator==(const Walk&) const = default;
};

// Every record getXX gives from `offset` on, and the status it ends with.
Walk walk(RecordStream& stream, const std::string& path, std::uint32_t offset) {
  Walk w;
  resetInfoCode();
  // The bound ends the walk even if a reader kept returning records without moving on.
  for (int guard = 0; guard < 100; ++guard) {
    RecordView r = getXX(stream, path, offset);
    if (r.empty()) break;
    // The bytes are copied because the next record of the same type is read into the same buffer.
    w.records.emplace_back(reinterpret_cast<const char*>(r.data()), r.size());
    // getXX has already moved the offset, so this is the end of the record and not its start.
    w.offsets.push_back(offset);
  }
  w.code = getInfoCode().code;
  w.message = getInfoCode().message;
  return w;
}

// A log file whose FD record's DataLen lost 131072: the forward search
// finds the PF record behind it, by the size of the file.
std::string truncatedLog() {
  std::string bytes = fixturedb::logFileHeader(2) + fixturedb::dhRecord({});
  // The true length 131172 is 0x20064. Only the low 16 bits are left in the marker, so it says
  // 100.
  bytes += fixturedb::recordWithTruncatedLength("FD", 100 + 131072);
  return bytes + fixturedb::pfRecord("caaaaaaa");
}

TEST_F(RecordlibMemory, RecordsOfBytesInMemoryAreTheRecordsOfTheFile) {
  fixturedb::DhFields dh;
  dh.shortName = "main.c";
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t offset;
    std::int32_t endCode;
  };
  // Log files are walked from 52, behind their header; the data file has none and starts at 0. The
  // bad cases each end differently: 400 bytes claimed with five present give -18, an unknown type
  // gives -34, and the truncated length is recovered and runs to the normal end.
  const Case cases[] = {
      {"project_log", fixturedb::projectLogFile(dh), 52, kInfoEndOfRecords},
      {"file_log", fixturedb::fileLogFile(dh, {"aaaaaaaa", "baaaaaaa"}), 52, kInfoEndOfRecords},
      {"data_file", fixturedb::jpRecord({2, 0, "a.c", 0, "caaaaaaa"}) + fixturedb::jpRecord({1, 1, "B", 0, "daaaaaaa"}),
       0, kInfoEndOfRecords},
      {"record_past_the_end", fixturedb::logFileHeader(1) + fixturedb::recordWithDataLen("DH", 400, "short"), 52, -18},
      {"truncated_length", truncatedLog(), 52, kInfoEndOfRecords},
      {"unknown_type", fixturedb::logFileHeader(1) + fixturedb::record("ZZ", "data"), 52, -34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = path(c.name);
    fixturedb::writeBytes(p, c.bytes);
    RecordStream fromFile;
    ASSERT_TRUE(fromFile.open(p));
    RecordStream fromMemory;
    // The bytes get the file's path because the messages quote it; with another name the walks
    // would differ in their message.
    ASSERT_TRUE(fromMemory.openBytes(c.bytes, p));
    EXPECT_TRUE(fromMemory.isInMemory());
    EXPECT_EQ(fromMemory.path(), p);
    const Walk file = walk(fromFile, p, c.offset);
    // The expected code is checked on the file first, so two walks that fail alike do not pass as
    // equal.
    EXPECT_EQ(file.code, c.endCode);
    EXPECT_EQ(walk(fromMemory, p, c.offset), file);
  }
}

TEST_F(RecordlibMemory, TheSearchBehindATruncatedLengthNeedsNoFileForBytesInMemory) {
  const std::string bytes = truncatedLog();
  RecordStream stream;
  // No file has this path, so asking the file system for its size would fail and the search would
  // not start. The size has to come from the bytes held.
  ASSERT_TRUE(stream.openBytes(bytes, path("nowhere")));
  const Walk w = walk(stream, path("nowhere"), 52);
  ASSERT_EQ(w.records.size(), 3u);
  EXPECT_EQ(w.records[2].substr(4, 2), "PF");
  // The last offset equals the size of the content, so the recovered PF record ends exactly where
  // the bytes do.
  EXPECT_EQ(w.offsets[2], bytes.size());
}

TEST_F(RecordlibMemory, LongNamesOfNamesDatInMemoryAreThoseOfTheFile) {
  std::vector<std::uint32_t> offsets;
  const std::string bytes = fixturedb::namesFile(
      {fixturedb::namesEntry(1, "A long file name.txt"), fixturedb::namesEntry(2, "~tilde name"),
       fixturedb::namesEntry(3, "third kind"), fixturedb::namesEntry(7, "unknown kind")},
      &offsets);
  const std::string p = path("names.dat");
  fixturedb::writeBytes(p, bytes);
  offsets.push_back(3);   // no entry there
  auto lookUp = [&](bool inMemory) {
    std::ostringstream diagnostics;
    std::vector<std::string> names;
    {
      // The scope ends before the text is collected below, and names.dat is closed by then, so the
      // second lookup starts from the same state as the first.
      NamesDatScope scope(diagnostics);
      EXPECT_TRUE(inMemory ? openNamesDatBytes(bytes, p) : openNamesDat(p));
      for (std::uint32_t at : offsets) {
        // Each offset adds two results, first without and then with acceptTilde. Index 2 is
        // therefore the second entry refused for its tilde, and index 3 the same entry accepted.
        for (bool acceptTilde : {false, true}) {
          std::string name = "short";
          const int result = getLongName(name, at, acceptTilde);
          names.push_back(std::to_string(result) + ":" + name);
        }
      }
    }
    EXPECT_FALSE(isNamesDatOpen());
    // The printed lines become the last element, so the comparison at the end covers them too.
    names.push_back(diagnostics.str());
    return names;
  };
  const std::vector<std::string> fromFile = lookUp(false);
  EXPECT_EQ(fromFile[0], "0:A long file name.txt");
  EXPECT_EQ(fromFile[2], "-6:short");
  EXPECT_EQ(fromFile[3], "0:~tilde name");
  EXPECT_EQ(lookUp(true), fromFile);
}

TEST_F(RecordlibMemory, UserNamesOfUmDatInMemoryAreThoseOfTheFile) {
  const std::vector<fixturedb::UserFields> users = {{"Admin"}, {"guest", 1}, {std::string(33, 'u')}};
  struct Case {
    const char* name;
    std::string bytes;
    UserScanEnd end;
  };
  const std::string whole = fixturedb::userFile(users);
  // An empty file is a good read without users. A count larger than the records present and a last
  // record cut by 20 bytes both end in NoRecords.
  const Case cases[] = {
      {"empty", "", UserScanEnd::Read},
      {"three_users", whole, UserScanEnd::Read},
      {"count_beyond_the_records", fixturedb::userFile(users, 4), UserScanEnd::NoRecords},
      {"cut_in_the_last_record", whole.substr(0, whole.size() - 20), UserScanEnd::NoRecords},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixturedb::writeBytes(path(c.name), c.bytes);
    const UserScan file = scanUserFile(path(c.name));
    const UserScan memory = scanUserBytes(c.bytes);
    // The file's result is held against the expected end first; the bytes in memory are then
    // compared with the file.
    EXPECT_EQ(file.end, c.end);
    EXPECT_EQ(memory.end, file.end);
    EXPECT_EQ(memory.names, file.names);
    EXPECT_EQ(memory.size, file.size);
  }
}

}  // namespace
}  // namespace recordlib
