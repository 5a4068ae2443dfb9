/*
 * Entry point of the command: it hands the process arguments to the shared runner.
 */
#include "winutils/spacewatch.h"
int main(int argc, char** argv) { return runner::runMain(winutils::kSpacewatchProgram, argc, argv); }
