// The fixture-database writer: builds database directories for tests and
// benchmarks, from a small in-memory model, from a text description or from
// a generator, and gives the low-level pieces for writing damaged files.
//
// A database directory (the data directory the programs are given) holds
//   names.dat                   long names, one entry per item that has one
//   <letter>/<physical>         the log file of a project or file
//   <letter>/<physical>.<a|b>   its current data file (a project's holds its
//                               JP child entries, a file's holds its content)
// with <letter> the first letter of the item's physical name. The root
// project "$" is always "aaaaaaaa"; the other items get physical names in the
// order they were added (1 = "baaaaaaa", 26 = "abaaaaaa": the first letter is
// the least significant base-26 digit), unless a name is given.
//
// Layouts written (all integers little-endian, offsets from the record
// marker's first byte):
//   log-file header, 52 bytes: "RecordFile@VaultData" and its NUL at 0, the
//     file type (1 project, 2 file) as u16 at 32, every other byte 0;
//   record marker, 8 bytes: DataLen u32, two type letters, check word u16
//     (the 16-bit sum of the data bytes); a record is marker + DataLen bytes;
//   DH record (368 bytes) at 52: short name [14, 34 bytes], names.dat offset
//     u32 [48], data-file letter [55], PF search stop offset u32 [64] (the
//     end of the log's records), project path [88, 272 bytes] (a project:
//     its parent's logical path, "$/" below the root, "$" for the root, cut
//     to the field; a file: empty), JP count u16 [360];
//   a project's log file: header, DH record;
//   a file's log file: header, DH record, one FD record of 676 bytes, then
//     one PF record (32 bytes) per project that holds the file, in the order
//     the file was placed in them: parent physical name at [12];
//   JP record (64 bytes), back to back from 0 in a project's data file:
//     usType u16 [8], deleted flag u16 [10], short name [14, 34 bytes],
//     names.dat offset u32 [48], child physical name [54, 8 letters + NUL];
//   names.dat: an HN record of 32 bytes at 0, then one entry per long name:
//     extended marker (DataLen u32 = entry length - 8, "SN", check word,
//     kind u16 at 8), the name's length as u16 at 10, filler bytes up to the
//     name at 16 (kind 1), 20 (kind 2) or 24 (kind 3), the name and its NUL.
//     The readers' entry buffers hold 272 bytes (kind 1) and 280 (kinds 2
//     and 3): names up to 255, 259 and 255 characters fit.
//   a file's data file: `size` bytes, a repeating text pattern, or a sparse
//     file (no data written) from WriteOptions::sparseFrom bytes on.
//
// Names: the last component of an item's path is its name. Its short name
// (stored in the DH and JP records) is the name's first 33 characters with
// blanks turned into "_", unless given. A names.dat entry is written when a
// long name is given, or when the name differs from its short name (the name
// is then the long name).
//
// Description format (one statement per line; "#" starts a comment line;
// words are separated by blanks; a word in double quotes may hold blanks;
// attributes are key=value words after the path):
//
//   project PATH [attributes]      a project; its parent must exist already
//   file PATH [attributes]         a file in an existing project
//   share PATH PROJECT [deleted[=N]] [type=N]
//                                  the file at PATH is held by PROJECT too
//                                  (a JP entry there, a PF record more)
//   project $ [letter=b]           attributes of the root project
//
// PATH is a logical path "$/A/B"; the order of the lines is the order of the
// entries in each project's data file. Attributes:
//   size=N        a file's data-file size in bytes (default 0)
//   deleted       the entry's deleted flag is 1; deleted=N sets the value
//   letter=a|b    the data-file letter (any lower-case letter is written)
//   short=TEXT    the short name (at most 33 characters)
//   long=TEXT     the names.dat entry's text (default: the name itself)
//   kind=1|2|3    the names.dat entry kind (default 1; other values are
//                 written as given, for tests)
//   physical=xxxxxxxx   the physical name instead of the next free one
//   type=N        the JP usType written (default 1 project, 2 file)
//   jpcount=N     a project's DH JP count (default: its number of entries)
//   missing=log|data   leave that file of the item out
//   records=N     a file: N EL records (32 bytes each) between the filler and
//                 its PF records, which the PF search steps over
//   emptyparent   a file: a PF record that names no parent before the others
//   noparent      a file: its PF records name no parent
//   pfstop=N      a file: its DH's PF search stop offset (default: the end of
//                 its log file)
//
// Example:
//   project $/Src
//   file $/Src/main.c size=1200
//   file "$/Src/A long file name with blanks.txt" size=10 kind=2
//   project $/Old deleted
//   file $/Old/notes.txt size=5
//   share $/Src/main.c $
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/littleendian.h"
#include "runsupport/program.h"

