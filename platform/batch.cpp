// The parts of client batches that do not depend on the operating system:
// splitting a batch line into its words and its redirection.
#include "platform/batch.h"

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

  for (char c : line) {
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
