/*
 * Keeps an earlier run's output from being mistaken for this run's.
 */
#include "listingtools/outputfile.h"

#include <optional>

#include "platform/file.h"

namespace listingtools {

void removeEarlierOutput(const std::string& path) {
  if (!path.empty() && platform::fileExists(path)) platform::removeFile(path);
}

bool isSameFile(const std::string& a, const std::string& b) {
  // Volume and file index are compared, not spelling, so "./purge.bar" matches "purge.bar"; a
  // missing file matches nothing.
  const std::optional<platform::FileInfo> first = platform::pathInfo(a);
  const std::optional<platform::FileInfo> second = platform::pathInfo(b);
  return first && second && first->volume == second->volume && first->fileIndex == second->fileIndex;
}

void OutputFile::discardAndRemoveEarlier() {
  // Copied before the discard, because path() returns a reference into the writer.
  const std::string finalPath = writer_.path();
  discard();
  removeEarlierOutput(finalPath);
}

}  // namespace listingtools
