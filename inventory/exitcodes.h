#pragma once

namespace inventory {

// The exit codes of vaultaudit. The fatal ends of run support (the working
// file's mapping, the day report's and totals file's opens and writes, the
// log) keep their own codes, runsupport::FatalExit; a console that cannot be
// written ends as a failed write, runsupport::exitFileWriteFailed.
enum VaultauditExit : int {
  kVaultauditDone = 0,
  kVaultauditItemsNotOpened = 1,          // done, but some projects or files could not be opened
  kVaultauditMachineWordUnknown = 32,     // BitSelfCfg
  kVaultauditBadParameters = 33,          // the usage text is printed
  kVaultauditNoWorkingDirectory = 34,     // the current (launch) directory cannot be determined
  kVaultauditNoNamesDat = 35,
  kVaultauditBadHeaderBlock = 96,         // the working file's header block
  kVaultauditBadSPFInfoBlock = 98,        // the working file's SPF information block
  kVaultauditBadSPFRecord = 99,           // a record of the working file's pf chain
  kVaultauditAllocationFailed = 104,      // an array of the shared-file marking
  kVaultauditDataFileSizeFailed = 251,    // the size of an open data file
  kVaultauditLogFileSizeFailed = 252,     // the size of an open log file
};

}  // namespace inventory
