#include <iostream>
#include <string>
#include <vector>

#include "inventory/vaultaudit.h"
#include "platform/file.h"

int main(int argc, char** argv) {
  std::vector<std::string> parameters(argv + (argc > 0 ? 1 : 0), argv + argc);
  return inventory::Main(parameters, std::cout, std::cerr, platform::currentDirectory());
}
