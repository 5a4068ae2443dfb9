/*
 * Runs the double once on the program's arguments and returns its exit status.
 */
#include <iostream>

#include "platform/file.h"
#include "tools/ssdouble/ssdouble.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return ssdouble::runClientDouble(args, std::cout, std::cerr, platform::currentDirectory().value_or("."));
}
