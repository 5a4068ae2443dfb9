// The calls that start a client batch, which each operating system's files
// of the layer implement (posix/, win32/). The neutral platform/batch.cpp
// checks the batch, consults the fault hook and writes the runner's file
// before these;
// nothing outside platform/ includes this header.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/batch.h"

namespace platform::systemcalls {

// Whether the user may run the program at path (a directory may not be
// run); false with the error recorded.
bool runnableProgram(const std::string& path);

// The path of a program from the root, as the current directory gives it,
// so that nothing is searched for it wherever it is started from (the path
// as given when it cannot be formed).
std::string fullProgramPath(const std::string& path);

// Why a batch cannot be run in directory ("" for the current one), one line
// without a line end; empty when it can.
std::string batchDirectoryRefusal(const std::string& directory);

// The file a system's runner runs a batch from, which the neutral layer
// writes in the batch's directory before it starts the runner: on Windows
// the command interpreter's own batch of the checked lines; on POSIX none.
struct RunnerFile {
  std::string name;                    // its name in the batch's directory; empty for none
  std::string text;                    // its lines, each "\n" written as "\r\n"
  std::vector<std::string> settings;   // NAME=VALUE each, added to the runner's environment
  std::string path;                    // where it was written (the directory joined with the name)
};

// The runner's file for the batch at batchPath, whose checked lines,
// each naming the client by its full path (lineRunningClient), are
// checkedText with "\n" line ends.
RunnerFile runnerFile(const std::string& batchPath, const std::string& checkedText);

// Starts the checked commands (the first word of each is the path of
// client, which each runs) one after the other, as one detached process in
// directory ("" for the current one): on POSIX the layer runs the commands
// itself; on Windows the command interpreter runs `file`, written. The
// started process's record (which removes the written file once the batch
// has ended), or null with the error recorded when that process cannot be
// made. On POSIX the process holds `lock` (a held lock's handle, or none)
// too while it runs.
std::shared_ptr<RunningBatch::State> startBatchRunner(const std::vector<BatchCommand>& commands,
                                                      const std::string& client, const std::string& directory,
                                                      const RunnerFile& file, NativeHandle lock);

// Whether the started batch has ended: at once, or after waiting for its
// end. A batch that cannot be waited for any more counts as ended.
bool batchEnded(RunningBatch::State& state, bool wait);

// The status an ended batch ended with (nothing when it has not been seen
// to end, or its end could not be learnt).
std::optional<int> endedBatchStatus(const RunningBatch::State& state);

}  // namespace platform::systemcalls
