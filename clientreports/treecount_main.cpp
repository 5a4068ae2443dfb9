/*
 * Passes treecount's program description and command line to the shared runner.
 */
#include "clientreports/treecount.h"
int main(int argc, char** argv) { return runner::runMain(clientreports::kTreecountProgram, argc, argv); }
