#include "listingtools/crosswalk.h"
int main(int argc, char** argv) { return runner::runMain({"crosswalk", listingtools::runCrosswalk, listingtools::kCrosswalkReportFailed}, argc, argv); }
