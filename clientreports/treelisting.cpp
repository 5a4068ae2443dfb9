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

std::size_t ProjectTable::CaseFoldHash::operator()(const std::string& text) const {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(foldCase(c));
    hash *= 1099511628211ULL;
  }
  return static_cast<std::size_t>(hash);
}

bool ProjectTable::CaseFoldEqual::operator()(const std::string& a, const std::string& b) const {
  return samePath(a, b);
}

ProjectEntry& ProjectTable::add(ProjectEntry entry) {
  entries_.push_back(std::move(entry));
  index_.emplace(entries_.back().path, entries_.size() - 1);
  return entries_.back();
}

std::optional<std::size_t> ProjectTable::find(const std::string& path) const {
  auto found = index_.find(path);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

ListingResult readTreeListing(platform::LineReader& listing, int argumentDepth, ProjectTable& table) {
  ListingResult result;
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
    case ListingEnd::NoColon:
      out << platform::formatText("%sProject Path [%s] not terminated with colon", errorPrefix, read.line.c_str())
          << std::flush;
      return codes.noColon;
    case ListingEnd::TableFull:
      out << platform::formatText("%sArray limit [%d] exceeded at project [%s]\n", errorPrefix,
                                  static_cast<int>(kProjectTableSize), read.line.c_str())
          << std::flush;
      return codes.tableFull;
    case ListingEnd::ReadFailed:
      out << platform::formatText("%sUnable to read %s to its end", errorPrefix, workFile) << std::flush;
      return codes.noColon;
  }
  return std::nullopt;
}

}  // namespace clientreports
