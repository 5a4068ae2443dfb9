/*
 * Keeps one shared status and one constant table of codes, and hands both to the recordlib
 * functions that clear, look up and format. A report goes through in two steps: setInfoCode stores
 * the code and prepares the format, then writeInfoMessageChecked fills that format with the site's
 * arguments. infoCodeExitCode turns whatever code was stored last into a process exit code. Since
 * all of them but the lookup and the message writer pick the status themselves, a later report
 * replaces an earlier one, and a caller must read the status before the next report.
 */
#include "nameresolve/olderinfocode.h"

#include <array>
#include <cstdarg>
#include <cstring>

#include "platform/runstate.h"

namespace nameresolve {

namespace {

// Each printf format is a contract with the sites that report its code: number, order and type of
// the arguments must fit. Row -27, for example, wants an int, an unsigned, a long and a C string,
// which is just what getRM passes. Change a format and its sites together, or the message is not
// written. The array size is fixed too: with fewer than 46 initializers the rest would become rows
// of code 0 with null texts, and with more the file does not compile.
constexpr std::array<InfoCodeRow, 46> catalog = {{
    {5, "LSD", "File has been both logically and specifically deleted",
     "File has been both logically and specifically deleted."},
    {4, "LD", "File has been logically deleted. One or more parent projects have been deleted",
     "File has been logically deleted. One or more parents have been deleted."},
    {3, "SD", "File has been specifically deleted", "File has been specifically deleted."},
    {2, "PD", "Project %s is marked as deleted thus logically deleting any children it has",
     "Project file is marked as deleted thus logically deleting any children it has."},
    {1, "FD", "File %s is marked as deleted", "File is marked as deleted"},
    {-1, "", "Invalid parameter syntax", "Invalid parameter syntax"},
    {-2, "", "Invalid logical name supplied", "Invalid parameter"},
    {-3, "", "Invalid physical name supplied", "Invalid physical name"},
    {-4, "", "Invalid file number supplied", "Invalid file number"},
    {-5, "", "Unable to open in write-mode file %s", "Unable to open an output file"},
    {-6, "", "Unable to open the data directory %s", "Data directory not found."},
    {-7, "", "Unable to open in read-mode the um file %s", "Unable to open in read mode the um.dat file"},
    {-8, "", "Unable to open in read-mode the rights file %s", "Unable to open in read mode the rights.dat file."},
    {-9, "", "Unable to open in read-mode the names file %s", "Unable to open in read mode the names.dat file."},
    {-10, "", "Unable to open in read-mode log file %s", "Specified log vault_path_physical file not found."},
    {-11, "", "Unable to open in read-mode log file %s (%s)",
     "Unable to open in read-mode log file logical (physical)."},
    {-12, "", "Unable to open in read-mode data file %s", "Specified data vault_path_physical file not found."},
    {-13, "", "Unable to open in read-mode data file %s (%s)",
     "Unable to open in read-mode data file logical (physical)."},
    {-14, "", "Unable to read record from file %s at offset %d", "Unable to read a record from a physical file"},
    {-15, "", "Physical name %s in file %s is not eight letters", "Physical name not valid."},
    {-16, "", "Data file letter in DH record of %s not 'a' or 'b'", "Data file letter not 'a' or 'b'."},
    {-17, "", "Unable to allocate memory to read record type [%x] at offset Hex=[%x] Dec=[%ld] from %s",
     "Unable to allocate memory"},
    {-18, "", "Record type [%x] not read at offset Hex=[%x] Dec=[%ld] from %s",
     "Unable to read a record from a physical file"},
    {-19, "", "fseek error %d. Unable to position to file header at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to position to file header."},
    {-20, "", "fseek error %d. Unable to position to user_rights_block at offset Hex=[%x] Dec=[%ld] in %s", ""},
    {-21, "", "fread error %d. User Rights block not read at offset Hex=[%x] Dec=[%ld] from %s", ""},
    {-22, "", "fseek error %d. Unable to position to rights_project_record at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to position to a project record of the rights file."},
    {-23, "", "fread error %d. Rights project record not read at offset Hex=[%x] Dec=[%ld] from %s",
     "Project record of the rights file not readable."},
    {-24, "", "Unable to read record marker from %s at offset %d", "Record marker not found in physical file."},
    {-25, "", "fseek error %d. Unable to position to record marker at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to position to record marker."},
    {-26, "", "fseek error %d. Unable to re-position to record marker at offset Hex=[%x] Dec=[%ld] in %s",
     "Unable to re-position to record marker"},
    {-27, "", "fread error %d. Record marker not read at offset Hex=[%x] Dec=[%ld] from %s",
     "Record marker not readable."},
    {-28, "", "DataLen zero in record marker [%4.4x|%4.4x|%4.4x|%4.4x] at offset Hex=[%x] Dec=[%ld] in %s",
     "DataLen zero in record marker."},
    {-29, "",
     "Unknown record type [%x] in record marker [%4.4x|%4.4x|%4.4x|%4.4x] at offset Hex=[%x] Dec=[%ld] in %s",
     "Unknown record type in record marker."},
    {-30, "", "Unable to read HU header record from %s", "Unable to read HU header record."},
    {-31, "", "Unable to read UU user record from %s at offset %d", "Unable to read UU user record."},
    {-32, "", "Unable to read user rights from %s at offset %d", "Unable to read the rights of a user."},
    {-33, "", "Unable to read DH record from file %s at offset %d",
     "Data Header (DH) record not found in physical file."},
    {-34, "", "Unable to read DH record from file %s (%s) at offset %d",
     "Data Header (DH) record not found in logical (physical) file."},
    {-35, "", "Unable to read PF record from file %s at offset %d",
     "Parent File (PF) record not found in physical file."},
    {-36, "", "Unable to find PF record for %s in file %s",
     "Reached eof without finding PF record for physical file in logical file."},
    {-37, "", "Unable to read JP record from file %s at offset %d",
     "Joint Project (JP) record not found in physical file"},
    {-38, "", "%s is not a child of %s", "Unable to find JP record for child name in logical file"},
    {-39, "", "The %s project's data file %s indicates that %s (%s) is deleted, but %s does not exist",
     "A supposedly logically deleted but not purged file is physically deleted"},
    {-40, "", "Unknown usType=[%d] in JP record # [%d] in %s",
     "JP record with unknown type code (Project=1 File=2) in data file"},
    {-41, "", "Logical path %s is too deep", "Logical path too deep."},
}};

// The status is a local static, so it is constructed on first use and is ready even when another
// static object's initialization asks for it.
InfoCodeStatus& status() {
  static InfoCodeStatus theStatus;
  return theStatus;
}

// Every run starts with the status a new process has.
const platform::PerRunState statusOfTheRun{platform::freshValueFor(&status)};

}  // namespace

// The span points into the constant table itself, so it stays valid for the whole process and
// nothing needs to be released.
std::span<const InfoCodeRow> infoCodeCatalog() { return catalog; }

// Needed before reading goes on after an error: getRM hands out a marker only while the code is 0,
// so a code left standing would make it refuse sound records as well.
InfoCodeStatus& resetInfoCode() {
  InfoCodeStatus& s = status();
  recordlib::clearInfoStatus(s);
  return s;
}

// Returns the live status, not a snapshot. A caller that wants to keep a code or message across
// further reads has to copy it.
InfoCodeStatus& getInfoCode() { return status(); }

// Works on the status passed in and does not fetch the shared one, so a caller may look up a
// code's texts in a status of its own.
int lookupInfoCode(InfoCodeStatus& s, std::int32_t code) {
  return recordlib::lookupInCatalog(s, std::span<const InfoCodeRow>(catalog), code);
}

// Overwrites the code without looking at the one already there, so the last report wins. In getRM,
// a -28 for a zero length becomes -26 when the re-positioning after it fails too. The returned
// reference lets the site test `index` at once and then write the message.
InfoCodeStatus& setInfoCode(const char* functionName, const char* tag, std::int32_t code) {
  InfoCodeStatus& s = status();
  recordlib::setFromCatalog(s, std::span<const InfoCodeRow>(catalog), functionName, tag, code);
  return s;
}

int infoCodeExitCode() {
  std::int32_t code = status().code;
  // Code -10 gives 245 and -41 gives 214, well apart from the deletion states 1 to 5, which pass
  // through unchanged. For an error the result is one less than the number in `codeText`, which
  // adds 256: 245 here against "246" there.
  return code < 0 ? code + 255 : code;
}

// Call it through writeInfoMessage, which derives `kinds` from the argument types at compile time.
// A variadic function cannot see those types itself, so a hand-written `kinds` that disagrees with
// the arguments would have them read as the wrong type.
void writeInfoMessageChecked(InfoCodeStatus& s, const char* kinds, ...) {
  va_list args;
  // va_start must name the last fixed parameter, so `kinds` has to stay directly before the dots.
  va_start(args, kinds);
  recordlib::writeCatalogMessage(s, std::span<const InfoCodeRow>(catalog), kinds, args);
  va_end(args);
}

}  // namespace nameresolve
