// The working file krt.dat: the main program's own binary file.
//
// Pass 1 writes it from front to back: four fixed blocks (header, the
// configuration block, the Xd record and the info record), then one item
// record per project and file in walk order. It is then mapped read/write:
// the shared-file marking patches item records in place and pass 2 reads them
// in file order and stores its counts in the header.
//
// Every field is little-endian at a fixed offset; blocks are handled as bytes
// and read or written through the accessors below, never through structs laid
// over unaligned offsets. The mapped blocks are reached through getHdrInfo,
// getSPFInfo and getSPFRecord, which check the block's type letters (and, for
// item records, that the record lies inside the mapping) before handing out
// an address.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/filelock.h"
#include "platform/littleendian.h"
#include "runsupport/runsupport.h"

namespace inventory {

// --- little-endian fields ---------------------------------------------------

using platform::getU16;
using platform::getU32;
using platform::putU16;
using platform::putU32;

// --- file layout ------------------------------------------------------------

namespace krt {

inline constexpr const char* kFileName = "krt.dat";

inline constexpr std::uint32_t kHdrOffset = 0;
inline constexpr std::uint32_t kHdrSize = 253;
inline constexpr std::uint32_t kCfgOffset = 253;
inline constexpr std::uint32_t kCfgSize = 18488;
inline constexpr std::uint32_t kXdOffset = 18741;
inline constexpr std::uint32_t kXdSize = 2060;
inline constexpr std::uint32_t kSPFInfoOffset = 20801;
inline constexpr std::uint32_t kSPFInfoSize = 290;
inline constexpr std::uint32_t kFirstSPFRecordOffset = 21091;
inline constexpr std::uint32_t kSPFFixedSize = 55;
// The length field of an item record counts the bytes behind its 8-byte head.
inline constexpr std::uint32_t kSPFLengthBase = 47;

// Type letters as a little-endian u16 ("Xh" is the bytes 0x58 0x68).
inline constexpr std::uint16_t kTypeXh = 0x6858;
inline constexpr std::uint16_t kTypeXd = 0x6458;
inline constexpr std::uint16_t kTypeXi = 0x6958;
inline constexpr std::uint16_t kTypeXf = 0x6658;

// Block head, common to every block but the configuration block.
inline constexpr std::size_t kLength = 0;
inline constexpr std::size_t kType = 4;
inline constexpr std::size_t kCheckWord = 6;

namespace hdr {
inline constexpr std::size_t kWrittenMark = 8;
inline constexpr std::size_t kVersion = 10;  // char[8]
inline constexpr std::size_t kStartTime = 18;
inline constexpr std::size_t kPass1RunTime = 26;
inline constexpr std::size_t kPass2RunTime = 30;
inline constexpr std::size_t kWordBits = 54;
inline constexpr std::size_t kActiveProjects = 56;
inline constexpr std::size_t kDeletedProjects = 60;
inline constexpr std::size_t kActiveFiles = 64;
inline constexpr std::size_t kDeletedFiles = 68;
}  // namespace hdr

// The alert configuration in the configuration block: three NUL-terminated
// texts, offsets from the block's start.
namespace cfg {
inline constexpr std::size_t kAlertList = 17200;
inline constexpr std::size_t kAlertListSize = 1024;
inline constexpr std::size_t kAlertSender = 18224;
inline constexpr std::size_t kAlertSenderSize = 128;
inline constexpr std::size_t kAlertServer = 18352;
inline constexpr std::size_t kAlertServerSize = 128;
}  // namespace cfg

namespace info {
inline constexpr std::size_t kProjectRecords = 8;
inline constexpr std::size_t kFileRecords = 12;
inline constexpr std::size_t kSharedGroups = 16;
inline constexpr std::size_t kSharedFileRecords = 20;
inline constexpr std::size_t kLongestName = 24;
inline constexpr std::size_t kEndOffset = 274;
}  // namespace info

namespace item {
inline constexpr std::size_t kItemKind = 8;
inline constexpr std::size_t kItemFlags = 10;
inline constexpr std::size_t kItemSize = 12;
inline constexpr std::size_t kGroupPosition = 20;
inline constexpr std::size_t kGroupLink = 22;
inline constexpr std::size_t kPrevOffset = 26;
inline constexpr std::size_t kNextOffset = 30;
inline constexpr std::size_t kPhysicalName = 34;  // char[9]
inline constexpr std::size_t kNameLength = 51;
inline constexpr std::size_t kLogicalName = 55;
}  // namespace item

}  // namespace krt

// Item kinds and item flags.
inline constexpr std::uint16_t kKindProject = 1;
inline constexpr std::uint16_t kKindFile = 2;

inline constexpr std::uint16_t flagDeleted = 0x0001;
inline constexpr std::uint16_t flagInDeleted = 0x0002;
inline constexpr std::uint16_t flagShared = 0x0080;
inline constexpr std::uint16_t flagActiveRep = 0x0100;
inline constexpr std::uint16_t flagDeletedRep = 0x0200;

// One item record (SPFRecord) over its bytes, in the working file's mapping
// or in the prepared copy.
class SPFRecord {
 public:
  explicit SPFRecord(unsigned char* bytes) : p_(bytes) {}
  unsigned char* bytes() const { return p_; }

