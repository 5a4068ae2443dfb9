#include "platform/text.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/error.h"
#include "platform/faults.h"
#include "tools/testsupport/testsupport.h"

namespace {

class PlatformText : public testsupport::TempDirTest {};

TEST_F(PlatformText, LineReaderAcceptsCrLfAndLfAndAnUnendedLastLine) {
  testsupport::writeFile(path("t"), "one\r\ntwo\n\r\nlast");
  platform::LineReader r;
  ASSERT_TRUE(r.open(path("t")));
  std::vector<std::string> lines;
  std::vector<bool> ended;
  std::string line;
  while (r.next(line)) {
    lines.push_back(line);
    ended.push_back(r.lineEnded());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
  EXPECT_EQ(ended, (std::vector<bool>{true, true, true, false}));
  EXPECT_FALSE(r.failed());
}

TEST_F(PlatformText, LineReaderReadsAnOpenFileFromItsPositionAndTellsWhichLinesEnded) {
  testsupport::writeFile(path("t"), "skip\r\none\r\n\nlast");
  platform::File file = platform::File::open(path("t"), platform::OpenMode::ReadBinary);
  ASSERT_TRUE(file.seek(6));
  platform::LineReader r;
  ASSERT_TRUE(r.attach(std::move(file)));
  std::vector<std::pair<std::string, bool>> lines;
  std::string line;
  while (r.next(line)) lines.emplace_back(line, r.lineEnded());
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, bool>>{{"one", true}, {"", true}, {"last", false}}));
}

TEST_F(PlatformText, LineReaderReadsLinesLongerThanItsBuffer) {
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

TEST(PlatformTextFormat, FormatsTextsOfAnyLength) {
  std::string big(5000, 'y');
  EXPECT_EQ(platform::formatText("[%s] %d", big.c_str(), 7), "[" + big + "] 7");
  EXPECT_EQ(platform::formatText("%s", ""), "");
  // Lengths around the short-text buffer come out whole as well.
  for (std::size_t length : {510u, 511u, 512u, 513u}) {
    std::string text(length, 'z');
    EXPECT_EQ(platform::formatText("%s", text.c_str()), text) << length;
  }
}

struct NumberCase {
  const char* text;
  std::int32_t asLong;
  std::int64_t asInt64;
};

class PlatformNumbers : public ::testing::TestWithParam<NumberCase> {};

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
