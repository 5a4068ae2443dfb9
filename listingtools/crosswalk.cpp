#include "listingtools/crosswalk.h"

#include <ctime>

#include "platform/report.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace listingtools {

namespace {

constexpr const char* commandWord = kCrosswalkProgram.word;
constexpr const char* inputName = "physical.txt";
constexpr const char* totalsName = "physical.tot";
// The physical name and the character before it end every item line.
constexpr std::size_t kPhysicalWidth = 8;
constexpr std::size_t kItemTail = kPhysicalWidth + 1;

void printUsage(std::ostream& out) {
  out << runner::usageHeader(kCrosswalkProgram, ":\n")
      << platform::formatText("\n %s   (--- No parameters required---)\n", commandWord);
}

// The parse of one listing: the pairs of lines and blocks of the physical
// listing, each item handed on as it is read.
class PhysicalListing {
 public:
  PhysicalListing(const std::function<bool(std::string&)>& nextLine,
                  const std::function<void(const PhysicalItem&)>& onItem,
                  const std::function<void(int, const char*)>& onSkipped)
      : nextLine_(nextLine), onItem_(onItem), onSkipped_(onSkipped) {}

  void read() {
    std::string a;
    std::string b;
    for (;;) {
      if (!next(a)) return;
      // An empty line separates blocks; a run of them is passed over.
      if (a.empty()) {
        if (!next(a)) return;
        while (a.empty()) {
          onSkipped_(lineNumber_, "a second empty line in a row");
          if (!next(a)) return;
        }
      }
      const int lineA = lineNumber_;
      if (!next(b)) {
        fileLine(a, lineA);
        return;
      }
      if (!b.empty() && b[0] == '$') {
        projectPair(a, lineA, b);
      } else if (b.empty()) {
        fileLine(a, lineA);
      } else {
        fileLine(a, lineA);
        fileLine(b, lineNumber_);
      }
    }
  }

 private:
  bool next(std::string& line) {
    if (!nextLine_(line)) return false;
    ++lineNumber_;
    return true;
  }

  void projectPair(const std::string& a, int lineA, const std::string& header) {
    // The header names the project up to its first ":"; a header without
    // one names it whole.
    project_ = header.substr(0, header.find(':'));
    haveProject_ = true;
    if (a.size() < kItemTail) {
      onSkipped_(lineA, "too short to hold a physical name");
      return;
    }
    onItem_(PhysicalItem{true, a.substr(a.size() - kPhysicalWidth), project_});
  }

  void fileLine(const std::string& line, int number) {
    if (line.size() < kItemTail) {
      onSkipped_(number, "too short to hold a file name and a physical name");
      return;
    }
    if (!haveProject_) {
      onSkipped_(number, "a file before the first project");
      return;
    }
    // The root project's path already ends with its "/".
    const char* separator = !project_.empty() && project_.back() == '/' ? "" : "/";
    onItem_(PhysicalItem{false, line.substr(line.size() - kPhysicalWidth),
                         project_ + separator + line.substr(0, line.size() - kItemTail)});
  }

  const std::function<bool(std::string&)>& nextLine_;
  const std::function<void(const PhysicalItem&)>& onItem_;
  const std::function<void(int, const char*)>& onSkipped_;
  std::string project_;
  bool haveProject_ = false;
  int lineNumber_ = 0;
};

// The conversion of one listing: P and F lines go to the console and the
// day report alike; warnings about lines that cannot be taken apart go to
// the console only.
class Concordance {
 public:
  Concordance(std::ostream& out, platform::ReportWriter& report) : out_(out), report_(report) {}

  void convert(platform::LineReader& in) {
    readPhysicalListing([&in](std::string& line) { return in.next(line); },
                        [this](const PhysicalItem& item) { add(item); },
                        [this](int line, const char* why) { warn(line, why); });
  }

  int files() const { return files_; }
  int projects() const { return projects_; }

  void flushEcho() {
    if (echo_.empty()) return;
    out_ << echo_;
    report_.write(echo_);
    echo_.clear();
  }

