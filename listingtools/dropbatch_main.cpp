/*
 * Runs dropbatch through the shared runner and returns the runner's result.
 */
#include "listingtools/dropbatch.h"
int main(int argc, char** argv) { return runner::runMain(listingtools::kDropbatchProgram, argc, argv); }
