// What every reader target shares: the split of an input into the fault plan
// it drives and the bytes the reader reads, the checks beyond "no crash",
// and the check that a run leaves no file open.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/faults.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace fuzzreaders {

// Ends the run as a finding when a property does not hold.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

// The first two bytes of an input plan its faults: byte 0 is the number of
// the operation of the layer (read, positioning, size query...) that fails,
// counted from 1 over all operations the hook is asked about (0: none
// fails); byte 1, when not 0, is the most bytes a read brings per call. The
// rest of the input is what the reader reads.
struct FaultPlan {
  unsigned failAt = 0;
  std::size_t readLimit = 0;
  unsigned asked = 0;
  bool failed = false;
};

inline constexpr std::size_t kPlanSize = 2;

class PlannedFaults {
 public:
  // Takes the plan from the front of the input; `rest` gets the remainder.
  PlannedFaults(const std::uint8_t* data, std::size_t size, std::string_view& rest)
      : hook_([this](platform::SysOp, const std::string&) { return next(); }) {
    if (size >= kPlanSize) {
      plan_.failAt = data[0];
      plan_.readLimit = data[1];
      rest = std::string_view(reinterpret_cast<const char*>(data) + kPlanSize, size - kPlanSize);
    } else {
      rest = std::string_view(reinterpret_cast<const char*>(data), size);
    }
  }
  // Whether an operation was made to fail: a property that holds only for a
  // clean read is checked when none was.
  bool anyFailed() const { return plan_.failed; }
  bool anyLimited() const { return plan_.readLimit != 0; }

 private:
  platform::Fault next() {
    platform::Fault fault;
    if (++plan_.asked == plan_.failAt) {
      fault.error = platform::ErrorKind::io;
      plan_.failed = true;
    } else {
      fault.maxBytes = plan_.readLimit;
    }
    return fault;
  }

  FaultPlan plan_;
  platform::ScopedFault hook_;
};

// Checks that runs leave none of their files open. A reader over bytes in
// memory opens none; one that opened the file it is named for would open it
// below the current directory, where the names of the targets ("fuzz/...")
// lead. Only such a file counts: the fuzzer keeps descriptors of its own (the
// pipes to the symbolizer it starts to name the functions a run reached, the
// files of /proc its memory watch reads for a moment), and those are no
// run's. Listing them costs, so after the first runs it is done once every
// 512 runs against the listing before: a file left open stays open, and the
// next listing tells it.
class NoDescriptorLeft {
 public:
  NoDescriptorLeft() {
    ++runs_;
    if (!listed_) {
      listed_ = true;
      before_ = platform::openHandles();
      directory_ = platform::currentDirectory().value_or("");
    }
  }
  ~NoDescriptorLeft() {
    if (runs_ > 64 && runs_ % 512 != 0) return;
    std::optional<std::vector<platform::OpenHandle>> now = platform::openHandles();
    if (before_ && now) {
      for (const platform::OpenHandle& handle : *now)
        require(std::find(before_->begin(), before_->end(), handle) != before_->end() || !underDirectory(handle.path),
                "a run left a file open");
    }
    before_ = std::move(now);
  }
  NoDescriptorLeft(const NoDescriptorLeft&) = delete;
  NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

 private:
  // Whether `path` lies below the current directory the runs began in.
  static bool underDirectory(const std::string& path) {
    if (path.empty() || directory_.empty()) return false;
    std::string below = directory_;
    if (below.back() != platform::pathSeparator()) below += platform::pathSeparator();
    if (platform::pathSeparator() == '\\') return platform::lowerCase(path).starts_with(platform::lowerCase(below));
    return path.starts_with(below);
  }

  static inline bool listed_ = false;
  static inline std::optional<std::vector<platform::OpenHandle>> before_;
  static inline std::string directory_;
  static inline long runs_ = 0;
};

// What every run of a target begins with: the descriptor check around it
// and the fault plan taken from the input, whose rest input() gives.
class TargetRun {
 public:
  TargetRun(const std::uint8_t* data, std::size_t size) : faults_(data, size, input_) {}
  std::string_view input() const { return input_; }
  const PlannedFaults& faults() const { return faults_; }

 private:
  NoDescriptorLeft descriptors_;
  std::string_view input_;
  PlannedFaults faults_;
};

// Opens `stream` over `bytes` as the file `name`.
template <typename Stream>
void openInMemory(Stream& stream, std::string_view bytes, const std::string& name) {
  require(stream.openBytes(bytes, name), "bytes in memory did not open");
}

// True when the `length` bytes of `view` are the bytes of `input` at
// `offset`.
inline bool holdsBytesAt(std::string_view input, std::uint64_t offset, const unsigned char* view, std::size_t length) {
  if (length == 0) return true;   // no bytes read: nothing to hold, wherever the offset is
  if (offset > input.size() || length > input.size() - offset) return false;
  return std::memcmp(input.data() + offset, view, length) == 0;
}

}  // namespace fuzzreaders
