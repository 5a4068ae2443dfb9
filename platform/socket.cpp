// Connections and listeners: the objects, their time-outs and the fault
// hook, the same on every system. Each step consults the hook and then makes
// the system's call; every wait goes through one loop on the layer's timer.
#include "platform/socket.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/socketcalls.h"
#include "platform/text.h"

namespace platform {

namespace {

using systemcalls::SocketStep;

// The code of the last resolver failure of this thread, and the serial of
// the error recorded with it: it holds for as long as that record is the
// last.
thread_local long resolverCode = -1;
thread_local std::uint64_t resolverSerial = 0;

bool fail(ErrorKind kind) {
  setLastError(kind);
  return false;
}

// The longest single wait of the system: a wait goes in slices this long at
// most, reading the layer's millisecond timer between them, so that a
// time-out is measured on that timer (and on a test's replacement of it).
constexpr std::uint32_t kWaitSliceMilliseconds = 50;

// The start of a wait of `timeout` milliseconds; a negative time-out is none.
struct Wait {
  std::uint32_t start = millisecondTimer();
  std::uint32_t timeout;
  explicit Wait(int timeoutMilliseconds) : timeout(static_cast<std::uint32_t>(std::max(0, timeoutMilliseconds))) {}

  std::uint32_t left() const {
    const std::uint32_t elapsed = millisecondTimer() - start;   // right across the timer's wrap
    return elapsed >= timeout ? 0 : timeout - elapsed;
  }
};

// Waits until the socket is ready to write (or to read) or the wait's time
// is up. True when ready; false on time-out (timedOut recorded) or failure.
bool waitUntil(NativeHandle socket, bool toWrite, const Wait& wait) {
  for (;;) {
    const std::uint32_t left = wait.left();
    switch (systemcalls::waitForSocket(socket, toWrite, std::min(left, kWaitSliceMilliseconds))) {
      case SocketStep::done: return true;
      case SocketStep::failed: return false;
      case SocketStep::wait:
        if (left == 0) return fail(err::timedOut);
        break;
      case SocketStep::again: break;
    }
  }
}

}  // namespace

Socket::~Socket() { close(); }

Socket::Socket(Socket&& other) noexcept
    : handle_(std::exchange(other.handle_, NativeHandle::none)), peer_(std::move(other.peer_)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, NativeHandle::none);
    peer_ = std::move(other.peer_);
  }
  return *this;
}

Socket Socket::connect(const std::string& host, int port, int timeoutMilliseconds) {
  const Wait wait(timeoutMilliseconds);
  std::string peer = formatText("%s:%d", host.c_str(), port);
  if (port < 0 || port > 65535) {
    fail(err::invalid);
    return {};
  }
  if (injectedFailure(SysOp::Open, peer)) return {};
  systemcalls::Ipv4Address address;
  if (!systemcalls::resolveHost(host, port, address)) return {};

  const NativeHandle handle = systemcalls::openStreamSocket();
  if (handle == NativeHandle::none) return {};
  Socket s(handle, std::move(peer));
  switch (systemcalls::connectSocket(handle, address)) {
    case SocketStep::done: return s;
    case SocketStep::failed: return {};
    case SocketStep::again:
    case SocketStep::wait: break;
  }
  if (!waitUntil(handle, true, wait) || !systemcalls::connectOutcome(handle)) return {};
  return s;
}

bool Socket::sendAll(const void* data, std::size_t n, int timeoutMilliseconds) {
  const Wait wait(timeoutMilliseconds);
  if (handle_ == NativeHandle::none) return fail(err::notOpen);
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    std::size_t limit = 0;
    if (injectedFailure(SysOp::Write, peer_, &limit)) return false;
    const std::size_t chunk = limit != 0 ? std::min(limit, n) : n;
    std::size_t sent = 0;
    switch (systemcalls::sendSome(handle_, p, chunk, sent)) {
      case SocketStep::done:
        p += sent;
        n -= sent;
        break;
      case SocketStep::again: break;
      case SocketStep::failed: return false;
      case SocketStep::wait:
        if (!waitUntil(handle_, true, wait)) return false;
        break;
    }
  }
  return true;
}

std::int64_t Socket::receive(void* buffer, std::size_t n, int timeoutMilliseconds) {
  const Wait wait(timeoutMilliseconds);
  if (handle_ == NativeHandle::none) {
    fail(err::notOpen);
    return -1;
  }
  for (;;) {
    std::size_t limit = 0;
    if (injectedFailure(SysOp::Read, peer_, &limit)) return -1;
    const std::size_t chunk = limit != 0 ? std::min(limit, n) : n;
    std::size_t got = 0;
    switch (systemcalls::receiveSome(handle_, buffer, chunk, got)) {
      case SocketStep::done: return static_cast<std::int64_t>(got);
      case SocketStep::again: break;
      case SocketStep::failed: return -1;
      case SocketStep::wait:
        if (!waitUntil(handle_, false, wait)) return -1;
        break;
    }
  }
}

bool Socket::close() {
  if (handle_ == NativeHandle::none) return true;
  const NativeHandle handle = std::exchange(handle_, NativeHandle::none);
  const bool hooked = injectedFailure(SysOp::Close, peer_);
  const bool closed = systemcalls::closeSocket(handle);
  return closed && !hooked;
}

Listener::~Listener() { close(); }

Listener::Listener(Listener&& other) noexcept
    : handle_(std::exchange(other.handle_, NativeHandle::none)), port_(std::exchange(other.port_, 0)) {}

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, NativeHandle::none);
    port_ = std::exchange(other.port_, 0);
  }
  return *this;
}

Listener Listener::onLoopback() {
  Listener l;
  l.handle_ = systemcalls::listenOnLoopback(l.port_);
  if (l.handle_ == NativeHandle::none) l.port_ = 0;
  return l;
}

Socket Listener::accept(int timeoutMilliseconds) {
  const Wait wait(timeoutMilliseconds);
  if (handle_ == NativeHandle::none) {
    fail(err::notOpen);
    return {};
  }
  for (;;) {
    NativeHandle connection = NativeHandle::none;
    std::string peer;
    switch (systemcalls::acceptOne(handle_, connection, peer)) {
      case SocketStep::done: return Socket(connection, std::move(peer));
      case SocketStep::again: break;
      case SocketStep::failed: return {};
      case SocketStep::wait:
        if (!waitUntil(handle_, false, wait)) return {};
        break;
    }
  }
}

void Listener::close() {
  if (handle_ == NativeHandle::none) return;
  systemcalls::closeSocket(std::exchange(handle_, NativeHandle::none));
  port_ = 0;
}

void setLastSocketError(long socketNumber) {
  setLastUnnumberedError();
  resolverCode = socketNumber;
  resolverSerial = lastSystemError().serial;
}

long lastSocketError() {
  const SystemError recorded = lastSystemError();
  if (recorded.native == 0 && recorded.serial == resolverSerial) return resolverCode;
  return windowsSocketErrorNumber(recorded.native);
}

}  // namespace platform
