// Run support of the main program: the program log, the single fatal exit,
// the memory-mapped working file, the descriptor-level file helpers and the
// error-text catalogs.
//
// The program log belongs to the run: opened on its first line in append
// mode, closed by a line written with the ended flag or when the run ends.
// abnormalEnd prints and logs the cause of a fatal end and then throws
// AbnormalEnd; the program's function catches it and returns its exit code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/mapping.h"

namespace runsupport {

// The exit codes of the fatal ends raised by run support itself.
enum FatalExit : int {
  exitFileSizeFailed = 40,         // getFileSize64: the size of an open file cannot be read
  exitFileOpenFailed = 42,         // the working file or an output cannot be opened
  exitFileWriteFailed = 43,        // _writeFile, _closeFile
  exitMapOpenFailed = 128,         // openMemoryMappedFile: the open
  exitMapSizeFailed = 129,         //   the file's size
  exitMapEmptyCloseFailed = 130,   //   the close of an empty file
  exitMapFailed = 131,             //   the mapping
  exitMapViewFailed = 132,         //   the view
  exitMapInfoFailed = 133,         //   the file's information
  exitMapFlushFailed = 136,        // closeMemoryMappedFile: the flush
  exitUnmapFailed = 137,           //   the unmap
  exitMappingReleaseFailed = 138,  //   the mapping object (none on POSIX)
  exitFilePointerFailed = 139,     //   the new size's position
  exitEndOfFileFailed = 140,       //   the new size
  exitMapCloseFailed = 141,        //   the close
  exitLogUnopenable = 144,         // writeProgramLog: no log while alerts are configured
};

// ---------------------------------------------------------------------------
// The run

// The state of one run of a program: its word and version (for the log's
// and the abnormal end's lines), the log's name and open file, the console
// abnormalEnd prints on, the abnormal-end guard and the alert sender. It is
// one of the runner's per-run states (platform/runstate.h): every run starts
// with a fresh one, and when the run ends the caller's comes back and the
// run's log is closed, so that runs in one process, one after the other or
// one inside another, never see each other's state. The alert sender starts
// as the caller's (the process's alert configuration); what the run does to
// it ends with the run. Outside every run the state has an empty program
// word.

// Names the run under way and the console abnormalEnd prints on; the log is
// "<word>.log" until setProgramLogName names another.
void startRun(std::string programWord, std::string programVersion, std::ostream& console);

// The current run's program word ("vaultaudit") and version ("2.05").
const std::string& programWord();
const std::string& programVersion();

// ---------------------------------------------------------------------------
// Program log and abnormal end

// Thrown by abnormalEnd (and by writeProgramLog's exit 144); the program's
// entry catches it and returns exitCode.
struct AbnormalEnd {
  int exitCode;
};

// Prints the end line and the cause line on the console, writes the cause and
// the end line to the program log (closing it), mails an alert when an alert
// sender is set, then throws AbnormalEnd{exitCode}. A second call while the
// first is under way throws AbnormalEnd{its own code} at once, printing and
// logging nothing.
[[noreturn]] void abnormalEnd(const std::string& where, const std::string& message, int exitCode);

// Where abnormalEnd prints; the run's console until set (std::cout outside
// every run).
void setConsole(std::ostream& out);

// The log's file name ("<word>.log" until set; vaultaudit joins it with its
// directory). Takes effect at the next open of the log.
void setProgramLogName(const std::string& path);

// Where the one warning goes that a run gets the first time a line of its
// log is lost (the log cannot be opened or written); none until set. The
// warning is given once per run, never on the console that the run's own
// messages go to.
void setLogWarningStream(std::ostream* err);

// Writes one timestamped line; an empty message writes the start line
// ("<word> v<version> started") or, with ended set, the end line, after which
// the log is closed. Returns 1 when the log is open after the call, else 0.
int writeProgramLog(const std::string& message, bool ended);

// Writes "<timestamp> <where> <message>\n" when the log is open; never opens
// the log.
void traceLog(const std::string& where, const std::string& message);

// Local time as "%a %b %d %Y %H:%M:%S" ("Mon Dec 06 2004 09:15:02").
std::string formatLogTime(std::time_t t);

// "GetLastError=[%ld] %s" of the last error recorded by the platform layer.
std::string getLastErrorText();

// The alert hook: sends one alert mail to the configured alert list. Empty
// (the default) means no alert configuration is present.
using AlertSender = std::function<void(const std::string& subject, const std::string& body)>;
void setAlertSender(AlertSender sender);
bool alertConfigured();

// Gives the current state a fresh start: closes the log, clears the
// abnormal-end guard, the alert sender, the log name and the console. A test
// whose run goes through the runner, or that holds a platform::RunStateScope,
// needs none of this.
void resetRunSupportForTesting();

// ---------------------------------------------------------------------------
// Memory-mapped files

// Desired access bits of MappedFileParams::access.
inline constexpr std::uint32_t kAccessRead = 0x1;
inline constexpr std::uint32_t kAccessWrite = 0x2;

// Share bits of MappedFileParams::shareMode. They state what the caller
// allows others to do with the file while it is mapped; POSIX has no
// mandatory share modes, so they are recorded but cannot be enforced there.
inline constexpr std::uint32_t kShareNone = 0x0;
inline constexpr std::uint32_t kShareRead = 0x1;
inline constexpr std::uint32_t kShareWrite = 0x2;
inline constexpr std::uint32_t kShareDelete = 0x4;

// What the open does when the file exists or not.
enum class CreationDisposition : std::uint32_t {
  CreateNew,         // create; fails when the file exists
  CreateAlways,      // create, or empty an existing file
  OpenExisting,      // open; fails when the file is missing
  OpenAlways,        // open, or create when missing
  TruncateExisting,  // open and empty; fails when the file is missing
};

// Attribute bits of MappedFileParams::attributes.
inline constexpr std::uint32_t kAttributeNormal = 0x0;

// The open parameters, filled by the caller.
struct MappedFileParams {
  std::uint32_t access = kAccessRead | kAccessWrite;
  std::uint32_t shareMode = kShareRead;
  CreationDisposition creationDisposition = CreationDisposition::OpenExisting;
  std::uint32_t attributes = kAttributeNormal;
  std::uint32_t maxSizeLow = 0;   // both 0: the file's own size
  std::uint32_t maxSizeHigh = 0;
  std::uint32_t quietIfMissing = 0;  // nonzero: a file that cannot be opened gives a null view
};

// The file handle's state: not yet opened, open, or closed by this layer.
enum class FileHandleState { Invalid, Open, Closed };

// The state of one mapping, owned by the caller and filled here. The mapped
// file itself is owned by `mapped` and released with the state.
struct MappedFileState {
  FileHandleState fileHandle = FileHandleState::Invalid;
  bool mappingHandle = false;        // a mapping exists
  unsigned char* view = nullptr;     // the mapped bytes, null when none
  std::uint32_t sizeLow = 0;
  std::uint32_t sizeHigh = 0;
  platform::FileInfo fileInfo;       // as read from the open file
  platform::MappedFile mapped;

