#include "recordlib/userscan.h"

#include <new>
#include <stdexcept>

#include "platform/file.h"
#include "platform/littleendian.h"

namespace recordlib {

namespace {
constexpr std::size_t kHeaderSize = 52;
constexpr std::size_t kMarkerSize = 8;
constexpr std::size_t kLogonNameWidth = 34;
}  // namespace

std::optional<std::vector<std::string>> userNamesOf(std::string_view bytes) {
  std::vector<std::string> names;
  if (bytes.empty()) return names;   // an empty file holds no users
  std::size_t at = kHeaderSize;
  if (at + kMarkerSize + 2 > bytes.size() || bytes.substr(at + 4, 2) != "HU") return std::nullopt;
  const std::uint32_t count = platform::getU16(bytes, at + kMarkerSize);
  at += kMarkerSize + platform::getU32(bytes, at);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + kMarkerSize + kLogonNameWidth > bytes.size() || bytes.substr(at + 4, 2) != "UU") return std::nullopt;
    const std::uint32_t dataLength = platform::getU32(bytes, at);
    if (dataLength < kLogonNameWidth || dataLength > bytes.size() - at - kMarkerSize) return std::nullopt;
    std::string_view name = bytes.substr(at + kMarkerSize, kLogonNameWidth);
    names.emplace_back(name.substr(0, name.find('\0')));
    at += kMarkerSize + dataLength;
  }
  return names;
}

UserScan scanUserFile(const std::string& path) {
  UserScan scan;
  // Only a plain file: a FIFO in its place would hold the run up.
  platform::File file = platform::File::open(path, platform::OpenMode::ReadDatabaseFile);
  if (!file.isOpen()) return scan;
  scan.end = UserScanEnd::NotRead;
  std::optional<std::uint64_t> size = file.size();
  if (!size) return scan;
  scan.size = *size;
  std::string bytes;
  try {
    bytes.resize(static_cast<std::size_t>(scan.size));
  } catch (const std::bad_alloc&) {
    scan.end = UserScanEnd::NoMemory;
    return scan;
  } catch (const std::length_error&) {
    scan.end = UserScanEnd::NoMemory;
    return scan;
  }
  const std::int64_t got = file.read(bytes.data(), bytes.size());
  if (got < 0) return scan;
  bytes.resize(static_cast<std::size_t>(got));   // a short read: the bytes read are scanned
  UserScan read = scanUserBytes(bytes);
  read.size = scan.size;   // the length measured, whatever the read brought
  return read;
}

UserScan scanUserBytes(std::string_view bytes) {
  UserScan scan;
  scan.size = bytes.size();
  std::optional<std::vector<std::string>> names = userNamesOf(bytes);
  if (!names) {
    scan.end = UserScanEnd::NoRecords;
    return scan;
  }
  scan.names = std::move(*names);
  scan.end = UserScanEnd::Read;
  return scan;
}

}  // namespace recordlib
