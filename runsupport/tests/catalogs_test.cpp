// The Windows Sockets and errno text catalogs: the listed cases, and the
// shape and order of every row of the real tables.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <span>
#include <string>

#include "platform/error.h"
#include "runsupport/catalogs.h"
#include "runsupport/runsupport.h"
#include "tools/testsupport/testsupport.h"

namespace runsupport_test {
namespace {

struct TextCase {
  std::int64_t code;
  const char* text;
};

class RunSupportCatalogsWinsock : public ::testing::TestWithParam<TextCase> {};

TEST_P(RunSupportCatalogsWinsock, GivesTheRowOrTheDefault) {
  EXPECT_STREQ(runsupport::winsockErrorText(GetParam().code), GetParam().text);
}

constexpr const char* kWinsockDefault = "      WSA_UNKNOWN Undefined Windows Sockets Error Code.";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunSupportCatalogsWinsock,
    ::testing::Values(TextCase{10061, "10061 WSAECONNREFUSED Connection refused."},
                      TextCase{10004, "10004 WSAEINTR Interrupted function call."},
                      TextCase{6, "      WSA_INVALID_HANDLE Specified event object handle is invalid."},
                      TextCase{10107, "      WSASYSCALLFAILURE System call failure."},
                      TextCase{10060, "10060 WSAETIMEDOUT   Connection timed out."},
                      TextCase{10064, "10064 WSAEHOSTDOWN   Host is down."},
                      TextCase{11004, "11004 WSANO_DATA  Valid name, no data record of requested type."},
                      TextCase{10092, "10092 WSAVERNOTSUPPORTED Winsock.dll version out of range."},
                      TextCase{10093, "10093 WSANOTINITIALISED Successful WSAStartup not yet performed."},
                      TextCase{10059, kWinsockDefault}, TextCase{11005, kWinsockDefault},
                      TextCase{0, kWinsockDefault}, TextCase{-1, kWinsockDefault},
                      TextCase{-10061, kWinsockDefault}, TextCase{4294977357LL, kWinsockDefault}));

// The symbol that follows a row's code field: capitals, digits and "_",
// beginning with `start`; empty when the text holds none there.
std::string symbolAt(const std::string& text, std::size_t at, const char* start) {
  std::size_t end = at;
  while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) ||
                               std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '_'))
    ++end;
  const std::string symbol = text.substr(at, end - at);
  return symbol.starts_with(start) ? symbol : "";
}

// Codes strictly ascending, each row found by its own code, each symbol in
// one row only, and every number between two rows (and beside the ends)
// giving the default.
template <typename Lookup>
void expectAscendingRowsFoundByCode(std::span<const runsupport::CatalogRow> rows, Lookup lookUp,
                                    const char* fallback) {
  ASSERT_FALSE(rows.empty());
  EXPECT_STREQ(lookUp(rows.front().code - 1), fallback);
  EXPECT_STREQ(lookUp(rows.back().code + 1), fallback);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(lookUp(rows[i].code), rows[i].text) << rows[i].code;
    if (i == 0) continue;
    EXPECT_LT(rows[i - 1].code, rows[i].code) << rows[i].text;
    if (rows[i].code - rows[i - 1].code > 1) {
      EXPECT_STREQ(lookUp(rows[i - 1].code + 1), fallback) << rows[i - 1].code + 1;
      EXPECT_STREQ(lookUp(rows[i].code - 1), fallback) << rows[i].code - 1;
    }
  }
}

TEST(RunSupportCatalogs, WinsockRowsAscendAndAreFoundByTheirCodes) {
  EXPECT_EQ(runsupport::winsockCatalogRows().size(), 50u);
  expectAscendingRowsFoundByCode(runsupport::winsockCatalogRows(), runsupport::winsockErrorText, kWinsockDefault);
}

