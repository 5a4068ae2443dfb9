#include "runsupport/program.h"

#include <cstdio>
#include <iostream>
#include <optional>

#include "platform/file.h"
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

}  // namespace

int runProgram(const Program& program, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err, const std::string& workingDirectory) {
  int code;
  {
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
    code = program.run(args, out, err, directory);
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

int runMain(const Program& program, int argc, char** argv) {
  // Every console message reaches the console when it is written, so a run
  // that is stopped or whose output goes to a file loses nothing.
  // A console whose reader has gone (`prog | head -1`) is a console that
  // cannot be written: the run goes on to its end and reports it.
  platform::failWritesToClosedPipes();
  std::cout << std::unitbuf;
  std::cerr << std::unitbuf;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int code = runProgram(program, args, std::cout, std::cerr, "");
  if (std::fflush(stdout) != 0 && code == 0) code = program.consoleFailureCode;
  return code;
}

}  // namespace runner
