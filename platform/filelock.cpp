// The lock's ownership; taking it consults the fault hook before the
// system's calls.
#include "platform/filelock.h"

#include <utility>

#include "platform/faults.h"
#include "platform/filecalls.h"
#include "platform/filelockcalls.h"

namespace platform {

// Holds a file lock as one open handle: any value but none means the lock is held, and release()
// closes it and clears the flags. tryAcquire fills a fresh lock for the caller, and the later
// queries and the removal work on its handle. The interrupt guard refers to the same handle, so it
// is dropped before that handle closes or changes owner.
FileLock::~FileLock() { release(); }

// A guard against interrupts watches its path by address: a moved lock
// registers its own again.
FileLock::FileLock(FileLock&& other) noexcept { *this = std::move(other); }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    // Noted before the reset clears it; the guard is registered anew only after handle and path
    // have arrived, since removeOnInterrupt reads both.
    const bool guarded = other.onInterrupt_.has_value();
    other.onInterrupt_.reset();
    handle_ = std::exchange(other.handle_, NativeHandle::none);
    created_ = std::exchange(other.created_, false);
    removed_ = std::exchange(other.removed_, false);
    path_ = std::move(other.path_);
    if (guarded) removeOnInterrupt();
  }
  return *this;
}

std::optional<std::uint64_t> FileLock::size() const {
  if (!held()) return std::nullopt;
  const std::optional<FileInfo> info = systemcalls::handleStatus(handle_);
  if (!info) return std::nullopt;
  return info->size;
}

File FileLock::heldFile() const {
  File file;
  if (!held()) {
    setLastError(err::notOpen);
    return file;
  }
  file.took(systemcalls::duplicateHandle(handle_), OpenMode::ReadWriteBinary, path_);
  return file;
}

bool FileLock::removeFile() {
  // Without a lock, or after a successful removal, there is nothing to do; a failed removal leaves
  // removed_ false, so a later call tries again.
  if (!held() || removed_) return true;
  onInterrupt_.reset();
  if (injectedFailure(SysOp::Remove, path_)) return false;
  if (!systemcalls::removeHeldFile(path_, handle_)) return false;
  removed_ = true;
  return true;
}

void FileLock::removeOnInterrupt() {
  if (held() && !removed_) onInterrupt_.emplace(path_, handle_);
}

void FileLock::release() {
  if (handle_ == NativeHandle::none) return;
  onInterrupt_.reset();
  created_ = false;
  removed_ = false;
  systemcalls::closeHandle(std::exchange(handle_, NativeHandle::none));
}

FileLock FileLock::tryAcquire(const std::string& path, Result& result, FileAccess access) {
  FileLock lock;
  // Set first because an injected failure returns before lockFile can write a result.
  result = Result::Failed;
  if (injectedFailure(SysOp::Open, path)) return lock;
  lock.handle_ = systemcalls::lockFile(path, access, result, lock.created_);
  if (lock.held()) lock.path_ = path;
  return lock;
}

}  // namespace platform
