// Byte images of the database's files: the log-file header, record markers,
// the DH, JP and PF records, the names.dat entries and the HU and UU records
// of um.dat, plus physical names and item paths. Everything the writer puts
// on disk is composed here, so a test can compose the same pieces, or damaged
// ones, by hand.
#include <algorithm>
#include <cctype>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/text.h"
#include "tools/fixturedb/fixturedb.h"

namespace fixturedb {

namespace {

// Composes database records and whole files as byte strings, and reads, writes or alters such
// files on disk. Most record builders start from a zeroed buffer of fixed size, set fields at
// their offsets, and pass it here last, because the length and check word depend on the finished
// bytes. recordWithDataLen and namesEntry fill in markers themselves so that a caller can store a
// length that disagrees with the data. The file builders then join header and records in order,
// working out offsets from the sizes of the pieces. Failures at any level are thrown as Error.
std::string withMarker(std::string record, std::string_view type) {
  // The record was built with room for its marker; fill it in last so that
  // the check word covers the final data bytes.
  putU32(record, 0, static_cast<std::uint32_t>(record.size() - kMarkerSize));
  putRawText(record, 4, type.substr(0, 2));
  putU16(record, 6, checkWordOf(std::string_view(record).substr(kMarkerSize)));
  return record;
}

// The result fits 64 bits up to exponent 13. physicalNumber goes up to 7, where 26^7 = 8031810176
// is already too large for 32 bits.
std::uint64_t power26(int exponent) {
  std::uint64_t value = 1;
  for (int i = 0; i < exponent; ++i) value *= 26;
  return value;
}

}  // namespace

// Offset of the name from the start of the entry, marker included. namesEntry sizes its fixed part
// by this, so a change here moves the name in entries of that kind.
std::uint32_t longNameOffset(int kind) {
  switch (kind) {
    case 2: return 20;
    case 3: return 24;
    default: return 16;
  }
}

// Adds up the pieces fileLogFile joins when its layout asks for no additional records. The two
// must change together. The braces widen the product to 64 bits.
std::uint64_t fileLogSize(std::size_t parentCount) {
  return kLogHeaderSize + kDhRecordSize + kFileLogFillerSize + std::uint64_t{kPfRecordSize} * parentCount;
}

// ---------------------------------------------------------------------------
// Physical names and paths.

std::string physicalName(std::uint64_t number) {
  // The loop below keeps just eight base-26 digits, so a larger number would silently lose its top
  // part and share a name with a smaller one.
  if (number > kLargestPhysicalNumber)
    throw Error(platform::formatText("physical number %llu is beyond \"zzzzzzzz\"",
                                     static_cast<unsigned long long>(number)));
  std::string name(8, 'a');
  for (int i = 0; i < 8; ++i) {
    // The least significant digit comes first: 27 is 1 + 1 * 26 and becomes "bbaaaaaa", while 1
    // becomes "baaaaaaa".
    name[static_cast<std::size_t>(i)] = static_cast<char>('a' + number % 26);
    number /= 26;
  }
  return name;
}

// Upper case is refused here; physicalNumber lowers its input before asking.
bool isPhysicalName(std::string_view name) {
  return name.size() == 8 && std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Inverse of physicalName, accepting either case. The error quotes the name as the caller gave it.
std::uint64_t physicalNumber(std::string_view name) {
  std::string lower = platform::lowerCase(name);
  if (!isPhysicalName(lower))
    throw Error(platform::formatText("\"%.*s\" is not a physical name of eight letters",
                                     static_cast<int>(name.size()), name.data()));
  std::uint64_t value = 0;
  // Position i weighs 26^i, matching the digit order of physicalName: "bbaaaaaa" gives 1 + 26 =
  // 27.
  for (int i = 0; i < 8; ++i) value += static_cast<std::uint64_t>(lower[static_cast<std::size_t>(i)] - 'a') * power26(i);
  return value;
}

// The item goes in a subdirectory named after its first letter, so "bbaaaaaa" lands in "b". As
// that letter is the lowest digit, consecutive numbers fall into different subdirectories. The
// empty check must precede the read of physical[0].
std::string logFilePath(const std::string& directory, std::string_view physical) {
  if (physical.empty()) throw Error("an item path needs a physical name");
  std::string letter(1, physical[0]);
  return platform::joinPath(platform::joinPath(directory, letter), physical);
}

std::string dataFilePath(const std::string& directory, std::string_view physical, char letter) {
  return logFilePath(directory, physical) + "." + std::string(1, letter);
}

std::string namesFilePath(const std::string& directory) { return platform::joinPath(directory, "names.dat"); }

std::string deriveShortName(std::string_view name) {
  // One byte is left free for the NUL that putText insists on, so the result fits a short name
  // field.
  std::string shortName(name.substr(0, kShortNameWidth - 1));
  std::replace(shortName.begin(), shortName.end(), ' ', '_');
  return shortName;
}

// ---------------------------------------------------------------------------
// Fields.

void putText(std::string& bytes, std::size_t offset, std::string_view text, std::size_t width) {
  // The NUL counts towards the width: a field of 9 bytes takes at most 8 characters. Longer text
  // throws rather than being cut, so callers that want a cut make it beforehand.
  if (text.size() + 1 > width)
    throw Error(platform::formatText("\"%.*s\" does not fit a field of %zu bytes with its NUL",
                                     static_cast<int>(text.size()), text.data(), width));
  if (bytes.size() < offset + width) bytes.resize(offset + width, '\0');
  // The whole field is cleared first, so a shorter text leaves no remains of an earlier one behind
  // it.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), width, '\0');
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Unlike putText, this adds no NUL, clears nothing after the text and knows no field width.
// Callers limit the length themselves, or the text would run into the next field.
void putRawText(std::string& bytes, std::size_t offset, std::string_view text) {
  if (bytes.size() < offset + text.size()) bytes.resize(offset + text.size(), '\0');
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// ---------------------------------------------------------------------------
// Log files and records.

std::string logFileHeader(std::uint16_t fileType, std::string_view signature) {
  std::string header(kLogHeaderSize, '\0');
  // The file type sits at byte 32, so a longer signature is cut to stay in front of it.
  putRawText(header, 0, signature.substr(0, 32));
  putU16(header, 32, fileType);
  return header;
}

std::uint16_t checkWordOf(std::string_view data) {
  std::uint32_t sum = 0;
  // The cast keeps bytes from 0x80 up positive where char is signed: two 0xFF bytes sum to 510,
  // not to -2. Should the 32-bit sum wrap, its low 16 bits are still right.
  for (char c : data) sum += static_cast<unsigned char>(c);
  return static_cast<std::uint16_t>(sum & 0xFFFF);
}

// Stores the length and check word as given, without comparing them with any data, which is what
// lets callers build mismatched records.
std::string recordMarker(std::uint32_t dataLen, std::string_view type, std::uint16_t checkWord) {
  std::string marker(kMarkerSize, '\0');
  putU32(marker, 0, dataLen);
  putRawText(marker, 4, type.substr(0, 2));
  putU16(marker, 6, checkWord);
  return marker;
}

std::string record(std::string_view type, std::string_view data) {
  // Checked before the cast below, which would otherwise drop the high bits of the length.
  if (data.size() > 0xFFFFFFFFu) throw Error("record data longer than a 32-bit length");
  return recordWithDataLen(type, static_cast<std::uint32_t>(data.size()), data);
}

// The check word covers the data actually passed, whatever dataLen claims, so only the length is
// off when the two differ.
std::string recordWithDataLen(std::string_view type, std::uint32_t dataLen, std::string_view data) {
  std::string bytes = recordMarker(dataLen, type, checkWordOf(data));
  bytes.append(data);
  return bytes;
}

std::string recordWithTruncatedLength(std::string_view type, std::uint32_t realDataLen, char fill) {
  std::string data(realDataLen, fill);
  // Keeps the low 16 bits of the length: 65546 data bytes are all written, but the marker says 10.
  return recordWithDataLen(type, realDataLen & 0xFFFFu, data);
}

std::string dhRecord(const DhFields& fields) {
  std::string bytes(kDhRecordSize, '\0');
  putText(bytes, kDhShortName, fields.shortName, kShortNameWidth);
  putU32(bytes, kDhNamesOffset, fields.namesOffset);
  bytes[kDhDataFileLetter] = fields.dataFileLetter;
  putU32(bytes, kDhPfStopOffset, fields.pfStopOffset);
  // The project path serves only the older readers; a longer path than the
  // field holds is cut rather than refused, so that deep trees can be built.
  putText(bytes, kDhProjectPath, std::string_view(fields.projectPath).substr(0, kProjectPathWidth - 1),
          kProjectPathWidth);
  putU16(bytes, kDhJpCount, fields.jpCount);
  return withMarker(std::move(bytes), "DH");
}

std::string jpRecord(const JpFields& fields) {
  // The field is written raw, so nine characters fill it with no terminator, while eight leave a
  // zero byte from the buffer behind them.
  if (fields.physical.size() > 9) throw Error("a JP child physical name field holds 9 bytes");
  std::string bytes(kJpRecordSize, '\0');
  putU16(bytes, kJpType, fields.usType);
  putU16(bytes, kJpDeleted, fields.deletedFlag);
  putText(bytes, kJpShortName, fields.shortName, kShortNameWidth);
  putU32(bytes, kJpNamesOffset, fields.namesOffset);
  putRawText(bytes, kJpPhysicalName, fields.physical);
  return withMarker(std::move(bytes), "JP");
}

std::string pfRecord(std::string_view parentPhysical) {
  // An empty name is allowed and leaves the field zeroed; fileLogFile uses that for its unnamed
  // parents.
  if (parentPhysical.size() > 9) throw Error("a PF parent physical name field holds 9 bytes");
  std::string bytes(kPfRecordSize, '\0');
  putRawText(bytes, kPfParent, parentPhysical);
  return withMarker(std::move(bytes), "PF");
}

std::string fileLogFiller() {
  std::string bytes(kFileLogFillerSize, '\0');
  return withMarker(std::move(bytes), "FD");
}

std::string projectLogFile(DhFields dh) {
  // Nothing follows the DH record in a project's log, so the stop offset is the file's end. dh is
  // a copy, and any value the caller had set is replaced there.
  dh.pfStopOffset = kLogHeaderSize + kDhRecordSize;
  return logFileHeader(kProjectLogType) + dhRecord(dh);
}

std::string fileLogFile(DhFields dh, const std::vector<std::string>& parents) {
  return fileLogFile(std::move(dh), parents, FileLogLayout{});
}

std::string fileLogFile(DhFields dh, const std::vector<std::string>& parents, const FileLogLayout& layout) {
  // The tail is built before the DH record, although it follows it in the file, because the stop
  // offset in DH depends on the tail's size.
  std::string tail = fileLogFiller();
  for (std::uint32_t i = 0; i < layout.recordsBeforeParents; ++i)
    tail += record("EL", std::string(kElRecordSize - kMarkerSize, 'e'));
  if (layout.emptyParentFirst) tail += pfRecord("");
  // With parentsUnnamed the number of PF records stays the same and just their names are blank.
  for (const std::string& parent : parents) tail += pfRecord(layout.parentsUnnamed ? std::string() : parent);
  const std::uint64_t end = std::uint64_t{kLogHeaderSize} + kDhRecordSize + tail.size();
  // Guards the narrowing below, and applies even when the layout supplies its own stop offset.
  if (end > 0xFFFFFFFFu) throw Error("a file's log file grows beyond a 32-bit offset");
  dh.pfStopOffset = layout.pfStopOffset.value_or(static_cast<std::uint32_t>(end));
  return logFileHeader(kFileLogType) + dhRecord(dh) + tail;
}

// ---------------------------------------------------------------------------
// names.dat.

std::string extendedMarker(std::uint32_t dataLen, std::string_view type, std::uint16_t kind, std::uint16_t checkWord) {
  std::string marker = recordMarker(dataLen, type, checkWord);
  putU16(marker, 8, kind);
  return marker;
}

std::string namesHeader(std::uint32_t entryCount) {
  std::string bytes(kNamesHeaderSize, '\0');
  putU32(bytes, kMarkerSize, entryCount);
  return withMarker(std::move(bytes), "HN");
}

std::string namesEntry(int kind, std::string_view name, const NamesEntryOptions& options) {
  // The fixed part ends where the name starts, so appending the name below puts it at the right
  // offset.
  std::uint32_t nameAt = longNameOffset(kind);
  std::string bytes(nameAt, '\0');
  putU16(bytes, 8, static_cast<std::uint16_t>(kind));
  // Counts the name alone, without NUL or extra bytes, and stops at 65535 for longer names, which
  // are still written in full.
  putU16(bytes, 10, static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF)));
  // Bytes between the name length and the name belong to the database; they
  // are filled so that a reader taking the name from the wrong offset shows.
  std::fill(bytes.begin() + 12, bytes.end(), 'x');
  bytes.append(name);
  if (options.terminate) bytes.push_back('\0');
  bytes.append(options.extraBytes, '\0');
  // Has to wait until the name, NUL and extra bytes are in place. For kind 2, "abc" and a NUL make
  // 24 bytes, and the marker size is taken off that. A supplied dataLen replaces the result
  // without altering the check word, which covers only bytes after the marker.
  putU32(bytes, 0, options.dataLen.value_or(static_cast<std::uint32_t>(bytes.size() - kMarkerSize)));
  putRawText(bytes, 4, std::string_view(options.type).substr(0, 2));
  putU16(bytes, 6, checkWordOf(std::string_view(bytes).substr(kMarkerSize)));
  return bytes;
}

std::string namesFile(const std::vector<std::string>& entries, std::vector<std::uint32_t>* offsets) {
  std::string bytes = namesHeader(static_cast<std::uint32_t>(entries.size()));
  for (const std::string& entry : entries) {
    // Taken before the entry is appended, so it is the entry's own start, counted from the start
    // of the file. Offsets are added to the vector without clearing it.
    if (offsets != nullptr) offsets->push_back(static_cast<std::uint32_t>(bytes.size()));
    bytes += entry;
  }
  return bytes;
}

// ---------------------------------------------------------------------------
// um.dat.

std::string huRecord(std::uint16_t userCount) {
  std::string bytes(kHuRecordSize, '\0');
  putU16(bytes, kHuUserCount, userCount);
  return withMarker(std::move(bytes), "HU");
}

std::string uuRecord(const UserFields& user) {
  std::string bytes(kUuRecordSize, '\0');
  putText(bytes, kUuLogonName, user.name, kLogonNameWidth);
  bytes[kUuState] = static_cast<char>(user.state);
  putU32(bytes, kUuRightsOffset, user.rightsOffset);
  return withMarker(std::move(bytes), "UU");
}

std::string userFile(const std::vector<UserFields>& users, std::optional<std::uint16_t> userCount) {
  // Only a count derived from the list has to fit 16 bits. A caller who passes userCount may store
  // one that differs from the number of UU records that follow.
  if (!userCount && users.size() > 0xFFFF)
    throw Error(platform::formatText("%zu users are more than the HU record's count can hold", users.size()));
  std::string bytes = logFileHeader(kUserFileType);
  bytes += huRecord(userCount.value_or(static_cast<std::uint16_t>(users.size())));
  bytes.reserve(bytes.size() + users.size() * kUuRecordSize);
  for (const UserFields& user : users) bytes += uuRecord(user);
  return bytes;
}

std::string userFilePath(const std::string& dataDirectory) { return platform::joinPath(dataDirectory, "um.dat"); }

// ---------------------------------------------------------------------------
// Whole files.

namespace {

// Call it directly after the failed operation, since another platform call could replace the last
// error it reports.
[[noreturn]] void fileFailure(const char* what, const std::string& path) {
  throw Error(platform::formatText("cannot %s %s: %s", what, path.c_str(),
                                   platform::systemErrorText(platform::lastError()).c_str()));
}

// This mode does not ask for creation or truncation, as the one in writeBytes does; the callers
// change part of a file and keep the rest.
platform::File openForUpdate(const std::string& path) {
  platform::File file = platform::File::open(path, platform::OpenMode::ReadWriteBinary);
  if (!file.isOpen()) fileFailure("open", path);
  return file;
}

}  // namespace

void writeBytes(const std::string& path, std::string_view bytes) {
  platform::File file = platform::File::open(path, platform::OpenMode::WriteCreateTruncateBinary);
  if (!file.isOpen()) fileFailure("create", path);
  if (!file.write(bytes)) fileFailure("write", path);
  // Closing explicitly lets an error reported only at that point reach the caller.
  if (!file.close()) fileFailure("close", path);
}

void appendBytes(const std::string& path, std::string_view bytes) {
  platform::File file = openForUpdate(path);
  auto size = file.size();
  // The size is tested first, as it must hold a value before it can serve as the seek target.
  if (!size || !file.seek(*size)) fileFailure("seek in", path);
  if (!file.write(bytes)) fileFailure("write", path);
  if (!file.close()) fileFailure("close", path);
}

// Overwrites in place and recomputes nothing: patching a record's data leaves the old length and
// check word in its marker.
void patchBytes(const std::string& path, std::uint64_t offset, std::string_view bytes) {
  platform::File file = openForUpdate(path);
  if (!file.seek(offset)) fileFailure("seek in", path);
  if (!file.write(bytes)) fileFailure("write", path);
  if (!file.close()) fileFailure("close", path);
}

void truncateFile(const std::string& path, std::uint64_t size) {
  platform::File file = openForUpdate(path);
  if (!file.truncate(size)) fileFailure("set the size of", path);
  if (!file.close()) fileFailure("close", path);
}

std::string readBytes(const std::string& path) {
  platform::File file = platform::File::open(path, platform::OpenMode::ReadBinary);
  if (!file.isOpen()) fileFailure("open", path);
  auto size = file.size();
  if (!size) fileFailure("measure", path);
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  std::int64_t got = file.read(bytes.data(), bytes.size());
  if (got < 0) fileFailure("read", path);
  // A read may return fewer bytes than the measured size; the string is cut to what arrived, so no
  // zero padding passes for file content.
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

}  // namespace fixturedb
