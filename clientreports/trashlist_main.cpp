#include "clientreports/trashlist.h"
int main(int argc, char** argv) { return runner::runMain({"trashlist", clientreports::runTrashlist}, argc, argv); }
