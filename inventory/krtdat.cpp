/*
 * Builds the working file's blocks as bytes, appends them front to back, and later hands out
 * checked addresses into the mapped result. The fixed blocks are prepared first and go out through
 * writeFixedBlocks, which also sets the position of the first item. For each item the caller
 * resets the prepared record, fills it and calls writeSPFRecord, which links it to its neighbours,
 * counts it and gathers its bytes in krt.pending. closeKrtDatFile must write the last gathered
 * bytes before openKrtDatMapping maps the file. From then on the accessors end the run rather than
 * return a block whose type or extent is wrong.
 */
#include "inventory/krtdat.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "inventory/exitcodes.h"
#include "inventory/run.h"
#include "inventory/sharemark.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace inventory {

namespace {

// Item records are gathered and written in pieces of about this size, so the
// walk makes one write system call per many records instead of two per record.
constexpr std::size_t kWritePiece = 256 * 1024;

void setHead(unsigned char* block, std::uint32_t length, std::uint16_t type) {
  putU32(block + krt::kLength, length);
  putU16(block + krt::kType, type);
  putU16(block + krt::kCheckWord, 0);
}

// Set by computeMachineWordSize and read by BitSelfCfg, which therefore has to call it before
// storing the header's word size.
unsigned int wordBitsCounted = 0;

// File records' share keys are gathered in pieces of this many.
constexpr std::size_t kShareKeyPiece = 65536;

// The write position stays as it is, because appendSPFRecord has already counted the gathered
// bytes. Clearing the buffer makes the next record start a new piece.
void flushPending(KrtDat& krt) {
  if (krt.pending.empty()) return;
  runsupport::_writeFile(krt.file, krt.pending.data(), krt.pending.size(), krt.path);
  krt.pending.clear();
}

[[noreturn]] void badType(const char* where, std::uint16_t type, std::uint64_t at, int exitCode) {
  runsupport::abnormalEnd(where,
                          platform::formatText("ERROR : Invalid record type [0x%x] found at abs [0x%x].",
                                               static_cast<unsigned>(type), static_cast<unsigned>(at)),
                          exitCode);
}

}  // namespace

// Clearing all nine bytes and copying at most eight keeps a NUL behind the name and leaves no
// letters of a longer earlier name. "abc" is stored as three letters and six zero bytes.
void SPFRecord::setPhysicalName(std::string_view name) {
  unsigned char* field = p_ + krt::item::kPhysicalName;
  std::memset(field, 0, 9);
  std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), 8));
}

// Shifts a single bit left until it drops out of the unsigned value, which is well defined for
// unsigned types. With 32 bits, the 32nd shift gives zero and the result is 0; any other width
// gives 2. The count is kept in both cases.
int computeMachineWordSize() {
  unsigned int value = 1;
  unsigned int bits = 0;
  while (value != 0) {
    value <<= 1;
    ++bits;
  }
  wordBitsCounted = bits;
  return bits == 32 ? 0 : 2;
}

void BitSelfCfg(KrtDat& krt) {
  unsigned char* h = krt.hdrRecord.data();
  krt.hdrRecord.fill(0);
  setHead(h, krt::kHdrSize, krt::kTypeXh);
  // At most seven characters are copied into the eight-byte field, so its last byte stays the NUL
  // left by the fill.
  std::memcpy(h + krt::hdr::kVersion, kProgramVersion,
              std::min<std::size_t>(std::strlen(kProgramVersion), 7));
  putU32(h + krt::hdr::kStartTime, static_cast<std::uint32_t>(platform::now()));
  int result = computeMachineWordSize();
  if (result != 0)
    runsupport::abnormalEnd("BitSelfCfg()",
                            platform::formatText("ERROR : [%d] Unable to determine machine word size.", result),
                            kVaultauditMachineWordUnknown);
  putU16(h + krt::hdr::kWordBits, static_cast<std::uint16_t>(wordBitsCounted));
}

void initXdRecord(KrtDat& krt) {
  krt.xdRecord.fill(0);
  setHead(krt.xdRecord.data(), krt::kXdSize, krt::kTypeXd);
}

void initSPFInfoRecord(KrtDat& krt) {
  krt.spfInfoRecord.fill(0);
  setHead(krt.spfInfoRecord.data(), krt::kSPFInfoSize, krt::kTypeXi);
}

// The length starts at 0 because it depends on the name. Before writing, the caller has to set
// both the name length, counting the NUL, and the record length, which getSPFRecord expects to be
// 47 more: a three-letter name has name length 4 and record length 51.
void initSPFRecord(KrtDat& krt) {
  krt.spfRecord.fill(0);
  setHead(krt.spfRecord.data(), 0, krt::kTypeXf);
}

SPFRecord preparedSPFRecord(KrtDat& krt) { return SPFRecord(krt.spfRecord.data()); }

