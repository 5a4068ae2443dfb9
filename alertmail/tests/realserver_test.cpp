// An alert for two addresses delivered to a real SMTP server (Debian's
// aiosmtpd, started by the test on a loopback port).

#include <gtest/gtest.h>

#include "alertmail/alertmail.h"
#include "mailtest.h"
#include "platform/system.h"
#include "platform/text.h"
#include "tools/testsupport/testsupport.h"

namespace alertmail_test {
namespace {

class AlertMailRealServer : public MailTest {
 protected:
  void SetUp() override {
    MailTest::SetUp();
    // A skip returns from SetUp() and the test body is not run. The platform is checked first, so
    // Python is not looked for where it can't be used.
    if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/usr/bin/python3 with aiosmtpd");
    if (!RealSmtpServer::available()) GTEST_SKIP() << RealSmtpServer::kMissing;
  }
  RealSmtpServer server_;
};

TEST_F(AlertMailRealServer, AlertForTwoAddressesArrives) {
  // One message is expected per address, so the server ends by itself after the second.
  const int port = server_.start(path("spool"), 2);
  ASSERT_NE(port, 0) << "the SMTP server did not start";

  alertmail::AlertConfiguration c;
  c.alertList = "first@example.org,second@example.org";
  c.sender = "alerts@example.org";
  c.server = "127.0.0.1";
  c.port = port;
  c.timeoutMilliseconds = 5000;
  const std::string subject = "vaultaudit v2.05 ended abnormally. Exit code=[35]";
  // The line starting with a dot must come back with a single dot, whatever was added to it on the
  // wire.
  const std::string body = "Main() ERROR : Unable to open names.dat\n.hidden\n";
  const int result = alertmail::AlertUserList(subject, body, &c, 0);
  // Must precede the reads below: it joins the server's thread, after which errors() and the spool
  // files are complete.
  EXPECT_EQ(server_.finish(), 0) << server_.errors();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(logLines(), std::vector<std::string>{});

  const struct {
    const char* envelope;
    const char* to;
  } expected[] = {{"from alerts@example.org\nto first@example.org\n", "first@example.org"},
                  {"from alerts@example.org\nto second@example.org\n", "second@example.org"}};
  // Messages are numbered from 1, in the order of the addresses in alertList.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(server_.message(i + 1, "envelope"), expected[i].envelope);
    // The body's own line end is followed by the one sent before the closing dot, hence the empty
    // line at the end.
    EXPECT_EQ(server_.message(i + 1, "eml"),
              dateHeader() + "X-Mailer: Postwick V1.0\r\nTo: " + expected[i].to +
                  "\r\nFrom: alerts@example.org (vaultaudit)\r\nSubject: " + subject +
                  "\r\n\r\nMain() ERROR : Unable to open names.dat\r\n.hidden\r\n\r\n");
  }
}

}  // namespace
}  // namespace alertmail_test
