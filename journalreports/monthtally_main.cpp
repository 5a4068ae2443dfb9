/*
 * Passes the command line to runMain, whose result becomes the exit status.
 */
#include "journalreports/monthtally.h"
int main(int argc, char** argv) { return runner::runMain(journalreports::kMonthtallyProgram, argc, argv); }
