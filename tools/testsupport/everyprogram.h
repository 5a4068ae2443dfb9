// What the tests that run every program of the suite in-process on a
// fixture under one top directory share: the database the programs read,
// the files a run leaves, and the settings under which a run happens.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/batch.h"
#include "platform/drive.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/programwords.h"
#include "tools/testsupport/testsupport.h"

namespace everyprogram {

// Whether a table of the suite's programs (rows with the program's `name`
// and its `program` record) holds each program the build defines once and
// nothing else, each row named by its program's word: a program added to the
// build fails every such table until it has its row there.
template <typename Case>
::testing::AssertionResult holdsEveryProgramOnce(const std::vector<Case>& table) {
  std::vector<std::string> words;
  for (const Case& row : table) {
    if (std::string(row.name) != row.program->word)
      return ::testing::AssertionFailure() << "the row " << row.name << " runs " << row.program->word;
    words.push_back(row.name);
  }
  std::vector<std::string> suite = programWords();
  std::sort(words.begin(), words.end());
  std::sort(suite.begin(), suite.end());
  if (words == suite) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure() << "the table holds";
  for (const std::string& word : words) failure << ' ' << word;
  failure << "; the suite's programs are";
  for (const std::string& word : suite) failure << ' ' << word;
  return failure;
}

inline constexpr char kTree[] = R"(project $/A
project $/A/B
file $/A/B/main.c
file $/A/B/util.c
file $/A/old.c deleted
project $/A/Gone deleted
file $/A/Gone/x.c
project $/C
file $/C/readme.txt
)";

// The database of the description under top/db, with two users and their
// rights to $/A.
inline void writeDatabase(const std::string& top) {
  fixturedb::Database db = fixturedb::parseDescription(kTree);
  fixturedb::writeDatabase(db, top + "/db");
  fixturedb::RightsModel model;
  model.users = {fixturedb::RightsUser{{fixturedb::RightsGrant{"baaaaaaa", 0x1f}}}, fixturedb::RightsUser{}};
  fixturedb::writeUsersAndRights(top + "/db", model, {fixturedb::UserFields{"alice"}, fixturedb::UserFields{"bob"}});
}

// Every file under `top` with its bytes, by path relative to it.
inline std::map<std::string, std::string> filesUnder(const std::string& top) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), top).generic_string()] = testsupport::readFile(entry.path().string());
  return files;
}

// The drive spacewatch measures in a run: on POSIX the letter T, mapped to
// top/drive-t; on Windows, whose letters are the system's own, drive C.
inline constexpr char kDrive = testsupport::kPosix ? 'T' : 'C';

// The settings of a run on a fixture under `top`, for the lifetime of the
// object: a fixed clock, and a millisecond timer that stands still (the run
// times a run shows, vaultaudit's "Pass 1 run time", do not depend on how
// busy the machine is); the client double over top/db and top/listings,
// logging to top/client.log, whose batches the waits end on as soon as they
// have ended; spacewatch's drive T at top/drive-t.
struct RunSettings {
  explicit RunSettings(const std::string& top)
      : database{"VAULT_SS_DOUBLE_DATABASE", top + "/db"},
        listings{"VAULT_SS_DOUBLE_LISTINGS", top + "/listings"},
        log{"VAULT_SS_DOUBLE_LOG", top + "/client.log"},
        drive{"VAULT_DRIVE_T", top + "/drive-t"} {}

  testsupport::ScopedClock clock{1074160800, testsupport::localTimeOf(2004, 1, 15, 10, 0, 0, 4)};
  testsupport::ScopedTimer timer;
  testsupport::ScopedEnvironment client{platform::kClientSetting, testsupport::clientPath()};
  testsupport::ScopedEnvironment database;
  testsupport::ScopedEnvironment listings;
  testsupport::ScopedEnvironment log;
  testsupport::ScopedSleep sleep{[](std::uint32_t) { platform::waitForStartedBatchesForTesting(); }};
  testsupport::ScopedEnvironment drive;
};

// The free space every drive reports while the object lives.
class FixedDiskSpace {
 public:
  FixedDiskSpace() {
    platform::setDiskSpaceQueryForTesting([](const std::string&, platform::DiskSpace& space) {
      space = platform::DiskSpace{123456789012, 987654321098, 123456789999};
      return true;
    });
  }
  ~FixedDiskSpace() { platform::setDiskSpaceQueryForTesting({}); }
  FixedDiskSpace(const FixedDiskSpace&) = delete;
  FixedDiskSpace& operator=(const FixedDiskSpace&) = delete;
};

}  // namespace everyprogram
