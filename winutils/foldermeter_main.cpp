/*
 * Entry point of the command: it hands the process arguments to the shared runner.
 */
#include "winutils/foldermeter.h"
int main(int argc, char** argv) { return runner::runMain(winutils::kFoldermeterProgram, argc, argv); }
