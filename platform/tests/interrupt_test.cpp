#include "platform/interrupt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <string>

#include "tools/testsupport/testsupport.h"

namespace {

// How an aborted program ends: by its signal on POSIX, with the runtime's
// exit code 3 on Windows.
#ifdef _WIN32
const auto kAborted = ::testing::ExitedWithCode(3);
#else
const auto kAborted = ::testing::KilledBySignal(SIGABRT);
#endif

// A program that ends on std::terminate (an exception nothing catches, a
// failed noexcept) removes the files it guards before it aborts.
TEST(RemoveOnInterruptDeathTest, TerminateRemovesTheGuardedFile) {
  testsupport::TempDir dir;
  const std::string secret = dir / "secret.bat";
  testsupport::writeFile(secret, "ss history -Ybob,tulips\n");
  EXPECT_EXIT(
      {
        platform::RemoveOnInterrupt guard(secret);
        std::terminate();
      },
      kAborted, "");
  EXPECT_FALSE(testsupport::pathExists(secret));
}

}  // namespace
