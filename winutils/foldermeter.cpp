#include "winutils/foldermeter.h"

#include <cinttypes>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dirsearch.h"
#include "platform/file.h"
#include "platform/report.h"
#include "platform/subdirectory.h"
#include "platform/text.h"
#include "winutils/lasterror.h"

namespace winutils {

namespace {

constexpr const char* commandWord = kFoldermeterProgram.word;
constexpr const char* versionText = kFoldermeterProgram.version;
constexpr const char* reportFileName = "foldermeter.txt";
constexpr std::int64_t bytesPerMegabyte = std::int64_t{1} << 20;

// The state of one measurement, shared by every level of the walk.
struct DirWalkContext {
  int recursion = 0;
  int subdirectoriesSeen = 0;
  std::int32_t fileCount = 0;
  std::uint64_t byteTotal = 0;
  platform::DirectoryEntry findData;
  // The directory being measured, as the report names it (the first
  // argument, then "/" and each subdirectory's name), and one report line
  // per directory that could not be listed or entered.
  std::string directory;
  std::vector<std::string> failures;
};

// A directory whose files could not be counted: the total is then no
// measurement, and the report says which directory and why.
void noteFailure(DirWalkContext& context, const char* what, const std::string& directory) {
  // The path holds the names of the directories walked: each control
  // character in one is shown as "?", so the line stays one line.
  context.failures.push_back(platform::formatText("\nUnable to %s directory [%s]. Err=[%s]", what,
                                                  platform::shownName(directory).c_str(),
                                                  formatLastError("measureDirectory").c_str()));
}

void printUsage(std::ostream& out, platform::ReportWriter& report) {
  const std::string syntax = runner::usageHeader(kFoldermeterProgram, " :");
  const std::string line = platform::formatText(
      " %s FullyQualifiedDirectoryPath ThresholdSize(MB) {-r Optional recursion}\n", commandWord);
  out << syntax << '\n' << line << '\n';
  report.write(syntax);
  report.write(line);
  report.commit();
}

// Counts the files of the current directory and, with recursion, of every
// subdirectory below it whose name does not begin with ".". Every entry
// without the directory kind is a file here: a symbolic link is not followed
// and counts with size 0.
void measureDirectory(DirWalkContext& context) {
  {
    platform::DirectorySearch search = platform::DirectorySearch::open(".");
    if (!search.isOpen()) {
      noteFailure(context, "list", context.directory);
      return;
    }
    platform::DirectoryEntry entry;
    while (search.next(entry)) {
      if (entry.kind == platform::EntryKind::Directory) continue;
      ++context.fileCount;
      context.byteTotal += entry.size;
    }
  }
  if (context.recursion == 0) return;

  // The way back up after each subdirectory: this directory by its full
  // path, so the walk keeps its place even if a subdirectory is moved away
  // while it is being measured.
  const std::optional<std::string> here = platform::currentDirectory();
  platform::DirectorySearch search = platform::findFirstSubdirectory(".", context.findData);
  for (bool found = search.isOpen(); found; found = platform::findNextSubdirectory(search, context.findData)) {
    context.subdirectoriesSeen = 1;
    const std::size_t directoryLength = context.directory.size();
    context.directory += platform::pathSeparator();
    context.directory += context.findData.name;
    // A subdirectory that cannot be entered is passed over (measuring on
    // would count this directory a second time) and reported.
    if (!platform::changeDirectory(context.findData.name)) {
      noteFailure(context, "enter", context.directory);
      context.directory.resize(directoryLength);
      continue;
    }
    measureDirectory(context);
    context.directory.resize(directoryLength);
    if (!(here && platform::changeDirectory(*here))) platform::changeDirectory("..");
  }
}

std::string writeSizeReport(const DirWalkContext& context, const std::string& directory, std::int32_t threshold,
                            bool over) {
  const char* description = context.recursion == 0        ? "Excluding any sub-directories, directory"
                            : context.subdirectoriesSeen != 0 ? "Including it's sub-directories, directory"
                                                              : "The stand-alone directory";
  const std::uint64_t wholeMegabytes = context.byteTotal / static_cast<std::uint64_t>(bytesPerMegabyte);
  return platform::formatText(
      "\n%s %s contains %ld files totalling: %.2f GB %" PRIu64 " MB %" PRIu64 " bytes and is %s the %d MB threshold.",
      description, directory.c_str(), static_cast<long>(context.fileCount),
      static_cast<double>(wholeMegabytes) / 1024.0, wholeMegabytes, context.byteTotal, over ? "OVER" : "under",
      static_cast<int>(threshold));
}

}  // namespace

int runFoldermeter(const std::vector<std::string>& args, std::ostream& out, std::ostream& /*err*/,
                   const std::string& /*workingDirectory*/) {
  platform::ReportWriter report;
  if (!report.open(reportFileName)) return kFoldermeterOverOrFailed;
  report.write(platform::formatText("\n%s disk space monitor V%s", commandWord, versionText));

  if (args.size() < 2) {
    printUsage(out, report);
    return kFoldermeterOverOrFailed;
  }
  const std::int32_t threshold = platform::parseLong(args[1]);
  DirWalkContext context;
  if (args.size() == 3) {
    const std::string& recursionSwitch = args[2];
    if (recursionSwitch.size() < 2 || (recursionSwitch[1] != 'r' && recursionSwitch[1] != 'R')) {
      printUsage(out, report);
      return kFoldermeterOverOrFailed;
    }
    context.recursion = 1;
  }

  // The walk changes the current directory as it goes; the runner gives the
  // working directory back when the run ends.
  const std::string& directory = args[0];
  if (!platform::changeDirectory(directory)) {
    const std::string errorText = formatLastError("Main");
    report.write(platform::formatText("\nUnable to set current working directory to [%s]. Err=[%s]\n",
                                      directory.c_str(), errorText.c_str()));
    report.commit();
    return kFoldermeterOverOrFailed;
  }

  context.directory = directory;
  measureDirectory(context);

  // Equality is OVER, and so is every total against a threshold of 0 or less.
  const std::int64_t limit = static_cast<std::int64_t>(threshold) * bytesPerMegabyte;
  const bool over = limit <= 0 || context.byteTotal >= static_cast<std::uint64_t>(limit);
  report.write(writeSizeReport(context, directory, threshold, over));
  for (const std::string& failure : context.failures) report.write(failure);
  report.write("\n");
  // A report that was not written in full, or a total that misses a
  // directory, is never an all-clear.
  if (!report.commit()) return kFoldermeterOverOrFailed;
  return over || !context.failures.empty() ? kFoldermeterOverOrFailed : kFoldermeterUnder;
}

}  // namespace winutils
