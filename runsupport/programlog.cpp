// The program log and the single fatal exit of the main program.
//
// The log is opened on its first line in append mode, so that successive
// runs add to one file, and closed by a line written with the ended flag (the
// run's last line or the abnormal end). While it cannot be opened its lines
// are lost, unless an alert sender is set: then the failure is mailed and the
// run ends with 144.
#include <iostream>
#include <memory>
#include <utility>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/runstate.h"
#include "platform/text.h"
#include "runsupport/runsupport.h"

namespace runsupport {

namespace {

struct RunState {
  std::string programWord;
  std::string programVersion;
  platform::File log;
  bool logOpen = false;
  std::string logName;   // empty: "<word>.log"
  bool abnormalEndUnderWay = false;
  AlertSender alertSender;
  std::ostream* console = &std::cout;
  // Where the first lost log line of the run is warned of; none until set.
  std::ostream* warnings = nullptr;
  bool lossWarned = false;

  std::string logPath() const {
    return logName.empty() ? platform::formatText("%s.%s", programWord.c_str(), "log") : logName;
  }
};

constexpr const char* kLogTimeFormat = "%a %b %d %Y %H:%M:%S";

RunState& state() {
  static RunState s;
  return s;
}

// Every run starts with a state of its own, as in a new process but for the
// alert sender, which starts as the caller's (the process's alert
// configuration). When the run ends the caller's state comes back and the
// run's log, if it is still open, is closed.
const platform::PerRunState runState([] {
  auto saved = std::make_shared<RunState>(std::move(state()));
  state() = RunState{};
  state().alertSender = saved->alertSender;
  return std::function<void()>([saved] { state() = std::move(*saved); });
});

}  // namespace

void startRun(std::string programWord, std::string programVersion, std::ostream& console) {
  RunState& s = state();
  s.programWord = std::move(programWord);
  s.programVersion = std::move(programVersion);
  s.console = &console;
}

const std::string& programWord() { return state().programWord; }
const std::string& programVersion() { return state().programVersion; }

void setConsole(std::ostream& out) { state().console = &out; }

void setProgramLogName(const std::string& path) { state().logName = path; }

void setLogWarningStream(std::ostream* err) {
  state().warnings = err;
  state().lossWarned = false;
}

void setAlertSender(AlertSender sender) { state().alertSender = std::move(sender); }

bool alertConfigured() { return static_cast<bool>(state().alertSender); }

void resetRunSupportForTesting() {
  RunState& s = state();
  s.log.close();
  s.logOpen = false;
  s.logName.clear();
  s.abnormalEndUnderWay = false;
  s.alertSender = nullptr;
  s.console = &std::cout;
  s.warnings = nullptr;
  s.lossWarned = false;
}

namespace {

// The first lost line of a run is told on the warning stream, with the
// system's reason; the run itself goes on.
void warnLineLost(RunState& s, int error) {
  if (s.lossWarned || s.warnings == nullptr) return;
  s.lossWarned = true;
  *s.warnings << platform::formatText("%s: WARNING : the program log %s cannot be written (%s); its lines are lost.\n",
                                      s.programWord.c_str(), s.logPath().c_str(),
                                      platform::systemErrorText(error).c_str())
              << std::flush;
}

}  // namespace

std::string formatLogTime(std::time_t t) {
  return platform::formatTime(kLogTimeFormat, platform::localTime(t));
}

std::string getLastErrorText() { return platform::lastErrorText(); }

int writeProgramLog(const std::string& message, bool ended) {
  RunState& s = state();
  if (!s.logOpen) {
    // The log is appended to in place, line by line, and is never cut back
    // as a report whose writing failed is (ReportWriter::openAppend): every
    // line that reached it is a record of what the run did, and the lines of
    // a run that fails or is stopped part way (its abnormal end above all)
    // are the ones its reader needs.
    s.log = platform::File::open(s.logPath(), platform::OpenMode::AppendText);
    if (s.log.isOpen()) {
      s.logOpen = true;
    } else if (alertConfigured()) {
      s.alertSender(platform::formatText("ERROR : %s", s.programWord.c_str()),
                    platform::formatText("ERROR : Unable to open program log file %s", s.logPath().c_str()));
      throw AbnormalEnd{exitLogUnopenable};
    } else {
      warnLineLost(s, platform::lastError());
      return 0;
    }
  }

  std::string timestamp = formatLogTime(platform::now());
  std::string line = message;
  if (line.empty()) {
    line = platform::formatText("%s %s%s %s", s.programWord.c_str(), "v", s.programVersion.c_str(),
                                ended ? "ended" : "started");
  }
  // A failed write of a log line never stops the run; it is only warned of.
  if (!s.log.write(platform::formatText("%s %s\n", timestamp.c_str(), line.c_str())))
    warnLineLost(s, platform::lastError());

  if (ended) {
    if (!s.log.close()) warnLineLost(s, platform::lastError());
    s.logOpen = false;
  }
  return s.logOpen ? 1 : 0;
}

void traceLog(const std::string& where, const std::string& message) {
  RunState& s = state();
  if (!s.logOpen) return;
  std::string timestamp = formatLogTime(platform::now());
  s.log.write(platform::formatText("%s %s %s\n", timestamp.c_str(), where.c_str(), message.c_str()));
}

void abnormalEnd(const std::string& where, const std::string& message, int exitCode) {
  RunState& s = state();
  // A fatal end raised while one is being reported (by the log or the alert
  // mail) ends the run at once with its own code.
  if (s.abnormalEndUnderWay) throw AbnormalEnd{exitCode};
  s.abnormalEndUnderWay = true;

  std::string endLine =
      platform::formatText("%s %s%s ended abnormally. Exit code=[%d]", s.programWord.c_str(), "v",
                           s.programVersion.c_str(), exitCode);
  std::string causeLine = platform::formatText("%s %s\n", where.c_str(), message.c_str());

  std::ostream& console = *s.console;
  console << "\n " << endLine;
  console << "\n " << causeLine;
  console.flush();

  // The cause ends in a newline of its own, so the log shows an empty line
  // between the cause and the end line.
  writeProgramLog(causeLine, false);
  if (alertConfigured()) s.alertSender(endLine, causeLine);
  writeProgramLog(endLine, true);

  throw AbnormalEnd{exitCode};
}

}  // namespace runsupport
