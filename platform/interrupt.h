// Files that must not outlive the program, even when it is stopped.
//
// A file that holds a secret (a batch with a password) or a temporary file
// of an output being written is registered for the time it exists: when the
// program is ended by any signal that can be caught (interrupted, told to
// terminate or quit, its terminal lost, an alarm, user or real-time signal,
// an abort or a fault) or by std::terminate, the
// registered files are removed before the program ends as it would have
// ended. On a normal end the owner removes the file itself; the guard only
// stops watching it. Nothing can remove them on SIGKILL or a power loss.
// A client batch the program started and that still runs is ended the same
// way, before the files are removed (startClientBatch registers it).
#pragma once

#include <string>

#include "platform/handle.h"

namespace platform {

class RemoveOnInterrupt {
 public:
  // path should be absolute: the program's current directory may differ
  // when the interrupt comes. With a held file, path is removed only while
  // it still names that file.
  explicit RemoveOnInterrupt(std::string path, NativeHandle held = NativeHandle::none);
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

 private:
  std::string path_;
  int slot_ = -1;
};

}  // namespace platform
