// The main program's record reader over a log or data file in memory: the
// header check, then every record from the first offset on, as the walks
// read them. Each record returned must be the file's bytes at its offset,
// and the running offset only moves forward.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/readers/fuzzsupport.h"
#include "recordlib/infocode.h"
#include "recordlib/recordlayouts.h"
#include "recordlib/recordreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzreaders::TargetRun run(data, size);
  const fuzzreaders::PlannedFaults& faults = run.faults();
  const std::string_view file = run.input();
  const std::string path = "fuzz/a/aaaaaaaa";
  {
    recordlib::RecordStream stream;
    recordlib::resetInfoCode();
    recordlib::openSSLogFile(path, stream);   // a path that does not exist: -10, nothing opened
    fuzzreaders::require(!stream.isOpen() && recordlib::getInfoCode().code == -10, "a missing path opened");
    fuzzreaders::openInMemory(stream, file, path);

    // A log file when its header says so, else a data file from 0.
    recordlib::resetInfoCode();
    recordlib::LogFileHeader header;
    recordlib::getLogFileHeaderInfo(stream, path, header);
    std::uint32_t offset = recordlib::getInfoCode().code == 0 ? static_cast<std::uint32_t>(recordlib::logFileHeaderSize) : 0;
    recordlib::resetInfoCode();

    for (std::size_t records = 0;; ++records) {
      fuzzreaders::require(records <= file.size() / recordlib::recordMarkerSize + 1, "more records than the file holds");
      const std::uint32_t before = offset;
      recordlib::RecordView record = recordlib::getXX(stream, path, offset);
      if (record.empty()) {
        fuzzreaders::require(offset >= before, "a failed read moved the offset back");
        break;
      }
      fuzzreaders::require(offset > before, "a record did not move the offset forward");
      fuzzreaders::require(record.size() >= recordlib::recordMarkerSize && record.size() <= offset,
                           "a record longer than the bytes before its end");
      const std::uint64_t at = offset - record.size();
      fuzzreaders::require(at >= before, "a record before the offset it was read at");
      fuzzreaders::require(fuzzreaders::holdsBytesAt(file, at, record.data(), record.size()),
                           "a record that is not the file's bytes at its offset");
      // The layouts read any record's fields within its length.
      (void)recordlib::readDHRecord(record);
      (void)recordlib::readJPRecord(record);
      (void)recordlib::readPFParentPhysicalName(record);
      (void)recordlib::dhDataFileLetter(record);
    }
    const std::int32_t code = recordlib::getInfoCode().code;
    fuzzreaders::require(code != 0, "the records ended without a status");
    // An untouched read of a well-formed end stops at the end of the records.
    if (!faults.anyFailed() && !faults.anyLimited() && code == recordlib::kInfoEndOfRecords)
      fuzzreaders::require(offset + recordlib::recordMarkerSize > file.size(),
                           "the end of the records before the end of the file");
  }
  recordlib::resetInfoCode();
  return 0;
}
