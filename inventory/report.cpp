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
#include "platform/text.h"
#include "runsupport/runsupport.h"

namespace inventory {

namespace {

constexpr const char* kSummaryHeader =
    "Summary |    Files  Projects     Total  |   Files-Bytes   Projects-Bytes      Total-Bytes";
constexpr const char* kTotalsFileName = "physical.tot";
// The day report is gathered and written in pieces of about this size.
constexpr std::size_t kWritePiece = 256 * 1024;

// The text files of pass 2 end the run as the descriptor-level helpers end
// it: 42 when one cannot be opened, 43 when a write or the close fails.
[[noreturn]] void openFailed(const std::string& path) {
  const char* reason = runsupport::errnoText(platform::windowsErrnoNumber(platform::lastError()));
  runsupport::abnormalEnd("_openFile()", platform::formatText("ERROR : Unable to open [%s] %s", path.c_str(), reason),
                          42);
}

[[noreturn]] void writeFailed(std::size_t count, const std::string& path) {
  runsupport::abnormalEnd("_writeFile()",
                          platform::formatText("ERROR : writing %lu bytes to [%s].", static_cast<unsigned long>(count),
                                               path.c_str()),
                          43);
}

[[noreturn]] void closeFailed(const std::string& path) {
  const char* reason = runsupport::errnoText(platform::windowsErrnoNumber(platform::lastError()));
  runsupport::abnormalEnd("_closeFile()",
                          platform::formatText("ERROR : Unable to close [%s] %s", path.c_str(), reason), 43);
}

// A text file of pass 2, gathered and written in large pieces: the day
// report through a ReportWriter (written aside, put in place when whole),
// the totals file through an appending TextWriter (cut back when an append
// fails). What is gathered has its line ends made CR LF already, as the
// text file would write them, so a piece goes out without another copy.
template <typename Writer>
struct ReportFile {
  Writer writer;
  std::string path;
  std::string pending;
  std::size_t carriageReturns = 0;   // added to `pending`'s line ends

  void write(std::string_view text) {
    const std::size_t start = pending.size();
    pending.append(text);
    endLinesFrom(pending, start);
    if (pending.size() >= kWritePiece) flush();
  }
  // Makes every "\n" of `pending` from `start` on a "\r\n".
  void endLinesFrom(std::string& text, std::size_t start) {
    const std::size_t end = text.size();
    const void* found = std::memchr(text.data() + start, '\n', end - start);
    if (found == nullptr) return;
    const auto first = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    if (first == end - 1) {
      // The usual case: one line end, at the end.
      text.back() = '\r';
      text += '\n';
      ++carriageReturns;
      return;
    }
    const std::string rest = text.substr(first);
    text.resize(first);
    for (const char c : rest) {
      if (c == '\n') {
        text += '\r';
        ++carriageReturns;
      }
      text += c;
    }
  }
  void flush() {
    if (pending.empty()) return;
    // A failed write names the bytes it was given, before their line ends
    // became CR LF.
    if (!writer.writeAsIs(pending)) writeFailed(pending.size() - carriageReturns, path);
    pending.clear();
    carriageReturns = 0;
  }
};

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

void writePhysicalReport(InventoryRun& run, bool listDeleted) {
  std::ostream& console = *run.console;
  const std::string dateText = platform::dateText(platform::now());
  const std::string dateLine = dateText.substr(0, dateText.size() - 1);  // without its line end
  const std::string reportName = "physical." + dateText.substr(0, 3);

  ReportFile<platform::ReportWriter> report;
  report.path = platform::joinPath(run.launchDirectory, reportName);
  // A directory under the report's name could never be replaced by it.
  if (const std::optional<platform::FileInfo> existing = platform::pathInfo(report.path);
      existing && existing->isDirectory) {
    platform::setLastError(platform::err::accessDenied);
    openFailed(report.path);
  }
  if (!report.writer.open(report.path, platform::FileAccess::ReadableByEveryone)) openFailed(report.path);
  report.write(platform::formatText("%s v%s    Projects and Files for database %s      %s\n",
                                    kProgramWord, kProgramVersion,
                                    run.dataDirectory.c_str(), dateText.c_str()));
  report.write("T SD  Physical Size-Bytes  Logical Name\n\n");

  KrtDat& krt = run.krt;
  const std::uint32_t n = krt.projectRecords + krt.fileRecords;
  const std::uint32_t step = n / 10 + 1;
  unsigned percent = 0;
  Totals t;
  std::uint64_t offset = getFirstSPFRecordOffset();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i % step == 0 && i > 0) {
      percent = static_cast<std::uint16_t>(percent + 10);
      console << platform::formatText("\n %d%% %s", static_cast<int>(percent), "done");
    }
    SPFRecord record = getSPFRecord(krt, offset);
    const std::uint16_t flags = record.itemFlags();
    const bool deleted = record.isDeleted();
    bool listed = false;
    if (record.itemKind() == kKindProject) {
      if (deleted) {
        ++t.deletedProjects;
        t.deletedProjectBytes += record.itemSize();
        listed = listDeleted;
      } else {
        ++t.activeProjects;
        t.activeProjectBytes += record.itemSize();
        listed = true;
      }
    } else if (record.itemKind() == kKindFile) {
      const bool shared = (flags & flagShared) != 0;
      if (!deleted) {
        if (!shared || (flags & flagActiveRep)) {
          ++t.activeFiles;
          t.activeFileBytes += record.itemSize();
        }
        listed = true;
      } else {
        if (!shared || (flags & flagDeletedRep)) {
          ++t.deletedFiles;
          t.deletedFileBytes += record.itemSize();
        }
        listed = listDeleted;
      }
    }
    if (listed) {
      const std::size_t start = report.pending.size();
      appendReportLine(report.pending, record);
      report.endLinesFrom(report.pending, start);
      if (report.pending.size() >= kWritePiece) report.flush();
    }
    offset += std::uint64_t{record.length()} + 8;
  }

