#include "recordlib/userscan.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "platform/file.h"
#include "platform/littleendian.h"
#include "recordlib/recordlayouts.h"
#include "recordlib/recordstream.h"

namespace recordlib {

std::optional<std::vector<std::string>> userNamesOf(std::string_view bytes) {
  std::vector<std::string> names;
  if (bytes.empty()) return names;   // an empty file holds no users
  const RecordView file(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::size_t at = userFileHeaderSize;
  if (at + recordMarkerSize > bytes.size() || bytes.substr(at + 4, 2) != "HU") return std::nullopt;
  // The count is taken from the bytes after the marker, whatever length the
  // marker gives.
  const std::optional<std::uint16_t> count = huUserCount(file.subspan(at));
  if (!count) return std::nullopt;
  at += recordMarkerSize + platform::getU32(bytes, at);
  for (std::uint32_t i = 0; i < *count; ++i) {
    if (at + recordMarkerSize > bytes.size() || bytes.substr(at + 4, 2) != "UU") return std::nullopt;
    const std::uint32_t dataLength = platform::getU32(bytes, at);
    if (dataLength > bytes.size() - at - recordMarkerSize) return std::nullopt;
    std::optional<std::string> name = uuLogonName(file.subspan(at, recordMarkerSize + dataLength));
    if (!name) return std::nullopt;
    names.push_back(std::move(*name));
    at += recordMarkerSize + dataLength;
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
