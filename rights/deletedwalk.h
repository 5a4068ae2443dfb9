// The deleted-state walk: a logical path walked from the root project down
// through the projects' data files, one child entry per component, without a
// printed trail. It reports through the name-resolution status whether the
// path resolves, whether it is deleted, or why it does not resolve:
//   0        every component was found and none is deleted;
//   3, 4, 5  found, with a deleted file on it (3), in or being a deleted
//            project (4), or both (5), with the catalog's message;
//   -2       the path is empty or does not begin with the component "$";
//   -39      a deleted file on the path whose log file does not exist;
//   -40      a child entry of an unknown type;
//   other    the child lookup's own failure (-11, -13, -34, -37, -38, ...).
// grantlist runs it once for each distinct project it meets, all its walks
// through one index of the projects' children.
#pragma once

#include <string>

#include "nameresolve/namewalks.h"
#include "nameresolve/olderinfocode.h"

namespace rights {

// Walks `logicalPath` ("$", "$/A/B", with "/" or "\" between components);
// `physicalName` receives the name of the last component resolved
// ("AAAAAAAA" for the root alone, empty when the path is refused). Returns
// the process's status record. With an index, every project's children are
// read once for all the walks that use it, with the same results.
nameresolve::InfoCodeStatus& isLogicalFileDeleted(std::string& physicalName, const std::string& logicalPath,
                                                  nameresolve::ChildIndex* index = nullptr);

}  // namespace rights
