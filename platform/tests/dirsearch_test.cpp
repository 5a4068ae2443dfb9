/*
 * Lists small directories through DirectorySearch and checks what comes back. The tests build a
 * tree in a temporary directory, open a search on it and call next() until it returns false. Where
 * entries are expected, each becomes one "name:kind:size" text and the whole list is compared at
 * once, so a wrong order, a wrong kind or an additional entry such as "." fails the test. The
 * tests that need symbolic links are skipped on Windows.
 */
#include "platform/dirsearch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/error.h"
#include "tools/testsupport/testsupport.h"

namespace {

using platform::DirectoryEntry;
using platform::DirectorySearch;
using platform::EntryKind;

class PlatformDirectorySearch : public testsupport::TempDirTest {};

TEST_F(PlatformDirectorySearch, EntriesComeInUpperCasedNameOrderWithTheirKinds) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test, so on Windows the rest of the body is compiled but not run.
  GTEST_SKIP() << "needs symbolic links (POSIX only)";
#endif
  testsupport::writeFile(path("b.txt"), "12345");
  testsupport::writeFile(path("A.txt"), "");
  testsupport::makeDirectories(path("c"));
  testsupport::makeDirectories(path(".hidden"));
  std::filesystem::create_symlink(path("b.txt"), path("a-link"));

  DirectorySearch search = DirectorySearch::open(dir_.path());
  ASSERT_TRUE(search.isOpen());
  std::vector<std::string> seen;
  DirectoryEntry e;
  while (search.next(e)) {
    std::string kind = e.kind == EntryKind::File        ? "file"
                       : e.kind == EntryKind::Directory ? "dir"
                       : e.kind == EntryKind::Symlink   ? "link"
                                                        : "other";
    seen.push_back(e.name + ":" + kind + ":" + std::to_string(e.size));
  }
  // Compared in upper case, "A-LINK" comes before "A.TXT" because '-' (0x2D) is below '.' (0x2E).
  // Plain byte order would put "A.txt" first, as 'A' is below 'a'. The link has size 0 although
  // its target holds 5 bytes.
  EXPECT_EQ(seen, (std::vector<std::string>{".hidden:dir:0", "a-link:link:0", "A.txt:file:0", "b.txt:file:5",
                                            "c:dir:0"}));
}

// The same order and kinds without a link, on every system.
TEST_F(PlatformDirectorySearch, FilesAndDirectoriesComeInUpperCasedNameOrder) {
  testsupport::writeFile(path("b.txt"), "12345");
  testsupport::writeFile(path("A.txt"), "");
  testsupport::writeFile(path("a_b"), "1");
  testsupport::makeDirectories(path("c"));
  testsupport::makeDirectories(path(".hidden"));

  DirectorySearch search = DirectorySearch::open(dir_.path());
  ASSERT_TRUE(search.isOpen());
  std::vector<std::string> seen;
  DirectoryEntry e;
  while (search.next(e)) {
    std::string kind = e.kind == EntryKind::File ? "file" : e.kind == EntryKind::Directory ? "dir" : "other";
    seen.push_back(e.name + ":" + kind + ":" + std::to_string(e.size));
  }
  // "A.TXT" comes before "A_B" because '.' (0x2E) is below '_' (0x5F). Directories are mixed in
  // with the files by name and have size 0.
  EXPECT_EQ(seen, (std::vector<std::string>{".hidden:dir:0", "A.txt:file:0", "a_b:file:1", "b.txt:file:5",
                                            "c:dir:0"}));
}

// A link to a directory is a link, not a directory to descend into; a
// link that points nowhere is listed all the same.
TEST_F(PlatformDirectorySearch, LinksToDirectoriesAreNotFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "needs symbolic links (POSIX only)";
#endif
  testsupport::makeDirectories(path("real"));
  testsupport::writeFile(path("real/inside.txt"), "abc");
  std::filesystem::create_directory_symlink(path("real"), path("dir-link"));
  // "gone" is never created, so the link has no target whose kind or size could be looked up.
  std::filesystem::create_symlink(path("gone"), path("dangling"));

  DirectorySearch search = DirectorySearch::open(dir_.path());
  ASSERT_TRUE(search.isOpen());
  std::vector<std::string> seen;
  DirectoryEntry e;
  while (search.next(e)) seen.push_back(e.name + ":" + std::to_string(static_cast<int>(e.kind)) + ":" + std::to_string(e.size));
  // The expected numbers are taken from the enumeration itself, so reordering its values does not
  // break the test. "inside.txt" must not appear, neither under "real" nor through the link.
  const std::string link = std::to_string(static_cast<int>(EntryKind::Symlink));
  const std::string dir = std::to_string(static_cast<int>(EntryKind::Directory));
  EXPECT_EQ(seen, (std::vector<std::string>{"dangling:" + link + ":0", "dir-link:" + link + ":0", "real:" + dir + ":0"}));
}

TEST_F(PlatformDirectorySearch, MissingDirectoryDoesNotOpen) {
  DirectorySearch search = DirectorySearch::open(path("missing"));
  EXPECT_FALSE(search.isOpen());
  // The error is asked for right after the open, before another call can record a different one.
  // next() may still be called on a search that did not open and simply returns false.
  EXPECT_EQ(platform::lastErrorKind(), platform::err::notFound);
  DirectoryEntry e;
  EXPECT_FALSE(search.next(e));
}

TEST_F(PlatformDirectorySearch, EmptyDirectoryOpensWithNoEntries) {
  DirectorySearch search = DirectorySearch::open(dir_.path());
  // next() returns false for an empty directory just as for a missing one, so isOpen() is what
  // tells the two apart.
  ASSERT_TRUE(search.isOpen());
  DirectoryEntry e;
  EXPECT_FALSE(search.next(e));
}

}  // namespace
