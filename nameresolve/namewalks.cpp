#include "nameresolve/namewalks.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <sstream>

#include "nameresolve/olderreader.h"
#include "nameresolve/physicalnames.h"
#include "platform/file.h"
#include "platform/text.h"

namespace nameresolve {

namespace {

const char* const childLookupName = "__getJPRecordForChildNameFromPhysical()";
const char* const pathNamesName = "__getpathFileNamesForPhysical()";

// The DH record stands behind the log file's 52-byte header.
constexpr std::uint32_t dhOffset = recordlib::logFileHeaderSize;
// The PF search starts this far behind the end of a file's DH record.
constexpr std::uint32_t pfSearchGap = 676;

std::uint16_t typeOf(RecordView record) { return recordlib::le16(record.data() + 4); }

bool isRootName(std::string_view physical) { return platform::lowerCase(physical) == kRootPhysicalName; }

// The DH record at the offset, its fields copied; nothing when it cannot be
// read, is of another type or too short. The offset moves past it.
std::optional<recordlib::DHRecord> readDH(RecordStream& log, const std::string& path, std::uint32_t& offset) {
  RecordView record = getXX(log, path, offset);
  if (record.empty() || typeOf(record) != recordlib::recordTypeOf('D', 'H')) return std::nullopt;
  return recordlib::readDHRecord(record);
}

// The search for a file's first PF record that names a parent, from `offset`
// on. Only PF records are read; a record of another type is stepped over by
// its length. The search gives up where a record ends at the DH's PF search
// stop offset (-36), or where a marker cannot be read (-24; -35 for the
// first record).
void findParent(RecordStream& log, const std::string& path, std::uint32_t offset, std::uint32_t stop,
                std::string_view physical, std::string& parentPhysical) {
  bool first = true;
  for (;;) {
    const std::uint32_t at = offset;
    const RecordMarker* marker = getRM(log, path, offset);
    if (marker == nullptr) {
      reportInfoCode(pathNamesName, first ? -35 : -24, path.c_str(), static_cast<int>(at));
      return;
    }
    if (marker->recordType == recordlib::recordTypeOf('P', 'F')) {
      RecordView record = getXX(log, path, offset);
      std::optional<std::string> parent;
      if (!record.empty()) parent = recordlib::readPFParentPhysicalName(record);
      // A parent name goes into a path only when it is eight letters.
      if (!parent || (!parent->empty() && !recordlib::isValidPhysicalName(*parent))) {
        reportInfoCode(pathNamesName, -35, path.c_str(), static_cast<int>(at));
        return;
      }
      if (!parent->empty()) {
        parentPhysical = *parent;
        return;
      }
    } else {
      const std::uint64_t next = static_cast<std::uint64_t>(at) + recordLength(marker->DataLen);
      if (next > std::numeric_limits<std::uint32_t>::max()) {
        reportInfoCode(pathNamesName, -24, path.c_str(), static_cast<int>(at));
        return;
      }
      offset = static_cast<std::uint32_t>(next);
    }
    first = false;
    if (offset == stop) {
      const std::string name(physical);
      reportInfoCode(pathNamesName, -36, name.c_str(), path.c_str());
      return;
    }
  }
}

}  // namespace

bool splitPathComponent(std::string& component, std::string& path) {
  auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
  std::size_t end = 0;
  while (end < path.size() && !isSeparator(path[end])) ++end;
  component = path.substr(0, end);
  while (end < path.size() && isSeparator(path[end])) ++end;
  path.erase(0, end);
  return !component.empty();
}

InfoCodeStatus& getpathFileNamesForPhysical(std::string& parentPhysical, std::string& projectPath, std::string& name,
                                            std::string_view physical) {
  parentPhysical.clear();
  projectPath.clear();
  name.clear();
  const std::string logPath = logFilePathOf(physical);
  RecordStream log;
  if (!log.open(logPath)) return reportInfoCode(pathNamesName, -10, logPath.c_str());
  std::uint32_t offset = dhOffset;
  std::optional<recordlib::DHRecord> dh = readDH(log, logPath, offset);
  if (!dh) return reportInfoCode(pathNamesName, -33, logPath.c_str(), static_cast<int>(dhOffset));
  name = displayName(dh->shortName, dh->namesOffset);
  if (!dh->projectPath.empty() && dh->projectPath.front() == '$') {
    projectPath = dh->projectPath == "$/" ? "$" : dh->projectPath;
    return getInfoCode();
  }
  findParent(log, logPath, offset + pfSearchGap, dh->pfSearchStopOffset, physical, parentPhysical);
  return getInfoCode();
}

InfoCodeStatus& physicalToLogical(std::string& logical, std::string_view physical) {
  resetInfoCode();
  logical.clear();
  if (isRootName(physical)) {
    logical = "$/";
    return getInfoCode();
  }
  std::string parent, projectPath, name;
  if (getpathFileNamesForPhysical(parent, projectPath, name, physical).code != 0) return getInfoCode();
  if (!projectPath.empty()) {
    logical = projectPath + "/" + name;
    return getInfoCode();
  }
  // A file directly in the root: the root's own records hold no path to
  // put in front of its name.
  if (isRootName(parent)) {
    logical = "$/" + name;
    return getInfoCode();
  }
  const std::string fileName = name;
  std::string grandparent;
  if (getpathFileNamesForPhysical(grandparent, projectPath, name, parent).code == 0)
    logical = projectPath + "/" + name + "/" + fileName;
  return getInfoCode();
}

namespace {

// A project's data file open at its start, with the JP records its DH record
// counts.
struct ChildList {
  RecordStream data;
  std::string dataFilePath;
  int jpCount = 0;
};

// Reads the DH record of `physical` and opens its data file; nothing after
// reporting -11 (log file), -34 (DH record, data-file letter) or -13 (data
// file).
std::optional<ChildList> openChildList(const std::string& physical, const std::string& projectName) {
  const std::string logPath = logFilePathOf(physical);
  std::optional<recordlib::DHRecord> dh;
  {
    RecordStream log;
    if (!log.open(logPath)) {
      reportInfoCode(childLookupName, -11, projectName.c_str(), logPath.c_str());
      return std::nullopt;
    }
    std::uint32_t offset = dhOffset;
    dh = readDH(log, logPath, offset);
  }
  // The data-file letter goes into a path only when it is "a" or "b".
  if (!dh || !recordlib::isValidDataFileLetter(dh->dataFileLetter)) {
    reportInfoCode(childLookupName, -34, projectName.c_str(), logPath.c_str(), static_cast<int>(dhOffset));
    return std::nullopt;
  }
  std::optional<ChildList> list(std::in_place);
  list->dataFilePath = dataFilePathOf(physical, dh->dataFileLetter);
  list->jpCount = dh->jpCount;
  if (!list->data.open(list->dataFilePath)) {
    reportInfoCode(childLookupName, -13, projectName.c_str(), list->dataFilePath.c_str());
    return std::nullopt;
  }
  return list;
}

enum class ScanEnd { Stopped, Unreadable, Counted };

// Reads the JP records in file order and hands each, with its number (from
// 1) and offset, to `visit` until it returns true (Stopped). A record that is
// not a readable JP record reports -37 and ends the scan (Unreadable); after
// the last counted record the status is left alone (Counted).
template <typename Visit>
ScanEnd scanChildren(ChildList& list, Visit&& visit) {
  std::uint32_t offset = 0;
  for (int number = 1; number <= list.jpCount; ++number) {
    const std::uint32_t at = offset;
    RecordView record = getXX(list.data, list.dataFilePath, offset);
    std::optional<recordlib::JPRecord> jp;
    if (!record.empty() && typeOf(record) == recordlib::recordTypeOf('J', 'P')) jp = recordlib::readJPRecord(record);
    if (!jp) {
      reportInfoCode(childLookupName, -37, list.dataFilePath.c_str(), static_cast<int>(at));
      return ScanEnd::Unreadable;
    }
    if (visit(*jp, number, at)) return ScanEnd::Stopped;
  }
  return ScanEnd::Counted;
}

std::string childMatchKey(const std::string& component) {
  return platform::lowerCase(blanksToUnderscores(component));
}

}  // namespace

std::optional<ChildEntry> getJPRecordForChildNameFromPhysical(std::string& children, std::string& physical,
                                                             std::string& projectName, const std::string& component) {
  children.clear();
  std::optional<ChildList> list = openChildList(physical, projectName);
  if (!list) return std::nullopt;
  const std::string key = childMatchKey(component);
  std::optional<ChildEntry> entry;
  bool refused = false;
  const ScanEnd end = scanChildren(*list, [&](recordlib::JPRecord& jp, int number, std::uint32_t at) {
    const std::string display = displayName(jp.shortName, jp.namesOffset);
    children += platform::formatText(recordlib::isDeletedChildOlderEdition(jp) ? " %s [Deleted] %s\n"
                                                                                : " %s           %s\n",
                                     platform::shownName(jp.childPhysicalName).c_str(),
                                     platform::shownName(display).c_str());
    if (platform::lowerCase(jp.shortName) != key) return false;
    // A child's physical name goes into a path only when it is eight letters.
    if (!recordlib::isValidPhysicalName(jp.childPhysicalName)) {
      reportInfoCode(childLookupName, -37, list->dataFilePath.c_str(), static_cast<int>(at));
      refused = true;
      return true;
    }
    entry.emplace(ChildEntry{std::move(jp), number, list->dataFilePath});
    return true;
  });
  if (end == ScanEnd::Unreadable || refused) return std::nullopt;
  if (!entry) {
    reportInfoCode(childLookupName, -38, component.c_str(), projectName.c_str());
    return std::nullopt;
  }
  physical = entry->record.childPhysicalName;
  projectName = component;
  return entry;
}

namespace {

// The names.dat diagnostic stream turned to a string for the object's
// lifetime.
class CapturedNamesDiagnostics {
 public:
  CapturedNamesDiagnostics() : previous_(&recordlib::setNamesDiagnosticStream(text_)) {}
  ~CapturedNamesDiagnostics() { recordlib::setNamesDiagnosticStream(*previous_); }
  CapturedNamesDiagnostics(const CapturedNamesDiagnostics&) = delete;
  CapturedNamesDiagnostics& operator=(const CapturedNamesDiagnostics&) = delete;

