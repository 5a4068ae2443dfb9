// Client batches: a batch file of client commands that a program writes and
// starts, then waits for the client's output.
//
// Every line is checked first, on both systems, as the Windows command
// interpreter and then the Windows C runtime would read it: "%%" stands for
// "%"; then blanks separate words, double quotes group blanks into a word
// and are removed, 2n backslashes before a double quote stand for n (2n+1:
// n and a literal quote), and every other character stands for itself. An
// unquoted ">" sends the client's standard output to the file named by the
// word after it. The first word of every line must be "ss": the client that
// runs is the executable named by the setting VAULT_SS_CLIENT.
//
// "Unquoted" is as the command interpreter counts quotes: it opens or
// closes its quotes at every double quote, a backslash before it or not.
// Where a literal quote of the C runtime ("\"") has put the two out of step,
// a "|", "&", "<", ">" or "^" outside the interpreter's quotes is its own
// even inside the client's quotes, and one inside them is text even outside
// the client's.
//
// On POSIX a batch is never handed to a command interpreter: the layer runs
// the split command lines one after the other as one detached process (its
// own session, standard input from the null device, no descriptor of the
// program inherited but its standard error, which the client's messages
// reach), and "ss" is never looked up on PATH. A redirected output is made
// anew there: never written through a link, never opened on a FIFO or
// device; a command whose output cannot be made does not run and fails. On Windows the
// command interpreter runs the checked lines, each with its "ss" replaced by
// the full path of the client the setting names (lineRunningClient), so it
// searches neither the working directory nor PATH for ss; the client
// receives the same words on both systems, and its standard error is the
// program's there too. On both, every command runs, and a batch whose
// command failed ends with that command's status.
//
// A line that holds a lone "%" (one not doubled, which the command
// interpreter would take as the start of a variable, inside double quotes
// too), an unquoted "|", "&", "<" or "^" (which it would take as a pipe, a
// second command, an input redirection or an escape), a second redirection,
// an unquoted ">" inside the client's quotes, a redirection target holding a
// literal quote, or a first word other than "ss", refuses the whole batch:
// nothing of it is started.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filelock.h"

namespace platform {

// One command line of a batch, split.
struct BatchCommand {
  std::vector<std::string> words;   // the client's name "ss" first, then its arguments
  std::string outputFile;           // the target of ">"; empty when the output is not redirected
};

// The result of splitting one line: a command, no command (an empty line or
// one of blanks), or a refusal with its reason.
struct BatchLine {
  bool refused = false;
  std::string reason;               // set when refused: why the line cannot run
  bool empty = false;               // a line of no words
  BatchCommand command;
  // Where the command's first word, the client's name, stands in the line
  // as written: from clientBegin up to clientEnd, its quotes included.
  std::size_t clientBegin = 0;
  std::size_t clientEnd = 0;
};

BatchLine splitBatchLine(std::string_view line);

// A command line of a batch (split by splitBatchLine into `split`) with its
// client word, however it is written, replaced by clientPath in double
// quotes (each "%" doubled): the command interpreter then runs that program
// and searches no directory for it, the current one included. The rest of
// the line stays as written.
std::string lineRunningClient(std::string_view line, const BatchLine& split, std::string_view clientPath);

// A started batch. Move-only; dropping it neither stops nor waits for the
// batch, which runs on by itself. On POSIX, while it runs it holds the lock
// it was started with (startClientBatch), even after the program has ended. On Windows, where a batch cannot hold the
// program's lock, the batch ends with the program, however the program ends.
// A program that is stopped (interrupt.h) ends every batch it started that
// still runs.
class RunningBatch {
 public:
  RunningBatch();
  ~RunningBatch();
  RunningBatch(RunningBatch&&) noexcept;
  RunningBatch& operator=(RunningBatch&&) noexcept;
  RunningBatch(const RunningBatch&) = delete;
  RunningBatch& operator=(const RunningBatch&) = delete;

  // True while the batch's commands are still running; false once they have
  // all ended (and for a batch that was never started).
  bool running();
  // Once the batch has ended: 0 when every command succeeded, else the
  // status of the first command that failed (a command whose redirected
  // output could not be made, or that could not be started, counts as
  // failed with a status of its own). Nothing while it runs, for a batch
  // that was never started, or when its end could not be learnt.
  std::optional<int> endStatus();

  struct State;   // the layer's own record of the started process
  explicit RunningBatch(std::shared_ptr<State> state);

 private:
  std::shared_ptr<State> state_;
};

struct BatchStart {
  bool started = false;
  // Why the batch was not started, one line without a line end: a line
  // refused (with its number), the client setting missing or unusable, or
  // the process not made.
  std::string message;
  RunningBatch batch;
};

// The name of the setting that names the client executable.
inline constexpr char kClientSetting[] = "VAULT_SS_CLIENT";

// Checks every line of a batch's text and starts its commands in
// workingDirectory (relative output files and the client's own work files
// are made there). batchPath is where the program wrote the batch for the
// administrator to see: the messages name it, and the file the Windows
// command interpreter runs is named after it; the batch is never read back.
// A batch started with a held lock (the working directory's) holds it too
// while it runs, on POSIX.
BatchStart startClientBatch(const std::string& batchPath, std::string_view text, const std::string& workingDirectory,
                            const FileLock* lock = nullptr);

// Whether a batch this process started still runs.
bool startedBatchesRunning();

// For tests: waits until every batch this process started has ended, so a
// test's replacement of the wait's sleep can stand for "the client is done".
void waitForStartedBatchesForTesting();

// Test seam: replaces how the commands of a started batch are run. The batch
// is checked as always (the client setting, refusals, a failure
// to start); then, instead of a process being started, its commands (the
// first word of each the client's path, as the runner would run it) and the
// working directory given to startClientBatch are handed to `run`, and the
// batch counts as ended once `run` returns. An empty function restores the
// system's runner.
using BatchCommandsRunner = std::function<void(const std::vector<BatchCommand>&, const std::string&)>;
void setBatchCommandsRunnerForTesting(BatchCommandsRunner run);

}  // namespace platform
