#include "journalreports/scratchcheck.h"

#include <optional>

#include "platform/dirsearch.h"
#include "platform/file.h"
#include "platform/report.h"
#include "platform/subdirectory.h"
#include "platform/text.h"

namespace journalreports {

namespace {

constexpr const char* commandWord = kScratchcheckProgram.word;
constexpr const char* reportFileName = "scratchcheck.log";
constexpr const char* goodUserText = "<- Good user with a Temp_Path entry.";
constexpr const char* noTempPathText = "Uss server temp space!";

void printUsage(std::ostream& out) {
  out << runner::usageHeader(kScratchcheckProgram, ":")
      << platform::formatText("\n %s <PathToVaultServerApplicationDirectory>", commandWord) << "\n\n Example:"
      << platform::formatText("\n %s \"c:\\Program Files\\Vault\"\n", commandWord);
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool readIniLine(IniReading& reading, const std::string& upperName, const std::string& line) {
  if (!reading.displayName) {
    if (std::size_t at = line.find(upperName); at != std::string::npos) {
      std::size_t end = at;
      while (end < line.size() && isLetter(line[end])) ++end;
      reading.displayName = platform::lowerCase(std::string_view(line).substr(at, end - at));
    }
  }
  if (line.find("Temp_Path") != std::string::npos) reading.tempPath = true;
  return reading.tempPath;
}

namespace {

// Checks one user's folder. Writes its report line and hands back the
// console line; true when ss.ini holds a Temp_Path line.
bool checkUserTempPath(const std::string& folder, platform::ReportWriter& report, std::string& consoleLine) {
  consoleLine.clear();
  const std::string iniPath = platform::databaseFilePath(folder, "ss.ini");
  // Only a plain file is read: a FIFO or device that a user leaves in a
  // folder must not hold the walk up.
  platform::LineReader ini;
  if (!ini.attach(platform::File::open(iniPath, platform::OpenMode::ReadDatabaseFile))) {
    report.write(platform::formatText("\n ERROR - Open failed. File %s", platform::shownName(iniPath).c_str()));
    return false;
  }
  // The display name is the user's name as ss.ini spells it in capitals: the
  // folder name and the letters that follow it there, in lower case.
  const std::string upperName = platform::upperCase(folder);
  IniReading reading;
  std::string line;
  while (ini.next(line))
    if (readIniLine(reading, upperName, line)) break;
  const bool tempPath = reading.tempPath;
  const bool fromFile = reading.displayName.has_value();
  // A folder name is shown with each control character as "?".
  const std::string name = platform::shownName(fromFile ? *reading.displayName : platform::lowerCase(folder));
  if (tempPath) {
    consoleLine = platform::formatText(" %-20s %s", name.c_str(), goodUserText);
    report.write("\n " + consoleLine);
  } else if (fromFile || name.size() < 8) {
    report.write(platform::formatText("\n %-20s %s", name.c_str(), noTempPathText));
    consoleLine = name;
  } else {
    consoleLine = platform::formatText(" %-20s %s", name.c_str(), noTempPathText);
    report.write("\n " + consoleLine);
  }
  return tempPath;
}

// A user folder of the current directory: a subdirectory whose name does
// not begin with ".", or a link to a directory under such a name (visited
// like a folder; the walk never goes below the users directory's entries).
bool isUserFolder(const platform::DirectoryEntry& entry) {
  if (platform::isSubdirectoryEntry(entry)) return true;
  return entry.kind == platform::EntryKind::Symlink && !entry.name.empty() && entry.name[0] != '.' &&
         platform::isDirectory(entry.name);
}

}  // namespace

int runScratchcheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& /*err*/,
                    const std::string& workingDirectory) {
  if (args.empty() || runner::isSlashUsageRequest(args[0])) {
    printUsage(out);
    return kScratchcheckDone;
  }
  const std::string& serverDirectory = args[0];
  const std::string savedDirectory = platform::currentDirectory().value_or(workingDirectory);

  const std::string userFilePath =
      platform::databaseFilePath(platform::databaseFilePath(serverDirectory, "data"), "um.dat");
  platform::File userFile = platform::File::open(userFilePath, platform::OpenMode::ReadDatabaseFile);
  if (!userFile.isOpen()) {
    out << platform::formatText("\n ERROR : Unable to open %s", userFilePath.c_str());
    return kScratchcheckFailed;
  }

  // The report, when it could be created: it is put in place only when
  // every write of it succeeded.
  platform::ReportWriter report;
  // A report that cannot be created is not said to be written: the run goes
  // on, and the end names the failure in place of the report's line.
  const bool reportOpened = report.open(reportFileName);
  int exitCode = kScratchcheckDone;

  // The walk visits the folders of the users directory only: when it cannot
  // be entered, no folder is visited.
  const std::string usersDirectory = platform::databaseFilePath(serverDirectory, "users");
  if (!platform::changeDirectory(usersDirectory)) {
    out << platform::formatText("Unable to set current working directory to [%s]", usersDirectory.c_str());
    exitCode = kScratchcheckFailed;
  } else {
    platform::DirectoryEntry entry;
    platform::DirectorySearch search = platform::DirectorySearch::open(".");
    // A users directory that can be entered but not listed (no read right,
    // no descriptor free) hides every user: it fails the run as one that
    // cannot be entered does, never as a directory without users.
    if (!search.isOpen()) {
      out << platform::formatText("Unable to list directory [%s]", usersDirectory.c_str());
      exitCode = kScratchcheckFailed;
    }
    std::string consoleLine;
    while (search.next(entry)) {
      if (!isUserFolder(entry) || entry.name.compare(0, 5, "admin") == 0) continue;
      if (!checkUserTempPath(entry.name, report, consoleLine)) out << "\n " << consoleLine;
    }
    search.close();
    platform::changeDirectory(savedDirectory);
  }
  userFile.close();

  const std::string trailer[] = {
      platform::formatText("\n\n %s", "Note : logonid's may be truncated to eight chars."),
      platform::formatText("\n Report has been output to %s", reportFileName),
      platform::formatText("\n %s completed\n", commandWord),
  };
  constexpr std::size_t reportLine = 1;
  for (std::size_t i = 0; i < std::size(trailer); ++i) {
    report.write("\n" + trailer[i]);
    if (reportOpened || i != reportLine) out << trailer[i];
  }
  if (!report.commit()) {
    out << platform::formatText("\n ERROR : Unable to write %s\n", reportFileName);
    exitCode = kScratchcheckFailed;
  }
  return exitCode;
}

}  // namespace journalreports
