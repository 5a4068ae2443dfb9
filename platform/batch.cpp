// The parts of client batches that do not depend on the operating system:
// splitting a batch line into its words and its redirection, checking a
// batch's text before the system starts it, and writing the file the
// system's runner runs, where it has one.
#include "platform/batch.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/batchcalls.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/report.h"
#include "platform/system.h"
#include "platform/text.h"

namespace platform {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isSpecial(char c) { return c == '|' || c == '&' || c == '<' || c == '>' || c == '^'; }

// Where the run of characters that stand for themselves in a word, from
// `at`, ends: at the next backslash or double quote; outside the C
// runtime's quotes also at a blank; outside the command interpreter's also
// at | & < > ^.
std::size_t textRunEnd(std::string_view line, std::size_t at, bool runtimeQuoted, bool interpreterQuoted) {
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '\\' || c == '"' || (!runtimeQuoted && isBlank(c)) || (!interpreterQuoted && isSpecial(c))) return at;
  }
  return at;
}

// Every batch started by this process, until it is known to have ended.
std::vector<std::shared_ptr<RunningBatch::State>>& startedBatches() {
  static std::vector<std::shared_ptr<RunningBatch::State>> batches;
  return batches;
}

void forgetEnded() {
  std::erase_if(startedBatches(), [](const auto& state) { return systemcalls::batchEnded(*state, false); });
}

BatchCommandsRunner& commandsRunnerSeam() {
  static BatchCommandsRunner run;
  return run;
}
}  // namespace

namespace {

// As the command interpreter reads a batch line before it looks at quotes
// or anything else: "%%" stands for "%"; any other "%" would expand a
// variable or an argument of the batch (or vanish). The line with each
// "%%" made "%" in `expanded` (left empty for a line without "%", which is
// read as it stands); false for a line with a lone "%".
bool expandPercents(std::string_view written, std::string& expanded) {
  if (written.find('%') == std::string_view::npos) return true;
  expanded.reserve(written.size());
  for (std::size_t at = 0; at < written.size();) {
    const std::size_t percent = std::min(written.find('%', at), written.size());
    expanded.append(written.substr(at, percent - at));
    if (percent == written.size()) break;
    if (percent + 1 == written.size() || written[percent + 1] != '%') return false;
    expanded.push_back('%');
    at = percent + 2;
  }
  return true;
}

// Reads the words of an expanded line into a BatchLine. Two readers count
// the quotes: the command interpreter opens or closes its quotes at every
// double quote, and only outside them are | & < > ^ its own; the C runtime,
// which makes the client's words, keeps its quote state at a double quote
// after an odd number of backslashes (a literal quote). The two agree until
// such a quote and differ until the next one.
class WordScanner {
 public:
  WordScanner(std::string_view written, std::string_view line, BatchLine& result)
      : written_(written), line_(line), result_(result) {}

  // Reads the whole line; the reason it is refused, or nothing.
  std::optional<std::string> scan() {
    for (std::size_t at = 0; at < line_.size(); ++at) {
      const char c = line_[at];
      if (c == '\\') {
        at = backslashes(at);
      } else if (c == '"') {
        runtimeQuoted_ = !runtimeQuoted_;
        interpreterQuoted_ = !interpreterQuoted_;
        beginWord(at);
      } else if (!interpreterQuoted_ && isSpecial(c)) {
        if (std::optional<std::string> refusal = interpreterCharacter(c, at)) return refusal;
      } else if (!runtimeQuoted_ && isBlank(c)) {
        endWord(at);
      } else {
        const std::size_t end = textRunEnd(line_, at, runtimeQuoted_, interpreterQuoted_);
        beginWord(at);
        word_.append(line_.substr(at, end - at));
        at = end - 1;
      }
    }
    endWord(line_.size());
    return lineEndRefusal();
  }

 private:
  // A place in the expanded line as a place in the line as written, where
  // each "%" stood as "%%".
  std::size_t writtenAt(std::size_t at) const {
    if (line_.data() == written_.data()) return at;
    return at + static_cast<std::size_t>(std::count(line_.begin(), line_.begin() + at, '%'));
  }

  void beginWord(std::size_t at) {
    if (!inWord_) wordBegin_ = at;
    inWord_ = true;
  }

