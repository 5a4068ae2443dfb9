// Alert distribution: the address list, one message per address, and the
// alert hook of the abnormal end.

#include <gtest/gtest.h>

#include <sstream>

#include "alertmail/alertmail.h"
#include "mailtest.h"
#include "platform/runstate.h"
#include "platform/system.h"
#include "runsupport/runsupport.h"

namespace alertmail_test {
namespace {

using alertmail::AlertConfiguration;
using alertmail::AlertUserList;
using alertmail::getNextToken;

// ---------------------------------------------------------------------------
// getNextToken

struct TokenCase {
  const char* name;
  std::string list;
  std::string delimiters;
  // Tokens in the order they are taken; {""} means one empty token, {} means none.
  std::vector<std::string> tokens;
  std::string rest;  // what is left of the list at the end
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of the
// bytes of the struct.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class AlertMailTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(AlertMailTokens, TakesAddressesOffTheFront) {
  std::string list = GetParam().list;
  std::vector<std::string> got;
  // Calls until nothing comes back, the same way AlertUserList walks its list.
  while (std::optional<std::string> token = getNextToken(list, GetParam().delimiters)) {
    got.push_back(*token);
    // Ends the test if getNextToken stops shortening the list, which would otherwise loop forever.
    // No case of the table has more than three tokens.
    ASSERT_LE(got.size(), 10u);
  }
  EXPECT_EQ(got, GetParam().tokens);
  EXPECT_EQ(list, GetParam().rest);
}

// The rest is empty wherever tokens are taken to the end. "NoDelimiters" is the exception:
// getNextToken returns before it touches the list, so "a,b" stays whole. "SetOfDelimiters" shows
// that each character separates by itself, in mixed runs too: ",;" after "b" is passed over as one
// gap.
INSTANTIATE_TEST_SUITE_P(
    Table, AlertMailTokens,
    ::testing::Values(TokenCase{"OneWithoutDelimiter", "ops@example.org", ",", {"ops@example.org"}, ""},
                      TokenCase{"Two", "a@example.org,b@example.org", ",", {"a@example.org", "b@example.org"}, ""},
                      TokenCase{"DelimitersInARowAtStartAndEnd", ",,a@x,,,b@y,,", ",", {"a@x", "b@y"}, ""},
                      TokenCase{"OnlyDelimitersGiveOneEmptyAddress", ",,,", ",", {""}, ""},
                      TokenCase{"BlankIsKept", "a@x, b@y", ",", {"a@x", " b@y"}, ""},
                      TokenCase{"EmptyList", "", ",", {}, ""},
                      TokenCase{"NoDelimiters", "a,b", "", {}, "a,b"},
                      TokenCase{"SetOfDelimiters", "a;b,;c", ",;", {"a", "b", "c"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AlertMailTokensRest, RestOfTheListMovesToTheFront) {
  // The token ends at index 3 and the next character that is no delimiter is the blank at index 5,
  // so five characters are erased. The blank stays, as it is not in the delimiter set.
  std::string list = "a@x,, b@y,c@z";
  EXPECT_EQ(getNextToken(list, ","), std::optional<std::string>("a@x"));
  EXPECT_EQ(list, " b@y,c@z");
}

// ---------------------------------------------------------------------------
// AlertUserList

class AlertMailDistribution : public MailTest {
 protected:
  // The port comes from the test's own peer or from a closed port, and the time-out is 2 seconds
  // instead of the default 30, so a stalled dialogue fails soon.
  AlertConfiguration configuration(const std::string& list, int port) {
    AlertConfiguration c;
    c.alertList = list;
    c.sender = "alerts@example.org";
    c.server = "127.0.0.1";
    c.port = port;
    c.timeoutMilliseconds = 2000;
    return c;
  }
  // The client's whole side of one accepted session as a single text, from HELO to QUIT, in the
  // order _smtpPostwickMessage sends it. The body is given as it stands on the wire; the line
  // break before the final "." belongs to the end-of-data command, so a body that ends in CR LF is
  // followed by an empty line.
  static std::string messageTo(const std::string& recipient, const std::string& subject, const std::string& body) {
    return "HELO " + localHost() + "\r\nMAIL FROM: <alerts@example.org>\r\nRCPT TO: <" + recipient +
           ">\r\nDATA\r\n" + dateHeader() + "X-Mailer: Postwick V1.0\r\nTo: " + recipient +
           "\r\nFrom: alerts@example.org (vaultaudit)\r\nSubject: " + subject + "\r\n\r\n" + body +
           "\r\n.\r\nQUIT\r\n";
  }
  // Mirrors the fallback in localNames of the client: a system without a host name greets as
  // "localhost". Without it the expected HELO line would be wrong on such a machine.
  static std::string localHost() {
    const std::string h = platform::hostName();
    return h.empty() ? "localhost" : h;
  }
};

TEST_F(AlertMailDistribution, EveryAddressInTurn) {
  // One scripted session for each address, because each message opens a connection of its own.
  ScriptedPeer peer({acceptingSession(), acceptingSession()});
  const AlertConfiguration c = configuration("first@example.org,second@example.org", peer.port());
  // The body goes in with a bare LF; transparentBody turns it into the CR LF expected below.
  EXPECT_EQ(AlertUserList("the subject", "the body\n", &c, 0), 1);
  const std::vector<std::string> got = peer.finish();
  EXPECT_EQ(got, (std::vector<std::string>{messageTo("first@example.org", "the subject", "the body\r\n"),
                                           messageTo("second@example.org", "the subject", "the body\r\n")}));
  // With trace flag 0 a delivered message leaves no line in the log.
  EXPECT_TRUE(logLines().empty());
}

TEST_F(AlertMailDistribution, RefusedRecipientStopsTheDistribution) {
  Session refusing = acceptingSession();
  // Step 6 of the session is the answer to RCPT TO. The client wants a reply that begins with
  // "25"; "550" does not, so the result is the negated number, -550.
  refusing[6] = reply("550 5.1.1 no such user\r\n");
  ScriptedPeer peer({refusing});
  const AlertConfiguration c = configuration("first@example.org,second@example.org,third@example.org", peer.port());
  EXPECT_EQ(AlertUserList("s", "b", &c, 0), 0);
  const std::vector<std::string> got = peer.finish();
  ASSERT_EQ(got.size(), 1u);  // no connection for the later addresses
  EXPECT_NE(got[0].find("RCPT TO: <first@example.org>\r\n"), std::string::npos);
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "_smtpReceive() ERROR : Invalid reply code [-550]",
                            "AlertUserList() ERROR : Alert notification was not sent to first@example.org"}));
}

TEST_F(AlertMailDistribution, UnreachableServerStopsAtFirstAddress) {
  // Nothing listens on this port, so connecting fails before any reply is read. The dialogue logs
  // the socket error first, then AlertUserList names the address; the second address leaves no
  // line because the loop has ended.
  const AlertConfiguration c = configuration("first@example.org,second@example.org", closedPort());
  EXPECT_EQ(AlertUserList("s", "b", &c, 0), 0);
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "_smtpPostwickMessage() ERROR : 10061 WSAECONNREFUSED Connection refused.",
                            "AlertUserList() ERROR : Alert notification was not sent to first@example.org"}));
}

