/*
 * Answers a client command line from ready listing files or, without one, from a database
 * directory read through fixturedb. runClientDouble parses the words, builds the answer as one
 * string and hands it to writeOutput, so a listing that fails leaves the output file untouched.
 * Text built here has LF ends until withLineEnds converts it, while listing files keep their own
 * bytes. Environment variables are read anew on each run. answerBatchHere runs a batch of such
 * command lines inside the calling process and moves that process's current directory while it
 * does.
 */
#include "tools/ssdouble/ssdouble.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/report.h"
#include "platform/socket.h"
#include "platform/system.h"
#include "platform/text.h"
#include "tools/fixturedb/fixturedb.h"

namespace ssdouble {

namespace {

using Child = fixturedb::ChildEntry;

// The database directory as the writer lays it out.
class Database {
 public:
  explicit Database(std::string directory) : directory_(std::move(directory)) {}

  std::vector<Child> children(const std::string& physical) const { return directory_.children(physical); }

  // The physical name of a project path ("$/" or "$" is the root), if any.
  std::optional<std::string> find(const std::string& path) const {
    std::string physical = "aaaaaaaa";
    std::string_view rest(path);
    if (rest.empty() || rest[0] != '$') return std::nullopt;
    rest.remove_prefix(1);
    // Takes one name per turn: "$/Src/Old" looks up "Src" with "/Old" left over, then "Old". Extra
    // slashes are skipped, so "$//Src/" finds the same project as "$/Src".
    while (!rest.empty()) {
      if (rest[0] == '/') {
        rest.remove_prefix(1);
        continue;
      }
      std::size_t slash = rest.find('/');
      std::string name(rest.substr(0, slash));
      rest = slash == rest.npos ? std::string_view() : rest.substr(slash);
      bool found = false;
      for (const Child& child : children(physical)) {
        // Case is ignored and the first live match in entry order wins. A path through a deleted
        // project finds nothing.
        if (child.project && !child.deleted && platform::lowerCase(child.name) == platform::lowerCase(name)) {
          physical = child.physical;
          found = true;
          break;
        }
      }
      if (!found) return std::nullopt;
    }
    return physical;
  }

