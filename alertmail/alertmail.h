// Alert mail of vaultaudit: a small SMTP client that delivers one message to
// one recipient, and the distribution of an alert to every address of the
// configured alert list.
//
// The client writes nothing on the console. Its error lines, and with the
// trace flag its trace lines, go to the program log through
// runsupport::traceLog, so they appear only while the log is open.
//
// Results of a dialogue: 0 delivered; a positive Windows Sockets error code;
// the negated number of an unexpected reply; -1 for a reply without a final
// line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/socket.h"

namespace alertmail {

// The mail service's port; only tests use another one.
inline constexpr int kSmtpPort = 25;
// How long connecting, each send and each reply may take before the
// dialogue gives up with 10060.
inline constexpr int kDefaultTimeoutMilliseconds = 30000;
// The one buffer that holds each command and each reply.
inline constexpr std::size_t kSmtpBufferSize = 4096;
// Longest local user name and host name the client sends. A local name that
// is longer, or holds a CR or LF, ends the dialogue with 10022 where it would
// be sent: the host name always (HELO), the user name only for a message
// without a sender.
inline constexpr std::size_t kMaxLocalNameLength = 63;

// One message to one recipient. A field is absent when not given; a given
// field with an empty text is present, also for the required ones.
struct MailMessage {
  std::optional<std::string> server;         // required: host name or dotted IPv4 address
  std::optional<std::string> sender;         // absent: the local user at the local host
  std::optional<std::string> senderName;     // used only with a sender
  std::optional<std::string> recipient;      // required
  std::optional<std::string> recipientName;
  std::optional<std::string> replyTo;
  std::optional<std::string> replyToName;    // used only with a reply address
  std::optional<std::string> messageId;
  std::optional<std::string> subject;        // required
  std::optional<std::string> body;           // required
  std::uint32_t trace = 0;                   // nonzero: trace lines in the program log
  int port = kSmtpPort;
  int timeoutMilliseconds = kDefaultTimeoutMilliseconds;
};

// Delivers one message. Returns 1 when delivered, else 0; resultCode gets 0,
// 10022 for a missing message, an absent required field or a field that
// would break the command or header lines (a CR or LF anywhere but in the
// body), or the dialogue's nonzero result.
int smtpPostwick(const MailMessage* message, std::int32_t& resultCode);

// The whole dialogue with the server; returns its result code.
std::int32_t _smtpPostwickMessage(const MailMessage& message);

// Sends length bytes (nothing when length is 0 or less). Returns 0, or the
// Windows Sockets code of the failure after closing the socket.
std::int32_t _smtpSend(platform::Socket& socket, const char* data, int length, int timeoutMilliseconds,
                       std::uint32_t trace);

// Reads one reply into buffer (at most bufferSize - 1 bytes, then a NUL)
// until its final line has arrived, the peer closes or the time-out passes,
// and judges it by its final line: 0 when that line begins with expected,
// the negated reply number when not, -1 when no final line came. A failed
// receive (or a time-out before any byte) gives its Windows Sockets code
// after closing the socket.
std::int32_t _smtpReceive(platform::Socket& socket, char* buffer, std::size_t bufferSize, const char* expected,
                          int timeoutMilliseconds, std::uint32_t trace);

// The local user name and host name of the dialogue; an empty name stands
// for "unknown" (user) or "localhost" (host).
struct LocalNames {
  std::string user;
  std::string host;
};
// Test seam: names in place of the system's; an empty function restores them.
void setLocalNamesForTesting(std::function<LocalNames()> names);

// The message text as it goes on the wire after the header: every line end
// CR LF and a "." that begins a line doubled.
std::string transparentBody(std::string_view body);

// ---------------------------------------------------------------------------
// Alert distribution

// Room of the three fields of the alert configuration, NUL included.
inline constexpr std::size_t kAlertListSize = 1024;
inline constexpr std::size_t kAlertSenderSize = 128;
inline constexpr std::size_t kAlertServerSize = 128;
// Room of one address taken off the list, NUL included.
inline constexpr std::size_t kAlertAddressSize = 128;

struct AlertConfiguration {
  std::string alertList;   // recipients' addresses separated by ","
  std::string sender;      // MAIL FROM and From header; given even when empty
  std::string server;      // host name or dotted IPv4 address
  int port = kSmtpPort;
  int timeoutMilliseconds = kDefaultTimeoutMilliseconds;
};

// Mails subject and body to every address of the list in turn, one message
// each. Returns 1 when all were mailed or the list is missing or empty; 0 at
// the first address that could not be mailed (the later ones get nothing),
// and for a configuration whose fields do not fit their room.
int AlertUserList(const std::string& subject, const std::string& body, const AlertConfiguration* configuration,
                  std::uint32_t trace);

// Takes the next token off the front of list: delimiters before it are passed
// over, the token runs to the next delimiter or the end, and it is removed
// with the delimiters that follow it. Nothing when list or delimiters is
// empty.
std::optional<std::string> getNextToken(std::string& list, std::string_view delimiters);

// The alert settings of the environment: VAULT_ALERT_LIST (the addresses,
// separated by ","), VAULT_ALERT_FROM (the sender) and VAULT_SMTP_SERVER (a
// host name or dotted address, optionally followed by ":" and a port).
// Nothing when VAULT_ALERT_LIST is not set or empty.
struct AlertSettings {
  std::string alertList;
  std::string sender;
  std::string server;   // as given, port included
};
std::optional<AlertSettings> alertSettingsFromEnvironment();

// The configuration of the settings: the server text split into host and
// port (25 when none is given).
AlertConfiguration configurationOf(const AlertSettings& settings);

// Makes the abnormal end (and a program log that cannot be opened) mail
// their alert to the configuration's list, trace flag 0. False, with nothing
// installed, when a field does not fit its room.
bool installAlertConfiguration(const AlertConfiguration& configuration);
// Back to the normal state: no alert configuration, no alert sent.
void removeAlertConfiguration();

}  // namespace alertmail
