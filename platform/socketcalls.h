// The socket calls that each operating system's files of the layer
// implement (posix/, win32/), in the layer's own terms. The neutral
// platform/socket.cpp puts the fault hook and the timed waits around them;
// nothing outside platform/ includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/handle.h"

namespace platform::systemcalls {

// An IPv4 address and port, both in host byte order.
struct Ipv4Address {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// How one step on a non-blocking socket went: done; interrupted, to be made
// again at once; nothing ready yet, to be made again after a wait for the
// socket; or failed with the error recorded.
enum class SocketStep { done, again, wait, failed };

// Resolves host to its first IPv4 address: a dotted address as it stands,
// otherwise by name, never asking for the name of an address. False with
// the error recorded (a name without an address as its socket code).
bool resolveHost(const std::string& host, int port, Ipv4Address& out);

// A new non-blocking TCP socket, not inherited by children; none with the
// error recorded.
NativeHandle openStreamSocket();

// Starts connecting: done when connected at once, wait while the connection
// is being made (connectOutcome then tells how it ended), or failed.
SocketStep connectSocket(NativeHandle socket, const Ipv4Address& to);
bool connectOutcome(NativeHandle socket);

// Waits at most ms milliseconds for the socket to be ready to write (or to
// read): done when ready, wait when the time passed, again when a signal
// broke the wait, failed with the error recorded.
SocketStep waitForSocket(NativeHandle socket, bool toWrite, std::uint32_t ms);

// One send (never raising a signal for a peer that has gone) or receive of
// at most n bytes; `bytes` gets the count done (for a receive 0 is the
// peer's close).
SocketStep sendSome(NativeHandle socket, const void* data, std::size_t n, std::size_t& bytes);
SocketStep receiveSome(NativeHandle socket, void* buffer, std::size_t n, std::size_t& bytes);

// Closes a connection; false with the error recorded.
bool closeSocket(NativeHandle socket);

// A listening socket on 127.0.0.1 at a port the system chooses, which
// `port` gets; none with the error recorded.
NativeHandle listenOnLoopback(int& port);

// Takes one waiting connection (non-blocking, not inherited): done with
// `connection` and its peer as "address:port"; again for an interrupted
// call or a connection that was dropped before it was taken.
SocketStep acceptOne(NativeHandle listener, NativeHandle& connection, std::string& peer);

}  // namespace platform::systemcalls
