// The SMTP client: one blocking dialogue per message, over one connection;
// every command must fit and every reply is read into one 4096-byte buffer. Each
// step that fails ends the dialogue with its code; the socket's owner closes
// the connection exactly once, whichever way the dialogue ends.

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "alertmail/alertmail.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"
#include "runsupport/runsupport.h"

namespace alertmail {

namespace {

constexpr std::int32_t kInvalidArgument = 10022;   // WSAEINVAL
constexpr std::int32_t kMessageTooLong = 10040;    // WSAEMSGSIZE
constexpr std::int32_t kTimedOut = 10060;          // WSAETIMEDOUT
constexpr std::int32_t kSystemCallFailure = 10107; // WSASYSCALLFAILURE

void logError(const char* where, std::int32_t code) {
  runsupport::traceLog(where, platform::formatText("ERROR : %s", runsupport::winsockErrorText(code)));
}

void logTrace(std::uint32_t trace, const char* where, const std::string& message) {
  if (trace != 0) runsupport::traceLog(where, message);
}

std::string exitLine(std::int32_t result) { return platform::formatText("exit. Result=[%d]", result); }

// The Windows Sockets code of the socket layer's last failure; a system error
// without a counterpart still gives a failure code, never 0 or -1.
std::int32_t socketErrorCode() {
  const long code = platform::lastSocketError();
  return code > 0 ? static_cast<std::int32_t>(code) : kSystemCallFailure;
}

bool holdsLineBreak(const std::optional<std::string>& field) {
  return field && field->find_first_of("\r\n") != std::string::npos;
}

std::function<LocalNames()>& localNamesSeam() {
  static std::function<LocalNames()> seam;
  return seam;
}

LocalNames localNames() {
  LocalNames names = localNamesSeam() ? localNamesSeam()() : LocalNames{platform::userName(), platform::hostName()};
  if (names.user.empty()) names.user = "unknown";
  if (names.host.empty()) names.host = "localhost";
  return names;
}

// A local name fits a command line when it is short enough and cannot end it.
bool fitsCommandLine(const std::string& name) {
  return name.size() <= kMaxLocalNameLength && name.find_first_of("\r\n") == std::string::npos;
}

// A line of a reply is its final line when its fourth character is not "-"
// (a line of just the three digits counts too). The CR before the line feed
// is not part of the test.
bool isFinalLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line.size() >= 3 && (line.size() == 3 || line[3] != '-');
}

// The first final line among the complete lines of text (those ended by a
// line feed), and with untilEnd also a last line without one.
std::optional<std::string_view> findFinalLine(std::string_view text, bool untilEnd) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos && !untilEnd) break;
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    const std::string_view line = text.substr(start, stop - start);
    if (!line.empty() && isFinalLine(line)) return line;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// The decimal number that begins a reply line; 1 when there is none (or it
// is 0, which would read as success once negated).
std::int32_t replyNumber(std::string_view line) {
  std::int32_t number = 0;
  std::size_t i = 0;
  for (; i < line.size() && i < 9 && line[i] >= '0' && line[i] <= '9'; ++i) number = number * 10 + (line[i] - '0');
  return number > 0 ? number : 1;
}

// What is left of a time-out that began at `start` on the layer's timer.
int millisecondsLeft(std::uint32_t start, int timeoutMilliseconds) {
  const std::uint32_t elapsed = platform::millisecondTimer() - start;
  const std::uint32_t timeout = static_cast<std::uint32_t>(std::max(0, timeoutMilliseconds));
  return elapsed >= timeout ? 0 : static_cast<int>(timeout - elapsed);
}

// One dialogue: the connection, the buffer and the settings of the message.
struct Dialogue {
  platform::Socket socket;
  char buffer[kSmtpBufferSize] = {};
  int timeout = kDefaultTimeoutMilliseconds;
  std::uint32_t trace = 0;

  // Sends one command or header line; a line longer than the buffer holds
  // is not sent.
  std::int32_t send(const std::string& text) {
    if (text.size() >= sizeof buffer) {
      logError("_smtpPostwickMessage()", kMessageTooLong);
      return kMessageTooLong;
    }
    return _smtpSend(socket, text.data(), static_cast<int>(text.size()), timeout, trace);
  }