namespace fixturedb {

// Every failure of the writer (a bad model, a description error with its
// line number, a file that cannot be written).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Constants of the layouts.

inline constexpr char kSignature[] = "RecordFile@VaultData";
inline constexpr std::uint32_t kLogHeaderSize = 52;
inline constexpr std::uint16_t kProjectLogType = 1;
inline constexpr std::uint16_t kFileLogType = 2;
inline constexpr std::uint32_t kMarkerSize = 8;
inline constexpr std::uint32_t kExtendedMarkerSize = 10;

inline constexpr std::uint32_t kDhRecordSize = 368;
inline constexpr std::uint32_t kJpRecordSize = 64;
inline constexpr std::uint32_t kPfRecordSize = 32;
inline constexpr std::uint32_t kFileLogFillerSize = 676;   // the FD record behind a file's DH
inline constexpr std::uint32_t kNamesHeaderSize = 32;      // the HN record at the start of names.dat
inline constexpr std::uint32_t kShortNameWidth = 34;       // 33 characters and a NUL
inline constexpr std::uint32_t kProjectPathWidth = 272;    // 271 characters and a NUL

// DH field offsets.
inline constexpr std::uint32_t kDhShortName = 14;
inline constexpr std::uint32_t kDhNamesOffset = 48;
inline constexpr std::uint32_t kDhDataFileLetter = 55;
inline constexpr std::uint32_t kDhPfStopOffset = 64;
inline constexpr std::uint32_t kDhProjectPath = 88;
inline constexpr std::uint32_t kDhJpCount = 360;
// JP field offsets.
inline constexpr std::uint32_t kJpType = 8;
inline constexpr std::uint32_t kJpDeleted = 10;
inline constexpr std::uint32_t kJpShortName = 14;
inline constexpr std::uint32_t kJpNamesOffset = 48;
inline constexpr std::uint32_t kJpPhysicalName = 54;
// PF field offset.
inline constexpr std::uint32_t kPfParent = 12;

// names.dat entry buffers of the readers, and where each kind's name starts.
inline constexpr std::uint32_t kNamesBufferKind1 = 272;
inline constexpr std::uint32_t kNamesBufferKind2 = 280;
inline constexpr std::uint32_t kNamesBufferKind3 = 280;
std::uint32_t longNameOffset(int kind);   // 16, 20, 24; 16 for any other kind

// Sizes of the files the writer makes for an item.
inline constexpr std::uint64_t kProjectLogSize = kLogHeaderSize + kDhRecordSize;   // 420
std::uint64_t fileLogSize(std::size_t parentCount);   // 1096 + 32 per parent
inline std::uint64_t projectDataSize(std::size_t entryCount) { return std::uint64_t{kJpRecordSize} * entryCount; }

// ---------------------------------------------------------------------------
// Physical names and paths.

inline constexpr std::uint64_t kLargestPhysicalNumber = 208827064575ULL;   // "zzzzzzzz"
// Eight lower-case letters for 0..kLargestPhysicalNumber (Error beyond).
std::string physicalName(std::uint64_t number);
// The number of eight letters (either case); Error for anything else.
std::uint64_t physicalNumber(std::string_view name);
bool isPhysicalName(std::string_view name);   // eight letters a-z

// "<dir>/<first letter>/<name>" and the same with ".<letter>".
std::string logFilePath(const std::string& directory, std::string_view physical);
std::string dataFilePath(const std::string& directory, std::string_view physical, char letter);
std::string namesFilePath(const std::string& directory);

// The short name the writer derives from a name: its first 33 characters
// with every blank turned into "_".
std::string deriveShortName(std::string_view name);

// ---------------------------------------------------------------------------
// The model.

using ItemId = std::size_t;
inline constexpr ItemId kRoot = 0;

enum class ItemKind : std::uint16_t { Project = 1, File = 2 };

// The part of a file's log file behind its DH record that the search for its
// parent reads: the filler, then `recordsBeforeParents` EL records, then (with
// `emptyParentFirst`) a PF record naming no parent, then one PF record per
// project that holds the file (naming no parent with `parentsUnnamed`).
struct FileLogLayout {
  std::uint32_t recordsBeforeParents = 0;
  bool emptyParentFirst = false;
  bool parentsUnnamed = false;
  std::optional<std::uint32_t> pfStopOffset;   // the DH's PF search stop offset; unset: the end of the log file
};
inline constexpr std::uint32_t kElRecordSize = 32;

// One child entry of a project: a JP record of its data file.
struct Entry {
  ItemId child = 0;
  std::uint16_t deletedFlag = 0;   // 0 not deleted; 1 as the database writes it; 3 and others for tests
  std::uint16_t usType = 0;        // 0: written as the child's kind (1 or 2)
};

struct Item {
  ItemKind kind = ItemKind::Project;
  std::string name;                 // the last component of its logical path; "$" for the root
  std::string logicalPath;          // "$" for the root, else "$/A/B"
  std::string shortName;            // empty: deriveShortName(name)
  std::optional<std::string> longName;   // the names.dat text; unset: the name when it differs from the short name
  int longNameKind = 1;
  std::string physical;             // empty until allocated (Database::allocate or writeDatabase)
  char dataFileLetter = 'a';
  std::uint64_t size = 0;           // a file's data-file size
  std::optional<std::uint16_t> jpCount;   // a project's DH JP count; unset: its entry count
  bool omitLogFile = false;
  bool omitDataFile = false;
  FileLogLayout fileLog;            // a file's log file behind its DH record
  std::vector<Entry> entries;       // a project's children, in data-file order
  std::vector<ItemId> parents;      // the projects that hold it, in the order it was placed in them
};

// Options of one added item (those that are not per entry).
struct ItemOptions {
  std::string shortName;
  std::optional<std::string> longName;
  int longNameKind = 1;
  std::string physical;             // empty: the next free physical name
  char dataFileLetter = 'a';
  std::optional<std::uint16_t> jpCount;
  bool omitLogFile = false;
  bool omitDataFile = false;
  FileLogLayout fileLog;
};

// Options of one entry.
struct EntryOptions {
  std::uint16_t deletedFlag = 0;
  std::uint16_t usType = 0;
};

class Database {
 public:
  Database();   // holds the root project "$", physical name "aaaaaaaa"

