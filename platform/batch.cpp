// The parts of client batches that do not depend on the operating system:
// splitting a batch line into its words and its redirection.
#include "platform/batch.h"

#include <algorithm>

namespace platform {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

BatchLine splitBatchLine(std::string_view line) {
  BatchLine result;
  auto refuse = [&](std::string reason) {
    result.refused = true;
    result.reason = std::move(reason);
    result.command = {};
    return result;
  };

  std::string word;
  bool inWord = false;       // a word has begun (an empty pair of quotes is a word too)
  bool inQuotes = false;
  bool targetNext = false;   // the next word is the target of ">"
  bool redirected = false;
  auto endWord = [&] {
    if (!inWord) return;
    if (targetNext) {
      result.command.outputFile = word;
      targetNext = false;
    } else {
      result.command.words.push_back(word);
    }
    word.clear();
    inWord = false;
  };

  for (std::size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '\\') {
      // As the Windows C runtime reads backslashes: before a double quote,
      // 2n of them stand for n and the quote opens or closes (2n+1: n and a
      // literal quote); anywhere else each stands for itself.
      const std::size_t end = std::min(line.find_first_not_of('\\', at), line.size());
      const std::size_t count = end - at;
      at = end - 1;
      inWord = true;
      if (at + 1 < line.size() && line[at + 1] == '"') {
        word.append(count / 2, '\\');
        if (count % 2 == 1) {
          word.push_back('"');
          ++at;
        }
      } else {
        word.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      inQuotes = !inQuotes;
      inWord = true;
      continue;
    }
    if (inQuotes) {
      word.push_back(c);
      continue;
    }
    if (isBlank(c)) {
      endWord();
      continue;
    }
    switch (c) {
      case '|': return refuse("an unquoted \"|\" would pipe into another command");
      case '&': return refuse("an unquoted \"&\" would start another command");
      case '<': return refuse("an unquoted \"<\" would redirect the input");
      case '^': return refuse("an unquoted \"^\" would escape the next character");
      case '>':
        endWord();
        if (redirected) return refuse("a second \">\" redirection");
        redirected = true;
        targetNext = true;
        continue;
      default:
        word.push_back(c);
        inWord = true;
    }
  }
  endWord();
  if (targetNext) return refuse("\">\" names no file");
  if (result.command.words.empty()) {
    if (redirected) return refuse("a redirection without a command");
    result.empty = true;
    return result;
  }
  if (result.command.words.front() != "ss") return refuse("the command is not ss");
  return result;
}

}  // namespace platform
