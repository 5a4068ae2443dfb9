#include "platform/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/socket.h"

namespace {

TEST(PlatformError, LastErrorTextKeepsItsLabel) {
  platform::setLastError(platform::err::notFound);
  EXPECT_EQ(platform::lastErrorText(),
            "GetLastError=[" + std::to_string(ENOENT) + "] " + platform::systemErrorText(ENOENT));
  EXPECT_FALSE(platform::systemErrorText(ENOENT).empty());
  EXPECT_NE(platform::systemErrorText(ENOENT).back(), '\n');
}

struct MapCase {
  int native;
  long windowsErrno;
  long windowsSocket;
};

class PlatformErrorMapping : public ::testing::TestWithParam<MapCase> {};

TEST_P(PlatformErrorMapping, MapsBySymbol) {
  EXPECT_EQ(platform::windowsErrnoNumber(GetParam().native), GetParam().windowsErrno);
  EXPECT_EQ(platform::windowsSocketErrorNumber(GetParam().native), GetParam().windowsSocket);
}

// The record holds the native number and both translations from the moment
// the error is recorded.
TEST_P(PlatformErrorMapping, RecordHoldsTheNativeNumberAndItsTranslations) {
  platform::setLastError(GetParam().native);
  const platform::SystemError e = platform::lastSystemError();
  EXPECT_EQ(e.native, GetParam().native);
  EXPECT_EQ(e.runtimeNumber, GetParam().windowsErrno);
  EXPECT_EQ(e.socketNumber, GetParam().windowsSocket);
  EXPECT_EQ(platform::lastError(), GetParam().native);
  EXPECT_EQ(platform::lastSocketError(), GetParam().windowsSocket);
}

// A resolver failure has a socket code and no native number; the next
// recorded error replaces it whole.
TEST(PlatformError, ResolverFailureIsASocketCodeOfItsOwn) {
  platform::setLastSocketError(11001);
  EXPECT_EQ(platform::lastError(), 0);
  EXPECT_EQ(platform::lastSocketError(), 11001);
  EXPECT_EQ(platform::lastSystemError().runtimeNumber, -1);
  platform::setLastError(platform::err::connectionRefused);
  EXPECT_EQ(platform::lastSocketError(), 10061);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlatformErrorMapping,
                         ::testing::Values(MapCase{ENOENT, 2, -1}, MapCase{EACCES, 13, 10013},
                                           MapCase{EEXIST, 17, -1}, MapCase{EXDEV, 18, -1},
                                           MapCase{ENOSPC, 28, -1}, MapCase{EDEADLK, 36, -1},
                                           MapCase{ECONNREFUSED, -1, 10061}, MapCase{ETIMEDOUT, -1, 10060},
                                           MapCase{ECONNRESET, -1, 10054}, MapCase{EHOSTUNREACH, -1, 10065},
                                           MapCase{EINTR, 4, 10004}, MapCase{0, -1, -1}));

}  // namespace
