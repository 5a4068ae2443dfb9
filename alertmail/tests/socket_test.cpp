// The socket layer's own waits, where the SMTP dialogue cannot show them.

#include <gtest/gtest.h>

#include <vector>

#include "platform/socket.h"
#include "tools/testsupport/testsupport.h"

namespace {

// A listener that never accepts fills its queue; from then on the system
// drops new connection requests, and connecting must give up when its time
// is up. The time runs on the layer's timer, a quarter of the time-out at
// every reading.
TEST(AlertMailSocket, ConnectTimesOut) {
  platform::Listener listener = platform::Listener::onLoopback();
  ASSERT_TRUE(listener.isOpen());
  std::vector<platform::Socket> held;
  long failure = 0;
  testsupport::ScopedTimer timer(0, 15000);
  for (int i = 0; i < 64 && failure == 0; ++i) {
    platform::Socket s = platform::Socket::connect("127.0.0.1", listener.port(), 60000);
    if (s.isOpen())
      held.push_back(std::move(s));
    else
      failure = platform::lastSocketError();
  }
  EXPECT_EQ(failure, 10060);
}

// The wait is measured on the layer's timer, which here moves on 7000 ms at
// every reading: it reads 0 at the start, goes on waiting at 28000 and ends
// at the first reading past 30000, 35000, after which the timer stands at
// 42000.
TEST(AlertMailSocket, ReceiveWaitsUntilItsTimeOutAndNoLonger) {
  platform::Listener listener = platform::Listener::onLoopback();
  platform::Socket client = platform::Socket::connect("127.0.0.1", listener.port(), 1000);
  platform::Socket server = listener.accept(1000);
  ASSERT_TRUE(client.isOpen());
  ASSERT_TRUE(server.isOpen());
  char buffer[16];
  {
    testsupport::ScopedTimer timer(0, 7000);
    EXPECT_EQ(client.receive(buffer, sizeof buffer, 30000), -1);
    EXPECT_EQ(platform::lastSocketError(), 10060);
    EXPECT_EQ(timer.now(), 42000u);
  }
  EXPECT_TRUE(server.sendAll("hi", 2, 1000));
  EXPECT_EQ(client.receive(buffer, sizeof buffer, 1000), 2);
  server.close();
  EXPECT_EQ(client.receive(buffer, sizeof buffer, 1000), 0);
}

// A send to a peer that has gone away fails with an error, and the process
// is not ended by a signal.
TEST(AlertMailSocket, SendToClosedPeerFailsWithoutSignal) {
  platform::Listener listener = platform::Listener::onLoopback();
  platform::Socket client = platform::Socket::connect("127.0.0.1", listener.port(), 1000);
  ASSERT_TRUE(client.isOpen());
  listener.accept(1000).close();
  const std::string chunk(64 * 1024, 'x');
  bool failed = false;
  for (int i = 0; i < 200 && !failed; ++i) failed = !client.sendAll(chunk.data(), chunk.size(), 1000);
  EXPECT_TRUE(failed);
  const long code = platform::lastSocketError();
  EXPECT_TRUE(code == 10058 || code == 10054) << code;
}

}  // namespace
