#include "clientreports/treecount.h"
int main(int argc, char** argv) { return runner::runMain({"treecount", clientreports::runTreecount}, argc, argv); }
