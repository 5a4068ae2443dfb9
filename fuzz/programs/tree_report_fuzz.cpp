// reconcile's tree report, line by line: a project is the line's tail from
// its first "$"; its count digits are a run of digits of the line with a
// blank somewhere after them.
#include <cstddef>
#include <cstdint>

#include "fuzz/programs/fuzzcheck.h"
#include "listingtools/reconcile.h"

using fuzzprograms::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const fuzzprograms::InputLine& line : fuzzprograms::splitLines(data, size)) {
    const std::string_view text = line.text;
    const std::optional<listingtools::TreeReportProject> project = listingtools::readTreeReportLine(text);
    const std::size_t dollar = text.find('$');
    check(project.has_value() == (dollar != std::string_view::npos), "a project exactly where a $ stands");
    if (!project) continue;
    check(project->path.data() == text.data() + dollar && project->path.size() == text.size() - dollar,
          "the path is the line's tail from its $");
    const std::string_view digits = project->countDigits;
    if (digits.empty()) continue;
    check(digits.data() >= text.data() && digits.data() + digits.size() <= text.data() + text.size(),
          "the digits lie in the line");
    check(digits.find_first_not_of("0123456789") == std::string_view::npos, "the count is digits");
    check(text.find_first_of("0123456789") == static_cast<std::size_t>(digits.data() - text.data()),
          "the count is the first digits");
    const std::size_t after = static_cast<std::size_t>(digits.data() - text.data()) + digits.size();
    check(after < text.size() && text.find(' ', after) != std::string_view::npos, "a blank follows the count");
  }
  return 0;
}
