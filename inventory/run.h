// The run state of vaultaudit: what the command line gave, where the run
// writes its files, and the working file that the two passes share.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "inventory/exitcodes.h"
#include "inventory/krtdat.h"
#include "recordlib/recordstream.h"

namespace inventory {

inline constexpr const char* kProgramWord = "vaultaudit";
inline constexpr const char* kProgramVersion = "2.05";
inline constexpr const char* kParameterWord = "PathToVaultDataDirectory";
inline constexpr const char* kRootPhysicalName = "aaaaaaaa";

struct InventoryRun {
  std::string dataDirectory;     // the first parameter, unchanged
  bool listDeleted = false;      // -D: deleted projects and files are walked and listed
  std::string launchDirectory;   // krt.dat, the day report and the totals file go here
  std::string programLogName;    // vaultaudit.log
  std::uint32_t openFailureCount = 0;
  std::uint32_t passStartTick = 0;
  std::ostream* console = nullptr;

  KrtDat krt;
  // The stream pass 1 reads each item's log file with.
  recordlib::RecordStream logStream;

  // Pass 1: the logical path of the project being walked ("$" for the
  // root), and the physical names of the projects on the walk's path from
  // the root down to it, so that a child naming one of them is refused.
  std::string currentProjectPath;
  std::vector<std::string> walkPath;
};

// Pass 1 (walk.cpp): names.dat opened, krt.dat written from the walk of the
// project tree, then mapped and its shared files marked.
void generateKrtDatHdrCfgFileInfo(InventoryRun& run);

// Pass 2 (report.cpp): the day report physical.<Ddd> and the rows of
// physical.tot.
void writePhysicalReport(InventoryRun& run, bool listDeleted);

// One Summary row: "\n<prefix>  <label> | files projects total | bytes ...".
std::string formatSummaryRow(const std::string& prefix, const char* label, std::uint32_t files,
                             std::uint32_t projects, std::uint64_t fileBytes, std::uint64_t projectBytes);

// One item line of the day report.
std::string formatReportLine(const SPFRecord& record);

}  // namespace inventory
