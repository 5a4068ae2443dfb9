#include "journalreports/monthtally.h"
int main(int argc, char** argv) { return runner::runMain({"monthtally", journalreports::runMonthtally, journalreports::monthtallyReportWrite}, argc, argv); }