  // Adds a project or file with its first entry in `parent` (a project).
  ItemId addProject(ItemId parent, const std::string& name, const ItemOptions& options = {},
                    const EntryOptions& entry = {});
  ItemId addFile(ItemId parent, const std::string& name, std::uint64_t size,
                 const ItemOptions& options = {}, const EntryOptions& entry = {});
  // The file is held by one more project: a JP entry there and a PF record
  // more in its log file. A project may be placed too, for tests (a second
  // entry naming an ancestor makes a cycle; one naming kRoot names the root).
  void share(ItemId item, ItemId project, const EntryOptions& entry = {});

  // The item of a logical path ("$", "$/A/b.txt"), if any.
  std::optional<ItemId> find(std::string_view logicalPath) const;

  Item& item(ItemId id) { return items_.at(id); }
  const Item& item(ItemId id) const { return items_.at(id); }
  std::size_t size() const { return items_.size(); }
  const std::vector<Item>& items() const { return items_; }

  // Gives every item without a physical name the next free one; explicit
  // names must be valid and unique (Error). Called by writeDatabase.
  void allocate();

 private:
  ItemId add(ItemId parent, ItemKind kind, const std::string& name, const ItemOptions& options,
             const EntryOptions& entry);
  std::string childPath(ItemId project, const std::string& name) const;
  std::vector<Item> items_;
  std::unordered_map<std::string, ItemId> paths_;   // lower-case logical path of every placement
};

// The short name and the long-name text (if any) the writer uses for an item.
std::string shortNameOf(const Item& item);
std::optional<std::string> longNameOf(const Item& item);

// ---------------------------------------------------------------------------
// Writing a database.

struct WriteOptions {
  // A file's data file of this size or more is made sparse (its size set
  // without writing data); smaller ones are written with a text pattern.
  std::uint64_t sparseFrom = 65536;
  // Also make the 26 subdirectories "a".."z" when they hold nothing.
  bool allLetterDirectories = true;
  // Threads that write the items' files: 0 chooses (one for small
  // databases, up to 8 for large ones).
  unsigned threads = 0;
};

// What was written for one item, for tests to compute sizes and patch bytes.
struct WrittenItem {
  std::string physical;
  std::string logicalPath;
  ItemKind kind = ItemKind::Project;
  std::string logPath;
  std::string dataPath;
  std::uint64_t logSize = 0;
  std::uint64_t dataSize = 0;
  std::uint32_t namesOffset = 0;     // 0 when it has no names.dat entry
  std::vector<std::uint32_t> entryOffsets;   // a project: offset of each JP record in its data file
};

struct WrittenDatabase {
  std::string directory;
  std::vector<WrittenItem> items;    // by ItemId
  std::uint64_t namesSize = 0;
};

// Lays the database out in `directory` (made when missing; files in it are
// replaced). Allocates physical names first. Error on any failure.
WrittenDatabase writeDatabase(Database& db, const std::string& directory, const WriteOptions& options = {});

// ---------------------------------------------------------------------------
// The user file um.dat and the server tree.
//
// um.dat (in the data directory, beside names.dat; integers little-endian,
// offsets from the record marker's first byte):
//   header, 52 bytes: the log-file header with file type 0 (no program of
//     the suite reads it);
//   HU record (32 bytes) at 52: the number of users u16 [8];
//   one UU record (64 bytes) per user, back to back: logon name [8, 34
//     bytes, NUL-terminated], state s8 [42] (0 normal, 1 read-only, other
//     values unknown), offset of the user's first rights block in
//     rights.dat u32 [44].
// Users are numbered 1, 2, 3 ... in record order. A program that scans the
// raw bytes for "UU" finds each logon name 4 bytes behind the type letters.
//
// The server tree (the server's application directory):
//   data/um.dat                  the user file
//   users/<folder>/ss.ini        one folder per user; ss.ini written as given
// The data directory may also take a database (writeDatabase on
// WrittenServer::dataDirectory).

inline constexpr std::uint32_t kHuRecordSize = 32;
inline constexpr std::uint32_t kUuRecordSize = 64;
inline constexpr std::uint16_t kUserFileType = 0;
// HU field offset.
inline constexpr std::uint32_t kHuUserCount = 8;
// UU field offsets.
inline constexpr std::uint32_t kUuLogonName = 8;
inline constexpr std::uint32_t kLogonNameWidth = 34;   // 33 characters and a NUL
inline constexpr std::uint32_t kUuState = 42;
inline constexpr std::uint32_t kUuRightsOffset = 44;

struct UserFields {
  std::string name;                 // at most 33 characters
  std::int8_t state = 0;            // 0 normal, 1 read-only
  std::uint32_t rightsOffset = 0;   // the first user_rights_block in rights.dat
};

std::string huRecord(std::uint16_t userCount);   // kHuRecordSize bytes
std::string uuRecord(const UserFields& user);     // kUuRecordSize bytes
// A whole um.dat: header, HU record and one UU record per user. The HU's
// count is the number of users unless one is given (for tests of a count
// that does not match the records).
std::string userFile(const std::vector<UserFields>& users, std::optional<std::uint16_t> userCount = std::nullopt);
std::string userFilePath(const std::string& dataDirectory);   // "<dir>/um.dat"
// Writes um.dat into the data directory (made when missing).
void writeUserFile(const std::string& dataDirectory, const std::vector<UserFields>& users);

struct UserFolder {
  std::string name;                  // the folder under users/
  std::optional<std::string> ssIni;  // ss.ini's bytes; unset: no ss.ini
};

struct ServerTree {
  std::vector<UserFields> users;     // written to data/um.dat
  bool omitUserFile = false;         // leave data/um.dat out
  std::vector<UserFolder> folders;
};

struct WrittenServer {
  std::string directory;
  std::string dataDirectory;         // <directory>/data
  std::string usersDirectory;        // <directory>/users
  std::string userFilePath;          // <directory>/data/um.dat
};

// Lays the server tree out in `directory` (made when missing; files in it
// are replaced). Error on any failure.
WrittenServer writeServerTree(const ServerTree& tree, const std::string& directory);

// ---------------------------------------------------------------------------
// The description file and the generator.

// Parses a description (the format above); Error with "line N: ..." on a
// mistake.
Database parseDescription(std::string_view text);
Database readDescriptionFile(const std::string& path);

struct GeneratorSettings {
  std::size_t projects = 100;        // besides the root
  std::size_t files = 1000;
  int maxDepth = 10;                 // the root's children are at depth 1
  double longNamePercent = 5;        // of all items but the root
  double sharedPercent = 2;          // of the files: held by a second project
  double deletedPercent = 3;         // of all entries
  std::uint64_t maxFileSize = 65536; // file sizes are drawn from 0..maxFileSize
  std::uint64_t seed = 1;
};

// A reproducible random database: the same settings give the same model.
Database generateDatabase(const GeneratorSettings& settings);

// ---------------------------------------------------------------------------
// Low-level pieces: byte images of headers, markers and records, to compose
// sound or damaged files.

using platform::putU16;   // grows the text when needed
using platform::putU32;
// Copies text into a field of `width` bytes at offset, NUL-padded; Error when
// text does not fit with its NUL. putRawText writes the bytes only (no NUL,
// no check of a width).
void putText(std::string& bytes, std::size_t offset, std::string_view text, std::size_t width);
void putRawText(std::string& bytes, std::size_t offset, std::string_view text);

// The 52-byte header; a different signature (its first 32 bytes, the rest
// of the first 32 bytes NUL) for tests of a wrong one.
std::string logFileHeader(std::uint16_t fileType, std::string_view signature = kSignature);

// The 16-bit sum of the bytes, used as check word.
std::uint16_t checkWordOf(std::string_view data);

// An 8-byte marker; `type` is two letters (any two bytes for unknown types).
std::string recordMarker(std::uint32_t dataLen, std::string_view type, std::uint16_t checkWord = 0);
// Marker and data, DataLen = data size.
std::string record(std::string_view type, std::string_view data);
// Marker and data with a DataLen that need not match the data: a truncated
// record length (DataLen = data size minus a multiple of 65536), a zero
// DataLen, or a length that runs past the end of the file.
std::string recordWithDataLen(std::string_view type, std::uint32_t dataLen, std::string_view data);
// A record whose data is `realDataLen` bytes of `fill` but whose DataLen
// keeps only the low 16 bits of that length: the reader finds the next
// marker realDataLen / 65536 steps of 64 KiB further on.
std::string recordWithTruncatedLength(std::string_view type, std::uint32_t realDataLen, char fill = '\0');

struct DhFields {
  std::string shortName;
  std::uint32_t namesOffset = 0;
  char dataFileLetter = 'a';
  std::uint32_t pfStopOffset = 0;
  std::string projectPath;          // cut to 271 characters
  std::uint16_t jpCount = 0;
};
std::string dhRecord(const DhFields& fields);   // kDhRecordSize bytes

struct JpFields {
  std::uint16_t usType = 2;
  std::uint16_t deletedFlag = 0;
  std::string shortName;
  std::uint32_t namesOffset = 0;
  std::string physical;             // written as given (at most 9 bytes), NUL-padded
};
std::string jpRecord(const JpFields& fields);   // kJpRecordSize bytes

std::string pfRecord(std::string_view parentPhysical);   // at most 9 bytes; empty: names no parent

// The filler record of kFileLogFillerSize bytes behind a file's DH record.
std::string fileLogFiller();

// A whole log file: header, DH record and, for a file, the filler and one PF
// record per parent. The DH's PF search stop offset is set to the end.
std::string projectLogFile(DhFields dh);
std::string fileLogFile(DhFields dh, const std::vector<std::string>& parents);
// The same laid out as `layout` says.
std::string fileLogFile(DhFields dh, const std::vector<std::string>& parents, const FileLogLayout& layout);

// names.dat pieces.
std::string extendedMarker(std::uint32_t dataLen, std::string_view type, std::uint16_t kind,
                           std::uint16_t checkWord = 0);
std::string namesHeader(std::uint32_t entryCount = 0);   // the HN record, kNamesHeaderSize bytes

struct NamesEntryOptions {
  std::string type = "SN";
  bool terminate = true;             // false: the entry ends with the name's last byte (no NUL)
  std::uint32_t extraBytes = 0;      // padding after the name: makes an entry longer than its buffer
  std::optional<std::uint32_t> dataLen;   // the DataLen written (default: entry length - 8)
};
// One entry of the given kind (1, 2, 3, or any other value for tests).
std::string namesEntry(int kind, std::string_view name, const NamesEntryOptions& options = {});
// A whole names.dat: the HN record and the entries after it; `offsets`, when
// given, receives the offset of each entry.
std::string namesFile(const std::vector<std::string>& entries, std::vector<std::uint32_t>* offsets = nullptr);

// Whole files and damage to them.
void writeBytes(const std::string& path, std::string_view bytes);    // creates or replaces
void appendBytes(const std::string& path, std::string_view bytes);
void patchBytes(const std::string& path, std::uint64_t offset, std::string_view bytes);
void truncateFile(const std::string& path, std::uint64_t size);     // cuts or extends (sparse)
std::string readBytes(const std::string& path);
void makeDirectories(const std::string& path);   // with its parents; Error when it cannot

// ---------------------------------------------------------------------------
// The journal transaction.log: one record per operation, each
//
//   ITEM                                   the item's full path ("$/A/b.c")
//   Version: N
//   User: NAME            Date: DATE  Time: HH:MMa
//   ACTION                                 ("Checked in", "Added", ...)
//   Shared from PROJECT                    one line per indirect project
//   (an empty line)
//
// DATE stands one blank after "Date:" and takes eight characters in the
// two-digit forms: " 1/15/04" (month/day/year, the month padded with a
// blank) and "04/01/15" (year/month/day); with a four-digit year
// " 1/15/2004". Lines end with CR LF unless asked otherwise.

enum class JournalDateForm { MonthDayYear, MonthDayFourDigitYear, YearMonthDay };

struct JournalEntry {
  std::string item;
  std::string user = "Admin";
  int year = 2004;
  int month = 1;
  int day = 1;
  int hour = 12;
  int minute = 0;
  JournalDateForm form = JournalDateForm::MonthDayYear;
  std::string action = "Checked in";
  std::vector<std::string> indirect;   // projects files were shared from
};

// The date word as the journal writes it.
std::string journalDate(const JournalEntry& entry);
// The lines of one record, with "\n" line ends.
std::string journalRecord(const JournalEntry& entry);
// Writes the records to `path` (created or replaced). Error on failure.
void writeJournal(const std::string& path, const std::vector<JournalEntry>& entries, bool crlf = true);

struct JournalSettings {
  std::size_t records = 1000;
  int endYear = 2004;          // the dates fall in the 24 months up to this month
  int endMonth = 1;
  double indirectPercent = 5;  // records with a "Shared from" line
  double fourDigitPercent = 10;
  std::uint64_t seed = 1;
};
// A reproducible random journal over the items of a model (files and
// projects, the root left out), or over the logical paths given, written to
// `path` (its directory is made when missing).
void generateJournal(const Database& db, const JournalSettings& settings, const std::string& path);
void generateJournal(const std::vector<std::string>& itemPaths, const JournalSettings& settings,
                     const std::string& path);

// ---------------------------------------------------------------------------
// Reading back a database directory the writer laid out.
struct ChildEntry {
  std::string name;        // the long name where names.dat holds one
  bool project = false;
  bool deleted = false;
  std::string physical;
};
class DatabaseDirectory {
 public:
  explicit DatabaseDirectory(std::string directory);   // reads names.dat (Error when it cannot)
  // The entries of a project's data file, in order. Error when a file cannot be read.
  std::vector<ChildEntry> children(const std::string& physical) const;

