// The program log, its timestamps and the abnormal end.
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/runstate.h"
#include "platform/text.h"
#include "runsupport/runsupport.h"
#include "runsupport_fixture.h"
#include "tools/testsupport/testsupport.h"

namespace runsupport_test {
namespace {

using RunSupportLog = RunSupportTest;
using RunSupportAbnormalEnd = RunSupportTest;

// The result tells whether the log is open after the call: 1 while it is, 0 once it is closed. An
// empty message stands for the start line or, with true, for the end line that also closes the
// log.
TEST_F(RunSupportLog, EmptyMessagesWriteStartAndEndLinesAndEndClosesTheLog) {
  EXPECT_EQ(runsupport::writeProgramLog("", false), 1);
  // The clock counts seconds: 09:15:02 plus 65 gives 09:16:07 in the next line.
  clock_ += 65;
  EXPECT_EQ(runsupport::writeProgramLog("Completed.", false), 1);
  clock_ += 1;
  EXPECT_EQ(runsupport::writeProgramLog("", true), 0);
  EXPECT_EQ(logText(),
            "Mon Dec 06 2004 09:15:02 vaultaudit v2.05 started\r\n"
            "Mon Dec 06 2004 09:16:07 Completed.\r\n"
            "Mon Dec 06 2004 09:16:08 vaultaudit v2.05 ended\r\n");
}

TEST_F(RunSupportLog, EachRunAppendsToTheSameLog) {
  testsupport::writeFile(logPath(), "an earlier run\r\n");
  // With no log open yet, the end call opens it, writes its line and closes it. The start call
  // after it therefore has to open the file again, and both opens must keep what is there.
  runsupport::writeProgramLog("", true);
  runsupport::writeProgramLog("", false);
  EXPECT_EQ(logText(),
            "an earlier run\r\n"
            "Mon Dec 06 2004 09:15:02 vaultaudit v2.05 ended\r\n"
            "Mon Dec 06 2004 09:15:02 vaultaudit v2.05 started\r\n");
}

TEST_F(RunSupportLog, TraceLogWritesOnlyWhileTheLogIsOpen) {
  runsupport::traceLog("smtpSend()", "before the log is open");
  // traceLog does not open the log itself, so a trace before the start line does not even create
  // the file.
  EXPECT_FALSE(testsupport::pathExists(logPath()));

  runsupport::writeProgramLog("", false);
  clock_ += 3;
  runsupport::traceLog("smtpSend()", "250 OK");
  runsupport::writeProgramLog("", true);
  // The end line above closed the log, so this text must be absent from the exact comparison
  // below.
  runsupport::traceLog("smtpSend()", "after the log is closed");

  EXPECT_EQ(logText(),
            "Mon Dec 06 2004 09:15:02 vaultaudit v2.05 started\r\n"
            "Mon Dec 06 2004 09:15:05 smtpSend() 250 OK\r\n"
            "Mon Dec 06 2004 09:15:05 vaultaudit v2.05 ended\r\n");
}

TEST_F(RunSupportLog, LogThatCannotBeOpenedLosesTheLineAndTheRunGoesOn) {
  std::string directory = path("later");
  // The directory does not exist yet, so the open of the log fails. With no alert sender set, the
  // failure shows only in the result 0.
  runsupport::setProgramLogName(directory + "/vaultaudit.log");
  EXPECT_EQ(runsupport::writeProgramLog("lost", false), 0);
  EXPECT_EQ(consoleText(), "");

  // The next line tries the open again.
  testsupport::makeDirectories(directory);
  // The log holds only this line: the earlier one is dropped and not kept for a later try.
  EXPECT_EQ(runsupport::writeProgramLog("kept", false), 1);
  EXPECT_EQ(testsupport::readFile(directory + "/vaultaudit.log"), "Mon Dec 06 2004 09:15:02 kept\r\n");
}

TEST_F(RunSupportLog, LogThatCannotBeOpenedIsAlertedAndEndsWith144WhenAlertsAreConfigured) {
  std::vector<std::string> sent;
  // Having a sender is what changes the outcome. The same failure that is passed over in silence
  // without one now ends the run.
  runsupport::setAlertSender([&](const std::string& subject, const std::string& body) {
    sent.push_back(subject);
    sent.push_back(body);
  });
  std::string logName = path("missing") + "/vaultaudit.log";
  runsupport::setProgramLogName(logName);

  EXPECT_EQ(exitCodeOf([] { runsupport::writeProgramLog("", false); }), 144);
  // Exactly one subject and one body: ending with 144 does not send a second alert.
  EXPECT_EQ(sent, (std::vector<std::string>{"ERROR : vaultaudit", "ERROR : Unable to open program log file " + logName}));
  // This ending prints nothing, unlike abnormalEnd, which writes its end line and cause to the
  // console.
  EXPECT_EQ(consoleText(), "");
}

// The fields of time are year, month from 1, day, hour, minute, second, weekday with Monday as 1,
// and day of the year from 0. December 6 is day 341 of the leap year 2004 and so is given as 340.
struct TimeCase {
  platform::LocalTime time;
  const char* text;
};

class RunSupportLogTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(RunSupportLogTime, FormatsLocalTimeAsWeekdayMonthDayYearAndTime) {
  platform::LocalTime given = GetParam().time;
  // The replacement ignores the time it is asked for, so the 0 passed to formatLogTime has no
  // influence on the text.
  platform::setLocalTimeForTesting([given](std::time_t) { return given; });
  EXPECT_EQ(runsupport::formatLogTime(0), GetParam().text);
  // This class does not use the log fixture, so the test takes its replacement out itself, before
  // other tests ask for the local time.
  platform::setLocalTimeForTesting(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunSupportLogTime,
    ::testing::Values(TimeCase{{2004, 12, 6, 9, 15, 2, 1, 340}, "Mon Dec 06 2004 09:15:02"},
                      TimeCase{{1999, 1, 1, 0, 0, 0, 5, 0}, "Fri Jan 01 1999 00:00:00"},
                      TimeCase{{2030, 7, 31, 23, 59, 59, 3, 211}, "Wed Jul 31 2030 23:59:59"},
                      TimeCase{{2000, 2, 29, 12, 5, 9, 2, 59}, "Tue Feb 29 2000 12:05:09"}));

TEST(RunSupportLastError, NamesTheRecordedErrorAndItsSystemText) {
  platform::setLastError(platform::err::notFound);
  // The expected text is built from the platform's own error number, so the test holds where those
  // numbers differ.
  EXPECT_EQ(runsupport::getLastErrorText(),
            "GetLastError=[" + std::to_string(platform::nativeErrorNumber(platform::err::notFound)) + "] " +
                platform::systemErrorText(platform::nativeErrorNumber(platform::err::notFound)));
}

// A constant at namespace scope, so lambdas without captures can use it.
constexpr const char* kLaunchMessage = "ERROR : Unable to determine current working (launch) directory.";

TEST_F(RunSupportAbnormalEnd, PrintsEndLineThenCauseAndLogsCauseEmptyLineAndEndLine) {
  runsupport::writeProgramLog("", false);
  clock_ += 2;
  EXPECT_EQ(exitCodeOf([] { runsupport::abnormalEnd("Main()", kLaunchMessage, 34); }), 34);

  // The console gets the end line first and then the cause, with plain line feeds. The log has
  // them the other way round, with an empty line between and CR LF endings.
  EXPECT_EQ(consoleText(),
            "\n vaultaudit v2.05 ended abnormally. Exit code=[34]"
            "\n Main() ERROR : Unable to determine current working (launch) directory.\n");
  EXPECT_EQ(logText(),
            "Mon Dec 06 2004 09:15:02 vaultaudit v2.05 started\r\n"
            "Mon Dec 06 2004 09:15:04 Main() ERROR : Unable to determine current working (launch) directory.\r\n"
            "\r\n"
            "Mon Dec 06 2004 09:15:04 vaultaudit v2.05 ended abnormally. Exit code=[34]\r\n");

  // The end line closed the log.
  runsupport::traceLog("smtpSend()", "not written");
  // A trace is written only while the log is open, so its absence shows that the abnormal end
  // closed the log.
  EXPECT_EQ(logText().find("not written"), std::string::npos);
}

TEST_F(RunSupportAbnormalEnd, AlertCarriesEndLineAndCauseAndIsSentBeforeTheEndLineIsLogged) {
  std::string subject, body, logAtSend;
  runsupport::setAlertSender([&](const std::string& s, const std::string& b) {
    subject = s;
    body = b;
    // Reads the log file in the middle of the abnormal end. The cause and the empty line are
    // already in the file at that point, and the end line is not.
    logAtSend = logText();
  });
  // No log was opened before this call; the abnormal end opens it to write the cause.
  EXPECT_EQ(exitCodeOf([] { runsupport::abnormalEnd("Main()", kLaunchMessage, 35); }), 35);
  EXPECT_EQ(subject, "vaultaudit v2.05 ended abnormally. Exit code=[35]");
  EXPECT_EQ(body, std::string("Main() ") + kLaunchMessage + "\n");
  EXPECT_EQ(logAtSend, std::string("Mon Dec 06 2004 09:15:02 Main() ") + kLaunchMessage + "\r\n\r\n");
}

TEST_F(RunSupportAbnormalEnd, SecondCallWhileTheFirstIsUnderWayEndsAtOnceWithItsOwnCode) {
  // The sender runs inside the first abnormal end, so calling abnormalEnd from it gives the nested
  // case, as when sending the alert itself fails.
  runsupport::setAlertSender([](const std::string&, const std::string&) {
    runsupport::abnormalEnd("smtpConnect()", "ERROR : should not be seen", 99);
  });
  // The second call's code, 99, is the one that comes out, and the 34 of the first is lost.
  EXPECT_EQ(exitCodeOf([] { runsupport::abnormalEnd("Main()", kLaunchMessage, 34); }), 99);
  EXPECT_EQ(consoleText(), abnormalConsole("Main()", kLaunchMessage, 34));
  // The nested end cuts the first one off during the send, so the end line that would have
  // followed is missing from the log. The console lines are complete because they are printed
  // before the send.
  EXPECT_EQ(logText(), std::string("Mon Dec 06 2004 09:15:02 Main() ") + kLaunchMessage + "\r\n\r\n");
}

TEST_F(RunSupportAbnormalEnd, EndsTheProcessWithTheCodeAndTheSameConsoleAndLog) {
  // Runs the probe as a process of its own, so the real exit code is seen. Its arguments are
  // where, message and code, and its log goes to the directory it is started in.
  testsupport::RunResult run = testsupport::runProgram(RUNSUPPORT_PROBE, {"Main()", kLaunchMessage, "34"}, dir_.path());
  EXPECT_EQ(run.exitCode, 34);
  EXPECT_EQ(run.out, testsupport::consoleLines(abnormalConsole("Main()", kLaunchMessage, 34)));
  EXPECT_EQ(run.err, "");
  // The probe runs on the real clock, so its times cannot be predicted and are masked before the
  // comparison.
  std::string stamp = "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}";
  EXPECT_EQ(testsupport::maskPattern(logText(), stamp, "<time>"),
            "<time> vaultaudit v2.05 started\r\n"
            "<time> Main() ERROR : Unable to determine current working (launch) directory.\r\n"
            "\r\n"
            "<time> vaultaudit v2.05 ended abnormally. Exit code=[34]\r\n");
}

// A run inside the test's run has its own word, log, console, guard and
// alert sender; when it ends the test's run carries on as it was.
TEST_F(RunSupportAbnormalEnd, ARunHasItsOwnStateAndGivesTheFormerOneBack) {
  std::vector<std::string> sent;
  runsupport::setAlertSender([&](const std::string& subject, const std::string&) { sent.push_back(subject); });
  runsupport::writeProgramLog("", false);
  {
    // Declared before the scope and so destroyed after it: the inner run's console outlives the
    // inner run.
    std::ostringstream inner;
    platform::RunStateScope run;
    runsupport::startRun("treecount", "1.2", inner);
    EXPECT_EQ(runsupport::programWord(), "treecount");
    EXPECT_TRUE(runsupport::alertConfigured());   // the process's alert configuration
    runsupport::setProgramLogName(path("treecount.log"));
    // The inner run still uses the sender set outside, so this puts the first entry into sent.
    EXPECT_EQ(exitCodeOf([] { runsupport::abnormalEnd("Main()", "ERROR : inner", 7); }), 7);
    // Takes the sender away from the inner run only. The check after the block shows that the
    // outer run still has its own.
    runsupport::setAlertSender({});
    EXPECT_EQ(inner.str(), "\n treecount v1.2 ended abnormally. Exit code=[7]\n Main() ERROR : inner\n");
    EXPECT_EQ(testsupport::readFile(path("treecount.log")),
              "Mon Dec 06 2004 09:15:02 Main() ERROR : inner\r\n\r\n"
              "Mon Dec 06 2004 09:15:02 treecount v1.2 ended abnormally. Exit code=[7]\r\n");
  }
  EXPECT_EQ(runsupport::programWord(), "vaultaudit");
  EXPECT_EQ(runsupport::programVersion(), "2.05");
  EXPECT_TRUE(runsupport::alertConfigured());
  EXPECT_EQ(consoleText(), "");
  // The inner abnormal end leaves this run's guard alone, and its log open.
  EXPECT_EQ(exitCodeOf([] { runsupport::abnormalEnd("Main()", kLaunchMessage, 34); }), 34);
  EXPECT_EQ(consoleText(), abnormalConsole("Main()", kLaunchMessage, 34));
  // The inner run's alert comes first, then the outer run's. Each subject carries the word and
  // version of the run that ended.
  EXPECT_EQ(sent, (std::vector<std::string>{"treecount v1.2 ended abnormally. Exit code=[7]",
                                            "vaultaudit v2.05 ended abnormally. Exit code=[34]"}));
  // There is one start line, and the cause follows it directly: the log opened before the inner
  // run was still in use after it.
  EXPECT_EQ(logText(), std::string("Mon Dec 06 2004 09:15:02 vaultaudit v2.05 started\r\n"
                                   "Mon Dec 06 2004 09:15:02 Main() ") +
                           kLaunchMessage + "\r\n\r\nMon Dec 06 2004 09:15:02 vaultaudit v2.05 ended abnormally. "
                                            "Exit code=[34]\r\n");
}

// A log left open by a run is closed when the run ends, and the next run
// opens it afresh.
TEST_F(RunSupportLog, LogLeftOpenIsClosedWhenTheRunEnds) {
  const std::string name = path("other.log");
  // The second pass shows that the first left nothing open: the new run opens the same file again
  // and appends.
  for (int run = 0; run < 2; ++run) {
    std::ostringstream console;
    platform::RunStateScope scope;
    runsupport::startRun("other", "1.0", console);
    runsupport::setProgramLogName(name);
    EXPECT_EQ(runsupport::writeProgramLog("", false), 1);
  }
  // There are two start lines and no end line, so closing the log at the end of a run writes
  // nothing by itself.
  EXPECT_EQ(testsupport::readFile(name),
            "Mon Dec 06 2004 09:15:02 other v1.0 started\r\nMon Dec 06 2004 09:15:02 other v1.0 started\r\n");
  EXPECT_FALSE(testsupport::pathExists(logPath()));
}

// Texts far longer than any line a fixed buffer would have held (a path of
// nearly 4096 characters, a message of 10000) reach the console and the log
// whole.
struct LongTextCase {
  // Names the case in the test list; exitCode also selects which of the three ways of ending the
  // test takes.
  const char* name;
  int exitCode;
  const char* where;
};
// GoogleTest finds this function through the type's namespace and prints a case by its name
// instead of its raw bytes.
void PrintTo(const LongTextCase& c, std::ostream* os) { *os << c.name; }

class RunSupportLongTexts : public RunSupportTest, public ::testing::WithParamInterface<LongTextCase> {
 protected:
  // A path in a missing directory, just short of the system's path limit.
  std::string longPath() const {
    // The loop adds 201 characters at a time, so a shorter starting path ends between 3800 and
    // 4000 characters. No added component is longer than 200, which keeps within the usual limit
    // of 255 for a name.
    std::string p = path("missing");
    while (p.size() < 3800) p += "/" + std::string(200, 'd');
    // Brings the path to 4041 characters whatever the temporary directory's length; "/krt.dat"
    // makes it 4049. The last component has between 40 and 240 letters, so the subtraction cannot
    // go below zero.
    p += "/" + std::string(4040 - p.size(), 'e');
    return testsupport::nativePath(p + "/krt.dat");
  }
};

TEST_P(RunSupportLongTexts, ReachTheConsoleAndTheLogWhole) {
  const LongTextCase& c = GetParam();
  std::string full = longPath();
  std::string message;
  int code = -1;
  // The first two cases fail on the long path in a missing directory, one in a plain open and one
  // in a mapped open. The last one passes a long message straight to abnormalEnd.
  if (c.exitCode == 42) {
    code = exitCodeOf([&] {
      // The system error is read directly after the failed open, before another call can replace
      // it. If the open succeeded, code would stay -1 and the test would fail.
      if (!platform::File::open(full, platform::OpenMode::WriteCreateTruncateBinary).isOpen())
        runsupport::endOnOpenFailure(full, platform::lastSystemError());
    });
    message = "ERROR : Unable to open [" + full +
              "]  2 ENOENT  The specified file or directory does not exist or cannot be found";
  } else if (c.exitCode == 128) {
    runsupport::MappedFileState state;
    runsupport::MappedFileParams params;
    std::uint32_t low = 0, high = 0;
    code = exitCodeOf([&] { runsupport::openMemoryMappedFile(full, state, params, low, high); });
    // Windows refuses a path past its limit of 260 characters as too long
    // (206), where POSIX finds no such directory.
    const int refusal = testsupport::kPosix ? platform::nativeErrorNumber(platform::err::notFound) : 206;
    message = "ERROR : Unable to open [" + full + "] " + platform::errorText(refusal);
  } else {
    message = "ERROR : " + std::string(10000, 'm');
    code = exitCodeOf([&] { runsupport::abnormalEnd(c.where, message, c.exitCode); });
  }
  // Guards the test itself: the path alone has 4049 characters, and only the words around it bring
  // the message past 4096.
  ASSERT_GT(message.size(), 4096u);
  EXPECT_EQ(code, c.exitCode);
  EXPECT_EQ(consoleText(), abnormalConsole(c.where, message, c.exitCode));
  // There is no start line here, because nothing was logged before the abnormal end opened the
  // log.
  EXPECT_EQ(logText(), platform::formatText("Mon Dec 06 2004 09:15:02 %s %s\r\n\r\n"
                                            "Mon Dec 06 2004 09:15:02 vaultaudit v2.05 ended abnormally. "
                                            "Exit code=[%d]\r\n",
                                            c.where, message.c_str(), c.exitCode));
}

// 42 and 128 select the two open failures; 97 matches neither and takes the long message.
INSTANTIATE_TEST_SUITE_P(Cases, RunSupportLongTexts,
                         ::testing::Values(LongTextCase{"OpenFailure", 42, "_openFile()"},
                                           LongTextCase{"MappedOpen", 128, "openMemoryMappedFile()"},
                                           LongTextCase{"Message", 97, "getSPFRecord()"}),
                         [](const ::testing::TestParamInfo<LongTextCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace runsupport_test
