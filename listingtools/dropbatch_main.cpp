#include "listingtools/dropbatch.h"
int main(int argc, char** argv) { return runner::runMain({"dropbatch", listingtools::runDropbatch, listingtools::kDropbatchFailed}, argc, argv); }
