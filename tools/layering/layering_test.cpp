// The layers of the source tree, checked on every #include of every source.
//
//   platform      the only folder that talks to the operating system; its
//                 system headers only in platform/posix/ (or win32/), so the
//                 headers of platform/ are neutral
//   recordlib     the database's records, over platform
//   runsupport    run support and the program runner
//   alertmail     alert mail, over run support
//   clientbatch   client batches: written, started and waited for
//   nameresolve   the older record library and its name walks, which the
//                 rights report builds on (itemfind is its own program)
//   programs      one folder per subsystem (inventory, rights, clientreports,
//                 listingtools, winutils, journalreports): each uses the
//                 layers below it, never another program's folder
//   tools         fixture writers and test helpers: for tests and tools only
//
// A folder includes its own headers and those of lower layers, never those
// of a higher one. A test (a file under a tests/ folder) may include, besides,
// the tools and the test helpers of its own and lower layers.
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
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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

// The include a line holds (a directive, with any continuation lines joined
// on), or nothing when it holds none.
std::optional<Include> includeOf(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos || line[at] != '#') return std::nullopt;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at);
  for (std::string_view word : {"include_next", "include"}) {
    if (!rest.starts_with(word)) continue;
    rest.remove_prefix(word.size());
    if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t' && rest[0] != '<' && rest[0] != '"') return std::nullopt;
    const std::size_t start = rest.find_first_not_of(" \t");
    rest = start == std::string_view::npos ? std::string_view() : rest.substr(start);
    if (!rest.empty() && (rest[0] == '<' || rest[0] == '"')) {
      const std::size_t close = rest.find(rest[0] == '<' ? '>' : '"', 1);
      if (close != std::string_view::npos)
        return Include{rest[0] == '<' ? Include::Angled : Include::Quoted, std::string(rest.substr(1, close - 1))};
    }
    return Include{Include::Macro, std::string(rest)};
  }
  return std::nullopt;
}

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
  if (used == source) {
    if (isOsLayer(resolved) && !isOsLayer(from)) return "\"" + resolved + "\" belongs to the system calls of platform/";
    if (isTest(resolved) && !test) return "\"" + resolved + "\" is a test helper";
    return std::nullopt;
  }
  if (used->layer == kToolsLayer) {
    if (test || source->layer == kToolsLayer) return std::nullopt;   // tests, tools and fuzz targets
    return "\"" + resolved + "\" is for tests and tools only";
  }
  if (isOsLayer(resolved)) return "\"" + resolved + "\" belongs to the system calls of platform/";
  if (isTest(resolved) && !test) return "\"" + resolved + "\" is a test helper";
  if (used->layer < source->layer) return std::nullopt;
  return std::string(source->name) + "/ may not use " + used->name + "/ (" +
         (used->layer == source->layer ? "another program's folder" : "a higher layer") + ")";
}

// "<line>: <directive> : <reason>" for every include of one source's text
// that the layers refuse; `from` is the source's path from the top of the
// tree.
std::vector<std::string> violationsOfSource(const std::string& from, const std::string& text, const TreeFiles& inTree) {
  std::vector<std::string> found;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const int first = number;
    while (!line.empty() && line.back() == '\\') {   // a directive continued on the next line
      std::string more;
      if (!std::getline(in, more)) break;
      line.pop_back();
      line += more;
      ++number;
    }
    const std::optional<Include> include = includeOf(line);
    if (!include) continue;
    if (std::optional<std::string> why = refusal(from, *include, inTree))
      found.push_back(std::to_string(first) + ": " + line + " : " + *why);
  }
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

// The files of a small tree the directive cases are resolved in.
bool inSampleTree(const std::string& relative) {
  static const std::set<std::string, std::less<>> files = {
      "platform/file.h",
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
    EXPECT_TRUE(found.front().starts_with("1: ")) << found.front();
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
        DirectiveCase{"UnknownFolder", "scratch/x.cpp", "#include \"platform/file.h\"", "has no layer"}),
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
