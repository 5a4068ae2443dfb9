#include "inventory/sharemark.h"

#include <algorithm>
#include <new>

#include "inventory/exitcodes.h"
#include "platform/text.h"

namespace inventory {

namespace {

std::uint64_t key(const ShareEntry& e) { return (std::uint64_t{e.nameHigh} << 32) | e.nameLow; }

// The representatives of the group being marked.
struct GroupChoice {
  bool activeChosen = false;
  bool deletedChosen = false;
};

void applyRepresentativeRule(SPFRecord record, GroupChoice& choice) {
  if (record.isDeleted()) {
    if (!choice.deletedChosen) {
      record.setItemFlags(record.itemFlags() | flagDeletedRep);
      choice.deletedChosen = true;
    }
  } else if (!choice.activeChosen) {
    record.setItemFlags(record.itemFlags() | flagActiveRep);
    choice.activeChosen = true;
  }
}

}  // namespace

int compareShareEntries(const ShareEntry& a, const ShareEntry& b) {
  if (a.nameHigh != b.nameHigh) return a.nameHigh < b.nameHigh ? -1 : 1;
  if (a.nameLow != b.nameLow) return a.nameLow < b.nameLow ? -1 : 1;
  if (a.recordOffset > b.recordOffset) return 1;
  if (a.recordOffset < b.recordOffset) return -1;
  return 0;
}

int sortShareArray(std::uint32_t count, std::vector<ShareEntry>& entries) {
  if (count == 1) return 0;
  std::sort(entries.begin(), entries.begin() + count,
            [](const ShareEntry& a, const ShareEntry& b) { return compareShareEntries(a, b) < 0; });
  return 1;
}

void allocArray(std::vector<ShareEntry>& array, std::uint64_t count, std::uint16_t elementSize,
                const char* label) {
  bool allocated = true;
  try {
    array.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    allocated = false;
  } catch (const std::length_error&) {
    allocated = false;
  }
  if (!allocated)
    runsupport::abnormalEnd(
        "allocArray()",
        platform::formatText("ERROR : Unable to allocate %llu byte buffer to hold %llu x %d byte %s array.",
                             static_cast<unsigned long long>(count * elementSize),
                             static_cast<unsigned long long>(count), static_cast<int>(elementSize), label),
        exitAllocationFailed);
}

std::uint32_t markSharedFiles(KrtDat& krt) {
  const std::uint32_t n = krt.projectRecords + krt.fileRecords;
  std::vector<ShareEntry> entries;
  allocArray(entries, n, sizeof(ShareEntry), "Share");

  // Collect the file records' keys in file order.
  std::uint64_t offset = getFirstSPFRecordOffset();
  for (std::uint32_t i = 0; i < n; ++i) {
    SPFRecord record = getSPFRecord(krt, offset);
    if (record.itemKind() == kKindFile) {
      const unsigned char* name = record.bytes() + krt::item::kPhysicalName;
      entries[i].nameLow = getU32(name);
      entries[i].nameHigh = getU32(name + 4);
      entries[i].recordOffset = static_cast<std::uint32_t>(offset);
    }
    offset += std::uint64_t{record.length()} + 8;
  }
  const auto endOffset = static_cast<std::uint32_t>(offset);

  if (sortShareArray(n, entries) == 0) return endOffset;

  unsigned char* info = getSPFInfo(krt);
  std::uint16_t position = 0;
  GroupChoice choice;
  for (std::uint32_t i = 0; i < n; ++i) {
    const ShareEntry& entry = entries[i];
    if (key(entry) == 0 || entry.recordOffset == 0) continue;
    if (i > 0 && key(entry) == key(entries[i - 1])) {
      SPFRecord previous = getSPFRecord(krt, entries[i - 1].recordOffset);
      if (position == 0) {
        // entries[i - 1] is the first member of a new group.
        putU32(info + krt::info::kSharedGroups, getU32(info + krt::info::kSharedGroups) + 1);
        putU32(info + krt::info::kSharedFileRecords, getU32(info + krt::info::kSharedFileRecords) + 1);
        previous.setItemFlags(previous.itemFlags() | flagShared);
        previous.setGroupPosition(0);
        applyRepresentativeRule(previous, choice);
        position = 1;
      }
      putU32(info + krt::info::kSharedFileRecords, getU32(info + krt::info::kSharedFileRecords) + 1);
      previous.setGroupLink(entry.recordOffset);
      SPFRecord member = getSPFRecord(krt, entry.recordOffset);
      member.setItemFlags(member.itemFlags() | flagShared);
      member.setGroupPosition(position);
      ++position;
      applyRepresentativeRule(member, choice);
    } else {
      position = 0;
      choice = GroupChoice{};
    }
  }
  return endOffset;
}

}  // namespace inventory
