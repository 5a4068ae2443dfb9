// The text that goes into a batch, and the console lines that refuse it.
//
// Two kinds of batch are written: the client batches a program writes and
// starts itself (a line the layer splits into words, never handed to a
// command interpreter), and the batches written for the administrator
// (ssdel.bar, purge.bar, unco.bat), which the Windows command interpreter
// runs: it expands "%" everywhere on a line and treats & | < > ^ ( ) as its
// own outside double quotes. A project or file path reaches either kind so
// that the command names exactly that item; a path that cannot be written
// safely at all (a double quote, which would end the quoted argument, or a
// control character that ends or cuts a line) is refused before anything is
// written.
#pragma once

#include <string>
#include <string_view>

namespace clientbatch {

// The control characters that a batch text is refused for, besides the
// double quote: CR, LF and NUL, which end or cut a batch line; or every
// control character (below blank, and DEL), for the batches written for the
// administrator.
enum class RefusedControls { LineBreaksAndNul, All };
// True when text can stand inside a double-quoted word of a batch line:
// it holds no double quote and none of the refused control characters.
bool isBatchSafe(std::string_view text, RefusedControls refused = RefusedControls::LineBreaksAndNul);
// True when text can stand as an unquoted word of a batch line: besides
// what isBatchSafe refuses, it holds no blank or tab and none of & | < > ^.
bool isBatchWordSafe(std::string_view text);
// Text that stands between double quotes up to the closing quote: the
// backslashes that end it are doubled, so that the closing quote still ends
// the word (a line is split as the Windows C runtime splits a command line:
// 2n backslashes before a quote stand for n, and the quote ends the word).
std::string quotedClientText(std::string_view text);
// Text for a batch that the command interpreter runs. Inside a
// double-quoted argument (up to its closing quote): every "%" doubled and
// the ending backslashes doubled as quotedClientText does. Unquoted (an argument or
// echoed text): "%" doubled, and & | < > ^ ( ) each preceded by "^".
std::string quotedCommandText(std::string_view text);
std::string unquotedCommandText(std::string_view text);

// The text as an error line shows it: CR, LF and NUL written as <CR>, <LF>
// and <NUL>, so a refused text is seen whole on one line.
std::string visibleText(std::string_view text);
// The path for a console message: every control character shown as "<0xNN>".
std::string printablePath(std::string_view path);

// The console line that refuses a project path isBatchSafe refuses (with
// its leading line end, without a trailing one).
std::string unsafeProjectPathMessage(std::string_view projectPath);
// The console line that refuses a path of a list (isBatchSafe with every
// control character refused): its line number, the list, the path as
// printable text, and the batch that is not written.
std::string unsafePathMessage(int lineNumber, const std::string& listName, std::string_view path,
                              const char* batchName);

}  // namespace clientbatch