  void endWord(std::size_t end) {
    if (!inWord_) return;
    if (targetNext_) {
      // A quote in the target came from a backslash before it, which the
      // command interpreter does not read: it would name another file.
      if (word_.find('"') != std::string::npos) targetRefused_ = true;
      result_.command.outputFile = word_;
      targetNext_ = false;
    } else {
      if (result_.command.words.empty()) {
        result_.clientBegin = writtenAt(wordBegin_);
        result_.clientEnd = writtenAt(end);
      }
      result_.command.words.push_back(std::move(word_));
    }
    word_.clear();
    inWord_ = false;
  }

  // As the Windows C runtime reads the backslashes from `at`: before a
  // double quote, 2n of them stand for n and the quote opens or closes
  // (2n+1: n and a literal quote, at which the command interpreter's quotes
  // still open or close); anywhere else each stands for itself. Where the
  // reading goes on after them, less one.
  std::size_t backslashes(std::size_t at) {
    const std::size_t end = std::min(line_.find_first_not_of('\\', at), line_.size());
    const std::size_t count = end - at;
    beginWord(at);
    if (end < line_.size() && line_[end] == '"') {
      word_.append(count / 2, '\\');
      if (count % 2 == 1) {
        word_.push_back('"');
        interpreterQuoted_ = !interpreterQuoted_;
        return end;
      }
    } else {
      word_.append(count, '\\');
    }
    return end - 1;
  }

  // One of | & < > ^ outside the interpreter's quotes: a ">" redirects the
  // output, the first time and outside the client's quotes; anything else
  // refuses the line.
  std::optional<std::string> interpreterCharacter(char c, std::size_t at) {
    switch (c) {
      case '|': return "an unquoted \"|\" would pipe into another command";
      case '&': return "an unquoted \"&\" would start another command";
      case '<': return "an unquoted \"<\" would redirect the input";
      case '^': return "an unquoted \"^\" would escape the next character";
      default: break;
    }
    if (runtimeQuoted_) return "a \">\" would redirect the output inside the client's quotes";
    endWord(at);
    if (redirected_) return "a second \">\" redirection";
    redirected_ = true;
    targetNext_ = true;
    return std::nullopt;
  }

  // What refuses a line once all of it is read.
  std::optional<std::string> lineEndRefusal() {
    if (targetNext_) return "\">\" names no file";
    if (targetRefused_) return "the target of \">\" holds a double quote escaped by a backslash";
    if (result_.command.words.empty()) {
      if (redirected_) return "a redirection without a command";
      result_.empty = true;
      return std::nullopt;
    }
    if (result_.command.words.front() != "ss") return "the command is not ss";
    return std::nullopt;
  }

  std::string_view written_;
  std::string_view line_;
  BatchLine& result_;
  std::string word_;
  bool inWord_ = false;              // a word has begun (an empty pair of quotes is a word too)
  std::size_t wordBegin_ = 0;
  bool runtimeQuoted_ = false;       // inside the C runtime's quotes
  bool interpreterQuoted_ = false;   // inside the command interpreter's quotes
  bool targetNext_ = false;          // the next word is the target of ">"
  bool redirected_ = false;
  bool targetRefused_ = false;
};

}  // namespace

BatchLine splitBatchLine(std::string_view written) {
  BatchLine result;
  std::string expanded;
  std::optional<std::string> refusal;
  if (!expandPercents(written, expanded))
    refusal = "a lone \"%\" would expand a variable";
  else
    refusal = WordScanner(written, expanded.empty() ? written : std::string_view(expanded), result).scan();
  if (refusal) {
    result = {};
    result.refused = true;
    result.reason = std::move(*refusal);
  }
  return result;
}

std::string lineRunningClient(std::string_view line, const BatchLine& split, std::string_view clientPath) {
  std::string result(line.substr(0, split.clientBegin));
  result.push_back('"');
  for (const char c : clientPath) {
    result.push_back(c);
    if (c == '%') result.push_back('%');
  }
  result.push_back('"');
  result.append(line.substr(split.clientEnd));
  return result;
}

