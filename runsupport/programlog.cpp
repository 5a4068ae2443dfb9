// The program log and the single fatal exit of the main program.
//
// The log is opened on its first line in append mode, so that successive
// runs add to one file, and closed by a line written with the ended flag (the
// run's last line or the abnormal end). While it cannot be opened its lines
// are lost, unless an alert sender is set: then the failure is mailed and the
// run ends with 144.
#include <iostream>
#include <utility>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/text.h"
#include "runsupport/runsupport.h"

namespace runsupport {

struct RunState {
  std::string programWord;
  std::string programVersion;
  platform::File log;
  bool logOpen = false;
  std::string logName;
  bool abnormalEndUnderWay = false;
  AlertSender alertSender;
  std::ostream* console = &std::cout;

  std::string defaultLogName() const { return platform::formatText("%s.%s", programWord.c_str(), "log"); }
};

namespace {

constexpr const char* kLogTimeFormat = "%a %b %d %Y %H:%M:%S";

// The state outside every scope.
RunState& processState() {
  static RunState s = [] {
    RunState fresh;
    fresh.logName = fresh.defaultLogName();
    return fresh;
  }();
  return s;
}

RunState* current = nullptr;

RunState& state() { return current != nullptr ? *current : processState(); }

}  // namespace

RunScope::RunScope(std::string programWord, std::string programVersion, std::ostream& console)
    : state_(std::make_unique<RunState>()), previous_(current) {
  state_->programWord = std::move(programWord);
  state_->programVersion = std::move(programVersion);
  state_->logName = state_->defaultLogName();
  state_->console = &console;
  state_->alertSender = state().alertSender;
  current = state_.get();
}

RunScope::~RunScope() {
  state_->log.close();
  current = previous_;
}

const std::string& programWord() { return state().programWord; }
const std::string& programVersion() { return state().programVersion; }

void setConsole(std::ostream& out) { state().console = &out; }

void setProgramLogName(const std::string& path) { state().logName = path; }

void setAlertSender(AlertSender sender) { state().alertSender = std::move(sender); }

bool alertConfigured() { return static_cast<bool>(state().alertSender); }

void resetRunSupportForTesting() {
  RunState& s = state();
  s.log.close();
  s.logOpen = false;
  s.logName = s.defaultLogName();
  s.abnormalEndUnderWay = false;
  s.alertSender = nullptr;
  s.console = &std::cout;
}

std::string formatLogTime(std::time_t t) {
  return platform::formatTime(kLogTimeFormat, platform::localTime(t));
}

std::string getLastErrorText() { return platform::lastErrorText(); }

int writeProgramLog(const std::string& message, bool ended) {
  RunState& s = state();
  if (!s.logOpen) {
    s.log = platform::File::open(s.logName, platform::OpenMode::AppendText);
    if (s.log.isOpen()) {
      s.logOpen = true;
    } else if (alertConfigured()) {
      s.alertSender(platform::formatText("ERROR : %s", s.programWord.c_str()),
                    platform::formatText("ERROR : Unable to open program log file %s", s.logName.c_str()));
      throw AbnormalEnd{exitLogUnopenable};
    } else {
      return 0;
    }
  }

  std::string timestamp = formatLogTime(platform::now());
  std::string line = message;
  if (line.empty()) {
    line = platform::formatText("%s %s%s %s", s.programWord.c_str(), "v", s.programVersion.c_str(),
                                ended ? "ended" : "started");
  }
  // A failed write of a log line goes unnoticed: the log must never be the
  // reason a run stops.
  s.log.write(platform::formatText("%s %s\n", timestamp.c_str(), line.c_str()));

  if (ended) {
    s.log.close();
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
