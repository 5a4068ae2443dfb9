// The calls that start a client batch, which each operating system's files
// of the layer implement (posix/, win32/). The neutral platform/batch.cpp
// reads and checks the batch and consults the fault hook before these;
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

// Starts the checked batch at batchPath, whose commands (the first word of
// each is the path of client, which each runs) go one after the other, as
// one detached process in directory ("" for the current one): on POSIX the
// layer runs the commands itself; on Windows the command interpreter runs
// checkedText, the batch's command lines as checked, each naming the client
// by its full path (lineRunningClient), with "\n" line ends. On POSIX the
// process holds `lock` (a held lock's handle, or none) too while it runs.
// The started process's record, or null with the error recorded when that
// process cannot be made.
std::shared_ptr<RunningBatch::State> startBatchRunner(const std::string& batchPath,
                                                      const std::vector<BatchCommand>& commands,
                                                      const std::string& checkedText, const std::string& client,
                                                      const std::string& directory, NativeHandle lock);

// Whether the started batch has ended: at once, or after waiting for its
// end. A batch that cannot be waited for any more counts as ended.
bool batchEnded(RunningBatch::State& state, bool wait);

// The status an ended batch ended with (nothing when it has not been seen
// to end, or its end could not be learnt).
std::optional<int> endedBatchStatus(const RunningBatch::State& state);

}  // namespace platform::systemcalls
