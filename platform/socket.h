// TCP connections for the alert mail, in the suite's own terms.
//
// A Socket is one connection to a server, made, used and closed by its owner.
// Every wait has a time-out, so a silent or vanished peer can never hold the
// program. Failures record the system's error number (lastError()); the
// Windows Sockets code that the suite's messages use comes from
// lastSocketError(), so the same catalog texts serve every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/handle.h"

namespace platform {

class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Connects to a server given as a dotted IPv4 address or a host name. A
  // numeric address is taken as it stands; a name goes through the resolver.
  // No reverse lookup is ever made. The first address found is connected to,
  // waiting at most the time-out. On failure the returned Socket is closed
  // and lastSocketError() tells why (a time-out gives 10060, a refused
  // connection 10061, an unknown host 11001).
  static Socket connect(const std::string& host, int port, int timeoutMilliseconds);

  bool isOpen() const { return handle_ != NativeHandle::none; }
  // "host:port" of the peer, as the connection was asked for.
  const std::string& peer() const { return peer_; }

  // Sends all n bytes, waiting at most the time-out for the whole. A peer
  // that has gone away is a failure, never a signal. False with the error
  // recorded.
  bool sendAll(const void* data, std::size_t n, int timeoutMilliseconds);

  // Receives once, at most n bytes, waiting at most the time-out for them to
  // arrive. Returns the bytes received, 0 when the peer has closed the
  // connection, or -1 on failure or time-out (error recorded).
  std::int64_t receive(void* buffer, std::size_t n, int timeoutMilliseconds);

  // Closes the connection. Closing a closed Socket does nothing and succeeds.
  bool close();

 private:
  friend class Listener;
  Socket(NativeHandle handle, std::string peer) : handle_(handle), peer_(std::move(peer)) {}
  NativeHandle handle_ = NativeHandle::none;
  std::string peer_;
};

// A listening TCP socket on the loopback address 127.0.0.1, at a port the
// system chooses; the test peers of the mail client use it.
class Listener {
 public:
  Listener() = default;
  ~Listener();
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // On failure the returned Listener is closed (error recorded).
  static Listener onLoopback();

  bool isOpen() const { return handle_ != NativeHandle::none; }
  int port() const { return port_; }

  // Waits at most the time-out for one connection; a closed Socket on
  // failure or time-out.
  Socket accept(int timeoutMilliseconds);

  void close();

 private:
  NativeHandle handle_ = NativeHandle::none;
  int port_ = 0;
};

// The Windows Sockets error code of the last failing socket operation of this
// thread: for a name the resolver cannot give an address for, 11001 (host not
// found), 11002 (try again later), 11003 (no recovery) or 11004 (no data);
// otherwise the recorded system error mapped by windowsSocketErrorNumber.
long lastSocketError();

// Records a failure that has a Windows Sockets code but no native number (a
// name that the resolver gives no address for, 11001 to 11004), inside the
// layer: lastSocketError() gives it until the next error is recorded.
void setLastSocketError(long socketNumber);

// The Windows Sockets error code for a native socket error number, mapped by
// symbol (ECONNREFUSED 10061, ETIMEDOUT 10060, ...); a Windows Sockets code
// stands for itself. Unknown values map to -1.
long windowsSocketErrorNumber(int nativeErrno);

}  // namespace platform
