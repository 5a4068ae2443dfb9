// The working directory of one run of a program's function.
//
// The programs work relative to the current directory and some change it as
// they go (foldermeter walks the tree by changing into each directory,
// spacewatch makes a drive current). A run makes its working directory
// current for its own length and gives the caller's current directory back
// when it ends, so that a test can run a program in-process.
#pragma once

#include <optional>
#include <string>

namespace winutils {

class WorkingDirectoryScope {
 public:
  // An empty directory keeps the current one; it is still restored at the end.
  explicit WorkingDirectoryScope(const std::string& directory);
  ~WorkingDirectoryScope();
  WorkingDirectoryScope(const WorkingDirectoryScope&) = delete;
  WorkingDirectoryScope& operator=(const WorkingDirectoryScope&) = delete;

  // False when the directory could not be made current.
  bool entered() const { return entered_; }

 private:
  std::optional<std::string> saved_;
  bool entered_ = true;
};

}  // namespace winutils
