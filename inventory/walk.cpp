#include "inventory/walk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "inventory/exitcodes.h"
#include "inventory/sharemark.h"
#include "platform/directory.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/text.h"
#include "recordlib/infocode.h"
#include "recordlib/longnames.h"
#include "recordlib/recordreader.h"
#include "runsupport/program.h"
#include "runsupport/runsupport.h"

namespace inventory {

namespace {

constexpr const char* kTag = "ERROR : ";
// A log file's header and DH record lie in its first bytes.
constexpr std::size_t kLogFileFirstRead = recordlib::logFileHeaderSize + 512;
// A project's data file up to this size is read whole at once.
constexpr std::int64_t kLargestWholeRead = std::int64_t{1} << 20;
// The working file holds a logical name with its NUL in a 16-bit length.
constexpr std::size_t kLongestLogicalName = 0xFFFF - 1;
constexpr const char* kCycleExplanation = "Project already on the walk path above it (a cycle in the project tree).";

// True when the status lets the reader hand out records (it refuses them
// while an error stands).
bool statusAllowsRecords() {
  const std::int32_t code = recordlib::getInfoCode().code;
  return code == 0 || code == recordlib::kInfoTruncatedDataLength;
}

// The record at `offset` taken in place from the bytes the stream has read,
// when it is a plain good one: a known type, a length that is not zero, the
// whole record in the file and its end within a 32-bit offset. Its marker is
// remembered and the offset moved past it, as the reader does. Anything
// else gives an empty view and leaves the stream's memory of its records and
// the offset alone, for the reader to read and report.
recordlib::RecordView recordInPlace(recordlib::RecordStream& stream, std::uint32_t& offset) {
  const unsigned char* head = stream.view(offset, recordlib::recordMarkerSize);
  if (head == nullptr) return {};
  recordlib::RecordMarker marker;
  marker.DataLen = getU32(head);
  marker.recordType = getU16(head + 4);
  marker.checkWord = getU16(head + 6);
  const std::uint64_t length = std::uint64_t{marker.DataLen} + recordlib::recordMarkerSize;
  // Nearly every record the walk reads is a JP record (a log file's first
  // is a DH record): those need no search of the type table.
  constexpr std::uint16_t kTypeJP = recordlib::recordTypeOf('J', 'P');
  constexpr std::uint16_t kTypeDH = recordlib::recordTypeOf('D', 'H');
  if (marker.DataLen == 0 || offset + length > 0xFFFFFFFFu ||
      (marker.recordType != kTypeJP && marker.recordType != kTypeDH &&
       recordlib::lookupRecordType(marker.recordType) < 0))
    return {};
  const unsigned char* record = stream.view(offset, static_cast<std::size_t>(length));
  if (record == nullptr) return {};
  stream.lastMarker = recordlib::LastMarker{offset, marker.DataLen, marker.recordType, marker.checkWord};
  offset = static_cast<std::uint32_t>(offset + length);
  return recordlib::RecordView(record, static_cast<std::size_t>(length));
}

// A log file's header read in place: true when it is whole, holds the
// header text and names a project or a file. Anything else is left to the
// header reader, which reports it.
bool soundLogHeader(const unsigned char* header) {
  if (std::memcmp(header, recordlib::logFileHeaderText, sizeof recordlib::logFileHeaderText) != 0) return false;
  const std::uint16_t type = getU16(header + 32);
  return type == recordlib::logFileTypeProject || type == recordlib::logFileTypeFile;
}

bool logHeaderInPlace(recordlib::RecordStream& log) {
  const unsigned char* header = log.view(0, recordlib::logFileHeaderSize);
  return header != nullptr && soundLogHeader(header);
}

// An item's file names in its letter directory: the physical name in lower
// case, then ".<letter>" for its data file. The caller has checked the
// physical name (eight letters).
struct ItemFileNames {
  char bytes[10];
  explicit ItemFileNames(std::string_view physicalName) {
    for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>(physicalName[i] | 0x20);
    bytes[8] = '.';
    bytes[9] = '\0';
  }
  std::string_view logFile() const { return std::string_view(bytes, 8); }
  std::string_view dataFile(char letter) {
    bytes[9] = static_cast<char>(letter | 0x20);
    return std::string_view(bytes, 10);
  }
};

// The letter directory that holds an item's files, held open for the walk.
const platform::Directory& letterDirectoryOf(const InventoryRun& run, const ItemFileNames& files) {
  return run.letterDirectories[static_cast<std::size_t>(files.bytes[0] - 'a')];
}

// A data file whose status alone gives its size: a plain file that every
// user may read, so that opening it would succeed. Any other is opened as
// the walk opens data files, and fails there when it cannot be opened.
bool measuredByStatusAlone(const platform::FileInfo& info) {
  return info.isRegular && !info.isSymlink && info.readableByAll;
}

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
// ends the walk of the project that holds it. When an open of the system
// failed, its reason follows the explanation.
void reportFailure(InventoryRun& run, const std::string& physicalName, const std::string& explanation) {
  std::string line = platform::formatText("ERROR : Failed to open project data file [%s] [%s]",
                                          platform::shownName(physicalName).c_str(), explanation.c_str());
  if (run.openError != 0) line += platform::formatText(" [%s]", platform::openFailureText(run.openError).c_str());
  line += '.';
  runsupport::writeProgramLog(line, false);
  run.openError = 0;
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

// The size of a log or data file just opened; a size that cannot be read
// ends the run.
std::int64_t sizeOrEnd(platform::File& file, const char* kind, const std::string& path, int exitCode) {
  const std::int64_t size = openFileSize(file);
  if (size < 0)
    runsupport::abnormalEnd("getProjectDataFile()",
                            platform::formatText("ERROR Unable to get file size for %s file %s", kind, path.c_str()),
                            exitCode);
  return size;
}

std::uint32_t addSize(std::uint32_t total, std::int64_t size) {
  return total + static_cast<std::uint32_t>(static_cast<std::uint64_t>(size));
}

// The child's display name: the long name when it reads and is not shorter
// than the short name. A long name that cannot be read from names.dat is
// logged, and the short name stands for it. The name is formed in the run's
// buffer and stays there until the next child's.
const std::string& childName(InventoryRun& run, const JPEntry& jp) {
  std::string& name = run.itemName;
  name.assign(jp.shortName);
  if (jp.namesOffset != 0 && recordlib::getLongName(name, jp.namesOffset, true) != recordlib::longNameCopied) {
    runsupport::writeProgramLog(
        platform::formatText("ERROR : Unable to read the long name of [%s] %s/%s at names.dat offset %lu; the short "
                             "name is used.",
                             platform::shownName(jp.childPhysicalName).c_str(), run.currentProjectPath.c_str(),
                             platform::shownName(jp.shortName).c_str(),
                             static_cast<unsigned long>(jp.namesOffset)),
        false);
    name.assign(jp.shortName);
  }
  if (name.size() < jp.shortName.size()) name.assign(jp.shortName);
  // A name holding a control character would split its line of the day
  // report: each one is shown as "?", and the item is logged.
  if (platform::maskControlCharacters(name)) {
    runsupport::writeProgramLog(
        platform::formatText("ERROR : The name of [%s] %s/%s holds control characters; each is shown as \"?\".",
                             platform::shownName(jp.childPhysicalName).c_str(), run.currentProjectPath.c_str(),
                             name.c_str()),
        false);
  }
  return name;
}

// Prepares the record of an item whose logical path has `pathLength`
// characters; its size is set once it is measured.
void prepareItemRecord(KrtDat& krt, std::uint16_t kind, std::uint16_t flags, std::string_view physicalName,
                       std::size_t pathLength) {
  initSPFRecord(krt);
  SPFRecord record = preparedSPFRecord(krt);
  record.setItemKind(kind);
  record.setItemFlags(flags);
  record.setPhysicalName(physicalName);
  const auto nameLength = static_cast<std::uint16_t>(pathLength + 1);
  record.setNameLength(nameLength);
  record.setLength(krt::kSPFLengthBase + nameLength);
}

// Prepares the item record of a child.
void prepareChildRecord(InventoryRun& run, std::uint16_t kind, const JPEntry& jp, bool inherited,
                        std::size_t pathLength) {
  std::uint16_t flags = 0;
  if (recordlib::isDeletedChild(jp.deletedFlag)) flags |= flagDeleted;
  if (inherited) flags |= flagInDeleted;
  prepareItemRecord(run.krt, kind, flags, jp.childPhysicalName, pathLength);
}

bool onWalkPath(const InventoryRun& run, std::string_view physicalName) {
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

// A data file that ends before the JP records its DH record announces has
// lost children: every record it holds is walked, and the loss is reported
// as a failure of the project.
void checkRecordCount(InventoryRun& run, const ProjectDataFileCursor& cursor) {
  if (!cursor.announcedRecords || cursor.recordsRead >= *cursor.announcedRecords) return;
  reportFailure(run, cursor.physicalName,
                platform::formatText("Data file %s ends after %lu of its %lu JP records.", cursor.dataFile.path().c_str(),
                                     static_cast<unsigned long>(cursor.recordsRead),
                                     static_cast<unsigned long>(*cursor.announcedRecords)));
}

// A file child measured the plain way, the way nearly every one is: its log
// file opened, read and closed, its header and DH record sound and whole in
// the bytes read, the data file letter good, the data file regular and
// readable by every user. Then its sizes are added and the answer is true.
// Anything else gives false with nothing changed, and the general path
// (getProjectDataFile) measures the child again and reports what it finds.
bool measureFileChild(InventoryRun& run, std::string_view name, std::uint32_t& sizeTotal) {
  if (!statusAllowsRecords() || !recordlib::isValidPhysicalName(name)) return false;
  ItemFileNames files(name);
  const platform::Directory& letterDirectory = letterDirectoryOf(run, files);
  std::array<unsigned char, kLogFileFirstRead> bytes;
  const std::optional<platform::Directory::FileStart> log = letterDirectory.readStart(files.logFile(), bytes);
  if (!log || log->bytesRead < recordlib::logFileHeaderSize + recordlib::recordMarkerSize) return false;
  const unsigned char* header = bytes.data();
  if (!soundLogHeader(header)) return false;
  constexpr std::uint16_t kTypeDH = recordlib::recordTypeOf('D', 'H');
  const unsigned char* dh = header + recordlib::logFileHeaderSize;
  const std::uint32_t dataLength = getU32(dh);
  const std::uint64_t length = std::uint64_t{dataLength} + recordlib::recordMarkerSize;
  if (dataLength == 0 || getU16(dh + 4) != kTypeDH || length > log->bytesRead - recordlib::logFileHeaderSize)
    return false;
  const std::optional<char> letter =
      recordlib::dhDataFileLetter(recordlib::RecordView(dh, static_cast<std::size_t>(length)));
  if (!letter || !recordlib::isValidDataFileLetter(*letter)) return false;
  const std::optional<platform::FileInfo> data = letterDirectory.entryStatus(files.dataFile(*letter));
  if (!data || !measuredByStatusAlone(*data)) return false;
  run.openError = 0;
  sizeTotal = addSize(addSize(sizeTotal, static_cast<std::int64_t>(log->size)), static_cast<std::int64_t>(data->size));
  return true;
}

}  // namespace

std::size_t ListedProjects::slotOf(std::uint64_t key) const {
  // The letters that vary most between names are the first ones, in the low
  // bytes: a multiplicative hash spreads them over the high bits.
  const std::size_t mask = keys_.size() - 1;
  std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  while (keys_[at] != 0 && keys_[at] != key) at = (at + 1) & mask;
  return at;
}

std::optional<std::string_view> ListedProjects::find(std::uint64_t key) const {
  if (keys_.empty() || key == 0) return std::nullopt;
  const std::size_t slot = slotOf(key);
  if (keys_[slot] != key) return std::nullopt;
  const std::uint32_t listing = listings_[slot];
  const std::size_t start = listing == 0 ? 0 : pathEnds_[listing - 1];
  return std::string_view(paths_).substr(start, pathEnds_[listing] - start);
}

void ListedProjects::add(std::uint64_t key, std::string_view path) {
  if (key == 0) return;
  // Kept at most half full.
  if (2 * (count_ + 1) > keys_.size()) {
    std::vector<std::uint64_t> oldKeys(std::max<std::size_t>(1024, 2 * keys_.size()));
    std::vector<std::uint32_t> oldListings(oldKeys.size());
    oldKeys.swap(keys_);
    oldListings.swap(listings_);
    for (std::size_t i = 0; i < oldKeys.size(); ++i) {
      if (oldKeys[i] == 0) continue;
      const std::size_t slot = slotOf(oldKeys[i]);
      keys_[slot] = oldKeys[i];
      listings_[slot] = oldListings[i];
    }
  }
  const std::size_t slot = slotOf(key);
  if (keys_[slot] == key) return;
  keys_[slot] = key;
  listings_[slot] = static_cast<std::uint32_t>(count_);
  paths_.append(path);
  pathEnds_.push_back(paths_.size());
  ++count_;
}

namespace {

// A new item: the cursor holds no data file and no count, and no failed open
// is remembered.
void clearCursor(InventoryRun& run, ProjectDataFileCursor& cursor) {
  cursor.dataFile.close();
  cursor.offset = 0;
  cursor.announcedRecords.reset();
  cursor.recordsRead = 0;
  run.openError = 0;
}

// Opens the item's log file into the run's log stream, its full path formed
// in the run's buffer for the messages. One stream serves every log file of
// the walk, so its read buffer is made once; the walk reads only the header
// and DH record.
bool openLogFile(InventoryRun& run, const platform::Directory& letterDirectory, std::string_view logFile) {
  std::string& logPath = run.logPath;
  logPath.assign(letterDirectory.path());
  logPath += platform::pathSeparator();
  logPath.append(logFile);
  recordlib::RecordStream& log = run.logStream;
  log.setFirstRead(kLogFileFirstRead);
  recordlib::openSSLogFile(letterDirectory, logFile, logPath, log);
  if (log.isOpen()) return true;
  run.openError = platform::lastError();
  return false;
}

// The DH record behind the header of an open log file. A good header and DH
// record are taken in place; anything else goes through the readers, which
// report what they find. Empty, with the reason in the status, when either
// cannot be read.
recordlib::RecordView readHeaderAndDHRecord(recordlib::RecordStream& log, const std::string& logPath) {
  std::uint32_t offset = recordlib::logFileHeaderSize;
  if (statusAllowsRecords() && logHeaderInPlace(log)) {
    if (const recordlib::RecordView dh = recordInPlace(log, offset); !dh.empty()) return dh;
  }
  recordlib::LogFileHeader header;
  recordlib::getLogFileHeaderInfo(log, logPath, header);
  if (stepFailed()) return {};
  offset = recordlib::logFileHeaderSize;
  const recordlib::RecordView dh = recordlib::getXX(log, logPath, offset);
  if (dh.empty())
    setCode("getProjectDataFile()", -39, "", logPath.c_str(), static_cast<int>(recordlib::logFileHeaderSize));
  return dh;
}

// The item's log file, opened, measured, read and closed again: its size is
// added to sizeTotal and the JP records its DH record announces go to the
// cursor. The letter of the current data file, or nothing with the reason in
// the status.
std::optional<char> readLogFile(InventoryRun& run, const platform::Directory& letterDirectory,
                                const ItemFileNames& files, std::uint32_t& sizeTotal,
                                ProjectDataFileCursor& cursor) {
  // Each item's log file is closed again before its data file is opened.
  recordlib::RecordStream& log = run.logStream;
  struct LogCloser {
    recordlib::RecordStream& log;
    ~LogCloser() { log.close(); }
  } logCloser{log};
  if (!openLogFile(run, letterDirectory, files.logFile())) return std::nullopt;
  sizeTotal = addSize(sizeTotal, sizeOrEnd(log.file(), "log", run.logPath, kVaultauditLogFileSizeFailed));
  const recordlib::RecordView dh = readHeaderAndDHRecord(log, run.logPath);
  if (dh.empty()) return std::nullopt;
  const std::optional<char> letter = recordlib::dhDataFileLetter(dh);
  cursor.announcedRecords = recordlib::fieldU16(dh, recordlib::dh::jpCount);
  log.close();
  if (!letter) {
    setCode("getProjectDataFile()", -39, "", run.logPath.c_str(), static_cast<int>(recordlib::logFileHeaderSize));
    return std::nullopt;
  }
  if (!recordlib::isValidDataFileLetter(*letter)) {
    setCode("getProjectDataFile()", -15, run.logPath.c_str());
    return std::nullopt;
  }
  return letter;
}

// The data file's full path, for the messages: the log path and the data
// file's letter.
void formDataPath(InventoryRun& run, std::string_view dataFileName) {
  std::string& dataPath = run.dataPath;
  dataPath.assign(run.logPath);
  dataPath += '.';
  dataPath += dataFileName.back();
}

// What a data file's status told: its size (added), a failure (reported in
// the status), or that the file is to be opened for it.
enum class StatusMeasure { measured, failed, needsOpen };

// When only the size of a data file is wanted, the file's status gives it
// without an open, a second status query and a close, when it shows that the
// open would succeed. A directory is no data file.
StatusMeasure measureDataFileByStatus(InventoryRun& run, const platform::Directory& letterDirectory,
                                      std::string_view dataFileName, std::uint32_t& sizeTotal) {
  const std::optional<platform::FileInfo> info = letterDirectory.entryInfo(dataFileName, run.dataPath);
  if (!info || info->isDirectory || (!info->isSymlink && !info->isRegular)) {
    run.openError = !info ? platform::lastError()
                          : platform::nativeErrorNumber(info->isDirectory ? platform::err::accessDenied : platform::err::notRegularFile);
    setCode("getProjectDataFile()", -13, "", run.dataPath.c_str());
    return StatusMeasure::failed;
  }
  if (!measuredByStatusAlone(*info)) return StatusMeasure::needsOpen;
  sizeTotal = addSize(sizeTotal, static_cast<std::int64_t>(info->size));
  return StatusMeasure::measured;
}

// Opens the data file into the cursor and adds its size to sizeTotal.
bool openDataFile(InventoryRun& run, ProjectDataFileCursor& cursor, const platform::Directory& letterDirectory,
                  std::string_view dataFileName, std::uint32_t& sizeTotal) {
  if (!cursor.dataFile.open(letterDirectory, dataFileName, run.dataPath)) {
    run.openError = platform::lastError();
    setCode("getProjectDataFile()", -13, "", run.dataPath.c_str());
    return false;
  }
  const std::int64_t dataSize =
      sizeOrEnd(cursor.dataFile.file(), "data", run.dataPath, kVaultauditDataFileSizeFailed);
  sizeTotal = addSize(sizeTotal, dataSize);
  // Both passes over a project's JP records are served by one read of the
  // whole file.
  // (One byte more than the file holds, so that the read also learns where
  // the file ends and the end of the records costs no read of its own.)
  cursor.dataFile.setFirstRead(static_cast<std::size_t>(std::min<std::int64_t>(dataSize + 1, kLargestWholeRead)));
  return true;
}

}  // namespace

int getProjectDataFile(InventoryRun& run, std::uint32_t& sizeTotal, ProjectDataFileCursor& cursor,
                       bool keepDataFileOpen) {
  clearCursor(run, cursor);
  const std::string& name = cursor.physicalName;
  // A name from a record goes into a path only when it is eight letters.
  if (!recordlib::isValidPhysicalName(name)) {
    setCode("getProjectDataFile()", -16, name.c_str(), run.dataDirectory.c_str());
    return 0;
  }
  // The item's files are opened by name in their letter directory; the full
  // paths, formed in buffers the walk reuses, serve the messages.
  ItemFileNames files(name);
  const platform::Directory& letterDirectory = letterDirectoryOf(run, files);
  const std::optional<char> letter = readLogFile(run, letterDirectory, files, sizeTotal, cursor);
  if (!letter) return 0;
  const std::string_view dataFileName = files.dataFile(*letter);
  formDataPath(run, dataFileName);
  if (!keepDataFileOpen) {
    // A file child is only measured.
    const StatusMeasure measure = measureDataFileByStatus(run, letterDirectory, dataFileName, sizeTotal);
    if (measure != StatusMeasure::needsOpen) return measure == StatusMeasure::measured ? 1 : 0;
  }
  return openDataFile(run, cursor, letterDirectory, dataFileName, sizeTotal) ? 1 : 0;
}

namespace {

// The run of plain JP records at the cursor, taken straight from the bytes
// the data file's read brought: records of children of other types are
// counted and passed over, and the first of `childType` is handed out, as
// the reader would hand them. The run stops, with nothing handed out, at
// the end of the bytes read and at any record that is not a plain JP record
// (another type, a length of zero, one cut short or too short for its
// fields): the record-by-record path takes over there.
recordlib::RecordView nextPlainJPRecord(ProjectDataFileCursor& cursor, std::uint16_t childType) {
  constexpr std::uint16_t kTypeJP = recordlib::recordTypeOf('J', 'P');
  recordlib::RecordStream& data = cursor.dataFile;
  const std::span<const unsigned char> bytes = data.bufferedFrom(cursor.offset);
  std::size_t at = 0;
  const unsigned char* last = nullptr;
  recordlib::RecordView found;
  while (bytes.size() - at >= recordlib::recordMarkerSize) {
    const unsigned char* record = bytes.data() + at;
    const std::uint32_t dataLength = getU32(record);
    const std::uint64_t length = std::uint64_t{dataLength} + recordlib::recordMarkerSize;
    if (dataLength == 0 || getU16(record + 4) != kTypeJP || length > bytes.size() - at ||
        length < recordlib::jp::minimumLength || cursor.offset + at + length > 0xFFFFFFFFu)
      break;
    last = record;
    at += static_cast<std::size_t>(length);
    ++cursor.recordsRead;
    if (getU16(record + recordlib::jp::usType) == childType) {
      found = recordlib::RecordView(record, static_cast<std::size_t>(length));
      break;
    }
  }
  if (last != nullptr) {
    const auto lastOffset = static_cast<std::uint32_t>(cursor.offset + static_cast<std::size_t>(last - bytes.data()));
    data.lastMarker = recordlib::LastMarker{lastOffset, getU32(last), getU16(last + 4), getU16(last + 6)};
    cursor.offset = static_cast<std::uint32_t>(cursor.offset + at);
  }
  return found;
}

}  // namespace

std::optional<JPEntry> getNextJPRecord(int mode, ProjectDataFileCursor& cursor, bool& failed,
                                       std::uint16_t childType) {
  failed = false;
  // The one value handed back, filled where the caller receives it.
  std::optional<JPEntry> entry;
  if (!cursor.dataFile.isOpen()) return entry;
  recordlib::RecordStream& data = cursor.dataFile;
  const std::string& path = data.path();
  if (recordlib::getInfoCode().code == recordlib::kInfoEndOfRecords) {
    data.clearIndicators();
    cursor.offset = 0;
    cursor.recordsRead = 0;
    recordlib::resetInfoCode();
    if (!data.seek(0)) {
      setCode("getNextJPRecord()", -42, -1, path.c_str());
      failed = true;
      return entry;
    }
  }
  for (;;) {
    const bool recordsAllowed = statusAllowsRecords();
    if (recordsAllowed && childType != 0) {
      if (const recordlib::RecordView record = nextPlainJPRecord(cursor, childType); !record.empty()) {
        entry = recordlib::viewJPRecord(record);
        return entry;
      }
    }
    const std::uint32_t at = cursor.offset;
    // Once the data file has been read (it is read whole), the end of its
    // records is seen without asking the reader: the status gets the end's
    // code as the reader sets it, without the message nobody reads.
    if (at > 0 && recordsAllowed && !data.holds(at, recordlib::recordMarkerSize)) {
      recordlib::setInfoCode("getRM()", kTag, recordlib::kInfoEndOfRecords);
      if (mode == kSubprojectsPass) data.close();
      return entry;
    }
    // A plain good record is taken where the read left it; anything else
    // goes through the reader.
    recordlib::RecordView record;
    if (recordsAllowed) record = recordInPlace(data, cursor.offset);
    if (record.empty()) record = recordlib::getXX(data, path, cursor.offset);
    if (!record.empty()) {
      if (record.size() >= recordlib::jp::minimumLength) {
        ++cursor.recordsRead;
        // A child of another type is counted and passed over unread.
        if (childType != 0 && getU16(record.data() + recordlib::jp::usType) != childType) continue;
        entry = recordlib::viewJPRecord(record);
        return entry;
      }
      setCode("getNextJPRecord()", -46, static_cast<int>(at), path.c_str());
      failed = true;
      return entry;
    }
    if (recordlib::getInfoCode().code == recordlib::kInfoEndOfRecords) {
      if (mode == kSubprojectsPass) data.close();
      return entry;
    }
    setCode("getNextJPRecord()", -44, path.c_str(), static_cast<int>(at));
    failed = true;
    return entry;
  }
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
  while (std::optional<JPEntry> jp = getNextJPRecord(kFilesPass, cursor, failed, recordlib::childTypeFile)) {
    if (jp->usType != recordlib::childTypeFile) continue;
    if (recordlib::isDeletedChild(jp->deletedFlag) && !run.listDeleted) continue;
    const std::string& name = childName(run, *jp);
    const std::size_t pathLength = run.currentProjectPath.size() + 1 + name.size();
    if (pathLength > kLongestLogicalName) {
      setCode("walkProjectTree()", -53, (run.currentProjectPath + "/" + name).c_str());
      reportFailure(run, std::string(jp->childPhysicalName));
      return false;
    }
    prepareChildRecord(run, kKindFile, *jp, inheritedDeleted, pathLength);
    std::uint32_t sizeTotal = 0;
    if (!measureFileChild(run, jp->childPhysicalName, sizeTotal)) {
      fileCursor.physicalName = jp->childPhysicalName;
      if (getProjectDataFile(run, sizeTotal, fileCursor, false) == 0) {
        reportFailure(run, std::string(jp->childPhysicalName));
        return false;
      }
      fileCursor.dataFile.close();
    }
    preparedSPFRecord(run.krt).setItemSize(sizeTotal);
    writeSPFRecord(run.krt, run.currentProjectPath, name);
  }
  if (passFailed(run, cursor, failed)) return false;
  checkRecordCount(run, cursor);
  return true;
}

// The subprojects pass of a project, one subproject at a time: the next
// subproject's record is written, the path extended by its name, and its
// data file left open in `child` for its own walk. False at the end of the
// project's records and on a failure (reported).
bool nextSubproject(InventoryRun& run, ProjectFrame& project, ProjectFrame& child) {
  bool failed = false;
  // The first call finds the files pass's end of records and rewinds.
  while (std::optional<JPEntry> jp =
             getNextJPRecord(kSubprojectsPass, project.cursor, failed, recordlib::childTypeProject)) {
    if (jp->usType != recordlib::childTypeProject) continue;
    const bool deleted = recordlib::isDeletedChild(jp->deletedFlag);
    if (deleted && !run.listDeleted) continue;
    if (onWalkPath(run, jp->childPhysicalName)) {
      reportFailure(run, std::string(jp->childPhysicalName), kCycleExplanation);
      return false;
    }
    const std::string& name = childName(run, *jp);
    const std::uint64_t key = physicalNameKey(jp->childPhysicalName);
    if (const std::optional<std::string_view> listed = run.listedProjects.find(key)) {
      reportFailure(run, std::string(jp->childPhysicalName),
                    platform::formatText("Project already listed at %s; not walked again at %s/%s.",
                                         std::string(*listed).c_str(), run.currentProjectPath.c_str(), name.c_str()));
      return false;
    }
    const std::size_t projectPathLength = run.currentProjectPath.size();
    if (projectPathLength + 1 + name.size() > kLongestLogicalName) {
      setCode("walkProjectTree()", -53, (run.currentProjectPath + "/" + name).c_str());
      reportFailure(run, std::string(jp->childPhysicalName));
      return false;
    }
    run.currentProjectPath += "/";
    run.currentProjectPath += name;
    prepareChildRecord(run, kKindProject, *jp, project.inheritedDeleted, run.currentProjectPath.size());
    child.cursor.physicalName = jp->childPhysicalName;
    std::uint32_t sizeTotal = 0;
    if (getProjectDataFile(run, sizeTotal, child.cursor) == 0) {
      run.currentProjectPath.resize(projectPathLength);
      reportFailure(run, std::string(jp->childPhysicalName));
      return false;
    }
    preparedSPFRecord(run.krt).setItemSize(sizeTotal);
    writeSPFRecord(run.krt, run.currentProjectPath);
    run.listedProjects.add(key, run.currentProjectPath);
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
  // The first `depth` frames are in use; a frame whose project's walk has
  // ended serves the next project at its depth, read buffer and all, so the
  // walk sets no memory aside per project.
  std::vector<ProjectFrame> frames;
  std::size_t depth = 0;
  auto enter = [&run, &frames, &depth]() {
    ProjectFrame& frame = frames[depth++];
    run.walkPath.push_back(platform::lowerCase(frame.cursor.physicalName));
    return walkFiles(run, frame.cursor, frame.inheritedDeleted);
  };
  frames.push_back(ProjectFrame{std::move(project), inheritedDeleted, run.currentProjectPath.size()});
  bool walking = enter();
  while (depth > 0) {
    if (walking) {
      if (frames.size() == depth) frames.emplace_back();
      if (nextSubproject(run, frames[depth - 1], frames[depth])) {
        // The subproject's data file, open from its measuring, serves its
        // walk.
        walking = enter();
        continue;
      }
    }
    // This project's walk has ended; its parent goes on with its next
    // subproject.
    ProjectFrame& ended = frames[--depth];
    ended.cursor.dataFile.close();
    run.walkPath.pop_back();
    if (depth == 0) break;
    run.currentProjectPath.resize(ended.parentPathLength);
    // The child's end of records is not the parent's.
    recordlib::resetInfoCode();
    walking = true;
  }
}

namespace {

// Opens names.dat, where the walk reads the children's long names, for the
// whole walk; without it the run ends.
void openNamesDat(const InventoryRun& run) {
  const std::string namesPath = platform::databaseFilePath(run.dataDirectory, "names.dat");
  if (!recordlib::openNamesDat(namesPath))
    runsupport::abnormalEnd("generateKrtDatHdrCfgFileInfo()",
                            platform::formatText("ERROR : Unable to open %s.", namesPath.c_str()), kVaultauditNoNamesDat);
}

// Two runs in one directory would write one working file: the second is
// refused before it empties the file the first is using. The runner holds
// the directory's lock on that file for the whole run.
void endWhenWorkingFileLocked(const runner::WorkingDirectoryLock& lock, const std::string& krtPath) {
  static_assert(std::string_view(krt::kFileName) == runner::kDirectoryLockName);
  if (lock.heldElsewhere)
    runsupport::abnormalEnd("_openFile()",
                            platform::formatText("ERROR : Unable to open [%s] another %s run is using the working "
                                                 "file in this directory.",
                                                 krtPath.c_str(), kProgramWord),
                            runsupport::exitFileOpenFailed);
  // A lock that could neither be taken nor tested, krt.dat a link or not a
  // regular file among them, is never taken as free.
  if (!lock.refusal.empty())
    runsupport::abnormalEnd("_openFile()",
                            platform::formatText("ERROR : Unable to open [%s] %s", krtPath.c_str(),
                                                 lock.refusal.c_str()),
                            runsupport::exitFileOpenFailed);
}

// Creates the working file in the launch directory, emptying an earlier
// run's, and writes its fixed blocks.
void createWorkingFile(InventoryRun& run) {
  KrtDat& krt = run.krt;
  const std::string krtPath = platform::joinPath(run.launchDirectory, krt::kFileName);
  endWhenWorkingFileLocked(run.directoryLock, krtPath);
  // The working file is the locked file itself, written and mapped through
  // the lock's handle and never opened again by its name: whatever is put
  // under the name during the run is never written nor read.
  krt.path = krtPath;
  if (krt.lock == nullptr) platform::setLastError(platform::err::notOpen);
  else krt.file = krt.lock->heldFile();
  if (!krt.file.isOpen() || !krt.file.truncate(0))
    runsupport::endOnOpenFailure(krt.path, platform::lastSystemError());
  writeFixedBlocks(krt);
}

// The database's 26 letter directories, held for the walk.
void openLetterDirectories(InventoryRun& run) {
  for (char letter = 'a'; letter <= 'z'; ++letter)
    run.letterDirectories[static_cast<std::size_t>(letter - 'a')] =
        platform::Directory::open(platform::joinPath(run.dataDirectory, std::string(1, letter)));
}

// The walk from the root project: the root's record "$", then everything
// below it. A root that cannot be opened is reported, and nothing is
// recorded.
void walkFromRoot(InventoryRun& run) {
  recordlib::resetInfoCode();
  ProjectDataFileCursor root;
  root.physicalName = kRootPhysicalName;
  std::uint32_t sizeTotal = 0;
  if (getProjectDataFile(run, sizeTotal, root) == 0) {
    reportFailure(run, kRootPhysicalName);
    return;
  }
  run.currentProjectPath.assign(1, '$');
  prepareItemRecord(run.krt, kKindProject, 0, kRootPhysicalName, run.currentProjectPath.size());
  preparedSPFRecord(run.krt).setItemSize(sizeTotal);
  writeSPFRecord(run.krt, run.currentProjectPath);
  run.listedProjects.add(physicalNameKey(kRootPhysicalName), run.currentProjectPath);
  walkProjectTree(run, std::move(root), false);
}

// The written working file mapped again through the lock's handle: the
// walk's counts stored in its info record, its shared files marked and the
// end of its records stored.
void finishWorkingFile(KrtDat& krt) {
  openKrtDatMapping(krt, krt.lock->heldFile(), 0, 0);
  unsigned char* info = getSPFInfo(krt);
  putU32(info + krt::info::kProjectRecords, krt.projectRecords);
  putU32(info + krt::info::kFileRecords, krt.fileRecords);
  putU16(info + krt::info::kLongestName, krt.longestName);
  const std::uint32_t endOffset = markSharedFiles(krt);
  putU32(getSPFInfo(krt) + krt::info::kEndOffset, endOffset);
}

}  // namespace

void generateKrtDatHdrCfgFileInfo(InventoryRun& run) {
  openNamesDat(run);
  recordlib::NamesDatScope names(*run.console);
  createWorkingFile(run);
  openLetterDirectories(run);
  walkFromRoot(run);
  closeKrtDatFile(run.krt);
  recordlib::closeNamesDat();
  finishWorkingFile(run.krt);
}

}  // namespace inventory
