#include "clientreports/treelisting.h"

#include <algorithm>

#include "platform/text.h"

namespace clientreports {

namespace {
char foldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

int countChar(std::string_view text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

bool samePath(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}

namespace {
// FNV-1a of the path with A-Z folded to a-z.
std::uint32_t foldedHash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(foldCase(c));
    hash *= 16777619u;
  }
  return hash;
}
}  // namespace

void ProjectTable::index(std::uint32_t row, std::uint32_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.row == kNoRow) {
      slot = {row, hash};
      return;
    }
    // A later entry of a path already indexed stays out: the first wins.
    if (slot.hash == hash && samePath(entries_[slot.row].path, entries_[row].path)) return;
  }
}

ProjectEntry& ProjectTable::add(ProjectEntry entry) {
  entries_.push_back(std::move(entry));
  const std::uint32_t row = static_cast<std::uint32_t>(entries_.size() - 1);
  if (2 * entries_.size() > slots_.size()) {
    // Grown to twice the size, the index is made again from the rows in
    // order, keeping the first entry of each path.
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, 2 * old.size()), Slot{kNoRow, 0});
    for (const Slot& slot : old)
      if (slot.row != kNoRow) index(slot.row, slot.hash);
  }
  index(row, foldedHash(entries_.back().path));
  return entries_.back();
}

std::optional<std::size_t> ProjectTable::find(std::string_view path) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t hash = foldedHash(path);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.row == kNoRow) return std::nullopt;
    if (slot.hash == hash && samePath(entries_[slot.row].path, path)) return slot.row;
  }
}

ListingResult readTreeListing(platform::LineReader& listing, int argumentDepth, ProjectTable& table) {
  ListingResult result;
  // The table grows with the listing (an entry moves cheaply): most
  // listings hold a few projects, and room for the whole limit taken at
  // the start would be a megabyte to each run.
  std::string line;
  while (listing.next(line)) {
    if (!line.empty() && line[0] == '$') {
      if (line.find('/') == std::string::npos) continue;   // a subproject of the last header
      std::size_t colon = line.rfind(':');
      if (colon == std::string::npos) {
        result.end = ListingEnd::NoColon;
        result.line = listing.lineEnded() ? line + "\n" : line;
        return result;
      }
      ProjectEntry entry;
      entry.path = line.substr(0, colon);
      entry.depth = std::clamp(countChar(entry.path, '/') - argumentDepth, 0, kTreeColumns - 1);
      table.add(std::move(entry));
      if (table.size() == kProjectLimit) {
        result.end = ListingEnd::TableFull;
        result.line = table[table.size() - 1].path;
        return result;
      }
      continue;
    }
    if (line.empty()) continue;
    if (line.find("item(s)") != std::string::npos || line.find("No items found under") != std::string::npos) continue;
    // A file line before the first header belongs to no project.
    if (!table.empty()) ++table[table.size() - 1].fileCount;
  }
  if (listing.failed()) result.end = ListingEnd::ReadFailed;
  return result;
}

ListingResult readTreeListingText(std::string_view listing, int argumentDepth, ProjectTable& table) {
  platform::LineReader reader;
  reader.attachBytes(listing, "listing");
  return readTreeListing(reader, argumentDepth, table);
}

std::optional<int> reportListingFailure(const ListingResult& read, const char* errorPrefix, const char* workFile,
                                        ListingFailureCodes codes, std::ostream& out) {
  switch (read.end) {
    case ListingEnd::Read:
      return std::nullopt;
    case ListingEnd::NoColon: {
      // The header is shown with its own line end, which is no part of its name.
      const std::size_t nameEnd = read.line.size() - (read.line.ends_with('\n') ? 1 : 0);
      const std::string shown = platform::shownName(std::string_view(read.line).substr(0, nameEnd)) +
                                read.line.substr(nameEnd);
      out << platform::formatText("%sProject Path [%s] not terminated with colon", errorPrefix, shown.c_str())
          << std::flush;
      return codes.noColon;
    }
    case ListingEnd::TableFull:
      out << platform::formatText("%sArray limit [%d] exceeded at project [%s]\n", errorPrefix,
                                  static_cast<int>(kProjectTableSize), platform::shownName(read.line).c_str())
          << std::flush;
      return codes.tableFull;
    case ListingEnd::ReadFailed:
      out << platform::formatText("%sUnable to read %s to its end", errorPrefix, workFile) << std::flush;
      return codes.noColon;
  }
  return std::nullopt;
}

}  // namespace clientreports
