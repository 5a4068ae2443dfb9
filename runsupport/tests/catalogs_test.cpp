// The Windows Sockets and errno text catalogs.
#include <cstdio>
#include <string>

#include "platform/error.h"
#include "runsupport/runsupport.h"
#include "tools/testsupport/testsupport.h"

namespace runsupport_test {
namespace {

struct TextCase {
  long code;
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
                      TextCase{-10061, kWinsockDefault}, TextCase{4294977357L, kWinsockDefault}));

// Every code has its row: the code (or six blanks), the symbol, one blank,
// a description that ends with a full stop.
TEST(RunSupportCatalogs, EveryWinsockCodeHasARowOfItsOwnShape) {
  const struct {
    long code;
    const char* symbol;
  } rows[] = {{6, "WSA_INVALID_HANDLE"}, {8, "WSA_NOT_ENOUGH_MEMORY"}, {87, "WSA_INVALID_PARAMETER"},
              {995, "WSA_OPERATION_ABORTED"}, {996, "WSA_IO_INCOMPLETE"}, {997, "WSA_IO_PENDING"},
              {10004, "WSAEINTR"}, {10013, "WSAEACCES"}, {10014, "WSAEFAULT"}, {10022, "WSAEINVAL"},
              {10024, "WSAEMFILE"}, {10035, "WSAEWOULDBLOCK"}, {10036, "WSAEINPROGRESS"},
              {10037, "WSAEALREADY"}, {10038, "WSAENOTSOCK"}, {10039, "WSAEDESTADDRREQ"},
              {10040, "WSAEMSGSIZE"}, {10041, "WSAEPROTOTYPE"}, {10042, "WSAENOPROTOOPT"},
              {10043, "WSAEPROTONOSUPPORT"}, {10044, "WSAESOCKTNOSUPPORT"}, {10045, "WSAEOPNOTSUPP"},
              {10046, "WSAEPFNOSUPPORT"}, {10047, "WSAEAFNOSUPPORT"}, {10048, "WSAEADDRINUSE"},
              {10049, "WSAEADDRNOTAVAIL"}, {10050, "WSAENETDOWN"}, {10051, "WSAENETUNREACH"},
              {10052, "WSAENETRESET"}, {10053, "WSAECONNABORTED"}, {10054, "WSAECONNRESET"},
              {10055, "WSAENOBUFS"}, {10056, "WSAEISCONN"}, {10057, "WSAENOTCONN"},
              {10058, "WSAESHUTDOWN"}, {10060, "WSAETIMEDOUT"}, {10061, "WSAECONNREFUSED"},
              {10064, "WSAEHOSTDOWN"}, {10065, "WSAEHOSTUNREACH"}, {10067, "WSAEPROCLIM"},
              {10091, "WSASYSNOTREADY"}, {10092, "WSAVERNOTSUPPORTED"}, {10093, "WSANOTINITIALISED"},
              {10101, "WSAEDISCON"}, {10107, "WSASYSCALLFAILURE"}, {10109, "WSATYPE_NOT_FOUND"},
              {11001, "WSAHOST_NOT_FOUND"}, {11002, "WSATRY_AGAIN"}, {11003, "WSANO_RECOVERY"},
              {11004, "WSANO_DATA"}};
  EXPECT_EQ(std::size(rows), 50u);
  for (const auto& row : rows) {
    std::string text = runsupport::winsockErrorText(row.code);
    std::string prefix = (row.code < 10000 || row.code == 10107) ? "      " : std::to_string(row.code) + " ";
    prefix += row.symbol;
    prefix += " ";
    EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    EXPECT_GT(text.size(), prefix.size() + 1) << text;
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

// Every row: the value right-aligned in two, the symbol left-aligned in
// seven, a blank and the description; native errors reach it by symbol.
TEST(RunSupportCatalogs, EveryErrnoRowHasItsLayoutAndNativeErrorsFindTheirRow) {
  const long values[] = {2, 7, 8, 9, 10, 11, 12, 13, 17, 18, 22, 24, 28, 32, 33, 34, 36};
  for (long value : values) {
    std::string text = runsupport::errnoText(value);
    ASSERT_NE(text, kErrnoDefault) << value;
    char number[8];
    std::snprintf(number, sizeof number, "%2ld ", value);
    EXPECT_EQ(text.substr(0, 3), number);
    EXPECT_EQ(text[3], 'E') << text;
    EXPECT_EQ(text[10], ' ') << text;
    EXPECT_NE(text[11], ' ') << text;
  }
  EXPECT_STREQ(runsupport::errnoText(platform::windowsErrnoNumber(platform::nativeErrorNumber(platform::err::notFound))), runsupport::errnoText(2));
  EXPECT_STREQ(runsupport::errnoText(platform::windowsErrnoNumber(platform::nativeErrorNumber(platform::err::exists))), runsupport::errnoText(17));
  EXPECT_STREQ(runsupport::errnoText(platform::windowsErrnoNumber(platform::nativeErrorNumber(platform::err::noSpace))), runsupport::errnoText(28));
}

}  // namespace
}  // namespace runsupport_test
