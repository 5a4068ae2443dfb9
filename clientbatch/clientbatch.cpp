#include "clientbatch/clientbatch.h"

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/report.h"
#include "platform/text.h"

namespace clientbatch {

PasswordBatch::PasswordBatch(const std::string& path, End end) : path_(path), end_(end) {
  if (end_ == End::Removed) onInterrupt_.emplace(path_);
}

PasswordBatch::~PasswordBatch() {
  if (end_ == End::Removed) platform::removeFile(path_);
}

bool writeBatch(const std::string& path, const std::string& text, platform::FileAccess access) {
  platform::ReportWriter batch;
  return batch.open(path, access) && batch.write(text) && batch.commit();
}

bool removeRunFile(const std::string& path) { return platform::removeFile(path) || !platform::pathInfo(path); }

int runBatchFile(const std::string& batchName, const std::string& directory, std::ostream& err,
                 platform::RunningBatch& batch) {
  std::string path = directory.empty() ? batchName : platform::joinPath(directory, batchName);
  platform::BatchStart start = platform::startClientBatch(path, directory);
  if (!start.started) {
    err << start.message << '\n' << std::flush;
    return 0;
  }
  batch = std::move(start.batch);
  return 1;
}

platform::File waitForWorkFile(const std::string& workFile, const WaitSettings& settings, std::ostream& out,
                               std::ostream& err, platform::RunningBatch* batch) {
  // A file that no batch of the run writes (a list the administrator names)
  // is opened as every input is: without waiting for a writer, and only
  // when it is a regular file. Anything else under its name, a pipe or a
  // device, ends the wait at once, the file not open.
  const bool input = batch == nullptr && !settings.readWrite;
  const platform::OpenMode mode = settings.readWrite ? platform::OpenMode::ReadWriteBinary
                                  : input            ? platform::OpenMode::ReadDatabaseFile
                                                     : platform::OpenMode::ReadBinary;
  std::uint64_t rememberedSize = 0;
  bool warned = false;
  for (;;) {
    platform::sleepMilliseconds(settings.intervalMilliseconds);
    out << settings.mark << std::flush;
    if (batch != nullptr && batch->running()) continue;
    platform::File file = platform::File::open(workFile, mode);
    if (!file.isOpen() && input && platform::lastErrorKind() == platform::err::notRegularFile) return file;
    if (!file.isOpen()) {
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
    if (size && *size == rememberedSize && file.seek(0)) return file;
    if (size) rememberedSize = *size;
  }
}

ClientBatchResult runClientBatch(const ClientBatch& batch, std::ostream& out, std::ostream& err,
                                 const PasswordBatch* secret) {
  ClientBatchResult result;
  platform::removeFile(batch.batchName);
  platform::removeFile(batch.workFile);
  out << batch.generating << std::flush;
  if (!writeBatch(batch.batchName, batch.text, batchAccess(secret))) {
    out << batch.notWritten << std::flush;
    result.end = ClientBatchEnd::NotWritten;
    return result;
  }
  out << batch.executing << std::flush;
  platform::RunningBatch running;
  if (runBatchFile(batch.batchName, batch.directory, err, running) == 0) {
    out << batch.notStarted << std::flush;
    result.end = ClientBatchEnd::NotStarted;
    return result;
  }
  out << batch.waiting << std::flush;
  result.workFile = waitForWorkFile(batch.workFile, batch.wait, out, err, &running);
  result.end = ClientBatchEnd::WorkFileOpened;
  return result;
}

}  // namespace clientbatch
