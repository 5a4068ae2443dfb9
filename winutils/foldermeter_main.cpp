#include <iostream>
#include <string>
#include <vector>

#include "winutils/foldermeter.h"

int main(int argc, char** argv) {
  return winutils::runFoldermeter(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, "");
}
