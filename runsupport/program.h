// The one way every program of the suite runs.
//
// A program is a function of its arguments (the command word excluded), its
// two console streams and its working directory. A two-line main hands the
// process's command line to runMain; a test hands its own arguments, string
// streams and a temporary directory to runProgram. Either way the run
// happens in its working directory, which is made current for the length of
// the run and given back afterwards; the process-wide state that belongs to
// a run (the open names.dat, the info-code statuses, the data directory, the
// program log) starts fresh, as in a new process, and is given back
// afterwards too. Both consoles flush at every write for the run, so every
// message reaches the console when it is written. The console is checked when the program returns: a console that could not be
// written is a failed run, never a success.
//
// Each program's header exports its record (word, function, console failure
// code, version), which its main and its tests run.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filelock.h"

namespace runner {

// A program's function. workingDirectory is the absolute path of the
// directory the run happens in (it is also the current directory for the
// run); it is empty when the directory cannot be determined, and the program
// decides what that means for it. Returns the exit code.
using ProgramFunction = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                const std::string& workingDirectory);

// How a run met its working directory's lock, handed to a program that uses
// it. Outside a locked run: not held elsewhere, no refusal, no lock.
struct WorkingDirectoryLock {
  // Another run holds the lock (only ever true for a
  // SecondRun::ProgramReports program).
  bool heldElsewhere = false;
  // Why the lock could neither be taken nor tested (the system's reason), or
  // empty when it could (only ever set for a SecondRun::ProgramReports
  // program, which then refuses itself).
  std::string refusal;
  // The lock, held where neither of the above is true (null outside a
  // locked run). A program whose working file krt.dat is uses it through
  // the lock (FileLock::heldFile) and has it removed by the lock, never by
  // its name; a program that starts client batches hands it to each, which
  // holds it too while it runs.
  platform::FileLock* lock = nullptr;
};

// The function of a program that uses its working directory's lock: a
// ProgramFunction that is handed the lock as well.
using LockedProgramFunction = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                      const std::string& workingDirectory, const WorkingDirectoryLock& lock);

// The exit code of a run whose console could not be written, for programs
// that have no code of their own for a file that cannot be written. No
// program of the suite gives 74 another meaning.
inline constexpr int kConsoleWriteFailed = 74;

// The file whose lock keeps a working directory to one run at a time, in
// that directory; vaultaudit's working file, whose name it has always held.
inline constexpr const char* kDirectoryLockName = "krt.dat";

// How a program meets another run that holds its working directory.
enum class SecondRun {
  NotLocked,       // the program writes nothing in its working directory and takes no lock
  Refused,         // the runner refuses the run at once: a line on err and secondRunCode
  ProgramReports,  // the program runs and refuses itself, in its own words, where it would
                   // open its first working file (WorkingDirectoryLock::heldElsewhere)
};

struct Program {
  const char* word;                             // the program's fixed word, for the runner's own lines
  ProgramFunction run = nullptr;                // the program's function, unless runWithLock is set
  int consoleFailureCode = kConsoleWriteFailed; // exit code when the console cannot be written
  const char* version = "";                     // shown in the usage header and the program's reports
  // A program that writes in its working directory holds the directory's
  // lock for its whole run (and the client batches it starts hold it for as
  // long as they run); a second run there is refused with secondRunCode,
  // the program's own code for a file that cannot be created, and so is a
  // run whose lock cannot be taken or tested at all (krt.dat not a regular
  // file, or one the user may neither write nor read).
  SecondRun secondRun = SecondRun::NotLocked;
  int secondRunCode = 0;
  // The function, in the place of `run`, of a program that uses its working
  // directory's lock.
  LockedProgramFunction runWithLock = nullptr;
};

// The first line of a usage text: "\n <word> V<version> syntax" and `tail`
// (":\n", ":", ...); `versionMark` is what stands before the version ("V",
// "v", or nothing).
std::string usageHeader(const Program& program, std::string_view tail, std::string_view versionMark = "V");

// What may stand before the help letter of a help word.
enum class HelpWordLead {
  OptionMark,     // "-" in a word of any length, "/" in a two-character word only
  AnyCharacter,   // any one character
};

// A request for the usage text: a word whose second character is "h", "H"
// or "?" ("-h", "-?", "-help", "/H"), with the lead the program accepts
// before it. A longer word that begins with "/" is a path, never a help word,
// unless any lead is accepted.
bool isHelpWord(std::string_view word, HelpWordLead lead = HelpWordLead::OptionMark);

// "/?" where a leading "/" marks an option (Windows): the usage request of
// every program that has a usage text, in the place of a path as well. Where
// a leading "/" begins a path (POSIX), the word is a path like any other.
bool isSlashUsageRequest(std::string_view word);

// Runs the program in workingDirectory (empty: the current directory, as it
// is) and gives the caller's current directory back afterwards; out and err
// flush at every write for the run, and their flags come back afterwards. A program
// that writes there holds the directory's lock for the run (a lock file the
// runner creates is removed again at the run's end while it is empty and no
// client batch of the run still runs); a lock that cannot be taken or
// tested is never free: the run is refused with the reason. When the
// program's result was a success but out could not be written in full, a
// line goes to err and the result is the program's console failure code; a
// failed result keeps its own code.
int runProgram(const Program& program, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err, const std::string& workingDirectory);

// Gathers the lines a program writes to its console while it lives, so that
// the bulk lines of a long listing reach a console that flushes at every
// write (the runner's) in large pieces instead of one system write each. A
// message written with std::flush still reaches the console at once, after
// every line gathered before it; what is gathered goes out when the scope
// ends, and the console flushes at every write again. A console that does not
// flush at every write (a stream written outside a run) is left as it is.
class GatheredConsole {
 public:
  explicit GatheredConsole(std::ostream& out);
  ~GatheredConsole();
  GatheredConsole(const GatheredConsole&) = delete;
  GatheredConsole& operator=(const GatheredConsole&) = delete;

 private:
  std::ostream& out_;
  bool flushedAtEveryWrite_;
};

// The body of every main: the process's arguments (argc 0 gives none),
// standard output and error, the current directory.
// A standard descriptor the process was started without is first opened on
// the null device, so no file the run opens ever takes its place.
int runMain(const Program& program, int argc, char** argv);

}  // namespace runner
