#include "inventory/sharemark.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "inventory/exitcodes.h"
#include "platform/text.h"

namespace inventory {

namespace {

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

// One pass of a stable radix sort of the keys into `other` by the digit that
// `digitOf` takes from a name; `count` holds how many keys have each digit.
template <typename Digit, std::size_t N>
void scatterByDigit(std::vector<ShareKey>& keys, std::vector<ShareKey>& other, std::array<std::uint32_t, N>& count,
                    Digit digitOf) {
  if (other.size() != keys.size()) other.resize(keys.size());
  std::uint32_t start = 0;
  for (std::uint32_t& c : count) start += std::exchange(c, start);
  for (const ShareKey& k : keys) other[count[digitOf(k.name)]++] = k;
  keys.swap(other);
}

// Digit d of a name of eight lower-case letters: its letters 2d and 2d + 1
// as one number below 676, in the order of the names.
std::uint32_t letterPair(std::uint64_t name, int d) {
  const auto low = static_cast<std::uint32_t>((name >> (16 * d)) & 0xFF) - 'a';
  const auto high = static_cast<std::uint32_t>((name >> (16 * d + 8)) & 0xFF) - 'a';
  return high * 26 + low;
}

bool allLowerCaseLetters(std::uint64_t name) {
  for (int b = 0; b < 8; ++b) {
    const auto c = static_cast<unsigned char>(name >> (8 * b));
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

}  // namespace

void sortShareKeys(std::vector<ShareKey>& keys) {
  // A stable sort by name, from the lowest digit up: the keys come in walk
  // order, so members of a group stay in walk order. The counts of every
  // digit are taken in one pass over the keys; a digit that every key has
  // alike costs no pass of its own. Names of eight letters, as the walk
  // writes them, are sorted two letters at a time; any other a byte at a
  // time.
  std::vector<ShareKey> other;
  std::array<std::array<std::uint32_t, 676>, 4> pairCounts{};
  bool letters = true;
  for (const ShareKey& k : keys) {
    if (!allLowerCaseLetters(k.name)) {
      letters = false;
      break;
    }
    for (int d = 0; d < 4; ++d) ++pairCounts[static_cast<std::size_t>(d)][letterPair(k.name, d)];
  }
  if (letters) {
    for (int d = 0; d < 4; ++d) {
      std::array<std::uint32_t, 676>& count = pairCounts[static_cast<std::size_t>(d)];
      if (std::find(count.begin(), count.end(), keys.size()) != count.end()) continue;
      scatterByDigit(keys, other, count, [d](std::uint64_t name) { return letterPair(name, d); });
    }
    return;
  }
  for (int shift = 0; shift < 64; shift += 8) {
    std::array<std::uint32_t, 256> count{};
    for (const ShareKey& k : keys) ++count[(k.name >> shift) & 0xFF];
    if (std::find(count.begin(), count.end(), keys.size()) != count.end()) continue;
    scatterByDigit(keys, other, count, [shift](std::uint64_t name) { return (name >> shift) & 0xFF; });
  }
}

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

template <typename Entry>
void allocArray(std::vector<Entry>& array, std::uint64_t count, std::uint16_t elementSize, const char* label,
                bool reserveOnly) {
  bool allocated = true;
  try {
    if (reserveOnly) array.reserve(static_cast<std::size_t>(count));
    else array.resize(static_cast<std::size_t>(count));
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
        kVaultauditAllocationFailed);
}

template void allocArray(std::vector<ShareEntry>&, std::uint64_t, std::uint16_t, const char*, bool);
template void allocArray(std::vector<ShareKey>&, std::uint64_t, std::uint16_t, const char*, bool);

std::uint32_t markSharedFiles(KrtDat& krt) {
  const std::uint32_t n = krt.projectRecords + krt.fileRecords;
  const auto endOffset = static_cast<std::uint32_t>(krt.writePosition);
  // The file records' keys, gathered in file order as they were written.
  std::size_t files = 0;
  for (const std::vector<ShareKey>& piece : krt.shareKeys) files += piece.size();
  std::vector<ShareKey> keys;
  allocArray(keys, files, sizeof(ShareKey), "Share", true);
  for (std::vector<ShareKey>& piece : krt.shareKeys) {
    keys.insert(keys.end(), piece.begin(), piece.end());
    std::vector<ShareKey>().swap(piece);
  }
  krt.shareKeys.clear();
  krt.shareKeys.shrink_to_fit();
  if (n <= 1 || keys.size() <= 1) return endOffset;
  // By name, and within a name by offset, which is walk order.
  sortShareKeys(keys);

  unsigned char* info = getSPFInfo(krt);
  // Counted in 32 bits: a group of more than 65,535 members keeps one
  // primary. The stored 16-bit position stops at 65,535 (never 0 again).
  std::uint32_t position = 0;
  GroupChoice choice;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const ShareKey& entry = keys[i];
    if (entry.name == 0 || entry.recordOffset == 0) continue;
    if (i > 0 && entry.name == keys[i - 1].name) {
      SPFRecord previous = getSPFRecord(krt, keys[i - 1].recordOffset);
      if (position == 0) {
        // keys[i - 1] is the first member of a new group.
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
      member.setGroupPosition(static_cast<std::uint16_t>(std::min<std::uint32_t>(position, 0xFFFF)));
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
