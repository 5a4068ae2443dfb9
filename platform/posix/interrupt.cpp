// The handler removes the registered files with unlink only (safe inside a
// signal handler) from paths stored before the signal can come, then
// restores the signal's default action and raises it again, so the program
// ends as the signal would have ended it. Every signal whose default action
// ends the program and that can be caught is handled (a signal the program
// was started with ignored stays ignored). SIGKILL cannot be caught: nothing
// runs then.
#include <signal.h>
#include <unistd.h>

#include "platform/interruptcalls.h"

namespace platform::systemcalls {

namespace {

const int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                        SIGPIPE, SIGABRT, SIGXCPU, SIGXFSZ,   SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGTRAP,
                        SIGSYS,  SIGIO,   SIGPWR,  SIGSTKFLT};

void removeRegistered(int sig) {
  removeRegisteredFiles();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void removeFileNow(const char* path) { ::unlink(path); }

void installInterruptHandlers() {
  for (int sig : kSignals) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = removeRegistered;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace platform::systemcalls