 private:
  fixturedb::DatabaseDirectory directory_;
};

using fixturedb::childPath;

// Gives one spelling per project, so that headers, child paths and the comparison in refused()
// agree: "$/Src/" becomes "$/Src", while the root keeps its slash.
std::string canonicalPath(const std::string& path) {
  if (path == "$" || path == "$/") return "$/";
  return path.size() > 2 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

// deletedItems chooses which children are shown, not where the walk goes: it descends through live
// projects in both cases. seen and items are shared by the whole recursion, and items ends as the
// total for the last line.
void listTree(const Database& db, const std::string& path, const std::string& physical, bool deletedItems,
              std::string& text, long& items, std::set<std::string>& seen) {
  // A physical name met a second time writes nothing, which also ends the recursion if entries
  // form a cycle.
  if (!seen.insert(physical).second) return;
  std::vector<Child> children = db.children(physical);
  std::string block = path + ":\n";
  long count = 0;
  for (int pass = 0; pass < 2; ++pass) {   // subprojects first, then files
    for (const Child& child : children) {
      // Pass 0 keeps projects and pass 1 keeps files, each in entry order.
      if (child.project != (pass == 0) || child.deleted != deletedItems) continue;
      block += (child.project ? "$" : "") + child.name + "\n";
      ++count;
    }
  }
  // count covers this project alone, so a project with only live items still gets this line in a
  // deleted listing.
  if (count == 0) block += "No items found under " + path + "\n";
  text += block + "\n";
  items += count;
  // The project's own block is already in the text, so parents come before their subprojects. What
  // lies inside a deleted project appears in neither kind of listing.
  for (const Child& child : children)
    if (child.project && !child.deleted)
      listTree(db, childPath(path, child.name), child.physical, deletedItems, text, items, seen);
}

// The physical listing: per project a line of its path and physical name,
// its header "PATH:", one line "NAME PHYSICAL" per file and an empty line;
// then its subprojects, in entry order. Deleted items are left out.
void listPhysical(const Database& db, const std::string& path, const std::string& physical, std::string& text,
                  std::set<std::string>& seen) {
  if (!seen.insert(physical).second) return;
  std::vector<Child> children = db.children(physical);
  text += path + " " + physical + "\n" + path + ":\n";
  for (const Child& child : children)
    if (!child.project && !child.deleted) text += child.name + " " + child.physical + "\n";
  text += "\n";
  for (const Child& child : children)
    if (child.project && !child.deleted) listPhysical(db, childPath(path, child.name), child.physical, text, seen);
}

std::string withLineEnds(const std::string& text, bool crlf) {
  if (!crlf) return text;
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // Expects LF ends only: "\r\n" would come out as "\r\r\n". That is why listing files don't
    // pass through here.
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

// The longest the client is held between the halves of its output, so a
// test that never lets it go fails rather than hangs.
constexpr int kHoldMilliseconds = 60000;

// Holds the client between the halves of its output: connects to the port
// on loopback and waits until the other end closes the connection.
void holdBetweenHalves(int port) {
  platform::Socket hold = platform::Socket::connect("127.0.0.1", port, kHoldMilliseconds);
  char byte = 0;
  // Received bytes are dropped. A connection that is not open skips the loop, and the second half
  // follows at once.
  while (hold.isOpen() && hold.receive(&byte, 1, kHoldMilliseconds) > 0) {
  }
}

// The text as written to a console that ends each line with
// kConsoleLineEnd itself: "\r\n" there becomes "\n", so that a listing
// sent to the console reaches a redirection with its own line ends.
std::string forConsole(const std::string& text) {
  if (platform::kConsoleLineEnd == "\n") return text;
  std::string shown;
  // Drops a CR only when an LF follows; a lone CR stays.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) shown += text[i];
  return shown;
}

bool writeOutput(const std::string& text, const std::string& outputFile, bool append, std::ostream& out) {
  const int holdPort = static_cast<int>(platform::parseLong(platform::environmentValue("VAULT_SS_DOUBLE_HOLD")));
  // Without a hold the first half is the whole text and the second is empty, so both cases share
  // the same writes.
  std::size_t half = holdPort > 0 ? text.size() / 2 : text.size();
  if (outputFile.empty()) {
    const std::string shown = forConsole(text);
    // Measured again because shown can be shorter than text: "a\r\nb\r\n" shrinks from 6 bytes to
    // 4, and substr(6) on it would throw.
    half = holdPort > 0 ? shown.size() / 2 : shown.size();
    // The flush lets a reader see the first half while the client is held.
    out << shown.substr(0, half) << std::flush;
    if (holdPort > 0) holdBetweenHalves(holdPort);
    out << shown.substr(half) << std::flush;
    return static_cast<bool>(out);
  }
  // Appending to a file that does not exist yet falls back to creating it.
  const bool extend = append && platform::fileExists(outputFile);
  platform::File file = platform::File::open(
      outputFile, extend ? platform::OpenMode::ReadWriteBinary : platform::OpenMode::WriteCreateTruncateBinary);
  if (!file.isOpen()) return false;
  if (extend && !file.seek(file.size().value_or(0))) return false;
  if (!file.write(text.data(), half)) return false;
  if (holdPort > 0) holdBetweenHalves(holdPort);
  // The result of close counts too, so a failure that shows only then is still reported.
  return file.write(text.data() + half, text.size() - half) && file.close();
}

// False leaves text as it was and tells the caller to build the answer itself. An empty listing
// file still counts as an answer.
bool readListing(const std::string& name, std::string& text) {
  std::string directory = platform::environmentValue("VAULT_SS_DOUBLE_LISTINGS");
  if (directory.empty()) return false;
  std::string path = platform::joinPath(directory, name);
  if (!platform::fileExists(path)) return false;
  text = fixturedb::readBytes(path);
  return true;
}

bool refused(const std::string& user, const std::string& project) {
  std::string list;
  if (!readListing("refused.txt", list)) return false;
  std::size_t begin = 0;
  while (begin < list.size()) {
    std::size_t end = list.find('\n', begin);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(begin, end - begin);
    // After a last line without LF this passes the end of the list and stops the loop.
    begin = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Splits at the first blank only, so a project path may contain blanks: "bob $/My Docs/"
    // refuses bob the project "$/my docs".
    std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    if (platform::lowerCase(line.substr(0, blank)) == platform::lowerCase(user) &&
        platform::lowerCase(canonicalPath(line.substr(blank + 1))) == platform::lowerCase(canonicalPath(project)))
      return true;
  }
  return false;
}

}  // namespace

int runClientDouble(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const std::string& workingDirectory) {
  (void)workingDirectory;
  // Logged before the failure and silence settings are looked at, so those runs leave their line
  // as well. The words dir and $/ give "[dir] [$/]".
  if (std::string log = platform::environmentValue("VAULT_SS_DOUBLE_LOG"); !log.empty()) {
    std::string line;
    for (const std::string& arg : args) line += (line.empty() ? "[" : " [") + arg + "]";
    platform::ReportWriter writer;
    if (!(writer.openAppend(log) && writer.write(line + "\n") && writer.commit())) {
      err << "ss: cannot write the log " << log << '\n';
      return 1;
    }
  }
  if (platform::environmentValue("VAULT_SS_DOUBLE_FAIL") == "1") {
    err << "ss: failing as asked\n";
    return 1;
  }
  // Comes before the words are checked, so even an unknown command succeeds here; the failure
  // setting above wins when both are set.
  if (platform::environmentValue("VAULT_SS_DOUBLE_SILENT") == "1") return 0;
  if (args.empty()) {
    err << "ss: no command\n";
    return 1;
  }

  std::string command = platform::lowerCase(args[0]);
  std::string project;
  std::string outputFile;
  std::string user;
  bool deletedItems = false;
  // Options may stand before or after the project. The first word that is not an option is the
  // project, later ones are ignored, and so are unknown options such as -I-.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() >= 2 && arg[0] == '-') {
      // Setting bit 0x20 turns an ASCII capital into its small letter, so -O and -o are the same
      // option.
      char option = static_cast<char>(arg[1] | 0x20);
      if (option == 'o') outputFile = arg.substr(2);
      // Keeps the user and drops the password: in "-Ybob,pw" the comma is at 5, and 5 - 2 = 3
      // characters from position 2 give "bob".
      if (option == 'y') user = arg.substr(2, arg.find(',') == std::string::npos ? std::string::npos : arg.find(',') - 2);
      if (option == 'd') deletedItems = true;
    } else if (project.empty()) {
      project = arg;
    }
  }
  const bool crlf = platform::environmentValue("VAULT_SS_DOUBLE_LF") != "1";

