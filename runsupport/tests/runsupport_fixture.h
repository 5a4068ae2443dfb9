// A fixture for the run-support tests: each test gets its own directory with
// the program log in it, a captured console and a fixed clock.
#pragma once

#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/faults.h"
#include "platform/runstate.h"
#include "runsupport/runsupport.h"
#include "tools/testsupport/testsupport.h"

namespace runsupport_test {

// The clock starts at this value; the local-time seam turns it into
// Mon Dec 06 2004 09:15:02 and adds the seconds that pass after it.
inline constexpr std::time_t kRunStart = 1000000;
platform::LocalTime fakeLocalTime(std::time_t t);

class RunSupportTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string logPath() const { return path("vaultaudit.log"); }
  std::string logText() const;
  std::string consoleText() const { return console_.str(); }

  // Runs fn and gives the exit code of the abnormal end it raised, or -1
  // when it returned normally.
  static int exitCodeOf(const std::function<void()>& fn);

  // The console bytes of an abnormal end.
  static std::string abnormalConsole(const std::string& where, const std::string& message, int code);

  std::time_t clock_ = kRunStart;
  std::ostringstream console_;
  std::optional<platform::RunStateScope> run_;   // the test's own run of "vaultaudit v2.05"
};

// How many times op is consulted while fn runs (nothing made to fail).
int countOperations(platform::SysOp op, const std::function<void()>& fn);

// A fault hook that makes the nth consultation of op (1 = first) fail with
// error.
platform::FaultHook failNth(platform::SysOp op, int nth, platform::ErrorKind error);

}  // namespace runsupport_test
