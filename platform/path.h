// Paths as the layer builds them: one separator per system, joined in one
// place so that nothing outside the layer writes a separator by hand.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The separator the layer puts between a directory and a name.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Whether a parameter that begins with "/" is an option word ("/D", "/?")
// where a program's parameter may be either an option or a path. On Windows
// it is; on POSIX every absolute path begins with "/", so there it is a path.
#ifdef _WIN32
inline constexpr bool kSlashMarksOption = true;
#else
inline constexpr bool kSlashMarksOption = false;
#endif

// Joins a directory and a name with kPathSeparator; a directory that already
// ends with a separator ('/' or kPathSeparator) gets no second one, and an
// empty directory gives the name alone.
std::string joinPath(std::string_view dir, std::string_view name);

// True for a path that names its place from the root (on POSIX: a leading
// "/"; on Windows: a drive letter with a separator, or a leading separator),
// so that no directory is put in front of it.
bool isAbsolutePath(std::string_view path);

// False for a path that no file can ever have: on Windows "?" and "*" are
// wildcards that no file name holds (past a "\\?\" or "\\.\" prefix, which
// is no part of a name), so waiting for such a file would be endless; on
// POSIX they are characters of a name like any other.
bool canNameAFile(std::string_view path);

inline char pathSeparator() { return kPathSeparator; }

}  // namespace platform
