/*
 * Hands the command line to runMain, whose result becomes the exit code.
 */
#include "clientreports/accessscan.h"
int main(int argc, char** argv) { return runner::runMain(clientreports::kAccessscanProgram, argc, argv); }
