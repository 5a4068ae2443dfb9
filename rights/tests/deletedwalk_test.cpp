/*
 * Checks rights::isLogicalFileDeleted against a table of paths, comparing the code, the message
 * and, where given, the physical name. The suite writes one database and opens its names.dat
 * before the first case, and all cases share them. Each case runs twice through expectWalk, once
 * without an index and once with an index kept between cases, so both ways must give the same
 * results.
 */
#include "rights/deletedwalk.h"

#include <gtest/gtest.h>

#include <string>

#include "nameresolve/olderreader.h"
#include "nameresolve/physicalnames.h"
#include "nameresolve/tests/walkfixture.h"
#include "tools/testsupport/testsupport.h"

namespace {

struct WalkCase {
  const char* name;
  const char* path;
  int code;
  const char* physical;   // nullptr: not compared
  const char* message;    // @DATA@ is the data directory
};

class RightsDeletedWalk : public ::testing::TestWithParam<WalkCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    nameresolve::testing::writeWalkDatabase(dir_->path());
    ASSERT_TRUE(nameresolve::openNamesDat(dir_->path() + "/names.dat"));
  }
  static void TearDownTestSuite() {
    // Closed before the TempDir is destroyed, since Windows normally refuses to delete an open
    // file.
    nameresolve::closeNamesDat();
    delete dir_;
    dir_ = nullptr;
  }
  static testsupport::TempDir* dir_;
};

testsupport::TempDir* RightsDeletedWalk::dir_ = nullptr;

void expectWalk(const WalkCase& c, const std::string& dir, nameresolve::ChildIndex* index) {
  nameresolve::setDataDirectory(dir);
  // No case expects this value, so a walk that leaves the name untouched fails wherever the name
  // is compared. The cases with an empty expected name thus prove that it is cleared.
  std::string physical = "junk";
  const nameresolve::InfoCodeStatus& status = rights::isLogicalFileDeleted(physical, c.path, index);
  EXPECT_EQ(status.code, c.code);
  std::string message = testsupport::nativePaths(c.message, {"@DATA@"});
  for (std::size_t at = message.find("@DATA@"); at != std::string::npos; at = message.find("@DATA@"))
    message.replace(at, 6, dir);
  EXPECT_EQ(status.message, message);
  if (c.physical != nullptr) {
    EXPECT_EQ(physical, c.physical);
  }
}

// The walk's codes and messages carry its own name; deleted items on the
// path are read through and reported at the end.
TEST_P(RightsDeletedWalk, CodeMessageAndPhysicalName) { expectWalk(GetParam(), dir_->path(), nullptr); }

// The same through one index that every case of the suite shares, so most
// cases are answered from children read for an earlier one.
TEST_P(RightsDeletedWalk, CodeMessageAndPhysicalNameThroughASharedIndex) {
  // Static, so that children read for one case are still there for the next.
  static nameresolve::ChildIndex index;
  static std::string indexedDirectory;
  // Children belong to one database. If the suite is set up again in the same process, as with
  // --gtest_repeat, a new directory path discards those of the old one.
  if (indexedDirectory != dir_->path()) {
    index = {};
    indexedDirectory = dir_->path();
  }
  expectWalk(GetParam(), dir_->path(), &index);
}

// Code 3 is an item deleted itself, 4 one below a deleted project, and 5 both, as for y.c under
// $/Old. Negative codes are failures; -39 shows that a deleted file whose log is gone does not
// count as 3. Each name becomes part of a test name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightsDeletedWalk,
    ::testing::Values(
        WalkCase{"Root", "$", 0, "AAAAAAAA", ""},
        WalkCase{"RootWithSeparator", "$/", 0, "AAAAAAAA", ""},
        WalkCase{"SoundProjectWithBackslashes", "$\\Src\\Lib", 0, "daaaaaaa", ""},
        WalkCase{"Empty", "", -2, "", "isLogicalFileDeleted() ERROR : Invalid logical name supplied"},
        WalkCase{"TwoDollars", "$$/Src", -2, "", "isLogicalFileDeleted() ERROR : Invalid logical name supplied"},
        WalkCase{"BelowDeletedProject", "$/Old/Sub", 4, "vaaaaaaa",
                 "File has been logically deleted. One or more parent projects have been deleted"},
        WalkCase{"DeletedFileWithItsLog", "$/Src/gone.c", 3, "kaaaaaaa", "File has been specifically deleted"},
        WalkCase{"DeletedFileInDeletedProject", "$/Old/Sub/y.c", 5, "waaaaaaa",
                 "File has been both logically and specifically deleted"},
        WalkCase{"DeletedFileWithoutItsLog", "$/Src/purged.c", -39, nullptr,
                 "isLogicalFileDeleted() ERROR : The purged.c project's data file @DATA@/b/baaaaaaa.a indicates "
                 "that purged.c (laaaaaaa) is deleted, but laaaaaaa does not exist"},
        WalkCase{"NotAChild", "$/Nothing", -38, nullptr,
                 "__getJPRecordForChildNameFromPhysical() ERROR : Nothing is not a child of $"},
        WalkCase{"UnknownType", "$/odd.bin", -40, nullptr,
                 "isLogicalFileDeleted() ERROR : Unknown usType=[3] in JP record # [5] in @DATA@/a/aaaaaaaa.a"}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

}  // namespace
