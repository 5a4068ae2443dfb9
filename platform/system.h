// Facts of the machine and the user.
#pragma once

#include <string>

namespace platform {

// The login name of the user running the program ("" when unknown).
std::string userName();
// The machine's host name ("" when unknown).
std::string hostName();
// An environment setting, or "" when it is not set.
std::string environmentValue(const std::string& name);

}  // namespace platform
