// Running a program to its end: its argument list and environment formed
// here and the fault hook consulted before the start; the start and the
// wait the system's.
#include "platform/process.h"

#include <utility>

#include "platform/faults.h"
#include "platform/processcalls.h"

namespace platform {

ChildRun runToEnd(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDirectory, const std::vector<std::string>& environment,
                  const std::string& outPath, const std::string& errPath) {
  if (injectedFailure(SysOp::Start, program)) return {};
  std::vector<std::string> argStrings;
  argStrings.push_back(program);
  argStrings.insert(argStrings.end(), args.begin(), args.end());

  // Each setting replaces an inherited one of the same name.
  std::vector<std::string> envStrings = systemcalls::inheritedEnvironment();
  for (const auto& extra : environment) {
    std::string prefix = extra.substr(0, extra.find('=')) + "=";
    std::erase_if(envStrings, [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; });
    envStrings.push_back(extra);
  }
  return systemcalls::startAndWait(program, std::move(argStrings), std::move(envStrings), workingDirectory, outPath,
                                   errPath);
}

}  // namespace platform