  std::uint64_t size() const { return (std::uint64_t{sizeHigh} << 32) | sizeLow; }
};

// Opens and maps path. sizeLow/sizeHigh: on entry a requested size (0 for
// none), on return the size recorded in the state. Returns the view, or null
// for a missing file in quiet mode and for an empty file opened without a
// requested size; every other failure ends through abnormalEnd (128-133).
unsigned char* openMemoryMappedFile(const std::string& path, MappedFileState& state,
                                    const MappedFileParams& params, std::uint32_t& sizeLow,
                                    std::uint32_t& sizeHigh);
// The same for a file already open (the creation disposition is not
// applied, but for TruncateExisting); path serves only the messages.
unsigned char* openMemoryMappedFile(platform::File file, const std::string& path, MappedFileState& state,
                                    const MappedFileParams& params, std::uint32_t& sizeLow,
                                    std::uint32_t& sizeHigh);

// Flushes and unmaps the view, releases the mapping, gives the file the new
// size when it is not 0, and closes it. A state already closed is left alone.
// Failures end through abnormalEnd (136-141); path serves only the messages.
void closeMemoryMappedFile(const std::string& path, MappedFileState& state,
                           std::uint32_t newSizeLow, std::uint32_t newSizeHigh);

// ---------------------------------------------------------------------------
// Descriptor-level file helpers

// Size of the open file; -1 when file is null, not open, or its status
// cannot be read.
std::int64_t getOpenFileSize(platform::File* file);

// 1 with the file's size when path can be opened for reading; 0 with size 0
// when it cannot. A size query that fails on the open file ends with 40.
int getFileSize64(std::uint64_t& size, const std::string& path);

// Writes all count bytes; a failing write ends with 43. Returns count.
std::int64_t _writeFile(platform::File& file, const void* buffer, std::size_t count,
                        const std::string& path);

// Closes the file; a closed file is left alone. A file whose close fails
// has not been written for sure, so that ends with 43 like a failed write.
void _closeFile(platform::File& file, const std::string& path);

// The ends of those helpers, and of the working file (which the main program
// uses through the directory's lock) and a text file written through the
// layer's report writer: an open that failed with the error (42), a write of
// count bytes (43), a close or the final rename that failed with the error (43).
[[noreturn]] void endOnOpenFailure(const std::string& path, const platform::SystemError& error);
[[noreturn]] void endOnWriteFailure(std::size_t count, const std::string& path);
[[noreturn]] void endOnCloseFailure(const std::string& path, const platform::SystemError& error);

// ---------------------------------------------------------------------------
// Error-text catalogs

// The text of a Windows Sockets error code (compared as unsigned 32-bit,
// held in 64 bits so that every such code fits where long has 32);
// callers pass platform::lastSocketError().
const char* winsockErrorText(std::int64_t code);

// The text of a Windows runtime errno number; callers pass
// platform::lastSystemError().runtimeNumber.
const char* errnoText(long value);

}  // namespace runsupport
