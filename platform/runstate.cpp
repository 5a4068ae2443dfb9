/*
 * Entries list their own addresses; a scope calls each one's enter and keeps the returned
 * functions for its end.
 */
#include "platform/runstate.h"

#include <algorithm>

namespace platform {

namespace {

// Built on the first entry's construction, so it outlives every entry.
std::vector<const PerRunState*>& entries() {
  static std::vector<const PerRunState*> list;
  return list;
}

}  // namespace

PerRunState::PerRunState(Enter enter) : enter_(std::move(enter)) { entries().push_back(this); }

PerRunState::~PerRunState() {
  std::vector<const PerRunState*>& list = entries();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

RunStateScope::RunStateScope() {
  // Entries of different source files register in no fixed order, so no enter may count on
  // another's having run.
  for (const PerRunState* entry : entries()) giveBack_.push_back(entry->enter());
}

RunStateScope::~RunStateScope() {
  // Entered A then B, the scope restores B first.
  for (auto it = giveBack_.rbegin(); it != giveBack_.rend(); ++it) (*it)();
}

}  // namespace platform
