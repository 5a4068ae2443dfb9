// The client's recursive directory listing of a project tree, read into the
// table of projects that treecount and accessscan keep.
//
// Lines are classified in this order: a project header begins with "$" and
// holds a "/" (its path is the text before its last ":"); a line that
// begins with "$" and holds no "/" names a subproject and is ignored, as are
// empty lines and the client's "item(s)" and "No items found under" lines;
// every other line is one file of the project of the last header. Lines are
// read whole, however long.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace clientreports {

inline constexpr int kTreeColumns = 31;        // depths 0 to 30
inline constexpr std::size_t kProjectTableSize = 10000;
// The header that reaches this count ends the run: at most 9998 projects.
inline constexpr std::size_t kProjectLimit = 9999;

constexpr std::array<char, kTreeColumns> blankTreeColumns() {
  std::array<char, kTreeColumns> columns{};
  columns.fill(' ');
  return columns;
}

struct ProjectEntry {
  std::string monthMap = std::string(12, ' ');        // treecount: position 11 is the current month
  std::string path;
  std::int32_t fileCount = 0;
  int depth = 0;                                      // 0 to 30 below the project of the command line
  std::array<char, kTreeColumns> treeColumns = blankTreeColumns();   // treecount: blank or ":"
  bool access = true;                                 // accessscan: cleared when the client refuses it
};

// The number of places in text that hold c.
int countChar(std::string_view text, char c);

// Projects in listing order, found by path without regard to letter case
// (A-Z equal a-z) through a hash index: the first entry of a path wins.
class ProjectTable {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  ProjectEntry& operator[](std::size_t i) { return entries_[i]; }
  const ProjectEntry& operator[](std::size_t i) const { return entries_[i]; }
  std::vector<ProjectEntry>& entries() { return entries_; }
  const std::vector<ProjectEntry>& entries() const { return entries_; }

  ProjectEntry& add(ProjectEntry entry);
  std::optional<std::size_t> find(std::string_view path) const;

 private:
  // One place of the index: the row of an entry and its path's hash; row
  // kNoRow marks a free place. The index is open (linear probing), at most
  // half full, and holds only the first entry of each path.
  struct Slot {
    std::uint32_t row;
    std::uint32_t hash;
  };
  static constexpr std::uint32_t kNoRow = 0xffffffffu;

  void index(std::uint32_t row, std::uint32_t hash);
  std::vector<ProjectEntry> entries_;
  std::vector<Slot> slots_;
};

// Paths compared as the table compares them.
bool samePath(std::string_view a, std::string_view b);

enum class ListingEnd {
  Read,          // the whole listing is in the table
  NoColon,       // a header without ":"
  TableFull,     // the 9999th header
  ReadFailed,    // the work file could not be read to its end
};

struct ListingResult {
  ListingEnd end = ListingEnd::Read;
  std::string line;   // NoColon: the header as read, its line end included; TableFull: the path entered
};

// Reads the listing from `listing` to its end into `table`. argumentDepth is
// the number of "/" in the project path of the command line; a header's
// depth is its own count less that, held to 0..30.
ListingResult readTreeListing(platform::LineReader& listing, int argumentDepth, ProjectTable& table);
// The same for a listing's text in memory.
ListingResult readTreeListingText(std::string_view listing, int argumentDepth, ProjectTable& table);

// The exit codes a program gives a listing it could not read whole: a
// header without ":" (also a listing that could not be read to its end) and
// a full table.
struct ListingFailureCodes {
  int noColon;
  int tableFull;
};

// Nothing for a listing read whole; otherwise prints the console line of
// the failure after the program's own error prefix ("\nERROR ") and gives
// the program's exit code for it. workFile names the listing's file.
std::optional<int> reportListingFailure(const ListingResult& read, const char* errorPrefix, const char* workFile,
                                        ListingFailureCodes codes, std::ostream& out);

}  // namespace clientreports
