/*
 * Hands the command line to the shared program runner and returns its exit code.
 */
#include "itemfind/itemfind.h"
int main(int argc, char** argv) { return runner::runMain(itemfind::kItemfindProgram, argc, argv); }
