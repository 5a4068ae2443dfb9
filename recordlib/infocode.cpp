/*
 * Joins one constant table of info codes to one process-wide status and leaves the matching and
 * formatting to the templates in infoformat.h, which take table and status as parameters. A
 * reporting site first calls setInfoCode, which finds the row and puts the site's prefix before
 * the row's printf format, and then writeInfoMessage, which ends in writeInfoMessageChecked and
 * fills that format with the arguments. Both steps must see the same status, because the second
 * relies on the `code`, `index` and `format` left by the first. The exit code is handled here,
 * since the shared templates do not touch it.
 */
#include "recordlib/infocode.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/runstate.h"

namespace recordlib {

namespace {

// Severity: 0 information, 1 warning, 2 error.
constexpr std::array<InfoCodeRow, 68> catalog = {{
    {6, "SHD", 0, "Deleted file shielded by a new file added with the same name",
     "Deleted file shielded by a new file added with the same name."},
    {5, "LSD", 0, "File has been both logically and specifically deleted",
     "File has been both logically and specifically deleted."},
    {4, "LD", 0, "File has been logically deleted. One or more parent projects have been deleted",
     "File has been logically deleted. One or more parents have been deleted."},
    {3, "SD", 0, "File has been specifically deleted", "File has been specifically deleted."},
    {2, "PD", 0, "Project %s is marked as deleted thus logically deleting any children it has",
     "Project file is marked as deleted thus logically deleting any children it has."},
    {1, "FD", 0, "File %s is marked as deleted", "File is marked as deleted"},
    {-1, "", 2, "Unable to open in read-mode user file [%s]", "User file um.dat not found."},
    {-2, "", 2, "fread error %d. User file header (HU) record not read at offset Hex=[%x] Dec=[%ld] from %s",
     "User file header (HU) record unreadable."},
    {-3, "", 2, "fread error %d. User (UU) record not read at offset Hex=[%x] Dec=[%ld] from %s",
     "User (UU) record unreadable."},
    {-4, "", 2, "Unable to open in read-mode rights file [%s]", "Rights file rights.dat not found."},
    {-5, "", 2, "fread error %d. Rights record not read at offset Hex=[%x] Dec=[%ld] from %s",
     "Rights record unreadable."},
    {-6, "", 2, "Unable to open in read-mode names file [%s]", "Long names file names.dat not found."},
    {-7, "", 2, "fread error %d. Long name record not read at offset Hex=[%x] Dec=[%ld] from %s",
     "Long name record in names.dat unreadable."},
    {-8, "", 2, "Unable to open in read-mode counter file [%s]", "Counter file not found."},
    {-9, "", 2, "fread error %d. Counter not read from counter file %s", "Counter file unreadable."},
    {-10, "", 2, "Unable to open in read-mode log file [%s]", "Specified log vault_path_physical file not found."},
    {-11, "", 2, "Unable to open data directory [%s]", "Data directory of the database not found."},
    {-12, "", 2, "Log file [%s] has no data file", "Orphan log file - no data file found."},
    {-13, "", 2, "Unable to open in read-mode data file [%s] (%s)",
     "Unable to open in read-mode data file logical (physical)."},
    {-14, "", 2, "Data file [%s] has no log file", "Orphan data file - no log file found."},
    {-15, "", 2, "Data file letter in DH record of %s not 'a' or 'b'", "Data file letter not 'a' or 'b'."},
    {-16, "", 2, "Physical name [%s] not eight letters in %s", "Physical name not valid."},
    {-17, "", 2, "Unable to allocate memory to read record type [%x] at offset Hex=[%x] Dec=[%ld] from %s",
     "Unable to allocate memory"},
    {-18, "", 2, "Record type [%x] not read at offset Hex=[%x] Dec=[%ld] from %s",
     "Unable to read a record from a physical file"},
    {-19, "", 2, "fseek error %d. Unable to position to log file header at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to position to log file header."},
    {-20, "", 2, "fread error %d. Log file header not read at offset Hex=[%x] Dec=[%ld] from %s",
     "Log file header unreadable."},
    {-21, "", 2, "Log file header constant not the expected %s in file %s",
     "Log file header constant string not 'RecordFile@VaultData'."},
    {-22, "", 2, "Log file type=[%d] corrupt - Not Project(1) or File(2) in %s",
     "Log file type corrupt - not Project(1) or File(2)."},
    {-23, "", 2, "fseek error %d. Unable to re-position to log file header at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to re-position to log file header."},
    {-24, "", 2, "fseek error %d. Unable to position to record at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to position to record."},
    {-25, "", 2, "Project [%s] not found in data file %s", "Project not found in its parent's data file."},
    {-26, "", 2, "File [%s] not found in data file %s", "File not found in its parent's data file."},
    {-27, "", 2, "Logical path [%s] not found", "Logical path not found in the database."},
    {-28, "", 2, "fseek error %d trying to position past eof to record at offset Hex=[%x] Dec=[%ld] in %s",
     "At end of file. No more records to get."},
    {-29, "", 2, "fseek error %d. Unable to position to record marker at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to position to record marker."},
    {-30, "", 2, "fseek error %d. Unable to re-position to record marker at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to re-position to record marker"},
    {-31, "", 2, "fread error %d. Record marker not read at offset Hex=[%x] Dec=[%ld] from %s",
     "Record marker not readable."},
    {-32, "", 2, "Zero data length in record marker Hex=[%8.8x|%4.4x|%4.4x] at offset Hex=[%x] Dec=[%ld] in %s",
     "Zero data length in record marker."},
    {-33, "", 1,
     "Truncated data length in record marker Hex=[%8.8x|%4.4x|%4.4x] at offset Hex=[%x] Dec=[%ld] in %s. "
     "Correct data length is Hex=[%x] Dec=[%ld].",
     "Truncated data length found in record marker. The correct data length was recalculated."},
    {-34, "", 2,
     "Unknown record type [0x%x] in record marker Hex=[%8.8x|%4.4x|%4.4x] at offset Hex=[%x] Dec=[%ld] in %s",
     "Unknown record type in record marker."},
    {-35, "", 2, "Parent File (PF) record not read at offset Hex=[%x] Dec=[%ld] from %s",
     "Parent File (PF) record unreadable."},
    {-36, "", 2, "No Parent File (PF) record found for file %s", "No parent project found for the file."},
    {-37, "", 2, "EL record not read at offset Hex=[%x] Dec=[%ld] from %s", "EL record unreadable."},
    {-38, "", 2, "PF cache limit of %d entries reached at file %s", "Parent File (PF) cache limit reached."},
    {-39, "", 2, "Unable to read DH record from file %s (%s) at offset %d",
     "Data Header (DH) record not found in logical (physical) file."},
    {-40, "", 2, "Data Header (DH) record too short in file %s", "Data Header (DH) record too short."},
    {-41, "", 2, "Unable to position to PF search start at offset %d in %s",
     "Unable to position to the start of the PF record search."},
    {-42, "", 2, "fseek error %d. Unable to position to start of project data file %s",
     "Unable to position to start of project data file"},
    {-43, "", 2, "JP record count [%d] in DH record of %s does not match the data file",
     "Joint Project (JP) record count does not match the data file."},
    {-44, "", 2, "Unable to read JP record from file %s at offset %d",
     "Joint Project (JP) record not found in physical file"},
    {-45, "", 2, "Unknown child type [%d] in JP record at offset %d in %s",
     "Joint Project (JP) record child type not Project(1) or File(2)."},
    {-46, "", 2, "Joint Project (JP) record too short at offset %d in %s",
     "Joint Project (JP) record too short."},
    {-47, "", 2, "Child [%s] not found in project data file %s", "Child not found in its project's data file."},
    {-48, "", 2, "Physical name [%s] out of range", "Physical name out of range."},
    {-49, "", 2, "File number [%s] out of range", "File number out of range."},
    {-50, "", 0, "Item %s is shielded by a newer item with the same name",
     "Item shielded by a newer item with the same name."},
    {-51, "", 2, "Orphan item %s - no project holds it", "Orphan item - no project holds it."},
    {-52, "", 0, "Item %s is held by more than one project", "Item shared by more than one project."},
    {-53, "", 2, "Logical path [%s] too long", "Logical path too long."},
    {-54, "", 2, "Data directory [%s] too long", "Data directory path too long."},
    {-55, "", 2, "Unable to open in read-mode journal file [%s]", "Journal file not found."},
    {-56, "", 2, "Rights chain of user %s broken at offset %d", "User rights chain broken."},
    {-57, "", 2, "Rights project record not read at offset Hex=[%x] Dec=[%ld] from %s",
     "Rights project record unreadable."},
    {-58, "", 2, "User [%s] not found in user file %s", "User not found in um.dat."},
    {-59, "", 2, "Long name entry kind [%d] unknown at offset %d in %s", "Long name entry kind unknown."},
    {-60, "", 2, "Long name entry too long at offset %d in %s", "Long name entry too long."},
    {-61, "", 2, "Project tree deeper than %d levels at %s", "Project tree too deep."},
    {-62, "", 2, "Orphan log file [%s] - no project holds it", "Orphan log file - no project holds it."},
}};

// Yields the same object that getInfoCode returns in the header, so a change made here shows
// through references a caller already holds. Its address is passed to platform::freshValueFor
// below, so its signature matters to that call as well.
InfoCodeStatus& status() { return detail::theInfoCodeStatus; }

// Every run starts with the status a new process has.
const platform::PerRunState statusOfTheRun{platform::freshValueFor(&status)};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole program. Row
// numbers follow the stored order: code 6 is row 0, code 1 is row 5, -1 is row 6 and -62 is row
// 67. A lookup stops at the first match, so a second row with the same code would not be reached.
std::span<const InfoCodeRow> infoCodeCatalog() { return catalog; }

InfoCodeStatus& resetInfoCode() {
  InfoCodeStatus& s = status();
  // Leaves index at -1, which makes writeCatalogMessage return at once, so no message can be
  // written before the next code is set.
  clearInfoStatus(s);
  // clearInfoStatus knows nothing of exitCode. Without this line the exit code of an earlier
  // failure, such as 15 after code -10, would outlive the reset.
  s.exitCode = 0;
  return s;
}

// Works on the status passed in, which need not be the process's own, and leaves its exitCode and
// message alone. Code -10 gives row 15 and the text "246". On a miss `code` is still replaced
// while `index` may name an older row; writeCatalogMessage compares the two and so does not format
// with the wrong row.
int lookupInfoCode(InfoCodeStatus& s, std::int32_t code) {
  // The span is built explicitly because template deduction does not consider the conversion from
  // std::array.
  return lookupInCatalog(s, std::span<const InfoCodeRow>(catalog), code);
}

// With "getRM()", "ERROR : " and -28 the format begins "getRM() ERROR : fseek error %d", index
// becomes 33 and the exit code 33. For a catalog code the previous message stays in place until
// the site writes its own. A null or empty function name adds neither name nor blank, and a null
// tag adds nothing. Code 0 has no row, so it counts as undefined here; resetInfoCode is the way
// back to 0.
InfoCodeStatus& setInfoCode(const char* functionName, const char* tag, std::int32_t code) {
  InfoCodeStatus& s = status();
  // True only for a catalog code, so an undefined one keeps the earlier exit code. The sign alone
  // decides the value, not the severity: warning -33 gives 38 and information code -50 gives 55,
  // while deletion states 1 to 6 give 0.
  if (setFromCatalog(s, std::span<const InfoCodeRow>(catalog), functionName, tag, code))
    s.exitCode = code < 0 ? 5 - code : 0;
  return s;
}

// Callers should come through writeInfoMessage, which derives `kinds` from the argument types. The
// check compares only that string with the row's format: -22 expects "ds", so passing a long first
// gives "ls" and the message stays as it was. A string written by hand that fits the format but
// not the real arguments would pass, and vsnprintf would then read them with the wrong types.
void writeInfoMessageChecked(InfoCodeStatus& s, const char* kinds, ...) {
  va_list args;
  // va_start needs the last named parameter, so `kinds` must stay directly before the ellipsis.
  va_start(args, kinds);
  // formatInfoMessage reads the arguments twice, to measure and to print, and makes its own copy
  // for the second pass. After this call `args` may be used up, so it is good only for va_end.
  writeCatalogMessage(s, std::span<const InfoCodeRow>(catalog), kinds, args);
  va_end(args);
}

}  // namespace recordlib
