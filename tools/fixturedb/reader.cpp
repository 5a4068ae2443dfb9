// Reading back a database directory as the writer lays it out: the entries
// of a project's data file, and the logical path of every item below the root.
#include <set>

#include "platform/littleendian.h"
#include "tools/fixturedb/fixturedb.h"

namespace fixturedb {

namespace {

// Reads a fixed-width text field: the text ends at the first NUL, at the width or at the end of
// the bytes, whichever comes first.
std::string textAt(const std::string& bytes, std::size_t at, std::size_t width) {
  if (at >= bytes.size()) return "";
  std::string text = bytes.substr(at, width);
  return text.substr(0, text.find('\0'));
}

const char kRootPhysical[] = "aaaaaaaa";

// Lists each item before its children, deleted entries included. Since seen holds physical names,
// a shared item appears only under the first path that reaches it, and a project that contains
// itself ends the recursion.
void collectPaths(const DatabaseDirectory& db, const std::string& path, const std::string& physical,
                  std::set<std::string>& seen, std::vector<std::string>& paths) {
  for (const ChildEntry& child : db.children(physical)) {
    if (!seen.insert(child.physical).second) continue;
    const std::string itemPath = childPath(path, child.name);
    paths.push_back(itemPath);
    if (child.project) collectPaths(db, itemPath, child.physical, seen, paths);
  }
}

}  // namespace

std::string childPath(const std::string& parent, const std::string& name) {
  return parent == "$/" ? "$/" + name : parent + "/" + name;
}

DatabaseDirectory::DatabaseDirectory(std::string directory) : directory_(std::move(directory)) {
  names_ = readBytes(namesFilePath(directory_));
}

std::vector<ChildEntry> DatabaseDirectory::children(const std::string& physical) const {
  std::string log = readBytes(logFilePath(directory_, physical));
  // The log file names the letter of the data file, so it has to be read first; a log too short to
  // hold the letter falls back to 'a'.
  char letter = log.size() > kLogHeaderSize + kDhDataFileLetter ? log[kLogHeaderSize + kDhDataFileLetter] : 'a';
  std::string data = readBytes(dataFilePath(directory_, physical, letter));
  std::vector<ChildEntry> children;
  // An incomplete record at the end of the data is left out.
  for (std::size_t at = 0; at + kJpRecordSize <= data.size(); at += kJpRecordSize) {
    ChildEntry child;
    child.project = platform::getU16(data, at + kJpType) == 1;
    child.deleted = platform::getU16(data, at + kJpDeleted) != 0;
    child.physical = textAt(data, at + kJpPhysicalName, 8);
    child.name = textAt(data, at + kJpShortName, kShortNameWidth);
    std::uint32_t namesOffset = platform::getU32(data, at + kJpNamesOffset);
    // Offset 0 means no long name, and the short name read above stands. In a names entry the kind
    // is at 8 and the length at 10; the kind decides where the name starts.
    if (namesOffset != 0 && namesOffset + 12 <= names_.size()) {
      int kind = platform::getU16(names_, namesOffset + 8);
      std::size_t length = platform::getU16(names_, namesOffset + 10);
      child.name = names_.substr(namesOffset + longNameOffset(kind), length);
    }
    children.push_back(std::move(child));
  }
  return children;
}

std::vector<std::string> databaseItemPaths(const std::string& directory) {
  DatabaseDirectory db(directory);
  // Seeding the set with the root keeps it out of the list even if an entry leads back to it.
  std::set<std::string> seen{kRootPhysical};
  std::vector<std::string> paths;
  collectPaths(db, "$/", kRootPhysical, seen, paths);
  return paths;
}

}  // namespace fixturedb