// The write order has to match the fixed offsets: 253 + 18488 + 2060 + 290 bytes end at 21091,
// where the first item record begins. The header and the Xd record must have been prepared before
// the call, while the info record is prepared here with its counts still zero.
void writeFixedBlocks(KrtDat& krt) {
  putU16(krt.hdrRecord.data() + krt::hdr::kWrittenMark, 1);
  runsupport::_writeFile(krt.file, krt.hdrRecord.data(), krt.hdrRecord.size(), krt.path);
  std::string cfgBlock(krt::kCfgSize, '\0');
  // Each alert text keeps its NUL within its field.
  auto putField = [&cfgBlock](std::size_t offset, std::size_t size, const std::string& text) {
    // Removes exactly as many bytes as it inserts, so the block keeps its size and the later
    // fields their offsets. A text of 200 characters in a 128-byte field is cut to 127.
    cfgBlock.replace(offset, std::min(text.size(), size - 1), text, 0, size - 1);
  };
  putField(krt::cfg::kAlertList, krt::cfg::kAlertListSize, krt.alertList);
  putField(krt::cfg::kAlertSender, krt::cfg::kAlertSenderSize, krt.alertSender);
  putField(krt::cfg::kAlertServer, krt::cfg::kAlertServerSize, krt.alertServer);
  runsupport::_writeFile(krt.file, cfgBlock.data(), cfgBlock.size(), krt.path);
  runsupport::_writeFile(krt.file, krt.xdRecord.data(), krt.xdRecord.size(), krt.path);
  initSPFInfoRecord(krt);
  runsupport::_writeFile(krt.file, krt.spfInfoRecord.data(), krt.spfInfoRecord.size(), krt.path);
  krt.writePosition = krt::kFirstSPFRecordOffset;
  // Room for a piece just short of its flush size plus the largest possible record, so the buffer
  // does not have to grow during the walk.
  krt.pending.reserve(kWritePiece + 65536 + krt::kSPFFixedSize);
}

namespace {

// Appends the prepared record with the logical name made of `pieces` (the
// record's name length counts the NUL; whatever the name lacks is zero
// bytes), and takes its counts and share key.
template <std::size_t N>
void appendSPFRecord(KrtDat& krt, const std::array<std::string_view, N>& pieces) {
  SPFRecord record = preparedSPFRecord(krt);
  const auto offset = static_cast<std::uint32_t>(krt.writePosition);
  const std::uint16_t nameLength = record.nameLength();
  // The first record keeps the previous offset 0 that initSPFRecord gave it.
  if (krt.anyItemWritten) record.setPrevOffset(krt.lastWrittenOffset);
  // Every record gets a next offset, the last one too, whose offset is then the end of the items.
  // A first record at 21091 with name length 4 points to 21091 + 55 + 4 = 21150.
  record.setNextOffset(offset + krt::kSPFFixedSize + nameLength);
  std::string& pending = krt.pending;
  const std::size_t start = pending.size();
  // The new bytes are zero, which supplies the name's NUL without a separate write.
  pending.resize(start + krt::kSPFFixedSize + nameLength);
  char* at = pending.data() + start;
  // Copied only after both link offsets are set, since later changes to the prepared record no
  // longer reach the gathered bytes.
  std::memcpy(at, krt.spfRecord.data(), krt::kSPFFixedSize);
  at += krt::kSPFFixedSize;
  std::size_t room = nameLength;
  for (const std::string_view piece : pieces) {
    // Clipping to the remaining room keeps a name longer than its stated length inside this
    // record.
    const std::size_t n = std::min(piece.size(), room);
    std::memcpy(at, piece.data(), n);
    at += n;
    room -= n;
  }
  krt.writePosition += krt::kSPFFixedSize + std::uint64_t{nameLength};
  krt.lastWrittenOffset = offset;
  krt.anyItemWritten = true;
  if (record.itemKind() == kKindProject) {
    ++krt.projectRecords;
  } else if (record.itemKind() == kKindFile) {
    ++krt.fileRecords;
    // A full piece is left untouched and a new one begun, so keys already gathered stay where they
    // are.
    if (krt.shareKeys.empty() || krt.shareKeys.back().size() == kShareKeyPiece) {
      krt.shareKeys.emplace_back();
      allocArray(krt.shareKeys.back(), kShareKeyPiece, sizeof(ShareKey), "Share", true);
    }
    // Paths are formed in lower case, so names that differ only in case
    // name the same files.
    const char* stored = reinterpret_cast<const char*>(krt.spfRecord.data() + krt::item::kPhysicalName);
    // All eight bytes are passed even for a shorter name: zero bytes add nothing to the key, so it
    // equals the key of the name cut at its NUL.
    krt.shareKeys.back().push_back(ShareKey{physicalNameKey(std::string_view(stored, 8)), offset});
  }
  krt.longestName = std::max(krt.longestName, nameLength);
  if (pending.size() >= kWritePiece) flushPending(krt);
}

}  // namespace

void writeSPFRecord(KrtDat& krt, std::string_view logicalName) {
  appendSPFRecord(krt, std::array<std::string_view, 1>{logicalName});
}

