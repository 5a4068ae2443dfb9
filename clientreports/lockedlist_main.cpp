/*
 * Hands lockedlist's program description and the command line to runMain.
 */
#include "clientreports/lockedlist.h"
int main(int argc, char** argv) { return runner::runMain(clientreports::kLockedlistProgram, argc, argv); }
