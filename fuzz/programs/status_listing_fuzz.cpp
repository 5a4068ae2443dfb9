// The status listing of lockedlist, line by line: every check-out holds the
// columns of its own line, a project comes only from a header, and a header
// given up holds no colon.
#include <cstddef>
#include <cstdint>

#include "clientreports/lockedlist.h"
#include "fuzz/programs/fuzzcheck.h"

using fuzzprograms::check;

// Feeds the input's lines in order to readStatusLine, with one state carried across them, so each
// result is checked against both its own line and the state that line leaves. The line that ends
// the listing stops the run at once; otherwise endStatusListing closes the state after the last
// line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  clientreports::StatusListingState state;
  for (const fuzzprograms::InputLine& line : fuzzprograms::splitLines(data, size)) {
    const clientreports::StatusLine read = clientreports::readStatusLine(state, line.text);
    if (read.noFiles) {
      check(line.text.find("No checked out files found") != std::string::npos, "the end of the listing is said");
      return 0;
    }
    if (read.droppedHeader) {
      check(read.droppedHeader->find(':') == std::string::npos, "a header given up has no colon");
      check(!read.droppedHeader->empty() && (*read.droppedHeader)[0] == '$', "a header begins with $");
    }
    // These state checks come before the check-out test, so they also cover lines that yield no
    // check-out.
    if (state.inBrokenHeader) check(state.brokenHeader.find(':') == std::string::npos, "an open header has no colon");
    if (!state.projectKnown) check(state.project.empty(), "no project below a header given up");
    if (!state.project.empty()) check(state.project[0] == '$', "a project begins with $");
    if (!read.checkout) continue;
    const clientreports::StatusCheckout& c = *read.checkout;
    const std::string& text = line.text;
    // The user's column is 14 wide from column 20, so it ends at 20 + 14 = 34; compare below would
    // throw on a text shorter than 20.
    check(text.size() >= 34, "a check-out line reaches past the user's column");
    check(c.fileField == text.substr(0, 19), "the file is the line's first 19 columns");
    check(c.user.size() <= 14 && c.user.find(' ') == std::string::npos, "the user is one word of the column");
    check(text.compare(20, c.user.size(), c.user) == 0, "the user stands in column 20");
    check(c.date.size() == 8 && c.date[2] == '/' && c.date[5] == '/', "the date has its slashes");
    // Only the date's presence is checked, not its column.
    check(text.find(c.date) != std::string::npos, "the date is the line's");
    check(c.project == state.project && c.projectKnown == state.projectKnown, "the check-out is under the current project");
  }
  // This call must come before the last check, which looks at the state it leaves.
  if (std::optional<std::string> header = clientreports::endStatusListing(state))
    check(header->find(':') == std::string::npos, "a header left open has no colon");
  check(!state.inBrokenHeader, "no header is open after the end");
  return 0;
}