// The prepared name length must cover both parts, the slash and the NUL: "$/a" and "b" need 3 + 1
// + 1 + 1 = 6.
void writeSPFRecord(KrtDat& krt, std::string_view parentPath, std::string_view childName) {
  appendSPFRecord(krt, std::array<std::string_view, 3>{parentPath, "/", childName});
}

void closeKrtDatFile(KrtDat& krt) {
  flushPending(krt);
  runsupport::_closeFile(krt.file, krt.path);
}

std::uint32_t getFirstSPFRecordOffset() { return krt::kFirstSPFRecordOffset; }

unsigned char* openKrtDatMapping(KrtDat& krt, platform::File file, std::uint32_t maxSizeLow,
                                 std::uint32_t maxSizeHigh) {
  runsupport::MappedFileParams params;
  params.access = runsupport::kAccessRead | runsupport::kAccessWrite;
  params.shareMode = runsupport::kShareRead;
  params.creationDisposition = runsupport::CreationDisposition::OpenExisting;
  params.attributes = runsupport::kAttributeNormal;
  params.maxSizeLow = maxSizeLow;
  params.maxSizeHigh = maxSizeHigh;
  params.quietIfMissing = 0;
  std::uint32_t sizeLow = params.maxSizeLow, sizeHigh = params.maxSizeHigh;
  krt.view = runsupport::openMemoryMappedFile(std::move(file), krt.path, krt.mapping, params, sizeLow, sizeHigh);
  // Joins the two 32-bit halves after the call: high 1 and low 0x10 give 0x100000010. Without a
  // view the size is 0, so the bounds checks fail as well.
  krt.mappedSize = krt.view == nullptr ? 0 : (std::uint64_t{sizeHigh} << 32) | sizeLow;
  return krt.view;
}

// Clearing the view and size makes a later accessor call end the run instead of returning an
// address into the closed mapping.
void closeKrtDatMapping(KrtDat& krt) {
  krt.view = nullptr;
  krt.mappedSize = 0;
  runsupport::closeMemoryMappedFile(krt.path, krt.mapping, 0, 0);
}

namespace {
// A fixed block of the mapped file, checked to be there with its type.
unsigned char* getFixedBlock(KrtDat& krt, std::size_t offset, std::size_t size, std::uint16_t expectedType,
                             const char* where, int exitCode) {
  // Type 0 is none of the expected types, so a block that does not fit in the mapping is reported
  // like one of the wrong type, without its bytes being read.
  std::uint16_t type = 0;
  if (krt.view != nullptr && krt.mappedSize >= offset + size) type = getU16(krt.view + offset + krt::kType);
  if (type != expectedType) badType(where, type, offset, exitCode);
  return krt.view + offset;
}
}  // namespace

unsigned char* getHdrInfo(KrtDat& krt) {
  return getFixedBlock(krt, krt::kHdrOffset, krt::kHdrSize, krt::kTypeXh, "getHdrInfo()", kVaultauditBadHeaderBlock);
}

unsigned char* getSPFInfo(KrtDat& krt) {
  return getFixedBlock(krt, krt::kSPFInfoOffset, krt::kSPFInfoSize, krt::kTypeXi, "getSPFInfo()", kVaultauditBadSPFInfoBlock);
}

// Repeats the checks of getSPFRecord in the same order to choose the message; each branch ends the
// run with the same exit code.
void badSPFRecord(const KrtDat& krt, std::uint64_t offset) {
  // An offset read back from the file must leave room for a whole record
  // inside the mapping; anything else would read beyond the mapped bytes.
  if (krt.view == nullptr || offset < krt::kFirstSPFRecordOffset ||
      offset + krt::kSPFFixedSize > krt.mappedSize)
    runsupport::abnormalEnd(
        "getSPFRecord()",
        platform::formatText("ERROR : Invalid record offset [0x%llx] beyond the end [0x%llx] walking pf chain.",
                             static_cast<unsigned long long>(offset),
                             static_cast<unsigned long long>(krt.mappedSize)),
        kVaultauditBadSPFRecord);
  // The head may be read only now that the offset is known to leave room for the fixed part.
  SPFRecord record(krt.view + offset);
  if (record.type() != krt::kTypeXf)
    runsupport::abnormalEnd(
        "getSPFRecord()",
        platform::formatText("ERROR : Invalid record type [0x%x] found at abs [0x%x] walking pf chain.",
                             static_cast<unsigned>(record.type()), static_cast<unsigned>(offset)),
        kVaultauditBadSPFRecord);
  // The caller found the record bad, and it is neither out of place nor of
  // another type: its length does not match its name or runs past the end.
  runsupport::abnormalEnd(
      "getSPFRecord()",
      platform::formatText("ERROR : Invalid record length [%lu] found at abs [0x%llx] walking pf chain.",
                           static_cast<unsigned long>(record.length()), static_cast<unsigned long long>(offset)),
      kVaultauditBadSPFRecord);
}

}  // namespace inventory
