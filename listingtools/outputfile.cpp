#include "listingtools/outputfile.h"

#include "platform/file.h"

namespace listingtools {

void removeEarlierOutput(const std::string& path) {
  if (!path.empty() && platform::fileExists(path)) platform::removeFile(path);
}

void OutputFile::discardAndRemoveEarlier() {
  const std::string finalPath = writer_.path();
  discard();
  removeEarlierOutput(finalPath);
}

}  // namespace listingtools
