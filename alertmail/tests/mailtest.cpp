/*
 * Supplies the SMTP tests with a server to talk to and a log to read back. ScriptedPeer accepts
 * loopback connections on its own thread, plays one list of steps per connection and gathers the
 * client's bytes; finish() signals that thread, joins it and then hands the bytes over, so
 * received_ needs no lock. RealSmtpServer runs a Python script on a thread in the same way, and
 * its result is likewise read after the join. MailTest opens the program log in SetUp(), and
 * logLines() splits that file into messages.
 */
#include "mailtest.h"

#include <chrono>
#include <sstream>

#include "platform/clock.h"
#include "platform/text.h"
#include "runsupport/runsupport.h"

namespace alertmail_test {

namespace {

constexpr int kPeerWaitMilliseconds = 5000;

// While silent or stalled the peer looks at the client every slice and
// moves the client's timer on by a step each time.
constexpr int kSliceMilliseconds = 10;
constexpr std::uint32_t kClientTimerStep = 1000;
// What lastSocketError() gives when a receive ran out of time; a Silence step goes on for this
// error and ends on others.
constexpr long kTimedOut = 10060;

// Reads more of the client's bytes into got; false when the client closed
// or nothing came in time.
bool receiveMore(platform::Socket& socket, std::string& got) {
  std::vector<char> buffer(64 * 1024);
  const std::int64_t n = socket.receive(buffer.data(), buffer.size(), kPeerWaitMilliseconds);
  if (n <= 0) return false;
  got.append(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

// Searches from consumed, the end of what earlier steps matched, so bytes that arrived early wait
// in got for the next step. After "HELO h\r\n" consumed is 8 and the next search starts there. The
// search restarts at consumed after each receive, which finds an end mark split over two receives.
bool readThrough(platform::Socket& socket, std::string& got, std::size_t& consumed, const std::string& end) {
  for (;;) {
    const std::size_t at = got.find(end, consumed);
    if (at != std::string::npos) {
      consumed = at + end.size();
      return true;
    }
    if (!receiveMore(socket, got)) return false;
  }
}

}  // namespace

// Tests replace or cut these steps by index: replies stand at even positions 0 to 12, reads at odd
// ones. A step added here shifts those indexes.
Session acceptingSession() {
  return {reply("220 peer ready\r\n"), line(), reply("250 hello\r\n"), line(), reply("250 sender ok\r\n"),
          line(), reply("250 recipient ok\r\n"), line(), reply("354 go ahead\r\n"), data(),
          reply("250 queued\r\n"), line(), reply("221 bye\r\n")};
}

ScriptedPeer::ScriptedPeer(std::vector<Session> sessions, testsupport::ScopedTimer* clientTimer)
    : listener_(platform::Listener::onLoopback()),
      port_(listener_.port()),
      sessions_(std::move(sessions)),
      clientTimer_(clientTimer) {
  if (!listener_.isOpen()) throw std::runtime_error("no loopback listener");
  // Started last, when the members that run() uses exist and the listener is known to be open.
  thread_ = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer() { finish(); }

// The signal must come before the join, because run() waits for it before it ends. finished_ makes
// a second call, such as the destructor's, just return: a promise can't be set twice, nor a thread
// joined twice.
std::vector<std::string> ScriptedPeer::finish() {
  if (!finished_) {
    finished_ = true;
    clientDone_.set_value();
    thread_.join();
  }
  return received_;
}

void ScriptedPeer::runClientTimer() {
  if (clientTimer_ != nullptr) clientTimer_->advance(kClientTimerStep);
}

void ScriptedPeer::run() {
  for (const Session& session : sessions_) {
    platform::Socket socket = listener_.accept(kPeerWaitMilliseconds);
    if (!socket.isOpen()) break;
    std::string got;
    std::size_t consumed = 0;
    bool open = true;
    for (const Step& step : session) {
      if (!open) break;
      switch (step.kind) {
        case Step::Reply:
          open = socket.sendAll(step.text.data(), step.text.size(), kPeerWaitMilliseconds);
          break;
        case Step::Line:
          open = readThrough(socket, got, consumed, "\r\n");
          break;
        case Step::Data:
          open = readThrough(socket, got, consumed, "\r\n.\r\n");
          break;
        case Step::Pause:
          std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
          break;
        case Step::HangUp:
          socket.close();
          open = false;
          break;
        case Step::Stall:
          // The signal comes from finish(), so a stall lasts until the test calls it after the
          // client has returned.
          while (clientReturned_.wait_for(std::chrono::milliseconds(kSliceMilliseconds)) !=
                 std::future_status::ready)
            runClientTimer();
          break;
        // Each round moves the client's timer on, then listens for 10 real milliseconds. Bytes
        // from the client end the silence, are kept in got and let the session go on; a close,
        // another error or the deadline ends the session.
        case Step::Silence: {
          char buffer[256];
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.milliseconds);
          std::int64_t n = -1;
          do {
            runClientTimer();
            n = socket.receive(buffer, sizeof buffer, kSliceMilliseconds);
          } while (n < 0 && platform::lastSocketError() == kTimedOut && std::chrono::steady_clock::now() < until);
          if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
          open = n > 0;
          break;
        }
      }
    }
    // Whatever else the client sends before it closes belongs to this session.
    while (socket.isOpen() && receiveMore(socket, got)) {
    }
    // Recorded even when empty, so the entries count the accepted connections.
    received_.push_back(got);
  }
  // Once the client is done, a connection beyond the script is still seen.
  clientReturned_.wait();
  for (;;) {
    // No wait is needed: the client is done, so a further connection would already be queued.
    platform::Socket extra = listener_.accept(0);
    if (!extra.isOpen()) break;
    std::string got;
    while (receiveMore(extra, got)) {
    }
    received_.push_back(got);
  }
}

int closedPort() {
  platform::Listener l = platform::Listener::onLoopback();
  const int port = l.port();
  l.close();
  return port;
}

void MailTest::SetUp() {
  run_.emplace();
  runsupport::startRun("vaultaudit", "2.05", console_);
  runsupport::setProgramLogName(path("vaultaudit.log"));
  ASSERT_EQ(runsupport::writeProgramLog("", false), 1);
}

void MailTest::TearDown() { run_.reset(); }

std::vector<std::string> MailTest::logLines() const {
  const std::string text = testsupport::readFile(path("vaultaudit.log"));
  const std::string stamp = "Mon Dec 06 2004 09:15:02 ";
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(start, end - start);
    // The later lines of a message with line breaks in it carry no stamp and are kept whole.
    if (l.rfind(stamp, 0) == 0) l.erase(0, stamp.size());
    lines.push_back(l);
    start = end + 2;
  }
  if (!lines.empty()) lines.erase(lines.begin());  // the start line
  return lines;
}

std::string MailTest::dateHeader() {
  return "Date: Mon, 06 Dec 2004 09:15:02 " + platform::timeZoneName(kNow) + "\r\n";
}

namespace {
constexpr const char* kPython = "/usr/bin/python3";
// The longest the real server may take to start (it gives up after 20
// seconds itself).
constexpr int kServerStartMilliseconds = 20000;
}  // namespace

RealSmtpServer::~RealSmtpServer() {
  // Covers a test that stops before finish(); destroying a joinable thread would terminate the
  // program.
  if (thread_.joinable()) thread_.join();
}

bool RealSmtpServer::available() {
  testsupport::TempDir dir;
  if (!testsupport::pathExists(kPython)) return false;
  return testsupport::runProgram(kPython, {"-c", "import aiosmtpd.controller"}, dir.path()).exitCode == 0;
}

int RealSmtpServer::start(const std::string& spool, int count) {
  spool_ = spool;
  testsupport::makeDirectories(spool_);
  // The server tells its port on a connection to this listener once it
  // accepts mail, so the test waits for that and for nothing else.
  platform::Listener ready = platform::Listener::onLoopback();
  if (!ready.isOpen()) return 0;
  const std::string script = testsupport::sourcePath("alertmail/tests/smtp_sink.py");
  const std::vector<std::string> args = {script, spool_, std::to_string(count), std::to_string(ready.port())};
  // args is copied because the thread outlives this call. result_ belongs to the thread until
  // finish() has joined it, and start() must not be called again before that.
  thread_ = std::thread([this, args] { result_ = testsupport::runProgram(kPython, args, spool_); });
  platform::Socket told = ready.accept(kServerStartMilliseconds);
  std::string port;
  char buffer[16];
  // Reads until the script closes the connection, since the digits may come in pieces.
  for (std::int64_t n = 0; told.isOpen() && (n = told.receive(buffer, sizeof buffer, kServerStartMilliseconds)) > 0;)
    port.append(buffer, static_cast<std::size_t>(n));
  return static_cast<int>(platform::parseLong(port));
}

int RealSmtpServer::finish() {
  if (thread_.joinable()) thread_.join();
  return result_.exitCode;
}

std::string RealSmtpServer::message(int n, const char* part) const {
  return testsupport::readFile(spool_ + "/message-" + std::to_string(n) + "." + part);
}

}  // namespace alertmail_test
