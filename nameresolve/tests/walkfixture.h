// The database the walk and itemfind tests run on, made by the fixture
// writer. Physical names follow the order of the lines: $/Src is baaaaaaa,
// "$/Src/Main File.c" caaaaaaa, and so on (see the comments).
#pragma once

#include <ostream>
#include <string>

#include "nameresolve/olderreader.h"
#include "nameresolve/physicalnames.h"
#include "tools/fixturedb/fixturedb.h"

namespace nameresolve::testing {

inline const char* const kWalkDatabase =
    "project $/Src\n"                                          // baaaaaaa
    "file \"$/Src/Main File.c\" size=10\n"                    // caaaaaaa
    "project $/Src/Lib\n"                                      // daaaaaaa
    "file $/Src/Lib/util.c size=5\n"                           // eaaaaaaa
    "file $/readme.txt size=3\n"                               // faaaaaaa
    "project \"$/My Project\"\n"                              // gaaaaaaa
    "project $/Old deleted\n"                                  // haaaaaaa
    "file $/Old/notes.txt size=5\n"                            // iaaaaaaa
    "file $/Old/dead.c deleted\n"                              // jaaaaaaa
    "file $/Src/gone.c deleted\n"                              // kaaaaaaa
    "file $/Src/purged.c deleted missing=log\n"                // laaaaaaa
    "file $/odd.bin type=3\n"                                  // maaaaaaa
    "project $/Empty\n"                                        // naaaaaaa
    "file $/Src/stop.c records=2 pfstop=1160\n"                // oaaaaaaa: the search stops before the parent
    "file $/Src/noparent.c records=2 noparent\n"               // paaaaaaa: no parent up to the stop
    "file $/Src/runaway.c records=2 noparent pfstop=1150\n"    // qaaaaaaa: the stop lies inside a record
    "file $/Src/second.c records=1 emptyparent\n"              // raaaaaaa: a parent after an empty one
    "file \"$/A long file name that is longer than thirty three characters.txt\"\n"   // saaaaaaa
    "project $/Src/Lib/Deep letter=b\n"                        // taaaaaaa
    "file $/Src/Lib/Deep/x.c\n"                                // uaaaaaaa
    "project $/Old/Sub\n"                                      // vaaaaaaa
    "file $/Old/Sub/y.c deleted\n"                             // waaaaaaa
    "file $/Src/last.c physical=zzzzzzzz\n";                   // the largest physical name

// Writes the database into `directory`.
inline fixturedb::WrittenDatabase writeWalkDatabase(const std::string& directory) {
  fixturedb::Database db = fixturedb::parseDescription(kWalkDatabase);
  fixturedb::WriteOptions options;
  options.allLetterDirectories = false;
  return fixturedb::writeDatabase(db, directory, options);
}

// A database directory as the walks' data directory with its names.dat open,
// the names.dat diagnostic lines going to `diagnostics`, for the object's
// lifetime.
class WalkDatabaseScope {
 public:
  WalkDatabaseScope(const std::string& directory, std::ostream& diagnostics)
      : previous_(&setNamesDiagnosticStream(diagnostics)) {
    setDataDirectory(directory);
    opened_ = openNamesDat(fixturedb::namesFilePath(directory));
  }
  ~WalkDatabaseScope() {
    closeNamesDat();
    setNamesDiagnosticStream(*previous_);
  }
  WalkDatabaseScope(const WalkDatabaseScope&) = delete;
  WalkDatabaseScope& operator=(const WalkDatabaseScope&) = delete;

  bool opened() const { return opened_; }

 private:
  std::ostream* previous_;
  bool opened_ = false;
};

}  // namespace nameresolve::testing
