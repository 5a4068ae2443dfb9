#include "clientreports/accessscan.h"
int main(int argc, char** argv) { return runner::runMain({"accessscan", clientreports::runAccessscan}, argc, argv); }
