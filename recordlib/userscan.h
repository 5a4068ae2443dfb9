// The user names of um.dat, for the programs that list users by name
// (lockedlist, monthtally). The file is read whole and walked record by
// record: the header record HU behind the file's 52-byte header gives the
// number of users, and one UU record per user follows, its logon name a
// NUL-terminated text of at most 34 bytes at record offset 8 (the layouts
// of recordlayouts.h). The records
// are walked, never searched for their type letters, so a name or other data
// that holds "UU" is never taken for a user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recordlib {

// The logon names of the users in record order; none for an empty file;
// nothing when the bytes do not hold the HU record and as many well-formed
// UU records as it counts.
std::optional<std::vector<std::string>> userNamesOf(std::string_view userFile);

enum class UserScanEnd {
  Read,          // every user record was read: `names` holds them
  NotOpened,     // the file cannot be opened (or is no plain file)
  NoMemory,      // no memory to hold the file
  NotRead,       // reading the file failed (a short read is no failure)
  NoRecords,     // the file was read but its records cannot be read
};

struct UserScan {
  UserScanEnd end = UserScanEnd::NotOpened;
  std::vector<std::string> names;
  std::uint64_t size = 0;   // the file's length as measured
};

// Reads the um.dat at path whole and takes its user names.
UserScan scanUserFile(const std::string& path);
// Takes the user names of um.dat's content already read (Read or
// NoRecords, `size` the bytes' length).
UserScan scanUserBytes(std::string_view bytes);

}  // namespace recordlib
