#include "listingtools/reconcile.h"

#include <cinttypes>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/report.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace listingtools {

namespace {

constexpr const char* commandWord = kReconcileProgram.word;
constexpr const char* outputName = "reconcile.txt";
// Lines at the top of each input that are never examined: the tree report's
// header up to its blank lines, and the day report's title, its empty line
// and its column heading.
constexpr int kTreeReportSkippedLines = 10;
constexpr int kDayReportSkippedLines = 3;

void printUsage(std::ostream& out) {
  out << runner::usageHeader(kReconcileProgram, ":\n")
      << platform::formatText("\n %s TREECOUNT_OUTPUT_FILE PHYSICAL_OUTPUT_FILE", commandWord) << "\n Example:"
      << platform::formatText("\n %s treecount.txt physical.Tue\n", commandWord);
}

struct ProjectCountEntry {
  std::string path;   // as the line that first named the project has it
  bool inTree = false;
  std::int64_t treeCount = 0;
  bool inPhysical = false;
  std::int64_t physicalCount = 0;
};

// The projects of both reports, in the order they were first named, found by
// path without regard to the case of A to Z.
class ProjectTable {
 public:
  // The slot of the project, added when it is new; nothing when a new
  // project would not fit.
  std::optional<std::size_t> findOrAddProject(std::string_view path) {
    std::string key(path);
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto found = index_.find(key);
    if (found != index_.end()) return found->second;
    if (slots_.size() >= static_cast<std::size_t>(kReconcileTableLimit)) return std::nullopt;
    index_.emplace(std::move(key), slots_.size());
    slots_.push_back(ProjectCountEntry{std::string(path)});
    return slots_.size() - 1;
  }
  ProjectCountEntry& operator[](std::size_t slot) { return slots_[slot]; }
  const std::vector<ProjectCountEntry>& slots() const { return slots_; }

 private:
  std::vector<ProjectCountEntry> slots_;
  std::unordered_map<std::string, std::size_t> index_;
};

// A tree count holds at most the largest 32-bit count, so that no total of
// the table's counts can overflow.
constexpr std::int64_t kLargestTreeCount = std::numeric_limits<std::int32_t>::max();

std::string differenceLine(const ProjectCountEntry& entry) {
  return platform::formatText("\n%7.1" PRId64 "%c   %7.1" PRId64 "%c   %s", entry.treeCount, entry.inTree ? '<' : ' ',
                              entry.physicalCount, entry.inPhysical ? '<' : ' ', platform::shownName(entry.path).c_str());
}

// One run: the two inputs are read into the table, then the differences are
// written. A failure after reconcile.txt was created leaves it empty.
class Reconciliation {
 public:
  Reconciliation(std::ostream& out, platform::ReportWriter& report) : out_(out), report_(report) {}

  int readTreeReport(platform::LineReader& in, const std::string& name) {
    std::string line;
    std::int64_t lines = 0;
    while (in.next(line)) {
      if (++lines <= kTreeReportSkippedLines) continue;
      const std::optional<TreeReportProject> project = readTreeReportLine(line);
      if (!project) continue;
      ++treeProjects_;
      // A project line is complete only with its line end: a report cut off
      // in the middle of a line is not counted.
      if (!in.lineEnded()) {
        out_ << platform::formatText("\n ERROR Project Path [%s] not terminated with 0xa",
                                     platform::shownName(line).c_str());
        return kReconcileUnendedProject;
      }
      const auto slot = lookup(project->path);
      if (!slot) return kReconcileTableFull;
      table_[*slot].inTree = true;
      const std::string_view digits = project->countDigits;
      const std::int64_t count = platform::parseInt64(digits);
      if (count > kLargestTreeCount) {
        const std::string text(digits);
        out_ << platform::formatText("\nERROR File count [%s] too large in treecount file %s", text.c_str(),
                                     name.c_str());
        return kReconcileTreeReportFailed;
      }
      table_[*slot].treeCount = count;
    }
    if (in.failed()) {
      out_ << platform::formatText("\nERROR Unable to read treecount file %s", name.c_str());
      return kReconcileTreeReportFailed;
    }
    out_ << platform::formatText("\n %s processing complete : [%" PRId64 "] records read.", name.c_str(), lines);
    return kReconcileWritten;
  }

  // Item lines are "P" or "F" and a blank: the legend lines "P=Project" and
  // "F=File" are neither. File lines before the first project line belong
  // to no project and are passed over.
  int readDayReport(platform::LineReader& in, const std::string& name) {
    std::string line;
    std::int64_t lines = 0;
    std::optional<std::size_t> current;
    while (in.next(line)) {
      if (++lines <= kDayReportSkippedLines) continue;
      const DayReportLine item = readDayReportLine(line);
      if (item.item == DayReportItem::Project) {
        ++dayProjects_;
        current = lookup(item.path);
        if (!current) return kReconcileTableFull;
        table_[*current].inPhysical = true;
      } else if (item.item == DayReportItem::File && current) {
        ++table_[*current].physicalCount;
      }
    }
    if (in.failed()) {
      out_ << platform::formatText("\nERROR Unable to read physical.day file %s", name.c_str());
      return kReconcileDayReportFailed;
    }
    out_ << platform::formatText("\n %s processing complete : [%" PRId64 "] records read.", name.c_str(), lines);
    return kReconcileWritten;
  }

