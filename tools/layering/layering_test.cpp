// The layers of the source tree, checked on every #include of every source.
//
//   platform      the only folder that talks to the operating system; its
//                 system headers only in platform/posix/ (or win32/), so the
//                 headers of platform/ are neutral; the calls those halves
//                 implement (platform/*calls.h) are declared for platform/
//                 alone
//   recordlib     the database's records, over platform
//   runsupport    run support and the program runner
//   alertmail     alert mail, over run support
//   clientbatch   client batches: written, started and waited for
//   nameresolve   the older record library and its name walks, which
//                 itemfind and the rights report build on
//   programs      one folder per subsystem (inventory, itemfind, rights,
//                 clientreports, listingtools, winutils, journalreports):
//                 each uses the layers below it, never another program's
//                 folder; a folder that builds a program is a program's
//                 folder, so no program lives inside a library it uses
//   tools         fixture writers and test helpers: for tests and tools only
//
// A folder includes its own headers and those of lower layers, never those
// of a higher one. A test (a file under a tests/ folder) may include, besides,
// the tools and the test helpers of its own and lower layers.
//
// The include directives of a source are read as the preprocessor reads
// them: comments, continued lines, the "%:" spelling of "#", a byte-order
// mark, string literals and the like (DirectiveReader below).
//
// A quoted include is resolved as the compiler does: beside the including
// file first, then from the top of the tree; it must name a file of the tree
// and never step through "." or "..". An include through a macro is refused,
// since what it names cannot be checked.
//
// An include in angle brackets names the C++ standard library (no "." and no
// "/" in the name) or, in tests and tools, GoogleTest; every other one is a
// system or outside header, which only platform/posix/ may use. The standard
// headers whose purpose is to reach the system (files and directories,
// threads and their waits, signals, clocks) are for platform/, tools/ and
// tests alone. The console streams and formatting (<iostream>, <cstdio>) and
// <ctime>'s time_t stay open to every folder: the runner writes the console
// and every layer formats text and holds times.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Folder {
  const char* name;
  int layer;   // a folder uses the folders of lower layers, never one of its own layer
};

constexpr int kProgramLayer = 6;
constexpr int kToolsLayer = 7;

const std::vector<Folder>& folders() {
  static const std::vector<Folder> table = {
      {"platform", 0},
      {"recordlib", 1},
      {"runsupport", 2},
      {"alertmail", 3},
      {"clientbatch", 4},
      {"nameresolve", 5},
      {"inventory", kProgramLayer},
      {"itemfind", kProgramLayer},
      {"rights", kProgramLayer},
      {"clientreports", kProgramLayer},
      {"listingtools", kProgramLayer},
      {"winutils", kProgramLayer},
      {"journalreports", kProgramLayer},
      {"tools", kToolsLayer},
      {"fuzz", kToolsLayer},
  };
  return table;
}

// The standard headers that reach the system.
const std::set<std::string, std::less<>>& systemReachingHeaders() {
  static const std::set<std::string, std::less<>> names = {
      "filesystem", "fstream", "thread",     "stop_token", "future", "mutex",  "shared_mutex",
      "condition_variable",    "semaphore",  "latch",      "barrier", "csignal", "csetjmp", "chrono",
  };
  return names;
}

const Folder* findFolder(std::string_view name) {
  for (const Folder& f : folders())
    if (name == f.name) return &f;
  return nullptr;
}

std::string topFolder(const std::string& relativePath) { return relativePath.substr(0, relativePath.find('/')); }

bool isTest(const std::string& relativePath) { return relativePath.find("/tests/") != std::string::npos; }

bool isOsLayer(const std::string& relativePath) {
  return relativePath.starts_with("platform/posix/") || relativePath.starts_with("platform/win32/");
}

// The headers of the calls each operating system's half of platform/
// implements (platform/filecalls.h, platform/socketcalls.h, ...): for
// platform/ alone.
bool isSystemCallsHeader(const std::string& relativePath) {
  return relativePath.starts_with("platform/") && relativePath.find('/', 9) == std::string::npos &&
         relativePath.ends_with("calls.h");
}

std::string folderOf(const std::string& relativePath) {
  const std::size_t slash = relativePath.rfind('/');
  return slash == std::string::npos ? "" : relativePath.substr(0, slash + 1);
}

bool stepsThroughDots(const std::string& target) {
  std::istringstream parts(target);
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part == "." || part == "..") return true;
  return false;
}

// One #include directive: what it names and how.
struct Include {
  enum Form { Angled, Quoted, Macro };
  Form form = Angled;
  std::string target;   // between the brackets or quotes; the rest of the line for a macro
};

// An include directive of a source: the line its "#" stands on, its text
// (its lines as they read, continuations joined on) and what it includes.
struct Directive {
  int line = 0;
  std::string text;
  Include include;
};

// A logical line: one or more lines of the source, each ended by a
// backslash (blanks may stand after it) but the last, joined on.
struct LogicalLine {
  std::string text;
  std::vector<std::pair<std::size_t, int>> starts;   // where each line of the source begins in text, and its number

