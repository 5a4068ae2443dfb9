/*
 * Passes the command line to runMain with kItemfindProgram, returning its result.
 */
#include "nameresolve/itemfind.h"
int main(int argc, char** argv) { return runner::runMain(nameresolve::kItemfindProgram, argc, argv); }
