#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/posix/native.h"
#include "platform/faults.h"
#include "platform/text.h"

namespace platform {

namespace {

bool fail(int number) {
  setLastError(number);
  return false;
}

bool failResolving(int eaiCode) {
  switch (eaiCode) {
    case EAI_SYSTEM:
      return fail(errno);
    case EAI_MEMORY:
      return fail(ENOBUFS);
    case EAI_AGAIN:
      setLastSocketError(11002);
      break;
    case EAI_FAIL:
      setLastSocketError(11003);
      break;
#ifdef EAI_NODATA
    case EAI_NODATA:
      setLastSocketError(11004);
      break;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      setLastSocketError(11004);
      break;
#endif
    default:
      setLastSocketError(11001);
      break;
  }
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

// Waits until the descriptor is ready for the events or the wait's time is
// up. True when ready; false on time-out (ETIMEDOUT recorded) or failure.
bool waitUntil(int fd, short events, const Wait& wait) {
  for (;;) {
    const std::uint32_t left = wait.left();
    struct pollfd p {};
    p.fd = fd;
    p.events = events;
    const int n = ::poll(&p, 1, static_cast<int>(std::min(left, kWaitSliceMilliseconds)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return fail(errno);
    if (n == 0 && left == 0) return fail(ETIMEDOUT);
  }
}

// Resolves a host to its first IPv4 address: a dotted address as it
// stands, otherwise by name. Never asks for the name of an address.
bool resolve(const std::string& host, int port, struct sockaddr_in& address) {
  struct addrinfo hints {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  const std::string service = formatText("%d", port);
  struct addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc == EAI_NONAME) {
    hints.ai_flags = AI_NUMERICSERV;
    rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  }
  if (rc != 0) return failResolving(rc);
  if (found == nullptr || found->ai_addr == nullptr || found->ai_addrlen != sizeof address) {
    if (found != nullptr) ::freeaddrinfo(found);
    return failResolving(EAI_NONAME);
  }
  std::memcpy(&address, found->ai_addr, sizeof address);
  ::freeaddrinfo(found);
  return true;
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
    fail(EINVAL);
    return {};
  }
  if (injectedFailure(SysOp::Open, peer)) return {};
  struct sockaddr_in address {};
  if (!resolve(host, port, address)) return {};

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    fail(errno);
    return {};
  }
  Socket s(handleOf(fd), std::move(peer));
  if (::connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) {
      fail(errno);
      return {};
    }
    if (!waitUntil(fd, POLLOUT, wait)) return {};
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      fail(errno);
      return {};
    }
    if (error != 0) {
      fail(error);
      return {};
    }
  }
  return s;
}

bool Socket::sendAll(const void* data, std::size_t n, int timeoutMilliseconds) {
  const Wait wait(timeoutMilliseconds);
  if (handle_ == NativeHandle::none) return fail(EBADF);
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    std::size_t limit = 0;
    if (injectedFailure(SysOp::Write, peer_, &limit)) return false;
    const std::size_t chunk = limit != 0 ? std::min(limit, n) : n;
    const ssize_t sent = ::send(descriptorOf(handle_), p, chunk, MSG_NOSIGNAL);
    if (sent > 0) {
      p += sent;
      n -= static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno);
    if (!waitUntil(descriptorOf(handle_), POLLOUT, wait)) return false;
  }
  return true;
}

std::int64_t Socket::receive(void* buffer, std::size_t n, int timeoutMilliseconds) {
  const Wait wait(timeoutMilliseconds);
  if (handle_ == NativeHandle::none) {
    fail(EBADF);
    return -1;
  }
  for (;;) {
    std::size_t limit = 0;
    if (injectedFailure(SysOp::Read, peer_, &limit)) return -1;
    const std::size_t chunk = limit != 0 ? std::min(limit, n) : n;
    const ssize_t got = ::recv(descriptorOf(handle_), buffer, chunk, 0);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      fail(errno);
      return -1;
    }
    if (!waitUntil(descriptorOf(handle_), POLLIN, wait)) return -1;
  }
}

bool Socket::close() {
  if (handle_ == NativeHandle::none) return true;
  const int fd = descriptorOf(std::exchange(handle_, NativeHandle::none));
  const bool hooked = injectedFailure(SysOp::Close, peer_);
  if (::close(fd) != 0 && !hooked) return fail(errno);
  return !hooked;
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
  l.handle_ = handleOf(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (l.handle_ == NativeHandle::none) {
    fail(errno);
    return l;
  }
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(descriptorOf(l.handle_), reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(descriptorOf(l.handle_), 8) != 0 ||
      ::getsockname(descriptorOf(l.handle_), reinterpret_cast<struct sockaddr*>(&address), &length) != 0) {
    fail(errno);
    l.close();
    return l;
  }
  l.port_ = ntohs(address.sin_port);
  return l;
}

Socket Listener::accept(int timeoutMilliseconds) {
  const Wait wait(timeoutMilliseconds);
  if (handle_ == NativeHandle::none) {
    fail(EBADF);
    return {};
  }
  for (;;) {
    struct sockaddr_in address {};
    socklen_t length = sizeof address;
    const int fd = ::accept4(descriptorOf(handle_), reinterpret_cast<struct sockaddr*>(&address), &length,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
      return Socket(handleOf(fd), formatText("%s:%d", text, static_cast<int>(ntohs(address.sin_port))));
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      fail(errno);
      return {};
    }
    if (!waitUntil(descriptorOf(handle_), POLLIN, wait)) return {};
  }
}

void Listener::close() {
  if (handle_ == NativeHandle::none) return;
  ::close(descriptorOf(std::exchange(handle_, NativeHandle::none)));
  port_ = 0;
}

}  // namespace platform