  int lineAt(std::size_t offset) const {
    int number = starts.front().second;
    for (const auto& [at, n] : starts)
      if (at <= offset) number = n;
    return number;
  }
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// A source's logical lines, as the preprocessor's first phases leave them: a
// byte-order mark at the start dropped, lines ended by "\n", "\r\n" or a lone
// "\r", and each backslash-newline removed. Trigraphs are left as they stand,
// as the compilers of both builds leave them.
std::vector<LogicalLine> logicalLinesOf(std::string_view source) {
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
  std::vector<LogicalLine> lines;
  std::optional<LogicalLine> current;
  int number = 0;
  for (std::size_t at = 0; at < source.size();) {
    constexpr std::size_t none = std::string_view::npos;
    const std::size_t end = source.find_first_of("\r\n", at);
    const std::string_view physical = source.substr(at, end == none ? none : end - at);
    if (end == none)
      at = source.size();
    else
      at = source.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    if (!current) current.emplace();
    current->starts.emplace_back(current->text.size(), ++number);
    std::size_t last = physical.size();
    while (last > 0 && isBlank(physical[last - 1])) --last;
    if (end != std::string_view::npos && last > 0 && physical[last - 1] == '\\') {
      current->text.append(physical.substr(0, last - 1));
      continue;
    }
    current->text.append(physical);
    lines.push_back(std::move(*current));
    current.reset();
  }
  if (current) lines.push_back(std::move(*current));
  return lines;
}

// Reads a source's include directives as the preprocessor does: a directive
// is a line whose first token is "#" or "%:", comments (which may run over
// lines, and stand anywhere a blank may) and blanks aside; its name is
// include, include_next or import. Comments, string and character literals
// (raw ones over lines, numbers with digit separators) are read as tokens,
// so that nothing inside them is taken for a directive. Every directive is
// read, whatever conditional group holds it: which groups are skipped
// depends on the build.
class DirectiveReader {
 public:
  explicit DirectiveReader(std::string_view source) : lines_(logicalLinesOf(source)) {}

  std::vector<Directive> includes() {
    bool lineStart = true;   // no token yet since the last newline outside a comment
    while (line_ < lines_.size()) {
      const std::string& t = text();
      if (at_ >= t.size()) {
        next();
        lineStart = true;
        continue;
      }
      if (isBlank(t[at_])) {
        ++at_;
      } else if (t.compare(at_, 2, "//") == 0) {
        at_ = t.size();
      } else if (t.compare(at_, 2, "/*") == 0) {
        skipBlockComment();
      } else if (lineStart && (t[at_] == '#' || t.compare(at_, 2, "%:") == 0)) {
        lineStart = false;
        readDirective();
      } else {
        lineStart = false;
        skipToken();
      }
    }
    return found_;
  }

 private:
  const std::string& text() const { return lines_[line_].text; }
  void next() {
    ++line_;
    at_ = 0;
  }

  // From "/*" past its "*/", over lines; to the end of the source when it
  // has none.
  void skipBlockComment() {
    at_ += 2;
    while (line_ < lines_.size()) {
      const std::size_t close = text().find("*/", at_);
      if (close != std::string::npos) {
        at_ = close + 2;
        return;
      }
      next();
    }
  }

  // Blanks and comments inside a directive, up to its first token or the
  // end of its line.
  void skipDirectiveBlanks() {
    while (line_ < lines_.size() && at_ < text().size()) {
      if (isBlank(text()[at_])) {
        ++at_;
      } else if (text().compare(at_, 2, "//") == 0) {
        at_ = text().size();
      } else if (text().compare(at_, 2, "/*") == 0) {
        skipBlockComment();
      } else {
        return;
      }
    }
  }

  std::string_view identifierAt() const {
    std::size_t end = at_;
    while (end < text().size() && isIdentifierChar(text()[end])) ++end;
    return std::string_view(text()).substr(at_, end - at_);
  }

  void readDirective() {
    const std::size_t first = line_;
    const int number = lines_[line_].lineAt(at_);
    at_ += text()[at_] == '#' ? 1 : 2;
    skipDirectiveBlanks();
    if (line_ >= lines_.size()) return;
    const std::string_view name = identifierAt();
    if (name != "include" && name != "include_next" && name != "import") return;   // its tokens are read on
    at_ += name.size();
    skipDirectiveBlanks();
    if (line_ >= lines_.size()) return;
    const std::string& t = text();
    Include include{Include::Macro, ""};
    if (at_ < t.size() && (t[at_] == '<' || t[at_] == '"')) {
      const std::size_t close = t.find(t[at_] == '<' ? '>' : '"', at_ + 1);
      if (close != std::string::npos) {
        include = Include{t[at_] == '<' ? Include::Angled : Include::Quoted, t.substr(at_ + 1, close - at_ - 1)};
        at_ = close + 1;
      }
    }
    if (include.form == Include::Macro) {
      std::string rest = t.substr(at_);
      while (!rest.empty() && isBlank(rest.back())) rest.pop_back();
      include.target = rest;
    }
    std::string whole = lines_[first].text;
    for (std::size_t l = first + 1; l <= line_; ++l) whole += " " + lines_[l].text;
    found_.push_back(Directive{number, std::move(whole), std::move(include)});
  }

  // One token that is no comment and no directive's "#".
  void skipToken() {
    const std::string& t = text();
    const char c = t[at_];
    if (c == '"' || c == '\'') {
      skipQuoted(c);
    } else if (isDigit(c) || (c == '.' && at_ + 1 < t.size() && isDigit(t[at_ + 1]))) {
      skipNumber();
    } else if (isIdentifierChar(c)) {
      const std::string_view name = identifierAt();
      at_ += name.size();
      const bool rawPrefix = name == "R" || name == "u8R" || name == "uR" || name == "UR" || name == "LR";
      if (rawPrefix && at_ < t.size() && t[at_] == '"') skipRawString();
      // A literal's other prefixes leave its quote for the next token.
    } else {
      ++at_;
    }
  }

