// The socket calls on POSIX: the resolver, non-blocking TCP sockets and
// poll. Nothing here waits longer than it is told to.
#include "platform/socketcalls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/posix/native.h"
#include "platform/socket.h"
#include "platform/text.h"

namespace platform::systemcalls {

namespace {

// Returns false so that a caller can record the error and leave in one statement.
bool fail(int number) {
  setLastError(number);
  return false;
}

SocketStep failStep(int number) {
  setLastError(number);
  return SocketStep::failed;
}

// getaddrinfo returns codes of its own, not errno values, so most are stored directly as socket
// error numbers: EAI_NONAME takes the default branch and becomes 11001. With EAI_SYSTEM the cause
// is in errno, so no other call may come between the lookup and this one.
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

// A step that did not go through: interrupted, not ready, or failed.
SocketStep stepAfter(int error) {
  // An interrupted call can be repeated at once, while a socket that is not ready should first go
  // through waitForSocket. Neither case touches the recorded error.
  if (error == EINTR) return SocketStep::again;
  if (error == EAGAIN || error == EWOULDBLOCK) return SocketStep::wait;
  return failStep(error);
}

}  // namespace

bool resolveHost(const std::string& host, int port, Ipv4Address& out) {
  struct addrinfo hints {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  const std::string service = formatText("%d", port);
  struct addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  // The first lookup accepts only a numeric address and so never asks a name server. EAI_NONAME
  // here means the text is not such an address, and only then is it looked up as a name.
  if (rc == EAI_NONAME) {
    hints.ai_flags = AI_NUMERICSERV;
    rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  }
  if (rc != 0) return failResolving(rc);
  struct sockaddr_in address {};
  // The size must match exactly before the copy below, which reads a whole sockaddr_in from the
  // resolver's memory.
  if (found == nullptr || found->ai_addr == nullptr || found->ai_addrlen != sizeof address) {
    if (found != nullptr) ::freeaddrinfo(found);
    return failResolving(EAI_NONAME);
  }
  std::memcpy(&address, found->ai_addr, sizeof address);
  ::freeaddrinfo(found);
  out.address = ntohl(address.sin_addr.s_addr);
  out.port = ntohs(address.sin_port);
  return true;
}

NativeHandle openStreamSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) fail(errno);
  return handleOf(fd);
}

// Starts the connection without waiting for it. After `wait`, the caller waits until the socket is
// writable and then asks connectOutcome whether the connection was made.
SocketStep connectSocket(NativeHandle socket, const Ipv4Address& to) {
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(to.address);
  address.sin_port = htons(to.port);
  if (::connect(descriptorOf(socket), reinterpret_cast<const struct sockaddr*>(&address), sizeof address) == 0)
    return SocketStep::done;
  // An interrupted connect goes on in the background, just like one in progress, so it is waited
  // for and not called again.
  if (errno == EINPROGRESS || errno == EINTR) return SocketStep::wait;
  return failStep(errno);
}

// Writability alone does not tell success from failure; SO_ERROR holds the result. Reading it also
// clears it, so a second call would not report the same failure again.
bool connectOutcome(NativeHandle socket) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(descriptorOf(socket), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return fail(errno);
  if (error != 0) return fail(error);
  return true;
}

SocketStep waitForSocket(NativeHandle socket, bool toWrite, std::uint32_t ms) {
  struct pollfd p {};
  p.fd = descriptorOf(socket);
  p.events = toWrite ? POLLOUT : POLLIN;
  const int n = ::poll(&p, 1, static_cast<int>(ms));
  // poll also returns here for an error or a hang-up, so `done` means that the next call will not
  // block, not that it will succeed.
  if (n > 0) return SocketStep::done;
  if (n == 0) return SocketStep::wait;
  if (errno == EINTR) return SocketStep::again;
  return failStep(errno);
}

SocketStep sendSome(NativeHandle socket, const void* data, std::size_t n, std::size_t& bytes) {
  bytes = 0;
  // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which by default
  // ends the program; with it the call fails with EPIPE. Fewer than n bytes may be taken, so the
  // caller continues from `bytes`.
  const ssize_t sent = ::send(descriptorOf(socket), data, n, MSG_NOSIGNAL);
  if (sent > 0) {
    bytes = static_cast<std::size_t>(sent);
    return SocketStep::done;
  }
  if (sent == 0) return SocketStep::wait;
  return stepAfter(errno);
}

SocketStep receiveSome(NativeHandle socket, void* buffer, std::size_t n, std::size_t& bytes) {
  bytes = 0;
  const ssize_t got = ::recv(descriptorOf(socket), buffer, n, 0);
  // Zero bytes count as done: for a nonzero n this is how the end of the peer's stream shows, and
  // the caller must check for it or it would loop.
  if (got >= 0) {
    bytes = static_cast<std::size_t>(got);
    return SocketStep::done;
  }
  return stepAfter(errno);
}

bool closeSocket(NativeHandle socket) {
  if (::close(descriptorOf(socket)) != 0) return fail(errno);
  return true;
}

NativeHandle listenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    fail(errno);
    return NativeHandle::none;
  }
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back the chosen one for the
  // caller.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) {
    // The error is recorded before close, which may change errno.
    fail(errno);
    ::close(fd);
    return NativeHandle::none;
  }
  port = ntohs(address.sin_port);
  return handleOf(fd);
}

SocketStep acceptOne(NativeHandle listener, NativeHandle& connection, std::string& peer) {
  struct sockaddr_in address {};
  socklen_t length = sizeof address;
  const int fd = ::accept4(descriptorOf(listener), reinterpret_cast<struct sockaddr*>(&address), &length,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
  // ECONNABORTED concerns one client that left before it was accepted; the listener is still good,
  // so the caller just tries again.
  if (fd < 0) return errno == ECONNABORTED ? SocketStep::again : stepAfter(errno);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  connection = handleOf(fd);
  peer = formatText("%s:%d", text, static_cast<int>(ntohs(address.sin_port)));
  return SocketStep::done;
}

}  // namespace platform::systemcalls

namespace platform {

// Translates an errno value to the Windows socket number of the same meaning, so ECONNREFUSED
// becomes 10061. The mapping cannot be reversed: EPIPE and ESHUTDOWN both give 10058. EAGAIN needs
// no case of its own on Linux, where it equals EWOULDBLOCK and a second label would not compile.
long windowsSocketErrorNumber(int e) {
  switch (e) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case EPIPE: return 10058;   // a send on a connection the peer has shut down
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    // -1 marks an errno value without a counterpart in this table.
    default: return -1;
  }
}

}  // namespace platform
