/*
 * Turns a list of deleted items into a batch of purge commands. runWipebatch reads the list line
 * by line, readPurgeListLine sorts each line into path, refused or passed over, and purgeLine
 * builds the command for each path. The batch is committed only after the whole list was read, and
 * a single refused path abandons it. Messages, errors included, go to out.
 */
#include "listingtools/wipebatch.h"

#include "clientbatch/batchtext.h"
#include "platform/report.h"
#include "platform/text.h"

namespace listingtools {

namespace {

constexpr const char* commandWord = kWipebatchProgram.word;
constexpr const char* batchName = "purge.bar";

void printUsage(std::ostream& out) {
  out << runner::usageHeader(kWipebatchProgram, "")
      << platform::formatText("\n %s trashlist.txt", commandWord)
      << "\n To generate trashlist.txt first run trashlist.\n"
      << platform::formatText("\n Output file is %s\n", batchName);
}

}  // namespace

ListLine readPurgeListLine(std::string_view line) {
  // The size test comes first so that the three index reads stay in range. "P  $/A/b.c" gives the
  // path "$/A/b.c"; a third blank would belong to the path.
  const bool entry = line.size() >= 3 && (line[0] == 'P' || line[0] == 'F') && line[1] == ' ' && line[2] == ' ';
  if (!entry) return {};
  const std::string_view path = line.substr(3);
  const bool safe = clientbatch::isBatchSafe(path, clientbatch::RefusedControls::All);
  return {safe ? ListLineKind::Path : ListLineKind::Refused, path};
}

std::string purgeLine(std::string_view path) {
  // No check is made here: the caller must pass only paths that readPurgeListLine returned as
  // Path, since the text stands between double quotes.
  return "ss purge \"" + clientbatch::quotedCommandText(path) + "\" -I- -opurge.log\n";
}

int runWipebatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& /*err*/,
                 const std::string& /*workingDirectory*/) {
  if (args.size() != 1 || runner::isHelpWord(args[0])) {
    printUsage(out);
    return kWipebatchUsage;
  }
  const std::string& listName = args[0];
  // A list under the batch's own name would be removed or replaced by it.
  if (platform::isSameFile(listName, batchName)) {
    out << platform::formatText("\n ERROR The list %s is the batch %s; it is left as it is\n", listName.c_str(),
                                batchName);
    return kWipebatchBatchFailed;
  }

  // Every failure from here on leaves no purge.bar, so that neither a
  // partial batch nor the batch of an earlier list can be run by mistake.
  platform::ReportWriter batch;
  platform::LineReader list;
  if (!list.open(listName)) {
    out << platform::formatText("\n Unable to open %s list of deleted files", listName.c_str());
    printUsage(out);
    // The batch is not open yet, so an earlier one is removed by name.
    platform::removeEarlierOutput(batchName);
    return kWipebatchListFailed;
  }
  if (!batch.open(batchName)) {
    out << platform::formatText("\n ERROR Unable to create %s", batchName);
    batch.discardAndRemoveEarlier();
    return kWipebatchBatchFailed;
  }

  std::string line;
  int lineNumber = 0;
  int entries = 0;
  while (list.next(line)) {
    ++lineNumber;
    const ListLine item = readPurgeListLine(line);
    if (item.kind == ListLineKind::Skipped) continue;
    if (item.kind == ListLineKind::Refused) {
      out << clientbatch::unsafePathMessage(lineNumber, listName, item.path, batchName);
      batch.discardAndRemoveEarlier();
      return kWipebatchUnsafePath;
    }
    batch.write(purgeLine(item.path));
    ++entries;
  }
  // The loop also ends when reading fails; without this test a cut-off list would be committed as
  // complete.
  if (list.failed()) {
    out << platform::formatText("\n Unable to read %s list of deleted files\n", listName.c_str());
    batch.discardAndRemoveEarlier();
    return kWipebatchListFailed;
  }
  list.close();
  if (!batch.commit()) {
    out << platform::formatText("\n ERROR Unable to write %s\n", batchName);
    batch.discardAndRemoveEarlier();
    return kWipebatchBatchFailed;
  }
  // A list without items also gets here, with an empty batch and the count 0.
  out << platform::formatText("Number of files to be purged =[%d]\n", entries);
  return kWipebatchWritten;
}

}  // namespace listingtools
