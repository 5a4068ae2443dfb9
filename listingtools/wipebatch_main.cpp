/*
 * Passes the command line to runMain with the wipebatch program descriptor.
 */
#include "listingtools/wipebatch.h"
int main(int argc, char** argv) { return runner::runMain(listingtools::kWipebatchProgram, argc, argv); }
