// A report or batch of the listing tools, written aside and renamed into
// place (platform::ReportWriter), with its text gathered into large pieces:
// the listings run to hundreds of thousands of lines, and one write of the
// system per line would cost more than the conversion itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace listingtools {

// Removes an earlier report or batch of the given name, when there is one.
void removeEarlierOutput(const std::string& path);

// True when both paths name one existing file: a list given under the name
// of the batch that is made from it, which removing or replacing the batch
// would destroy.
bool isSameFile(const std::string& a, const std::string& b);

class OutputFile {
 public:
  // Creates "<path>.tmp"; false when it cannot be created.
  bool open(const std::string& path) {
    pending_.clear();
    ok_ = true;
    return writer_.open(path);
  }
  bool isOpen() const { return writer_.isOpen(); }
  void write(std::string_view text) {
    pending_ += text;
    if (pending_.size() >= kPieceSize) flush();
  }
  // Writes what is gathered, closes the file and renames it into place;
  // false when any write, the close or the rename failed (nothing is then
  // left under the final name by this run).
  bool commit() {
    flush();
    return ok_ && writer_.commit();
  }
  // Drops the temporary file; an earlier file under the final name stays.
  void discard() {
    pending_.clear();
    writer_.discard();
  }
  // Drops the temporary file and removes an earlier file under the final
  // name, so that a batch of an earlier run cannot be taken for this one's.
  void discardAndRemoveEarlier();
  const std::string& path() const { return writer_.path(); }

 private:
  static constexpr std::size_t kPieceSize = 1 << 16;
  void flush() {
    if (!pending_.empty() && !writer_.write(pending_)) ok_ = false;
    pending_.clear();
  }
  platform::ReportWriter writer_;
  std::string pending_;
  bool ok_ = true;
};

}  // namespace listingtools
