// The SMTP client against a scripted peer on loopback: the exact bytes of a
// dialogue, how replies are judged, and how failures end it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "alertmail/alertmail.h"
#include "mailtest.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/system.h"

namespace alertmail_test {
namespace {

using alertmail::MailMessage;
using alertmail::smtpPostwick;

const char* const kSubject = "vaultaudit v2.05 ended abnormally. Exit code=[35]";
const char* const kBody = "Main() ERROR : Unable to open names.dat\n";

std::string localHost() {
  const std::string h = platform::hostName();
  return h.empty() ? "localhost" : h;
}
std::string localUser() {
  const std::string u = platform::userName();
  return u.empty() ? "unknown" : u;
}

// Sets the four fields the client insists on and leaves the sender unset. A port of 0 is enough
// for tests that go through exchange(), which puts in the peer's port.
MailMessage baseMessage(int port) {
  MailMessage m;
  m.server = "127.0.0.1";
  m.recipient = "ops@example.org";
  m.subject = kSubject;
  m.body = kBody;
  m.port = port;
  m.timeoutMilliseconds = 2000;
  return m;
}

// What a whole accepted dialogue sends, given the varying parts.
std::string transcript(const std::string& mailFrom, const std::string& headerLines, const std::string& wireBody,
                       const std::string& recipient = "ops@example.org") {
  // mailFrom and headerLines bring their own CR LF, while the body is always followed by CR LF "."
  // CR LF. A body "text\r\n" therefore shows as "text", an empty line and the dot.
  return "HELO " + localHost() + "\r\n" + mailFrom + "RCPT TO: <" + recipient + ">\r\n" + "DATA\r\n" +
         MailTest::dateHeader() + "X-Mailer: Postwick V1.0\r\n" + headerLines + "\r\n" + wireBody + "\r\n.\r\n" +
         "QUIT\r\n";
}

class AlertMailSmtp : public MailTest {
 protected:
  // The client's waits are measured on a timer that stands still while the
  // peer talks and runs on while it is silent, so a time-out takes no real
  // seconds and a slow reply is never taken for one.
  testsupport::ScopedTimer timer_;

