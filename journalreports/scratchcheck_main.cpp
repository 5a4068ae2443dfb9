/*
 * Passes the command line to runMain and returns its result as exit status.
 */
#include "journalreports/scratchcheck.h"
int main(int argc, char** argv) { return runner::runMain(journalreports::kScratchcheckProgram, argc, argv); }