  std::int32_t expect(const char* reply) { return _smtpReceive(socket, buffer, sizeof buffer, reply, timeout, trace); }

  std::int32_t command(const std::string& text, const char* reply) {
    if (const std::int32_t rc = send(text); rc != 0) return rc;
    return expect(reply);
  }
};

// "Date:" header text: English names whatever the locale, and the zone's name.
std::string mailDate() {
  const std::time_t t = platform::now();
  return platform::formatTime("%a, %d %b %Y %H:%M:%S", platform::localTime(t)) + " " + platform::timeZoneName(t);
}

}  // namespace

void setLocalNamesForTesting(std::function<LocalNames()> names) { localNamesSeam() = std::move(names); }

std::string transparentBody(std::string_view body) {
  std::string out;
  out.reserve(body.size() + body.size() / 16 + 2);
  bool lineStart = true;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  return out;
}

std::int32_t _smtpSend(platform::Socket& socket, const char* data, int length, int timeoutMilliseconds,
                       std::uint32_t trace) {
  logTrace(trace, "_smtpSend()", "entry");
  if (length > 0 && !socket.sendAll(data, static_cast<std::size_t>(length), timeoutMilliseconds)) {
    const std::int32_t code = socketErrorCode();
    logError("_smtpSend()", code);
    socket.close();
    return code;
  }
  logTrace(trace, "_smtpSend()", exitLine(0));
  return 0;
}

