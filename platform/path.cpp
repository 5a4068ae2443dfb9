// Joining paths with the layer's separator.
#include "platform/path.h"

namespace platform {

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty()) return std::string(name);
  if (path.back() != kPathSeparator && path.back() != '/') path.push_back(kPathSeparator);
  path.append(name);
  return path;
}

}  // namespace platform
