// Helpers of the inventory tests: databases from the fixture writer, expected
// files with their placeholders filled in, and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "inventory/run.h"
#include "platform/filelock.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/runstate.h"
#include "runsupport/runsupport.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace inventory::testing {

// The fixed date of the in-process runs: Wed Jan 02 02:03:55 1980.
inline constexpr std::time_t kFixedTime = 315626635;

// Replaces the clock, the local time and the millisecond timer for the
// lifetime of the object. The timer
// returns the values of `ticks` in turn (the last one from then on).
class FixedClock {
 public:
  explicit FixedClock(std::vector<std::uint32_t> ticks = {5000}) : ticks_(std::move(ticks)) {
    platform::setMillisecondTimerForTesting([this] {
      std::uint32_t tick = ticks_[next_];
      if (next_ + 1 < ticks_.size()) ++next_;
      return tick;
    });
  }
  ~FixedClock() { platform::setMillisecondTimerForTesting({}); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  testsupport::ScopedClock clock_{kFixedTime, testsupport::localTimeOf(1980, 1, 2, 2, 3, 55, 3, 1)};
  std::vector<std::uint32_t> ticks_;
  std::size_t next_ = 0;
};

// A file of inventory/tests/golden.
inline std::string goldenPath(const std::string& name) {
  return testsupport::sourcePath("inventory/tests/golden/" + name);
}

// Every occurrence of `from` replaced by `to`.
inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// An expected file: "@DB@" becomes the data directory (the paths it starts
// in the platform's form), and for files the program writes as text each
// line end becomes CR LF.
// The text with the POSIX text of a missing file (the golden files' form)
// turned into this system's text for it.
inline std::string systemTexts(const std::string& text) {
  return replaceAll(text, "No such file or directory",
                    platform::systemErrorText(platform::nativeErrorNumber(platform::err::notFound)));
}

inline std::string expectedFile(const std::string& name, const std::string& dataDirectory, bool crlf) {
  std::string text = replaceAll(systemTexts(testsupport::nativePaths(testsupport::readFile(goldenPath(name)), {"@DB@"})),
                                "@DB@", dataDirectory);
  return crlf ? replaceAll(text, "\n", "\r\n") : text;
}

// Writes the database of a description file of the golden folder.
inline fixturedb::WrittenDatabase writeGoldenDatabase(const std::string& description, const std::string& directory) {
  fixturedb::Database db = fixturedb::readDescriptionFile(goldenPath(description));
  return fixturedb::writeDatabase(db, directory);
}

// A little-endian field of a byte string (the working file as read back).
using platform::getU16;
using platform::getU32;

// A test with a database directory "db" and a launch directory "run" (made
// when first asked for) in its own temporary directory.
class DatabaseTest : public testsupport::TempDirTest {
 protected:
  std::string database() const { return path("db"); }
  std::string launch() {
    testsupport::makeDirectories(path("run"));
    return path("run");
  }
};

// A run of vaultaudit of the test's own, printing its abnormal ends on
// `console`: its log and abnormal-end state are fresh, and the caller's come
// back when it ends.
class VaultauditRun {
 public:
  explicit VaultauditRun(std::ostream& console) { runsupport::startRun(kProgramWord, kProgramVersion, console); }

 private:
  platform::RunStateScope scope_;
};

// A run of pass 1 in-process on `dataDirectory`, writing into
// `launchDirectory`, with its log there.
struct Pass1Run {
  InventoryRun run;
  std::ostringstream console;
  VaultauditRun scope{console};
  // The launch directory's lock, which the runner would hold for the run.
  platform::FileLock lock;

  Pass1Run(const std::string& dataDirectory, const std::string& launchDirectory, bool listDeleted) {
    platform::FileLock::Result result;
    lock = platform::FileLock::tryAcquire(platform::joinPath(launchDirectory, "krt.dat"), result);
    run.krt.lock = &lock;
    run.dataDirectory = dataDirectory;
    run.launchDirectory = launchDirectory;
    run.listDeleted = listDeleted;
    run.programLogName = "vaultaudit.log";
    run.console = &console;
    runsupport::setProgramLogName(platform::joinPath(launchDirectory, "vaultaudit.log"));
    BitSelfCfg(run.krt);
    initXdRecord(run.krt);
  }
};

}  // namespace inventory::testing
