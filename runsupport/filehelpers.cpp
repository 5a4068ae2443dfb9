// The descriptor-level helpers with which the main program writes its
// working file, day report and totals file and measures the files it reads.
// Opens and writes that fail end the run; size queries report -1 or 0 and
// leave the decision to the caller.
#include <optional>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/text.h"
#include "runsupport/runsupport.h"

namespace runsupport {

void endOnOpenFailure(const std::string& path, const platform::SystemError& error) {
  abnormalEnd("_openFile()",
              platform::formatText("ERROR : Unable to open [%s] %s", path.c_str(), errnoText(error.runtimeNumber)),
              exitFileOpenFailed);
}

void endOnWriteFailure(std::size_t count, const std::string& path) {
  abnormalEnd("_writeFile()",
              platform::formatText("ERROR : writing %lu bytes to [%s].", static_cast<unsigned long>(count),
                                   path.c_str()),
              exitFileWriteFailed);
}

void endOnCloseFailure(const std::string& path, const platform::SystemError& error) {
  abnormalEnd("_closeFile()",
              platform::formatText("ERROR : Unable to close [%s] %s", path.c_str(), errnoText(error.runtimeNumber)),
              exitFileWriteFailed);
}

std::int64_t getOpenFileSize(platform::File* file) {
  if (file == nullptr || !file->isOpen()) return -1;
  std::optional<std::uint64_t> size = file->size();
  if (!size) return -1;
  return static_cast<std::int64_t>(*size);
}

// Whether another process holds the file open cannot be seen here: the
// file counts as present whenever it can be opened for reading. Only a plain
// file counts: a named pipe or device has no size and is never waited on.
int getFileSize64(std::uint64_t& size, const std::string& path) {
  size = 0;
  platform::File file = platform::File::open(path, platform::OpenMode::ReadDatabaseFile);
  if (!file.isOpen()) return 0;
  std::optional<std::uint64_t> fileSize = file.size();
  if (!fileSize) {
    abnormalEnd("getFileSize64()",
                platform::formatText("ERROR : Unable to get file size for [%s] %s", path.c_str(),
                                     getLastErrorText().c_str()),
                exitFileSizeFailed);
  }
  size = *fileSize;
  file.close();
  return 1;
}

// The write goes on over short writes until every byte is stored; a write
// that fails or stores nothing ends the run.
std::int64_t _writeFile(platform::File& file, const void* buffer, std::size_t count, const std::string& path) {
  if (!file.write(buffer, count)) endOnWriteFailure(count, path);
  return static_cast<std::int64_t>(count);
}

void _closeFile(platform::File& file, const std::string& path) {
  if (!file.close()) endOnCloseFailure(path, platform::lastSystemError());
}

}  // namespace runsupport