 private:
  std::string directory_;
  std::string names_;
};
// The logical path of every project and file below the root ("$/A",
// "$/A/b.c"), deleted ones included, each item once at its first place, in
// the order of a walk from the root.
std::vector<std::string> databaseItemPaths(const std::string& directory);
// The path of an item named `name` in the project at `parent` ("$/" is the root).
std::string childPath(const std::string& parent, const std::string& name);

// ---------------------------------------------------------------------------
// rights.dat: the users' project rights.
//
// Layout written (integers little-endian):
//   header, kRightsHeaderSize bytes: 0 but the project-security flag at 12;
//   one rights_project_record of 182 bytes per project granted to anyone,
//     in the order the projects are first granted: the project's physical
//     number as u32 at 8, every other byte 0;
//   then each user's chain of user_rights_blocks of 146 bytes, user after
//     user, each chain's blocks back to back: entry count (signed 8-bit) at
//     0, last-block flag at 1 (1 ends the chain), up to 16 entries of 8 bytes
//     from 12 (project record offset u32, rights bits u16 at +4), the offset
//     of the next block as u32 at 140 (0 in the last block).
// A user with no grants gets one block with no entries and the last-block
// flag. The UU record of um.dat carries the offset of a user's first block.

inline constexpr std::uint32_t kRightsFlagOffset = 12;
inline constexpr std::uint32_t kRightsHeaderSize = 16;
inline constexpr std::uint32_t kUserRightsBlockSize = 146;
inline constexpr std::uint32_t kRightsEntriesPerBlock = 16;
inline constexpr std::uint32_t kRightsEntriesOffset = 12;
inline constexpr std::uint32_t kRightsEntrySize = 8;
inline constexpr std::uint32_t kRightsNextBlockOffset = 140;
inline constexpr std::uint32_t kRightsProjectRecordSize = 182;
inline constexpr std::uint32_t kRightsProjectNumber = 8;

struct RightsEntryFields {
  std::uint32_t projectRecordOffset = 0;
  std::uint16_t rights = 0;          // R 1, C 2, A 4, D 8
};

struct UserRightsBlockFields {
  int entryCount = 0;                // written as given (signed 8-bit), whatever `entries` holds
  std::uint8_t lastBlockFlag = 1;
  std::vector<RightsEntryFields> entries;   // at most kRightsEntriesPerBlock are written
  std::uint32_t nextBlockOffset = 0;
};
std::string userRightsBlock(const UserRightsBlockFields& fields);   // kUserRightsBlockSize bytes
std::string rightsProjectRecord(std::uint32_t projectNumber);       // kRightsProjectRecordSize bytes
std::string rightsFileHeader(std::uint8_t securityFlag);             // kRightsHeaderSize bytes

struct RightsGrant {
  std::string physical;              // the project's physical name (its number must fit 32 bits)
  std::uint16_t rights = 0;
  std::optional<std::uint32_t> recordOffset = std::nullopt;   // set: the entry names this offset instead (for tests)
};

struct RightsUser {
  std::vector<RightsGrant> grants;   // in entry order
  std::uint32_t entriesPerBlock = kRightsEntriesPerBlock;   // fewer makes longer chains
};

struct RightsModel {
  std::uint8_t securityFlag = 0;
  std::vector<RightsUser> users;     // in um.dat order
};

struct WrittenRights {
  std::string bytes;                 // the whole file
  std::vector<std::vector<std::uint32_t>> blockOffsets;   // per user, its blocks in chain order
  std::unordered_map<std::string, std::uint32_t> projectRecordOffsets;   // by physical name
  std::uint32_t firstBlockOffset(std::size_t user) const { return blockOffsets.at(user).front(); }
};

// Composes the file of a model; Error for a physical name that is not one
// or whose number does not fit the record's 32 bits.
WrittenRights composeRightsFile(const RightsModel& model);
// Composes it and writes it as <directory>/rights.dat.
WrittenRights writeRightsFile(const std::string& directory, const RightsModel& model);
std::string rightsFilePath(const std::string& directory);

// Writes rights.dat and um.dat into the data directory: users[i] gets the
// offset of the first block of model.users[i] (Error when the counts differ).
WrittenRights writeUsersAndRights(const std::string& directory, const RightsModel& model,
                                  std::vector<UserFields> users);

// The physical names of the projects of a written database, found by their
// log files' type, in name order.
std::vector<std::string> projectPhysicalNames(const std::string& directory);

struct RightsGeneratorSettings {
  std::size_t users = 10;
  std::size_t grantsPerUser = 10;    // distinct projects per user (at most the projects there are)
  std::uint64_t seed = 1;
};
// Users "user0001", ... each granted random rights on distinct random
// projects of `projects`; reproducible for the same settings.
RightsModel generateRights(const std::vector<std::string>& projects, const RightsGeneratorSettings& settings);
std::vector<UserFields> generatedUsers(std::size_t count);

// ---------------------------------------------------------------------------
// The command: vaultfixture build DESCRIPTION DIRECTORY
//              vaultfixture generate DIRECTORY [projects=N] [files=N] [depth=N]
//                  [long=PCT] [shared=PCT] [deleted=PCT] [maxsize=N] [seed=N]
//              vaultfixture users DIRECTORY NAME...   (DIRECTORY/um.dat)
//              vaultfixture journal FILE DIRECTORY [records=N] [end=YYYYMM] [journalseed=N]
//                  (over the items of the database in DIRECTORY)
//              vaultfixture journal FILE [the generate settings of the model]
//                  [records=N] [end=YYYYMM] [journalseed=N]

// ---------------------------------------------------------------------------
//              vaultfixture rights DIRECTORY [users=N] [grants=N] [seed=N]
//                  (DIRECTORY/um.dat and rights.dat over its projects)
// Relative paths count from workingDirectory. Returns one of FixtureExit.
enum FixtureExit : int {
  fixtureDone = 0,
  fixtureFailed = 1,   // the description or the directory was refused, or a write failed
  fixtureUsage = 2,    // the usage text went to err
};
int runVaultFixture(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const std::string& workingDirectory);

}  // namespace fixturedb
