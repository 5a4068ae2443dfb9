// Pass 1: the walk of the project tree into the working file.
//
// The walk starts at the root project aaaaaaaa and goes in pre-order: a
// project's record, its files in data-file order, then each subproject's
// record followed by everything below it. Every item is opened (log file,
// header, DH record, current data file) to sum its size; a project's data
// file is then read twice from its start, once for its files and once for
// its subprojects. An item that cannot be opened is logged and counted, and
// ends the walk of the project that holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inventory/run.h"
#include "recordlib/recordlayouts.h"
#include "recordlib/recordstream.h"

namespace inventory {

// The open data file of one item and the offset of its next JP record.
struct ProjectDataFileCursor {
  recordlib::RecordStream dataFile;
  std::uint32_t offset = 0;
  std::string physicalName;
  // The number of JP records the item's DH record announces, when it holds
  // one, and the records a pass over the data file has read so far.
  std::optional<std::uint16_t> announcedRecords;
  std::uint32_t recordsRead = 0;
};

// One JP record as the walk reads it: its fields, the texts viewed where the
// record was read (the data file's read buffer, or the record reader's), so
// valid until the next JP record is read.
using JPEntry = recordlib::JPRecordView;

// Modes of getNextJPRecord: the subprojects pass closes the data file at the
// end of its records, the files pass leaves it open for the rewind.
inline constexpr int kSubprojectsPass = 1;
inline constexpr int kFilesPass = 2;

// Opens the item named by the cursor's physical name and adds the sizes of
// its log file and data file to sizeTotal (modulo 2^32). 1 with the data file
// open at offset 0 (only measured, and not left open, when keepDataFileOpen
// is false: a file child), or 0 with the reason in the info-code status.
int getProjectDataFile(InventoryRun& run, std::uint32_t& sizeTotal, ProjectDataFileCursor& cursor,
                       bool keepDataFileOpen = true);

// The next JP record of the cursor's data file; nothing at the end of the
// records (info code -28) and when the record cannot be read (its code in
// the status, `failed` set). A call made while the info code is -28 first
// rewinds the data file. With a child type, the records of children of
// other types are read and counted but passed over without taking their
// fields out.
std::optional<JPEntry> getNextJPRecord(int mode, ProjectDataFileCursor& cursor, bool& failed,
                                       std::uint16_t childType = 0);

// Walks one project whose data file is open in the cursor, and everything
// below it: its files, then its subprojects, each subproject's record
// written just before its walk. The walk takes the cursor over.
void walkProjectTree(InventoryRun& run, ProjectDataFileCursor project, bool inheritedDeleted);

}  // namespace inventory
