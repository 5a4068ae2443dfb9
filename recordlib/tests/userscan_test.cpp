// The user names of um.dat, walked record by record: the names in record
// order, bounded by their field, and nothing for bytes whose records cannot
// be walked; and the whole file read, with each way it fails told apart.
#include "recordlib/userscan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/faults.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace recordlib {
namespace {

using Names = std::optional<std::vector<std::string>>;

std::vector<fixturedb::UserFields> usersNamed(const std::vector<std::string>& names) {
  std::vector<fixturedb::UserFields> users;
  for (const std::string& name : names) users.push_back(fixturedb::UserFields{name});
  return users;
}

// A UU record whose logon-name field holds `field` as it stands.
std::string userRecordWithField(const std::string& field) {
  std::string record = fixturedb::uuRecord(fixturedb::UserFields{"x"});
  fixturedb::putRawText(record, 8, field);
  return record;
}

std::string withCount(std::uint16_t count, const std::string& records) {
  return fixturedb::logFileHeader(0) + fixturedb::huRecord(count) + records;
}

struct ScanCase {
  const char* name;
  std::string bytes;
  Names names;
};

class UserNames : public ::testing::TestWithParam<ScanCase> {};

TEST_P(UserNames, AreTheRecordsNames) { EXPECT_EQ(userNamesOf(GetParam().bytes), GetParam().names); }

INSTANTIATE_TEST_SUITE_P(
    Table, UserNames,
    ::testing::Values(
        ScanCase{"EveryUserInRecordOrder", fixturedb::userFile(usersNamed({"admin", "jdoe", std::string(33, 'x')})),
                 std::vector<std::string>{"admin", "jdoe", std::string(33, 'x')}},
        ScanCase{"NoUsers", fixturedb::userFile({}), std::vector<std::string>{}},
        // A name that holds the type letters is one user, never two.
        ScanCase{"NamesHoldingTheTypeLetters", fixturedb::userFile(usersNamed({"UUgly", "bUUb", "UU"})),
                 std::vector<std::string>{"UUgly", "bUUb", "UU"}},
        ScanCase{"RepeatedNameStays", fixturedb::userFile(usersNamed({"jdoe", "jdoe"})),
                 std::vector<std::string>{"jdoe", "jdoe"}},
        // A field without its NUL ends with the field.
        ScanCase{"NameWithoutItsNul", withCount(1, userRecordWithField(std::string(34, 'n'))),
                 std::vector<std::string>{std::string(34, 'n')}},
        // Records behind the counted ones are not users.
        ScanCase{"RecordsBeyondTheCount", fixturedb::userFile(usersNamed({"alice", "bob"}), 1),
                 std::vector<std::string>{"alice"}},
        ScanCase{"FewerRecordsThanTheCount", fixturedb::userFile(usersNamed({"alice", "bob"}), 3), std::nullopt},
        // An empty file holds no users.
        ScanCase{"Empty", "", std::vector<std::string>{}},
        ScanCase{"HeaderOnly", fixturedb::logFileHeader(0), std::nullopt},
        ScanCase{"NoHeaderRecord", fixturedb::logFileHeader(0) + fixturedb::uuRecord({"jdoe"}), std::nullopt},
        ScanCase{"UserRecordCutShort", withCount(1, fixturedb::uuRecord({"jdoe"}).substr(0, 20)), std::nullopt},
        ScanCase{"OtherRecordInTheUsersPlace", withCount(1, fixturedb::record("XX", std::string(60, '\0'))),
                 std::nullopt},
        ScanCase{"UserRecordLongerThanTheFile",
                 withCount(1, fixturedb::uuRecord({"jdoe"}).replace(0, 4, std::string("\xff\xff\x00\x00", 4))),
                 std::nullopt}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

class UserFileScan : public testsupport::TempDirTest {};

TEST_F(UserFileScan, ReadsTheWholeFile) {
  // Users far behind the start of the file: the HU record's data is long.
  std::string hu(600000, '\0');
  hu[0] = 2;
  fixturedb::writeBytes(path("um.dat"), fixturedb::logFileHeader(0) + fixturedb::record("HU", hu) +
                                            fixturedb::uuRecord({"far"}) + fixturedb::uuRecord({"farther"}));
  UserScan scan = scanUserFile(path("um.dat"));
  EXPECT_EQ(scan.end, UserScanEnd::Read);
  EXPECT_EQ(scan.names, (std::vector<std::string>{"far", "farther"}));
}

TEST_F(UserFileScan, EachFailureToldApart) {
  EXPECT_EQ(scanUserFile(path("missing/um.dat")).end, UserScanEnd::NotOpened);
  testsupport::makeDirectories(path("dir/um.dat"));
  EXPECT_EQ(scanUserFile(path("dir/um.dat")).end, UserScanEnd::NotOpened);

  fixturedb::writeBytes(path("um.dat"), withCount(1, fixturedb::record("XX", std::string(60, '\0'))));
  UserScan broken = scanUserFile(path("um.dat"));
  EXPECT_EQ(broken.end, UserScanEnd::NoRecords);
  EXPECT_TRUE(broken.names.empty());

  fixturedb::writeBytes(path("um.dat"), fixturedb::userFile(usersNamed({"alice"})));
  platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Read, platform::err::io));
  EXPECT_EQ(scanUserFile(path("um.dat")).end, UserScanEnd::NotRead);
}

}  // namespace
}  // namespace recordlib
