#include "runsupport/program.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <utility>

#include "platform/batch.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/filelock.h"
#include "platform/interrupt.h"
#include "platform/path.h"
#include "platform/runstate.h"
#include "platform/system.h"

namespace runner {

namespace {

// Makes a run's directory current and gives the caller's back when the run
// ends, however it ends.
class DirectoryScope {
 public:
  explicit DirectoryScope(const std::string& directory) : saved_(platform::currentDirectory()) {
    if (!directory.empty()) entered_ = platform::changeDirectory(directory);
  }
  ~DirectoryScope() {
    if (saved_) platform::changeDirectory(*saved_);
  }
  DirectoryScope(const DirectoryScope&) = delete;
  DirectoryScope& operator=(const DirectoryScope&) = delete;
  bool entered() const { return entered_; }

 private:
  std::optional<std::string> saved_;
  bool entered_ = true;
};

// Makes both consoles flush at every write for a run, so that every message
// reaches the console when it is written (a run that is stopped, or whose
// output goes to a file, loses nothing; only the bulk lines of a listing are
// gathered, GatheredConsole), and gives the caller's flags back when the run
// ends.
class ConsoleScope {
 public:
  ConsoleScope(std::ostream& out, std::ostream& err)
      : out_(out), err_(err), outFlags_(out.setf(std::ios::unitbuf)), errFlags_(err.setf(std::ios::unitbuf)) {}
  ~ConsoleScope() {
    out_.flags(outFlags_);
    err_.flags(errFlags_);
  }
  ConsoleScope(const ConsoleScope&) = delete;
  ConsoleScope& operator=(const ConsoleScope&) = delete;

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::ios::fmtflags outFlags_;
  std::ios::fmtflags errFlags_;
};

// The working directory's lock, held for a run and given up when it ends.
// The lock file is removed before the lock is given up while it is still
// empty (a program whose working file it is may have left its work there),
// by the lock, which removes it only while it still names the held file.
// While a client batch that the run started still runs, the batch holds
// the lock too and the file stays: removed, it would let a new run lock a
// new file beside the batch.
class DirectoryLock {
 public:
  DirectoryLock(const std::string& directory, platform::FileLock::Result& result)
      : path_(platform::joinPath(directory, kDirectoryLockName)) {
    lock_ = platform::FileLock::tryAcquire(path_, result);
    if (result == platform::FileLock::Result::Failed) reason_ = platform::openFailureText(platform::lastError());
  }
  // An empty lock file, which is the runner's alone, goes also when the run
  // is stopped by a signal.
  void removeOnInterrupt() {
    if (leftEmpty()) lock_.removeOnInterrupt();
  }
  ~DirectoryLock() {
    if (!platform::startedBatchesRunning() && leftEmpty()) lock_.removeFile();
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  const std::string& path() const { return path_; }
  // Why the lock could not be taken or tested, when it could not.
  const std::string& reason() const { return reason_; }
  platform::FileLock& lock() { return lock_; }

 private:
  bool leftEmpty() const { return lock_.held() && lock_.size() == std::optional<std::uint64_t>(0); }

  std::string path_;
  std::string reason_;
  platform::FileLock lock_;
};

// Calls the program's function, handing the lock to a program that uses it.
int callProgram(const Program& program, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& directory, const WorkingDirectoryLock& lock) {
  if (program.runWithLock != nullptr) return program.runWithLock(args, out, err, directory, lock);
  return program.run(args, out, err, directory);
}

// Runs the program, holding its working directory's lock when it writes
// there.
int runLocked(const Program& program, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const std::string& directory) {
  if (program.secondRun == SecondRun::NotLocked || directory.empty())
    return callProgram(program, args, out, err, directory, {});
  platform::FileLock::Result result = platform::FileLock::Result::Failed;
  DirectoryLock lock(directory, result);
  const bool held = result == platform::FileLock::Result::HeldElsewhere;
  if (program.secondRun == SecondRun::Refused && result != platform::FileLock::Result::Acquired) {
    // A lock that cannot be taken or tested is never taken as free.
    err << program.word << ": ERROR : Unable to open [" << lock.path() << "] "
        << (held ? "another run is using this directory" : lock.reason() + ": this directory cannot be held for the run")
        << "; nothing was done.\n";
    err.flush();
    return program.secondRunCode;
  }
  if (program.secondRun == SecondRun::Refused) lock.removeOnInterrupt();
  return callProgram(program, args, out, err, directory,
                     {.heldElsewhere = held, .refusal = lock.reason(), .lock = &lock.lock()});
}

}  // namespace

int runProgram(const Program& program, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err, const std::string& workingDirectory) {
  int code;
  {
    ConsoleScope consoles(out, err);
    DirectoryScope scope(workingDirectory);
    if (!scope.entered()) {
      err << program.word << ": ERROR : the working directory [" << workingDirectory
          << "] cannot be made current\n";
      err.flush();
      return kConsoleWriteFailed;
    }
    std::string directory = workingDirectory;
    if (directory.empty()) directory = platform::currentDirectory().value_or("");
    platform::RunStateScope freshState;
    code = runLocked(program, args, out, err, directory);
  }
  out.flush();
  if (!out.good()) {
    err << program.word << ": ERROR : the console output could not be written\n";
    err.flush();
    if (code == 0) code = program.consoleFailureCode;
  }
  return code;
}

std::string usageHeader(const Program& program, std::string_view tail, std::string_view versionMark) {
  std::string header = "\n ";
  header += program.word;
  header += ' ';
  header += versionMark;
  header += program.version;
  header += " syntax";
  header += tail;
  return header;
}

bool isHelpWord(std::string_view word, HelpWordLead lead) {
  if (word.size() < 2 || (word[1] != 'h' && word[1] != 'H' && word[1] != '?')) return false;
  if (lead == HelpWordLead::AnyCharacter) return true;
  return word[0] == '-' || (word[0] == '/' && word.size() == 2);
}

bool isSlashUsageRequest(std::string_view word) { return platform::kSlashMarksOption && word == "/?"; }

GatheredConsole::GatheredConsole(std::ostream& out)
    : out_(out), flushedAtEveryWrite_((out.flags() & std::ios::unitbuf) != 0) {
  out_.unsetf(std::ios::unitbuf);
}

GatheredConsole::~GatheredConsole() {
  if (!flushedAtEveryWrite_) return;
  out_.flush();
  out_.setf(std::ios::unitbuf);
}

int runMain(const Program& program, int argc, char** argv) {
  // A console whose reader has gone (`prog | head -1`) is a console that
  // cannot be written, and a file that would grow beyond the size limit the
  // process was started with is a file that cannot be written: the run goes
  // on to its end and reports it.
  platform::failWritesInsteadOfEnding();
  platform::openMissingStandardDescriptors();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int code = runProgram(program, args, std::cout, std::cerr, "");
  if (std::fflush(stdout) != 0 && code == 0) code = program.consoleFailureCode;
  return code;
}

}  // namespace runner
