#include "inventory/vaultaudit.h"
int main(int argc, char** argv) { return runner::runMain({"vaultaudit", inventory::runVaultaudit, runsupport::exitFileWriteFailed}, argc, argv); }
