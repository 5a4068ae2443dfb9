/*
 * Tests the subdirectory search and the last-error text against real temporary directories. A
 * search starts with findFirstSubdirectory, which fills a caller-owned record, and goes on with
 * findNextSubdirectory, which refills the same record until it returns false. An unopened search
 * stands for every way of having no first match: an empty directory, one with only files, a
 * missing one or a refused one. The entry filter is also checked on its own, with hand-built
 * records that need no disk.
 */
#include "winutils/subdirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "tools/testsupport/testsupport.h"
#include "winutils/lasterror.h"

namespace {

using platform::DirectoryEntry;
using platform::EntryKind;

class WinutilsSubdirectory : public testsupport::TempDirTest {
 protected:
  // The names the search stops on, in order.
  std::vector<std::string> walk(const std::string& directory) {
    std::vector<std::string> names;
    DirectoryEntry findData;
    // The record holds a result only if the search is open, so isOpen() decides whether the loop
    // runs at all. A directory that cannot be opened therefore gives an empty list, just like one
    // without subdirectories.
    platform::DirectorySearch search = winutils::findFirstSubdirectory(directory, findData);
    for (bool found = search.isOpen(); found; found = winutils::findNextSubdirectory(search, findData))
      names.push_back(findData.name);
    return names;
  }
};

struct EntryCase {
  EntryKind kind;
  const char* name;
  bool subdirectory;
};

class WinutilsSubdirectoryEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(WinutilsSubdirectoryEntry, OnlyDirectoriesWhoseNamesDoNotBeginWithADot) {
  DirectoryEntry entry;
  entry.kind = GetParam().kind;
  entry.name = GetParam().name;
  EXPECT_EQ(winutils::isSubdirectoryEntry(entry), GetParam().subdirectory);
}

// Both conditions must hold: "logs" passes as a directory but fails as a file, symlink or other
// kind, and ".cache" fails although it is a directory.
INSTANTIATE_TEST_SUITE_P(Table, WinutilsSubdirectoryEntry,
                         ::testing::Values(EntryCase{EntryKind::Directory, "logs", true},
                                           EntryCase{EntryKind::Directory, "$Sys", true},
                                           EntryCase{EntryKind::Directory, ".", false},
                                           EntryCase{EntryKind::Directory, "..", false},
                                           EntryCase{EntryKind::Directory, ".cache", false},
                                           EntryCase{EntryKind::File, "logs", false},
                                           EntryCase{EntryKind::Symlink, "logs", false},
                                           EntryCase{EntryKind::Other, "logs", false}));

TEST_F(WinutilsSubdirectory, DirectoryOfFilesOnlyGivesNoSearch) {
  testsupport::writeFile(path("a.txt"), "1");
  testsupport::writeFile(path("b.txt"), "22");
  DirectoryEntry findData;
  platform::DirectorySearch search = winutils::findFirstSubdirectory(dir_.path(), findData);
  EXPECT_FALSE(search.isOpen());
}

TEST_F(WinutilsSubdirectory, EmptyDirectoryGivesNoSearch) {
  DirectoryEntry findData;
  EXPECT_FALSE(winutils::findFirstSubdirectory(dir_.path(), findData).isOpen());
}

TEST_F(WinutilsSubdirectory, FirstSubdirectoryAfterFilesIsFound) {
  testsupport::writeFile(path("a.txt"), "1");
  testsupport::writeFile(path("b.txt"), "22");
  testsupport::makeDirectories(path("c"));
  DirectoryEntry findData;
  platform::DirectorySearch search = winutils::findFirstSubdirectory(dir_.path(), findData);
  ASSERT_TRUE(search.isOpen());
  EXPECT_EQ(findData.name, "c");
  EXPECT_EQ(findData.kind, EntryKind::Directory);
  EXPECT_FALSE(winutils::findNextSubdirectory(search, findData));
  // Running out of matches leaves the search open, so a loop must end on the result of
  // findNextSubdirectory, not on isOpen().
  EXPECT_TRUE(search.isOpen());
}

TEST_F(WinutilsSubdirectory, DotDirectoriesFilesAndLinksAreNeverReturned) {
  testsupport::makeDirectories(path(".git"));
  testsupport::makeDirectories(path("Alpha"));
  testsupport::makeDirectories(path("beta"));
  testsupport::writeFile(path("gamma"), "file");
  // The link's target is a directory, so this entry would show up if links were followed when
  // judging the kind.
  std::filesystem::create_directory_symlink(path("Alpha"), path("link"));
  testsupport::makeDirectories(path("zeta"));
  EXPECT_EQ(walk(dir_.path()), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
}

TEST_F(WinutilsSubdirectory, MissingOrRefusedDirectoryGivesNoSearch) {
  EXPECT_TRUE(walk(path("missing")).empty());

  // The inner directory would be listed if the open succeeded, so an empty result can only come
  // from the refusal. It is created before the fault is set.
  testsupport::makeDirectories(path("refused/inner"));
  platform::ScopedFault refuse(testsupport::failEvery(platform::SysOp::DirectoryOpen, platform::err::accessDenied));
  EXPECT_TRUE(walk(path("refused")).empty());
}

TEST_F(WinutilsSubdirectory, NestedSearchWithTheSameRecordKeepsTheOuterPlace) {
  for (const char* d : {"a/a1", "a/a2", "b/b1", "c"}) testsupport::makeDirectories(path(d));
  std::vector<std::string> outer, inner;
  DirectoryEntry findData;
  platform::DirectorySearch search = winutils::findFirstSubdirectory(dir_.path(), findData);
  for (bool found = search.isOpen(); found; found = winutils::findNextSubdirectory(search, findData)) {
    // Copied because the nested search overwrites findData.
    std::string name = findData.name;
    outer.push_back(name);
    // The outer position must live in search, not in the record, or the outer loop would lose its
    // place after "a". For "c" the nested search is not open and adds nothing to inner.
    platform::DirectorySearch nested = winutils::findFirstSubdirectory(path(name), findData);
    for (bool more = nested.isOpen(); more; more = winutils::findNextSubdirectory(nested, findData))
      inner.push_back(findData.name);
  }
  EXPECT_EQ(outer, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(inner, (std::vector<std::string>{"a1", "a2", "b1"}));
}

TEST_F(WinutilsSubdirectory, LastErrorTextAfterAFailedChangeOfDirectory) {
  // Stops the test if the change succeeds, since the error text below depends on this failure.
  ASSERT_FALSE(platform::changeDirectory(path("missing")));
  EXPECT_EQ(winutils::formatLastError("Main"), "Main GetLastError=[2] No such file or directory\n");
}

TEST_F(WinutilsSubdirectory, LastErrorTextForACodeWithoutSystemText) {
  platform::setLastError(123456);
  EXPECT_EQ(winutils::formatLastError("GetFreeDiskSpaceEx"),
            "GetFreeDiskSpaceEx GetLastError=[123456] Unknown error 123456\n");
}

}  // namespace
