// Hostile names through a real client batch, end to end on both systems.
//
// For each name, the lines are made as the programs make them (the name
// quoted as a project path, and, where it can stand unquoted, as the
// password of a -Y word), written as a batch and started with the client
// double as the client. The double logs the arguments it received; they must
// be the name byte for byte. On POSIX the layer runs the batch; on Windows
// the command interpreter does, so this table is what proves that the text
// the programs write is read back unchanged by it, bytes above 127 included
// (it reads the batch in the code page the program wrote it in).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientbatch/batchtext.h"
#include "clientbatch/clientbatch.h"
#include "platform/batch.h"
#include "platform/report.h"
#include "tools/testsupport/testsupport.h"

namespace clientbatch {
namespace {

constexpr const char* kWorkFile = "hostile.$$$";

struct HostileName {
  const char* label;
  std::string name;
  bool word;   // it can stand as an unquoted word (isBatchWordSafe)
};

// Names refused before anything is written, with the program's message.
struct RefusedName {
  const char* label;
  std::string name;
  const char* message;
};

class HostileNames : public testsupport::TempDirTest, public ::testing::WithParamInterface<HostileName> {};

TEST_P(HostileNames, ReachTheClientUnchanged) {
  const HostileName& c = GetParam();
  ASSERT_TRUE(isBatchSafe(c.name));
  ASSERT_EQ(isBatchWordSafe("bob," + c.name), c.word);

  // The lines as treecount and accessscan write theirs.
  std::string text = "ss dir \"" + quotedCommandText(c.name) + "\" -r -o" + kWorkFile + "\n";
  std::string expected = "[dir] [" + c.name + "] [-r] [-o" + kWorkFile + "]\n";
  if (c.word) {
    text += "ss history \"" + quotedCommandText(c.name) + "\" -I- -V0 -Y" + commandWordText("bob," + c.name) +
            " -o" + kWorkFile + "\n";
    expected += "[history] [" + c.name + "] [-I-] [-V0] [-Ybob," + c.name + "] [-o" + kWorkFile + "]\n";
  }
  ASSERT_TRUE(platform::writeWholeReport(path("hostile.bat"), text));

  testsupport::ScopedEnvironment client(platform::kClientSetting, testsupport::clientPath());
  testsupport::ScopedEnvironment log("VAULT_SS_DOUBLE_LOG", path("client.log"));
  platform::BatchStart start = platform::startClientBatch(path("hostile.bat"), text, dir_.path());
  ASSERT_TRUE(start.started) << start.message;
  platform::waitForStartedBatchesForTesting();
  EXPECT_EQ(testsupport::readFile(path("client.log")), testsupport::crlf(expected)) << "batch: " << text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileNames,
    ::testing::Values(
        HostileName{"Percent", "100%", true}, HostileName{"Variable", "%PATH%", true},
        HostileName{"TwoPercents", "%%", true}, HostileName{"PercentsBetweenLetters", "a%b%c", true},
        HostileName{"BatchArgument", "%1%~dp0%*", true}, HostileName{"PercentAfterABlank", "50 %", false},
        HostileName{"Caret", "^caret", false}, HostileName{"Ampersand", "a&b", false},
        HostileName{"Pipe", "a|b", false}, HostileName{"Angles", "a<b>c", false},
        HostileName{"Parentheses", "(paren)", true}, HostileName{"Bangs", "!bang!", true},
        HostileName{"Semicolon", "semi;colon", true}, HostileName{"Comma", "comma,name", true},
        HostileName{"Equals", "equals=name", true}, HostileName{"TwoBlanks", "two  blanks", false},
        HostileName{"Tab", "tab\there", false}, HostileName{"TrailingBackslash", "trailing\\", true},
        HostileName{"TrailingBackslashes", "back\\\\slash\\\\", true},
        HostileName{"BlankThenTrailingBackslash", "a b\\", false},
        HostileName{"PercentThenTrailingBackslash", "50%\\", true},
        HostileName{"CommandSubstitution", "$(id)", true}, HostileName{"Dollars", "$$", true},
        HostileName{"Backquotes", "`tick`", true}, HostileName{"Wildcards", "*?", true},
        HostileName{"Tilde", "~user", true}, HostileName{"LeadingBlank", " leading", false},
        HostileName{"ChainedCommands", "x && exit 1 || del *", false},
        HostileName{"EndOfFileControl", "a\x1A" "b", true}, HostileName{"Bell", "a\x07" "b", true},
        HostileName{"FormFeed", "a\x0C" "b", true}, HostileName{"VerticalTab", "a\x0B" "b", true},
        HostileName{"Escape", "a\x1B" "b", true}, HostileName{"Backspace", "a\x08" "b", true},
        HostileName{"NonAsciiUtf8", "caf\xC3\xA9 \xE2\x82\xAC", false},
        HostileName{"NonAsciiSingleBytes", "\xE9t\xE9\xA0\xFF", true}),
    [](const ::testing::TestParamInfo<HostileName>& info) { return std::string(info.param.label); });

class RefusedNames : public ::testing::TestWithParam<RefusedName> {};

TEST_P(RefusedNames, AreRefusedWithTheirMessage) {
  const RefusedName& c = GetParam();
  EXPECT_FALSE(isBatchSafe(c.name));
  EXPECT_FALSE(isBatchWordSafe("bob," + c.name));
  EXPECT_EQ(unsafeProjectPathMessage(c.name), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedNames,
    ::testing::Values(
        RefusedName{"DoubleQuote", "$/a\"b",
                    "\nERROR Vault Project path [$/a\"b] holds a double quote, CR, LF or NUL, which a command line "
                    "cannot carry"},
        RefusedName{"CarriageReturn", "$/a\rb",
                    "\nERROR Vault Project path [$/a?b] holds a double quote, CR, LF or NUL, which a command line "
                    "cannot carry"},
        RefusedName{"LineFeed", "$/a\nb",
                    "\nERROR Vault Project path [$/a?b] holds a double quote, CR, LF or NUL, which a command line "
                    "cannot carry"},
        RefusedName{"Nul", std::string("$/a\0b", 5),
                    "\nERROR Vault Project path [$/a?b] holds a double quote, CR, LF or NUL, which a command line "
                    "cannot carry"}),
    [](const ::testing::TestParamInfo<RefusedName>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace clientbatch
