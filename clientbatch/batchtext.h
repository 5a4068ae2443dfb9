// The text that goes into a batch, and the console lines that refuse it.
//
// Two kinds of batch are written: the client batches a program writes and
// starts itself, and the batches written for the administrator (ssdel.bar,
// purge.bar, unco.bat). Both are written for the Windows command
// interpreter, which runs every one of them on Windows (the layer reads a
// client batch the same way on POSIX): it expands "%" everywhere on a line,
// inside double quotes too, and treats & | < > ^ ( ) as its own outside
// double quotes; then the client splits its command line as the Windows C
// runtime does. A project or file path, a user name or a password reaches
// either kind so that the client receives exactly that text; a text that
// cannot be written safely at all (a double quote, which would end the
// quoted argument, or a control character that ends or cuts a line) is
// refused before anything is written.
#pragma once

#include <string>
#include <string_view>

namespace clientbatch {

// The control characters that a batch text is refused for, besides the
// double quote: CR, LF and NUL, which end or cut a batch line; or every
// control character (platform::isControlCharacter), for the batches written
// for the administrator.
enum class RefusedControls { LineBreaksAndNul, All };
// True when text can stand inside a double-quoted word of a batch line:
// it holds no double quote and none of the refused control characters.
bool isBatchSafe(std::string_view text, RefusedControls refused = RefusedControls::LineBreaksAndNul);
// True when text can stand as an unquoted word of a batch line: besides
// what isBatchSafe refuses, it holds no blank or tab and none of & | < > ^.
bool isBatchWordSafe(std::string_view text);
// Text that stands between double quotes up to the closing quote, in any
// batch: every "%" doubled (the interpreter reads "%%" as "%"), and the
// backslashes that end it doubled, so that the closing quote still ends the
// word (2n backslashes before a quote stand for n, and the quote ends it).
std::string quotedCommandText(std::string_view text);
// A word that stands unquoted in a client batch line, one isBatchWordSafe
// accepts: every "%" doubled; every other character stands for itself.
std::string commandWordText(std::string_view text);
// Text that stands unquoted in a batch for the administrator (an argument
// or echoed text): "%" doubled, and & | < > ^ ( ) each preceded by "^".
std::string unquotedCommandText(std::string_view text);

// The console line that refuses a project path isBatchSafe refuses (with
// its leading line end, without a trailing one); the path is shown as every
// name is (platform::shownName).
std::string unsafeProjectPathMessage(std::string_view projectPath);
// The console line that refuses a path of a list (isBatchSafe with every
// control character refused): its line number, the list, the path as every
// name is shown (platform::shownName), and the batch that is not written.
std::string unsafePathMessage(int lineNumber, const std::string& listName, std::string_view path,
                              const char* batchName);

}  // namespace clientbatch
