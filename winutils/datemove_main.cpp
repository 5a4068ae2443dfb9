#include "winutils/datemove.h"
int main(int argc, char** argv) { return runner::runMain({"datemove", winutils::runDatemove}, argc, argv); }
