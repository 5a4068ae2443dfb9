/*
 * Passes trashlist's program description and command line to the shared runner.
 */
#include "clientreports/trashlist.h"
int main(int argc, char** argv) { return runner::runMain(clientreports::kTrashlistProgram, argc, argv); }
