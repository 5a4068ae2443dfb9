#include "rights/grantlist.h"
int main(int argc, char** argv) { return runner::runMain(rights::kGrantlistProgram, argc, argv); }