  void writeDifferences(const std::string& treeName, const std::string& dayName) {
    report_.write(platform::formatText("\n %s", platform::dateText(platform::now()).c_str()));
    report_.write(platform::formatText(" Difference between %s and %s file reports.", treeName.c_str(), dayName.c_str()));
    both("\n\n<-- File Counts -->  Project");
    both("\n  treecount   physical\n");
    std::int64_t treeFiles = 0;
    std::int64_t dayFiles = 0;
    std::int64_t treeDifferences = 0;
    std::int64_t dayDifferences = 0;
    for (const ProjectCountEntry& entry : table_.slots()) {
      treeFiles += entry.treeCount;
      dayFiles += entry.physicalCount;
      if (entry.inTree != entry.inPhysical || entry.treeCount != entry.physicalCount) {
        both(differenceLine(entry));
        treeDifferences += entry.treeCount;
        dayDifferences += entry.physicalCount;
      }
    }
    auto totals = [](const char* lead, std::int64_t tree, std::int64_t day, const char* what) {
      return platform::formatText("%s%7.1" PRId64 "    %7.1" PRId64 "    <--- Total %s", lead, tree, day, what);
    };
    both(totals("\n\n", treeDifferences, dayDifferences, "Files (Differences)"));
    both(totals("\n\n", treeFiles, dayFiles, "Files"));
    both(totals("\n", treeProjects_, dayProjects_, "Projects"));
  }

 private:
  std::optional<std::size_t> lookup(std::string_view path) {
    auto slot = table_.findOrAddProject(path);
    if (!slot) {
      out_ << platform::formatText("\nERROR Array limit [%d] exceeded at project [%s]\n", kReconcileTableLimit,
                                   platform::shownName(path).c_str());
    }
    return slot;
  }
  void both(const std::string& text) {
    report_.write(text);
    out_ << text;
  }

  std::ostream& out_;
  platform::ReportWriter& report_;
  ProjectTable table_;
  std::int64_t treeProjects_ = 0;
  std::int64_t dayProjects_ = 0;
};

}  // namespace

std::optional<TreeReportProject> readTreeReportLine(std::string_view line) {
  const std::size_t dollar = line.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  TreeReportProject project{line.substr(dollar), {}};
  const std::size_t first = line.find_first_of("0123456789");
  if (first == std::string_view::npos) return project;
  const std::size_t end = line.find_first_not_of("0123456789", first);
  if (end == std::string_view::npos || line.find(' ', end) == std::string_view::npos) return project;
  project.countDigits = line.substr(first, end - first);
  return project;
}

DayReportLine readDayReportLine(std::string_view line) {
  if (line.size() < 2 || line[1] != ' ') return {};
  if (line[0] == 'F') return {DayReportItem::File, {}};
  if (line[0] != 'P') return {};
  const std::size_t dollar = line.find('$');
  if (dollar == std::string_view::npos) return {};
  return {DayReportItem::Project, line.substr(dollar)};
}

int runReconcile(const std::vector<std::string>& args, std::ostream& out, std::ostream& /*err*/,
                 const std::string& /*workingDirectory*/) {
  if (args.size() != 2) {
    printUsage(out);
    return kReconcileUsage;
  }
  const std::string& treeName = args[0];
  const std::string& dayName = args[1];
  // An input under the report's own name would be emptied when the report
  // is created and replaced when it is put in place.
  for (const auto& [name, kind] : {std::pair{&treeName, "treecount"}, std::pair{&dayName, "physical.day"}}) {
    if (platform::isSameFile(*name, outputName)) {
      out << platform::formatText("\n ERROR The %s file %s is the output file %s; it is left as it is\n", kind,
                                  name->c_str(), outputName);
      return kReconcileOutputFailed;
    }
  }

  platform::LineReader tree;
  if (!tree.open(treeName)) {
    out << platform::formatText("\nERROR Unable to open treecount file %s", treeName.c_str());
    return kReconcileTreeReportFailed;
  }
  platform::LineReader day;
  if (!day.open(dayName)) {
    out << platform::formatText("\nERROR Unable to open physical.day file %s", dayName.c_str());
    return kReconcileDayReportFailed;
  }
  out << platform::formatText("\n Opening output file %s", outputName);
  platform::ReportWriter report;
  if (!report.open(outputName)) {
    out << platform::formatText("\n ERROR Unable to open output file %s", outputName);
    return kReconcileOutputFailed;
  }

  Reconciliation run(out, report);
  int code = run.readTreeReport(tree, treeName);
  if (code == kReconcileWritten) code = run.readDayReport(day, dayName);
  if (code != kReconcileWritten) {
    // The report of this run stays empty; an earlier one is not left behind.
    report.discard();
    if (!report.open(outputName) || !report.commit()) report.discardAndRemoveEarlier();
    return code;
  }
  run.writeDifferences(treeName, dayName);
  if (!report.commit()) {
    out << platform::formatText("\n ERROR Unable to write output file %s", outputName);
    report.discardAndRemoveEarlier();
    return kReconcileOutputFailed;
  }
  return kReconcileWritten;
}

}  // namespace listingtools
