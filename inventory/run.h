// The run state of vaultaudit: what the command line gave, where the run
// writes its files, and the working file that the two passes share.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "inventory/exitcodes.h"
#include "inventory/krtdat.h"
#include "platform/directory.h"
#include "platform/report.h"
#include "recordlib/recordstream.h"
#include "runsupport/program.h"

namespace inventory {

inline constexpr const char* kProgramWord = "vaultaudit";
inline constexpr const char* kProgramVersion = "2.05";
inline constexpr const char* kParameterWord = "PathToVaultDataDirectory";
inline constexpr const char* kRootPhysicalName = "aaaaaaaa";

// The projects the walk has listed, by physical name (eight letters in lower
// case, packed into one key), each with the path it was listed at. One
// lookup per subproject: the keys alone sit in one small open-addressed
// table, so a lookup touches one slot; the paths lie one after another in
// one text, reached only when a project is found.
class ListedProjects {
 public:
  // The path the project was listed at, or nothing.
  std::optional<std::string_view> find(std::uint64_t key) const;
  // Lists a project not listed yet.
  void add(std::uint64_t key, std::string_view path);
  std::size_t size() const { return count_; }

 private:
  std::size_t slotOf(std::uint64_t key) const;
  std::vector<std::uint64_t> keys_;      // per slot; 0: empty (no physical name packs to 0)
  std::vector<std::uint32_t> listings_;  // per slot: the listing number of its key
  std::vector<std::size_t> pathEnds_;    // per listing: where its path ends in paths_
  std::size_t count_ = 0;
  std::string paths_;
};

struct InventoryRun {
  std::string dataDirectory;     // the first parameter, unchanged
  bool listDeleted = false;      // -D: deleted projects and files are walked and listed
  std::string launchDirectory;   // krt.dat, the day report and the totals file go here
  std::string programLogName;    // vaultaudit.log
  std::uint32_t openFailureCount = 0;
  std::uint32_t passStartTick = 0;
  std::ostream* console = nullptr;
  // The system's error of the last open that failed during pass 1 (0 when
  // the last failure was no failed open), for the failure's log line.
  int openError = 0;
  // How the run met its working directory's lock, whose file krt.dat is:
  // a run that finds it held elsewhere, or not to be taken or tested,
  // refuses itself where it would create krt.dat (krt.lock is the lock).
  runner::WorkingDirectoryLock directoryLock;

  KrtDat krt;
  // The stream pass 1 reads each item's log file with, the letter
  // directories "a" to "z" of the data directory that it opens every log and
  // data file in, and the buffers it forms their full paths in.
  recordlib::RecordStream logStream;
  std::array<platform::Directory, 26> letterDirectories;
  std::string logPath;
  std::string dataPath;
  // The current child's name.
  std::string itemName;

  // Pass 1: the logical path of the project being walked ("$" for the
  // root), and the physical names of the projects on the walk's path from
  // the root down to it, so that a child naming one of them is refused.
  std::string currentProjectPath;
  std::vector<std::string> walkPath;
  // Every project listed so far: a project is held by one parent, and one
  // that the walk reaches again is not walked again.
  ListedProjects listedProjects;
};


// Pass 1 (walk.cpp): names.dat opened, krt.dat written from the walk of the
// project tree, then mapped and its shared files marked.
void generateKrtDatHdrCfgFileInfo(InventoryRun& run);

// The files of pass 2, written whole and closed by writePhysicalReport. They
// are put in place only once the run has succeeded (putInPlace): until then
// the day report of the weekday and the totals file stay as they were, and
// a run that ends before drops them (the totals append is cut back).
struct PassTwoFiles {
  platform::ReportWriter dayReport;
  platform::ReportWriter totals;
  // Puts the day report in place, then keeps the totals rows; a failure ends
  // the run.
  void putInPlace();
};

// Pass 2 (report.cpp): the day report physical.<Ddd> and the rows of
// physical.tot.
void writePhysicalReport(InventoryRun& run, bool listDeleted, PassTwoFiles& files);

// One Summary row: "\n<prefix>  <label> | files projects total | bytes ...".
std::string formatSummaryRow(const std::string& prefix, const char* label, std::uint32_t files,
                             std::uint32_t projects, std::uint64_t fileBytes, std::uint64_t projectBytes);

// One item line of the day report, and the same appended to a text.
std::string formatReportLine(const SPFRecord& record);
void appendReportLine(std::string& out, const SPFRecord& record);

}  // namespace inventory
