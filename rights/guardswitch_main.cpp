#include "rights/guardswitch.h"
int main(int argc, char** argv) { return runner::runMain({"guardswitch", rights::runGuardswitch}, argc, argv); }