  unsigned char* hdr = getHdrInfo(krt);
  putU32(hdr + krt::hdr::kActiveProjects, t.activeProjects);
  putU32(hdr + krt::hdr::kDeletedProjects, t.deletedProjects);
  putU32(hdr + krt::hdr::kActiveFiles, t.activeFiles);
  putU32(hdr + krt::hdr::kDeletedFiles, t.deletedFiles);
  // The Summary takes its counts back from the header.
  t.activeProjects = getU32(hdr + krt::hdr::kActiveProjects);
  t.deletedProjects = getU32(hdr + krt::hdr::kDeletedProjects);
  t.activeFiles = getU32(hdr + krt::hdr::kActiveFiles);
  t.deletedFiles = getU32(hdr + krt::hdr::kDeletedFiles);

  report.write("\nP=Project");
  report.write("\nF=File");
  report.write("\n  S=Primary shared file");
  report.write("\n  s=Secondary shared file");
  report.write("\n   D=Primary deleted project or file (Vault Explorer Property | Deleted Items tab)");
  report.write("\n   d=Secondary deleted (project or file within a primary deleted project).");
  std::string dashes;
  for (int k = 0; k < 11; ++k) dashes += "--------";
  report.write("\n\n  --" + dashes + "\n");
  report.write(platform::formatText("\n  Date     : %s", dateLine.c_str()));
  report.write(platform::formatText("\n  Database : %s\n", run.dataDirectory.c_str()));
  report.write(platform::formatText("\n   %s", kSummaryHeader));
  for (const std::string& row : summaryRows(" ", listDeleted, t)) report.write(row);
  report.write("\n\n  Shared files are included ONCE only in the Summary number and byte totals.\n");
  if (run.openFailureCount != 0)
    report.write(platform::formatText("\n   ERRORS were encountered. Check %s for details.",
                                      run.programLogName.c_str()));
  report.flush();
  if (!report.writer.commit()) closeFailed(report.path);

  // The totals file gets its column header only when it is new.
  const std::string totalsPath = platform::joinPath(run.launchDirectory, kTotalsFileName);
  std::uint64_t existingSize = 0;
  const int exists = runsupport::getFileSize64(existingSize, totalsPath);
  ReportFile<platform::TextWriter> totals;
  totals.path = totalsPath;
  if (!totals.writer.open(totals.path, true, platform::FileAccess::ReadableByEveryone)) openFailed(totals.path);
  std::string rows;
  if (exists == 0) rows += platform::formatText("\nDate-Time                 %s\n", kSummaryHeader);
  if (listDeleted) rows += "\n";
  // Each row goes out followed by the data directory.
  for (const std::string& row : summaryRows(dateLine, listDeleted, t))
    rows += platform::formatText("%s  | %s", row.c_str(), run.dataDirectory.c_str());
  totals.write(rows);
  totals.flush();
  if (!totals.writer.close()) closeFailed(totals.path);
}

}  // namespace inventory