 private:
  void warn(int line, const char* why) {
    flushEcho();
    // A line of its own, like the item lines it stands between.
    out_ << platform::formatText(" WARNING Line %d of %s skipped: %s\n", line, inputName, why);
  }

  void add(const PhysicalItem& item) {
    // A control character in a name shows as "?", as the inventory's day
    // report shows it.
    const std::size_t start = echo_.size();
    echo_.append(item.project ? "P  " : "F  ").append(item.physical).append("   ").append(item.path);
    platform::maskControlCharacters(echo_, start);
    echo_ += '\n';
    ++(item.project ? projects_ : files_);
    if (echo_.size() >= (1 << 16)) flushEcho();
  }

  std::ostream& out_;
  platform::ReportWriter& report_;
  std::string echo_;
  int files_ = 0;
  int projects_ = 0;
};

}  // namespace

void readPhysicalListing(const std::function<bool(std::string&)>& nextLine,
                         const std::function<void(const PhysicalItem&)>& onItem,
                         const std::function<void(int, const char*)>& onSkipped) {
  PhysicalListing(nextLine, onItem, onSkipped).read();
}

int runCrosswalk(const std::vector<std::string>& args, std::ostream& out, std::ostream& /*err*/,
                 const std::string& /*workingDirectory*/) {
  if (!args.empty()) {
    printUsage(out);
    return kCrosswalkUsage;
  }

  const std::string startDate = platform::dateText(platform::now());
  const std::string reportName = "physical." + startDate.substr(0, 3);
  int code = kCrosswalkConverted;

  platform::ReportWriter report;
  // Messages of a failed open go to the console and, once it is open, to the
  // day report, so that the report of this weekday tells of the failure.
  auto writeLine = [&](const std::string& text) {
    out << text;
    if (report.isOpen()) report.write(text);
  };
  if (!report.open(reportName)) {
    out << platform::formatText("\n ERROR Unable to open output file %s for writing", reportName.c_str());
    code = kCrosswalkReportFailed;
  }
  platform::LineReader in;
  if (!in.open(inputName)) {
    writeLine(platform::formatText("\n ERROR Unable to open input file %s for read", inputName));
    writeLine("\n You must first run at the command prompt");
    writeLine("\n ss physical $/ -r -ophysical.txt");
    writeLine("\n to generate phusical.txt\n");
    code = kCrosswalkInputFailed;
  }
  platform::ReportWriter totals;
  if (!totals.openAppend(totalsName)) {
    writeLine(platform::formatText("\n ERROR Unable to open totals file %s for appending", totalsName));
    code = kCrosswalkTotalsFailed;
  }
  if (code != kCrosswalkConverted) {
    if (report.isOpen() && !report.commit())
      out << platform::formatText("\n ERROR Unable to write output file %s", reportName.c_str());
    return code;
  }

  report.write(platform::formatText("Vault Physical File to Project Concordance        %s\n", startDate.c_str()));
  report.write("T  Physical  Project Name\n\n");

  Concordance concordance(out, report);
  concordance.convert(in);
  concordance.flushEcho();
  const bool readFailed = in.failed();
  in.close();
  if (readFailed) {
    out << platform::formatText("\n ERROR Unable to read input file %s", inputName);
    report.discard();
    return kCrosswalkInputFailed;
  }

  std::string endDate = platform::dateText(platform::now());
  endDate.pop_back();
  const int files = concordance.files();
  const int projects = concordance.projects();
  out << platform::formatText("\n\n%7.1d Files  %d Projects\n", files, projects);

  const std::string totalsLine =
      platform::formatText("\n %s %7.1d Files  %d Projects %d  Total", endDate.c_str(), files, projects, files + projects);
  report.write(totalsLine + "\n");
  report.write(platform::formatText("\n%s", "\n[End Report]"));
  if (!report.commit()) {
    out << platform::formatText("\n ERROR Unable to write output file %s", reportName.c_str());
    return kCrosswalkReportFailed;
  }
  if (!totals.write(totalsLine) || !totals.commit()) {
    out << platform::formatText("\n ERROR Unable to append to totals file %s", totalsName);
    return kCrosswalkTotalsFailed;
  }
  return kCrosswalkConverted;
}

}  // namespace listingtools
