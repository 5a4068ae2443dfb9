// Names that hold control characters on the console lines of the
// client-driven programs: every line shows such a name as every report line
// does, each control character (DEL included) as "?", so that an ESC in a
// name never reaches the administrator's terminal.
#include <gtest/gtest.h>

#include "clientreports/accessscan.h"
#include "clientreports/lockedlist.h"
#include "clientreports/tests/clientreports_testing.h"
#include "tools/fixturedb/fixturedb.h"

namespace clientreports {
namespace {

using testing::ClientTest;

// A name that clears the screen of a terminal that is shown it raw, with a
// DEL and (where the line refuses the name) a double quote.
const char kHostileName[] = "s\x1b[2Jl\x7f" "e.css";
const char kShownName[] = "s?[2Jl?e.css";

struct ShownNameCase {
  const char* name;
  const runner::Program* program;
  std::vector<std::pair<std::string, std::string>> listings;   // the double's answers
  std::string line;                                           // the console line expected
};

class ShownNames : public ClientTest, public ::testing::WithParamInterface<ShownNameCase> {
 protected:
  ShownNames() {
    writeDatabase("project $/P\nfile $/P/a.c\nproject $/P/Open\n");
    fixturedb::writeUserFile(path("data"), {{"alice"}});
  }
};

TEST_P(ShownNames, EveryControlCharacterOfANameShowsAsAQuestionMark) {
  const ShownNameCase& c = GetParam();
  for (const auto& [name, text] : c.listings) writeListing(name, text);
  const std::vector<std::string> args = c.program == &kLockedlistProgram
                                            ? std::vector<std::string>{path("data")}
                                            : std::vector<std::string>{"$/P", "-Ybob,tulips"};
  const testsupport::RunResult r = run(*c.program, args);
  EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  for (char ch : r.out) {
    const auto byte = static_cast<unsigned char>(ch);
    EXPECT_TRUE(ch == '\n' || (byte >= 0x20 && byte != 0x7f)) << "byte " << static_cast<int>(byte) << " in " << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShownNames,
    ::testing::Values(
        ShownNameCase{"LockedlistUndoWarning",
                      &kLockedlistProgram,
                      {{"status.txt", "$/P:\r\n" + testing::statusLine(std::string("\"") + kHostileName, "ghost", " 1/15/04")}},
                      std::string("\n WARNING : the check-out of [$/P/\"") + kShownName +
                          "] by [ghost] is not written to unco.bat: the path, the user name or the password holds a "
                          "double quote, CR, LF or NUL\n"},
        ShownNameCase{"AccessscanRefusedListedPath",
                      &kAccessscanProgram,
                      {{"dir.txt", std::string("$/P:\r\na.c\r\n$/P/\"") + kHostileName + ":\r\n"}},
                      std::string("\n Pass 3 ERROR : Project Path [$/P/\"") + kShownName +
                          "] of the listing holds a double quote, CR, LF or NUL, which a command line cannot carry"},
        ShownNameCase{"AccessscanUnendedHistoryLine",
                      &kAccessscanProgram,
                      {{"history.txt", std::string("denied: $/P/") + kHostileName}},
                      std::string("\n Pass 4 ERROR : Project Path [$/P/") + kShownName +
                          "] not terminated with CR"}),
    [](const ::testing::TestParamInfo<ShownNameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clientreports
