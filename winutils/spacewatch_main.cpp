#include <iostream>
#include <string>
#include <vector>

#include "winutils/spacewatch.h"

int main(int argc, char** argv) {
  return winutils::runSpacewatch(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, "");
}
