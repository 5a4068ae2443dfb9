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
  platform::ErrorKind kind;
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
  EXPECT_EQ(e.kind, GetParam().kind);
  EXPECT_EQ(platform::lastErrorKind(), GetParam().kind);
}

// Every kind the suite names is recorded as a system number that reads back
// as the same kind, with that number's translations.
class PlatformErrorKinds : public ::testing::TestWithParam<platform::ErrorKind> {};

TEST_P(PlatformErrorKinds, RecordedKindReadsBackWithItsNumber) {
  platform::setLastError(GetParam());
  const platform::SystemError e = platform::lastSystemError();
  EXPECT_EQ(e.kind, GetParam());
  EXPECT_NE(e.native, 0);
  EXPECT_EQ(platform::errorKindOf(e.native), GetParam());
  EXPECT_EQ(e.runtimeNumber, platform::windowsErrnoNumber(e.native));
  EXPECT_EQ(e.socketNumber, platform::windowsSocketErrorNumber(e.native));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlatformErrorKinds,
                         ::testing::Values(platform::err::notFound, platform::err::accessDenied, platform::err::exists,
                                           platform::err::noSpace, platform::err::crossDevice, platform::err::invalid,
                                           platform::err::io, platform::err::timedOut,
                                           platform::err::connectionRefused, platform::err::connectionReset,
                                           platform::err::connectionShutDown, platform::err::notRegularFile,
                                           platform::err::tooManyOpenFiles));

TEST(PlatformError, NoErrorIsNoNumber) {
  EXPECT_EQ(platform::nativeErrorNumber(platform::ErrorKind::none), 0);
  EXPECT_EQ(platform::errorKindOf(0), platform::ErrorKind::none);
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
                         ::testing::Values(MapCase{ENOENT, 2, -1, platform::err::notFound},
                                           MapCase{EACCES, 13, 10013, platform::err::accessDenied},
                                           MapCase{EEXIST, 17, -1, platform::err::exists},
                                           MapCase{EXDEV, 18, -1, platform::err::crossDevice},
                                           MapCase{ENOSPC, 28, -1, platform::err::noSpace},
                                           MapCase{EDEADLK, 36, -1, platform::ErrorKind::other},
                                           MapCase{ECONNREFUSED, -1, 10061, platform::err::connectionRefused},
                                           MapCase{ETIMEDOUT, -1, 10060, platform::err::timedOut},
                                           MapCase{ECONNRESET, -1, 10054, platform::err::connectionReset},
                                           MapCase{EHOSTUNREACH, -1, 10065, platform::ErrorKind::other},
                                           MapCase{EINTR, 4, 10004, platform::ErrorKind::other},
                                           MapCase{0, -1, -1, platform::ErrorKind::none}));

}  // namespace
