// Bytes in memory read as a file of the same content is read: by the byte
// source and by the line reader, with the fault hook consulted on the same
// operations under the source's name.
#include "platform/bytesource.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/faults.h"
#include "platform/text.h"
#include "tools/testsupport/testsupport.h"

namespace {

class PlatformByteSource : public testsupport::TempDirTest {};

// The name serves both as the file name under the temporary directory and as the trace label, so
// each one has to be a valid file name and different from the others.
struct Content {
  const char* name;
  std::string bytes;
};

// The NUL case passes its length, 6, because a std::string made from the bare literal would stop
// at the first NUL and hold only "x".
std::vector<Content> contents() {
  return {
      {"empty", ""},
      {"one_line_ended", "one\r\n"},
      {"crlf_lf_and_an_unended_last_line", "one\r\ntwo\n\r\nlast"},
      {"lone_carriage_returns", "a\rb\r\r\nc\r"},
      {"nul_bytes", std::string("x\0y\n\0\n", 6)},
      {"a_line_longer_than_a_chunk", std::string(70000, 'q') + "\nend"},
      {"many_short_lines", [] {
         // The numbers take 88890 digits and 20000 line ends, 108890 bytes in all, so this content
         // is larger than the single 70000-byte line above while none of its lines is longer than
         // five digits.
         std::string s;
         for (int i = 0; i < 20000; ++i) s += std::to_string(i) + "\n";
         return s;
       }()},
  };
}

// Pairs each line's text with whether a line end followed it. lineEnded() speaks of the line just
// read, so it is asked before the next call of next(). Without it, a last line "last" and a last
// line "last\n" would compare equal.
std::vector<std::pair<std::string, bool>> linesOf(platform::LineReader& r) {
  std::vector<std::pair<std::string, bool>> lines;
  std::string line;
  while (r.next(line)) lines.emplace_back(line, r.lineEnded());
  return lines;
}

TEST_F(PlatformByteSource, LinesOfBytesInMemoryAreTheLinesOfTheFile) {
  for (const Content& c : contents()) {
    SCOPED_TRACE(c.name);
    testsupport::writeFile(path(c.name), c.bytes);
    platform::LineReader fromFile;
    ASSERT_TRUE(fromFile.open(path(c.name)));
    platform::LineReader fromMemory;
    ASSERT_TRUE(fromMemory.attachBytes(c.bytes, "memory"));
    EXPECT_TRUE(fromMemory.isOpen());
    // The file's lines are the expected value, so no line-splitting rule is written down here.
    // Both readers are drained to the end, and only then is failed() asked, because next() returns
    // false at the end and on a failed read alike.
    EXPECT_EQ(linesOf(fromMemory), linesOf(fromFile));
    EXPECT_FALSE(fromMemory.failed());
    fromMemory.close();
    EXPECT_FALSE(fromMemory.isOpen());
  }
}

TEST_F(PlatformByteSource, ReadsAtEveryOffsetGiveTheFilesBytes) {
  const std::string bytes = "0123456789abcdefghij";
  testsupport::writeFile(path("f"), bytes);
  platform::ByteSource file(platform::File::open(path("f"), platform::OpenMode::ReadBinary));
  platform::ByteSource memory = platform::ByteSource::inMemory(bytes, "memory");
  ASSERT_TRUE(file.isOpen() && memory.isOpen() && memory.isInMemory() && !file.isInMemory());
  EXPECT_EQ(memory.path(), "memory");
  EXPECT_EQ(memory.size(), file.size());
  struct Read {
    std::uint64_t offset;
    std::size_t n;
  };
  // With 20 bytes of content these are an empty read, a read inside, one that ends exactly at the
  // end (7 + 13 = 20), one with only 5 of its 10 bytes left, one that starts at the end and one
  // that starts past it.
  for (Read r : {Read{0, 0}, Read{0, 5}, Read{7, 13}, Read{15, 10}, Read{20, 3}, Read{25, 3}}) {
    SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.n));
    // Both buffers start out as NULs, so comparing them whole also shows that a short read treats
    // the rest of the buffer as the file's read does.
    std::string a(r.n, '\0'), b(r.n, '\0');
    const std::int64_t gotFile = file.readAt(r.offset, a.data(), r.n);
    EXPECT_EQ(memory.readAt(r.offset, b.data(), r.n), gotFile);
    EXPECT_EQ(b, a);
    EXPECT_EQ(memory.readSomeAt(r.offset, b.data(), r.n), file.readSomeAt(r.offset, a.data(), r.n));
    EXPECT_EQ(b, a);
  }
  // Reads from the position go on where the last one ended.
  char chunk[8];
  // The first read gives "01234567" although many positioned reads came before it, so readAt and
  // readSomeAt must leave the source's own position alone. The 20 bytes then come as 8, 8 and 4,
  // and after that 0 for the end.
  EXPECT_EQ(memory.read(chunk, 8), 8);
  EXPECT_EQ(std::string(chunk, 8), "01234567");
  EXPECT_EQ(memory.read(chunk, 8), 8);
  EXPECT_EQ(std::string(chunk, 8), "89abcdef");
  EXPECT_EQ(memory.read(chunk, 8), 4);
  EXPECT_EQ(memory.read(chunk, 8), 0);
  EXPECT_TRUE(memory.close());
  EXPECT_FALSE(memory.isOpen());
  // A closed source answers -1, which keeps it apart from the 0 of an open source at its end.
  EXPECT_EQ(memory.read(chunk, 8), -1);
}

