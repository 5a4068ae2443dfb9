#include "listingtools/wipebatch.h"
int main(int argc, char** argv) { return runner::runMain({"wipebatch", listingtools::runWipebatch, listingtools::kWipebatchBatchFailed}, argc, argv); }