TEST_F(AlertMailDistribution, MissingOrEmptyListSendsNothing) {
  ScriptedPeer peer({});
  const AlertConfiguration c = configuration("", peer.port());
  // An empty list and a null configuration count as success, since there is nobody to mail.
  EXPECT_EQ(AlertUserList("s", "b", &c, 0), 1);
  EXPECT_EQ(AlertUserList("s", "b", nullptr, 0), 1);
  EXPECT_TRUE(peer.finish().empty());
}

TEST_F(AlertMailDistribution, ListOfDelimitersMailsOneEmptyAddress) {
  ScriptedPeer peer({acceptingSession()});
  // getNextToken makes one empty token of ",,", and the empty recipient is still a given field, so
  // a full session takes place.
  const AlertConfiguration c = configuration(",,", peer.port());
  EXPECT_EQ(AlertUserList("s", "b", &c, 0), 1);
  const std::vector<std::string> got = peer.finish();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("RCPT TO: <>\r\n"), std::string::npos);
}

TEST_F(AlertMailDistribution, EmptySenderIsStillGiven) {
  ScriptedPeer peer({acceptingSession()});
  AlertConfiguration c = configuration("ops@example.org", peer.port());
  // The empty sender is present, so the client does not fall back to the local user. Having no
  // "@", it gets "@" and the host name appended, which gives "<@host>". The From header joins
  // "From: ", the empty address and " (vaultaudit)", hence the two blanks.
  c.sender = "";
  EXPECT_EQ(AlertUserList("s", "b", &c, 0), 1);
  const std::vector<std::string> got = peer.finish();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("MAIL FROM: <@" + localHost() + ">\r\n"), std::string::npos);
  EXPECT_NE(got[0].find("\r\nFrom:  (vaultaudit)\r\n"), std::string::npos);
}

