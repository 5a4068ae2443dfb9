/*
 * Checks how a client batch is started, how its work file is awaited, and how texts are quoted for
 * its lines. The wait tests replace the sleep with a callback that changes the work file or
 * releases the batch, so each turn of the wait is scripted and no real interval passes. The start
 * tests pass a batch text straight to startBatch and compare its count, its error text and the
 * state of the RunningBatch. The last two suites need no process: they check which texts are
 * accepted and that a quoted text survives the split into words.
 */
#include "clientbatch/clientbatch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "clientbatch/batchtext.h"
#include "platform/batch.h"
#include "platform/faults.h"
#include "platform/text.h"
#include "tools/testsupport/testsupport.h"

namespace clientbatch {
namespace {

// ---------------------------------------------------------------------------
// The wait, turn by turn on the clock seam. The batches here have /bin/sh as
// their client, so that a line can hold the client back until the test lets
// it go on.

struct WaitCase {
  const char* name;
  WaitSettings settings;
  const char* batch;                  // the shell text of one "ss -c" line; null: nothing started
  const char* present;                // the work file before the wait; null: none
  std::vector<std::string> actions;   // at each sleep: "write:T", "append:T", "go", "settle", joined by ";"
  // One mark is expected per sleep, so the length of this string is also the expected number of
  // turns.
  const char* marks;
  const char* content;
  bool warning = false;
};

class ClientWait : public testsupport::TempDirTest, public ::testing::WithParamInterface<WaitCase> {};

// Puts the starting work file in place, starts the batch if the case has one, then lets the wait
// run against the scripted sleeps. Content, marks, sleep lengths and warnings are compared only
// after the wait has returned.
TEST_P(ClientWait, TurnsMarksAndTheFileRead) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client");
  const WaitCase& c = GetParam();
  const std::string workFile = path("work.txt");
  if (c.present != nullptr) testsupport::writeFile(workFile, c.present);

  std::vector<std::uint32_t> sleeps;
  testsupport::ScopedSleep sleep([&](std::uint32_t ms) {
    sleeps.push_back(ms);
    // Turns beyond the listed actions change nothing, but they are already counted and so still
    // show up in the comparison of sleeps with marks.
    if (sleeps.size() > c.actions.size()) return;
    std::string steps = c.actions[sleeps.size() - 1];
    // Steps run from left to right. For "go;settle" the first pass takes "go" and moves begin to
    // 3, the second finds no further ";" and takes "settle" up to 9, and begin becomes 10, which
    // ends the loop. An empty action runs no step.
    for (std::size_t begin = 0; begin < steps.size();) {
      std::size_t end = steps.find(';', begin);
      if (end == std::string::npos) end = steps.size();
      std::string step = steps.substr(begin, end - begin);
      begin = end + 1;
      if (step.rfind("write:", 0) == 0) testsupport::writeFile(workFile, step.substr(6));
      if (step.rfind("append:", 0) == 0) testsupport::writeFile(workFile, testsupport::readFile(workFile) + step.substr(7));
      if (step == "go") testsupport::writeFile(path("go"), "");
      // Blocks until the started batch has ended, so what the wait sees after this sleep does not
      // depend on how fast the shell runs.
      if (step == "settle") platform::waitForStartedBatchesForTesting();
    }
  });

  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  platform::RunningBatch batch;
  std::ostringstream out, err;
  if (c.batch != nullptr) {
    // The shell text stands between double quotes on the batch line, so a case must not use a
    // double quote in it.
    const std::string text = std::string("ss -c \"") + c.batch + "\"\r\n";
    testsupport::writeFile(path("test.bat"), text);
    ASSERT_EQ(startBatch("test.bat", text, dir_.path(), err, batch), 1) << err.str();
  }
  platform::LineReader reader;
  // A null batch means there is no process to follow, and the wait depends on the file alone.
  ASSERT_TRUE(reader.attach(waitForWorkFile(workFile, c.settings, out, err, c.batch != nullptr ? &batch : nullptr)));
  platform::waitForStartedBatchesForTesting();

