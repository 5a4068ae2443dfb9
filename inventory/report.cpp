// Pass 2: the day report and the totals file, from the mapped item records.
#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/run.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/report.h"
#include "platform/text.h"
#include "runsupport/runsupport.h"

namespace inventory {

namespace {

constexpr const char* kSummaryHeader =
    "Summary |    Files  Projects     Total  |   Files-Bytes   Projects-Bytes      Total-Bytes";
constexpr const char* kTotalsFileName = "physical.tot";
// The day report is gathered and written in pieces of about this size.
constexpr std::size_t kWritePiece = 256 * 1024;

// A text file of pass 2 is written as the descriptor-level helpers write
// theirs, and its failures end the run the same way.
void writeOrEnd(platform::ReportWriter& file, std::string_view text) {
  if (!file.write(text)) runsupport::endOnWriteFailure(file.failedWriteSize(), file.path());
}

// Writes the rest and closes the file; it is put in place (commitOrEnd) only
// once every file of the run is written.
void closeOrEnd(platform::ReportWriter& file) {
  if (!file.flush()) runsupport::endOnWriteFailure(file.failedWriteSize(), file.path());
  if (!file.close()) runsupport::endOnCloseFailure(file.path(), file.error());
}

void commitOrEnd(platform::ReportWriter& file) {
  if (!file.commit()) runsupport::endOnCloseFailure(file.path(), file.error());
}

struct Totals {
  std::uint32_t activeProjects = 0, deletedProjects = 0, activeFiles = 0, deletedFiles = 0;
  std::uint64_t activeProjectBytes = 0, activeFileBytes = 0, deletedProjectBytes = 0, deletedFileBytes = 0;
};

// The Summary rows of a run: Active, and with -D also Deleted and Total.
std::vector<std::string> summaryRows(const std::string& prefix, bool listDeleted, const Totals& t) {
  std::vector<std::string> rows;
  rows.push_back(formatSummaryRow(prefix, "Active ", t.activeFiles, t.activeProjects, t.activeFileBytes,
                                  t.activeProjectBytes));
  if (listDeleted) {
    rows.push_back(formatSummaryRow(prefix, "Deleted", t.deletedFiles, t.deletedProjects, t.deletedFileBytes,
                                    t.deletedProjectBytes));
    rows.push_back(formatSummaryRow(prefix, "Total  ", t.activeFiles + t.deletedFiles,
                                    t.activeProjects + t.deletedProjects, t.activeFileBytes + t.deletedFileBytes,
                                    t.activeProjectBytes + t.deletedProjectBytes));
  }
  return rows;
}

}  // namespace

std::string formatSummaryRow(const std::string& prefix, const char* label, std::uint32_t files,
                             std::uint32_t projects, std::uint64_t fileBytes, std::uint64_t projectBytes) {
  return platform::formatText("\n%s  %s | %8.1lu  %8.1lu  %8.1lu  |  %12.1" PRIu64 "     %12.1" PRIu64
                              "     %12.1" PRIu64,
                              prefix.c_str(), label, static_cast<unsigned long>(files),
                              static_cast<unsigned long>(projects),
                              static_cast<unsigned long>(static_cast<std::uint32_t>(files + projects)), fileBytes,
                              projectBytes, fileBytes + projectBytes);
}

std::string formatReportLine(const SPFRecord& record) {
  std::string line;
  appendReportLine(line, record);
  return line;
}

void appendReportLine(std::string& out, const SPFRecord& record) {
  const std::uint16_t flags = record.itemFlags();
  char type = record.itemKind() == kKindProject ? 'P' : 'F';
  char shared = ' ';
  if (flags & flagShared) shared = record.groupPosition() == 0 ? 'S' : 's';
  char deleted = ' ';
  if (flags & flagInDeleted) deleted = 'd';
  else if (flags & flagDeleted) deleted = 'D';
  const std::uint32_t size = record.groupPosition() == 0 ? record.itemSize() : 0;
  // The line of "%c %c%c  %s %10.1lu  %s\n", put together directly in its
  // place: the report has one per item. Names end at their first NUL, as %s
  // ends them (the record's accessors stop there).
  const std::string_view physical = record.physicalName();
  const std::string_view logical = record.logicalName();
  char digits[16];
  const std::size_t width = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, size).ptr - digits);
  const std::size_t pad = width < 10 ? 10 - width : 0;
  const std::size_t start = out.size();
  out.resize(start + 6 + physical.size() + 1 + pad + width + 2 + logical.size() + 1);
  char* at = out.data() + start;
  at[0] = type;
  at[1] = ' ';
  at[2] = shared;
  at[3] = deleted;
  at[4] = ' ';
  at[5] = ' ';
  at += 6;
  std::memcpy(at, physical.data(), physical.size());
  at += physical.size();
  *at++ = ' ';
  std::memset(at, ' ', pad);
  at += pad;
  std::memcpy(at, digits, width);
  at += width;
  *at++ = ' ';
  *at++ = ' ';
  std::memcpy(at, logical.data(), logical.size());
  at += logical.size();
  *at = '\n';
}

