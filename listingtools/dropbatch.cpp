#include "listingtools/dropbatch.h"

#include "clientbatch/batchtext.h"
#include "clientbatch/clientbatch.h"
#include "platform/path.h"
#include "platform/report.h"
#include "platform/text.h"

namespace listingtools {

namespace {

constexpr const char* commandWord = kDropbatchProgram.word;
constexpr const char* batchName = "ssdel.bar";
constexpr const char* resultsName = "results.txt";
// The list an administrator names is tried every 5 seconds until it can be
// opened.
constexpr clientbatch::WaitSettings listWait{};

void printUsage(std::ostream& out) {
  out << runner::usageHeader(kDropbatchProgram, ":")
      << platform::formatText("\n %s InputFileName", commandWord)
      << "\n\n The input file is a list of of fully qualified"
      << "\n Vault tree project file names, one per line."
      << "\n\n The input file MUST be reverse sorted to ensure"
      << "\n that child directories list before their parents"
      << "\n in order to avoid unexpected results!"
      << platform::formatText("\n\n The output file is : %s\n", batchName);
}

}  // namespace

ListLine readDeleteListLine(std::string_view line) {
  if (line.empty()) return {};
  const bool safe = clientbatch::isBatchSafe(line, clientbatch::RefusedControls::All);
  return {safe ? ListLineKind::Path : ListLineKind::Refused, line};
}

std::string deleteBlock(std::string_view path, int block) {
  const std::string quoted = clientbatch::quotedCommandText(path);
  const std::string echoed = clientbatch::unquotedCommandText(path);
  const std::string label = std::to_string(block);
  const std::string next = std::to_string(block + 1);
  std::string text;
  text += platform::formatText("\necho . >> %s", resultsName);
  text += platform::formatText("\nss delete \"%s\" -I- \"-O&%s\"", quoted.c_str(), resultsName);
  text += "\nif errorlevel 100 goto " + label + "100";
  text += "\nif errorlevel 1 goto " + label + "1";
  text += "\necho - deleted " + echoed;
  text += "\ngoto " + next;
  text += "\n:" + label + "100";
  text += platform::formatText("\necho - Err 100 %s >> %s", echoed.c_str(), resultsName);
  text += "\ngoto " + next;
  text += "\n:" + label + "1";
  text += platform::formatText("\necho - Err 1   %s >> %s", echoed.c_str(), resultsName);
  text += "\n\n:" + next;
  return text;
}

int runDropbatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& /*workingDirectory*/) {
  // The help words are wipebatch's; like no argument at all, they touch
  // nothing.
  if (args.empty() || runner::isHelpWord(args[0])) {
    printUsage(out);
    return kDropbatchFailed;
  }
  const std::string& listName = args[0];
  // A list no file can be named as would be waited for without end.
  if (!platform::canNameAFile(listName)) {
    out << platform::formatText("\nERROR The input file %s cannot exist: a file name holds no \"?\" or \"*\"\n",
                                platform::shownName(listName).c_str());
    return kDropbatchFailed;
  }
  // The batch of an earlier run is removed below: a list under its name
  // would go with it.
  if (platform::isSameFile(listName, batchName)) {
    out << platform::formatText("\nERROR The input file %s is the command file %s; it is left as it is\n",
                                listName.c_str(), batchName);
    return kDropbatchFailed;
  }

  out << platform::formatText("\nGenerating %s", batchName);
  platform::ReportWriter batch;
  if (!batch.open(batchName)) {
    out << platform::formatText("\nERROR Unable to generate command file %s", batchName);
    return kDropbatchFailed;
  }
  // The batch of an earlier run goes now: while this run waits, and after a
  // run that is stopped or fails, there is no ssdel.bar to take for its batch.
  platform::removeEarlierOutput(batchName);

  // The list is waited for as a client's work file, though nothing is
  // started: every 5 seconds a "." and an attempt to open it, with no limit.
  out << "\nWaiting for Vault";
  auto listUnreadable = [&] {
    out << platform::formatText("\nERROR Unable to read input file %s\n", listName.c_str());
    batch.discard();
    return kDropbatchFailed;
  };
  platform::LineReader list;
  // A list that is not a regular file (a pipe, a device) is refused at its
  // open: it is never waited on or read.
  if (!list.attach(clientbatch::waitForWorkFile(listName, listWait, out, err, nullptr)))
    return listUnreadable();
  out << platform::formatText("\nWriting batch file %s\n\n", batchName);

  // Empty lines are passed over; blocks are numbered without them, so every
  // block still begins at the label that ends the one before.
  std::string line;
  int lineNumber = 0;
  int blocks = 0;
  while (list.next(line)) {
    ++lineNumber;
    const ListLine item = readDeleteListLine(line);
    if (item.kind == ListLineKind::Skipped) continue;
    if (item.kind == ListLineKind::Refused) {
      out << clientbatch::unsafePathMessage(lineNumber, listName, item.path, batchName);
      batch.discard();
      return kDropbatchFailed;
    }
    ++blocks;
    batch.write(deleteBlock(item.path, blocks));
  }
  if (list.failed()) return listUnreadable();
  list.close();
  if (!batch.commit()) {
    out << platform::formatText("\nERROR Unable to write command file %s\n", batchName);
    return kDropbatchFailed;
  }
  out << platform::formatText("\n\n Total Projects %d", blocks);
  return kDropbatchWritten;
}

}  // namespace listingtools
