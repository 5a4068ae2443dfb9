// An abnormal end of vaultaudit, run in-process with an alert configuration
// set: the alert reaches the mail server with the end line as subject and the
// cause line as body, and the run ends with the abnormal end's code.

#include <gtest/gtest.h>

#include <sstream>

#include "alertmail/alertmail.h"
#include "alertmail/tests/mailtest.h"
#include "inventory/vaultaudit.h"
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
  const int exitCode = inventory::runVaultaudit({data}, out, err, dir_.path());
  EXPECT_EQ(exitCode, 35);

  const std::string host = platform::hostName().empty() ? "localhost" : platform::hostName();
  auto message = [&](const std::string& to) {
    return "HELO " + host + "\r\nMAIL FROM: <alerts@example.org>\r\nRCPT TO: <" + to + ">\r\nDATA\r\n" +
           dateHeader() + "X-Mailer: Postwick V1.0\r\nTo: " + to +
           "\r\nFrom: alerts@example.org (vaultaudit)\r\n"
           "Subject: vaultaudit v2.05 ended abnormally. Exit code=[35]\r\n\r\n"
           "generateKrtDatHdrCfgFileInfo() ERROR : Unable to open " +
           data + "/names.dat.\r\n\r\n.\r\nQUIT\r\n";
  };
  EXPECT_EQ(peer.finish(), (std::vector<std::string>{message("first@example.org"), message("second@example.org")}));
}

}  // namespace
}  // namespace alertmail_test
