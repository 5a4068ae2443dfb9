#include "journalreports/scratchcheck.h"
int main(int argc, char** argv) { return runner::runMain({"scratchcheck", journalreports::runScratchcheck, journalreports::scratchcheckFailed}, argc, argv); }