namespace {

// Opens the day report, written aside and put in place when whole; one that
// cannot be created ends the run.
void openDayReport(platform::ReportWriter& report, const std::string& path) {
  if (!report.open(path, platform::FileAccess::ReadableByEveryone))
    runsupport::endOnOpenFailure(path, report.error());
}

void writeReportHeader(platform::ReportWriter& report, const InventoryRun& run, const std::string& dateText) {
  writeOrEnd(report, platform::formatText("%s v%s    Projects and Files for database %s      %s\n", kProgramWord,
                                          kProgramVersion, run.dataDirectory.c_str(), dateText.c_str()));
  writeOrEnd(report, "T SD  Physical Size-Bytes  Logical Name\n\n");
}

// Counts one item record into the totals; true when it has a line in the
// report (a deleted item only with -D).
bool countItem(const SPFRecord& record, bool listDeleted, Totals& t) {
  const std::uint16_t flags = record.itemFlags();
  const bool deleted = record.isDeleted();
  if (record.itemKind() == kKindProject) {
    if (deleted) {
      ++t.deletedProjects;
      t.deletedProjectBytes += record.itemSize();
      return listDeleted;
    }
    ++t.activeProjects;
    t.activeProjectBytes += record.itemSize();
    return true;
  }
  if (record.itemKind() != kKindFile) return false;
  const bool shared = (flags & flagShared) != 0;
  if (!deleted) {
    if (!shared || (flags & flagActiveRep)) {
      ++t.activeFiles;
      t.activeFileBytes += record.itemSize();
    }
    return true;
  }
  if (!shared || (flags & flagDeletedRep)) {
    ++t.deletedFiles;
    t.deletedFileBytes += record.itemSize();
  }
  return listDeleted;
}

// Goes through every item record of krt.dat in order: counts it, writes its
// line, and tells the console of every tenth of the way.
Totals listItems(InventoryRun& run, platform::ReportWriter& report, bool listDeleted) {
  std::ostream& console = *run.console;
  KrtDat& krt = run.krt;
  const std::uint32_t n = krt.projectRecords + krt.fileRecords;
  const std::uint32_t step = n / 10 + 1;
  unsigned percent = 0;
  Totals t;
  std::string line;
  std::uint64_t offset = getFirstSPFRecordOffset();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i % step == 0 && i > 0) {
      percent = static_cast<std::uint16_t>(percent + 10);
      console << platform::formatText("\n %d%% %s", static_cast<int>(percent), "done");
    }
    SPFRecord record = getSPFRecord(krt, offset);
    if (countItem(record, listDeleted, t)) {
      line.clear();
      appendReportLine(line, record);
      writeOrEnd(report, line);
    }
    offset += std::uint64_t{record.length()} + 8;
  }
  return t;
}

