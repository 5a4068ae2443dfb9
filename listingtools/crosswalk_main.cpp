/*
 * Passes the command line to the shared runner; its result becomes the exit code.
 */
#include "listingtools/crosswalk.h"
int main(int argc, char** argv) { return runner::runMain(listingtools::kCrosswalkProgram, argc, argv); }
