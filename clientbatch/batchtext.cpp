/*
 * Checks text for a batch line and rewrites it for its place there, quoted or not. The rewriting
 * functions refuse nothing and add no surrounding quotes, so the caller checks first and supplies
 * them.
 */
#include "clientbatch/batchtext.h"

#include "platform/text.h"

namespace clientbatch {

bool isBatchSafe(std::string_view text, RefusedControls refused) {
  for (char c : text) {
    if (c == '"' || c == '\r' || c == '\n' || c == '\0') return false;
    if (refused == RefusedControls::All && platform::isControlCharacter(c)) return false;
  }
  return true;
}

bool isBatchWordSafe(std::string_view text) {
  return isBatchSafe(text) && text.find_first_of(" \t&|<>^") == text.npos;
}

std::string commandWordText(std::string_view text) {
  std::string doubled;
  doubled.reserve(text.size());
  for (char c : text) {
    if (c == '%') doubled += '%';
    doubled += c;
  }
  return doubled;
}

std::string quotedCommandText(std::string_view text) {
  std::string quoted = commandWordText(text);
  const std::size_t lastOther = quoted.find_last_not_of('\\');
  const std::size_t trailing = lastOther == quoted.npos ? quoted.size() : quoted.size() - lastOther - 1;
  quoted.append(trailing, '\\');
  return quoted;
}

std::string unquotedCommandText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '%') escaped += '%';
    // The caret must come before its character, and "%" takes none: 5%&x becomes 5%%^&x.
    if (std::string_view("&|<>^()").find(c) != std::string_view::npos) escaped += '^';
    escaped += c;
  }
  return escaped;
}

std::string unsafeProjectPathMessage(std::string_view projectPath) {
  return "\nERROR Vault Project path [" + platform::shownName(projectPath) +
         "] holds a double quote, CR, LF or NUL, which a command line cannot carry";
}

std::string unsafePathMessage(int lineNumber, const std::string& listName, std::string_view path,
                              const char* batchName) {
  // Any temporary strings behind these c_str() pointers live until the full expression ends, so
  // the pointers stay valid during formatting.
  return platform::formatText(
      "\nERROR Line %d of %s: the path [%s] holds a double quote or a control character; %s not written\n",
      lineNumber, platform::shownName(listName).c_str(), platform::shownName(path).c_str(), batchName);
}

}  // namespace clientbatch
