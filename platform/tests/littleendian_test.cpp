/*
 * Checks that fixed-width integers are stored lowest byte first at a given offset of a string, and
 * that a read reaching past the end throws.
 */
#include "platform/littleendian.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(PlatformLittleEndian, FieldsKeepTheirByteOrderAndGrowTheText) {
  std::string bytes;
  // Starting from an empty string, the write at offset 2 zero-fills bytes 0 and 1.
  platform::putU32(bytes, 2, 0x11223344u);
  platform::putU16(bytes, 6, 0xA1B2u);
  EXPECT_EQ(bytes, std::string("\0\0\x44\x33\x22\x11\xB2\xA1", 8));
  EXPECT_EQ(platform::getU32(bytes, 2), 0x11223344u);
  EXPECT_EQ(platform::getU16(bytes, 6), 0xA1B2u);
  EXPECT_EQ(platform::getU32(reinterpret_cast<const unsigned char*>(bytes.data()) + 4), 0xA1B21122u);
}

TEST(PlatformLittleEndian, AFieldBeyondTheBytesIsNotRead) {
  const std::string bytes("\x01\x02\x03", 3);
  EXPECT_EQ(platform::getU16(bytes, 1), 0x0302u);
  EXPECT_THROW(platform::getU16(bytes, 2), std::out_of_range);
  EXPECT_THROW(platform::getU32(bytes, 0), std::out_of_range);
  // The largest offset plus 4 wraps to 3, exactly the size here, so a bounds check that adds first
  // would let it through.
  EXPECT_THROW(platform::getU32(bytes, static_cast<std::size_t>(-1)), std::out_of_range);
}

}  // namespace
