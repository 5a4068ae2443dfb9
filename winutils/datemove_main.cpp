/*
 * Passes the command line to the shared runner and returns its result.
 */
#include "winutils/datemove.h"
int main(int argc, char** argv) { return runner::runMain(winutils::kDatemoveProgram, argc, argv); }
