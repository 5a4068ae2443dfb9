/*
 * Exercises a file mapping through its whole life: open the file, map a view, change bytes through
 * it, unmap, resize and close. Real files in a temporary directory show what reached the disk, and
 * scoped fault hooks make the map and unmap steps fail on demand. The view and the open file are
 * separate states, so one can end while the other lasts.
 */
#include "platform/mapping.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/error.h"
#include "platform/faults.h"
#include "tools/testsupport/testsupport.h"

namespace {

using platform::MapAccess;
using platform::MappedFile;

class PlatformMapping : public testsupport::TempDirTest {};

TEST_F(PlatformMapping, ReadWriteViewIsWrittenBackAndTheFileCutAtClose) {
  testsupport::writeFile(path("m"), std::string(21091, 'x'));
  {
    MappedFile m;
    ASSERT_TRUE(m.open(path("m"), MapAccess::ReadWrite));
    ASSERT_EQ(m.fileSize().value(), 21091u);
    ASSERT_TRUE(m.map(21091));
    EXPECT_EQ(m.mappedSize(), 21091u);
    std::memcpy(m.data(), "HEAD", 4);
    ASSERT_TRUE(m.flush());
    ASSERT_TRUE(m.unmap());
    // The view has to be gone before the cut: Windows refuses to shorten a file with a mapped
    // section, and on POSIX touching pages past the new end raises a signal.
    ASSERT_TRUE(m.setFileSize(10));
    ASSERT_TRUE(m.closeFile());
  }
  EXPECT_EQ(testsupport::readFile(path("m")), "HEADxxxxxx");
}

TEST_F(PlatformMapping, MappingMoreThanTheFileHoldsGrowsIt) {
  testsupport::writeFile(path("m"), "ab");
  MappedFile m;
  ASSERT_TRUE(m.open(path("m"), MapAccess::ReadWrite));
  ASSERT_TRUE(m.map(4096));
  // Offset 4095 is the last byte of the view, far past the 2 bytes the file held, so it survives
  // only if the file itself grew to 4096.
  m.data()[4095] = 'z';
  ASSERT_TRUE(m.unmap());
  ASSERT_TRUE(m.closeFile());
  std::string contents = testsupport::readFile(path("m"));
  ASSERT_EQ(contents.size(), 4096u);
  EXPECT_EQ(contents.substr(0, 2), "ab");
  EXPECT_EQ(contents.back(), 'z');
}

TEST_F(PlatformMapping, ReadOnlyViewSeesTheFile) {
  testsupport::writeFile(path("m"), "contents");
  MappedFile m;
  ASSERT_TRUE(m.open(path("m"), MapAccess::ReadOnly));
  ASSERT_TRUE(m.map(8));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()), 8), "contents");
}

TEST_F(PlatformMapping, FailuresAreReportedWithTheirErrors) {
  MappedFile missing;
  EXPECT_FALSE(missing.open(path("missing"), MapAccess::ReadWrite));
  EXPECT_EQ(platform::lastErrorKind(), platform::err::notFound);

  testsupport::writeFile(path("m"), "abc");
  MappedFile m;
  ASSERT_TRUE(m.open(path("m"), MapAccess::ReadWrite));
  EXPECT_FALSE(m.map(0));
  EXPECT_EQ(platform::lastErrorKind(), platform::err::invalid);
  {
    platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Map, platform::err::io));
    EXPECT_FALSE(m.map(3));
    EXPECT_EQ(platform::lastErrorKind(), platform::err::io);
  }
  // A failed map leaves the file open, so the same object can map again once the hook is gone.
  ASSERT_TRUE(m.map(3));
  platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Unmap, platform::err::invalid));
  EXPECT_FALSE(m.unmap());
  EXPECT_FALSE(m.isMapped());   // the view is gone all the same
  // The hook still fails every unmap here, so success shows that without a view no unmap is
  // attempted.
  EXPECT_TRUE(m.unmap());       // and a second unmap does nothing
}

}  // namespace
