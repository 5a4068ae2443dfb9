// The memory-mapped working file: open a file with the caller's parameters,
// map all of it, and at the end flush, unmap, give the file its final size
// and close it. Every failing step ends the run with its own exit code and
// the system's error text.
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/mapping.h"
#include "platform/text.h"
#include "runsupport/runsupport.h"

namespace runsupport {

namespace {

constexpr const char* kOpenWhere = "openMemoryMappedFile()";
constexpr const char* kCloseWhere = "closeMemoryMappedFile()";

// Every message names the step that failed, the path and the system's error.
[[noreturn]] void endWithLastError(const char* where, const char* what, const std::string& path, int exitCode) {
  std::string message = platform::formatText("ERROR : %s [%s] %s", what, path.c_str(), getLastErrorText().c_str());
  abnormalEnd(where, message, exitCode);
}

std::uint64_t joinSize(std::uint32_t low, std::uint32_t high) { return (std::uint64_t{high} << 32) | low; }

void storeSize(MappedFileState& state, std::uint64_t size) {
  state.sizeLow = static_cast<std::uint32_t>(size);
  state.sizeHigh = static_cast<std::uint32_t>(size >> 32);
}

bool hasAccess(const MappedFileParams& params, std::uint32_t bits) { return (params.access & bits) == bits; }

// Prepares the file as the creation disposition asks, before it is opened
// for mapping. False with the error recorded when the disposition refuses.
bool applyDisposition(const std::string& path, CreationDisposition disposition) {
  switch (disposition) {
    case CreationDisposition::OpenExisting:
    case CreationDisposition::TruncateExisting:
      return true;  // the open itself fails on a missing file
    case CreationDisposition::CreateNew:
      if (platform::pathInfo(path)) {
        platform::setLastError(platform::err::exists);
        return false;
      }
      return platform::File::open(path, platform::OpenMode::WriteCreateTruncateBinary).isOpen();
    case CreationDisposition::CreateAlways:
      return platform::File::open(path, platform::OpenMode::WriteCreateTruncateBinary).isOpen();
    case CreationDisposition::OpenAlways:
      // Opening for append creates a missing file and leaves an existing one.
      return platform::File::open(path, platform::OpenMode::AppendText).isOpen();
  }
  return true;
}

}  // namespace

// The share mode and the attributes are taken as given: POSIX has no
// mandatory share modes, so other processes may still open and change the
// file while it is mapped, and a plain file needs no attributes.
namespace {

void startState(MappedFileState& state) {
  state.mapped = platform::MappedFile();
  state.fileHandle = FileHandleState::Invalid;
  state.mappingHandle = false;
  state.view = nullptr;
  storeSize(state, 0);
}

platform::MapAccess mapAccess(const MappedFileParams& params) {
  return hasAccess(params, kAccessRead | kAccessWrite) ? platform::MapAccess::ReadWrite : platform::MapAccess::ReadOnly;
}

// The steps after the open (`opened` tells whether it succeeded).
unsigned char* mapOpenedFile(bool opened, const std::string& path, MappedFileState& state,
                             const MappedFileParams& params, std::uint32_t& sizeLow, std::uint32_t& sizeHigh);

}  // namespace

unsigned char* openMemoryMappedFile(const std::string& path, MappedFileState& state, const MappedFileParams& params,
                                    std::uint32_t& sizeLow, std::uint32_t& sizeHigh) {
  startState(state);
  const bool opened =
      applyDisposition(path, params.creationDisposition) && state.mapped.open(path, mapAccess(params));
  return mapOpenedFile(opened, path, state, params, sizeLow, sizeHigh);
}

unsigned char* openMemoryMappedFile(platform::File file, const std::string& path, MappedFileState& state,
                                    const MappedFileParams& params, std::uint32_t& sizeLow, std::uint32_t& sizeHigh) {
  startState(state);
  const bool opened = state.mapped.open(std::move(file), mapAccess(params));
  return mapOpenedFile(opened, path, state, params, sizeLow, sizeHigh);
}

namespace {

unsigned char* mapOpenedFile(bool opened, const std::string& path, MappedFileState& state,
                             const MappedFileParams& params, std::uint32_t& sizeLow, std::uint32_t& sizeHigh) {
  const bool readWrite = mapAccess(params) == platform::MapAccess::ReadWrite;
  if (opened && params.creationDisposition == CreationDisposition::TruncateExisting) {
    opened = state.mapped.setFileSize(0);
    if (!opened) state.mapped.closeFile();
  }
  if (!opened) {
    if (params.quietIfMissing != 0) return nullptr;
    endWithLastError(kOpenWhere, "Unable to open", path, exitMapOpenFailed);
  }
  state.fileHandle = FileHandleState::Open;

  // A size query fails only when the system says so; a size whose low word
  // happens to be all ones is a size like any other.
  std::optional<std::uint64_t> fileSize = state.mapped.fileSize();
  if (!fileSize) endWithLastError(kOpenWhere, "Unable to get file size for", path, exitMapSizeFailed);
  storeSize(state, *fileSize);

  std::uint64_t maxSize = joinSize(params.maxSizeLow, params.maxSizeHigh);
  if (maxSize == 0 && *fileSize == 0) {
    // An empty file is not mapped.
    bool closed = state.mapped.closeFile();
    state.fileHandle = FileHandleState::Closed;
    if (!closed) endWithLastError(kOpenWhere, "Unable to close the file handle for", path, exitMapEmptyCloseFailed);
    return nullptr;
  }

  // The mapping covers the requested size, the file growing to it when it is
  // shorter; only a read-write mapping may grow its file.
  std::uint64_t mappingSize = maxSize != 0 ? maxSize : *fileSize;
  if (mappingSize > *fileSize) {
    bool grown = false;
    if (readWrite) {
      grown = state.mapped.setFileSize(mappingSize);
    } else {
      platform::setLastError(platform::err::accessDenied);
    }
    if (!grown) {
      state.mapped.closeFile();
      state.fileHandle = FileHandleState::Closed;
      endWithLastError(kOpenWhere, "Unable to map", path, exitMapFailed);
    }
  }
  state.mappingHandle = true;

  if (!state.mapped.map(mappingSize)) {
    state.mapped.closeFile();
    state.mappingHandle = false;
    state.fileHandle = FileHandleState::Closed;
    endWithLastError(kOpenWhere, "Unable to set file view for", path, exitMapViewFailed);
  }
  state.view = state.mapped.data();

  std::uint64_t requested = joinSize(sizeLow, sizeHigh);
  if (requested != 0) storeSize(state, requested);
  sizeLow = state.sizeLow;
  sizeHigh = state.sizeHigh;

  std::optional<platform::FileInfo> info = state.mapped.fileInfo();
  if (!info) endWithLastError(kOpenWhere, "Unable to get file information by handle for", path, exitMapInfoFailed);
  state.fileInfo = *info;
  return state.view;
}

}  // namespace

void closeMemoryMappedFile(const std::string& path, MappedFileState& state, std::uint32_t newSizeLow,
                           std::uint32_t newSizeHigh) {
  if (state.view != nullptr) {
    if (!state.mapped.flush()) endWithLastError(kCloseWhere, "Unable to flush view of file for", path, exitMapFlushFailed);
    state.view = nullptr;
    bool unmapped = state.mapped.unmap();
    state.mappingHandle = false;
    if (!unmapped) endWithLastError(kCloseWhere, "Unable to unmap view of file for", path, exitUnmapFailed);
  }
  // Unmapping the view also releases the mapping on this system; there is no
  // handle of its own left to close.
  state.mappingHandle = false;

  // A state that was never opened, or that an earlier close (or the open of
  // an empty file) already closed, has nothing left to close.
  if (state.fileHandle != FileHandleState::Open) return;

  std::uint64_t newSize = joinSize(newSizeLow, newSizeHigh);
  if (newSize != 0) {
    // A position beyond the largest signed 64-bit offset cannot be set.
    if (newSize > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      platform::setLastError(platform::err::invalid);
      endWithLastError(kCloseWhere, "Unable to set file pointer for", path, exitFilePointerFailed);
    }
    if (!state.mapped.setFileSize(newSize)) {
      endWithLastError(kCloseWhere, "Unable to set end of file for", path, exitEndOfFileFailed);
    }
    storeSize(state, newSize);
  }

  bool closed = state.mapped.closeFile();
  state.fileHandle = FileHandleState::Closed;
  if (!closed) endWithLastError(kCloseWhere, "Unable to close the file handle for", path, exitMapCloseFailed);
}

}  // namespace runsupport
