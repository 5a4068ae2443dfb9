// Masking texts before comparing: a literal text is masked as it stands,
// whatever characters a regular expression would give a meaning.
#include <gtest/gtest.h>

#include <string>

#include "tools/testsupport/testsupport.h"

namespace {

// One row of the table. `name` becomes the last part of the test's name, so it has to be unique
// among the rows and made of letters, digits and underscores.
struct MaskCase {
  const char* name;
  const char* text;
  const char* literal;
  const char* replacement;
  const char* masked;
};

class TestsupportMaskText : public ::testing::TestWithParam<MaskCase> {};

TEST_P(TestsupportMaskText, ReplacesEveryOccurrenceAsItStands) {
  const MaskCase& c = GetParam();
  // maskText returns a std::string, so the comparison with `masked` is by content and not by
  // pointer.
  EXPECT_EQ(testsupport::maskText(c.text, c.literal, c.replacement), c.masked);
}

// Two rows pin where the search goes on after a match. "aa" with "a" replaced by "[a]" gives
// "[a][a]", since inserted text is not searched again; "aaa" with "aa" gives "<x>a", since the
// second "a" is already used up.
INSTANTIATE_TEST_SUITE_P(
    Table, TestsupportMaskText,
    ::testing::Values(
        MaskCase{"WindowsPath", "written to C:\\Temp\\vaulttools-a.b\\gen\n", "C:\\Temp\\vaulttools-a.b", "<dir>",
                 "written to <dir>\\gen\n"},
        MaskCase{"DotIsNoWildcard", "C:\\Temp\\vaulttools-aXb C:\\Temp\\vaulttools-a.b", "C:\\Temp\\vaulttools-a.b",
                 "<dir>", "C:\\Temp\\vaulttools-aXb <dir>"},
        MaskCase{"BracketsAndPlus", "[x+y] and (x+y)", "(x+y)", "<sum>", "[x+y] and <sum>"},
        MaskCase{"EveryOccurrence", "/tmp/a /tmp/a/b\n/tmp/a", "/tmp/a", "<dir>", "<dir> <dir>/b\n<dir>"},
        MaskCase{"ReplacementHoldingTheLiteralIsNotMaskedAgain", "aa", "a", "[a]", "[a][a]"},
        MaskCase{"OccurrencesDoNotOverlap", "aaa", "aa", "<x>", "<x>a"},
        MaskCase{"ReplacementWithDollarsStandsAsItIs", "C:\\top", "C:\\top", "$&$1", "$&$1"},
        MaskCase{"AbsentLiteralLeavesTheText", "no path here", "C:\\Temp", "<dir>", "no path here"},
        MaskCase{"EmptyLiteralReplacesNothing", "text", "", "<dir>", "text"}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

}  // namespace
