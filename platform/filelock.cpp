// The lock's ownership; taking it consults the fault hook before the
// system's calls.
#include "platform/filelock.h"

#include <utility>

#include "platform/faults.h"
#include "platform/systemcalls.h"

namespace platform {

namespace {

NativeHandle sharedWithBatches = NativeHandle::none;

}  // namespace

NativeHandle lockSharedWithBatches() { return sharedWithBatches; }

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, NativeHandle::none)), created_(std::exchange(other.created_, false)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, NativeHandle::none);
    created_ = std::exchange(other.created_, false);
  }
  return *this;
}

void FileLock::shareWithStartedBatches() {
  if (held()) sharedWithBatches = handle_;
}

void FileLock::release() {
  if (handle_ == NativeHandle::none) return;
  if (sharedWithBatches == handle_) sharedWithBatches = NativeHandle::none;
  created_ = false;
  systemcalls::closeHandle(std::exchange(handle_, NativeHandle::none));
}

FileLock FileLock::tryAcquire(const std::string& path, Result& result, FileAccess access) {
  FileLock lock;
  result = Result::Failed;
  if (injectedFailure(SysOp::Open, path)) return lock;
  lock.handle_ = systemcalls::lockFile(path, access, result, lock.created_);
  return lock;
}

}  // namespace platform