  std::string content, line;
  while (reader.next(line)) content += line;
  EXPECT_EQ(content, c.content);
  EXPECT_EQ(out.str(), c.marks);
  // Each mark is a single character, so three marks demand exactly three sleeps, each of the
  // interval in the settings.
  EXPECT_EQ(sleeps, std::vector<std::uint32_t>(out.str().size(), c.settings.intervalMilliseconds));
  EXPECT_EQ(err.str(), c.warning ? "\nWARNING The client batch has ended without writing " + workFile +
                                       "; still waiting for it\n"
                                 : "");
}

// The kinds of wait the programs use.
constexpr WaitSettings kLongWait{50000, ">", false, false};
constexpr WaitSettings kPlainWait{};
constexpr WaitSettings kReadWriteWait{25000, ".", true, false};
// The last flag asks for a size that is unchanged since the previous open before the file is
// accepted.
constexpr WaitSettings kSizeStableWait{5000, ".", false, true};

// In SizeStableGrowingThenStable the opens find 2, 3 and 3 bytes, so the third turn ends the wait
// with "abc". In SizeStableChangedSinceTheLastOpenIsTriedAgain they find 1, 3 and 3, and the
// fourth action is never reached. The running batch case leaves "half" unread on its first turn,
// because the shell loops until the file "go" exists; the second turn lets it finish and reads
// "halfrest".
INSTANTIATE_TEST_SUITE_P(
    Table, ClientWait,
    ::testing::Values(
        WaitCase{"SleepsOneIntervalBeforeTheFirstOpen", kLongWait, nullptr, "listing", {}, ">", "listing"},
        WaitCase{"OneMarkPerAttempt", kPlainWait, nullptr, nullptr, {"", "", "write:made"}, "...", "made"},
        WaitCase{"WorkFileLeftFromAnEarlierRunEndsTheFirstTurn", kPlainWait, nullptr, "old", {}, ".", "old"},
        WaitCase{"ReadAndWriteOpen", kReadWriteWait, nullptr, "status", {}, ".", "status"},
        WaitCase{"WorkFileOfARunningBatchIsNotOpened", kPlainWait,
                 "printf half > work.txt; while [ ! -e go ]; do sleep 0.01; done; printf rest >> work.txt", nullptr,
                 {"", "go;settle"}, "..", "halfrest"},
        WaitCase{"BatchEndedWithoutWorkFileWarnsOnceAndWaitsOn", kPlainWait, "exit 0", nullptr,
                 {"settle", "", "write:late"}, "...", "late", true},
        WaitCase{"SizeStableEmptyAtFirstOpenEndsAtOnce", kSizeStableWait, nullptr, "", {}, ".", ""},
        WaitCase{"SizeStableGrowingThenStable", kSizeStableWait, nullptr, nullptr,
                 {"write:ab", "append:c", ""}, "...", "abc"},
        WaitCase{"SizeStableChangedSinceTheLastOpenIsTriedAgain", kSizeStableWait, nullptr, "x",
                 {"", "append:yz", "", ""}, "...", "xyz"}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Starting.

class ClientBatchStart : public testsupport::TempDirTest {};

TEST_F(ClientBatchStart, WithoutTheClientSettingNothingStartsAndOneHintLineSaysWhy) {
  testsupport::ScopedEnvironment client(platform::kClientSetting, "");
  const std::string text = "ss dir \"$/A\" -r -ox.$$$";
  testsupport::writeFile(path("x.bat"), text);
  platform::RunningBatch batch;
  std::ostringstream err;
  EXPECT_EQ(startBatch("x.bat", text, dir_.path(), err, batch), 0);
  EXPECT_EQ(err.str(),
            "VAULT_SS_CLIENT is not set: set it to the path of the Vault command-line client ss "
            "(ss is not looked up on PATH)\n");
  EXPECT_FALSE(batch.running());
}

// The message gives the full path of the batch and a line number counted from 1, and the return
// value of 0 shows that no line was started.
TEST_F(ClientBatchStart, RefusedLineIsNamed) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client");
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  const std::string text = "ss dir $/A|more";
  testsupport::writeFile(path("x.bat"), text);
  platform::RunningBatch batch;
  std::ostringstream err;
  EXPECT_EQ(startBatch("x.bat", text, dir_.path(), err, batch), 0);
  EXPECT_EQ(err.str(), path("x.bat") + " line 1 not run: an unquoted \"|\" would pipe into another command\n");
}

// A start that fails after the batch has been read and checked starts none
// of its lines; the one line on err names the batch and the system's reason.
TEST_F(ClientBatchStart, FailedStartRunsNothingAndOneLineSaysWhy) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client");
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  const std::string text = "ss -c \"echo ran > ran.txt\"\r\n";
  testsupport::writeFile(path("x.bat"), text);
  platform::RunningBatch batch;
  std::ostringstream err;
  {
    // The fault lasts only for this block, so the checks below run with process starts working
    // normally again.
    platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Start, platform::err::tooManyOpenFiles));
    EXPECT_EQ(startBatch("x.bat", text, dir_.path(), err, batch), 0);
  }
  EXPECT_EQ(err.str(), "cannot start the batch " + path("x.bat") + ": Too many open files\n");
  EXPECT_FALSE(batch.running());
  // Without this wait, a shell started by mistake might not have made ran.txt yet, and the check
  // for its absence would pass by timing alone.
  platform::waitForStartedBatchesForTesting();
  EXPECT_FALSE(testsupport::pathExists(path("ran.txt")));
}