// Every row: the code and a blank (or six blanks for the codes below 10000
// and for 10107), the symbol, a blank, a description that ends with a full
// stop; no symbol in two rows.
TEST(RunSupportCatalogs, EveryWinsockRowBeginsWithItsCodeAndSymbol) {
  std::set<std::string> symbols;
  for (const runsupport::CatalogRow& row : runsupport::winsockCatalogRows()) {
    const std::string text = row.text;
    const std::string field = (row.code < 10000 || row.code == 10107) ? "      " : std::to_string(row.code) + " ";
    ASSERT_EQ(field.size(), 6u) << text;
    EXPECT_TRUE(text.starts_with(field)) << text;
    const std::string symbol = symbolAt(text, 6, "WSA");
    EXPECT_GT(symbol.size(), 3u) << text;
    EXPECT_TRUE(symbols.insert(symbol).second) << text;
    EXPECT_EQ(text.substr(6 + symbol.size(), 1), " ") << text;
    EXPECT_GT(text.size(), 6 + symbol.size() + 2) << text;
    EXPECT_EQ(text.back(), '.') << text;
  }
}

class RunSupportCatalogsErrno : public ::testing::TestWithParam<TextCase> {};

TEST_P(RunSupportCatalogsErrno, GivesTheRowOrTheDefault) {
  EXPECT_STREQ(runsupport::errnoText(GetParam().code), GetParam().text);
}

constexpr const char* kErrnoDefault = "?? errno   Explanation not defined. Check vendor site";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunSupportCatalogsErrno,
    ::testing::Values(TextCase{2, " 2 ENOENT  The specified file or directory does not exist or cannot be found"},
                      TextCase{13, "13 EACCES  File not open/read-only/locking-sharing violation/rename-remove error"},
                      TextCase{28, "28 ENOSPC  No space left on device"},
                      TextCase{36, "36 EDEADLK Resource deadlock. Math function argument not in the domain of the "
                                   "function"},
                      TextCase{0, kErrnoDefault}, TextCase{1, kErrnoDefault}, TextCase{35, kErrnoDefault},
                      TextCase{37, kErrnoDefault}, TextCase{-2, kErrnoDefault}));

TEST(RunSupportCatalogs, ErrnoRowsAscendAndAreFoundByTheirValues) {
  EXPECT_EQ(runsupport::errnoCatalogRows().size(), 17u);
  expectAscendingRowsFoundByCode(runsupport::errnoCatalogRows(), runsupport::errnoText, kErrnoDefault);
}

// Every row: the value right-aligned in two, the symbol left-aligned in
// seven, a blank and the description; no symbol in two rows.
TEST(RunSupportCatalogs, EveryErrnoRowBeginsWithItsValueAndSymbol) {
  std::set<std::string> symbols;
  for (const runsupport::CatalogRow& row : runsupport::errnoCatalogRows()) {
    const std::string text = row.text;
    char number[8];
    std::snprintf(number, sizeof number, "%2ld ", row.code);
    EXPECT_EQ(text.substr(0, 3), number);
    const std::string symbol = symbolAt(text, 3, "E");
    EXPECT_GE(symbol.size(), 2u) << text;
    EXPECT_LE(symbol.size(), 7u) << text;
    EXPECT_TRUE(symbols.insert(symbol).second) << text;
    EXPECT_EQ(text.substr(3 + symbol.size(), 8 - symbol.size()), std::string(8 - symbol.size(), ' ')) << text;
    EXPECT_GT(text.size(), 11u) << text;
    EXPECT_NE(text[11], ' ') << text;
  }
}

// Native errors reach their rows by symbol.
TEST(RunSupportCatalogs, NativeErrorsFindTheirRows) {
  EXPECT_STREQ(runsupport::errnoText(platform::windowsErrnoNumber(platform::nativeErrorNumber(platform::err::notFound))), runsupport::errnoText(2));
  EXPECT_STREQ(runsupport::errnoText(platform::windowsErrnoNumber(platform::nativeErrorNumber(platform::err::exists))), runsupport::errnoText(17));
  EXPECT_STREQ(runsupport::errnoText(platform::windowsErrnoNumber(platform::nativeErrorNumber(platform::err::noSpace))), runsupport::errnoText(28));
}

}  // namespace
}  // namespace runsupport_test
