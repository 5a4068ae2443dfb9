// The walks between an item's logical path and its physical name, on the
// name-resolution programs' record reader.
//
// physicalToLogical reads the item's own log file (and, for a file, its
// parent project's) and builds the logical path from the names and project
// path recorded there. LogicalToPhysical walks a logical path from the root
// project down through the projects' data files, one JP child entry per
// component, and prints a trail of what it resolves; the silent walk of the
// rights report goes through the same walkLogicalPath, its lookups served by
// a ChildIndex that reads each project's children once a run.
//
// Deleted items on a path: the walk notes a deleted project and a deleted
// file, reads on below them, and at its end sets the deletion state 3 (a
// deleted file), 4 (an item that is or lies in a deleted project) or 5 (both)
// with the catalog's message; trail lines from the first deleted component on
// end with "[Deleted]". physicalToLogical does not look at deleted flags.
//
// Every walk reports through the status of nameresolve/olderinfocode.h and
// closes every file it opened before it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nameresolve/olderinfocode.h"
#include "recordlib/recordlayouts.h"

namespace nameresolve {

// Takes the first component off `path` (up to a "/" or "\", and every
// separator after it) into `component`; true when the component is not
// empty. A path that begins with a separator yields an empty component.
bool splitPathComponent(std::string& component, std::string& path);

// Reads the item's DH record and, for a file, finds its parent project in
// the PF records behind it. A project gets its project path (exactly "$/"
// given as "$") and its display name; a file its display name and its
// parent's physical name. The status is not reset: its code is the one it
// had unless the function failed (-10, -33, -35, -24, -36).
InfoCodeStatus& getpathFileNamesForPhysical(std::string& parentPhysical, std::string& projectPath, std::string& name,
                                            std::string_view physical);

// The logical path of an item ("$/" for the root, "$/A/b.c" ...); resets the
// status first; code 0 when the path was built.
InfoCodeStatus& physicalToLogical(std::string& logical, std::string_view physical);

// A child entry that the child lookup found.
struct ChildEntry {
  recordlib::JPRecord record;
  int number = 0;               // its place in the project's data file, from 1
  std::string dataFilePath;     // the data file of the project that lists it
};

// Looks `component` up among the children of the project named by
// `physical` and `projectName`: the child whose short name equals the
// component's first 33 characters, blanks turned into "_", in either case.
// `children` receives one line per child entry read, in file order. On
// success `physical` becomes the child's physical name and `projectName` the
// component; otherwise both stay and the status holds the code (-11, -34,
// -13, -37, -38). Does not reset the status.
std::optional<ChildEntry> getJPRecordForChildNameFromPhysical(std::string& children, std::string& physical,
                                                             std::string& projectName, const std::string& component);

// ---------------------------------------------------------------------------
// The children of the projects one run walks through, each project's log and
// data file read once.
//
// A run that walks many paths (grantlist resolves every project it meets)
// hands the walks one ChildIndex. The first lookup below a project reads its
// DH record and its data file from the first JP record to the last readable
// one and keeps the children by match key; later lookups below it read
// nothing. A lookup gives what getJPRecordForChildNameFromPhysical gives:
// the same child, status and names.dat diagnostic lines (those the long-name
// reads of the children up to the match printed are kept and shown again).
// Where the answer depends on an unreadable record or a child whose physical
// name is not eight letters, the lookup reads the data file again as the
// plain lookup does. A project whose log or data file could not be read is
// not kept: its lookups fail as the plain one does, each time.

// A child as the index keeps it: its texts lie in the project's `text`.
struct IndexedChild {
  std::uint32_t keyAt = 0;         // the match key (the short name in lower case)
  std::uint32_t nameAt = 0;        // the short name, as long as the key
  std::uint32_t physicalAt = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t physicalLength = 0;
  std::uint16_t usType = 0;
  std::uint16_t deletedFlag = 0;
  std::uint32_t namesOffset = 0;
  int number = 0;                  // its place in the data file, from 1
};

struct IndexedProject {
  std::string dataFilePath;
  std::string text;                      // the children's keys, short names and physical names
  std::vector<IndexedChild> children;    // by key, then by number
  bool complete = false;                 // every JP record the DH record counts was read
  std::vector<std::pair<int, std::string>> namesDiagnostics;   // by child number, ascending
};

struct ChildIndex {
  std::unordered_map<std::string, IndexedProject> projects;   // lower-case physical name
};

// getJPRecordForChildNameFromPhysical through the index; `children` is not
// produced.
std::optional<ChildEntry> findIndexedChild(ChildIndex& index, std::string& physical, std::string& projectName,
                                           const std::string& component);

// ---------------------------------------------------------------------------
// The deleted state on a walk.

struct DeletedState {
  bool project = false;   // a deleted project on the path
  bool file = false;      // a deleted file on the path
  bool any() const { return project || file; }
};

// Notes a child entry's deleted flag (the value 1) by its type.
void noteDeletedChild(DeletedState& state, const recordlib::JPRecord& record);
// 0, 3 (file), 4 (project) or 5 (both).
std::int32_t deletedStateCode(const DeletedState& state);
// Sets the state's code with its catalog message (no function name, no tag);
// leaves the status alone when nothing was deleted.
InfoCodeStatus& setDeletedState(const DeletedState& state);

// ---------------------------------------------------------------------------
// The walk from a logical path.

// What a walk shows of each component it resolves: level 0 is the root
// ("AAAAAAAA", "$"), level 1 its child and so on; `deleted` is true from the
// first deleted component on.
using WalkTrail = std::function<void(int level, const std::string& physical, const std::string& name, bool deleted)>;

// Walks `logicalPath` from the root: -2 when its first component is not
// exactly "$"; each further component is looked up among the children of
// the one before (a component below a file is not a child: -38); a child of
// unknown type gives -40, a deleted file whose log file is gone -39; codes
// carry `functionName`. At the end the deleted state is set (see above).
// `physical` receives the last component's physical name ("AAAAAAAA" for the
// root alone, empty when the path is refused); `children` the lines of the
// last child lookup, when no index is given (with one it stays empty: the
// lookups go through the index). Resets the status first.
InfoCodeStatus& walkLogicalPath(std::string& physical, std::string& children, const std::string& logicalPath,
                                const char* functionName, const WalkTrail& trail, ChildIndex* index = nullptr);

// walkLogicalPath that prints the trail on `out`: the root line
// "\n   AAAAAAAA $" and one line per component, indented by its level.
InfoCodeStatus& LogicalToPhysical(std::string& physical, std::string& children, const std::string& logicalPath,
                                  std::ostream& out);

}  // namespace nameresolve
