/*
 * Passes the process arguments and the audit's program description to the runner, whose result
 * becomes the exit code.
 */
#include "inventory/vaultaudit.h"
int main(int argc, char** argv) { return runner::runMain(inventory::kVaultauditProgram, argc, argv); }
