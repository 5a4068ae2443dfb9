/*
 * Runs rights::kGuardswitchProgram through runner::runMain, whose result becomes the exit code.
 */
#include "rights/guardswitch.h"
int main(int argc, char** argv) { return runner::runMain(rights::kGuardswitchProgram, argc, argv); }
