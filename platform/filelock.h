// An advisory lock that keeps a file to one run at a time.
//
// The lock is taken on a handle of its own, opened without truncating,
// so a run that finds the file locked leaves it exactly as it was. It lasts
// until release() or the object's end (or the process's end, whatever way
// the process ends).
#pragma once

#include <string>

#include "platform/file.h"
#include "platform/handle.h"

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
  // A file it creates gets the access rule.
  static FileLock tryAcquire(const std::string& path, Result& result, FileAccess access = FileAccess::OwnerOnly);

  bool held() const { return handle_ != NativeHandle::none; }
  void release();

 private:
  NativeHandle handle_ = NativeHandle::none;
};

}  // namespace platform
