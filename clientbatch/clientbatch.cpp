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

bool removeRunFile(const std::string& path) { return platform::removeFile(path) || !platform::pathInfo(path); }

int startBatch(const std::string& batchName, std::string_view text, const std::string& directory, std::ostream& err,
               platform::RunningBatch& batch, const platform::FileLock* lock) {
  const std::string path = directory.empty() ? batchName : platform::joinPath(directory, batchName);
  platform::BatchStart start = platform::startClientBatch(path, text, directory, lock);
  if (!start.started) {
    err << start.message << '\n' << std::flush;
    return 0;
  }
  batch = std::move(start.batch);
  return 1;
}

namespace {

// The work file of a batch that has ended, opened without following a link
// and without waiting for a writer, and kept only when it is a regular file
// of the running user's: anything else under its name (a link, a FIFO, a
// device, a directory, another user's file) was not made by this run's
// batch and is never read. `present` tells whether anything stands under
// the name.
platform::File openMadeWorkFile(const std::string& workFile, bool readWrite, bool& present) {
  platform::File file = platform::File::openRegular(
      workFile, readWrite ? platform::OpenMode::ReadWriteBinary : platform::OpenMode::ReadBinary);
  present = file.isOpen() || platform::pathInfo(workFile).has_value();
  if (file.isOpen() && !(file.openInfo() && file.openInfo()->ownedByRunningUser)) file.close();
  return file;
}

}  // namespace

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
    platform::File file;
    if (batch != nullptr) {
      bool present = false;
      file = openMadeWorkFile(workFile, settings.readWrite, present);
      if (!file.isOpen() && present) {
        err << platform::formatText("\nERROR The work file %s is not a regular file of this user's; it is not read\n",
                                    workFile.c_str())
            << std::flush;
        return file;
      }
      // A client that failed and wrote nothing (its redirected output made
      // empty, or no file at all) gave no listing: a real one is never empty.
      const std::optional<int> status = batch->endStatus();
      if (status && *status != 0 && (!file.isOpen() || file.size().value_or(0) == 0)) {
        file.close();
        err << platform::formatText("\nERROR The client batch has ended with exit status %d and wrote nothing to %s\n",
                                    *status, workFile.c_str())
            << std::flush;
        return file;
      }
    } else {
      file = platform::File::open(workFile, mode);
      if (!file.isOpen() && input && platform::lastErrorKind() == platform::err::notRegularFile) return file;
    }
    if (!file.isOpen()) {
      if (batch != nullptr && !warned) {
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
  // What an earlier run (or another user) left under the batch's or the
  // work file's name goes first; what cannot be removed refuses the run
  // before anything is written or started, so it is never taken for this
  // run's batch or listing.
  auto notRemoved = [&](const std::string& name) {
    err << platform::formatText("\nERROR %s is there and cannot be removed: %s; the client batch is not run\n", name.c_str(),
                                platform::systemErrorText(platform::lastError()).c_str())
        << std::flush;
  };
  const bool batchRemoved = removeRunFile(batch.batchName);
  if (!batchRemoved) notRemoved(batch.batchName);
  const bool workFileRemoved = removeRunFile(batch.workFile);
  if (!workFileRemoved) notRemoved(batch.workFile);
  if (batchRemoved && !workFileRemoved) {
    out << batch.notStarted << std::flush;
    result.end = ClientBatchEnd::NotStarted;
    return result;
  }
  out << batch.generating << std::flush;
  if (!batchRemoved || !platform::writeWholeReport(batch.batchName, batch.text, batchAccess(secret))) {
    out << batch.notWritten << std::flush;
    result.end = ClientBatchEnd::NotWritten;
    return result;
  }
  out << batch.executing << std::flush;
  platform::RunningBatch running;
  if (startBatch(batch.batchName, batch.text, batch.directory, err, running, batch.directoryLock) == 0) {
    out << batch.notStarted << std::flush;
    result.end = ClientBatchEnd::NotStarted;
    return result;
  }
  out << batch.waiting << std::flush;
  result.workFile = waitForWorkFile(batch.workFile, batch.wait, out, err, &running);
  if (!result.workFile.isOpen()) {
    out << batch.notStarted << std::flush;
    result.end = ClientBatchEnd::NotStarted;
    return result;
  }
  result.end = ClientBatchEnd::WorkFileOpened;
  return result;
}

}  // namespace clientbatch
