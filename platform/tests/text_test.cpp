/*
 * Checks the line reader, the printf-style formatter, the masking of control characters and the
 * number parsers. The reader tests write exact bytes to a temporary file and compare both the
 * lines and whether each had a line end. Many inputs are sized to sit on an edge of the code under
 * test: the reader's chunk, the formatter's stack buffer or the limits of an integer type.
 * Changing one of those sizes in the code leaves these tests passing but no longer testing the
 * edge.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/faults.h"
#include "tools/testsupport/testsupport.h"

namespace {

class PlatformText : public testsupport::TempDirTest {};

// Every line of a file as the reader gives it, with whether each ended.
struct ReadLines {
  bool opened = false;
  std::vector<std::string> lines;
  std::vector<bool> ended;
  bool failed = false;
};

// Collects lines until next() gives false, which means either the end or a read failure, so
// failed() is asked only afterwards. lineEnded() describes the latest line alone and has to be
// read before the next call. If the file does not open, next() gives false at once and the lists
// stay empty.
ReadLines readLines(const std::string& path) {
  ReadLines read;
  platform::LineReader r;
  read.opened = r.open(path);
  std::string line;
  while (r.next(line)) {
    read.lines.push_back(line);
    read.ended.push_back(r.lineEnded());
  }
  read.failed = r.failed();
  return read;
}

TEST_F(PlatformText, LineReaderAcceptsCrLfAndLfAndAnUnendedLastLine) {
  // The third line is just CR LF: cutting at the LF leaves "\r", and dropping the CR leaves an
  // empty line, which still counts as a line.
  testsupport::writeFile(path("t"), "one\r\ntwo\n\r\nlast");
  const ReadLines read = readLines(path("t"));
  ASSERT_TRUE(read.opened);
  EXPECT_EQ(read.lines, (std::vector<std::string>{"one", "two", "", "last"}));
  EXPECT_EQ(read.ended, (std::vector<bool>{true, true, true, false}));
  EXPECT_FALSE(read.failed);
}

TEST_F(PlatformText, LineReaderReadsAnOpenFileFromItsPositionAndTellsWhichLinesEnded) {
  testsupport::writeFile(path("t"), "skip\r\none\r\n\nlast");
  platform::File file = platform::File::open(path("t"), platform::OpenMode::ReadBinary);
  // "skip" and its CR LF take 6 bytes, so reading starts at the "o" of "one".
  ASSERT_TRUE(file.seek(6));
  platform::LineReader r;
  ASSERT_TRUE(r.attach(std::move(file)));
  std::vector<std::pair<std::string, bool>> lines;
  std::string line;
  while (r.next(line)) lines.emplace_back(line, r.lineEnded());
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, bool>>{{"one", true}, {"", true}, {"last", false}}));
}

TEST_F(PlatformText, LineReaderReadsLinesLongerThanItsBuffer) {
  // At 65536 bytes a read, the LF at offset 200000 is reached in the fourth read at the earliest.
  // Bytes read beyond that LF stay buffered, and "x" must come out of them on the next call.
  std::string longLine(200000, 'p');
  testsupport::writeFile(path("t"), longLine + "\nx\n");
  platform::LineReader r;
  ASSERT_TRUE(r.open(path("t")));
  std::string line;
  ASSERT_TRUE(r.next(line));
  EXPECT_EQ(line, longLine);
  ASSERT_TRUE(r.next(line));
  EXPECT_EQ(line, "x");
  EXPECT_FALSE(r.next(line));
}

// Lines whose ends fall on every side of the reader's 64 KiB reads: each
// line is its length of one letter and its line end ("" for an unended last
// line).
struct LineShape {
  std::size_t length;
  const char* end;
};

struct LineLayout {
  const char* name;
  std::vector<LineShape> lines;
};

// Takes its parameter through WithParamInterface because TempDirTest already brings the gtest base
// class; TestWithParam would add a second one.
class LineReaderLayouts : public testsupport::TempDirTest, public ::testing::WithParamInterface<LineLayout> {};

TEST_P(LineReaderLayouts, GivesEveryLineWholeWhereverItsEndFalls) {
  std::string text;
  std::vector<std::string> expected;
  std::vector<bool> expectedEnded;
  // Each line gets the next letter, so joined, swapped or misplaced pieces of neighbouring lines
  // do not compare equal.
  char letter = 'a';
  for (const LineShape& shape : GetParam().lines) {
    expected.emplace_back(shape.length, letter);
    expectedEnded.push_back(*shape.end != '\0');
    text += expected.back() + shape.end;
    letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
  }
  testsupport::writeFile(path("t"), text);
  const ReadLines read = readLines(path("t"));
  ASSERT_TRUE(read.opened);
  EXPECT_FALSE(read.failed);
  // Has to stop the test on a mismatch, as the loop below indexes expected by the count of lines
  // read.
  ASSERT_EQ(read.lines.size(), expected.size());
  for (std::size_t i = 0; i < read.lines.size(); ++i) {
    EXPECT_EQ(read.lines[i].size(), expected[i].size()) << "line " << i;
    // Compared inside EXPECT_TRUE so that a failure does not print lines of many megabytes; the
    // size check above gives the useful detail.
    EXPECT_TRUE(read.lines[i] == expected[i]) << "line " << i;
  }
  EXPECT_EQ(read.ended, expectedEnded);
}

// Equal to the chunk size in LineReader::next(), and has to follow it if that changes.
constexpr std::size_t kRead = 65536;

// With kRead - 1 letters and CR LF, the CR is byte 65535, the last of the first read, and the LF
// opens the second; the CR must still be dropped. With kRead - 1 letters and LF alone, the LF
// itself is that last byte. The layout names become part of the test names, so they must be unique
// and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, LineReaderLayouts,
    ::testing::Values(
        LineLayout{"LfLastByteOfARead", {{kRead - 1, "\n"}, {5, "\n"}}},
        LineLayout{"LfFirstByteOfTheNextRead", {{kRead, "\n"}, {5, ""}}},
        LineLayout{"CrLfSplitBetweenReads", {{kRead - 1, "\r\n"}, {7, "\r\n"}}},
        LineLayout{"ShortLineThenOneAcrossManyReads", {{10, "\n"}, {5 * kRead + 17, "\r\n"}, {1, "\n"}}},
        LineLayout{"EndsInEveryRead", {{kRead / 2, "\n"}, {kRead, "\n"}, {kRead + 1, "\r\n"}, {0, "\n"}, {3, "\n"}}},
        LineLayout{"UnendedLastLineAcrossReads", {{1, "\n"}, {3 * kRead + 1, ""}}},
        // A line far longer than any listing's, without a line end: read
        // whole in one pass over its bytes.
        LineLayout{"HugeUnendedLine", {{24u << 20, ""}}},
        LineLayout{"HugeLineThenMore", {{20u << 20, "\r\n"}, {2, "\n"}}}),
    [](const ::testing::TestParamInfo<LineLayout>& info) { return std::string(info.param.name); });

TEST(PlatformTextFormat, FormatsTextsOfAnyLength) {
  std::string big(5000, 'y');
  // The result is 5004 characters long, so it takes the second pass into a string of the exact
  // size.
  EXPECT_EQ(platform::formatText("[%s] %d", big.c_str(), 7), "[" + big + "] 7");
  EXPECT_EQ(platform::formatText("%s", ""), "");
  // Lengths around the short-text buffer come out whole as well.
  for (std::size_t length : {510u, 511u, 512u, 513u}) {
    // The stack buffer has 512 bytes including the terminator: 511 characters still fit, and 512
    // is the first length to need the second pass.
    std::string text(length, 'z');
    EXPECT_EQ(platform::formatText("%s", text.c_str()), text) << length;
  }
}

// Every character below 32 of a name and DEL show as "?"; blanks and bytes
// above 127 stay as they are.
TEST(PlatformTextNames, ControlCharactersShowAsQuestionMarks) {
  using namespace std::string_literals;
  EXPECT_EQ(platform::shownName("a\r\nF  forged"), "a??F  forged");
  EXPECT_EQ(platform::shownName("\x01tab\there\x1f end"s), "?tab?here? end");
  // The s suffix keeps the whole literal; as a plain C string the name would end at the NUL.
  EXPECT_EQ(platform::shownName("nul\0inside"s), "nul?inside");
  EXPECT_EQ(platform::shownName("s\x1b[2Jle.css"), "s?[2Jle.css");
  EXPECT_EQ(platform::shownName("plain name \x7f\xe9"), "plain name ?\xe9");
  EXPECT_FALSE(platform::isControlCharacter(' '));
  // Where char is signed this value is negative, and would count as below blank if it were not
  // first converted to unsigned char.
  EXPECT_FALSE(platform::isControlCharacter('\xe9'));
  EXPECT_TRUE(platform::isControlCharacter('\x7f'));
  std::string name = "clean";
  EXPECT_FALSE(platform::maskControlCharacters(name));
  EXPECT_EQ(name, "clean");
  name = "line\nend";
  EXPECT_TRUE(platform::maskControlCharacters(name));
  EXPECT_EQ(name, "line?end");
}

struct NumberCase {
  const char* text;
  std::int32_t asLong;
  std::int64_t asInt64;
};

class PlatformNumbers : public ::testing::TestWithParam<NumberCase> {};

// Digits are accumulated as a negative number. "2147483648" thus reaches INT32_MIN without
// overflowing, and the missing sign then turns it into INT32_MAX. For "-2147483649" the last digit
// does not fit, so the overflow path gives INT32_MIN. "- 5" is 0 because a blank after the sign is
// not a digit.
TEST_P(PlatformNumbers, ReadLikeTheRuntime) {
  EXPECT_EQ(platform::parseLong(GetParam().text), GetParam().asLong);
  EXPECT_EQ(platform::parseInt64(GetParam().text), GetParam().asInt64);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformNumbers,
    ::testing::Values(NumberCase{"123", 123, 123}, NumberCase{"  \t-42abc", -42, -42}, NumberCase{"+7", 7, 7},
                      NumberCase{"abc", 0, 0}, NumberCase{"", 0, 0}, NumberCase{"- 5", 0, 0},
                      NumberCase{"2147483647", INT32_MAX, 2147483647}, NumberCase{"2147483648", INT32_MAX, 2147483648},
                      NumberCase{"-2147483648", INT32_MIN, -2147483648LL},
                      NumberCase{"-2147483649", INT32_MIN, -2147483649LL},
                      NumberCase{"99999999999999999999", INT32_MAX, INT64_MAX},
                      NumberCase{"-99999999999999999999", INT32_MIN, INT64_MIN},
                      NumberCase{"5000000000", INT32_MAX, 5000000000LL}, NumberCase{"0012x", 12, 12}));

}  // namespace
