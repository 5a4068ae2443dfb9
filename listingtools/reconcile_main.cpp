#include "listingtools/reconcile.h"
int main(int argc, char** argv) { return runner::runMain({"reconcile", listingtools::runReconcile, listingtools::kReconcileOutputFailed}, argc, argv); }
