// The calls that start a program and wait for it, which each operating
// system's files of the layer implement (posix/, win32/). The neutral
// platform/process.cpp consults the fault hook before them; nothing outside
// platform/ includes this header.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace platform::systemcalls {

// The process's own environment settings, NAME=VALUE each.
std::vector<std::string> inheritedEnvironment();

// Starts program with the argument list (its first entry the program's
// path) and the environment (NAME=VALUE each) in workingDirectory, standard
// input from the null device and standard output and error into outPath and
// errPath (created or emptied), and waits for its end.
ChildRun startAndWait(const std::string& program, std::vector<std::string> args, std::vector<std::string> environment,
                      const std::string& workingDirectory, const std::string& outPath, const std::string& errPath);

}  // namespace platform::systemcalls
