#include "winutils/foldermeter.h"
int main(int argc, char** argv) { return runner::runMain({"foldermeter", winutils::runFoldermeter}, argc, argv); }