TEST_F(PlatformByteSource, TheFaultHookFailsOrCutsTheOperationsOfBytesInMemory) {
  const std::string bytes = "0123456789";
  struct Case {
    const char* name;
    platform::SysOp op;
    platform::Fault fault;
    std::int64_t readAt;       // readAt(2, ., 6)
    std::int64_t readSomeAt;   // readSomeAt(2, ., 6)
    bool sized;
    bool seeks;
  };
  // The limit of four shows how the two reads differ: readSomeAt stops after one piece and returns
  // 4, while readAt goes on with a second piece and returns 4 + 2 = 6. The first case returns an
  // empty Fault for every operation, so it is the run without any failure.
  const Case cases[] = {
      {"no_fault", platform::SysOp::Open, {}, 6, 6, true, true},
      {"failed_read", platform::SysOp::Read, {platform::ErrorKind::io}, -1, -1, true, true},
      {"reads_of_four_bytes", platform::SysOp::Read, {platform::ErrorKind::none, 4}, 6, 4, true, true},
      {"failed_size_query", platform::SysOp::Stat, {platform::ErrorKind::io}, 6, 6, false, true},
      {"failed_positioning", platform::SysOp::Seek, {platform::ErrorKind::io}, 6, 6, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    // The hook is set before the source is made, so that every operation of the source passes
    // through it. It keeps a reference to paths, which is therefore declared first and outlives
    // it.
    platform::ScopedFault fault([&](platform::SysOp op, const std::string& p) {
      paths.push_back(p);
      return op == c.op ? c.fault : platform::Fault{};
    });
    platform::ByteSource memory = platform::ByteSource::inMemory(bytes, "names.dat");
    char out[6];
    EXPECT_EQ(memory.readAt(2, out, sizeof out), c.readAt);
    // A failed read leaves the buffer without defined content, so the bytes are compared only when
    // the read succeeded.
    if (c.readAt > 0) {
      EXPECT_EQ(std::string(out, 6), "234567");
    }
    EXPECT_EQ(memory.readSomeAt(2, out, sizeof out), c.readSomeAt);
    EXPECT_EQ(memory.size().has_value(), c.sized);
    EXPECT_EQ(memory.seekOwnPosition(), c.seeks);
    for (const std::string& p : paths) EXPECT_EQ(p, "names.dat");
  }
}

TEST_F(PlatformByteSource, AFailedReadOfBytesInMemoryEndsTheLinesAsAFailure) {
  const std::string bytes = "one\ntwo\n";
  platform::ScopedFault fault([](platform::SysOp op, const std::string&) {
    return op == platform::SysOp::Read ? platform::Fault{platform::ErrorKind::io} : platform::Fault{};
  });
  platform::LineReader r;
  ASSERT_TRUE(r.attachBytes(bytes, "journal"));
  std::string line;
  // The content has two whole lines, so false here cannot be the ordinary end of the text. Only
  // failed() tells a caller which of the two it was.
  EXPECT_FALSE(r.next(line));
  EXPECT_TRUE(r.failed());
}

}  // namespace
