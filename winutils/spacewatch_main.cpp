#include "winutils/spacewatch.h"
int main(int argc, char** argv) { return runner::runMain({"spacewatch", winutils::runSpacewatch}, argc, argv); }
