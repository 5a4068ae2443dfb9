/*
 * Checks how drive letters lead to directories, how a drive is made current, how free space is
 * reported, and what the system layer says of the environment, the user, the host and the running
 * program. On POSIX systems a letter is mapped by the variable VAULT_DRIVE_ and that letter, on
 * Windows by the system. The variables, the current directory and the disk space query belong to
 * the whole process: the fixture clears the variables and the query after each of its tests, and a
 * test that changes the directory goes back itself.
 */
#include "platform/drive.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/system.h"
#include "tools/testsupport/testsupport.h"

namespace {

class PlatformDrive : public testsupport::TempDirTest {
 protected:
  // Runs after a failed assertion too, so no setting reaches the next test. An empty value removes
  // a variable, which leaves S without a root and lets C fall back to "/".
  void TearDown() override {
    platform::setEnvironmentValue("VAULT_DRIVE_S", "");
    platform::setEnvironmentValue("VAULT_DRIVE_C", "");
    platform::setDiskSpaceQueryForTesting({});
  }
};

TEST_F(PlatformDrive, LettersMapThroughTheEnvironmentAndCDefaultsToRoot) {
#ifdef _WIN32
  GTEST_SKIP() << "needs drive letters named by VAULT_DRIVE_X (POSIX only)";
#endif
  // The default of C has to be checked before VAULT_DRIVE_C is set below, because the setting
  // takes precedence over it.
  EXPECT_EQ(platform::driveRoot('C').value(), "/");
  EXPECT_EQ(platform::driveRoot('c').value(), "/");
  EXPECT_FALSE(platform::driveRoot('S').has_value());
  EXPECT_FALSE(platform::driveRoot('1').has_value());
  ASSERT_TRUE(platform::setEnvironmentValue("VAULT_DRIVE_S", dir_.path()));
  EXPECT_EQ(platform::driveRoot('s').value(), dir_.path());
  ASSERT_TRUE(platform::setEnvironmentValue("VAULT_DRIVE_C", dir_.path()));
  EXPECT_EQ(platform::driveRoot('C').value(), dir_.path());
}

TEST_F(PlatformDrive, MakingADriveCurrentChangesTheDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "needs drive letters named by VAULT_DRIVE_X (POSIX only)";
#endif
  auto before = platform::currentDirectory().value();
  // This test maps only S, so Q has no root and is refused.
  EXPECT_FALSE(platform::setCurrentDrive('Q'));
  ASSERT_TRUE(platform::setEnvironmentValue("VAULT_DRIVE_S", dir_.path()));
  ASSERT_TRUE(platform::setCurrentDrive('S'));
  EXPECT_EQ(platform::currentDrive(), 'S');
  ASSERT_TRUE(platform::changeDirectory(before));
}

TEST_F(PlatformDrive, FreeSpaceOfARealFileSystemAndThroughTheSeam) {
  platform::DiskSpace space;
  ASSERT_TRUE(platform::diskSpace(dir_.path(), space));
  EXPECT_GT(space.total, 0u);
  EXPECT_LE(space.freeToCaller, space.total);
  EXPECT_FALSE(platform::diskSpace(path("missing"), space));
  EXPECT_EQ(platform::lastErrorKind(), platform::err::notFound);

  // The substitute answers for every path from here on, so the real queries have to come first.
  // Its values are the caller's free space, 1000, and the total, 5000, followed by a third that is
  // not checked here.
  platform::setDiskSpaceQueryForTesting([](const std::string&, platform::DiskSpace& s) {
    s = {1000, 5000, 1200};
    return true;
  });
  ASSERT_TRUE(platform::diskSpace("/", space));
  EXPECT_EQ(space.freeToCaller, 1000u);
  EXPECT_EQ(space.total, 5000u);
}

#ifdef _WIN32
// The system's own drive letters: the drive that holds a directory is a
// letter whose root is "X:\\", and making it current moves to that root.
TEST_F(PlatformDrive, TheSystemsLettersNameTheirRoots) {
  const std::string temporary = dir_.path();
  // The length is checked first because the next lines index into the text, and a Windows root
  // such as "C:\" already has three characters.
  ASSERT_GE(temporary.size(), 3u);
  ASSERT_EQ(temporary[1], ':');
  const char letter = platform::upperCase(temporary[0]);
  EXPECT_EQ(platform::driveRoot(letter).value(), std::string(1, letter) + ":\\");
  EXPECT_EQ(platform::driveRoot(platform::lowerCase(letter)).value(), std::string(1, letter) + ":\\");
  EXPECT_FALSE(platform::driveRoot('1').has_value());
  auto before = platform::currentDirectory().value();
  ASSERT_TRUE(platform::setCurrentDrive(letter));
  EXPECT_EQ(platform::currentDirectory().value(), std::string(1, letter) + ":\\");
  EXPECT_EQ(platform::currentDrive(), letter);
  ASSERT_TRUE(platform::changeDirectory(before));
  // Looks from Z downwards for the first letter without a root and checks that it is refused and
  // the directory stays as it was. The earlier return to the starting directory is needed for that
  // comparison. If all 26 letters are mapped, nothing is checked.
  for (char unmapped = 'Z'; unmapped >= 'A'; --unmapped) {
    if (platform::driveRoot(unmapped)) continue;
    EXPECT_FALSE(platform::setCurrentDrive(unmapped));
    EXPECT_EQ(platform::currentDirectory().value(), before);
    break;
  }
}
#endif

// A setting made by the layer is seen by the layer and by the runtime's
// own lookup, and an empty value removes it.
TEST(PlatformSystem, EnvironmentSettingsRoundTrip) {
  ASSERT_TRUE(platform::setEnvironmentValue("VAULT_TEST_SETTING", "a value"));
  EXPECT_EQ(platform::environmentValue("VAULT_TEST_SETTING"), "a value");
  ASSERT_NE(std::getenv("VAULT_TEST_SETTING"), nullptr);
  EXPECT_STREQ(std::getenv("VAULT_TEST_SETTING"), "a value");
  ASSERT_TRUE(platform::setEnvironmentValue("VAULT_TEST_SETTING", ""));
  EXPECT_EQ(platform::environmentValue("VAULT_TEST_SETTING"), "");
  // environmentValue gives an empty text for an unset variable as well, so only the null pointer
  // from getenv shows that the variable is really gone.
  EXPECT_EQ(std::getenv("VAULT_TEST_SETTING"), nullptr);
}

TEST(PlatformSystem, UserAndHostAreKnown) {
  // The names depend on the machine, so the test can only ask that they are not empty.
  EXPECT_FALSE(platform::userName().empty());
  EXPECT_FALSE(platform::hostName().empty());
  EXPECT_TRUE(platform::fileExists(platform::runningProgramPath()));
  EXPECT_EQ(platform::environmentValue("VAULT_SURELY_UNSET_SETTING"), "");
}

}  // namespace
