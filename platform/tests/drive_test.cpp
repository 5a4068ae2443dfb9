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
  void TearDown() override {
    ::unsetenv("VAULT_DRIVE_S");
    ::unsetenv("VAULT_DRIVE_C");
    platform::setDiskSpaceQueryForTesting({});
  }
};

TEST_F(PlatformDrive, LettersMapThroughTheEnvironmentAndCDefaultsToRoot) {
  EXPECT_EQ(platform::driveRoot('C').value(), "/");
  EXPECT_EQ(platform::driveRoot('c').value(), "/");
  EXPECT_FALSE(platform::driveRoot('S').has_value());
  EXPECT_FALSE(platform::driveRoot('1').has_value());
  ::setenv("VAULT_DRIVE_S", dir_.path().c_str(), 1);
  EXPECT_EQ(platform::driveRoot('s').value(), dir_.path());
  ::setenv("VAULT_DRIVE_C", dir_.path().c_str(), 1);
  EXPECT_EQ(platform::driveRoot('C').value(), dir_.path());
}

TEST_F(PlatformDrive, MakingADriveCurrentChangesTheDirectory) {
  auto before = platform::currentDirectory().value();
  EXPECT_FALSE(platform::setCurrentDrive('Q'));
  ::setenv("VAULT_DRIVE_S", dir_.path().c_str(), 1);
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

  platform::setDiskSpaceQueryForTesting([](const std::string&, platform::DiskSpace& s) {
    s = {1000, 5000, 1200};
    return true;
  });
  ASSERT_TRUE(platform::diskSpace("/", space));
  EXPECT_EQ(space.freeToCaller, 1000u);
  EXPECT_EQ(space.total, 5000u);
}

TEST(PlatformSystem, UserAndHostAreKnown) {
  EXPECT_FALSE(platform::userName().empty());
  EXPECT_FALSE(platform::hostName().empty());
  EXPECT_EQ(platform::environmentValue("VAULT_SURELY_UNSET_SETTING"), "");
}

}  // namespace
