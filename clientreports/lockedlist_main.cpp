#include "clientreports/lockedlist.h"
int main(int argc, char** argv) { return runner::runMain({"lockedlist", clientreports::runLockedlist}, argc, argv); }
