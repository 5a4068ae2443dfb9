// An alert for two addresses delivered to a real SMTP server (Debian's
// aiosmtpd, started by the test on a loopback port).

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "alertmail/alertmail.h"
#include "mailtest.h"
#include "platform/system.h"
#include "platform/text.h"

namespace alertmail_test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

bool pythonHasAiosmtpd() {
  testsupport::TempDir dir;
  if (!testsupport::pathExists(kPython)) return false;
  return testsupport::runProgram(kPython, {"-c", "import aiosmtpd.controller"}, dir.path()).exitCode == 0;
}

class AlertMailRealServer : public MailTest {
 protected:
  std::string spool_;
  testsupport::RunResult server_;
  std::thread serverThread_;

  void SetUp() override {
    MailTest::SetUp();
    if (!pythonHasAiosmtpd()) GTEST_SKIP() << kPython << " has no aiosmtpd (Debian package python3-aiosmtpd)";
  }
  void TearDown() override {
    if (serverThread_.joinable()) serverThread_.join();
    MailTest::TearDown();
  }

  // Starts the server for `count` messages; its port, or 0 when it did not
  // start.
  int startServer(int count) {
    const std::string script = testsupport::sourcePath("alertmail/tests/smtp_sink.py");
    spool_ = path("spool");
    testsupport::makeDirectories(spool_);
    serverThread_ = std::thread(
        [this, script, count] { server_ = testsupport::runProgram(kPython, {script, spool_, std::to_string(count)}, spool_); });
    for (int i = 0; i < 200; ++i) {
      if (testsupport::pathExists(spool_ + "/port")) return platform::parseLong(testsupport::readFile(spool_ + "/port"));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }
  // Waits for the server to end; its exit code.
  int finishServer() {
    serverThread_.join();
    return server_.exitCode;
  }
  std::string message(int n, const char* part) {
    return testsupport::readFile(spool_ + "/message-" + std::to_string(n) + "." + part);
  }
};

TEST_F(AlertMailRealServer, AlertForTwoAddressesArrives) {
  const int port = startServer(2);
  ASSERT_NE(port, 0) << "the SMTP server did not start";

  alertmail::AlertConfiguration c;
  c.alertList = "first@example.org,second@example.org";
  c.sender = "alerts@example.org";
  c.server = "127.0.0.1";
  c.port = port;
  c.timeoutMilliseconds = 5000;
  const std::string subject = "vaultaudit v2.05 ended abnormally. Exit code=[35]";
  const std::string body = "Main() ERROR : Unable to open names.dat\n.hidden\n";
  const int result = alertmail::AlertUserList(subject, body, &c, 0);
  EXPECT_EQ(finishServer(), 0) << server_.err;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(logLines(), std::vector<std::string>{});

  const struct {
    const char* envelope;
    const char* to;
  } expected[] = {{"from alerts@example.org\nto first@example.org\n", "first@example.org"},
                  {"from alerts@example.org\nto second@example.org\n", "second@example.org"}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(message(i + 1, "envelope"), expected[i].envelope);
    EXPECT_EQ(message(i + 1, "eml"),
              dateHeader() + "X-Mailer: Postwick V1.0\r\nTo: " + expected[i].to +
                  "\r\nFrom: alerts@example.org (vaultaudit)\r\nSubject: " + subject +
                  "\r\n\r\nMain() ERROR : Unable to open names.dat\r\n.hidden\r\n\r\n");
  }
}

// vaultaudit itself, given the alert settings in its environment, on a
// directory without names.dat: its abnormal end reaches every address of the
// list through the real server.
TEST_F(AlertMailRealServer, VaultauditMailsItsAbnormalEndToEveryAddress) {
  const int port = startServer(2);
  ASSERT_NE(port, 0) << "the SMTP server did not start";
  const std::string data = path("data");
  testsupport::makeDirectories(data);
  testsupport::makeDirectories(path("run"));
  const testsupport::RunResult run = testsupport::runProgram(
      testsupport::programPath("vaultaudit"), {data}, path("run"),
      {"VAULT_ALERT_LIST=first@example.org,second@example.org", "VAULT_ALERT_FROM=alerts@example.org",
       "VAULT_SMTP_SERVER=127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(finishServer(), 0) << server_.err;
  EXPECT_EQ(run.exitCode, 35) << run.out;
  const std::string subject = "vaultaudit v2.05 ended abnormally. Exit code=[35]";
  const std::string body = "generateKrtDatHdrCfgFileInfo() ERROR : Unable to open " + data + "/names.dat.\r\n";
  const char* to[] = {"first@example.org", "second@example.org"};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(message(i + 1, "envelope"), std::string("from alerts@example.org\nto ") + to[i] + "\n");
    const std::string eml = message(i + 1, "eml");
    // The Date header carries the run's own time.
    EXPECT_EQ(eml.substr(eml.find("X-Mailer:")), std::string("X-Mailer: Postwick V1.0\r\nTo: ") + to[i] +
                                                    "\r\nFrom: alerts@example.org (vaultaudit)\r\nSubject: " + subject +
                                                    "\r\n\r\n" + body + "\r\n");
  }
  EXPECT_FALSE(testsupport::pathExists(spool_ + "/message-3.eml"));
}

}  // namespace
}  // namespace alertmail_test
