// Shared-file marking of the mapped working file.
//
// A file shared between projects has one physical name and one file record
// per project that holds it. The marking sorts the file records by physical
// name (then by offset, which is walk order), numbers the members of each
// group, chains them, and picks the first active and the first deleted
// member to stand for the group in pass 2's counts.
#pragma once

#include <cstdint>
#include <vector>

#include "inventory/krtdat.h"

namespace inventory {

// One sort entry per item record; 20 bytes, two words unused.
struct ShareEntry {
  std::uint32_t nameLow = 0;    // letters 1 to 4, the first in the lowest byte; 0 for a project
  std::uint32_t nameHigh = 0;   // letters 5 to 8; 0 for a project
  std::uint32_t recordOffset = 0;
  std::uint32_t unused1 = 0;
  std::uint32_t unused2 = 0;
};
static_assert(sizeof(ShareEntry) == 20);

// Marks the shared files and counts the groups in the mapped info record;
// returns the offset just behind the last item record. Only the file
// records are sorted, on the compact keys gathered as they were written:
// the mapped records are not read again for them.
std::uint32_t markSharedFiles(KrtDat& krt);

// Sorts the entries; 0 (and nothing sorted) when there is a single entry.
int sortShareArray(std::uint32_t count, std::vector<ShareEntry>& entries);

// Sorts compact keys by name, keeping the order of keys of one name.
void sortShareKeys(std::vector<ShareKey>& keys);

// -1, 0 or 1: by name high word, name low word, then record offset.
int compareShareEntries(const ShareEntry& a, const ShareEntry& b);

// Resizes the array to count elements (or, with reserveOnly, makes room for
// them), keeping its contents; ends with 104 when the memory cannot be had.
template <typename Entry>
void allocArray(std::vector<Entry>& array, std::uint64_t count, std::uint16_t elementSize, const char* label,
                bool reserveOnly = false);

}  // namespace inventory
