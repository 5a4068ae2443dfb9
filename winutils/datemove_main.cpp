#include <iostream>
#include <string>
#include <vector>

#include "winutils/datemove.h"

int main(int argc, char** argv) {
  return winutils::runDatemove(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, "");
}
