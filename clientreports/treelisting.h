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

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text.h"

namespace clientreports {

inline constexpr int kTreeColumns = 31;        // depths 0 to 30
inline constexpr std::size_t kProjectTableSize = 10000;
// The header that reaches this count ends the run: at most 9998 projects.
inline constexpr std::size_t kProjectLimit = 9999;

struct ProjectEntry {
  std::string monthMap = std::string(12, ' ');        // treecount: position 11 is the current month
  std::string path;
  std::int32_t fileCount = 0;
  int depth = 0;                                      // 0 to 30 below the project of the command line
  std::string treeColumns = std::string(kTreeColumns, ' ');   // treecount: blank or ":"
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
  std::optional<std::size_t> find(const std::string& path) const;

 private:
  struct CaseFoldHash {
    std::size_t operator()(const std::string& text) const;
  };
  struct CaseFoldEqual {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::vector<ProjectEntry> entries_;
  std::unordered_map<std::string, std::size_t, CaseFoldHash, CaseFoldEqual> index_;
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
