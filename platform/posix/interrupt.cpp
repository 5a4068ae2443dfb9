// The handler removes the registered files with unlink only (safe inside a
// signal handler) from paths stored before the signal can come, then
// restores the signal's default action and raises it again, so the program
// ends as the signal would have ended it. Every signal whose default action
// ends the program and that can be caught is handled, the real-time signals
// included (a signal the program was started with ignored stays ignored).
// SIGKILL cannot be caught: nothing runs then.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/interruptcalls.h"

namespace platform::systemcalls {

namespace {

// The signals of fixed numbers whose default action ends the program.
const int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                        SIGPIPE, SIGABRT, SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGTRAP,
                        SIGSYS,
#ifdef SIGIO
                        SIGIO,
#endif
#ifdef SIGPOLL
                        SIGPOLL,
#endif
#ifdef SIGPWR
                        SIGPWR,
#endif
#ifdef SIGSTKFLT
                        SIGSTKFLT,
#endif
#ifdef SIGLOST
                        SIGLOST,
#endif
#ifdef SIGEMT
                        SIGEMT,
#endif
};

void removeRegistered(int sig) {
  removeRegisteredFiles();
  ::signal(sig, SIG_DFL);
  ::raise(sig);   // delivered with its default action once the handler returns
}

void handle(int sig) {
  struct sigaction current {};
  if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = removeRegistered;
  // No other signal interrupts the removal.
  sigfillset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

void removeFileNow(const char* path) { ::unlink(path); }

void removeHeldFileNow(const char* path, std::intptr_t held) {
  struct stat file, named;
  if (::fstat(static_cast<int>(held), &file) != 0 || ::lstat(path, &named) != 0) return;
  if (file.st_dev == named.st_dev && file.st_ino == named.st_ino) ::unlink(path);
}

void installInterruptHandlers() {
  for (int sig : kSignals) handle(sig);
  // Every real-time signal ends a program by default. Their range is known
  // only while the program runs: the C library keeps the lowest for itself.
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig);
#endif
}

}  // namespace platform::systemcalls
