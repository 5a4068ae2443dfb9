// Running a program to its end with its console captured in files, and
// making a fresh directory. The suite's programs never start one another;
// the tests use these to run the built programs the way a user would.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// How a child ended: it exited with its exit code, or a signal ended it (it
// then has no exit code). A child that was started but whose end could not
// be waited for has neither, with lastError().
struct ChildRun {
  bool started = false;        // false with lastError() when the program could not be started
  bool exited = false;         // it exited, with exitCode
  bool endedBySignal = false;  // a signal ended it
  int exitCode = 0;            // when it exited: its exit status (0..255)
};

// Runs program (argv[0] is the program's path) in workingDirectory with
// standard input from the null device and standard output and error written
// into outPath and errPath (created or emptied), and waits for its end. An
// empty outPath starts the program with its standard output closed.
// environment holds NAME=VALUE settings that are added to the inherited
// environment or replace a setting of the same name.
ChildRun runToEnd(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDirectory, const std::vector<std::string>& environment,
                  const std::string& outPath, const std::string& errPath);

// Creates a new directory named prefix followed by six characters that make
// it unique, readable only by its owner. The path, or nothing with
// lastError().
std::optional<std::string> makeUniqueDirectory(const std::string& prefix);

}  // namespace platform
