/*
 * Points the client double at a test's own temporary directory through environment settings and
 * runs a program against it in process. A test first writes a database or a canned listing, then
 * calls run, and afterwards reads the log and the recorded sleeps. The replaced sleep waits for
 * the started batches, so a program's wait for its client costs no real interval.
 */
#include "clientreports/tests/clientreports_testing.h"

#include <sstream>

#include "platform/batch.h"
#include "platform/path.h"
#include "tools/fixturedb/fixturedb.h"

namespace clientreports::testing {

ClientTest::ClientTest()
    : client_(platform::kClientSetting, testsupport::clientPath()),
      database_("VAULT_SS_DOUBLE_DATABASE", path("db")),
      listings_("VAULT_SS_DOUBLE_LISTINGS", path("listings")),
      log_("VAULT_SS_DOUBLE_LOG", path("client.log")),
      hold_("VAULT_SS_DOUBLE_HOLD", ""),
      fail_("VAULT_SS_DOUBLE_FAIL", ""),
      silent_("VAULT_SS_DOUBLE_SILENT", ""),
      lineFeeds_("VAULT_SS_DOUBLE_LF", ""),
      sleep_([this](std::uint32_t ms) {
        // The interval is recorded before the hook is called, so the first call gets 1, and the
        // hook acts before the batch is known to have ended.
        sleeps.push_back(ms);
        if (onSleep) onSleep(static_cast<int>(sleeps.size()));
        platform::waitForStartedBatchesForTesting();
      }) {
  testsupport::makeDirectories(path("work"));
  testsupport::makeDirectories(path("listings"));
}

void ClientTest::writeDatabase(const std::string& description) {
  fixturedb::Database db = fixturedb::parseDescription(description);
  fixturedb::writeDatabase(db, path("db"));
}

void ClientTest::writeListing(const std::string& name, const std::string& text) {
  testsupport::writeFile(path("listings/" + name), text);
}

std::string statusLine(const std::string& file, const std::string& user, const std::string& date) {
  std::string line = file;
  // A file name longer than 19 characters is kept whole and pushes the later columns to the right,
  // while a user name is cut at 14: longusername_01 becomes longusername_0.
  if (line.size() < 19) line.resize(19, ' ');
  std::string shortUser = user.substr(0, 14);
  shortUser.resize(14, ' ');
  return line + " " + shortUser + " " + date + "  9:30a  C:\\work\r\n";
}

std::string ClientTest::clientLog() const {
  return testsupport::pathExists(path("client.log")) ? testsupport::readFile(path("client.log")) : "";
}

testsupport::RunResult ClientTest::run(const runner::Program& program, const std::vector<std::string>& args) {
  testsupport::RunResult result = testsupport::runInProcess(program, args, work());
  // A batch left running (a test that ends the wait some other way) is
  // collected before the directory goes.
  platform::waitForStartedBatchesForTesting();
  return result;
}

std::string expected(const std::string& name) {
  return testsupport::readFile(testsupport::sourcePath("clientreports/tests/expected/" + name));
}

}  // namespace clientreports::testing
