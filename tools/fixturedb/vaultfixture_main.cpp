/*
 * Hands the process's arguments to runVaultFixture through the shared program runner.
 */
#include "tools/fixturedb/fixturedb.h"
int main(int argc, char** argv) { return runner::runMain({"vaultfixture", fixturedb::runVaultFixture}, argc, argv); }
