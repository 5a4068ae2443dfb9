/*
 * Puts each test inside its own run with time under the test's control, and offers helpers that
 * observe or break system operations. SetUp opens the run state before it starts the run and names
 * the log, then swaps in the clocks; TearDown undoes this. The operation helpers work through the
 * fault hook, which either counts what it sees or fails one chosen call.
 */
#include "runsupport_fixture.h"

#include <memory>

#include "platform/text.h"
#include "runsupport/runsupport.h"

namespace runsupport_test {

// Only the time of day moves, the date stays: 58 seconds after kRunStart, second is 33360, which
// gives 09:16:00.
platform::LocalTime fakeLocalTime(std::time_t t) {
  long elapsed = static_cast<long>(t - kRunStart);
  platform::LocalTime lt;
  lt.year = 2004;
  lt.month = 12;
  lt.day = 6;
  lt.weekday = 1;
  long second = 9 * 3600 + 15 * 60 + 2 + elapsed;
  lt.hour = static_cast<int>(second / 3600 % 24);
  lt.minute = static_cast<int>(second / 60 % 60);
  lt.second = static_cast<int>(second % 60);
  return lt;
}

void RunSupportTest::SetUp() {
  run_.emplace();
  runsupport::startRun("vaultaudit", "2.05", console_);
  runsupport::setProgramLogName(logPath());
  // Reads clock_ at each call, so a test moves time by assigning to it. The hook holds this, so
  // TearDown has to remove it.
  platform::setClockForTesting([this] { return clock_; });
  platform::setLocalTimeForTesting(fakeLocalTime);
}

void RunSupportTest::TearDown() {
  run_.reset();
  platform::setClockForTesting(nullptr);
  platform::setLocalTimeForTesting(nullptr);
}

std::string RunSupportTest::logText() const {
  if (!testsupport::pathExists(logPath())) return "";
  return testsupport::readFile(logPath());
}

int RunSupportTest::exitCodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const runsupport::AbnormalEnd& end) {
    return end.exitCode;
  }
  return -1;
}

std::string RunSupportTest::abnormalConsole(const std::string& where, const std::string& message, int code) {
  return platform::formatText("\n vaultaudit v2.05 ended abnormally. Exit code=[%d]\n %s %s\n", code, where.c_str(),
                              message.c_str());
}

int countOperations(platform::SysOp op, const std::function<void()>& fn) {
  int count = 0;
  platform::ScopedFault counting([&](platform::SysOp seen, const std::string&) {
    if (seen == op) ++count;
    return platform::Fault{};
  });
  fn();
  return count;
}

platform::FaultHook failNth(platform::SysOp op, int nth, platform::ErrorKind error) {
  // Shared, so that copies of the hook go on with one count.
  auto seen = std::make_shared<int>(0);
  return [=](platform::SysOp current, const std::string&) {
    platform::Fault fault;
    // Other operations leave the count alone, and after the nth match later ones succeed again.
    if (current == op && ++*seen == nth) fault.error = error;
    return fault;
  };
}

}  // namespace runsupport_test
