// The last-error text that foldermeter and spacewatch put into their error
// messages.
#pragma once

#include <string>

namespace winutils {

// "<context> GetLastError=[<code>] <system text>" for the error recorded by
// the platform layer's last failing call. The system's text ends with a line
// end, as the system's own message texts do. Call it straight after the
// failing operation, before anything else can record another error.
std::string formatLastError(const std::string& context);

}  // namespace winutils
