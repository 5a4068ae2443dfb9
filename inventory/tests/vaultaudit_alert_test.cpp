// An abnormal end of vaultaudit, run in-process with an alert configuration
// set: the alert reaches the mail server with the end line as subject and the
// cause line as body, and the run ends with the abnormal end's code.

#include <gtest/gtest.h>

#include <sstream>

#include "alertmail/alertmail.h"
#include "alertmail/tests/mailtest.h"
#include "inventory/vaultaudit.h"
#include "platform/path.h"
#include "platform/system.h"
#include "runsupport/runsupport.h"

namespace alertmail_test {
namespace {

// The run opens a log of its own, beside the test's.
class AlertMailVaultaudit : public MailTest {};

TEST_F(AlertMailVaultaudit, MissingNamesDatIsMailedToEveryAddress) {
  const std::string data = path("data");
  testsupport::makeDirectories(data);
  ScriptedPeer peer({acceptingSession(), acceptingSession()});
  alertmail::AlertConfiguration c;
  c.alertList = "first@example.org,second@example.org";
  c.sender = "alerts@example.org";
  c.server = "127.0.0.1";
  c.port = peer.port();
  c.timeoutMilliseconds = 2000;
  ASSERT_TRUE(alertmail::installAlertConfiguration(c));

  std::ostringstream out;
  std::ostringstream err;
  const int exitCode = runner::runProgram(inventory::kVaultauditProgram, {data}, out, err, dir_.path());
  EXPECT_EQ(exitCode, 35);

  const std::string host = platform::hostName().empty() ? "localhost" : platform::hostName();
  auto message = [&](const std::string& to) {
    return "HELO " + host + "\r\nMAIL FROM: <alerts@example.org>\r\nRCPT TO: <" + to + ">\r\nDATA\r\n" +
           dateHeader() + "X-Mailer: Postwick V1.0\r\nTo: " + to +
           "\r\nFrom: alerts@example.org (vaultaudit)\r\n"
           "Subject: vaultaudit v2.05 ended abnormally. Exit code=[35]\r\n\r\n"
           "generateKrtDatHdrCfgFileInfo() ERROR : Unable to open " +
           platform::joinPath(data, "names.dat") + ".\r\n\r\n.\r\nQUIT\r\n";
  };
  EXPECT_EQ(peer.finish(), (std::vector<std::string>{message("first@example.org"), message("second@example.org")}));
}

// The built vaultaudit, given the alert settings in its environment, and a
// real SMTP server.
class AlertMailVaultauditRealServer : public testsupport::TempDirTest {
 protected:
  RealSmtpServer server_;
};

// vaultaudit itself, given the alert settings in its environment, on a
// directory without names.dat: its abnormal end reaches every address of the
// list through the real server.
TEST_F(AlertMailVaultauditRealServer, MailsItsAbnormalEndToEveryAddress) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/usr/bin/python3 with aiosmtpd");
  if (!RealSmtpServer::available()) GTEST_SKIP() << RealSmtpServer::kMissing;
  const int port = server_.start(path("spool"), 2);
  ASSERT_NE(port, 0) << "the SMTP server did not start";
  const std::string data = path("data");
  testsupport::makeDirectories(data);
  testsupport::makeDirectories(path("run"));
  const testsupport::RunResult run = testsupport::runProgram(
      testsupport::programPath("vaultaudit"), {data}, path("run"),
      {"VAULT_ALERT_LIST=first@example.org,second@example.org", "VAULT_ALERT_FROM=alerts@example.org",
       "VAULT_SMTP_SERVER=127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(server_.finish(), 0) << server_.errors();
  EXPECT_EQ(run.exitCode, 35) << run.out;
  const std::string subject = "vaultaudit v2.05 ended abnormally. Exit code=[35]";
  const std::string body =
      "generateKrtDatHdrCfgFileInfo() ERROR : Unable to open " + platform::joinPath(data, "names.dat") + ".\r\n";
  const char* to[] = {"first@example.org", "second@example.org"};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(server_.message(i + 1, "envelope"), std::string("from alerts@example.org\nto ") + to[i] + "\n");
    const std::string eml = server_.message(i + 1, "eml");
    // The Date header carries the run's own time.
    EXPECT_EQ(eml.substr(eml.find("X-Mailer:")), std::string("X-Mailer: Postwick V1.0\r\nTo: ") + to[i] +
                                                    "\r\nFrom: alerts@example.org (vaultaudit)\r\nSubject: " + subject +
                                                    "\r\n\r\n" + body + "\r\n");
  }
  EXPECT_FALSE(testsupport::pathExists(path("spool/message-3.eml")));
}

}  // namespace
}  // namespace alertmail_test
