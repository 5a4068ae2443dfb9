// The older edition's record reader over a log, data or user file in
// memory: every record from the first offset on, as the name walks read
// them, with the 16-bit length rule. Each record returned must be the file's
// bytes at its offset, and the running offset only moves forward.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/readers/fuzzsupport.h"
#include "nameresolve/olderinfocode.h"
#include "nameresolve/olderreader.h"
#include "recordlib/recordlayouts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzreaders::TargetRun run(data, size);
  const std::string_view file = run.input();
  const std::string path = "fuzz/b/baaaaaaa";
  {
    recordlib::RecordStream stream;
    fuzzreaders::openInMemory(stream, file, path);
    // A file with the log header is read from its first record, any other
    // from its first byte.
    const bool log = file.size() >= recordlib::logFileHeaderSize && file.substr(0, 4) == "Reco";
    std::uint32_t offset = log ? static_cast<std::uint32_t>(recordlib::logFileHeaderSize) : 0;
    nameresolve::resetInfoCode();
    for (std::size_t records = 0;; ++records) {
      fuzzreaders::require(records <= file.size() / recordlib::recordMarkerSize + 1, "more records than the file holds");
      const std::uint32_t before = offset;
      recordlib::RecordView record = nameresolve::getXX(stream, path, offset);
      if (record.empty()) {
        fuzzreaders::require(offset == before, "a failed read moved the offset");
        break;
      }
      fuzzreaders::require(record.size() == offset - before, "a record whose length is not the offset's step");
      fuzzreaders::require(record.size() > recordlib::recordMarkerSize, "a record without data");
      fuzzreaders::require(fuzzreaders::holdsBytesAt(file, before, record.data(), record.size()),
                           "a record that is not the file's bytes at its offset");
      const recordlib::RecordMarker marker = recordlib::decodeRecordMarker(record.data());
      fuzzreaders::require(nameresolve::recordLength(marker.DataLen) == record.size(),
                           "a record whose length is not its marker's");
      (void)recordlib::readDHRecord(record);
      (void)recordlib::readJPRecord(record);
      (void)recordlib::readPFParentPhysicalName(record);
    }
    fuzzreaders::require(nameresolve::getInfoCode().code != 0, "the records ended without a status");
  }
  nameresolve::resetInfoCode();
  return 0;
}
