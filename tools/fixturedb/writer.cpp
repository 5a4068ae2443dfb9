// Lays a modelled database out on disk: names.dat first (so that every item
// knows the offset of its long-name entry), then for each item its log file
// and its data file under the subdirectory of its physical name's first
// letter. Files are written whole with one write each and never synced, so
// that large databases for benchmarks are made in seconds. The server tree
// around a data directory (um.dat and the users' folders) is written here too.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <thread>
#include <system_error>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/text.h"
#include "tools/fixturedb/fixturedb.h"

namespace fixturedb {

namespace {

[[noreturn]] void fileFailure(const char* what, const std::string& path) {
  throw Error(platform::formatText("cannot %s %s: %s", what, path.c_str(),
                                   platform::systemErrorText(platform::lastError()).c_str()));
}

// The text a file's data file is filled with where it is written out.
const std::string& contentPattern() {
  static const std::string pattern = [] {
    std::string text;
    const std::string line = "The quick brown fixture jumps over the lazy database.\n";
    while (text.size() < 65536) text += line;
    text.resize(65536);
    return text;
  }();
  return pattern;
}

void writeContent(const std::string& path, std::uint64_t size, const WriteOptions& options) {
  platform::File file = platform::File::open(path, platform::OpenMode::WriteCreateTruncateBinary);
  if (!file.isOpen()) fileFailure("create", path);
  if (size > 0 && size >= options.sparseFrom) {
    if (!file.truncate(size)) fileFailure("set the size of", path);
  } else {
    const std::string& pattern = contentPattern();
    std::uint64_t left = size;
    while (left > 0) {
      std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, pattern.size()));
      if (!file.write(pattern.data(), chunk)) fileFailure("write", path);
      left -= chunk;
    }
  }
  if (!file.close()) fileFailure("close", path);
}

std::uint16_t jpCountOf(const Item& item) {
  if (item.jpCount) return *item.jpCount;
  if (item.entries.size() > 0xFFFF)
    throw Error(platform::formatText("%s has %zu entries, more than the DH record's JP count can hold",
                                     item.logicalPath.c_str(), item.entries.size()));
  return static_cast<std::uint16_t>(item.entries.size());
}

// A project's DH project path: the logical path of the project that holds
// it, "$/" directly below the root; the root's own is "$".
std::string projectPathOf(const Database& db, const Item& item) {
  if (item.parents.empty()) return "$";
  ItemId parent = item.parents.front();
  return parent == kRoot ? "$/" : db.item(parent).logicalPath;
}

// Writes the log file and the data file of one item. Only the item's own
// WrittenItem is changed; the names.dat offsets of all items are known.
void writeItem(const Database& db, ItemId id, WrittenDatabase& written, const WriteOptions& options) {
  const Item& item = db.item(id);
  const std::string& directory = written.directory;
  WrittenItem& out = written.items[id];
  if (item.dataFileLetter < 'a' || item.dataFileLetter > 'z')
    throw Error(platform::formatText("%s: the data-file letter must be a lower-case letter", item.logicalPath.c_str()));
  out.physical = item.physical;
  out.logicalPath = item.logicalPath;
  out.kind = item.kind;
  out.logPath = logFilePath(directory, item.physical);
  out.dataPath = dataFilePath(directory, item.physical, item.dataFileLetter);

  DhFields dh;
  dh.shortName = shortNameOf(item);
  dh.namesOffset = out.namesOffset;
  dh.dataFileLetter = item.dataFileLetter;
  std::string log;
  if (item.kind == ItemKind::Project) {
    dh.projectPath = projectPathOf(db, item);
    dh.jpCount = jpCountOf(item);
    log = projectLogFile(dh);
  } else {
    std::vector<std::string> parents;
    parents.reserve(item.parents.size());
    for (ItemId parent : item.parents) parents.push_back(db.item(parent).physical);
    log = fileLogFile(dh, parents, item.fileLog);
  }
  if (!item.omitLogFile) {
    writeBytes(out.logPath, log);
    out.logSize = log.size();
  }

  if (item.kind == ItemKind::Project) {
    std::string data;
    data.reserve(projectDataSize(item.entries.size()));
    for (const Entry& entry : item.entries) {
      const Item& child = db.item(entry.child);
      JpFields jp;
      jp.usType = entry.usType != 0 ? entry.usType : static_cast<std::uint16_t>(child.kind);
      jp.deletedFlag = entry.deletedFlag;
      jp.shortName = shortNameOf(child);
      jp.namesOffset = written.items[entry.child].namesOffset;
      jp.physical = child.physical;
      out.entryOffsets.push_back(static_cast<std::uint32_t>(data.size()));
      data += jpRecord(jp);
    }
    if (!item.omitDataFile) {
      writeBytes(out.dataPath, data);
      out.dataSize = data.size();
    }
  } else if (!item.omitDataFile) {
    writeContent(out.dataPath, item.size, options);
    out.dataSize = item.size;
  }
}

}  // namespace

void makeDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec || !platform::isDirectory(path))
    throw Error(platform::formatText("cannot make the directory %s: %s", path.c_str(), ec.message().c_str()));
}

WrittenDatabase writeDatabase(Database& db, const std::string& directory, const WriteOptions& options) {
  db.allocate();
  WrittenDatabase written;
  written.directory = directory;
  written.items.resize(db.size());
  makeDirectories(directory);

  // names.dat: the header record, then one entry per item with a long name.
  std::string names = namesHeader();
  std::uint32_t entryCount = 0;
  for (ItemId id = 0; id < db.size(); ++id) {
    std::optional<std::string> longName = longNameOf(db.item(id));
    if (!longName) continue;
    if (names.size() > 0xFFFFFFFFu) throw Error("names.dat grows beyond a 32-bit offset");
    written.items[id].namesOffset = static_cast<std::uint32_t>(names.size());
    names += namesEntry(db.item(id).longNameKind, *longName);
    ++entryCount;
  }
  std::string header = namesHeader(entryCount);
  std::copy(header.begin(), header.end(), names.begin());
  written.namesSize = names.size();
  writeBytes(namesFilePath(directory), names);

  bool letters[26] = {};
  for (const Item& item : db.items()) letters[item.physical[0] - 'a'] = true;
  for (int i = 0; i < 26; ++i)
    if (letters[i] || options.allLetterDirectories)
      makeDirectories(platform::joinPath(directory, std::string(1, static_cast<char>('a' + i))));

  // Creating files costs mostly time in the file system, per directory; a
  // large database is written by several threads, each owning the letter
  // subdirectories whose index modulo the thread count is its own.
  unsigned threads = options.threads;
  if (threads == 0) threads = db.size() < 4096 ? 1 : std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  if (threads <= 1) {
    for (ItemId id = 0; id < db.size(); ++id) writeItem(db, id, written, options);
    return written;
  }
  std::vector<std::exception_ptr> failures(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      try {
        for (ItemId id = 0; id < db.size(); ++id)
          if (static_cast<unsigned>(db.item(id).physical[0] - 'a') % threads == t) writeItem(db, id, written, options);
      } catch (...) {
        failures[t] = std::current_exception();
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return written;
}

// ---------------------------------------------------------------------------
// um.dat and the server tree.

void writeUserFile(const std::string& dataDirectory, const std::vector<UserFields>& users) {
  makeDirectories(dataDirectory);
  writeBytes(userFilePath(dataDirectory), userFile(users));
}

WrittenServer writeServerTree(const ServerTree& tree, const std::string& directory) {
  WrittenServer written;
  written.directory = directory;
  written.dataDirectory = platform::joinPath(directory, "data");
  written.usersDirectory = platform::joinPath(directory, "users");
  written.userFilePath = userFilePath(written.dataDirectory);
  makeDirectories(written.dataDirectory);
  makeDirectories(written.usersDirectory);
  if (!tree.omitUserFile) writeBytes(written.userFilePath, userFile(tree.users));
  for (const UserFolder& folder : tree.folders) {
    if (folder.name.empty() || folder.name.find('/') != std::string::npos)
      throw Error(platform::formatText("\"%s\" is not a folder name", folder.name.c_str()));
    std::string path = platform::joinPath(written.usersDirectory, folder.name);
    makeDirectories(path);
    if (folder.ssIni) writeBytes(platform::joinPath(path, "ss.ini"), *folder.ssIni);
  }
  return written;
}

}  // namespace fixturedb
