// A line of a list that a batch for the administrator is written from.
#pragma once

#include <string_view>

namespace listingtools {

enum class ListLineKind {
  Skipped,   // not an item of the list
  Refused,   // an item whose path holds a double quote or a control character
  Path,      // an item whose path the batch can carry
};

struct ListLine {
  ListLineKind kind = ListLineKind::Skipped;
  std::string_view path;   // within the line read; set for Refused and Path
};

}  // namespace listingtools
