// The frame of a vaultaudit run: parameters, banner, program-log lines, the
// two passes with their start and run-time lines, the removal of the working
// file and the exit code.
#include "inventory/vaultaudit.h"

#include "alertmail/alertmail.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"
#include "runsupport/program.h"
#include "runsupport/runsupport.h"

namespace inventory {

namespace {

bool isOptionMark(char c) { return c == '-' || c == '/'; }

// Accepts one parameter, the data directory, and an optional second one,
// -D (or /D, either case, anything after those two characters ignored). A
// first parameter beginning with "-" is taken for a misplaced option, and so
// is one beginning with "/" where "/" marks an option (Windows: "/?" asks for
// the usage text); on POSIX that one is an absolute path.
bool acceptParameters(const std::vector<std::string>& parameters, InventoryRun& run) {
  if (parameters.empty() || parameters.size() > 2) return false;
  if (parameters.size() == 2) {
    const std::string& option = parameters[1];
    if (option.size() < 2 || !isOptionMark(option[0]) || (option[1] != 'D' && option[1] != 'd')) return false;
    run.listDeleted = true;
  }
  const std::string& first = parameters[0];
  if (!first.empty() && (first[0] == '-' || (platform::kSlashMarksOption && first[0] == '/'))) return false;
  run.dataDirectory = parameters[0];
  return true;
}

// Stores the pass's run time in the mapped header and reports it.
void endPass(InventoryRun& run, int pass) {
  const std::uint32_t tick = platform::millisecondTimer();
  unsigned char* hdr = getHdrInfo(run.krt);
  const std::size_t field = pass == 1 ? krt::hdr::kPass1RunTime : krt::hdr::kPass2RunTime;
  putU32(hdr + field, static_cast<std::uint32_t>(tick - run.passStartTick) / 1000);
  const std::string line =
      platform::formatText("Pass %d run time : %s", pass, formatElapsedTime(getU32(hdr + field)).c_str());
  runsupport::writeProgramLog(line, false);
  *run.console << "\n " << line;
}

// The alert settings of the environment, installed for the whole run and
// kept for the working file's configuration block. Settings that do not fit
// their fields are not used.
void installAlertSettings(InventoryRun& run, std::ostream& err) {
  const std::optional<alertmail::AlertSettings> settings = alertmail::alertSettingsFromEnvironment();
  if (!settings) return;
  if (!alertmail::installAlertConfiguration(alertmail::configurationOf(*settings))) {
    err << platform::formatText(
               "%s: WARNING : VAULT_ALERT_LIST, VAULT_ALERT_FROM or VAULT_SMTP_SERVER is too long (at most %zu, %zu "
               "and %zu characters); no alert is sent.\n",
               kProgramWord, krt::cfg::kAlertListSize - 1, krt::cfg::kAlertSenderSize - 1,
               krt::cfg::kAlertServerSize - 1)
        << std::flush;
    return;
  }
  run.krt.alertList = settings->alertList;
  run.krt.alertSender = settings->sender;
  run.krt.alertServer = settings->server;
}

}  // namespace

std::string formatElapsedTime(std::uint32_t seconds) {
  return platform::formatText("%2.2lu:%2.2lu:%2.2lu", static_cast<unsigned long>(seconds / 3600),
                              static_cast<unsigned long>((seconds % 3600) / 60),
                              static_cast<unsigned long>(seconds % 60));
}

void printUsage(std::ostream& out) {
  out << "\n Syntax : ";
  out << platform::formatText("\n %s %s -D\n", kProgramWord, kParameterWord);
  out << "\n The PathToVaultDataDirectory parameter is mandatory.";
  out << "\n The -D parameter is optional.";
  out << "\n        If not supplied, only Active Projects and Files are listed.";
  out << "\n        If supplied Deleted Projects and Files are also listed.\n";
}

void startPass(InventoryRun& run, int pass) {
  const platform::LocalTime t = platform::localTime(platform::now());
  run.passStartTick = platform::millisecondTimer();
  const std::string line =
      platform::formatText("Pass %d started at %2.2d:%2.2d:%2.2d", pass, t.hour, t.minute, t.second);
  runsupport::writeProgramLog(line, false);
  *run.console << "\n\n " << line;
}

int runVaultaudit(const std::vector<std::string>& parameters, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory, const runner::WorkingDirectoryLock& lock) {
  // The runner gives the run its own log and abnormal-end state, and a
  // console on which every message is seen when it is written.
  runsupport::startRun(kProgramWord, kProgramVersion, out);
  InventoryRun run;
  run.console = &out;
  runsupport::setLogWarningStream(&err);
  // The walk holds a data file open per level of the tree.
  platform::raiseOpenFileLimit();
  out << platform::formatText("\n %s v%s", kProgramWord, kProgramVersion);
  if (!acceptParameters(parameters, run)) {
    printUsage(out);
    out.flush();
    return kVaultauditBadParameters;
  }

  int exitCode = kVaultauditDone;
  try {
    installAlertSettings(run, err);
    run.programLogName = platform::formatText("%s.%s", kProgramWord, "log");
    runsupport::setProgramLogName(workingDirectory.empty() ? run.programLogName
                                                           : platform::joinPath(workingDirectory, run.programLogName));
    runsupport::writeProgramLog("", false);
    startPass(run, 1);
    BitSelfCfg(run.krt);
    initXdRecord(run.krt);
    if (workingDirectory.empty())
      runsupport::abnormalEnd("Main()", "ERROR : Unable to determine current working (launch) directory.",
                              kVaultauditNoWorkingDirectory);
    run.launchDirectory = workingDirectory;
    run.directoryLock = lock;
    run.krt.lock = lock.lock;

    generateKrtDatHdrCfgFileInfo(run);
    endPass(run, 1);
    startPass(run, 2);
    PassTwoFiles passTwo;
    writePhysicalReport(run, run.listDeleted, passTwo);
    endPass(run, 2);
    closeKrtDatMapping(run.krt);
    // The run has done its work: its day report and totals rows are kept.
    passTwo.putInPlace();
    // The lock is the working file's one owner of its removal.
    if (!run.krt.lock->removeFile())
      runsupport::writeProgramLog(
          platform::formatText("ERROR - unable to remove temporary working file %s.", run.krt.path.c_str()), false);
    // From here on an abnormal end sends no alert.
    runsupport::setAlertSender({});
    const std::string completed = platform::formatText("%s %s", kProgramWord, "Completed.");
    runsupport::writeProgramLog(completed, true);
    out << "\n " << completed;
    exitCode = run.openFailureCount != 0 ? kVaultauditItemsNotOpened : kVaultauditDone;
  } catch (const runsupport::AbnormalEnd& end) {
    exitCode = end.exitCode;
  }
  out.flush();
  return exitCode;
}

}  // namespace inventory