  std::uint32_t length() const { return getU32(p_ + krt::kLength); }
  void setLength(std::uint32_t v) { putU32(p_ + krt::kLength, v); }
  std::uint16_t type() const { return getU16(p_ + krt::kType); }
  std::uint16_t itemKind() const { return getU16(p_ + krt::item::kItemKind); }
  void setItemKind(std::uint16_t v) { putU16(p_ + krt::item::kItemKind, v); }
  std::uint16_t itemFlags() const { return getU16(p_ + krt::item::kItemFlags); }
  void setItemFlags(std::uint16_t v) { putU16(p_ + krt::item::kItemFlags, v); }
  std::uint32_t itemSize() const { return getU32(p_ + krt::item::kItemSize); }
  void setItemSize(std::uint32_t v) { putU32(p_ + krt::item::kItemSize, v); }
  std::uint16_t groupPosition() const { return getU16(p_ + krt::item::kGroupPosition); }
  void setGroupPosition(std::uint16_t v) { putU16(p_ + krt::item::kGroupPosition, v); }
  std::uint32_t groupLink() const { return getU32(p_ + krt::item::kGroupLink); }
  void setGroupLink(std::uint32_t v) { putU32(p_ + krt::item::kGroupLink, v); }
  std::uint32_t prevOffset() const { return getU32(p_ + krt::item::kPrevOffset); }
  void setPrevOffset(std::uint32_t v) { putU32(p_ + krt::item::kPrevOffset, v); }
  std::uint32_t nextOffset() const { return getU32(p_ + krt::item::kNextOffset); }
  void setNextOffset(std::uint32_t v) { putU32(p_ + krt::item::kNextOffset, v); }
  // The eight letters of the physical name (the field holds them and a NUL).
  std::string_view physicalName() const {
    const char* name = reinterpret_cast<const char*>(p_ + krt::item::kPhysicalName);
    std::size_t n = 0;
    while (n < 8 && name[n] != '\0') ++n;
    return std::string_view(name, n);
  }
  void setPhysicalName(std::string_view name);
  std::uint16_t nameLength() const { return getU16(p_ + krt::item::kNameLength); }
  void setNameLength(std::uint16_t v) { putU16(p_ + krt::item::kNameLength, v); }
  // The logical name without its NUL; only for records whose extent has been
  // checked (the mapped records handed out by getSPFRecord).
  std::string_view logicalName() const {
    const char* name = reinterpret_cast<const char*>(p_ + krt::item::kLogicalName);
    const std::size_t n = nameLength();
    const void* nul = n == 0 ? nullptr : std::memchr(name, '\0', n);
    return std::string_view(name, nul == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(nul) - name));
  }

  bool isDeleted() const { return (itemFlags() & (flagDeleted | flagInDeleted)) != 0; }

 private:
  unsigned char* p_;
};

// The compact sort key of one file record for the shared-file marking: its
// physical name's eight letters in lower case as one number (the first in
// the lowest byte), and the record's offset.
struct ShareKey {
  std::uint64_t name = 0;
  std::uint32_t recordOffset = 0;
};

// The (at most) eight letters of a physical name, lower-cased and packed into
// one number, the first in the lowest byte: the key of shared files and of
// listed projects.
inline std::uint64_t physicalNameKey(std::string_view name) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8 && i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    key |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * i);
  }
  return key;
}

