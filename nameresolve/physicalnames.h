// Physical names as numbers, the hexadecimal file-number parser, and the
// paths of an item's log file and data file.
//
// A physical name is eight letters, each a base-26 digit ("a" 0 to "z" 25),
// the first letter the least significant: "aaaaaaaa" is 0 (the root project)
// and "zzzzzzzz" 208827064575. An item's files lie in the data directory
// under the subdirectory of its name's first letter: the log file
// <dir>/<first letter>/<name> and the data file <dir>/<first letter>/<name>.<a|b>.
// The database keeps these names in lower case, so the paths are built from
// the lower-case name and letter whatever case a user typed or a record holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nameresolve {

inline constexpr std::int64_t kLargestFileNumber = 208827064575LL;   // "zzzzzzzz"
inline constexpr char kRootPhysicalName[] = "aaaaaaaa";

// The value of eight letters; a capital letter counts as its small letter.
// The name is not checked: callers pass eight letters.
std::uint64_t physicalNameToNumber(std::string_view name);

// The eight letters of a number from 0 to kLargestFileNumber. (Other numbers
// give characters outside a to z: callers refuse them first.)
std::string numberToPhysicalName(std::int64_t number);

// The value of the hexadecimal digits at the start of `text`, up to the first
// other character; 64-bit and wrapping, so of more than sixteen digits only
// the last sixteen count.
std::uint64_t parseHex64(std::string_view text);

// The data directory every walk reads from, as the command line gave it.
void setDataDirectory(const std::string& directory);
const std::string& dataDirectory();

// The item paths under the data directory, from the lower-case name and
// letter.
std::string logFilePathOf(std::string_view physical);
std::string dataFilePathOf(std::string_view physical, char dataFileLetter);

}  // namespace nameresolve
