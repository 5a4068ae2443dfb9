#include <iostream>

#include "platform/file.h"
#include "tools/fixturedb/fixturedb.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return fixturedb::runVaultFixture(args, std::cout, std::cerr, platform::currentDirectory().value_or("."));
}
