// The parts of client batches that do not depend on the operating system:
// splitting a batch line into its words and its redirection, and reading and
// checking a whole batch before the system starts it.
#include "platform/batch.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/batchcalls.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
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

BatchLine splitBatchLine(std::string_view written) {
  BatchLine result;
  auto refuse = [&](std::string reason) {
    result.refused = true;
    result.reason = std::move(reason);
    result.command = {};
    return result;
  };

  // As the command interpreter reads a batch line before it looks at quotes
  // or anything else: "%%" stands for "%"; any other "%" would expand a
  // variable or an argument of the batch (or vanish), so it refuses the line.
  // A line without "%" is read as it stands.
  std::string expanded;
  std::string_view line = written;
  if (written.find('%') != std::string_view::npos) {
    expanded.reserve(written.size());
    for (std::size_t at = 0; at < written.size();) {
      const std::size_t percent = std::min(written.find('%', at), written.size());
      expanded.append(written.substr(at, percent - at));
      if (percent == written.size()) break;
      if (percent + 1 == written.size() || written[percent + 1] != '%')
        return refuse("a lone \"%\" would expand a variable");
      expanded.push_back('%');
      at = percent + 2;
    }
    line = expanded;
  }

  // A place in `line` as a place in the line as written, where each "%"
  // stood as "%%".
  auto writtenAt = [&](std::size_t at) {
    return line.data() == written.data() ? at : at + static_cast<std::size_t>(std::count(line.begin(), line.begin() + at, '%'));
  };

  // Two readers count the quotes: the command interpreter opens or closes
  // its quotes at every double quote, and only outside them are | & < > ^
  // its own; the C runtime, which makes the client's words, keeps its quote
  // state at a double quote after an odd number of backslashes (a literal
  // quote). The two agree until such a quote and differ until the next one.
  std::string word;
  bool inWord = false;       // a word has begun (an empty pair of quotes is a word too)
  std::size_t wordBegin = 0;
  bool inQuotes = false;     // inside the C runtime's quotes
  bool interpreterQuoted = false;
  bool targetNext = false;   // the next word is the target of ">"
  bool redirected = false;
  bool targetRefused = false;
  auto endWord = [&](std::size_t end) {
    if (!inWord) return;
    if (targetNext) {
      // A quote in the target came from a backslash before it, which the
      // command interpreter does not read: it would name another file.
      if (word.find('"') != std::string::npos) targetRefused = true;
      result.command.outputFile = word;
      targetNext = false;
    } else {
      if (result.command.words.empty()) {
        result.clientBegin = writtenAt(wordBegin);
        result.clientEnd = writtenAt(end);
      }
      result.command.words.push_back(std::move(word));
    }
    word.clear();
    inWord = false;
  };
  auto beginWord = [&](std::size_t at) {
    if (!inWord) wordBegin = at;
    inWord = true;
  };

  for (std::size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '\\') {
      // As the Windows C runtime reads backslashes: before a double quote,
      // 2n of them stand for n and the quote opens or closes (2n+1: n and a
      // literal quote, at which the command interpreter's quotes still open
      // or close); anywhere else each stands for itself.
      const std::size_t end = std::min(line.find_first_not_of('\\', at), line.size());
      const std::size_t count = end - at;
      beginWord(at);
      at = end - 1;
      if (at + 1 < line.size() && line[at + 1] == '"') {
        word.append(count / 2, '\\');
        if (count % 2 == 1) {
          word.push_back('"');
          interpreterQuoted = !interpreterQuoted;
          ++at;
        }
      } else {
        word.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      inQuotes = !inQuotes;
      interpreterQuoted = !interpreterQuoted;
      beginWord(at);
      continue;
    }
    if (!interpreterQuoted) {
      switch (c) {
        case '|': return refuse("an unquoted \"|\" would pipe into another command");
        case '&': return refuse("an unquoted \"&\" would start another command");
        case '<': return refuse("an unquoted \"<\" would redirect the input");
        case '^': return refuse("an unquoted \"^\" would escape the next character");
        case '>':
          if (inQuotes) return refuse("a \">\" would redirect the output inside the client's quotes");
          endWord(at);
          if (redirected) return refuse("a second \">\" redirection");
          redirected = true;
          targetNext = true;
          continue;
        default:
          break;
      }
    }
    if (!inQuotes && isBlank(c)) {
      endWord(at);
      continue;
    }
    const std::size_t end = textRunEnd(line, at, inQuotes, interpreterQuoted);
    beginWord(at);
    word.append(line.substr(at, end - at));
    at = end - 1;
  }
  endWord(line.size());
  if (targetNext) return refuse("\">\" names no file");
  if (targetRefused) return refuse("the target of \">\" holds a double quote escaped by a backslash");
  if (result.command.words.empty()) {
    if (redirected) return refuse("a redirection without a command");
    result.empty = true;
    return result;
  }
  if (result.command.words.front() != "ss") return refuse("the command is not ss");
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

BatchStart startClientBatch(const std::string& batchPath, const std::string& workingDirectory,
                            const FileLock* lock) {
  BatchStart start;
  std::string client = environmentValue(kClientSetting);
  if (client.empty()) {
    start.message = formatText(
        "%s is not set: set it to the path of the Vault command-line client ss (ss is not looked up on PATH)",
        kClientSetting);
    return start;
  }
  if (!systemcalls::runnableProgram(client)) {
    start.message = formatText("%s names %s, which cannot be run: %s", kClientSetting, client.c_str(),
                               systemErrorText(lastError()).c_str());
    return start;
  }

  File file = File::open(batchPath, OpenMode::ReadBinary);
  std::string text;
  bool read = file.isOpen();
  if (read) {
    char chunk[65536];
    for (;;) {
      std::int64_t got = file.read(chunk, sizeof chunk);
      if (got < 0) {
        read = false;
        break;
      }
      if (got == 0) break;
      text.append(chunk, static_cast<std::size_t>(got));
    }
  }
  if (!read) {
    start.message = formatText("cannot read the batch %s: %s", batchPath.c_str(),
                               systemErrorText(lastError()).c_str());
    return start;
  }

  // The checked lines as the command interpreter runs them: with the
  // client's full path in place of ss.
  const std::string fullClient = systemcalls::fullProgramPath(client);
  std::string checkedText;
  std::vector<BatchCommand> commands;
  std::size_t lineNumber = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    begin = end + 1;
    ++lineNumber;
    BatchLine split = splitBatchLine(line);
    if (split.refused) {
      start.message = formatText("%s line %zu not run: %s", batchPath.c_str(), lineNumber, split.reason.c_str());
      return start;
    }
    if (split.empty) continue;
    checkedText += lineRunningClient(line, split, fullClient);
    checkedText += '\n';
    split.command.words.front() = client;
    commands.push_back(std::move(split.command));
  }
  // Split, the text is not needed: its room goes back before the commands
  // are handed on.
  text.clear();
  text.shrink_to_fit();

  if (const std::string refusal = systemcalls::batchDirectoryRefusal(workingDirectory); !refusal.empty()) {
    start.message = formatText("cannot start the batch %s: %s", batchPath.c_str(), refusal.c_str());
    return start;
  }

  std::shared_ptr<RunningBatch::State> state;
  if (!injectedFailure(SysOp::Start, batchPath)) {
    if (commandsRunnerSeam()) {
      // Run to their end here: the batch, which has no process, has ended.
      commandsRunnerSeam()(commands, workingDirectory);
      start.started = true;
      return start;
    }
    state = systemcalls::startBatchRunner(batchPath, commands, checkedText, client, workingDirectory,
                                          lock != nullptr ? lock->handle() : NativeHandle::none);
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
