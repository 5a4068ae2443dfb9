#include "rights/grantlist.h"
int main(int argc, char** argv) {
  return runner::runMain({"grantlist", rights::runGrantlist, static_cast<int>(rights::GrantlistExit::ReportWriteFailed)}, argc, argv);
}