// Stores the item counts in krt.dat's header; the Summary takes them back
// from there.
void storeCountsInHeader(KrtDat& krt, Totals& t) {
  unsigned char* hdr = getHdrInfo(krt);
  putU32(hdr + krt::hdr::kActiveProjects, t.activeProjects);
  putU32(hdr + krt::hdr::kDeletedProjects, t.deletedProjects);
  putU32(hdr + krt::hdr::kActiveFiles, t.activeFiles);
  putU32(hdr + krt::hdr::kDeletedFiles, t.deletedFiles);
  t.activeProjects = getU32(hdr + krt::hdr::kActiveProjects);
  t.deletedProjects = getU32(hdr + krt::hdr::kDeletedProjects);
  t.activeFiles = getU32(hdr + krt::hdr::kActiveFiles);
  t.deletedFiles = getU32(hdr + krt::hdr::kDeletedFiles);
}

// The legend, the date and database, the Summary and the note on errors.
void writeReportFooter(platform::ReportWriter& report, const InventoryRun& run, const std::string& dateLine,
                       bool listDeleted, const Totals& t) {
  writeOrEnd(report, "\nP=Project");
  writeOrEnd(report, "\nF=File");
  writeOrEnd(report, "\n  S=Primary shared file");
  writeOrEnd(report, "\n  s=Secondary shared file");
  writeOrEnd(report, "\n   D=Primary deleted project or file (Vault Explorer Property | Deleted Items tab)");
  writeOrEnd(report, "\n   d=Secondary deleted (project or file within a primary deleted project).");
  std::string dashes;
  for (int k = 0; k < 11; ++k) dashes += "--------";
  writeOrEnd(report, "\n\n  --" + dashes + "\n");
  writeOrEnd(report, platform::formatText("\n  Date     : %s", dateLine.c_str()));
  writeOrEnd(report, platform::formatText("\n  Database : %s\n", run.dataDirectory.c_str()));
  writeOrEnd(report, platform::formatText("\n   %s", kSummaryHeader));
  for (const std::string& row : summaryRows(" ", listDeleted, t)) writeOrEnd(report, row);
  writeOrEnd(report, "\n\n  Shared files are included ONCE only in the Summary number and byte totals.\n");
  if (run.openFailureCount != 0)
    writeOrEnd(report, platform::formatText("\n   ERRORS were encountered. Check %s for details.",
                                            run.programLogName.c_str()));
}

// Appends the run's Summary rows, each followed by the data directory, to
// the totals file; a new totals file gets its column header first. The
// append is closed, not yet kept: the writer's end cuts it back unless it is
// committed.
void appendTotals(platform::ReportWriter& totals, const InventoryRun& run, const std::string& dateLine,
                  bool listDeleted, const Totals& t) {
  const std::string totalsPath = platform::joinPath(run.launchDirectory, kTotalsFileName);
  std::uint64_t existingSize = 0;
  const int exists = runsupport::getFileSize64(existingSize, totalsPath);
  if (!totals.openAppend(totalsPath, platform::FileAccess::ReadableByEveryone))
    runsupport::endOnOpenFailure(totalsPath, totals.error());
  std::string rows;
  if (exists == 0) rows += platform::formatText("\nDate-Time                 %s\n", kSummaryHeader);
  if (listDeleted) rows += "\n";
  for (const std::string& row : summaryRows(dateLine, listDeleted, t))
    rows += platform::formatText("%s  | %s", row.c_str(), run.dataDirectory.c_str());
  writeOrEnd(totals, rows);
  closeOrEnd(totals);
}

}  // namespace

void writePhysicalReport(InventoryRun& run, bool listDeleted, PassTwoFiles& files) {
  const std::string dateText = platform::dateText(platform::now());
  const std::string dateLine = dateText.substr(0, dateText.size() - 1);  // without its line end
  const std::string reportName = "physical." + dateText.substr(0, 3);

  platform::ReportWriter& report = files.dayReport;
  openDayReport(report, platform::joinPath(run.launchDirectory, reportName));
  writeReportHeader(report, run, dateText);
  Totals t = listItems(run, report, listDeleted);
  storeCountsInHeader(run.krt, t);
  writeReportFooter(report, run, dateLine, listDeleted, t);
  closeOrEnd(report);
  appendTotals(files.totals, run, dateLine, listDeleted, t);
}

// The day report goes first: one that cannot be put in place takes its
// totals rows back with it.
void PassTwoFiles::putInPlace() {
  commitOrEnd(dayReport);
  commitOrEnd(totals);
}

}  // namespace inventory
