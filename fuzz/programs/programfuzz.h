// Whole-program fuzz runs: a program of the suite run in this process on
// fixtures made once per process, with one input replaced by the fuzz
// input and one failure of the layer chosen by the input's first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runsupport/program.h"

namespace fuzzprograms {

// The directory of this process's fixtures and work, made on first use and
// removed when the process ends.
const std::string& processDirectory();

// An empty working directory for one input (the same path every time). A
// target writes there before its program runs and only reads afterwards:
// what the run's check finds there is all that the next input removes.
std::string freshDirectory(const std::string& name);

void writeText(const std::string& path, std::string_view text);
std::string readText(const std::string& path);
bool exists(const std::string& path);

// The input's first byte chooses a failure of the layer: with its top bit
// set, one operation (its low bits) fails with an error (bits 4 and 5) at
// the occurrence the second byte counts, over the whole run. The rest of the
// input is the contents that replace the program's input.
std::string_view inputContents(const std::uint8_t* data, std::size_t size);

// Runs the program in the working directory with the chosen failure
// installed, the wait's sleep replaced by waiting for the started batches,
// and the console captured; then checks that the run ended with one of
// `listedCodes`, the exit codes the program's page in docs/programs/ gives (its success, its
// own failures, its code for a directory another run holds, and the one for
// a console that cannot be written: 74 where it has no code of its own), as
// the program's function gives them (-1, which a POSIX shell shows as 255);
// that no temporary file is left in the directory (but one whose own removal
// was the failure); and that no descriptor of the process stays open.
struct ProgramRun {
  int exitCode = 0;
  std::string out;
  bool failed = false;      // the chosen failure was met
  std::string notRemoved;   // the name of the file whose removal was the failure, or empty
};
ProgramRun runProgram(const runner::Program& program, std::initializer_list<int> listedCodes,
                      const std::vector<std::string>& args, const std::string& workingDirectory,
                      const std::uint8_t* data, std::size_t size);

// Makes the client double the client of the programs run from here on,
// answering from the listing files in the directory `listings`, in this
// process: a started batch's commands are answered as the batch is started,
// and no process is made.
void answerClientFrom(const std::string& listings);

// The lines of a written batch file, their line ends removed.
std::vector<std::string> fileLines(const std::string& path);

}  // namespace fuzzprograms
