// An advisory lock that keeps a file to one run at a time.
//
// The lock is taken on a handle of its own, opened without truncating,
// so a run that finds the file locked leaves it exactly as it was. It lasts
// until release() or the object's end (or the process's end, whatever way
// the process ends), and for as long as a client batch started with it
// (startClientBatch) still runs.
//
// The lock file is never followed as a link and never opened unless it is a
// regular file: anything else under its name fails the lock (error
// notRegularFile) and is left as it is. The lock holds against every user:
// a file that cannot be opened at all fails the lock (it is never taken as
// free). Only a user who may write the file can take the lock; one who may
// only read it can test it, never hold it. A file that no run holds and
// that the user may not write, or that is another user's, is replaced by a
// new file of the user's, where the directory lets the user replace it.
//
// The lock is the one owner of the file's removal: a name is removed only
// while the lock is held and only while it still names the held file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/handle.h"
#include "platform/interrupt.h"

namespace platform {

class FileLock {
 public:
  enum class Result { Acquired, HeldElsewhere, Failed };

  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens path (creating it, empty, when it is missing) and takes an
  // exclusive lock on it without waiting. HeldElsewhere when another holder
  // has it; Failed, with lastError(), when the file cannot be opened or
  // locked at all.
  // A file it creates gets the access rule: readable by everyone by
  // default, so that every user's run can test the lock.
  static FileLock tryAcquire(const std::string& path, Result& result,
                             FileAccess access = FileAccess::ReadableByEveryone);

  bool held() const { return handle_ != NativeHandle::none; }
  // Whether the held file was made by this lock (it was missing, or
  // replaced a finished run's file that could not be written).
  bool created() const { return created_; }
  // The held file's size; nothing when it cannot be had.
  std::optional<std::uint64_t> size() const;
  // The held file opened once more through the held handle, for reading and
  // writing (never by its name); closed, with lastError(), when no lock is
  // held or the handle cannot be had twice.
  File heldFile() const;
  // Removes the lock file's name while the lock is held and the name still
  // names the held file (a name that names anything else is left alone);
  // once removed, never again. False with lastError() when the removal fails.
  bool removeFile();
  // From now on until removeFile() or release(), the lock file is removed
  // also when the program is stopped by a signal, under the same rule.
  void removeOnInterrupt();
  void release();
  // The handle the lock is held through (none when not held): a client
  // batch started with the lock holds it too through its own copy, for as
  // long as it runs, even after this object or the process has ended.
  NativeHandle handle() const { return handle_; }

 private:
  NativeHandle handle_ = NativeHandle::none;
  bool created_ = false;
  bool removed_ = false;
  std::string path_;
  std::optional<RemoveOnInterrupt> onInterrupt_;
};

}  // namespace platform