  // A string or character literal, to its closing quote or the end of the
  // line.
  void skipQuoted(char quote) {
    const std::string& t = text();
    for (++at_; at_ < t.size(); ++at_) {
      if (t[at_] == '\\') {
        ++at_;
      } else if (t[at_] == quote) {
        ++at_;
        return;
      }
    }
    at_ = t.size();
  }

  // A preprocessing number: digits, letters, ".", exponent signs and digit
  // separators.
  void skipNumber() {
    const std::string& t = text();
    ++at_;
    while (at_ < t.size()) {
      const char c = t[at_];
      const char after = at_ + 1 < t.size() ? t[at_ + 1] : '\0';
      if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') && (after == '+' || after == '-'))
        at_ += 2;
      else if (isIdentifierChar(c) || c == '.')
        ++at_;
      else if (c == '\'' && isIdentifierChar(after))
        at_ += 2;
      else
        break;
    }
  }

  // A raw string literal from its opening quote, over lines, to its
  // closing delimiter; an opening the compiler would refuse is read as a
  // plain literal.
  void skipRawString() {
    const std::string& t = text();
    const std::size_t open = t.find('(', at_ + 1);
    const std::string delimiter = open == std::string::npos ? std::string() : t.substr(at_ + 1, open - at_ - 1);
    const bool refused = delimiter.size() > 16 || delimiter.find_first_of(" ()\\\t\v\f\"") != std::string::npos;
    if (open == std::string::npos || refused) {
      skipQuoted('"');
      return;
    }
    const std::string close = ")" + delimiter + "\"";
    at_ = open + 1;
    while (line_ < lines_.size()) {
      const std::size_t end = text().find(close, at_);
      if (end != std::string::npos) {
        at_ = end + close.size();
        return;
      }
      next();
    }
  }