  // Sends the message to a peer playing one session; returns what it got.
  std::vector<std::string> exchange(MailMessage message, Session session, int& delivered, std::int32_t& code) {
    // The peer keeps a pointer to timer_, which outlives it as a member of the fixture.
    ScriptedPeer peer({std::move(session)}, &timer_);
    message.port = peer.port();
    delivered = smtpPostwick(&message, code);
    // Comes after the client has returned, as a Stall step needs: the peer stays in it until
    // finish() is called.
    return peer.finish();
  }
};

// ---------------------------------------------------------------------------
// The exact dialogue, for the forms of sender and the optional header lines.

struct TranscriptCase {
  const char* name;
  std::function<void(MailMessage&)> fill;
  // Functions and not strings, so that the host and user names are looked up when the test runs
  // and not when the table is built.
  std::function<std::string()> mailFrom;
  std::function<std::string()> headers;  // between X-Mailer and the empty line
};

// GoogleTest finds this overload through the namespace of the type and shows the name in its
// messages; without it the case would be printed as raw bytes.
void PrintTo(const TranscriptCase& c, std::ostream* os) { *os << c.name; }

class AlertMailSmtpTranscript : public AlertMailSmtp, public ::testing::WithParamInterface<TranscriptCase> {};

TEST_P(AlertMailSmtpTranscript, SendsExactCommandsAndHeader) {
  const TranscriptCase& c = GetParam();
  MailMessage m = baseMessage(0);
  c.fill(m);
  int delivered = 0;
  // A value that no case expects, so a call that leaves code untouched can't pass for success.
  std::int32_t code = -99;
  const std::vector<std::string> got = exchange(m, acceptingSession(), delivered, code);
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(code, 0);
  // Stops the test here when the count is wrong, since got[0] would not exist without an entry.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], transcript(c.mailFrom(), c.headers(), "Main() ERROR : Unable to open names.dat\r\n"));
  EXPECT_TRUE(logLines().empty());
}

// Defined ahead of the tables because the strings of one source file are built in the order of
// their definitions.
const std::string kSubjectLine = std::string("Subject: ") + kSubject + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Forms, AlertMailSmtpTranscript,
    ::testing::Values(
        TranscriptCase{"SenderWithAt",
                       [](MailMessage& m) {
                         m.sender = "alerts@example.org";
                         m.senderName = "vaultaudit";
                       },
                       [] { return std::string("MAIL FROM: <alerts@example.org>\r\n"); },
                       [] {
                         // The sender's name goes into the From line in parentheses and stays out
                         // of MAIL FROM.
                         return "To: ops@example.org\r\nFrom: alerts@example.org (vaultaudit)\r\n" + kSubjectLine;
                       }},
        TranscriptCase{"SenderWithoutAtGetsLocalHostInCommandOnly",
                       [](MailMessage& m) { m.sender = "alerts"; },
                       [] { return "MAIL FROM: <alerts@" + localHost() + ">\r\n"; },
                       [] { return "To: ops@example.org\r\nFrom: alerts\r\n" + kSubjectLine; }},
        TranscriptCase{"NoSenderIsLocalUserAtLocalHost",
                       [](MailMessage& m) { m.senderName = "ignored without a sender"; },
                       [] { return "MAIL FROM:<" + localUser() + "@" + localHost() + ">\r\n"; },
                       [] {
                         // Without a sender, command and header both carry user@host. The case
                         // before differs: there the host is added in the command and the header
                         // keeps the bare "alerts". This form of the command also has no space
                         // before "<".
                         return "To: ops@example.org\r\nFrom: " + localUser() + "@" + localHost() + "\r\n" +
                                kSubjectLine;
                       }},
        TranscriptCase{"EmptySenderIsSentEmpty",
                       [](MailMessage& m) {
                         // An empty sender counts as given, so the local user does not take its
                         // place: the command gets "@" and the host, and From keeps two spaces
                         // around the missing address.
                         m.sender = "";
                         m.senderName = "vaultaudit";
                       },
                       [] { return "MAIL FROM: <@" + localHost() + ">\r\n"; },
                       [] { return "To: ops@example.org\r\nFrom:  (vaultaudit)\r\n" + kSubjectLine; }},
        TranscriptCase{"AllOptionalLines",
                       [](MailMessage& m) {
                         m.sender = "alerts@example.org";
                         m.recipientName = "Operations";
                         m.replyTo = "desk@example.org";
                         m.replyToName = "Help desk";
                         m.messageId = "<20041206.1@example.org>";
                       },
                       [] { return std::string("MAIL FROM: <alerts@example.org>\r\n"); },
                       [] {
                         // Fixes the order too: Message-ID goes before To, and Reply-To between
                         // From and Subject.
                         return "Message-ID: <20041206.1@example.org>\r\nTo: ops@example.org (Operations)\r\n"
                                "From: alerts@example.org\r\nReply-To: desk@example.org (Help desk)\r\n" +
                                kSubjectLine;
                       }},
        TranscriptCase{"ReplyNameWithoutReplyAddressIsLeftOut",
                       [](MailMessage& m) {
                         // A reply name has no line of its own, so without replyTo no Reply-To
                         // line is expected at all.
                         m.sender = "alerts@example.org";
                         m.replyToName = "Help desk";
                       },
                       [] { return std::string("MAIL FROM: <alerts@example.org>\r\n"); },
                       [] { return "To: ops@example.org\r\nFrom: alerts@example.org\r\n" + kSubjectLine; }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The body on the wire: CR LF line ends and leading dots doubled.

struct BodyCase {
  const char* body;
  const char* wire;
};

// Goes through PrintToString so that CR and LF show up as escapes in a failure message and don't
// break its lines.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.body)); }

// Needs no peer, clock or log, since it calls transparentBody() directly; hence the plain
// GoogleTest base.
class AlertMailSmtpBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(AlertMailSmtpBody, LineEndsAndDots) {
  EXPECT_EQ(alertmail::transparentBody(GetParam().body), GetParam().wire);
}

// A lone LF, a lone CR and a CR LF pair each become one CR LF, so "one\r\ntwo" stays as it is. A
// dot gets a second one just at the start of a line: "a\n.\nb" turns into "a\r\n..\r\nb", "..two"
// into "...two", and the dots inside "mid.dle. dots" are left alone. No line end is added to a
// body that lacks one.
INSTANTIATE_TEST_SUITE_P(Table, AlertMailSmtpBody,
                         ::testing::Values(BodyCase{"", ""}, BodyCase{"plain", "plain"},
                                           BodyCase{"one\ntwo\n", "one\r\ntwo\r\n"},
                                           BodyCase{"one\r\ntwo", "one\r\ntwo"},
                                           BodyCase{"bare\rreturn", "bare\r\nreturn"},
                                           BodyCase{".starts", "..starts"},
                                           BodyCase{"a\n.\nb", "a\r\n..\r\nb"},
                                           BodyCase{"a\r\n..two", "a\r\n...two"},
                                           BodyCase{"mid.dle. dots", "mid.dle. dots"},
                                           BodyCase{"\n\n", "\r\n\r\n"}));

// The whole message around the body: a lone dot line does not end it, and an
// empty body still ends the header and the message.
class AlertMailSmtpMessageBody : public AlertMailSmtp, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(AlertMailSmtpMessageBody, IsSentWholeBetweenHeaderAndEnd) {
  MailMessage m = baseMessage(0);
  m.sender = "alerts@example.org";
  m.body = GetParam().body;
  int delivered = 0;
  std::int32_t code = -99;
  const std::vector<std::string> got = exchange(m, acceptingSession(), delivered, code);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(got.size(), 1u);
  // The peer's Data step stops at the first CR LF "." CR LF. The lone dot of the first case
  // travels as "..", which doesn't match, so the text after it still belongs to the message.
  EXPECT_EQ(got[0], transcript("MAIL FROM: <alerts@example.org>\r\n",
                               "To: ops@example.org\r\nFrom: alerts@example.org\r\n" + kSubjectLine,
                               GetParam().wire));
}

INSTANTIATE_TEST_SUITE_P(Table, AlertMailSmtpMessageBody,
                         ::testing::Values(BodyCase{"first\n.\nafter the dot\n", "first\r\n..\r\nafter the dot\r\n"},
                                           BodyCase{"", ""}));

// ---------------------------------------------------------------------------
// How replies are judged. The accepting session answers at steps 0 (greeting),
// 2 (HELO), 4 (MAIL FROM), 6 (RCPT TO), 8 (DATA), 10 (end of data), 12 (QUIT).

// A reply longer than the 4095 bytes the buffer holds, whose continuation
// lines fill the buffer so that it ends with the number of the next line
// ("221"), before that line's "-"; its real final line comes after.
std::string replyCutAfterNumber(const std::string& number) {
  // With 4095 bytes of room and "221", the loop adds lines of 100 bytes up to 4000. The next line
  // has 4 + 86 + 2 = 92 bytes and ends at 4092, and the three digits that follow fill the room
  // exactly.
  const std::size_t room = alertmail::kSmtpBufferSize - 1;
  std::string text;
  while (text.size() + 100 < room - number.size()) text += number + "-" + std::string(94, 'x') + "\r\n";
  // The 6 stands for this line's number, its "-" and its CR LF, so number must have three digits.
  text += number + "-" + std::string(room - number.size() - text.size() - 6, 'x') + "\r\n";
  // Cut off after the digits, this line looks like a bare final line such as "250", which is a
  // valid reply. The case expects -1, so the client must not take it for one.
  return text + number + "-more\r\n" + number + " done\r\n";
}

struct ReplyCase {
  const char* name;
  // Index into acceptingSession() of the reply to replace.
  int step;
  std::vector<Step> replacement;
  // 0 when the whole dialogue succeeded, the negated number of a refused reply (554 gives -554),
  // -1 when there was no usable reply, or a positive socket error such as 10060.
  std::int32_t result;
  const char* errorLine;  // the client's log line, "" for none
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class AlertMailSmtpReply : public AlertMailSmtp, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(AlertMailSmtpReply, IsJudgedByItsFinalLine) {
  const ReplyCase& c = GetParam();
  Session s = acceptingSession();
  // Removing one step and inserting the replacement at the same place lets one reply become
  // several steps, while the reads and replies around it keep their order. After a hang-up or an
  // unbroken silence the peer skips the steps that are left.
  s.erase(s.begin() + c.step);
  s.insert(s.begin() + c.step, c.replacement.begin(), c.replacement.end());
  MailMessage m = baseMessage(0);
  m.sender = "alerts@example.org";
  // The pauses of 50 milliseconds between pieces don't use this up, because the client's timer
  // stands still during a Pause step.
  m.timeoutMilliseconds = 1000;
  int delivered = -1;
  std::int32_t code = -99;
  const std::vector<std::string> got = exchange(m, s, delivered, code);
  EXPECT_EQ(code, c.result);
  // Delivery is reported just for a complete dialogue: a wrong answer to QUIT gives 0 although the
  // peer had already taken the message.
  EXPECT_EQ(delivered, c.result == 0 ? 1 : 0);
  ASSERT_EQ(got.size(), 1u);
  // Without an expected error line the log may still hold other lines, as long as none of them
  // reports an error.
  if (std::string(c.errorLine).empty()) {
    for (const std::string& l : logLines()) EXPECT_EQ(l.find("ERROR"), std::string::npos) << l;
  } else {
    EXPECT_EQ(logLines(), (std::vector<std::string>{c.errorLine}));
  }
  if (c.result == 0) {
    // Success must include a proper goodbye and not just an accepted message.
    EXPECT_NE(got[0].find("QUIT\r\n"), std::string::npos);
  }
}

// Which number is right depends on the step: 251 passes as the answer to RCPT TO but is refused
// for MAIL FROM. In a reply of several lines the last one decides, so "250-looks good" followed by
// "550 but no" gives -550. Silence before the first byte is a time-out, 10060, while silence or a
// close after a continuation line gives -1 and logs no error. A final line without its CR LF still
// counts when the peer closes after it.
INSTANTIATE_TEST_SUITE_P(
    Table, AlertMailSmtpReply,
    ::testing::Values(
        ReplyCase{"MultiLineGreeting", 0, {reply("220-peer.example.org\r\n220-second line\r\n220 ready\r\n")}, 0, ""},
        ReplyCase{"MultiLineGreetingInPieces",
                  0,
                  {reply("220-first\r\n"), pause(50), reply("220-second\r\n"), pause(50), reply("220 ready\r\n")},
                  0,
                  ""},
        ReplyCase{"GreetingSplitInsideItsNumber",
                  0,
                  {reply("22"), pause(50), reply("0 rea"), pause(50), reply("dy\r"), pause(50), reply("\n")},
                  0,
                  ""},
        ReplyCase{"BareReplyNumber", 2, {reply("250\r\n")}, 0, ""},
        ReplyCase{"ForwardedRecipientAccepted", 6, {reply("251 will forward\r\n")}, 0, ""},
        ReplyCase{"RefusedGreeting", 0, {reply("554 no service\r\n")}, -554,
                  "_smtpReceive() ERROR : Invalid reply code [-554]"},
        ReplyCase{"ForwardReplyRefusedForSender", 4, {reply("251 odd\r\n")}, -251,
                  "_smtpReceive() ERROR : Invalid reply code [-251]"},
        ReplyCase{"RefusedRecipient", 6, {reply("550 no such user\r\n")}, -550,
                  "_smtpReceive() ERROR : Invalid reply code [-550]"},
        ReplyCase{"MultiLineRefusalJudgedByFinalLine", 6, {reply("250-looks good\r\n550 but no\r\n")}, -550,
                  "_smtpReceive() ERROR : Invalid reply code [-550]"},
        ReplyCase{"RefusedMessage", 10, {reply("452 mailbox full\r\n")}, -452,
                  "_smtpReceive() ERROR : Invalid reply code [-452]"},
        ReplyCase{"WrongQuitReply", 12, {reply("250 what\r\n")}, -250,
                  "_smtpReceive() ERROR : Invalid reply code [-250]"},
        ReplyCase{"NoNumber", 8, {reply("go ahead\r\n")}, -1, "_smtpReceive() ERROR : Invalid reply code [-1]"},
        ReplyCase{"ZeroIsNotSuccess", 8, {reply("000 zero\r\n")}, -1,
                  "_smtpReceive() ERROR : Invalid reply code [-1]"},
        ReplyCase{"NoFinalLineThenClose", 0, {reply("220-only a continuation\r\n"), hangUp()}, -1, ""},
        ReplyCase{"NoFinalLineThenSilence", 0, {reply("220-wait for it\r\n"), silence(3000)}, -1, ""},
        ReplyCase{"CloseWithoutReply", 2, {hangUp()}, -1, ""},
        ReplyCase{"FullBufferEndingInsideALineHasNoFinalLine", 12, {reply(replyCutAfterNumber("221"))}, -1, ""},
        ReplyCase{"UnendedFinalLineBeforeClose", 12, {reply("221 bye"), hangUp()}, 0, ""},
        ReplyCase{"SilentServer", 0, {silence(3000)}, 10060,
                  "_smtpReceive() ERROR : 10060 WSAETIMEDOUT   Connection timed out."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Connections.

TEST_F(AlertMailSmtp, RefusedConnection) {
  // No peer is needed. The error is logged by _smtpPostwickMessage(), since no reply was ever
  // waited for.
  MailMessage m = baseMessage(closedPort());
  std::int32_t code = -99;
  EXPECT_EQ(smtpPostwick(&m, code), 0);
  EXPECT_EQ(code, 10061);
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "_smtpPostwickMessage() ERROR : 10061 WSAECONNREFUSED Connection refused."}));
}

TEST_F(AlertMailSmtp, ServerFoundByName) {
  MailMessage m = baseMessage(0);
  // A name in place of the dotted address makes the client look the server up before it connects.
  m.server = "localhost";
  int delivered = 0;
  std::int32_t code = -99;
  exchange(m, acceptingSession(), delivered, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(delivered, 1);
}

TEST_F(AlertMailSmtp, ServerWithoutAddressIsHostNotFound) {
  MailMessage m = baseMessage(closedPort());
  // An empty server name is not the same as an unset one. It passes the argument check and fails
  // as host not found, 11001, whereas an unset server is refused with 10022.
  m.server = "";
  std::int32_t code = -99;
  EXPECT_EQ(smtpPostwick(&m, code), 0);
  EXPECT_EQ(code, 11001);
}

TEST_F(AlertMailSmtp, SendTimesOutOnAPeerThatStopsReading) {
  Session s = acceptingSession();
  s.resize(9);            // up to the 354 reply
  s.push_back(stall());  // then reads nothing
  MailMessage m = baseMessage(0);
  m.sender = "alerts@example.org";
  // 16 MiB, meant to be far more than the socket buffers of both sides take in; a short body would
  // be sent in full without the peer reading a byte, and the send would not have to wait.
  m.body = std::string(16u << 20, 'x');
  m.timeoutMilliseconds = 300;
  int delivered = -1;
  std::int32_t code = -99;
  exchange(m, s, delivered, code);
  EXPECT_EQ(code, 10060);
  EXPECT_EQ(logLines(),
            (std::vector<std::string>{"_smtpSend() ERROR : 10060 WSAETIMEDOUT   Connection timed out."}));
}

// A failing send or receive ends the dialogue, and the connection is closed
// once only.
struct FailureCase {
  const char* name;
  platform::SysOp op;
  // Counted from 1, over the operations on the client's connection.
  int nth;  // the nth operation of that kind fails
  platform::ErrorKind error;
  std::int32_t result;
  const char* errorLine;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AlertMailSmtpFailure : public AlertMailSmtp, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AlertMailSmtpFailure, EndsDialogueAndClosesOnce) {
  const FailureCase& c = GetParam();
  // Gets no timer, because these failures are injected and the client has no time-out to sit
  // through.
  ScriptedPeer peer({acceptingSession()});
  const std::string client = "127.0.0.1:" + std::to_string(peer.port());
  int seen = 0;
  int closes = 0;
  {
    platform::ScopedFault fault([&](platform::SysOp op, const std::string& what) {
      platform::Fault f;
      // Operations under another name get an empty fault, so other input and output neither fails
      // nor moves the counts.
      if (what != client) return f;
      // Counted whether or not a fault was injected before; the close itself is let through.
      if (op == platform::SysOp::Close) ++closes;
      // The count goes up just for operations of the wanted kind, and the fault strikes once, when
      // it reaches nth. For writes with nth 2, HELO goes out and MAIL FROM fails.
      if (op == c.op && ++seen == c.nth) f.error = c.error;
      return f;
    });
    MailMessage m = baseMessage(peer.port());
    m.sender = "alerts@example.org";
    std::int32_t code = -99;
    EXPECT_EQ(smtpPostwick(&m, code), 0);
    EXPECT_EQ(code, c.result);
  }
  peer.finish();
  // One close means that the failure path neither leaves the connection open nor closes it a
  // second time.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(logLines(), (std::vector<std::string>{c.errorLine}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlertMailSmtpFailure,
    ::testing::Values(FailureCase{"SendOfSender", platform::SysOp::Write, 2, platform::err::connectionShutDown, 10058,
                                  "_smtpSend() ERROR : 10058 WSAESHUTDOWN Cannot send after socket shutdown."},
                      FailureCase{"ReceiveOfGreeting", platform::SysOp::Read, 1, platform::err::connectionReset, 10054,
                                  "_smtpReceive() ERROR : 10054 WSAECONNRESET Connection reset by peer."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Messages refused before any connection.

struct RefusedCase {
  const char* name;
  // Spoils one property of a message that is otherwise complete, so the refusal can be put down to
  // that property.
  std::function<void(MailMessage&)> spoil;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class AlertMailSmtpRefused : public AlertMailSmtp, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(AlertMailSmtpRefused, IsInvalidArgumentAndNothingIsSent) {
  // With an empty script the peer goes straight to waiting for finish() and then collects any
  // queued connection. An empty result therefore shows that the client did not even connect.
  ScriptedPeer peer({});
  MailMessage m = baseMessage(peer.port());
  m.sender = "alerts@example.org";
  GetParam().spoil(m);
  std::int32_t code = -99;
  EXPECT_EQ(smtpPostwick(&m, code), 0);
  EXPECT_EQ(code, 10022);
  EXPECT_TRUE(peer.finish().empty());
  EXPECT_EQ(logLines(), (std::vector<std::string>{"smtpPostwick() ERROR : 10022 WSAEINVAL Invalid argument."}));
}

// Covers the four required fields left unset, and line breaks in the text fields other than the
// body. A CR or LF there would end its command or header line early and turn the rest into a line
// of its own, as the RCPT TO and Bcc examples show. A single CR or LF at the very end is enough
// for a refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, AlertMailSmtpRefused,
    ::testing::Values(
        RefusedCase{"NoServer", [](MailMessage& m) { m.server.reset(); }},
        RefusedCase{"NoRecipient", [](MailMessage& m) { m.recipient.reset(); }},
        RefusedCase{"NoSubject", [](MailMessage& m) { m.subject.reset(); }},
        RefusedCase{"NoBody", [](MailMessage& m) { m.body.reset(); }},
        RefusedCase{"RecipientWithLineFeed",
                    [](MailMessage& m) { m.recipient = "ops@example.org>\nRCPT TO: <other@example.org"; }},
        RefusedCase{"RecipientWithReturn", [](MailMessage& m) { m.recipient = "ops@example.org\r"; }},
        RefusedCase{"SenderWithLineEnd", [](MailMessage& m) { m.sender = "a@example.org>\r\nRSET"; }},
        RefusedCase{"SubjectWithHeader", [](MailMessage& m) { m.subject = "alert\r\nBcc: someone@example.org"; }},
        RefusedCase{"SenderNameWithLineFeed", [](MailMessage& m) { m.senderName = "x\nBcc: y"; }},
        RefusedCase{"RecipientNameWithLineFeed", [](MailMessage& m) { m.recipientName = "x\n"; }},
        RefusedCase{"ReplyToWithLineFeed", [](MailMessage& m) { m.replyTo = "x\n"; }},
        RefusedCase{"ReplyToNameWithLineFeed",
                    [](MailMessage& m) {
                      // Gives a valid reply address, so that the name is the one thing wrong with
                      // the message.
                      m.replyTo = "x@example.org";
                      m.replyToName = "x\n";
                    }},
        RefusedCase{"MessageIdWithLineFeed", [](MailMessage& m) { m.messageId = "<1@x>\n"; }},
        RefusedCase{"ServerWithLineFeed", [](MailMessage& m) { m.server = "127.0.0.1\n"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlertMailSmtp, MissingMessageIsInvalidArgument) {
  std::int32_t code = -99;
  // A null message is answered with a code, just like an incomplete one.
  EXPECT_EQ(smtpPostwick(nullptr, code), 0);
  EXPECT_EQ(code, 10022);
}

TEST_F(AlertMailSmtp, CommandLongerThanTheBufferIsNotSent) {
  Session s = acceptingSession();
  MailMessage m = baseMessage(0);
  m.sender = "alerts@example.org";
  // 4112 characters, more than the 4096 of the client's buffer even before "RCPT TO: <" is added.
  m.recipient = std::string(4100, 'r') + "@example.org";
  int delivered = -1;
  std::int32_t code = -99;
  const std::vector<std::string> got = exchange(m, s, delivered, code);
  EXPECT_EQ(code, 10040);
  ASSERT_EQ(got.size(), 1u);
  // The length is found out when the command is due, so HELO and MAIL FROM have already gone.
  // Nothing of the long command is sent, not even a part, and no QUIT follows.
  EXPECT_EQ(got[0], "HELO " + localHost() + "\r\nMAIL FROM: <alerts@example.org>\r\n");
  EXPECT_EQ(logLines(),
            (std::vector<std::string>{"_smtpPostwickMessage() ERROR : 10040 WSAEMSGSIZE Message too long."}));
}

// ---------------------------------------------------------------------------
// The local names: the host name goes into HELO, the user name only into the
// sender-less MAIL FROM and From. Where a name would be sent it must fit its
// 63 characters and hold no line break, else the dialogue ends after the
// greeting with 10022.

struct LocalNameCase {
  const char* name;
  std::string user;
  std::string host;
  bool withSender;
  std::int32_t result;
  std::string sent;  // what the peer received
};

void PrintTo(const LocalNameCase& c, std::ostream* os) { *os << c.name; }

class AlertMailSmtpLocalNames : public AlertMailSmtp, public ::testing::WithParamInterface<LocalNameCase> {
 protected:
  // The replacement names are not held by the fixture, so they are taken back here, which also
  // happens when an assertion ended the test early. Later tests then see the real names again.
  void TearDown() override {
    alertmail::setLocalNamesForTesting({});
    AlertMailSmtp::TearDown();
  }
};

TEST_P(AlertMailSmtpLocalNames, AreSentOnlyWhenTheyFit) {
  const LocalNameCase& c = GetParam();
  // The names are handed out by a function that refers to the test's parameter, which exists for
  // as long as the test runs.
  alertmail::setLocalNamesForTesting([&c] { return alertmail::LocalNames{c.user, c.host}; });
  MailMessage m = baseMessage(0);
  if (c.withSender) m.sender = "alerts@example.org";
  int delivered = -1;
  std::int32_t code = -99;
  const std::vector<std::string> got = exchange(m, acceptingSession(), delivered, code);
  EXPECT_EQ(code, c.result);
  EXPECT_EQ(delivered, c.result == 0 ? 1 : 0);
  ASSERT_EQ(got.size(), 1u);
  if (c.result == 0) {
    // For an accepted dialogue sent holds just the first two commands, so the start of the bytes
    // is compared; a refused one is compared whole.
    EXPECT_EQ(got[0].substr(0, c.sent.size()), c.sent);
    EXPECT_TRUE(logLines().empty());
  } else {
    // The peer has accepted a connection and sent its greeting, so there is one entry, but it is
    // empty: the names are judged before HELO goes out.
    EXPECT_EQ(got[0], c.sent);
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"_smtpPostwickMessage() ERROR : 10022 WSAEINVAL Invalid argument."}));
  }
}

// The longest name that fits, and below it one character too many.
const std::string k63(63, 'n');
const std::string k64(64, 'n');

// The host is judged with or without a sender, as HELO carries it in both cases. The user name
// matters just when it would be sent: 64 characters and a line feed do no harm once a sender is
// given, while the same length without one ends in 10022. Empty names are replaced by "unknown"
// and "localhost" and are no error.
INSTANTIATE_TEST_SUITE_P(
    Table, AlertMailSmtpLocalNames,
    ::testing::Values(
        LocalNameCase{"NamesAtTheirLimit", k63, k63, false, 0,
                      "HELO " + k63 + "\r\nMAIL FROM:<" + k63 + "@" + k63 + ">\r\n"},
        LocalNameCase{"UnknownNames", "", "", false, 0, "HELO localhost\r\nMAIL FROM:<unknown@localhost>\r\n"},
        LocalNameCase{"HostTooLong", "ops", k64, true, 10022, ""},
        LocalNameCase{"HostWithLineFeed", "ops", "host\nRSET", true, 10022, ""},
        LocalNameCase{"HostWithReturn", "ops", "host\r", false, 10022, ""},
        LocalNameCase{"UserTooLongWithoutSender", k64, "host", false, 10022, ""},
        LocalNameCase{"UserWithLineFeedWithoutSender", "ops>\r\nRSET", "host", false, 10022, ""},
        LocalNameCase{"UserNotSentWithASender", k64 + "\n", "host", true, 0,
                      "HELO host\r\nMAIL FROM: <alerts@example.org>\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Trace lines.

TEST_F(AlertMailSmtp, TraceFollowsTheDialogue) {
  MailMessage m = baseMessage(0);
  m.sender = "alerts@example.org";
  m.trace = 1;
  int delivered = 0;
  std::int32_t code = -99;
  exchange(m, acceptingSession(), delivered, code);
  EXPECT_EQ(code, 0);
  // A received reply keeps its own CR LF, so in the log its line ends in a
  // CR and an empty line follows.
  auto received = [](const std::string& text) {
    return std::vector<std::string>{"_smtpReceive() entry", "_smtpReceive() " + text + "\r", ""};
  };
  // One send writes this pair of lines whatever it carries, so the test counts sends and can't
  // tell their contents apart.
  const std::vector<std::string> sent = {"_smtpSend() entry", "_smtpSend() exit. Result=[0]"};
  std::vector<std::string> expected = {"smtpPostwick() entry", "_smtpPostwickMessage() entry"};
  auto add = [&expected](const std::vector<std::string>& lines) {
    expected.insert(expected.end(), lines.begin(), lines.end());
  };
  // The greeting is received before anything is sent; from here on a reply follows the send it
  // answers.
  add(received("220 peer ready"));
  for (const char* reply : {"250 hello", "250 sender ok", "250 recipient ok", "354 go ahead"}) {
    add(sent);
    add(received(reply));
  }
  // Each header line is a send of its own: Date, X-Mailer, To, From, Subject and the empty line.
  // An optional field set in the message would add to the count.
  for (int headerLine = 0; headerLine < 6; ++headerLine) add(sent);  // Date .. empty line
  add(sent);                                                         // body
  // The end mark goes out separately from the body, and just then is a reply awaited.
  add(sent);
  add(received("250 queued"));
  add(sent);
  add(received("221 bye"));
  // The inner call reports its exit before the outer one.
  add({"_smtpPostwickMessage() exit. Result=[0]", "smtpPostwick() exit. Result=[0]"});
  EXPECT_EQ(logLines(), expected);
}

TEST_F(AlertMailSmtp, TraceOfMissingFinalLine) {
  MailMessage m = baseMessage(0);
  m.trace = 1;
  int delivered = 0;
  std::int32_t code = -99;
  // The reply has no CR LF, so its trace line has no trailing CR and no empty line after it,
  // unlike those of the full dialogue.
  exchange(m, {reply("220-no end"), hangUp()}, delivered, code);
  EXPECT_EQ(code, -1);
  // On this path _smtpPostwickMessage() logs its entry but no exit, and no line speaks of an
  // error; the -1 shows up in the exit lines of the other two.
  EXPECT_EQ(logLines(), (std::vector<std::string>{"smtpPostwick() entry", "_smtpPostwickMessage() entry",
                                                  "_smtpReceive() entry", "_smtpReceive() 220-no end",
                                                  "_smtpReceive() exit. Result=[-1]",
                                                  "smtpPostwick() exit. Result=[-1]"}));
}

}  // namespace
}  // namespace alertmail_test
