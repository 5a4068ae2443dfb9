// The layers of the source tree, checked on every #include of every source.
//
//   platform      the only folder that talks to the operating system; its
//                 system headers only in platform/posix/ (or win32/), so the
//                 headers of platform/ are neutral
//   recordlib     the database's records, over platform
//   runsupport    run support and the program runner
//   alertmail     alert mail, over run support
//   clientbatch   client batches: batch text, start, wait, password guard
//   programs      one folder per subsystem (inventory, nameresolve, rights,
//                 clientreports, listingtools, winutils, journalreports):
//                 each uses the layers below it and, of its siblings, only
//                 those named in its row
//   tools         fixture writers and test helpers: for tests and tools only
//
// A folder includes its own headers and those of lower layers, never those
// of a higher one. A test (a file under a tests/ folder) may include, besides,
// the tools and the test helpers of its own and lower layers. An include in
// angle brackets names the C++ standard library (no "." and no "/" in the
// name) or, in tests and tools, GoogleTest; every other one is a system or
// outside header, which only platform/posix/ may use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Folder {
  const char* name;
  int layer;
  std::vector<std::string> siblings;   // folders of the same layer it may use
};

constexpr int kProgramLayer = 5;
constexpr int kToolsLayer = 6;

const std::vector<Folder>& folders() {
  static const std::vector<Folder> table = {
      {"platform", 0, {}},
      {"recordlib", 1, {}},
      {"runsupport", 2, {}},
      {"alertmail", 3, {}},
      {"clientbatch", 4, {}},
      {"inventory", kProgramLayer, {}},
      {"nameresolve", kProgramLayer, {}},
      {"rights", kProgramLayer, {"nameresolve"}},
      {"clientreports", kProgramLayer, {}},
      {"listingtools", kProgramLayer, {}},
      {"winutils", kProgramLayer, {}},
      {"journalreports", kProgramLayer, {"winutils"}},
      {"tools", kToolsLayer, {}},
  };
  return table;
}

const Folder* findFolder(const std::string& name) {
  for (const Folder& f : folders())
    if (name == f.name) return &f;
  return nullptr;
}

std::string topFolder(const std::string& relativePath) { return relativePath.substr(0, relativePath.find('/')); }

bool isTest(const std::string& relativePath) { return relativePath.find("/tests/") != std::string::npos; }

bool isOsLayer(const std::string& relativePath) {
  return relativePath.starts_with("platform/posix/") || relativePath.starts_with("platform/win32/");
}

// Why `from` (a path relative to the top of the tree) may not include
// `target` (the text between the brackets or quotes), or nothing when it
// may. `angled` tells the two forms apart; `existsBeside` says whether a
// quoted name is a file in the including file's own folder.
std::optional<std::string> refusal(const std::string& from, const std::string& target, bool angled,
                                   bool existsBeside) {
  const Folder* source = findFolder(topFolder(from));
  if (source == nullptr) return "the folder " + topFolder(from) + "/ has no layer in the layering test's table";
  const bool test = isTest(from);

  if (angled) {
    if (target.find_first_of("./") == std::string::npos) return std::nullopt;   // the C++ library
    if ((test || source->layer == kToolsLayer) && (target.starts_with("gtest/") || target.starts_with("gmock/")))
      return std::nullopt;
    if (isOsLayer(from)) return std::nullopt;
    return "<" + target + "> is a system header: only platform/posix/ may include one";
  }

  if (target.find('/') == std::string::npos || !findFolder(topFolder(target))) {
    if (existsBeside) return std::nullopt;
    return "\"" + target + "\" is neither beside it nor in a folder of the tree";
  }
  const Folder* used = findFolder(topFolder(target));
  if (used == source) {
    if (isOsLayer(target) && !isOsLayer(from)) return "\"" + target + "\" belongs to the system calls of platform/";
    if (isTest(target) && !test) return "\"" + target + "\" is a test helper";
    return std::nullopt;
  }
  if (used->layer == kToolsLayer) {
    if (test) return std::nullopt;
    return "\"" + target + "\" is for tests and tools only";
  }
  if (isOsLayer(target)) return "\"" + target + "\" belongs to the system calls of platform/";
  if (isTest(target) && !test) return "\"" + target + "\" is a test helper";
  if (used->layer < source->layer) return std::nullopt;
  if (used->layer == source->layer &&
      std::find(source->siblings.begin(), source->siblings.end(), used->name) != source->siblings.end())
    return std::nullopt;
  return std::string(source->name) + "/ may not use " + used->name + "/ (" +
         (used->layer == source->layer ? "a sibling it is not allowed" : "a higher layer") + ")";
}

bool isSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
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

