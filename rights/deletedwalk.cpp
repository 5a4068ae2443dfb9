#include "rights/deletedwalk.h"

#include "nameresolve/namewalks.h"

namespace rights {

nameresolve::InfoCodeStatus& isLogicalFileDeleted(std::string& physicalName, const std::string& logicalPath) {
  // The walk's children list is filled by the child lookup and read by nobody.
  std::string children;
  return nameresolve::walkLogicalPath(physicalName, children, logicalPath, "isLogicalFileDeleted()", {});
}

}  // namespace rights