namespace {

// Why the client that the setting names cannot be run, one line; empty
// when it can.
std::string clientRefusal(const std::string& client) {
  if (client.empty())
    return formatText(
        "%s is not set: set it to the path of the Vault command-line client ss (ss is not looked up on PATH)",
        kClientSetting);
  if (!systemcalls::runnableProgram(client))
    return formatText("%s names %s, which cannot be run: %s", kClientSetting, client.c_str(),
                      systemErrorText(lastError()).c_str());
  return {};
}

// A batch's text checked line by line: the commands the runner runs (the
// first word of each the client's path), the lines as the command
// interpreter runs them (with the client's full path in place of ss, "\n"
// line ends), or the line that refuses the whole batch and why.
struct CheckedBatch {
  std::vector<BatchCommand> commands;
  std::string interpreterText;
  std::string refusal;   // empty when every line may run
};

CheckedBatch checkBatchText(const std::string& batchPath, std::string_view text, const std::string& client) {
  CheckedBatch checked;
  const std::string fullClient = systemcalls::fullProgramPath(client);
  std::size_t lineNumber = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    begin = end + 1;
    ++lineNumber;
    BatchLine split = splitBatchLine(line);
    if (split.refused) {
      checked.refusal = formatText("%s line %zu not run: %s", batchPath.c_str(), lineNumber, split.reason.c_str());
      return checked;
    }
    if (split.empty) continue;
    checked.interpreterText += lineRunningClient(line, split, fullClient);
    checked.interpreterText += '\n';
    split.command.words.front() = client;
    checked.commands.push_back(std::move(split.command));
  }
  return checked;
}

// Writes the file the system's runner runs, when it has one, in the
// batch's directory: aside and put in place, readable by its owner alone
// (it may hold a password, as the batch may). False with the error recorded.
bool writeRunnerFile(systemcalls::RunnerFile& file, const std::string& directory) {
  if (file.name.empty()) return true;
  file.path = joinPath(directory, file.name);
  return writeWholeReport(file.path, file.text, FileAccess::OwnerOnly);
}

// Starts the checked commands as a process the layer records; null, with
// the error recorded, when it cannot be started.
std::shared_ptr<RunningBatch::State> startChecked(const std::string& batchPath, const CheckedBatch& checked,
                                                  const std::string& client, const std::string& directory,
                                                  const FileLock* lock) {
  systemcalls::RunnerFile file = systemcalls::runnerFile(batchPath, checked.interpreterText);
  if (!writeRunnerFile(file, directory)) return nullptr;
  return systemcalls::startBatchRunner(checked.commands, client, directory, file,
                                       lock != nullptr ? lock->handle() : NativeHandle::none);
}

}  // namespace

BatchStart startClientBatch(const std::string& batchPath, std::string_view text, const std::string& workingDirectory,
                            const FileLock* lock) {
  BatchStart start;
  const std::string client = environmentValue(kClientSetting);
  start.message = clientRefusal(client);
  if (!start.message.empty()) return start;
  const CheckedBatch checked = checkBatchText(batchPath, text, client);
  if (!checked.refusal.empty()) {
    start.message = checked.refusal;
    return start;
  }
  if (const std::string refusal = systemcalls::batchDirectoryRefusal(workingDirectory); !refusal.empty()) {
    start.message = formatText("cannot start the batch %s: %s", batchPath.c_str(), refusal.c_str());
    return start;
  }
  std::shared_ptr<RunningBatch::State> state;
  if (!injectedFailure(SysOp::Start, batchPath)) {
    if (commandsRunnerSeam()) {
      // Run to their end here: the batch, which has no process, has ended.
      commandsRunnerSeam()(checked.commands, workingDirectory);
      start.started = true;
      return start;
    }
    state = startChecked(batchPath, checked, client, workingDirectory, lock);
  }
  if (!state) {
    start.message = formatText("cannot start the batch %s: %s", batchPath.c_str(),
                               systemErrorText(lastError()).c_str());
    return start;
  }
  startedBatches().push_back(state);
  start.batch = RunningBatch(std::move(state));
  start.started = true;
  return start;
}

RunningBatch::RunningBatch() = default;
RunningBatch::RunningBatch(std::shared_ptr<State> state) : state_(std::move(state)) {}
RunningBatch::~RunningBatch() = default;
RunningBatch::RunningBatch(RunningBatch&&) noexcept = default;
RunningBatch& RunningBatch::operator=(RunningBatch&&) noexcept = default;

bool RunningBatch::running() {
  if (!state_) return false;
  const bool ended = systemcalls::batchEnded(*state_, false);
  if (ended) forgetEnded();
  return !ended;
}

std::optional<int> RunningBatch::endStatus() {
  if (!state_ || running()) return std::nullopt;
  return systemcalls::endedBatchStatus(*state_);
}

bool startedBatchesRunning() {
  forgetEnded();
  return !startedBatches().empty();
}

void setBatchCommandsRunnerForTesting(BatchCommandsRunner run) { commandsRunnerSeam() = std::move(run); }

void waitForStartedBatchesForTesting() {
  for (auto& state : startedBatches()) systemcalls::batchEnded(*state, true);
  forgetEnded();
}

}  // namespace platform
