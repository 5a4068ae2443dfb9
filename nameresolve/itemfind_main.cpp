#include "nameresolve/itemfind.h"
int main(int argc, char** argv) { return runner::runMain({"itemfind", nameresolve::runItemfind}, argc, argv); }
