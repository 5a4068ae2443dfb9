#include "platform/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/socket.h"

namespace {

TEST(PlatformError, LastErrorTextKeepsItsLabel) {
  const int notFound = platform::nativeErrorNumber(platform::err::notFound);
  platform::setLastError(platform::err::notFound);
  EXPECT_EQ(platform::lastErrorText(),
            "GetLastError=[" + std::to_string(notFound) + "] " + platform::systemErrorText(notFound));
  EXPECT_FALSE(platform::systemErrorText(notFound).empty());
  EXPECT_NE(platform::systemErrorText(notFound).back(), '\n');
}

// The system's texts come without their line end or trailing blank, for
// file errors and socket codes alike; a number the system has no text for
// gets a text of its own.
TEST(PlatformError, SystemTextsHaveNoLineEnd) {
  for (platform::ErrorKind kind : {platform::err::notFound, platform::err::accessDenied, platform::err::noSpace,
                                   platform::err::connectionRefused, platform::err::timedOut}) {
    const std::string text = platform::systemErrorText(platform::nativeErrorNumber(kind));
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n') << text;
    EXPECT_NE(text.back(), '\r') << text;
    EXPECT_NE(text.back(), ' ') << text;
  }
#ifdef _WIN32
  EXPECT_EQ(platform::systemErrorText(0x3FFFFF00), "Unknown error 1073741568");
#endif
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
  EXPECT_EQ(platform::lastSocketError(), platform::windowsSocketErrorNumber(e.native));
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

// A saved record put back is the error it was, a resolver failure's code
// with it; the same record made anew by another failure is not.
TEST(PlatformError, RestoredResolverFailureKeepsItsSocketCode) {
  platform::setLastSocketError(11004);
  const platform::SystemError saved = platform::lastSystemError();
  platform::setLastError(platform::err::timedOut);
  platform::restoreLastError(saved);
  EXPECT_EQ(platform::lastSocketError(), 11004);
  EXPECT_EQ(platform::lastError(), 0);
  platform::setLastUnnumberedError();
  EXPECT_EQ(platform::lastSocketError(), -1);
  EXPECT_EQ(platform::lastErrorKind(), platform::err::other);
}

#ifdef _WIN32
// Windows error numbers, and the C runtime's errno numbers they stand for;
// a socket code is a native number of its own.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformErrorMapping,
                         ::testing::Values(MapCase{2, 2, -1, platform::err::notFound},            // file not found
                                           MapCase{3, 2, -1, platform::err::notFound},            // path not found
                                           MapCase{5, 13, -1, platform::err::accessDenied},       // access denied
                                           MapCase{32, 13, -1, platform::err::accessDenied},      // sharing violation
                                           MapCase{33, 13, -1, platform::err::accessDenied},      // lock violation
                                           MapCase{80, 17, -1, platform::err::exists},            // file exists
                                           MapCase{183, 17, -1, platform::err::exists},           // already exists
                                           MapCase{17, 18, -1, platform::err::crossDevice},       // not same device
                                           MapCase{112, 28, -1, platform::err::noSpace},          // disk full
                                           MapCase{4, 24, -1, platform::err::tooManyOpenFiles},   // too many open
                                           MapCase{10061, -1, 10061, platform::err::connectionRefused},
                                           MapCase{10060, -1, 10060, platform::err::timedOut},
                                           MapCase{10054, -1, 10054, platform::err::connectionReset},
                                           MapCase{10058, -1, 10058, platform::err::connectionShutDown},
                                           MapCase{10065, -1, 10065, platform::ErrorKind::other},
                                           MapCase{1460, -1, -1, platform::ErrorKind::other},     // time-out of a wait
                                           MapCase{0, -1, -1, platform::ErrorKind::none}));
#else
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
#endif

}  // namespace
