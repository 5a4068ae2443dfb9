// Test helpers of the alert mail: a scripted SMTP peer on loopback, run in a
// thread of the test, and a fixture with an open program log and a fixed
// clock.
#pragma once

#include <atomic>
#include <ctime>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alertmail/alertmail.h"
#include "platform/runstate.h"
#include "platform/socket.h"
#include "runsupport/runsupport.h"
#include "tools/testsupport/testsupport.h"

namespace alertmail_test {

// One step of the peer's side of a conversation.
struct Step {
  enum Kind {
    Reply,    // send text as it stands
    Line,     // read the client's next command line (through its CR LF)
    Data,     // read the message up to and including CR LF "." CR LF
    Pause,    // wait milliseconds, keeping the connection
    HangUp,   // close the connection
    Silence,  // say nothing until the client closes or milliseconds pass
    Stall,    // read nothing at all until the client's call has returned
              // (while silent or stalled, the peer runs the client's timer
              // on, when it has one, so the client's wait ends)
  };
  Kind kind;
  std::string text;
  int milliseconds = 0;
};

inline Step reply(std::string text) { return {Step::Reply, std::move(text), 0}; }
inline Step line() { return {Step::Line, "", 0}; }
inline Step data() { return {Step::Data, "", 0}; }
inline Step pause(int ms) { return {Step::Pause, "", ms}; }
inline Step hangUp() { return {Step::HangUp, "", 0}; }
inline Step silence(int ms) { return {Step::Silence, "", ms}; }
inline Step stall() { return {Step::Stall, "", 0}; }

using Session = std::vector<Step>;

// A session that accepts one message: greeting, HELO, MAIL FROM, RCPT TO,
// DATA, the message and QUIT, each answered positively.
Session acceptingSession();

// Listens on 127.0.0.1 at a free port and plays one session per connection,
// in order, recording every byte the client sent in each. clientTimer, when
// given, is the client's timer, which the peer moves on while it is silent
// or stalled; the peer itself waits in real time.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<Session> sessions, testsupport::ScopedTimer* clientTimer = nullptr);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int port() const { return port_; }
  // Call once the client is done: ends the peer and returns what each
  // accepted connection received (one entry per connection, including any
  // connection beyond the script).
  std::vector<std::string> finish();

 private:
  void run();
  void runClientTimer();

  platform::Listener listener_;
  int port_ = 0;
  std::vector<Session> sessions_;
  testsupport::ScopedTimer* clientTimer_;
  std::vector<std::string> received_;
  std::promise<void> clientDone_;
  std::shared_future<void> clientReturned_ = clientDone_.get_future().share();
  std::thread thread_;
  bool finished_ = false;
};

// A port on which nothing listens.
int closedPort();

// The real SMTP server of the tests: smtp_sink.py on Debian's aiosmtpd,
// listening on a loopback port, run in a thread of the test. It stores each
// message it receives as message-N.envelope and message-N.eml in its spool
// directory and ends after `count` messages (or 20 seconds).
class RealSmtpServer {
 public:
  RealSmtpServer() = default;
  ~RealSmtpServer();
  RealSmtpServer(const RealSmtpServer&) = delete;
  RealSmtpServer& operator=(const RealSmtpServer&) = delete;

  // Whether python3 with aiosmtpd is there (the tests skip without it).
  static bool available();
  static constexpr const char* kMissing = "/usr/bin/python3 has no aiosmtpd (Debian package python3-aiosmtpd)";

  // Starts the server for `count` messages; its port, or 0 when it did not
  // start.
  int start(const std::string& spool, int count);
  // Waits for the server to end; its exit code.
  int finish();
  const std::string& errors() const { return result_.err; }
  // A part ("envelope" or "eml") of the nth message received.
  std::string message(int n, const char* part) const;

 private:
  std::string spool_;
  testsupport::RunResult result_;
  std::thread thread_;
};

// A fixed clock (Mon Dec 06 2004 09:15:02) and a run of "vaultaudit v2.05"
// with an open program log in the test's directory, so the client's error
// and trace lines can be read.
class MailTest : public testsupport::TempDirTest {
 protected:
  static constexpr std::time_t kNow = 1102324502;

  testsupport::ScopedClock clock_{kNow, testsupport::localTimeOf(2004, 12, 6, 9, 15, 2, 1, 340)};

  void SetUp() override;
  void TearDown() override;

  // The log lines written after the start line, without their timestamps.
  std::vector<std::string> logLines() const;

  std::ostringstream console_;
  std::optional<platform::RunStateScope> run_;

 public:
  // The "Date:" header line the client sends at kNow.
  static std::string dateHeader();
};

}  // namespace alertmail_test