  std::vector<LogicalLine> lines_;
  std::size_t line_ = 0;
  std::size_t at_ = 0;
  std::vector<Directive> found_;
};

std::vector<Directive> includeDirectivesOf(std::string_view source) { return DirectiveReader(source).includes(); }

// Whether a path relative to the top of the tree names one of its files.
using TreeFiles = std::function<bool(const std::string&)>;

// Why `from` (a path relative to the top of the tree) may not hold
// `include`, or nothing when it may.
std::optional<std::string> refusal(const std::string& from, const Include& include, const TreeFiles& inTree) {
  const Folder* source = findFolder(topFolder(from));
  if (source == nullptr) return "the folder " + topFolder(from) + "/ has no layer in the layering test's table";
  const bool test = isTest(from);
  const bool mayReachSystem = test || source->layer == kToolsLayer || source->name == std::string_view("platform");
  const std::string& target = include.target;

  if (include.form == Include::Macro) return "an include through a macro names nothing the layers can check";

  if (include.form == Include::Angled) {
    if (target.find_first_of("./") == std::string::npos) {   // the C++ library
      if (systemReachingHeaders().contains(target) && !mayReachSystem)
        return "<" + target + "> reaches the system: only platform/, tools/ and tests may include it";
      return std::nullopt;
    }
    if ((test || source->layer == kToolsLayer) && (target.starts_with("gtest/") || target.starts_with("gmock/")))
      return std::nullopt;
    if (isOsLayer(from)) return std::nullopt;
    return "<" + target + "> is a system header: only platform/posix/ may include one";
  }

  if (stepsThroughDots(target)) return "\"" + target + "\" steps through . or ..: name it from the top of the tree";
  std::string resolved = folderOf(from) + target;
  if (!inTree(resolved)) resolved = target;
  if (!inTree(resolved)) return "\"" + target + "\" is neither beside it nor a file of the tree";

  const Folder* used = findFolder(topFolder(resolved));
  if (used == nullptr) return "\"" + resolved + "\" is in a folder with no layer";
  if ((isOsLayer(resolved) && !isOsLayer(from)) || (isSystemCallsHeader(resolved) && used != source))
    return "\"" + resolved + "\" belongs to the system calls of platform/";
  if (isTest(resolved) && !test && (used == source || used->layer != kToolsLayer))
    return "\"" + resolved + "\" is a test helper";
  if (used == source) return std::nullopt;
  if (used->layer == kToolsLayer) {
    if (test || source->layer == kToolsLayer) return std::nullopt;   // tests, tools and fuzz targets
    return "\"" + resolved + "\" is for tests and tools only";
  }
  if (used->layer < source->layer) return std::nullopt;
  return std::string(source->name) + "/ may not use " + used->name + "/ (" +
         (used->layer == source->layer ? "another program's folder" : "a higher layer") + ")";
}

// "<line>: <directive> : <reason>" for every include of one source's text
// that the layers refuse; `from` is the source's path from the top of the
// tree.
std::vector<std::string> violationsOfSource(const std::string& from, const std::string& text, const TreeFiles& inTree) {
  std::vector<std::string> found;
  for (const Directive& directive : includeDirectivesOf(text))
    if (std::optional<std::string> why = refusal(from, directive.include, inTree))
      found.push_back(std::to_string(directive.line) + ": " + directive.text + " : " + *why);
  return found;
}

bool isSource(const fs::path& p) {
  static const std::set<std::string, std::less<>> extensions = {".h",  ".hh", ".hpp", ".hxx", ".c",   ".cc",
                                                                ".cpp", ".cxx", ".inc", ".inl", ".ipp", ".tpp"};
  return extensions.contains(p.extension().string());
}

// Every source below the top of the tree, except build trees and hidden
// folders.
std::vector<std::string> sourcesOf(const fs::path& top) {
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.starts_with(".") || name.starts_with("build"))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && isSource(it->path()))
      found.push_back(fs::relative(it->path(), top).generic_string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// "<file>:<line>: <directive> : <reason>" for every include of the tree
// that the layers refuse.
std::vector<std::string> violationsIn(const fs::path& top) {
  const TreeFiles inTree = [&top](const std::string& relative) { return fs::is_regular_file(top / relative); };
  std::vector<std::string> found;
  for (const std::string& file : sourcesOf(top)) {
    std::ifstream in(top / file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    for (const std::string& v : violationsOfSource(file, text.str(), inTree)) found.push_back(file + ":" + v);
  }
  return found;
}

TEST(Layering, EveryIncludeOfTheTreeKeepsToTheLayers) {
  const std::vector<std::string> violations = violationsIn(VAULT_SOURCE_DIR);
  std::string listing;
  for (const std::string& v : violations) listing += v + "\n";
  EXPECT_TRUE(violations.empty()) << listing;
}

TEST(Layering, TheTreeHoldsSourcesToCheck) {
  const std::vector<std::string> sources = sourcesOf(VAULT_SOURCE_DIR);
  EXPECT_NE(std::find(sources.begin(), sources.end(), "platform/posix/file.cpp"), sources.end());
  EXPECT_NE(std::find(sources.begin(), sources.end(), "inventory/vaultaudit.cpp"), sources.end());
}

TEST(Layering, EverySourceExtensionIsScanned) {
  for (const char* name : {"a.h", "a.hpp", "a.hh", "a.cpp", "a.cc", "a.cxx", "a.c", "a.inc", "a.inl", "a.ipp"})
    EXPECT_TRUE(isSource(name)) << name;
  for (const char* name : {"a.txt", "a.md", "a.py", "CMakeLists.txt", "a.h.orig", "a"})
    EXPECT_FALSE(isSource(name)) << name;
}

TEST(Layering, EveryFolderOfTheTreeHasItsRow) {
  for (const auto& entry : fs::directory_iterator(VAULT_SOURCE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name.starts_with(".") || name.starts_with("build")) continue;
    bool holdsSources = false;
    for (const auto& inner : fs::recursive_directory_iterator(entry.path()))
      holdsSources = holdsSources || (inner.is_regular_file() && isSource(inner.path()));
    if (holdsSources) {
      EXPECT_NE(findFolder(name), nullptr) << name;
    }
  }
}

// Why the folder of a CMakeLists.txt (its path from the top of the tree and
// its text) may not build the programs it builds, or nothing when it may: a
// folder that builds a program (vault_add_program) is a program's folder,
// so that no program lives inside a library it uses and no program's header
// is taken for a library's.
std::optional<std::string> programFolderRefusal(const std::string& listsPath, const std::string& text) {
  static const std::regex call(R"((^|[^A-Za-z0-9_])vault_add_program[ \t]*\()");
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = line.substr(0, line.find('#'));   // a comment (no program is named in a quoted #)
    if (!std::regex_search(line, call)) continue;
    const Folder* folder = findFolder(topFolder(listsPath));
    if (folder == nullptr || folder->layer != kProgramLayer)
      return listsPath + ":" + std::to_string(number) + ": a program is built in " + topFolder(listsPath) +
             "/, which is no program's folder";
  }
  return std::nullopt;
}

TEST(LayeringPrograms, EveryProgramIsBuiltInAProgramsFolder) {
  const fs::path top = VAULT_SOURCE_DIR;
  int programFolders = 0;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.starts_with(".") || name.starts_with("build"))) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string relative = fs::relative(it->path(), top).generic_string();
    if (name != "CMakeLists.txt" || relative == "CMakeLists.txt") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::optional<std::string> why = programFolderRefusal(relative, text.str());
    EXPECT_FALSE(why) << *why;
    if (text.str().find("vault_add_program(") != std::string::npos) ++programFolders;
  }
  EXPECT_GE(programFolders, 7);
}

TEST(LayeringPrograms, AProgramBuiltInALibrarysFolderIsRefused) {
  const std::string itemfind = "vault_add_program(itemfind SOURCES itemfind_main.cpp LIBS itemfind_run)\n";
  struct Case {
    const char* listsPath;
    std::string text;
    bool refused;
  };
  for (const Case& c : {
           Case{"nameresolve/CMakeLists.txt", "add_library(nameresolve STATIC namewalks.cpp)\n" + itemfind, true},
           Case{"runsupport/CMakeLists.txt", "  vault_add_program (x SOURCES x_main.cpp)\n", true},
           Case{"tools/fixturedb/CMakeLists.txt", itemfind, true},
           Case{"itemfind/CMakeLists.txt", itemfind, false},
           Case{"rights/CMakeLists.txt", "vault_add_program(grantlist SOURCES grantlist_main.cpp)\n", false},
           Case{"nameresolve/CMakeLists.txt", "# itemfind moved out: vault_add_program(itemfind)\n", false},
           Case{"tools/fixturedb/CMakeLists.txt", "add_executable(vaultfixture vaultfixture_main.cpp)\n", false},
       }) {
    const std::optional<std::string> why = programFolderRefusal(c.listsPath, c.text);
    EXPECT_EQ(why.has_value(), c.refused) << c.listsPath << ": " << c.text;
    if (why) {
      EXPECT_NE(why->find("which is no program's folder"), std::string::npos) << *why;
      EXPECT_TRUE(why->starts_with(std::string(c.listsPath) + ":")) << *why;
    }
  }
}