TEST_F(AlertMailDistribution, AddressLongerThanItsRoomIsNotMailed) {
  ScriptedPeer peer({});
  // "@example.org" has 12 characters, so 116 letters make 128, one more than fits beside the NUL.
  // The valid second address must not be tried either, and the peer has no session for it.
  const std::string longAddress = std::string(128 - 12, 'a') + "@example.org";  // 128 characters
  const AlertConfiguration c = configuration(longAddress + ",ops@example.org", peer.port());
  EXPECT_EQ(AlertUserList("s", "b", &c, 0), 0);
  EXPECT_TRUE(peer.finish().empty());
  EXPECT_EQ(logLines(),
            (std::vector<std::string>{"AlertUserList() ERROR : 10022 WSAEINVAL Invalid argument.",
                                      "AlertUserList() ERROR : Alert notification was not sent to " + longAddress}));
}

TEST_F(AlertMailDistribution, AddressThatFillsItsRoomIsMailed) {
  ScriptedPeer peer({acceptingSession()});
  // 115 letters and 12 characters make 127, the longest address that passes the size check.
  const std::string address = std::string(127 - 12, 'a') + "@example.org";
  const AlertConfiguration c = configuration(address, peer.port());
  EXPECT_EQ(AlertUserList("s", "b", &c, 0), 1);
  EXPECT_EQ(peer.finish().size(), 1u);
}

struct RoomCase {
  const char* name;
  std::size_t listLength;
  std::size_t senderLength;
  std::size_t serverLength;
  // Whether installing must succeed; where false, AlertUserList must refuse the same configuration
  // too.
  bool fits;
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

class AlertMailConfigurationRoom : public MailTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(AlertMailConfigurationRoom, FieldsMustFitTheirRoom) {
  const RoomCase& r = GetParam();
  AlertConfiguration c;
  c.alertList = std::string(r.listLength, 'l');
  c.sender = std::string(r.senderLength, 's');
  c.server = std::string(r.serverLength, 'h');
  // A refused configuration must fail before connecting. If it went on to this closed port, the
  // log would hold a connection error and not just the 10022 line.
  c.port = closedPort();
  // Only the three fields are measured here. The list of 1023 letters is installed although, as a
  // single address, it is longer than kAlertAddressSize; that limit is tested when the list is
  // walked.
  EXPECT_EQ(alertmail::installAlertConfiguration(c), r.fits);
  EXPECT_EQ(runsupport::alertConfigured(), r.fits);
  if (!r.fits) {
    EXPECT_EQ(AlertUserList("s", "b", &c, 0), 0);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"AlertUserList() ERROR : 10022 WSAEINVAL Invalid argument."}));
  }
}