  // What was printed since the last take.
  std::string take() {
    std::string lines = text_.str();
    text_.str("");
    return lines;
  }
  bool empty() { return text_.tellp() <= 0; }

 private:
  std::ostringstream text_;
  std::ostream* previous_;
};

std::string_view textAt(const IndexedProject& project, std::uint32_t at, std::size_t length) {
  return std::string_view(project.text).substr(at, length);
}

std::string_view keyOf(const IndexedProject& project, const IndexedChild& child) {
  return textAt(project, child.keyAt, child.nameLength);
}

// Reads the children of `physical` into a new entry of the index; nothing
// (the status holding the failure) when its log or data file cannot be read.
IndexedProject* indexProject(ChildIndex& index, const std::string& physicalKey, const std::string& physical,
                             const std::string& projectName) {
  std::optional<ChildList> list = openChildList(physical, projectName);
  if (!list) return nullptr;
  IndexedProject project;
  project.dataFilePath = list->dataFilePath;
  // An unreadable record ends the reading; its report belongs to the lookups
  // that reach it, which read the file again.
  const InfoCodeStatus before = getInfoCode();
  {
    CapturedNamesDiagnostics diagnostics;
    const ScanEnd end = scanChildren(*list, [&](recordlib::JPRecord& jp, int number, std::uint32_t) {
      // The long name is read, as the plain lookup reads it, for the
      // diagnostic lines it may print.
      if (jp.namesOffset != 0) {
        displayName(jp.shortName, jp.namesOffset);
        if (!diagnostics.empty()) project.namesDiagnostics.emplace_back(number, diagnostics.take());
      }
      IndexedChild child;
      child.keyAt = static_cast<std::uint32_t>(project.text.size());
      project.text += platform::lowerCase(jp.shortName);
      child.nameAt = static_cast<std::uint32_t>(project.text.size());
      project.text += jp.shortName;
      child.physicalAt = static_cast<std::uint32_t>(project.text.size());
      project.text += jp.childPhysicalName;
      child.nameLength = static_cast<std::uint16_t>(jp.shortName.size());
      child.physicalLength = static_cast<std::uint16_t>(jp.childPhysicalName.size());
      child.usType = jp.usType;
      child.deletedFlag = jp.deletedFlag;
      child.namesOffset = jp.namesOffset;
      child.number = number;
      project.children.push_back(child);
      return false;
    });
    project.complete = end == ScanEnd::Counted;
  }
  getInfoCode() = before;
  project.text.shrink_to_fit();
  project.children.shrink_to_fit();
  // In file order already: a stable sort keeps the first child of a key first.
  std::stable_sort(project.children.begin(), project.children.end(),
                   [&project](const IndexedChild& a, const IndexedChild& b) {
                     return keyOf(project, a) < keyOf(project, b);
                   });
  return &index.projects.emplace(physicalKey, std::move(project)).first->second;
}

// The first child whose key is `key`, or nothing.
const IndexedChild* findByKey(const IndexedProject& project, std::string_view key) {
  auto first = std::lower_bound(project.children.begin(), project.children.end(), key,
                                [&project](const IndexedChild& child, std::string_view k) {
                                  return keyOf(project, child) < k;
                                });
  if (first == project.children.end() || keyOf(project, *first) != key) return nullptr;
  return &*first;
}

// Prints again the names.dat diagnostic lines of the children up to `last`.
void replayNamesDiagnostics(const IndexedProject& project, int last) {
  for (const auto& [number, lines] : project.namesDiagnostics) {
    if (number > last) break;
    recordlib::printNamesDiagnostic(lines);
  }
}

}  // namespace

std::optional<ChildEntry> findIndexedChild(ChildIndex& index, std::string& physical, std::string& projectName,
                                           const std::string& component) {
  std::string unused;
  // A lookup that starts on a failed status reads nothing: the plain one
  // says so as it always has.
  if (getInfoCode().code != 0) return getJPRecordForChildNameFromPhysical(unused, physical, projectName, component);
  const std::string physicalKey = platform::lowerCase(physical);
  IndexedProject* project = nullptr;
  if (auto hit = index.projects.find(physicalKey); hit != index.projects.end()) {
    project = &hit->second;
  } else {
    project = indexProject(index, physicalKey, physical, projectName);
    if (project == nullptr) return std::nullopt;
  }
  const IndexedChild* match = findByKey(*project, childMatchKey(component));
  if (match == nullptr) {
    if (!project->complete) return getJPRecordForChildNameFromPhysical(unused, physical, projectName, component);
    replayNamesDiagnostics(*project, std::numeric_limits<int>::max());
    reportInfoCode(childLookupName, -38, component.c_str(), projectName.c_str());
    return std::nullopt;
  }
  ChildEntry entry;
  entry.record.usType = match->usType;
  entry.record.deletedFlag = match->deletedFlag;
  entry.record.shortName = textAt(*project, match->nameAt, match->nameLength);
  entry.record.namesOffset = match->namesOffset;
  entry.record.childPhysicalName = textAt(*project, match->physicalAt, match->physicalLength);
  entry.number = match->number;
  entry.dataFilePath = project->dataFilePath;
  if (!recordlib::isValidPhysicalName(entry.record.childPhysicalName))
    return getJPRecordForChildNameFromPhysical(unused, physical, projectName, component);
  replayNamesDiagnostics(*project, entry.number);
  physical = entry.record.childPhysicalName;
  projectName = component;
  return entry;
}

void noteDeletedChild(DeletedState& state, const recordlib::JPRecord& record) {
  if (!recordlib::isDeletedChildOlderEdition(record)) return;
  if (record.usType == recordlib::childTypeProject) state.project = true;
  if (record.usType == recordlib::childTypeFile) state.file = true;
}

std::int32_t deletedStateCode(const DeletedState& state) {
  if (state.project && state.file) return kBothDeleted;
  if (state.project) return kLogicallyDeleted;
  if (state.file) return kSpecificallyDeleted;
  return 0;
}

InfoCodeStatus& setDeletedState(const DeletedState& state) {
  const std::int32_t code = deletedStateCode(state);
  if (code == 0) return getInfoCode();
  InfoCodeStatus& s = setInfoCode("", "", code);
  if (s.index >= 0) writeInfoMessage(s);
  return s;
}

InfoCodeStatus& walkLogicalPath(std::string& physical, std::string& children, const std::string& logicalPath,
                                const char* functionName, const WalkTrail& trail, ChildIndex* index) {
  resetInfoCode();
  physical.clear();
  children.clear();
  std::string remainder = logicalPath;
  std::string component;
  if (!splitPathComponent(component, remainder) || component != "$") return reportInfoCode(functionName, -2);

  std::string name = "$";
  physical = "AAAAAAAA";
  if (trail) trail(0, physical, name, false);
  DeletedState deleted;
  bool atFile = false;
  int level = 0;
  while (splitPathComponent(component, remainder)) {
    // A file has no children: its data file is never read as a project's.
    if (atFile) {
      children.clear();
      return reportInfoCode(functionName, -38, component.c_str(), name.c_str());
    }
    std::optional<ChildEntry> child = index != nullptr
                                          ? findIndexedChild(*index, physical, name, component)
                                          : getJPRecordForChildNameFromPhysical(children, physical, name, component);
    if (!child) return getInfoCode();
    const recordlib::JPRecord& jp = child->record;
    if (jp.usType != recordlib::childTypeProject && jp.usType != recordlib::childTypeFile)
      return reportInfoCode(functionName, -40, static_cast<int>(jp.usType), child->number,
                            child->dataFilePath.c_str());
    if (jp.usType == recordlib::childTypeFile && recordlib::isDeletedChildOlderEdition(jp)) {
      // A deleted file that has not been purged still has its log file.
      platform::File log = platform::File::open(logFilePathOf(jp.childPhysicalName), platform::OpenMode::ReadBinary);
      if (!log.isOpen())
        return reportInfoCode(functionName, -39, component.c_str(), child->dataFilePath.c_str(), jp.shortName.c_str(),
                              jp.childPhysicalName.c_str(), jp.childPhysicalName.c_str());
    }
    noteDeletedChild(deleted, jp);
    atFile = jp.usType == recordlib::childTypeFile;
    ++level;
    if (trail) trail(level, physical, component, deleted.any());
  }
  return setDeletedState(deleted);
}

InfoCodeStatus& LogicalToPhysical(std::string& physical, std::string& children, const std::string& logicalPath,
                                  std::ostream& out) {
  return walkLogicalPath(physical, children, logicalPath, "LogicalToPhysical()",
                         [&out](int level, const std::string& itemPhysical, const std::string& name, bool deleted) {
                           if (level == 0) {
                             out << "\n   " << itemPhysical << ' ' << name << std::flush;
                             return;
                           }
                           out << "\n " << std::string(2 * static_cast<std::size_t>(level), ' ') << " :.."
                               << platform::shownName(itemPhysical) << "  " << platform::shownName(name)
                               << (deleted ? "  [Deleted]" : "") << std::flush;
                         });
}

}  // namespace nameresolve
