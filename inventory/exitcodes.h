#pragma once

namespace inventory {

// The exit codes of vaultaudit. The fatal ends of run support (the working
// file's mapping, the day report's and totals file's opens and writes, the
// log) keep their own codes, runsupport::FatalExit; a console that cannot be
// written ends as a failed write, runsupport::exitFileWriteFailed.
enum ExitCode : int {
  exitDone = 0,
  exitItemsNotOpened = 1,          // done, but some projects or files could not be opened
  exitMachineWordUnknown = 32,     // BitSelfCfg
  exitBadParameters = 33,          // the usage text is printed
  exitNoWorkingDirectory = 34,     // the current (launch) directory cannot be determined
  exitNoNamesDat = 35,
  exitBadHeaderBlock = 96,         // the working file's header block
  exitBadSPFInfoBlock = 98,        // the working file's SPF information block
  exitBadSPFRecord = 99,           // a record of the working file's pf chain
  exitAllocationFailed = 104,      // an array of the shared-file marking
  exitDataFileSizeFailed = 251,    // the size of an open data file
  exitLogFileSizeFailed = 252,     // the size of an open log file
};

}  // namespace inventory