// Each refused case is one character past a single limit, with the other two fields short, so a
// failure points at one field.
INSTANTIATE_TEST_SUITE_P(Table, AlertMailConfigurationRoom,
                         ::testing::Values(RoomCase{"AllAtTheirLimit", 1023, 127, 127, true},
                                           RoomCase{"ListTooLong", 1024, 1, 1, false},
                                           RoomCase{"SenderTooLong", 1, 128, 1, false},
                                           RoomCase{"ServerTooLong", 1, 1, 128, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The hook of the run support.

TEST_F(AlertMailDistribution, AbnormalEndMailsEveryAddress) {
  ScriptedPeer peer({acceptingSession(), acceptingSession()});
  std::ostringstream console;
  runsupport::setConsole(console);
  ASSERT_TRUE(alertmail::installAlertConfiguration(configuration("first@example.org,second@example.org", peer.port())));
  // Stays -1 if abnormalEnd returns without throwing, so the check of the exit code fails then as
  // well.
  int exitCode = -1;
  try {
    runsupport::abnormalEnd("Main()", "ERROR : Unable to determine current working (launch) directory.", 34);
  } catch (const runsupport::AbnormalEnd& end) {
    exitCode = end.exitCode;
  }
  EXPECT_EQ(exitCode, 34);
  const std::string subject = "vaultaudit v2.05 ended abnormally. Exit code=[34]";
  // The client writes every line end of the body as CR LF, so this text does not show which kind
  // the run support handed over.
  const std::string body = "Main() ERROR : Unable to determine current working (launch) directory.\r\n";
  EXPECT_EQ(peer.finish(), (std::vector<std::string>{messageTo("first@example.org", subject, body),
                                                     messageTo("second@example.org", subject, body)}));
}

TEST_F(AlertMailDistribution, UnopenableLogIsMailedAndEnds144) {
  ScriptedPeer peer({acceptingSession()});
  std::ostringstream console;
  platform::RunStateScope run;  // a run of its own, whose log is not open yet
  runsupport::startRun("vaultaudit", "2.05", console);
  // The directory in this path does not exist, so the log file cannot be created.
  const std::string logName = path("missing-directory/vaultaudit.log");
  runsupport::setProgramLogName(logName);
  // The hook must be in place before the first write, because the failed opening sends its alert
  // through it.
  ASSERT_TRUE(alertmail::installAlertConfiguration(configuration("ops@example.org", peer.port())));
  int exitCode = -1;
  try {
    runsupport::writeProgramLog("", false);
  } catch (const runsupport::AbnormalEnd& end) {
    exitCode = end.exitCode;
  }
  EXPECT_EQ(exitCode, 144);
  // This alert has its own subject and a body without a line end, so the final "." line follows
  // directly after the text.
  EXPECT_EQ(peer.finish(), (std::vector<std::string>{messageTo(
                               "ops@example.org", "ERROR : vaultaudit",
                               "ERROR : Unable to open program log file " + logName)}));
}

TEST_F(AlertMailDistribution, RemovedConfigurationSendsNothing) {
  // No session is scripted, so the peer must record nothing, although its port is the one that was
  // installed.
  ScriptedPeer peer({});
  ASSERT_TRUE(alertmail::installAlertConfiguration(configuration("ops@example.org", peer.port())));
  EXPECT_TRUE(runsupport::alertConfigured());
  alertmail::removeAlertConfiguration();
  EXPECT_FALSE(runsupport::alertConfigured());
  std::ostringstream console;
  runsupport::setConsole(console);
  // Removing the configuration takes away only the mail; the abnormal end itself still throws.
  EXPECT_THROW(runsupport::abnormalEnd("Main()", "ERROR : x", 35), runsupport::AbnormalEnd);
  EXPECT_TRUE(peer.finish().empty());
}

// The server setting: a host alone goes to port 25; digits after the last
// ":" are a port; anything else stays part of the host.
struct ServerCase {
  const char* name;
  const char* setting;
  const char* host;
  int port;
};

class AlertMailServerSetting : public ::testing::TestWithParam<ServerCase> {};

TEST_P(AlertMailServerSetting, HostAndPort) {
  const ServerCase& c = GetParam();
  // The braces fill AlertSettings in the order list, sender, server; only the server text varies
  // between the cases.
  const alertmail::AlertConfiguration config =
      alertmail::configurationOf({"ops@example.org", "alerts@example.org", c.setting});
  EXPECT_EQ(config.server, c.host);
  EXPECT_EQ(config.port, c.port);
  EXPECT_EQ(config.alertList, "ops@example.org");
  EXPECT_EQ(config.sender, "alerts@example.org");
}

// 70000 is above 65535, the highest port, so the text stays whole as the host and the port falls
// back to 25. "mail:" has no digits after the colon and keeps it for the same reason. An empty
// setting gives an empty host, not an error.
INSTANTIATE_TEST_SUITE_P(Settings, AlertMailServerSetting,
                         ::testing::Values(ServerCase{"HostAlone", "mail.example.org", "mail.example.org", 25},
                                           ServerCase{"HostAndPort", "10.0.0.5:2525", "10.0.0.5", 2525},
                                           ServerCase{"PortOutOfRange", "mail:70000", "mail:70000", 25},
                                           ServerCase{"NoDigits", "mail:", "mail:", 25},
                                           ServerCase{"Empty", "", "", 25}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace alertmail_test
