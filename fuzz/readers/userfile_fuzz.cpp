// um.dat in memory, as both of its readers take it: the user names of the
// whole file (lockedlist, monthtally), and the HU and UU records through the
// older record reader (the rights programs). Every name given is a name
// field of the input, at most 33 characters and without a NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/readers/fuzzsupport.h"
#include "nameresolve/olderinfocode.h"
#include "nameresolve/olderreader.h"
#include "recordlib/recordlayouts.h"
#include "recordlib/userscan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzreaders::TargetRun run(data, size);
  const std::string_view file = run.input();

  const recordlib::UserScan scan = recordlib::scanUserBytes(file);
  fuzzreaders::require(scan.size == file.size(), "a scan measured another length");
  if (scan.end == recordlib::UserScanEnd::Read) {
    fuzzreaders::require(!file.empty() || scan.names.empty(), "users in an empty file");
    for (const std::string& name : scan.names)
      fuzzreaders::require(name.size() <= recordlib::uu::logonNameWidth && name.find('\0') == std::string::npos &&
                               file.find(name) != std::string_view::npos,
                           "a user name that is no name field of the file");
  } else {
    fuzzreaders::require(scan.end == recordlib::UserScanEnd::NoRecords && scan.names.empty(),
                         "a scan of bytes that failed otherwise than on its records");
  }

  {
    const std::string path = "fuzz/um.dat";
    recordlib::RecordStream stream;
    fuzzreaders::openInMemory(stream, file, path);
    nameresolve::resetInfoCode();
    std::uint32_t offset = static_cast<std::uint32_t>(recordlib::userFileHeaderSize);
    const recordlib::RecordView header = nameresolve::getXX(stream, path, offset);
    const std::optional<std::uint16_t> count = header.empty() ? std::nullopt : recordlib::huUserCount(header);
    for (unsigned user = 0; count && user < *count; ++user) {
      nameresolve::resetInfoCode();
      const std::uint32_t at = offset;
      const recordlib::RecordView record = nameresolve::getXX(stream, path, offset);
      if (record.empty()) break;
      fuzzreaders::require(offset > at && fuzzreaders::holdsBytesAt(file, at, record.data(), record.size()),
                           "a user record that is not the file's bytes at its offset");
      const std::optional<recordlib::UURecord> uu = recordlib::readUURecord(record);
      if (!uu) {
        fuzzreaders::require(record.size() < recordlib::uu::minimumLength, "a whole user record not decoded");
        continue;
      }
      // A name without its NUL fills its whole field.
      fuzzreaders::require(uu->logonName.size() <= recordlib::uu::logonNameWidth &&
                               uu->logonName.find('\0') == std::string::npos,
                           "a logon name beyond its field");
    }
  }
  nameresolve::resetInfoCode();
  return 0;
}