  try {
    std::string text;
    bool append = false;
    // Returns before writeOutput, so not even an empty -o file is made.
    if (command == "cp") return 0;
    if (command == "dir" || command == "physical") {
      if (project.empty()) project = "$/";
      const char* listing = command == "physical" ? "physical.txt" : deletedItems ? "dir-d.txt" : "dir.txt";
      // A listing file takes precedence, and the database setting is then not needed.
      if (!readListing(listing, text)) {
        std::string directory = platform::environmentValue("VAULT_SS_DOUBLE_DATABASE");
        if (directory.empty()) {
          err << "ss: no database (VAULT_SS_DOUBLE_DATABASE) and no listing\n";
          return 1;
        }
        Database db(directory);
        std::optional<std::string> physical = db.find(project);
        if (!physical) {
          err << "ss: " << project << " is not an existing project\n";
          return 1;
        }
        std::set<std::string> seen;
        if (command == "physical") {
          listPhysical(db, canonicalPath(project), *physical, text, seen);
        } else {
          long items = 0;
          listTree(db, canonicalPath(project), *physical, deletedItems, text, items, seen);
          text += platform::formatText("%ld item(s)\n", items);
        }
        text = withLineEnds(text, crlf);
      }
    } else if (command == "status") {
      if (!readListing("status.txt", text)) text = withLineEnds("No checked out files found.\n", crlf);
    } else if (command == "history") {
      // Set for a listing file as well, so several history commands can gather their answers in
      // one -o file.
      append = true;
      if (!readListing("history.txt", text)) {
        text = refused(user, project) ? "User " + user + " has no access rights to " + project + "\n"
                                      : "History of " + project + " (no entries shown)\n";
        text = withLineEnds(text, crlf);
      }
    } else {
      err << "ss: unknown command " << args[0] << '\n';
      return 1;
    }
    if (!writeOutput(text, outputFile, append, out)) {
      err << "ss: cannot write " << (outputFile.empty() ? "the output" : outputFile) << '\n';
      return 1;
    }
  } catch (const fixturedb::Error& e) {
    err << "ss: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

bool answerBatchHere(const std::vector<platform::BatchCommand>& commands, const std::string& directory) {
  namespace fs = std::filesystem;
  // Must precede the first file operation below, or the batch's work would meet the failures
  // chosen for the program.
  const platform::ScopedFault clientsOwn({});
  // Saved before the calls below can change it.
  const platform::SystemError programError = platform::lastSystemError();
  std::error_code ec;
  const fs::path programDirectory = fs::current_path(ec);
  if (ec) return false;
  const fs::path batchDirectory = directory.empty() ? programDirectory : fs::path(directory);
  // Mostly the batch runs where the program does, and no change is needed.
  const bool elsewhere = batchDirectory != programDirectory;
  // Relative -o and redirection names resolve against the current directory, so the whole process
  // moves there, other threads included.
  if (elsewhere) fs::current_path(batchDirectory, ec);
  if (ec) return false;
  for (const platform::BatchCommand& command : commands) {
    // Leaves out the client's path; each command must have at least that one word.
    const std::vector<std::string> args(command.words.begin() + 1, command.words.end());
    std::ostringstream discarded;
    std::ofstream redirected;
    std::ostream* output = &discarded;
    if (!command.outputFile.empty()) {
      // Emptied before the command runs, so a command that fails leaves an empty file behind.
      redirected.open(command.outputFile, std::ios::binary | std::ios::trunc);
      if (!redirected) continue;
      output = &redirected;
    }
    // The exit status is not looked at: a failed command neither stops the later ones nor changes
    // the result.
    runClientDouble(args, *output, discarded, batchDirectory.string());
  }
  if (elsewhere) fs::current_path(programDirectory, ec);
  // Comes after the last directory change, which could otherwise overwrite the restored error.
  platform::setLastError(programError.native);
  return !ec;
}

}  // namespace ssdouble
