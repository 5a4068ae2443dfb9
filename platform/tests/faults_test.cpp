/*
 * Checks that a failure injected into a system operation reaches the caller of each platform call
 * that platform::hookedCalls() lists. For every entry the test finds a runner by name and runs it
 * twice in a fresh scratch directory, without and with the hook, then compares the outcome and the
 * last error. The runners are built by small helpers that prepare what the call needs, set the
 * hook and make the call. A second test goes the other way and makes sure that each runner belongs
 * to an entry of the table.
 */
#include "platform/faults.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory.h"
#include "platform/dirsearch.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/filelock.h"
#include "platform/mapping.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/report.h"
#include "tools/testsupport/testsupport.h"

namespace {

using platform::SysOp;

// An injected failure is recognised by this kind alone, so a call that fails for a reason of its
// own, with another kind, is not taken for it.
constexpr platform::ErrorKind kInjected = platform::err::io;

// A scratch directory with a file "a" of a few bytes in it.
struct Scratch {
  std::string dir;
  std::string a;
  std::string path(const std::string& name) const { return platform::joinPath(dir, name); }
};

// Makes the call of one table entry after setting up what it works on, with
// `op` failed for every path from the moment the call is made; true when the
// call's caller sees it fail.
using Runner = std::function<bool(const Scratch&, std::optional<SysOp> op)>;

// Without an operation the result is an empty hook, so one runner serves both runs. The operation
// is copied into the returned function, which outlives the argument, and the path is ignored.
platform::FaultHook failing(std::optional<SysOp> op) {
  if (!op) return {};
  return [failed = *op](SysOp asked, const std::string&) {
    return asked == failed ? platform::Fault{kInjected} : platform::Fault{};
  };
}

// An open file of the scratch directory, then the call on it.
Runner onOpenFile(platform::OpenMode mode, std::function<bool(platform::File&, const Scratch&)> call) {
  // The file is opened before the hook is set, so a case about reading or closing is not cut short
  // by its own preparation. The hook is also removed before the file is destroyed, because locals
  // go in reverse order. A failed preparation returns true, but its error is normally not the
  // injected kind, so the run with the hook still fails the test.
  return [mode, call](const Scratch& s, std::optional<SysOp> op) {
    platform::File f = platform::File::open(s.a, mode);
    if (!f.isOpen()) return true;
    const platform::ScopedFault fault(failing(op));
    return call(f, s);
  };
}

// The call alone.
Runner alone(std::function<bool(const Scratch&)> call) {
  // Here the hook comes first, so everything the call does inside, such as opening a file on the
  // way, is subject to it.
  return [call](const Scratch& s, std::optional<SysOp> op) {
    const platform::ScopedFault fault(failing(op));
    return call(s);
  };
}

// A held directory of the scratch directory, then the call on it.
Runner onDirectory(std::function<bool(const platform::Directory&, const Scratch&)> call) {
  // The directory is opened outside the hook for the same reason as the file above. It is not
  // checked here; if it did not open, the call on it has to show that.
  return [call](const Scratch& s, std::optional<SysOp> op) {
    const platform::Directory d = platform::Directory::open(s.dir);
    const platform::ScopedFault fault(failing(op));
    return call(d, s);
  };
}

// The file mapped (or only opened, for the map itself), then the call.
Runner onMapping(bool mapFirst, std::function<bool(platform::MappedFile&)> call) {
  // mapFirst is false only for the case of map() itself, which must meet the hook on its first
  // mapping. flush() and unmap() need an existing mapping, so theirs is made before the hook is
  // set. The 4 bytes mapped lie within the 6 bytes of "abcdef".
  return [mapFirst, call](const Scratch& s, std::optional<SysOp> op) {
    platform::MappedFile m;
    if (!m.open(s.a, platform::MapAccess::ReadWrite) || (mapFirst && !m.map(4))) return true;
    const platform::ScopedFault fault(failing(op));
    return call(m);
  };
}

// The keys must match the names in platform::hookedCalls() letter for letter, as the tests look
// them up by name. They are views of string literals, which last as long as the program, and the
// table is built once, on the first call.
const std::map<std::string_view, Runner>& runners() {
  using platform::File;
  using platform::OpenMode;
  static const std::map<std::string_view, Runner> table = {
      {"File::open", alone([](const Scratch& s) { return !File::open(s.path("new"), OpenMode::WriteCreateTruncateBinary).isOpen(); })},
      {"File::openRegular", alone([](const Scratch& s) { return !File::openRegular(s.a, OpenMode::ReadBinary).isOpen(); })},
      {"File::openUnshared", alone([](const Scratch& s) { return !File::openUnshared(s.a).isOpen(); })},
      {"File::reopenIn", onDirectory([](const platform::Directory& d, const Scratch& s) {
         File f;
         return !f.reopenIn(d, "a", OpenMode::ReadBinary, s.a);
       })},
      {"File::read", onOpenFile(OpenMode::ReadBinary, [](File& f, const Scratch&) {
         char buffer[4];
         // Only a negative count is a failure; 0 would mean the end of the file.
         return f.read(buffer, sizeof buffer) < 0;
       })},
      {"File::readAt", onOpenFile(OpenMode::ReadBinary, [](File& f, const Scratch&) {
         char buffer[4];
         return f.readAt(0, buffer, sizeof buffer) < 0;
       })},
      {"File::write", onOpenFile(OpenMode::ReadWriteBinary, [](File& f, const Scratch&) { return !f.write("x"); })},
      {"File::flushToDisk", onOpenFile(OpenMode::ReadWriteBinary, [](File& f, const Scratch&) { return !f.flushToDisk(); })},
      {"File::seek", onOpenFile(OpenMode::ReadBinary, [](File& f, const Scratch&) { return !f.seek(1); })},
      {"File::position", onOpenFile(OpenMode::ReadBinary, [](File& f, const Scratch&) { return !f.position(); })},
      {"File::info", onOpenFile(OpenMode::ReadBinary, [](File& f, const Scratch&) { return !f.info(); })},
      {"File::truncate", onOpenFile(OpenMode::ReadWriteBinary, [](File& f, const Scratch&) { return !f.truncate(1); })},
      {"File::takeAccessOf", onOpenFile(OpenMode::ReadWriteBinary, [](File& f, const Scratch& s) {
         return !f.takeAccessOf(s.a, platform::FileAccess::ReadableByEveryone);
       })},
      {"File::close", onOpenFile(OpenMode::ReadBinary, [](File& f, const Scratch&) { return !f.close(); })},
      {"Directory::open", alone([](const Scratch& s) {
         // The result of open is judged by asking it for the entry "a". That file exists, so
         // without the hook the answer is found, and with it the failed open shows as a missing
         // answer.
         return !platform::Directory::open(s.dir).entryStatus("a");
       })},
      {"Directory::entryInfo", onDirectory([](const platform::Directory& d, const Scratch& s) {
         return !d.entryInfo("a", s.a);
       })},
      {"Directory::entryStatus", onDirectory([](const platform::Directory& d, const Scratch&) {
         return !d.entryStatus("a");
       })},
      {"Directory::readStart", onDirectory([](const platform::Directory& d, const Scratch&) {
         unsigned char buffer[4];
         return !d.readStart("a", buffer);
       })},
      {"DirectorySearch::open", alone([](const Scratch& s) { return !platform::DirectorySearch::open(s.dir).isOpen(); })},
      // A failed check of the exact name leaves the choice to the listing,
      // which takes the first of the names that differ in case alone.
      {"databaseFilePath", [](const Scratch& s, std::optional<SysOp> op) {
         testsupport::writeFile(s.path("b.dat"), "b");
#ifdef _WIN32
         // The path returned is not looked at. Reporting a failure whenever the hook is set leaves
         // the decision to the last error, which must then be the injected one.
         const platform::ScopedFault fault(failing(op));
         platform::databaseFilePath(s.dir, "b.dat");
         return op.has_value();   // names differ in case alone in no directory of Windows
#else
         // Where case matters, the directory now holds both "b.dat" and "B.DAT". Without the hook
         // the exact name is chosen and the runner returns false; with it the listing's first
         // match, "B.DAT", is chosen instead, and the changed path counts as the failure.
         testsupport::writeFile(s.path("B.DAT"), "B");
         const platform::ScopedFault fault(failing(op));
         return platform::databaseFilePath(s.dir, "b.dat") != s.path("b.dat");
#endif
       }},
      {"isDirectory", alone([](const Scratch& s) { return !platform::isDirectory(s.dir); })},
      {"fileExists", alone([](const Scratch& s) { return !platform::fileExists(s.a); })},
      {"pathInfo", alone([](const Scratch& s) { return !platform::pathInfo(s.a); })},
      {"removeFile", alone([](const Scratch& s) { return !platform::removeFile(s.a); })},
      {"makeDirectory", alone([](const Scratch& s) { return !platform::makeDirectory(s.path("made")); })},
      {"currentDirectory", alone([](const Scratch&) { return !platform::currentDirectory(); })},
      {"changeDirectory", alone([](const Scratch&) { return !platform::changeDirectory("."); })},
      {"replaceFile", alone([](const Scratch& s) { return !platform::replaceFile(s.a, s.path("replaced")); })},
      {"moveFileNoReplace", alone([](const Scratch& s) { return !platform::moveFileNoReplace(s.a, s.path("moved")); })},
      {"MappedFile::map", onMapping(false, [](platform::MappedFile& m) { return !m.map(4); })},
      {"MappedFile::flush", onMapping(true, [](platform::MappedFile& m) { return !m.flush(); })},
      {"MappedFile::unmap", onMapping(true, [](platform::MappedFile& m) { return !m.unmap(); })},
      {"FileLock::tryAcquire", alone([](const Scratch& s) {
         platform::FileLock::Result result;
         const platform::FileLock lock = platform::FileLock::tryAcquire(s.path("lock"), result);
         // Only Failed counts, so any other result without a lock is not mistaken for an injected
         // error.
         return result == platform::FileLock::Result::Failed;
       })},
      {"FileLock::removeFile", [](const Scratch& s, std::optional<SysOp> op) {
         platform::FileLock::Result result;
         // The lock is taken before the hook is set, so that the removal is the only step that can
         // meet the injected failure.
         platform::FileLock lock = platform::FileLock::tryAcquire(s.path("lock"), result);
         if (!lock.held()) return true;
         const platform::ScopedFault fault(failing(op));
         return !lock.removeFile();
       }},
      {"isSameFile", alone([](const Scratch& s) { return !platform::isSameFile(s.a, s.a); })},
      {"ReportWriter::open", alone([](const Scratch& s) {
         platform::ReportWriter writer;
         const bool opened = writer.open(s.a);
         if (!opened) {
           // The writer keeps an error of its own, which must agree with the last error. The two
           // are compared before the writer is destroyed, so its cleanup cannot come between them.
           EXPECT_EQ(writer.error().kind, platform::lastErrorKind());
         }
         return !opened;
       })},
      {"runToEnd", alone([](const Scratch& s) {
         // The program named does not exist, so the call can fail without the hook as well. The
         // kind of the last error then tells the two runs apart.
         return !platform::runToEnd(s.path("none"), {s.path("none")}, "", {}, "", "").started;
       })},
  };
  return table;
}

class PlatformHookedCall : public ::testing::TestWithParam<platform::HookedCall> {};

// Each call fails, with the injected error as the last one, when the hook
// fails its operation, and does not fail that way without the hook.
TEST_P(PlatformHookedCall, InjectedFailureReachesTheCaller) {
  const platform::HookedCall& call = GetParam();
  const auto runner = runners().find(call.name);
  // Stops before the iterator is used, so a call added to the table without a runner fails here
  // under its own name.
  ASSERT_NE(runner, runners().end()) << call.name << " has no case here";
  for (const bool injected : {false, true}) {
    SCOPED_TRACE(injected ? "with the hook" : "without the hook");
    // Each run gets a new directory, because calls such as removeFile and replaceFile take away
    // the file "a" that the next run needs.
    testsupport::TempDir dir;
    const Scratch s{dir.path(), platform::joinPath(dir.path(), "a")};
    testsupport::writeFile(s.a, "abcdef");
    // Clears the last error, so that one left by the preparation or by an earlier run cannot pass
    // for the injected one.
    platform::setLastError(platform::err::none);
    const bool failed = runner->second(s, injected ? std::optional<SysOp>(call.op) : std::nullopt);
    // Both halves are needed: a call that fails by itself has the wrong kind, and a call that
    // records the error but reports success has hidden it from its caller. The kind is read after
    // the runner has returned, so the error must also survive the destruction of the runner's
    // locals.
    const bool failedAsInjected = failed && platform::lastErrorKind() == kInjected;
    EXPECT_EQ(failedAsInjected, injected) << call.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PlatformHookedCall, ::testing::ValuesIn(platform::hookedCalls()),
                         [](const ::testing::TestParamInfo<platform::HookedCall>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the colons are dropped and "File::readAt" becomes
                           // "FilereadAt". The results must also differ from each other, so a name
                           // can stand in the table only once.
                           std::string name;
                           for (const char c : info.param.name)
                             if (c != ':') name += c;
                           return name;
                         });

// Every case here stands for a call of the table.
TEST(PlatformHookedCalls, EveryCaseIsACallOfTheTable) {
  // The test above walks the table only, so a runner whose name is no longer listed, or is
  // misspelt, would otherwise just never run.
  for (const auto& [name, runner] : runners()) {
    bool listed = false;
    for (const platform::HookedCall& call : platform::hookedCalls()) listed = listed || call.name == name;
    EXPECT_TRUE(listed) << name;
  }
}

}  // namespace