// "<file>:<line>: #include ... : <reason>" for every include the layers refuse.
std::vector<std::string> violationsIn(const fs::path& top) {
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<std::string> found;
  for (const std::string& file : sourcesOf(top)) {
    std::ifstream in(top / file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const bool angled = m[1] == "<";
      const std::string target = m[2];
      const bool beside = !angled && fs::exists((top / file).parent_path() / target);
      if (std::optional<std::string> why = refusal(file, target, angled, beside))
        found.push_back(file + ":" + std::to_string(number) + ": " + line + " : " + *why);
    }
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

struct IncludeCase {
  const char* name;
  const char* from;
  const char* target;
  bool angled;
  bool allowed;
};

class LayeringRule : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(LayeringRule, AllowsOrRefuses) {
  const IncludeCase& c = GetParam();
  const std::optional<std::string> why = refusal(c.from, c.target, c.angled, false);
  EXPECT_EQ(!why.has_value(), c.allowed) << why.value_or("allowed");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayeringRule,
    ::testing::Values(
        IncludeCase{"StandardLibrary", "inventory/walk.cpp", "vector", true, true},
        IncludeCase{"SystemHeaderInPosix", "platform/posix/file.cpp", "unistd.h", true, true},
        IncludeCase{"SystemHeaderInNeutralPlatform", "platform/text.cpp", "unistd.h", true, false},
        IncludeCase{"SystemHeaderInPlatformHeader", "platform/file.h", "sys/types.h", true, false},
        IncludeCase{"SystemHeaderInProgram", "winutils/spacewatch.cpp", "sys/statvfs.h", true, false},
        IncludeCase{"SystemHeaderInTest", "inventory/tests/pass1_test.cpp", "unistd.h", true, false},
        IncludeCase{"CHeaderInRecordlib", "recordlib/recordstream.cpp", "stdio.h", true, false},
        IncludeCase{"GoogleTestInTest", "recordlib/tests/reader_test.cpp", "gtest/gtest.h", true, true},
        IncludeCase{"GoogleTestInProgram", "recordlib/recordstream.cpp", "gtest/gtest.h", true, false},
        IncludeCase{"PosixHeaderOutsideTheLayer", "runsupport/programlog.cpp", "platform/posix/x.h", false, false},
        IncludeCase{"RecordlibUsesPlatform", "recordlib/recordstream.cpp", "platform/file.h", false, true},
        IncludeCase{"PlatformUsesRecordlib", "platform/file.cpp", "recordlib/recordtypes.h", false, false},
        IncludeCase{"RecordlibUsesRunsupport", "recordlib/infocode.cpp", "runsupport/runsupport.h", false, false},
        IncludeCase{"RunsupportUsesInventory", "runsupport/programlog.cpp", "inventory/run.h", false, false},
        IncludeCase{"AlertmailUsesInventory", "alertmail/alertlist.cpp", "inventory/vaultaudit.h", false, false},
        IncludeCase{"ProgramUsesRunner", "listingtools/crosswalk.cpp", "runsupport/program.h", false, true},
        IncludeCase{"InventoryUsesAlertmail", "inventory/vaultaudit.cpp", "alertmail/alertmail.h", false, true},
        IncludeCase{"RightsUsesNameresolve", "rights/grantlist.cpp", "nameresolve/resolve.h", false, true},
        IncludeCase{"NameresolveUsesRights", "nameresolve/resolve.cpp", "rights/grantlist.h", false, false},
        IncludeCase{"ListingtoolsUsesClientreports", "listingtools/reconcile.cpp", "clientreports/tree.h", false,
                    false},
        IncludeCase{"ListingtoolsUsesClientbatch", "listingtools/dropbatch.cpp", "clientbatch/clientbatch.h", false,
                    true},
        IncludeCase{"ClientbatchUsesAlertmail", "clientbatch/clientbatch.cpp", "alertmail/smtp.h", false, true},
        IncludeCase{"ClientbatchUsesClientreports", "clientbatch/clientbatch.cpp", "clientreports/treecount.h",
                    false, false},
        IncludeCase{"ClientreportsUsesListingtools", "clientreports/batch.cpp", "listingtools/x.h", false, false},
        IncludeCase{"JournalreportsUsesWinutils", "journalreports/scratchcheck.cpp", "winutils/subdirectory.h",
                    false, true},
        IncludeCase{"WinutilsUsesInventory", "winutils/foldermeter.cpp", "inventory/run.h", false, false},
        IncludeCase{"ProgramUsesTestsupport", "inventory/walk.cpp", "tools/testsupport/testsupport.h", false,
                    false},
        IncludeCase{"TestUsesTestsupport", "inventory/tests/walk_test.cpp", "tools/testsupport/testsupport.h",
                    false, true},
        IncludeCase{"TestUsesFixtureWriter", "rights/tests/x_test.cpp", "tools/fixturedb/fixturedb.h", false, true},
        IncludeCase{"TestUsesHigherLayer", "platform/tests/file_test.cpp", "inventory/run.h", false, false},
        IncludeCase{"TestUsesLowerTestHelper", "inventory/tests/x_test.cpp", "alertmail/tests/mailtest.h", false,
                    true},
        IncludeCase{"ProgramUsesTestHelper", "inventory/walk.cpp", "inventory/tests/inventory_testing.h", false,
                    false},
        IncludeCase{"ToolUsesRunner", "tools/fixturedb/command.cpp", "runsupport/program.h", false, true},
        IncludeCase{"UnknownFolder", "scratch/x.cpp", "platform/file.h", false, false},
        IncludeCase{"QuotedNameNowhere", "inventory/walk.cpp", "unistd.h", false, false}),
    [](const ::testing::TestParamInfo<IncludeCase>& info) { return std::string(info.param.name); });

}  // namespace
