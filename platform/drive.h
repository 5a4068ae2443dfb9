// Drives. On Windows the letters are the system's own. Linux has no drive
// letters: letter X names the directory in the environment variable
// VAULT_DRIVE_X, and C defaults to "/". An unmapped letter is a drive that
// cannot be made current.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// The root directory of a drive letter (A..Z, either case), or none.
std::optional<std::string> driveRoot(char letter);

// The setting that maps a drive letter to a directory, for messages that
// tell how to map one: "VAULT_DRIVE_<letter>" on Linux; empty on Windows,
// whose letters are the system's own.
std::string driveSetting(char letter);

// Makes the drive current: its root becomes the current directory.
bool setCurrentDrive(char letter);

// The letter whose root holds the current directory (the longest matching
// root), or 0 when none does.
char currentDrive();

struct DiskSpace {
  std::uint64_t freeToCaller = 0;
  std::uint64_t total = 0;
  std::uint64_t totalFree = 0;
};

// Free space of the file system that holds path. False with lastError().
bool diskSpace(const std::string& path, DiskSpace& out);

// Test seam: replaces the query (an empty function restores the system's).
void setDiskSpaceQueryForTesting(std::function<bool(const std::string&, DiskSpace&)> query);

}  // namespace platform
