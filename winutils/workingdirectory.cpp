/*
 * Switches the current directory for a scope's lifetime and switches back on destruction.
 */
#include "winutils/workingdirectory.h"

#include "platform/file.h"

namespace winutils {

WorkingDirectoryScope::WorkingDirectoryScope(const std::string& directory)
    : saved_(platform::currentDirectory()) {
  if (!directory.empty()) entered_ = platform::changeDirectory(directory);
}

WorkingDirectoryScope::~WorkingDirectoryScope() {
  // With no saved directory, nothing is restored.
  if (saved_) platform::changeDirectory(*saved_);
}

}  // namespace winutils