std::int32_t _smtpReceive(platform::Socket& socket, char* buffer, std::size_t bufferSize, const char* expected,
                          int timeoutMilliseconds, std::uint32_t trace) {
  logTrace(trace, "_smtpReceive()", "entry");
  if (bufferSize < 2) return -1;
  const std::uint32_t start = platform::millisecondTimer();
  std::size_t used = 0;
  // A reply may come in pieces: read on until its final line is complete,
  // the peer closes, the buffer is full or the time runs out. A full buffer
  // may end inside a line, which then cannot count as the final line; after
  // a close or a time-out the last line is all that came of it.
  bool cut = false;
  for (;;) {
    if (used == bufferSize - 1) {
      cut = true;
      break;
    }
    const std::int64_t got = socket.receive(buffer + used, bufferSize - 1 - used, millisecondsLeft(start, timeoutMilliseconds));
    if (got < 0) {
      const std::int32_t code = socketErrorCode();
      if (code == kTimedOut && used > 0) break;  // judged on what arrived
      logError("_smtpReceive()", code);
      socket.close();
      return code;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (findFinalLine(std::string_view(buffer, used), false)) break;
  }
  buffer[used] = '\0';
  const std::string_view text(buffer, used);
  logTrace(trace, "_smtpReceive()", std::string(text));

  const std::optional<std::string_view> finalLine = findFinalLine(text, !cut);
  if (!finalLine) {
    logTrace(trace, "_smtpReceive()", exitLine(-1));
    return -1;
  }
  if (finalLine->substr(0, std::strlen(expected)) == expected) return 0;
  const std::int32_t result = -replyNumber(*finalLine);
  runsupport::traceLog("_smtpReceive()", platform::formatText("ERROR : Invalid reply code [%d]", result));
  return result;
}

std::int32_t _smtpPostwickMessage(const MailMessage& message) {
  const std::uint32_t trace = message.trace;
  logTrace(trace, "_smtpPostwickMessage()", "entry");
  Dialogue d;
  d.timeout = message.timeoutMilliseconds;
  d.trace = trace;

  d.socket = platform::Socket::connect(*message.server, message.port, d.timeout);
  if (!d.socket.isOpen()) {
    const std::int32_t code = socketErrorCode();
    logError("_smtpPostwickMessage()", code);
    return code;
  }
  if (const std::int32_t rc = d.expect("220"); rc != 0) return rc;

  const LocalNames local = localNames();
  const std::string& user = local.user;
  const std::string& host = local.host;
  if (!fitsCommandLine(host) || (!message.sender && !fitsCommandLine(user))) {
    logError("_smtpPostwickMessage()", kInvalidArgument);
    return kInvalidArgument;
  }

  if (const std::int32_t rc = d.command(platform::formatText("HELO %s\r\n", host.c_str()), "250"); rc != 0) return rc;

  std::string mailFrom;
  if (message.sender) {
    mailFrom = platform::formatText("MAIL FROM: <%s", message.sender->c_str());
    mailFrom += message.sender->find('@') != std::string::npos ? std::string(">\r\n")
                                                               : platform::formatText("@%s>\r\n", host.c_str());
  } else {
    mailFrom = platform::formatText("MAIL FROM:<%s@%s>\r\n", user.c_str(), host.c_str());
  }
  if (const std::int32_t rc = d.command(mailFrom, "250"); rc != 0) return rc;
  if (const std::int32_t rc = d.command(platform::formatText("RCPT TO: <%s>\r\n", message.recipient->c_str()), "25");
      rc != 0)
    return rc;
  if (const std::int32_t rc = d.command("DATA\r\n", "354"); rc != 0) return rc;

  // The header, each line sent by itself, no reply read between them.
  auto withName = [](const char* head, const std::string& value, const std::optional<std::string>& name) {
    return head + value + (name ? platform::formatText(" (%s)\r\n", name->c_str()) : std::string("\r\n"));
  };
  std::vector<std::string> header;
  header.push_back(platform::formatText("Date: %s\r\n", mailDate().c_str()));
  header.push_back("X-Mailer: Postwick V1.0\r\n");
  if (message.messageId) header.push_back(platform::formatText("Message-ID: %s\r\n", message.messageId->c_str()));
  header.push_back(withName("To: ", *message.recipient, message.recipientName));
  header.push_back(message.sender ? withName("From: ", *message.sender, message.senderName)
                                  : platform::formatText("From: %s@%s\r\n", user.c_str(), host.c_str()));
  if (message.replyTo) header.push_back(withName("Reply-To: ", *message.replyTo, message.replyToName));
  header.push_back(platform::formatText("Subject: %s\r\n", message.subject->c_str()));
  header.push_back("\r\n");
  for (const std::string& line : header)
    if (const std::int32_t rc = d.send(line); rc != 0) return rc;

  const std::string body = transparentBody(*message.body);
  if (const std::int32_t rc = _smtpSend(d.socket, body.data(), static_cast<int>(body.size()), d.timeout, trace);
      rc != 0)
    return rc;
  if (const std::int32_t rc = d.command("\r\n.\r\n", "250"); rc != 0) return rc;
  if (const std::int32_t rc = d.command("QUIT\r\n", "221"); rc != 0) return rc;

  d.socket.close();
  logTrace(trace, "_smtpPostwickMessage()", exitLine(0));
  return 0;
}

int smtpPostwick(const MailMessage* message, std::int32_t& resultCode) {
  const bool complete = message != nullptr && message->server && message->recipient && message->subject &&
                        message->body;
  // A line break in a command or header field would let the text end the
  // line and add commands or header lines of its own; such a message is
  // refused whole.
  const bool safe = complete && !holdsLineBreak(message->server) && !holdsLineBreak(message->sender) &&
                    !holdsLineBreak(message->senderName) && !holdsLineBreak(message->recipient) &&
                    !holdsLineBreak(message->recipientName) && !holdsLineBreak(message->replyTo) &&
                    !holdsLineBreak(message->replyToName) && !holdsLineBreak(message->messageId) &&
                    !holdsLineBreak(message->subject);
  if (!safe) {
    logError("smtpPostwick()", kInvalidArgument);
    resultCode = kInvalidArgument;
    return 0;
  }
  logTrace(message->trace, "smtpPostwick()", "entry");
  resultCode = _smtpPostwickMessage(*message);
  logTrace(message->trace, "smtpPostwick()", exitLine(resultCode));
  return resultCode == 0 ? 1 : 0;
}

}  // namespace alertmail
