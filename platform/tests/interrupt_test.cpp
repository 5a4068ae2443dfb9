#include "platform/interrupt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/path.h"
#include "platform/report.h"
#include "platform/system.h"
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
  // Where the child of a death test runs the test again from its start (on
  // Windows), it guards the file its parent made, named in a setting.
  std::optional<testsupport::TempDir> dir;
  std::string secret = platform::environmentValue("VAULT_TEST_GUARDED_FILE");
  if (secret.empty()) {
    dir.emplace();
    secret = *dir / "secret.bat";
    testsupport::writeFile(secret, "ss history -Ybob,tulips\n");
    platform::setEnvironmentValue("VAULT_TEST_GUARDED_FILE", secret);
  }
  EXPECT_EXIT(
      {
        platform::RemoveOnInterrupt guard(secret);
        std::terminate();
      },
      kAborted, "");
  platform::setEnvironmentValue("VAULT_TEST_GUARDED_FILE", "");
  EXPECT_FALSE(testsupport::pathExists(secret));
}

// An output being written aside when the program ends on std::terminate:
// its temporary goes, and nothing is put under its final name.
TEST(RemoveOnInterruptDeathTest, TerminateRemovesAnOutputsTemporary) {
  // As above: a child that runs the test again from its start writes in
  // the directory its parent made.
  std::optional<testsupport::TempDir> dir;
  std::string directory = platform::environmentValue("VAULT_TEST_OUTPUT_DIRECTORY");
  if (directory.empty()) {
    dir.emplace();
    directory = dir->path();
    platform::setEnvironmentValue("VAULT_TEST_OUTPUT_DIRECTORY", directory);
  }
  const std::string report = platform::joinPath(directory, "report.txt");
  EXPECT_EXIT(
      {
        platform::ReportWriter writer;
        if (writer.open(report) && writer.write("half a report\n") && writer.flush()) std::terminate();
        std::exit(0);
      },
      kAborted, "");
  platform::setEnvironmentValue("VAULT_TEST_OUTPUT_DIRECTORY", "");
  EXPECT_TRUE(std::filesystem::is_empty(directory));
}

}  // namespace
