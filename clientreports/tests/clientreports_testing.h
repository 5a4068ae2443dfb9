// The setting of the client-driven programs' tests: a database made by the
// fixture writer, a working directory for the program, the client double as
// the client, and the wait's sleep replaced by one that records its
// intervals and lets the started batch finish, so that every wait ends at
// its first turn once the client has written its work file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runsupport/program.h"
#include "tools/testsupport/testsupport.h"

namespace clientreports::testing {

class ClientTest : public testsupport::TempDirTest {
 protected:
  ClientTest();

  std::string work() const { return path("work"); }
  std::string inWork(const std::string& name) const { return path("work/" + name); }
  // Builds the database the double lists from a description.
  void writeDatabase(const std::string& description);
  // An answer the double gives as it is (dir.txt, dir-d.txt, status.txt,
  // history.txt, refused.txt).
  void writeListing(const std::string& name, const std::string& text);
  // The double's log: one line of bracketed arguments per run.
  std::string clientLog() const;

  testsupport::RunResult run(const runner::Program& program, const std::vector<std::string>& args);

  // Called at each sleep (its number from 1) before the batches are waited for.
  std::function<void(int)> onSleep;
  std::vector<std::uint32_t> sleeps;

 private:
  testsupport::ScopedEnvironment client_;
  testsupport::ScopedEnvironment database_;
  testsupport::ScopedEnvironment listings_;
  testsupport::ScopedEnvironment log_;
  testsupport::ScopedEnvironment hold_;
  testsupport::ScopedEnvironment fail_;
  testsupport::ScopedEnvironment silent_;
  testsupport::ScopedEnvironment lineFeeds_;
  testsupport::ScopedSleep sleep_;
};

// A check-out line of the client's status listing: the file in columns 0 to
// 18, the user in 20 to 33, then the date, the time and the working folder.
std::string statusLine(const std::string& file, const std::string& user, const std::string& date);

// Text with every "\n" turned into "\r\n", as the programs write their files.
using testsupport::crlf;
// An expected file of clientreports/tests/expected.
std::string expected(const std::string& name);

}  // namespace clientreports::testing
