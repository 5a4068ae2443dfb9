/*
 * Leaves argument handling to runReconcile, reached through the shared runner.
 */
#include "listingtools/reconcile.h"
int main(int argc, char** argv) { return runner::runMain(listingtools::kReconcileProgram, argc, argv); }