// --- pass 1 state of the working file ----------------------------------------

// The working file as pass 1 writes it and as the later steps use it mapped.
// One per run.
struct KrtDat {
  // Prepared copies of the fixed blocks and of the current item record.
  std::array<unsigned char, krt::kHdrSize> hdrRecord{};
  std::array<unsigned char, krt::kXdSize> xdRecord{};
  std::array<unsigned char, krt::kSPFInfoSize> spfInfoRecord{};
  std::array<unsigned char, krt::kSPFFixedSize> spfRecord{};

  // Running counts of the walk (stored in the mapped info record at its end).
  std::uint32_t projectRecords = 0;
  std::uint32_t fileRecords = 0;
  std::uint16_t longestName = 0;

  // The alert settings the run was given, written into the configuration
  // block (empty texts when there are none).
  std::string alertList;
  std::string alertSender;
  std::string alertServer;

  // The open working file while pass 1 writes it. Item records are gathered
  // in `pending` and written in large pieces; `writePosition` is the file
  // offset the next record gets.
  platform::File file;
  std::string path;
  // The working directory's lock, whose file the working file is.
  platform::FileLock* lock = nullptr;
  std::string pending;
  std::uint64_t writePosition = 0;
  std::uint32_t lastWrittenOffset = 0;
  bool anyItemWritten = false;
  // The key of every file record written, in file order, gathered in
  // pieces of a fixed size so that none is copied as they grow.
  std::vector<std::vector<ShareKey>> shareKeys;

  // The mapping, after pass 1 has closed the file.
  runsupport::MappedFileState mapping;
  unsigned char* view = nullptr;
  std::uint64_t mappedSize = 0;
};

// Builders of the prepared blocks.
void BitSelfCfg(KrtDat& krt);
int computeMachineWordSize();
void initXdRecord(KrtDat& krt);
void initSPFInfoRecord(KrtDat& krt);
void initSPFRecord(KrtDat& krt);
SPFRecord preparedSPFRecord(KrtDat& krt);

// Writes the fixed blocks (header with its written mark set, configuration
// block, Xd record, info record) to the open working file.
void writeFixedBlocks(KrtDat& krt);

// Appends the prepared item record and its logical name (the NUL is added)
// to the working file. The caller has checked that the name fits the
// record's 16-bit name length.
void writeSPFRecord(KrtDat& krt, std::string_view logicalName);
// The same for the logical name "<parentPath>/<childName>", formed straight
// into the working file's pending bytes.
void writeSPFRecord(KrtDat& krt, std::string_view parentPath, std::string_view childName);

// Writes what is gathered and closes the working file.
void closeKrtDatFile(KrtDat& krt);

std::uint32_t getFirstSPFRecordOffset();

// Accessors of the mapped file.
// Maps the working file open as `file` (the lock's own, opened once more
// through its handle); krt.path names it in messages.
unsigned char* openKrtDatMapping(KrtDat& krt, platform::File file, std::uint32_t maxSizeLow,
                                 std::uint32_t maxSizeHigh);
void closeKrtDatMapping(KrtDat& krt);
unsigned char* getHdrInfo(KrtDat& krt);
unsigned char* getSPFInfo(KrtDat& krt);
// An item record of the mapping, checked to lie wholly inside it with its
// type and a length that matches its name; any other ends the run
// (kVaultauditBadSPFRecord, through badSPFRecord).
// Inline: pass 2 and the shared-file marking take every record through it.
[[noreturn]] void badSPFRecord(const KrtDat& krt, std::uint64_t offset);
inline SPFRecord getSPFRecord(KrtDat& krt, std::uint64_t offset) {
  if (krt.view != nullptr && offset >= krt::kFirstSPFRecordOffset && offset + krt::kSPFFixedSize <= krt.mappedSize) {
    SPFRecord record(krt.view + offset);
    if (record.type() == krt::kTypeXf && record.nameLength() != 0 &&
        record.length() == krt::kSPFLengthBase + record.nameLength() &&
        offset + std::uint64_t{record.length()} + 8 <= krt.mappedSize)
      return record;
  }
  badSPFRecord(krt, offset);
}

}  // namespace inventory
