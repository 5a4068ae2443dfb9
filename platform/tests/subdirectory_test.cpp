/*
 * Runs the subdirectory search on real temporary directories, and its entry filter on a table of
 * made-up entries. A search is begun by one call, which also fills the caller's record with the
 * first match; each later call either refills that record or reports the end. The tests rely on
 * this order, reading the record only after a successful result. They pin which entries are
 * skipped, what a failed open looks like, and that two searches can share one record.
 */
#include "platform/subdirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/faults.h"
#include "tools/testsupport/testsupport.h"

namespace {

using platform::DirectoryEntry;
using platform::EntryKind;

class PlatformSubdirectory : public testsupport::TempDirTest {
 protected:
  // The names the search stops on, in order.
  std::vector<std::string> walk(const std::string& directory) {
    std::vector<std::string> names;
    DirectoryEntry findData;
    platform::DirectorySearch search = platform::findFirstSubdirectory(directory, findData);
    // The first call has already filled findData, so a name is stored before the next step is
    // asked for. A search that did not open skips the loop, so a missing directory and one without
    // subdirectories both give an empty list.
    for (bool found = search.isOpen(); found; found = platform::findNextSubdirectory(search, findData))
      names.push_back(findData.name);
    return names;
  }
};

struct EntryCase {
  EntryKind kind;
  const char* name;
  bool subdirectory;
};

class PlatformSubdirectoryEntry : public ::testing::TestWithParam<EntryCase> {};

// Kind and name must both pass: "logs" is accepted as a Directory but rejected as a File, Symlink
// or Other. Only a leading dot rules a directory out, so ".cache" fails like "." and "..", while
// "$Sys" passes.
TEST_P(PlatformSubdirectoryEntry, OnlyDirectoriesWhoseNamesDoNotBeginWithADot) {
  DirectoryEntry entry;
  entry.kind = GetParam().kind;
  entry.name = GetParam().name;
  EXPECT_EQ(platform::isSubdirectoryEntry(entry), GetParam().subdirectory);
}

INSTANTIATE_TEST_SUITE_P(Table, PlatformSubdirectoryEntry,
                         ::testing::Values(EntryCase{EntryKind::Directory, "logs", true},
                                           EntryCase{EntryKind::Directory, "$Sys", true},
                                           EntryCase{EntryKind::Directory, ".", false},
                                           EntryCase{EntryKind::Directory, "..", false},
                                           EntryCase{EntryKind::Directory, ".cache", false},
                                           EntryCase{EntryKind::File, "logs", false},
                                           EntryCase{EntryKind::Symlink, "logs", false},
                                           EntryCase{EntryKind::Other, "logs", false}));

TEST_F(PlatformSubdirectory, DirectoryOfFilesOnlyGivesNoSearch) {
  testsupport::writeFile(path("a.txt"), "1");
  testsupport::writeFile(path("b.txt"), "22");
  DirectoryEntry findData;
  platform::DirectorySearch search = platform::findFirstSubdirectory(dir_.path(), findData);
  EXPECT_FALSE(search.isOpen());
}

TEST_F(PlatformSubdirectory, EmptyDirectoryGivesNoSearch) {
  DirectoryEntry findData;
  EXPECT_FALSE(platform::findFirstSubdirectory(dir_.path(), findData).isOpen());
}

TEST_F(PlatformSubdirectory, FirstSubdirectoryAfterFilesIsFound) {
  testsupport::writeFile(path("a.txt"), "1");
  testsupport::writeFile(path("b.txt"), "22");
  testsupport::makeDirectories(path("c"));
  DirectoryEntry findData;
  platform::DirectorySearch search = platform::findFirstSubdirectory(dir_.path(), findData);
  // Stops the test here on failure, since findData is only worth reading once a match was found.
  ASSERT_TRUE(search.isOpen());
  EXPECT_EQ(findData.name, "c");
  EXPECT_EQ(findData.kind, EntryKind::Directory);
  EXPECT_FALSE(platform::findNextSubdirectory(search, findData));
  // Running out of matches leaves the search open. A loop must therefore test the result of each
  // step, as walk does; testing isOpen() each time round would never end.
  EXPECT_TRUE(search.isOpen());
}

TEST_F(PlatformSubdirectory, DotDirectoriesFilesAndLinksAreNeverReturned) {
  testsupport::makeDirectories(path(".git"));
  testsupport::makeDirectories(path("Alpha"));
  testsupport::makeDirectories(path("beta"));
  testsupport::writeFile(path("gamma"), "file");
#ifndef _WIN32
  // Symbolic links need POSIX here; the rest holds on every system.
  std::filesystem::create_directory_symlink(path("Alpha"), path("link"));
#endif
  // By name this one comes after the file and the link, so finding it shows that skipped entries
  // do not end the search.
  testsupport::makeDirectories(path("zeta"));
  EXPECT_EQ(walk(dir_.path()), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
}

TEST_F(PlatformSubdirectory, MissingOrRefusedDirectoryGivesNoSearch) {
  EXPECT_TRUE(walk(path("missing")).empty());

  // The inner directory would be found if the open succeeded, so an empty result can only come
  // from the refusal. It is created before the fault is set, which keeps the setup out of the
  // fault's reach.
  testsupport::makeDirectories(path("refused/inner"));
  platform::ScopedFault refuse(testsupport::failEvery(platform::SysOp::DirectoryOpen, platform::err::accessDenied));
  EXPECT_TRUE(walk(path("refused")).empty());
}

TEST_F(PlatformSubdirectory, NestedSearchWithTheSameRecordKeepsTheOuterPlace) {
  for (const char* d : {"a/a1", "a/a2", "b/b1", "c"}) testsupport::makeDirectories(path(d));
  std::vector<std::string> outer, inner;
  DirectoryEntry findData;
  platform::DirectorySearch search = platform::findFirstSubdirectory(dir_.path(), findData);
  for (bool found = search.isOpen(); found; found = platform::findNextSubdirectory(search, findData)) {
    // Copied because the nested search overwrites findData, and the name is still needed to build
    // the nested path.
    std::string name = findData.name;
    outer.push_back(name);
    // Both searches are open at once and write to the same record. After "a" the record last held
    // "a2", yet the outer step must still give "b", so the place has to be kept in the search
    // itself. "c" is empty, so its nested search does not open and adds nothing to inner.
    platform::DirectorySearch nested = platform::findFirstSubdirectory(path(name), findData);
    for (bool more = nested.isOpen(); more; more = platform::findNextSubdirectory(nested, findData))
      inner.push_back(findData.name);
  }
  EXPECT_EQ(outer, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(inner, (std::vector<std::string>{"a1", "a2", "b1"}));
}

}  // namespace
