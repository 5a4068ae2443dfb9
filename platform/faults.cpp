/*
 * Keeps the one hook of the process and turns its answer into what the layer's operations act on.
 * setFaultHook stores the hook and sets the flag that the header's inline injectedFailure tests
 * first; while the flag is true, that check passes on to injectedFailureFromHook, which asks the
 * hook and either records its error for the calling thread or hands back a limit and a stall. The
 * table of hooked calls is plain data beside this path and steers nothing in it.
 */
#include "platform/faults.h"

#include <utility>

#include "platform/error.h"

namespace platform {

namespace {
FaultHook& hook() {
  static FaultHook installed;
  return installed;
}
// An entry does not make a call hooked: each operation consults the hook through its own
// injectedFailure call, so a new operation needs both.
constexpr HookedCall kHookedCalls[] = {
    {"File::open", SysOp::Open},
    {"File::openRegular", SysOp::Open},
    {"File::openUnshared", SysOp::Open},
    {"File::reopenIn", SysOp::Open},
    {"File::read", SysOp::Read},
    {"File::readAt", SysOp::Read},
    {"File::write", SysOp::Write},
    {"File::flushToDisk", SysOp::Flush},
    {"File::seek", SysOp::Seek},
    {"File::position", SysOp::Seek},
    {"File::info", SysOp::Stat},
    {"File::truncate", SysOp::Truncate},
    {"File::takeAccessOf", SysOp::Access},
    {"File::close", SysOp::Close},
    {"Directory::open", SysOp::DirectoryOpen},
    {"Directory::entryInfo", SysOp::Stat},
    {"Directory::entryStatus", SysOp::Stat},
    {"Directory::readStart", SysOp::Open},
    {"DirectorySearch::open", SysOp::DirectoryOpen},
    {"databaseFilePath", SysOp::Stat},
    {"isDirectory", SysOp::Stat},
    {"fileExists", SysOp::Stat},
    {"pathInfo", SysOp::Stat},
    {"removeFile", SysOp::Remove},
    {"makeDirectory", SysOp::MakeDirectory},
    {"currentDirectory", SysOp::CurrentDirectory},
    {"changeDirectory", SysOp::ChangeDirectory},
    {"replaceFile", SysOp::Move},
    {"moveFileNoReplace", SysOp::Move},
    {"MappedFile::map", SysOp::Map},
    {"MappedFile::flush", SysOp::Flush},
    {"MappedFile::unmap", SysOp::Unmap},
    {"FileLock::tryAcquire", SysOp::Open},
    {"FileLock::removeFile", SysOp::Remove},
    {"isSameFile", SysOp::Stat},
    {"ReportWriter::open", SysOp::Access},
    {"runToEnd", SysOp::Start},
};

}  // namespace

std::span<const HookedCall> hookedCalls() { return kHookedCalls; }

FaultHook setFaultHook(FaultHook h) {
  // Must come before the move below, after which h no longer reliably tells whether it held a
  // function.
  detail::faultHookInstalled = static_cast<bool>(h);
  return std::exchange(hook(), std::move(h));
}

namespace detail {

Fault consultInstalledHook(SysOp op, const std::string& path) {
  const FaultHook& h = hook();
  // Calling an empty std::function would throw; the default Fault means no error, no limit and no
  // stall.
  if (!h) return {};
  return h(op, path);
}

// On true, limit and stalled are left unwritten, so a caller may read them only after false.
bool injectedFailureFromHook(SysOp op, const std::string& path, std::size_t* limit, bool* stalled) {
  const Fault f = consultInstalledHook(op, path);
  if (f.error != ErrorKind::none) {
    setLastError(f.error);
    return true;
  }
  if (limit != nullptr) *limit = f.maxBytes;
  if (stalled != nullptr) *stalled = f.noProgress;
  return false;
}

}  // namespace detail

}  // namespace platform
