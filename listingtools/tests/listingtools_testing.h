// Shared pieces of the listing tools' tests: a temporary working directory
// per test, a program run in-process with its console captured, the files
// of tests/expected, and a fixed clock (Tuesday, so day reports are
// physical.Tue).
#pragma once

#include <cerrno>
#include <sstream>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/faults.h"
#include "runsupport/program.h"
#include "tools/testsupport/testsupport.h"

namespace listingtesting {

// The date of every run under the fixed clock.
inline const std::string kDate = "Tue Dec 15 10:20:30 2026";

// Files written as text have CR LF line ends.
using testsupport::crlf;

inline std::string expectedFile(const std::string& name) {
  return testsupport::readFile(testsupport::sourcePath("listingtools/tests/expected/" + name));
}

// A fault hook under which every write to a file whose path holds `name`
// fails as on a full disk.
inline platform::FaultHook failWritesTo(const std::string& name) {
  return [name](platform::SysOp op, const std::string& file) {
    platform::Fault f;
    if (op == platform::SysOp::Write && file.find(name) != std::string::npos) f.error = platform::err::noSpace;
    return f;
  };
}

using Projects = std::vector<std::pair<int, std::string>>;

// A tree report as treecount writes it without a journal: 16 header lines,
// one line per project, an empty line and the totals line.
inline std::string treeReport(const Projects& projects) {
  std::string text = "\n " + kDate + "\n Analysis of Vault Project tree : $/\n\n"
                     " For valid results you must have full access rights to this tree.\n\n"
                     " Included in projects used in last 12 months:\n"
                     " - Checkins, Adds, Deletes, and Destroy operations.\n"
                     " - Indirect accesses to a project to share files from it.\n\n"
                     " Excluded from projects used in last 12 months:\n"
                     " - Read-only Get's.\n\n"
                     "   File Last 12 Months  Project\n"
                     "  Count Project Access\n\n";
  long long files = 0;
  for (const auto& [count, path] : projects) {
    char line[32];
    std::snprintf(line, sizeof line, "%7d ", count);
    text += line + path + "\n";
    files += count;
  }
  char totals[64];
  std::snprintf(totals, sizeof totals, "\n%7lld Files            %d Projects  ", files, static_cast<int>(projects.size()));
  return crlf(text + totals + kDate + "\n");
}

// The head of reconcile.txt for the inputs treecount.txt and physical.Tue.
inline std::string reconcileReportHead() {
  return "\n " + kDate + "\n Difference between treecount.txt and physical.Tue file reports." +
         "\n\n<-- File Counts -->  Project\n  treecount   physical\n";
}

class ListingToolsTest : public testsupport::TempDirTest {
 protected:
  testsupport::RunResult run(const runner::Program& program, const std::vector<std::string>& args) {
    return testsupport::runInProcess(program, args, dir_.path());
  }
  std::string read(const std::string& name) const { return testsupport::readFile(path(name)); }
  void write(const std::string& name, const std::string& text) const { testsupport::writeFile(path(name), text); }
  bool exists(const std::string& name) const { return testsupport::pathExists(path(name)); }

  testsupport::ScopedClock clock_{1797330030, testsupport::localTimeOf(2026, 12, 15, 10, 20, 30, 2)};
};

}  // namespace listingtesting
