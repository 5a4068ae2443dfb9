#include "rights/deletedwalk.h"

#include "nameresolve/namewalks.h"

namespace rights {

nameresolve::InfoCodeStatus& isLogicalFileDeleted(std::string& physicalName, const std::string& logicalPath,
                                                  nameresolve::ChildIndex* index) {
  // The walk's children list is read by nobody here.
  std::string children;
  return nameresolve::walkLogicalPath(physicalName, children, logicalPath, "isLogicalFileDeleted()", {}, index);
}

}  // namespace rights