struct SafeCase {
  const char* name;
  // A std::string rather than a C string, because the Nul case needs its explicit length of 5:
  // read as a C string it would stop after "$/A" and count as plain text.
  std::string text;
  bool safe;
};

class BatchSafeText : public ::testing::TestWithParam<SafeCase> {};

TEST_P(BatchSafeText, OnlyQuotesLineEndsAndNulAreRefused) { EXPECT_EQ(isBatchSafe(GetParam().text), GetParam().safe); }

INSTANTIATE_TEST_SUITE_P(
    Table, BatchSafeText,
    ::testing::Values(SafeCase{"Plain", "$/Test Project", true}, SafeCase{"CommandSubstitution", "$/A$(rm x)", true},
                      SafeCase{"Backquotes", "$/`id`", true}, SafeCase{"Percent", "$/100%", true},
                      SafeCase{"AmpersandAndPipe", "$/A & B | C", true}, SafeCase{"DoubleQuote", "$/A\"B", false},
                      SafeCase{"CarriageReturn", "$/A\rB", false}, SafeCase{"LineFeed", "$/A\nB", false},
                      SafeCase{"Nul", std::string("$/A\0B", 5), false}),
    [](const ::testing::TestParamInfo<SafeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Every text a batch line quotes comes back from the split as exactly that
// word, with the words after it untouched: backslashes that end it do not
// escape the closing quote.

class QuotedTextRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(QuotedTextRoundTrip, SplitsBackIntoTheIntendedWords) {
  const std::string text = GetParam();
  const platform::BatchLine line =
      platform::splitBatchLine("ss delete \"" + quotedCommandText(text) + "\" -I- \"-O&results.txt\"");
  ASSERT_FALSE(line.refused) << line.reason;
  EXPECT_EQ(line.command.words, (std::vector<std::string>{"ss", "delete", text, "-I-", "-O&results.txt"}));
}

// One, two and three trailing backslashes cover odd and even runs, while backslashes inside a text
// must not be doubled in the result. The empty text must still give a word of its own, or -I-
// would move into its place.
INSTANTIATE_TEST_SUITE_P(Table, QuotedTextRoundTrip,
                         ::testing::Values("$/x", "$/x\\", "$/x\\\\", "$/x\\\\\\", "\\", "", "$/a\\b\\",
                                           "$/a\\\\b", "$/My Project\\", "$/R&D\\", "$/100%\\", "%%",
                                           "%PATH%", "$/50%"));

}  // namespace
}  // namespace clientbatch
