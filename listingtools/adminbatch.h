// Text that goes into the batches written for the administrator (ssdel.bar,
// purge.bar): the batch is run by the Windows command interpreter, which
// expands "%" everywhere on a line and treats & | < > ^ ( ) as its own
// outside double quotes. A project or file path taken from a list reaches
// the batch so that the command names exactly that item: "%" is doubled
// everywhere, echoed text escapes the interpreter's characters with "^",
// and a path that cannot be written safely at all (a double quote, which
// would end the quoted argument, or a control character) is refused before
// anything is written.
#pragma once

#include <string>
#include <string_view>

namespace listingtools {

// The refusal is clientreports::isBatchSafe with every control character
// refused; a path goes into a quoted argument as
// clientreports::quotedCommandText and into echoed text as
// clientreports::unquotedCommandText.

// The path for a console message: control characters shown as "<0xNN>".
std::string printablePath(std::string_view path);

// The console line that refuses a path of a list: its line number, the
// list, the path as printable text, and the batch that is not written.
std::string unsafePathMessage(int lineNumber, const std::string& listName, std::string_view path,
                              const char* batchName);

}  // namespace listingtools
