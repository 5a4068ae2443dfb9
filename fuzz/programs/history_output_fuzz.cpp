// accessscan's history output, line by line: a project path is the line's
// tail from its first "$".
#include <cstddef>
#include <cstdint>

#include "clientreports/accessscan.h"
#include "fuzz/programs/fuzzcheck.h"

using fuzzprograms::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const fuzzprograms::InputLine& line : fuzzprograms::splitLines(data, size)) {
    const std::optional<std::string_view> path = clientreports::historyProjectPath(line.text);
    const std::size_t dollar = line.text.find('$');
    check(path.has_value() == (dollar != std::string::npos), "a path exactly where a $ stands");
    if (!path) continue;
    check(!path->empty() && (*path)[0] == '$', "the path begins with $");
    check(line.text.size() - path->size() == dollar && line.text.ends_with(*path), "the path is the line's tail");
  }
  return 0;
}
