// Facts of the machine and the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The line end of a program's console output: on Windows the C runtime
// writes each "\n" to the console as "\r\n".
#ifdef _WIN32
inline constexpr std::string_view kConsoleLineEnd = "\r\n";
#else
inline constexpr std::string_view kConsoleLineEnd = "\n";
#endif

// The login name of the user running the program ("" when unknown).
std::string userName();
// The path of the running program's executable ("" when unknown).
std::string runningProgramPath();
// The machine's host name ("" when unknown).
std::string hostName();
// An environment setting, or "" when it is not set.
std::string environmentValue(const std::string& name);
// Sets an environment setting for this process and the programs it starts;
// an empty value removes the setting. False when the system refuses it. On
// POSIX a new TZ holds for this process's local times at once; Windows takes
// the local time from the system's zone whatever TZ says.
bool setEnvironmentValue(const std::string& name, const std::string& value);

// Raises the process's soft limit of open files to its hard limit, so that a
// walk that holds a file open per level reaches as deep as the system lets
// it. False when the limit cannot be read or raised.
bool raiseOpenFileLimit();

// From here on a write that the system would answer by ending the process
// fails as a write (and is reported as one) instead: a write to a pipe or
// socket whose reader has gone, and a write beyond the file-size limit the
// process was started with.
void failWritesInsteadOfEnding();

// Opens each of standard input, output and error that the process was
// started without on the null device, for reading only: no file the process
// opens later can take its place, and a write to a standard stream that was
// missing still fails as a write.
void openMissingStandardDescriptors();

// How many descriptors the process holds open, for a check that a run
// leaves none behind; nothing when it cannot be told. On Windows: its
// handles but those of events, semaphores and mutexes, which the C
// runtime's locks make on first use and keep.
std::optional<std::size_t> openHandleCount();

// One descriptor (handle on Windows) the process holds open.
struct OpenHandle {
  std::uint64_t id = 0;   // the descriptor's number, the handle's value
  std::string path;       // the file it stands for; empty for what is no file (a pipe, a socket, ...)
  bool operator==(const OpenHandle&) const = default;
};

// The descriptors the process holds open (on Windows: the handles
// openHandleCount counts), each with the path of its file, in the form the
// current directory is given in; nothing when they cannot be listed. Unlike
// their count, the listing tells the files a run opened from the pipes and
// sockets other parts of the process keep.
std::optional<std::vector<OpenHandle>> openHandles();

}  // namespace platform
