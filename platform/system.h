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
// Sets an environment setting for this process and the programs it starts;
// an empty value removes the setting. False when the system refuses it.
bool setEnvironmentValue(const std::string& name, const std::string& value);

}  // namespace platform
