#include "inventory/walk.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "inventory/exitcodes.h"
#include "inventory/sharemark.h"
#include "platform/file.h"
#include "platform/text.h"
#include "recordlib/infocode.h"
#include "recordlib/longnames.h"
#include "recordlib/recordreader.h"
#include "runsupport/runsupport.h"

namespace inventory {

namespace {

constexpr const char* kTag = "ERROR : ";
// The working file holds a logical name with its NUL in a 16-bit length.
constexpr std::size_t kLongestLogicalName = 0xFFFF - 1;
constexpr const char* kCycleExplanation = "Project already on the walk path above it (a cycle in the project tree).";

// Sets an info code and, for a catalog code, writes its message.
template <typename... Args>
void setCode(const char* where, std::int32_t code, Args... args) {
  recordlib::InfoCodeStatus& status = recordlib::setInfoCode(where, kTag, code);
  if (status.index >= 0) recordlib::writeInfoMessage(status, args...);
}

// A step of an item's opening failed when it left an error; the warning of a
// recalculated record length, which the holding project's data file may have
// left, is no failure.
bool stepFailed() {
  const std::int32_t code = recordlib::getInfoCode().code;
  return code != 0 && code != recordlib::kInfoTruncatedDataLength;
}

// The explanation of the catalog row that the status names.
std::string statusExplanation() {
  const std::int32_t index = recordlib::getInfoCode().index;
  const auto catalog = recordlib::infoCodeCatalog();
  if (index >= 0 && static_cast<std::size_t>(index) < catalog.size()) return catalog[index].explanation;
  return recordlib::getInfoCode().explanation;
}

// An item that cannot be opened: one log line, one more failure; the caller
// ends the walk of the project that holds it.
void reportFailure(InventoryRun& run, const std::string& physicalName, const std::string& explanation) {
  runsupport::writeProgramLog(platform::formatText("ERROR : Failed to open project data file [%s] [%s].",
                                                   physicalName.c_str(), explanation.c_str()),
                              false);
  ++run.openFailureCount;
}

void reportFailure(InventoryRun& run, const std::string& physicalName) {
  reportFailure(run, physicalName, statusExplanation());
}

// The size of a file just opened: the status its open read already holds
// it; only when that status is missing is the descriptor asked again.
std::int64_t openFileSize(platform::File& file) {
  if (file.openInfo()) return static_cast<std::int64_t>(file.openInfo()->size);
  return runsupport::getOpenFileSize(&file);
}

std::uint32_t addSize(std::uint32_t total, std::int64_t size) {
  return total + static_cast<std::uint32_t>(static_cast<std::uint64_t>(size));
}

// The child's display name: the long name when it reads and is not shorter
// than the short name.
std::string childName(const recordlib::JPRecord& jp) {
  std::string name;
  recordlib::getItemName(name, jp.shortName, jp.namesOffset, true);
  if (name.size() < jp.shortName.size()) name = jp.shortName;
  return name;
}

// Prepares the item record of a child.
void prepareChildRecord(InventoryRun& run, std::uint16_t kind, const recordlib::JPRecord& jp, bool inherited,
                        std::size_t pathLength) {
  initSPFRecord(run.krt);
  SPFRecord record = preparedSPFRecord(run.krt);
  record.setItemKind(kind);
  std::uint16_t flags = 0;
  if (recordlib::isDeletedChild(jp)) flags |= flagDeleted;
  if (inherited) flags |= flagInDeleted;
  record.setItemFlags(flags);
  record.setPhysicalName(jp.childPhysicalName);
  const auto nameLength = static_cast<std::uint16_t>(pathLength + 1);
  record.setNameLength(nameLength);
  record.setLength(krt::kSPFLengthBase + nameLength);
}

bool onWalkPath(const InventoryRun& run, const std::string& physicalName) {
  const std::string lower = platform::lowerCase(physicalName);
  return std::find(run.walkPath.begin(), run.walkPath.end(), lower) != run.walkPath.end();
}

// The pass over a data file ended: at the end of its records, or on a record
// that could not be read, which is reported for the project.
bool passFailed(InventoryRun& run, const ProjectDataFileCursor& cursor, bool failed) {
  if (!failed) return false;
  reportFailure(run, cursor.physicalName);
  return true;
}

}  // namespace

int getProjectDataFile(InventoryRun& run, std::uint32_t& sizeTotal, ProjectDataFileCursor& cursor,
                       bool keepDataFileOpen) {
  cursor.dataFile.close();
  cursor.offset = 0;
  const std::string& name = cursor.physicalName;
  // A name from a record goes into a path only when it is eight letters.
  if (!recordlib::isValidPhysicalName(name)) {
    setCode("getProjectDataFile()", -16, name.c_str(), run.dataDirectory.c_str());
    return 0;
  }
  const std::string physical = platform::lowerCase(name);
  const std::string logPath =
      platform::joinPath(platform::joinPath(run.dataDirectory, physical.substr(0, 1)), physical);

  // One stream serves every log file of the walk, so its read buffer is
  // made once; each item's log file is closed again before the data file.
  recordlib::RecordStream& log = run.logStream;
  struct LogCloser {
    recordlib::RecordStream& log;
    ~LogCloser() { log.close(); }
  } logCloser{log};
  recordlib::openSSLogFile(logPath, log);
  if (!log.isOpen()) return 0;
  const std::int64_t logSize = openFileSize(log.file());
  if (logSize < 0)
    runsupport::abnormalEnd("getProjectDataFile()",
                            platform::formatText("ERROR Unable to get file size for log file %s", logPath.c_str()),
                            exitLogFileSizeFailed);
  sizeTotal = addSize(sizeTotal, logSize);

  recordlib::LogFileHeader header;
  recordlib::getLogFileHeaderInfo(log, logPath, header);
  if (stepFailed()) return 0;

  std::uint32_t offset = recordlib::logFileHeaderSize;
  const recordlib::RecordView dh = recordlib::getXX(log, logPath, offset);
  if (dh.empty()) {
    setCode("getProjectDataFile()", -39, "", logPath.c_str(), static_cast<int>(recordlib::logFileHeaderSize));
    return 0;
  }
  const std::optional<char> letter = recordlib::dhDataFileLetter(dh);
  log.close();
  if (!letter) {
    setCode("getProjectDataFile()", -39, "", logPath.c_str(), static_cast<int>(recordlib::logFileHeaderSize));
    return 0;
  }
  if (!recordlib::isValidDataFileLetter(*letter)) {
    setCode("getProjectDataFile()", -15, logPath.c_str());
    return 0;
  }

  const std::string dataPath = logPath + "." + platform::lowerCase(std::string(1, *letter));
  if (!keepDataFileOpen) {
    // Only the size is wanted: the file's status gives it without an open,
    // a second status query and a close, when its permissions show that the
    // open would succeed. A directory is no data file; a symbolic link, and a
    // file that not every user may read, are opened as the walk would open
    // them, so one that cannot be opened fails here too.
    const std::optional<platform::FileInfo> info = platform::pathInfo(dataPath);
    if (!info || info->isDirectory) {
      setCode("getProjectDataFile()", -13, "", dataPath.c_str());
      return 0;
    }
    if (!info->isSymlink && info->readableByAll) {
      sizeTotal = addSize(sizeTotal, static_cast<std::int64_t>(info->size));
      return 1;
    }
  }
  if (!cursor.dataFile.open(dataPath)) {
    setCode("getProjectDataFile()", -13, "", dataPath.c_str());
    return 0;
  }
  const std::int64_t dataSize = openFileSize(cursor.dataFile.file());
  if (dataSize < 0)
    runsupport::abnormalEnd("getProjectDataFile()",
                            platform::formatText("ERROR Unable to get file size for data file %s", dataPath.c_str()),
                            exitDataFileSizeFailed);
  sizeTotal = addSize(sizeTotal, dataSize);
  return 1;
}

std::optional<recordlib::JPRecord> getNextJPRecord(int mode, ProjectDataFileCursor& cursor, bool& failed) {
  failed = false;
  if (!cursor.dataFile.isOpen()) return std::nullopt;
  recordlib::RecordStream& data = cursor.dataFile;
  const std::string& path = data.path();
  if (recordlib::getInfoCode().code == recordlib::kInfoEndOfRecords) {
    data.clearIndicators();
    cursor.offset = 0;
    recordlib::resetInfoCode();
    if (!data.seek(0)) {
      setCode("getNextJPRecord()", -42, -1, path.c_str());
      failed = true;
      return std::nullopt;
    }
  }
  const std::uint32_t at = cursor.offset;
  const recordlib::RecordView record = recordlib::getXX(data, path, cursor.offset);
  if (!record.empty()) {
    std::optional<recordlib::JPRecord> jp = recordlib::readJPRecord(record);
    if (jp) return jp;
    setCode("getNextJPRecord()", -46, static_cast<int>(at), path.c_str());
    failed = true;
    return std::nullopt;
  }
  if (recordlib::getInfoCode().code == recordlib::kInfoEndOfRecords) {
    if (mode == kSubprojectsPass) data.close();
    return std::nullopt;
  }
  setCode("getNextJPRecord()", -44, path.c_str(), static_cast<int>(at));
  failed = true;
  return std::nullopt;
}

namespace {

// One project on the walk's path: its data file, whether it lies inside a
// deleted project, and the length of the path of the project above it.
struct ProjectFrame {
  ProjectDataFileCursor cursor;
  bool inheritedDeleted = false;
  std::size_t parentPathLength = 0;
};

// The files pass of a project: one record per file child, in data-file
// order. False when it ended on a failure (reported).
bool walkFiles(InventoryRun& run, ProjectDataFileCursor& cursor, bool inheritedDeleted) {
  ProjectDataFileCursor fileCursor;
  bool failed = false;
  while (std::optional<recordlib::JPRecord> jp = getNextJPRecord(kFilesPass, cursor, failed)) {
    if (jp->usType != recordlib::childTypeFile) continue;
    if (recordlib::isDeletedChild(*jp) && !run.listDeleted) continue;
    const std::string filePath = run.currentProjectPath + "/" + childName(*jp);
    if (filePath.size() > kLongestLogicalName) {
      setCode("walkProjectTree()", -53, filePath.c_str());
      reportFailure(run, jp->childPhysicalName);
      return false;
    }
    prepareChildRecord(run, kKindFile, *jp, inheritedDeleted, filePath.size());
    std::uint32_t sizeTotal = 0;
    fileCursor.physicalName = jp->childPhysicalName;
    if (getProjectDataFile(run, sizeTotal, fileCursor, false) == 0) {
      reportFailure(run, jp->childPhysicalName);
      return false;
    }
    fileCursor.dataFile.close();
    preparedSPFRecord(run.krt).setItemSize(sizeTotal);
    writeSPFRecord(run.krt, filePath);
  }
  return !passFailed(run, cursor, failed);
}

// The subprojects pass of a project, one subproject at a time: the next
// subproject's record is written, the path extended by its name, and its
// data file left open in `child` for its own walk. False at the end of the
// project's records and on a failure (reported).
bool nextSubproject(InventoryRun& run, ProjectFrame& project, ProjectFrame& child) {
  bool failed = false;
  // The first call finds the files pass's end of records and rewinds.
  while (std::optional<recordlib::JPRecord> jp = getNextJPRecord(kSubprojectsPass, project.cursor, failed)) {
    if (jp->usType != recordlib::childTypeProject) continue;
    const bool deleted = recordlib::isDeletedChild(*jp);
    if (deleted && !run.listDeleted) continue;
    if (onWalkPath(run, jp->childPhysicalName)) {
      reportFailure(run, jp->childPhysicalName, kCycleExplanation);
      return false;
    }
    const std::string name = childName(*jp);
    const std::size_t projectPathLength = run.currentProjectPath.size();
    if (projectPathLength + 1 + name.size() > kLongestLogicalName) {
      setCode("walkProjectTree()", -53, (run.currentProjectPath + "/" + name).c_str());
      reportFailure(run, jp->childPhysicalName);
      return false;
    }
    run.currentProjectPath += "/";
    run.currentProjectPath += name;
    prepareChildRecord(run, kKindProject, *jp, project.inheritedDeleted, run.currentProjectPath.size());
    child.cursor.physicalName = jp->childPhysicalName;
    std::uint32_t sizeTotal = 0;
    if (getProjectDataFile(run, sizeTotal, child.cursor) == 0) {
      run.currentProjectPath.resize(projectPathLength);
      reportFailure(run, jp->childPhysicalName);
      return false;
    }
    preparedSPFRecord(run.krt).setItemSize(sizeTotal);
    writeSPFRecord(run.krt, run.currentProjectPath);
    child.inheritedDeleted = project.inheritedDeleted || deleted;
    child.parentPathLength = projectPathLength;
    return true;
  }
  passFailed(run, project.cursor, failed);
  return false;
}

}  // namespace

void walkProjectTree(InventoryRun& run, ProjectDataFileCursor project, bool inheritedDeleted) {
  // The projects from the walk's start down to the one being walked are
  // held here, not on the call stack, so that a deep tree cannot exhaust it.
  std::vector<ProjectFrame> path;
  auto enter = [&run, &path](ProjectFrame frame) {
    run.walkPath.push_back(platform::lowerCase(frame.cursor.physicalName));
    path.push_back(std::move(frame));
    return walkFiles(run, path.back().cursor, path.back().inheritedDeleted);
  };
  bool walking = enter(ProjectFrame{std::move(project), inheritedDeleted, run.currentProjectPath.size()});
  while (!path.empty()) {
    ProjectFrame child;
    if (walking && nextSubproject(run, path.back(), child)) {
      // The subproject's data file, open from its measuring, serves its walk.
      walking = enter(std::move(child));
      continue;
    }
    // This project's walk has ended; its parent goes on with its next
    // subproject.
    const std::size_t parentPathLength = path.back().parentPathLength;
    path.pop_back();
    run.walkPath.pop_back();
    if (path.empty()) break;
    run.currentProjectPath.resize(parentPathLength);
    // The child's end of records is not the parent's.
    recordlib::resetInfoCode();
    walking = true;
  }
}

void generateKrtDatHdrCfgFileInfo(InventoryRun& run) {
  const std::string namesPath = platform::databaseFilePath(run.dataDirectory, "names.dat");
  if (!recordlib::openNamesDat(namesPath))
    runsupport::abnormalEnd("generateKrtDatHdrCfgFileInfo()",
                            platform::formatText("ERROR : Unable to open %s.", namesPath.c_str()), exitNoNamesDat);
  std::ostream& previousDiagnostics = recordlib::setNamesDiagnosticStream(*run.console);
  struct NamesGuard {
    std::ostream& previous;
    ~NamesGuard() {
      recordlib::closeNamesDat();
      recordlib::setNamesDiagnosticStream(previous);
    }
  } namesGuard{previousDiagnostics};

  KrtDat& krt = run.krt;
  krt.file = runsupport::_openFile(krt.path, run.launchDirectory, krt::kFileName,
                                   runsupport::OpenFlags::WriteCreateTruncateBinary);
  writeFixedBlocks(krt);

  recordlib::resetInfoCode();
  ProjectDataFileCursor root;
  root.physicalName = kRootPhysicalName;
  std::uint32_t sizeTotal = 0;
  if (getProjectDataFile(run, sizeTotal, root) == 0) {
    reportFailure(run, kRootPhysicalName);
  } else {
    run.currentProjectPath = "$";
    initSPFRecord(krt);
    SPFRecord record = preparedSPFRecord(krt);
    record.setItemKind(kKindProject);
    record.setItemFlags(0);
    record.setItemSize(sizeTotal);
    record.setPhysicalName(kRootPhysicalName);
    record.setNameLength(2);
    record.setLength(krt::kSPFLengthBase + 2);
    writeSPFRecord(krt, run.currentProjectPath);
    walkProjectTree(run, std::move(root), false);
  }

  closeKrtDatFile(krt);
  recordlib::closeNamesDat();

  openKrtDatMapping(krt, krt.path, runsupport::CreationDisposition::OpenExisting, 0, 0);
  unsigned char* info = getSPFInfo(krt);
  putU32(info + krt::info::kProjectRecords, krt.projectRecords);
  putU32(info + krt::info::kFileRecords, krt.fileRecords);
  putU16(info + krt::info::kLongestName, krt.longestName);
  const std::uint32_t endOffset = markSharedFiles(krt);
  putU32(getSPFInfo(krt) + krt::info::kEndOffset, endOffset);
}

}  // namespace inventory
