// The last-error text of the Windows utilities' error messages.
#include "winutils/lasterror.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/file.h"
#include "tools/testsupport/testsupport.h"

namespace {

// The text of error 2 (a missing file or directory) as this system gives it.
const std::string kNotFoundText = testsupport::kPosix ? "No such file or directory" : platform::systemErrorText(2);

class WinutilsLastError : public testsupport::TempDirTest {};

TEST_F(WinutilsLastError, TextAfterAFailedChangeOfDirectory) {
  ASSERT_FALSE(platform::changeDirectory(path("missing")));
  EXPECT_EQ(winutils::formatLastError("Main"), "Main GetLastError=[2] " + kNotFoundText + "\n");
}

TEST_F(WinutilsLastError, TextForACodeWithoutSystemText) {
  platform::setLastError(123456);
  EXPECT_EQ(winutils::formatLastError("GetFreeDiskSpaceEx"),
            "GetFreeDiskSpaceEx GetLastError=[123456] Unknown error 123456\n");
}

}  // namespace
