// Physical names as base-26 numbers, the hexadecimal parser, item paths.
#include "nameresolve/physicalnames.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/testsupport/testsupport.h"

namespace nameresolve {
namespace {

// Checks the conversions between eight-letter names and numbers in both directions, then the
// parsing of hexadecimal text, then the file paths built from a name. In a name the first letter
// is the lowest digit, a is 0 and z is 25. The path tests depend on a data directory that is set
// apart from the path calls, so each sets its own first.
struct NameCase {
  const char* name;
  std::int64_t number;
};

class NameresolvePhysicalNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameresolvePhysicalNames, NameAndNumberGiveEachOther) {
  // The parser's result is unsigned while the formatter takes a signed number, hence the cast.
  EXPECT_EQ(physicalNameToNumber(GetParam().name), static_cast<std::uint64_t>(GetParam().number));
  EXPECT_EQ(numberToPhysicalName(GetParam().number), GetParam().name);
}

// "wdaaaaaa" is 22 + 3 * 26 = 100, and "mmbaaaaa" is 12 + 12 * 26 + 1 * 676 = 1000. The last
// letter weighs 26^7, so the largest name, 26^8 - 1, needs more than 32 bits.
INSTANTIATE_TEST_SUITE_P(Names, NameresolvePhysicalNames,
                         ::testing::Values(NameCase{"aaaaaaaa", 0}, NameCase{"baaaaaaa", 1}, NameCase{"zaaaaaaa", 25},
                                           NameCase{"abaaaaaa", 26}, NameCase{"bbaaaaaa", 27},
                                           NameCase{"aaaaaaab", 8031810176LL}, NameCase{"wdaaaaaa", 100},
                                           NameCase{"mmbaaaaa", 1000}, NameCase{"zzzzzzzz", 208827064575LL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NameresolvePhysicalNameCase, CapitalsCountAsSmallLetters) {
  EXPECT_EQ(physicalNameToNumber("AAAAAAAA"), 0u);
  EXPECT_EQ(physicalNameToNumber("MMBAAAAA"), 1000u);
  EXPECT_EQ(physicalNameToNumber("ZzZzZzZz"), 208827064575u);
}

// C++ division truncates toward zero: -1 % 26 is -1 and -1 / 26 is 0. That matches a first
// character one below 'a' and seven unchanged ones.
TEST(NameresolvePhysicalNameCase, MinusOneGivesTheCharacterBeforeA) {
  EXPECT_EQ(numberToPhysicalName(-1), "`aaaaaaa");
}

struct HexCase {
  const char* name;
  const char* text;
  std::uint64_t value;
};

class NameresolveHex : public ::testing::TestWithParam<HexCase> {};

TEST_P(NameresolveHex, DigitsUpToTheFirstOtherCharacter) { EXPECT_EQ(parseHex64(GetParam().text), GetParam().value); }

// "12G4" stops at G and gives 0x12 = 18. Seventeen digits spell 2^64, whose low 64 bits are 0.
// Text without a leading digit also gives 0, so the result alone cannot tell it from a real zero.
INSTANTIATE_TEST_SUITE_P(Texts, NameresolveHex,
                         ::testing::Values(HexCase{"Largest", "309f1020ff", 208827064575u},
                                           HexCase{"Capitals", "309F1020FF", 208827064575u},
                                           HexCase{"StopsAtG", "12G4", 18u},
                                           HexCase{"SeventeenDigits", "10000000000000000", 0u},
                                           HexCase{"SixteenF", "ffffffffffffffff", 0xffffffffffffffffu},
                                           HexCase{"Empty", "", 0u}, HexCase{"OtherFirst", "x12", 0u}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NameresolveItemPaths, LogAndDataFileUnderTheFirstLetter) {
  setDataDirectory("/db/data");
  EXPECT_EQ(logFilePathOf("bcdefghi"), "/db/data" + testsupport::nativePath("/b/bcdefghi"));
  EXPECT_EQ(dataFilePathOf("bcdefghi", 'a'), "/db/data" + testsupport::nativePath("/b/bcdefghi.a"));
  EXPECT_EQ(dataFilePathOf("bcdefghi", 'b'), "/db/data" + testsupport::nativePath("/b/bcdefghi.b"));
}

// Only the item's name and the letter are lowered; the data directory keeps its capital D.
TEST(NameresolveItemPaths, NamesAndLettersInCapitalsOpenTheLowerCaseFiles) {
  setDataDirectory("/db/Data");
  EXPECT_EQ(logFilePathOf("AAAAAAAA"), "/db/Data" + testsupport::nativePath("/a/aaaaaaaa"));
  EXPECT_EQ(dataFilePathOf("BcDeFgHi", 'B'), "/db/Data" + testsupport::nativePath("/b/bcdefghi.b"));
}

}  // namespace
}  // namespace nameresolve
