// The path and name rules of the layer, the same on every system but for its
// separator.
#include "platform/file.h"

#include <cstring>
#include <vector>

#include "platform/faults.h"
#include "platform/systemcalls.h"

namespace platform {

bool File::write(const void* buffer, std::size_t n) {
  const char* data = static_cast<const char*>(buffer);
  if (!text_) return writeBytes(data, n);
  // Text mode: every "\n" goes out as "\r\n". The text is copied a line at
  // a time, not a byte at a time: reports pass whole pages through here.
  std::string converted;
  converted.reserve(n + n / 16 + 2);
  const char* end = data + n;
  for (const char* at = data; at < end;) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    const char* lineEnd = found != nullptr ? static_cast<const char*>(found) : end;
    converted.append(at, lineEnd);
    if (lineEnd == end) break;
    converted.append("\r\n", 2);
    at = lineEnd + 1;
  }
  return writeBytes(converted.data(), converted.size());
}

std::optional<std::uint64_t> File::size() {
  auto i = info();
  if (!i) return std::nullopt;
  return i->size;
}

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty()) return std::string(name);
  if (path.back() != pathSeparator()) path.push_back(pathSeparator());
  path.append(name);
  return path;
}

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerCase(c);
  return out;
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperCase(c);
  return out;
}

std::string databaseFilePath(std::string_view directory, std::string_view name) {
  std::string exact = joinPath(directory, name);
  if (systemcalls::pathExists(exact)) return exact;
  std::vector<DirectoryEntry> entries;
  if (!systemcalls::listDirectory(directory.empty() ? std::string(".") : std::string(directory), entries))
    return exact;
  const std::string wanted = lowerCase(name);
  std::string found;
  // The first match in name order, so the choice does not depend on the
  // order the file system lists its entries.
  for (const DirectoryEntry& entry : entries)
    if (lowerCase(entry.name) == wanted && (found.empty() || entry.name < found)) found = entry.name;
  return found.empty() ? exact : joinPath(directory, found);
}

std::optional<FileInfo> pathInfo(const std::string& path) {
  if (injectedFailure(SysOp::Stat, path)) return std::nullopt;
  return systemcalls::pathStatus(path);
}

bool replaceFile(const std::string& from, const std::string& to) {
  if (injectedFailure(SysOp::Move, from)) return false;
  return systemcalls::renameReplacing(from, to);
}

bool moveFileNoReplace(const std::string& from, const std::string& to) {
  if (injectedFailure(SysOp::Move, from)) return false;
  return systemcalls::renameNoReplace(from, to);
}

}  // namespace platform