// The files of a small tree the directive cases are resolved in.
bool inSampleTree(const std::string& relative) {
  static const std::set<std::string, std::less<>> files = {
      "platform/file.h",
      "platform/filecalls.h",
      "platform/socketcalls.h",
      "platform/posix/native.h",
      "recordlib/recordtypes.h",
      "recordlib/infocode.h",
      "runsupport/runsupport.h",
      "runsupport/program.h",
      "runsupport/tests/runsupport_fixture.h",
      "alertmail/alertmail.h",
      "alertmail/tests/mailtest.h",
      "clientbatch/clientbatch.h",
      "clientbatch/batchtext.h",
      "nameresolve/namewalks.h",
      "nameresolve/olderreader.h",
      "itemfind/itemfind.h",
      "inventory/run.h",
      "inventory/vaultaudit.h",
      "inventory/tests/inventory_testing.h",
      "rights/grantlist.h",
      "clientreports/batchrun.h",
      "clientreports/treecount.h",
      "listingtools/outputfile.h",
      "winutils/lasterror.h",
      "journalreports/scratchcheck.h",
      "tools/testsupport/testsupport.h",
      "tools/fixturedb/fixturedb.h",
  };
  return files.contains(relative);
}

struct DirectiveCase {
  const char* name;
  const char* from;
  const char* line;
  const char* refusedFor;   // a part of the reason, or null when the directive is allowed
  int onLine = 1;           // the line a refused directive is reported on
};

void PrintTo(const DirectiveCase& c, std::ostream* os) { *os << c.name; }

class LayeringDirective : public ::testing::TestWithParam<DirectiveCase> {};

