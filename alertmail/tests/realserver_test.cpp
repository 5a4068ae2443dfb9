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

class AlertMailRealServer : public MailTest {};

TEST_F(AlertMailRealServer, AlertForTwoAddressesArrives) {
  if (!pythonHasAiosmtpd()) GTEST_SKIP() << kPython << " has no aiosmtpd (Debian package python3-aiosmtpd)";

  const std::string script = testsupport::sourcePath("alertmail/tests/smtp_sink.py");
  const std::string spool = path("spool");
  testsupport::makeDirectories(spool);
  testsupport::RunResult server;
  std::thread serverThread([&] { server = testsupport::runProgram(kPython, {script, spool, "2"}, spool); });

  int port = 0;
  for (int i = 0; i < 200 && port == 0; ++i) {
    if (testsupport::pathExists(spool + "/port"))
      port = platform::parseLong(testsupport::readFile(spool + "/port"));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (port == 0) {
    serverThread.join();
    FAIL() << "the SMTP server did not start: " << server.err;
  }

  alertmail::AlertConfiguration c;
  c.alertList = "first@example.org,second@example.org";
  c.sender = "alerts@example.org";
  c.server = "127.0.0.1";
  c.port = port;
  c.timeoutMilliseconds = 5000;
  const std::string subject = "vaultaudit v2.05 ended abnormally. Exit code=[35]";
  const std::string body = "Main() ERROR : Unable to open names.dat\n.hidden\n";
  const int result = alertmail::AlertUserList(subject, body, &c, 0);
  serverThread.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(server.exitCode, 0) << server.err;
  EXPECT_EQ(logLines(), std::vector<std::string>{});

  const struct {
    const char* envelope;
    const char* to;
  } expected[] = {{"from alerts@example.org\nto first@example.org\n", "first@example.org"},
                  {"from alerts@example.org\nto second@example.org\n", "second@example.org"}};
  for (int i = 0; i < 2; ++i) {
    const std::string base = spool + "/message-" + std::to_string(i + 1);
    EXPECT_EQ(testsupport::readFile(base + ".envelope"), expected[i].envelope);
    EXPECT_EQ(testsupport::readFile(base + ".eml"),
              dateHeader() + "X-Mailer: Postwick V1.0\r\nTo: " + expected[i].to +
                  "\r\nFrom: alerts@example.org (vaultaudit)\r\nSubject: " + subject +
                  "\r\n\r\nMain() ERROR : Unable to open names.dat\r\n.hidden\r\n\r\n");
  }
}

}  // namespace
}  // namespace alertmail_test
