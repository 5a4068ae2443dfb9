/*
 * Carries a client batch from text to result: callers check and escape the words, write the batch,
 * start it, then poll for the work file it produces. The text helpers keep no state and only
 * refuse or rewrite characters. The RunningBatch filled at the start is what the wait later asks
 * whether the client is still busy, so the start must come first unless null is passed.
 */
#include "clientreports/batchrun.h"

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/report.h"
#include "platform/text.h"

namespace clientreports {

bool isBatchSafe(std::string_view text, RefusedControls refused) {
  for (char c : text) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and fall below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\r' || c == '\n' || c == '\0') return false;
    if (refused == RefusedControls::All && (byte < 0x20 || byte == 0x7f)) return false;
  }
  return true;
}

std::string quotedCommandText(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size());
  for (char c : text) {
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted;
}

std::string unquotedCommandText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '%') escaped += '%';
    // For example, a&b% becomes a^&b%%.
    if (std::string_view("&|<>^()").find(c) != std::string_view::npos) escaped += '^';
    escaped += c;
  }
  return escaped;
}

bool isBatchWordSafe(std::string_view text) {
  return isBatchSafe(text) && text.find_first_of(" \t&|<>^") == text.npos;
}

std::string visibleText(std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (c == '\r') shown += "<CR>";
    else if (c == '\n') shown += "<LF>";
    else if (c == '\0') shown += "<NUL>";
    else shown += c;
  }
  return shown;
}

std::string unsafeProjectPathMessage(std::string_view projectPath) {
  return "\nERROR Vault Project path [" + visibleText(projectPath) +
         "] holds a double quote, CR, LF or NUL, which a command line cannot carry";
}

bool writeBatch(const std::string& path, const std::string& text, platform::FileAccess access) {
  platform::ReportWriter batch;
  // The chain stops at the first failure, so commit never puts a partly written batch in place.
  return batch.open(path, access) && batch.write(text) && batch.commit();
}

// The path is looked up only after a failed removal.
bool removeRunFile(const std::string& path) { return platform::removeFile(path) || !platform::pathInfo(path); }

int runBatchFile(const std::string& batchName, const std::string& directory, std::ostream& err,
                 platform::RunningBatch& batch) {
  std::string path = directory.empty() ? batchName : platform::joinPath(directory, batchName);
  platform::BatchStart start = platform::startClientBatch(path, directory);
  if (!start.started) {
    err << start.message << '\n' << std::flush;
    return 0;
  }
  // Reached only after a successful start; a failed one leaves the caller's batch untouched.
  batch = std::move(start.batch);
  return 1;
}

platform::File waitForWorkFile(const std::string& workFile, const WaitSettings& settings, std::ostream& out,
                               std::ostream& err, platform::RunningBatch* batch) {
  const platform::OpenMode mode =
      settings.readWrite ? platform::OpenMode::ReadWriteBinary : platform::OpenMode::ReadBinary;
  std::uint64_t rememberedSize = 0;
  bool warned = false;
  for (;;) {
    platform::sleepMilliseconds(settings.intervalMilliseconds);
    out << settings.mark << std::flush;
    // Sleeping comes before this test, so even a finished batch costs one interval.
    if (batch != nullptr && batch->running()) continue;
    platform::File file = platform::File::open(workFile, mode);
    if (!file.isOpen()) {
      // A file that exists but cannot be opened yet is retried without the warning.
      if (batch != nullptr && !warned && !platform::fileExists(workFile)) {
        err << platform::formatText("\nWARNING The client batch has ended without writing %s; still waiting for it\n",
                                    workFile.c_str())
            << std::flush;
        warned = true;
      }
      continue;
    }
    if (!settings.sizeStable) return file;
    std::optional<std::uint64_t> size = file.size();
    // A first size of 300 differs from the initial 0 and is remembered; finding 300 again one
    // interval later ends the wait. An unreadable size or failed seek means another round.
    if (size && *size == rememberedSize && file.seek(0)) return file;
    if (size) rememberedSize = *size;
  }
}

}  // namespace clientreports
