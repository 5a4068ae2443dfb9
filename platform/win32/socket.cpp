// The socket calls on Windows: Windows Sockets (started once per process),
// non-blocking TCP sockets and select. Nothing here waits longer than it is
// told to. A socket's errors are its Windows Sockets codes.
#include "platform/socketcalls.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "platform/error.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "platform/win32/native.h"

namespace platform::systemcalls {

namespace {

// A NativeHandle carries the socket's number through intptr_t both ways. INVALID_SOCKET maps to
// none, so callers need to test for one value.
SOCKET socketOf(NativeHandle handle) { return static_cast<SOCKET>(static_cast<std::intptr_t>(handle)); }
NativeHandle handleOfSocket(SOCKET s) {
  return s == INVALID_SOCKET ? NativeHandle::none : static_cast<NativeHandle>(static_cast<std::intptr_t>(s));
}

// Windows Sockets, started at the first use and left to the process's end.
bool started() {
  // The static's initialiser runs once, even when threads race to it. A failed start is
  // remembered, not retried, and its code is recorded again on each later call. WSAStartup returns
  // its error directly, not through WSAGetLastError.
  static const int result = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (result != 0) setLastError(result);
  return result == 0;
}

bool fail(int number) {
  setLastError(number);
  return false;
}

bool failSocket() { return fail(::WSAGetLastError()); }

SocketStep failStep(int number) {
  setLastError(number);
  return SocketStep::failed;
}

// A step that did not go through: interrupted, not ready, or failed.
SocketStep stepAfter(int error) {
  if (error == WSAEINTR) return SocketStep::again;
  if (error == WSAEWOULDBLOCK) return SocketStep::wait;
  return failStep(error);
}

// A resolver failure: a name without an address is its socket code alone.
bool failResolving(int code) {
  // The range is 11001 to 11004. On Windows it takes in EAI_NONAME, EAI_AGAIN and EAI_FAIL, which
  // are defined as the same numbers.
  if (code >= WSAHOST_NOT_FOUND && code <= WSANO_DATA) {
    setLastSocketError(code);
    return false;
  }
  return fail(code);
}

// Not inherited by started programs, and never waiting in a call.
bool prepare(SOCKET s) {
  // Non-blocking mode is what lets connect, send, recv and accept come back with WSAEWOULDBLOCK,
  // which the steps below report as wait.
  u_long nonBlocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return failSocket();
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return true;
}

SOCKET newSocket() {
  // The flag makes the socket non-inheritable from its creation, leaving no moment in which
  // another thread could start a program that inherits it.
  const SOCKET s = ::WSASocketA(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    failSocket();
    return s;
  }
  if (!prepare(s)) {
    // The code is saved before closesocket, which may replace the thread's last socket error.
    const int e = ::WSAGetLastError();
    ::closesocket(s);
    fail(e);
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace

bool resolveHost(const std::string& host, int port, Ipv4Address& out) {
  if (!started()) return false;
  // An empty name names no host (the system's resolver would give this
  // machine's own address for it).
  if (host.empty()) return failResolving(WSAHOST_NOT_FOUND);
  struct addrinfo hints {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  // A dotted address is tried first and needs no name lookup. Just when the text is no such
  // address (EAI_NONAME) does the second call ask the resolver for the name.
  hints.ai_flags = AI_NUMERICHOST;
  const std::string service = formatText("%d", port);
  struct addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc == EAI_NONAME) {
    hints.ai_flags = 0;
    rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  }
  if (rc != 0) return failResolving(rc);
  struct sockaddr_in address {};
  if (found == nullptr || found->ai_addr == nullptr || found->ai_addrlen != sizeof address) {
    if (found != nullptr) ::freeaddrinfo(found);
    return failResolving(WSAHOST_NOT_FOUND);
  }
  // The first address found is the one used. It is copied out because freeaddrinfo releases the
  // memory it lies in.
  std::memcpy(&address, found->ai_addr, sizeof address);
  ::freeaddrinfo(found);
  out.address = ntohl(address.sin_addr.s_addr);
  out.port = ntohs(address.sin_port);
  return true;
}

NativeHandle openStreamSocket() {
  if (!started()) return NativeHandle::none;
  return handleOfSocket(newSocket());
}

SocketStep connectSocket(NativeHandle socket, const Ipv4Address& to) {
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(to.address);
  address.sin_port = htons(to.port);
  if (::connect(socketOf(socket), reinterpret_cast<const struct sockaddr*>(&address), sizeof address) == 0)
    return SocketStep::done;
  const int e = ::WSAGetLastError();
  // On a non-blocking socket this is the usual result: the connection is under way. The caller
  // then waits with waitForSocket for writing and asks connectOutcome how it ended. An
  // interruption gives wait here, not again as in stepAfter.
  if (e == WSAEWOULDBLOCK || e == WSAEINPROGRESS || e == WSAEINTR) return SocketStep::wait;
  return failStep(e);
}

// Reads the socket's pending error, which holds the result of a connect finished in the
// background. It is also 0 while the connection is still being made, so a true result means
// connected just after waitForSocket has returned done.
bool connectOutcome(NativeHandle socket) {
  int error = 0;
  int length = sizeof error;
  if (::getsockopt(socketOf(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
    return failSocket();
  if (error != 0) return fail(error);
  return true;
}

// A connection that fails is reported among the exceptions, not as ready
// to write; both end the wait.
SocketStep waitForSocket(NativeHandle socket, bool toWrite, std::uint32_t ms) {
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(socketOf(socket), &ready);
  FD_SET(socketOf(socket), &failed);
  struct timeval limit;
  // 1500 ms becomes 1 s and 500000 us; 0 ms makes select a mere poll.
  limit.tv_sec = static_cast<long>(ms / 1000);
  limit.tv_usec = static_cast<long>(ms % 1000) * 1000;
  // Windows ignores the first argument. select overwrites the sets it is given, so they are built
  // afresh in each call.
  const int n = ::select(0, toWrite ? nullptr : &ready, toWrite ? &ready : nullptr, &failed, &limit);
  if (n > 0) return SocketStep::done;
  if (n == 0) return SocketStep::wait;
  return stepAfter(::WSAGetLastError());
}

SocketStep sendSome(NativeHandle socket, const void* data, std::size_t n, std::size_t& bytes) {
  bytes = 0;
  // send takes an int length, so one call offers at most 1 GiB. The system may take less still;
  // the caller goes on from the count in bytes.
  const int chunk = n > 0x40000000u ? 0x40000000 : static_cast<int>(n);
  const int sent = ::send(socketOf(socket), static_cast<const char*>(data), chunk, 0);
  if (sent > 0) {
    bytes = static_cast<std::size_t>(sent);
    return SocketStep::done;
  }
  // Sending 0 bytes ends here as wait, so a loop over this step must stop once nothing is left to
  // send.
  if (sent == 0) return SocketStep::wait;
  return stepAfter(::WSAGetLastError());
}

SocketStep receiveSome(NativeHandle socket, void* buffer, std::size_t n, std::size_t& bytes) {
  bytes = 0;
  const int chunk = n > 0x40000000u ? 0x40000000 : static_cast<int>(n);
  const int got = ::recv(socketOf(socket), static_cast<char*>(buffer), chunk, 0);
  // For a non-empty buffer, done with 0 bytes means that the peer has closed its sending side; no
  // data yet is wait instead.
  if (got >= 0) {
    bytes = static_cast<std::size_t>(got);
    return SocketStep::done;
  }
  return stepAfter(::WSAGetLastError());
}

bool closeSocket(NativeHandle socket) {
  if (::closesocket(socketOf(socket)) != 0) return failSocket();
  return true;
}

NativeHandle listenOnLoopback(int& port) {
  if (!started()) return NativeHandle::none;
  const SOCKET s = newSocket();
  if (s == INVALID_SOCKET) return NativeHandle::none;
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port. getsockname, after bind, reads back which one it
  // was; port is set on success alone.
  address.sin_port = 0;
  int length = sizeof address;
  if (::bind(s, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 8) != 0 ||
      ::getsockname(s, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) {
    // Recorded before closesocket, which could change the error.
    failSocket();
    ::closesocket(s);
    return NativeHandle::none;
  }
  port = ntohs(address.sin_port);
  return handleOfSocket(s);
}

SocketStep acceptOne(NativeHandle listener, NativeHandle& connection, std::string& peer) {
  struct sockaddr_in address {};
  int length = sizeof address;
  const SOCKET s = ::accept(socketOf(listener), reinterpret_cast<struct sockaddr*>(&address), &length);
  if (s == INVALID_SOCKET) {
    const int e = ::WSAGetLastError();
    // A reset here concerns a client that left before it was accepted. The listener still works,
    // so the caller may accept again.
    return e == WSAECONNRESET ? SocketStep::again : stepAfter(e);
  }
  if (!prepare(s)) {
    const int e = ::WSAGetLastError();
    ::closesocket(s);
    // connection and peer are left untouched unless the step is done.
    return failStep(e);
  }
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  connection = handleOfSocket(s);
  peer = formatText("%s:%d", text, static_cast<int>(ntohs(address.sin_port)));
  return SocketStep::done;
}

}  // namespace platform::systemcalls

namespace platform {

// Windows Sockets codes are taken as 10000 to 11999: 10061 comes back as it is, while a system
// error such as 5 gives -1.
long windowsSocketErrorNumber(int e) { return e >= WSABASEERR && e <= WSABASEERR + 1999 ? e : -1; }

}  // namespace platform
