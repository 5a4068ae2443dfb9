// trashlist's listing of deleted items, line by line: every item's path is
// the current project, "/" and the item's own text; a header sets the
// project and lists nothing.
#include <cstddef>
#include <cstdint>

#include "clientreports/trashlist.h"
#include "fuzz/programs/fuzzcheck.h"

using fuzzprograms::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string project;
  for (const fuzzprograms::InputLine& line : fuzzprograms::splitLines(data, size)) {
    const std::string before = project;
    clientreports::DeletedItem read;
    const std::optional<clientreports::DeletedItem> item =
        clientreports::readDeletedLine(project, line.text, read) ? std::optional(read) : std::nullopt;
    if (project != before) {
      check(!item && !project.empty() && project[0] == '$', "only a header sets the project");
      check(line.text.starts_with(project) && line.text.find(':') != std::string::npos, "the project is the header's");
    }
    if (!item) continue;
    check(!line.text.empty(), "an empty line lists nothing");
    check(item->project == (line.text[0] == '$'), "a subproject begins with $");
    const std::string tail = item->project ? line.text.substr(1) : line.text;
    check(item->path == project + "/" + tail, "the path is the project and the item");
  }
  return 0;
}