TEST_P(LayeringDirective, IsAllowedOrRefusedForItsReason) {
  const DirectiveCase& c = GetParam();
  const std::vector<std::string> found = violationsOfSource(c.from, std::string(c.line) + "\n", inSampleTree);
  if (c.refusedFor == nullptr) {
    EXPECT_TRUE(found.empty()) << found.front();
  } else {
    ASSERT_EQ(found.size(), 1u) << c.line;
    EXPECT_NE(found.front().find(c.refusedFor), std::string::npos) << found.front();
    EXPECT_TRUE(found.front().starts_with(std::to_string(c.onLine) + ": ")) << found.front();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayeringDirective,
    ::testing::Values(
        // The plants: each form of a refused include.
        DirectiveCase{"RelativeClimbIntoAProgram", "clientreports/treecount.cpp", "#include \"../inventory/run.h\"",
                      "steps through . or .."},
        DirectiveCase{"RelativeClimbToAFolderBelow", "clientreports/treecount.cpp",
                      "#include \"../platform/file.h\"", "steps through . or .."},
        DirectiveCase{"DotStep", "inventory/walk.cpp", "#include \"./run.h\"", "steps through . or .."},
        DirectiveCase{"FilesystemInAListingTool", "listingtools/crosswalk.cpp", "#include <filesystem>",
                      "<filesystem> reaches the system"},
        DirectiveCase{"ThreadInRunSupport", "runsupport/programlog.cpp", "#include <thread>", "reaches the system"},
        DirectiveCase{"FstreamInRecordlib", "recordlib/longnames.cpp", "#include <fstream>", "reaches the system"},
        DirectiveCase{"CsignalInAProgram", "inventory/vaultaudit.cpp", "#include <csignal>", "reaches the system"},
        DirectiveCase{"ChronoInClientBatches", "clientbatch/clientbatch.cpp", "#include <chrono>",
                      "reaches the system"},
        DirectiveCase{"MutexInAlertmail", "alertmail/smtp.cpp", "#include <mutex>", "reaches the system"},
        DirectiveCase{"IncludeThroughAMacro", "inventory/walk.cpp", "#include VAULT_WALK_HEADER",
                      "through a macro"},
        DirectiveCase{"IncludeThroughAMacroInThePosixHalf", "platform/posix/file.cpp", "#include SYSTEM_HEADER",
                      "through a macro"},
        DirectiveCase{"IncludeOfNothing", "inventory/walk.cpp", "#include", "through a macro"},
        DirectiveCase{"SystemHeaderInAnIncFile", "inventory/walkparts.inc", "#include <sys/mman.h>",
                      "<sys/mman.h> is a system header"},
        DirectiveCase{"SystemHeaderInACFile", "recordlib/crc.c", "#include <unistd.h>", "is a system header"},
        DirectiveCase{"SidewaysBetweenPrograms", "clientreports/treecount.cpp",
                      "#include \"listingtools/outputfile.h\"", "another program's folder"},
        DirectiveCase{"SidewaysFromJournalreportsToWinutils", "journalreports/scratchcheck.cpp",
                      "#include \"winutils/lasterror.h\"", "another program's folder"},
        DirectiveCase{"SidewaysFromRightsToInventory", "rights/grantlist.cpp", "#include \"inventory/run.h\"",
                      "another program's folder"},
        DirectiveCase{"UpwardFromRunSupport", "runsupport/programlog.cpp", "#include \"inventory/run.h\"",
                      "a higher layer"},
        DirectiveCase{"UpwardFromPlatform", "platform/file.cpp", "#include \"recordlib/recordtypes.h\"",
                      "a higher layer"},
        DirectiveCase{"UpwardFromClientBatches", "clientbatch/clientbatch.cpp",
                      "#include \"clientreports/treecount.h\"", "a higher layer"},
        DirectiveCase{"UpwardFromNameresolve", "nameresolve/resolve.cpp", "#include \"rights/grantlist.h\"",
                      "a higher layer"},

        // The directive's spellings.
        DirectiveCase{"SpacedDirective", "listingtools/crosswalk.cpp", "  #  include   <filesystem>",
                      "reaches the system"},
        DirectiveCase{"TabsAndNoBlank", "listingtools/crosswalk.cpp", "#\tinclude<filesystem>", "reaches the system"},
        DirectiveCase{"IncludeNext", "inventory/walk.cpp", "#include_next <sys/stat.h>", "is a system header"},
        DirectiveCase{"DirectiveContinuedOnTheNextLine", "runsupport/programlog.cpp",
                      "#include \\\n\"inventory/run.h\"", "a higher layer"},
        DirectiveCase{"CommentedOut", "runsupport/programlog.cpp", "// #include \"inventory/run.h\"", nullptr},
        DirectiveCase{"OtherDirective", "runsupport/programlog.cpp", "#included_once_guard", nullptr},
        DirectiveCase{"TextInAString", "runsupport/programlog.cpp", "const char* s = \"#include <thread>\";",
                      nullptr},

        // Standard and system headers.
        DirectiveCase{"StandardLibrary", "inventory/walk.cpp", "#include <vector>", nullptr},
        DirectiveCase{"ConsoleStreamsInRunSupport", "runsupport/program.cpp", "#include <iostream>", nullptr},
        DirectiveCase{"FormattingInRecordlib", "recordlib/infoformat.cpp", "#include <cstdio>", nullptr},
        DirectiveCase{"TimesInAListingTool", "listingtools/crosswalk.cpp", "#include <ctime>", nullptr},
        DirectiveCase{"FilesystemInNeutralPlatform", "platform/dirsearch.cpp", "#include <filesystem>", nullptr},
        DirectiveCase{"ChronoInThePosixHalf", "platform/posix/clock.cpp", "#include <chrono>", nullptr},
        DirectiveCase{"FilesystemInATest", "inventory/tests/walk_test.cpp", "#include <filesystem>", nullptr},
        DirectiveCase{"ThreadInATool", "tools/testsupport/testsupport.cpp", "#include <thread>", nullptr},
        DirectiveCase{"SystemHeaderInPosix", "platform/posix/file.cpp", "#include <unistd.h>", nullptr},
        DirectiveCase{"SystemHeaderInNeutralPlatform", "platform/text.cpp", "#include <unistd.h>",
                      "is a system header"},
        DirectiveCase{"SystemHeaderInPlatformHeader", "platform/file.h", "#include <sys/types.h>",
                      "is a system header"},
        DirectiveCase{"SystemHeaderInProgram", "winutils/spacewatch.cpp", "#include <sys/statvfs.h>",
                      "is a system header"},
        DirectiveCase{"SystemHeaderInTest", "inventory/tests/pass1_test.cpp", "#include <unistd.h>",
                      "is a system header"},
        DirectiveCase{"CHeaderInRecordlib", "recordlib/recordstream.cpp", "#include <stdio.h>", "is a system header"},
        DirectiveCase{"GoogleTestInTest", "recordlib/tests/reader_test.cpp", "#include <gtest/gtest.h>", nullptr},
        DirectiveCase{"GoogleTestInProgram", "recordlib/recordstream.cpp", "#include <gtest/gtest.h>",
                      "is a system header"},

        // Quoted includes resolved in the tree.
        DirectiveCase{"PosixHeaderOutsideTheLayer", "runsupport/programlog.cpp", "#include \"platform/posix/native.h\"",
                      "belongs to the system calls"},
        DirectiveCase{"PosixHeaderInNeutralPlatform", "platform/file.cpp", "#include \"platform/posix/native.h\"",
                      "belongs to the system calls"},
        DirectiveCase{"PosixHeaderInThePosixHalf", "platform/posix/file.cpp", "#include \"platform/posix/native.h\"",
                      nullptr},
        DirectiveCase{"PosixHeaderBesideThePosixHalf", "platform/posix/file.cpp", "#include \"native.h\"", nullptr},
        DirectiveCase{"RecordlibUsesPlatform", "recordlib/recordstream.cpp", "#include \"platform/file.h\"", nullptr},
        DirectiveCase{"RecordlibUsesRunsupport", "recordlib/infocode.cpp", "#include \"runsupport/runsupport.h\"",
                      "a higher layer"},
        DirectiveCase{"AlertmailUsesInventory", "alertmail/alertlist.cpp", "#include \"inventory/vaultaudit.h\"",
                      "a higher layer"},
        DirectiveCase{"ProgramUsesRunner", "listingtools/crosswalk.cpp", "#include \"runsupport/program.h\"", nullptr},
        DirectiveCase{"ProgramUsesClientBatches", "clientreports/treecount.cpp", "#include \"clientbatch/clientbatch.h\"",
                      nullptr},
        DirectiveCase{"ClientBatchesUseRunner", "clientbatch/clientbatch.cpp", "#include \"runsupport/program.h\"",
                      nullptr},
        DirectiveCase{"InventoryUsesAlertmail", "inventory/vaultaudit.cpp", "#include \"alertmail/alertmail.h\"",
                      nullptr},
        DirectiveCase{"RightsUsesNameresolve", "rights/grantlist.cpp", "#include \"nameresolve/namewalks.h\"", nullptr},
        DirectiveCase{"ListingtoolsUsesClientreports", "listingtools/dropbatch.cpp",
                      "#include \"clientreports/treecount.h\"", "another program's folder"},
        DirectiveCase{"ListingtoolsUsesClientBatches", "listingtools/dropbatch.cpp",
                      "#include \"clientbatch/batchtext.h\"", nullptr},
        DirectiveCase{"ClientreportsUsesListingtools", "clientreports/batch.cpp", "#include \"listingtools/outputfile.h\"",
                      "another program's folder"},
        DirectiveCase{"WinutilsUsesInventory", "winutils/foldermeter.cpp", "#include \"inventory/run.h\"",
                      "another program's folder"},
        DirectiveCase{"OwnHeaderBeside", "inventory/walk.cpp", "#include \"run.h\"", nullptr},
        DirectiveCase{"OwnHeaderFromTheTop", "inventory/walk.cpp", "#include \"inventory/run.h\"", nullptr},
        DirectiveCase{"QuotedNameNowhere", "inventory/walk.cpp", "#include \"unistd.h\"", "neither beside it"},
        DirectiveCase{"QuotedFileMissingFromItsFolder", "inventory/walk.cpp", "#include \"platform/missing.h\"",
                      "neither beside it"},
        DirectiveCase{"ProgramUsesTestsupport", "inventory/walk.cpp", "#include \"tools/testsupport/testsupport.h\"",
                      "for tests and tools only"},
        DirectiveCase{"TestUsesTestsupport", "inventory/tests/walk_test.cpp",
                      "#include \"tools/testsupport/testsupport.h\"", nullptr},
        DirectiveCase{"TestUsesFixtureWriter", "rights/tests/x_test.cpp", "#include \"tools/fixturedb/fixturedb.h\"",
                      nullptr},
        DirectiveCase{"TestUsesHigherLayer", "platform/tests/file_test.cpp", "#include \"inventory/run.h\"",
                      "a higher layer"},
        DirectiveCase{"TestUsesLowerTestHelper", "inventory/tests/x_test.cpp", "#include \"alertmail/tests/mailtest.h\"",
                      nullptr},
        DirectiveCase{"TestUsesHelperBeside", "alertmail/tests/smtp_test.cpp", "#include \"mailtest.h\"", nullptr},
        DirectiveCase{"ProgramUsesTestHelper", "inventory/walk.cpp", "#include \"inventory/tests/inventory_testing.h\"",
                      "is a test helper"},
        DirectiveCase{"ProgramUsesLowerTestHelper", "runsupport/program.cpp", "#include \"alertmail/tests/mailtest.h\"",
                      "is a test helper"},
        DirectiveCase{"ToolUsesRunner", "tools/fixturedb/command.cpp", "#include \"runsupport/program.h\"", nullptr},
        DirectiveCase{"UnknownFolder", "scratch/x.cpp", "#include \"platform/file.h\"", "has no layer"},

        // The directive as the preprocessor reads it: each of these includes
        // <unistd.h> ...
        DirectiveCase{"CommentBeforeTheHash", "recordlib/recordstream.cpp", "/**/#include <unistd.h>",
                      "is a system header"},
        DirectiveCase{"DigraphHash", "recordlib/recordstream.cpp", "%:include <unistd.h>", "is a system header"},
        DirectiveCase{"DigraphHashSpaced", "recordlib/recordstream.cpp", " %:  include <unistd.h>",
                      "is a system header"},
        DirectiveCase{"ByteOrderMarkBeforeTheHash", "recordlib/recordstream.cpp", "\xEF\xBB\xBF#include <unistd.h>",
                      "is a system header"},
        DirectiveCase{"ImportDirective", "recordlib/recordstream.cpp", "#import <unistd.h>", "is a system header"},
        DirectiveCase{"FormFeedBeforeTheHash", "recordlib/recordstream.cpp", "\f#include <unistd.h>",
                      "is a system header"},
        DirectiveCase{"VerticalTabsInside", "recordlib/recordstream.cpp", "#\vinclude\v<unistd.h>",
                      "is a system header"},
        DirectiveCase{"CommentBeforeTheHeaderName", "recordlib/recordstream.cpp", "#include/**/<unistd.h>",
                      "is a system header"},
        DirectiveCase{"CommentAfterTheHash", "recordlib/recordstream.cpp", "#/* x */include <unistd.h>",
                      "is a system header"},
        DirectiveCase{"CommentOverLinesBeforeTheHash", "recordlib/recordstream.cpp",
                      "/* one\n   two */ #include <unistd.h>", "is a system header", 2},
        DirectiveCase{"CommentOverLinesInsideTheDirective", "recordlib/recordstream.cpp",
                      "# /* one\n two */ include <unistd.h>", "is a system header"},
        DirectiveCase{"BlanksAfterTheContinuingBackslash", "recordlib/recordstream.cpp", "#include \\  \n<unistd.h>",
                      "is a system header"},
        DirectiveCase{"NameContinuedOnTheNextLine", "recordlib/recordstream.cpp", "#inc\\\nlude <unistd.h>",
                      "is a system header"},
        DirectiveCase{"ContinuedOverACarriageReturnAndNewline", "recordlib/recordstream.cpp",
                      "#include \\\r\n<unistd.h>", "is a system header"},
        DirectiveCase{"CarriageReturnEndsALine", "recordlib/recordstream.cpp", "int a;\r#include <unistd.h>",
                      "is a system header", 2},
        DirectiveCase{"AfterALineComment", "recordlib/recordstream.cpp", "// note\n#include <unistd.h>",
                      "is a system header", 2},
        DirectiveCase{"AfterAnApostropheInSkippedText", "recordlib/recordstream.cpp",
                      "#if 0\ndon't\n#endif\n#include <unistd.h>", "is a system header", 4},
        DirectiveCase{"AfterARawStringHoldingAClosingParenthesis", "recordlib/recordstream.cpp",
                      "auto s = R\"x(\n)\" /* )x\";\n#include <unistd.h>", "is a system header", 3},
        DirectiveCase{"AfterAStringHoldingACommentOpening", "recordlib/recordstream.cpp",
                      "auto s = \"\\\" /*\";\n#include <unistd.h>", "is a system header", 2},
        // ... and none of these.
        DirectiveCase{"InABlockCommentOverLines", "recordlib/recordstream.cpp", "/*\n#include <unistd.h>\n*/", nullptr},
        DirectiveCase{"InARawStringOverLines", "recordlib/recordstream.cpp", "auto s = R\"(\n#include <unistd.h>\n)\";",
                      nullptr},
        DirectiveCase{"InAPrefixedRawString", "recordlib/recordstream.cpp",
                      "auto s = u8R\"x(\n#include <unistd.h>\n)x\";", nullptr},
        DirectiveCase{"AfterCodeAndACommentOverLines", "recordlib/recordstream.cpp",
                      "int a; /* one\n*/ #include <unistd.h>", nullptr},
        DirectiveCase{"AfterADefineAndACommentOverLines", "recordlib/recordstream.cpp",
                      "#define X 1 /*\n*/ #include <unistd.h>", nullptr},
        DirectiveCase{"LineCommentContinued", "recordlib/recordstream.cpp", "// note \\\n#include <unistd.h>", nullptr},
        DirectiveCase{"CodeContinued", "recordlib/recordstream.cpp", "int a; \\\n#include <unistd.h>", nullptr},
        DirectiveCase{"DigitSeparatorBeforeAComment", "recordlib/recordstream.cpp",
                      "int a = 1'000; /*\n#include <unistd.h>\n*/", nullptr},
        DirectiveCase{"PastingOperator", "recordlib/recordstream.cpp", "%:%:include <unistd.h>", nullptr},
        DirectiveCase{"Trigraph", "recordlib/recordstream.cpp", "?\?=include <unistd.h>", nullptr},

        // The calls of the operating system's half of platform/.
        DirectiveCase{"SystemCallsInAProgram", "inventory/walk.cpp", "#include \"platform/filecalls.h\"",
                      "belongs to the system calls"},
        DirectiveCase{"SocketCallsInAlertmail", "alertmail/smtp.cpp", "#include \"platform/socketcalls.h\"",
                      "belongs to the system calls"},
        DirectiveCase{"SystemCallsInAProgramsTest", "inventory/tests/walk_test.cpp",
                      "#include \"platform/filecalls.h\"", "belongs to the system calls"},
        DirectiveCase{"SystemCallsInATool", "tools/testsupport/testsupport.cpp", "#include \"platform/filecalls.h\"",
                      "belongs to the system calls"},
        DirectiveCase{"SystemCallsInNeutralPlatform", "platform/file.cpp", "#include \"platform/filecalls.h\"",
                      nullptr},
        DirectiveCase{"SystemCallsBesideInNeutralPlatform", "platform/file.cpp", "#include \"filecalls.h\"", nullptr},
        DirectiveCase{"SystemCallsInThePosixHalf", "platform/posix/file.cpp", "#include \"platform/filecalls.h\"",
                      nullptr},
        DirectiveCase{"SystemCallsInPlatformsTest", "platform/tests/file_test.cpp",
                      "#include \"platform/filecalls.h\"", nullptr},

        // A program's header.
        DirectiveCase{"ItemfindFromGrantlist", "rights/grantlist.cpp", "#include \"itemfind/itemfind.h\"",
                      "another program's folder"},
        DirectiveCase{"ItemfindFromNameresolve", "nameresolve/namewalks.cpp", "#include \"itemfind/itemfind.h\"",
                      "a higher layer"},
        DirectiveCase{"ItemfindUsesNameresolve", "itemfind/itemfind.cpp", "#include \"nameresolve/olderreader.h\"",
                      nullptr},
        DirectiveCase{"ToolUsesItemfind", "tools/twicetest/tests/twice_test.cpp", "#include \"itemfind/itemfind.h\"",
                      nullptr}),
    [](const ::testing::TestParamInfo<DirectiveCase>& info) { return std::string(info.param.name); });

// Lines and their numbers: every refused directive of a source is reported
// on the line it begins on, and allowed ones are not reported.
TEST(LayeringSource, ReportsEachRefusedDirectiveOnItsLine) {
  const std::string text =
      "#include \"clientreports/treecount.h\"\n"
      "\n"
      "#include <vector>\n"
      "#include \"../inventory/run.h\"\n"
      "#include \\\n"
      "  <thread>\n"
      "#include \"platform/file.h\"\n"
      "#include WALK\n";
  const std::vector<std::string> found = violationsOfSource("clientreports/treecount.cpp", text, inSampleTree);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_TRUE(found[0].starts_with("4: #include \"../inventory/run.h\" : ")) << found[0];
  EXPECT_TRUE(found[1].starts_with("5: #include   <thread> : ")) << found[1];
  EXPECT_TRUE(found[2].starts_with("8: #include WALK : ")) << found[2];
}

}  // namespace
