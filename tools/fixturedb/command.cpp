// The vaultfixture command: builds a database directory from a description
// file, or generates a large random one for benchmarks.
#include <charconv>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "platform/text.h"
#include "tools/fixturedb/fixturedb.h"

namespace fixturedb {

namespace {

const char kUsage[] =
    "usage: vaultfixture build DESCRIPTION DIRECTORY\n"
    "       vaultfixture generate DIRECTORY [projects=N] [files=N] [depth=N] [long=PCT]\n"
    "                    [shared=PCT] [deleted=PCT] [maxsize=N] [seed=N]\n"
    "       vaultfixture users DIRECTORY NAME...\n"
    "       vaultfixture journal FILE DIRECTORY [records=N] [end=YYYYMM] [journalseed=N]\n"
    "       vaultfixture journal FILE [the generate settings] [records=N] [end=YYYYMM]\n"
    "                    [journalseed=N]\n"
    "       vaultfixture rights DIRECTORY [users=N] [grants=N] [seed=N]\n"
    "Writes a database directory (names.dat, log files and data files) that the\n"
    "programs of the suite can read. DIRECTORY must be missing or empty.\n"
    "users writes DIRECTORY/um.dat with one user per NAME, in the order given.\n"
    "rights writes DIRECTORY/um.dat (users user0001, ...) and DIRECTORY/rights.dat,\n"
    "granting each user random rights on `grants` distinct projects of the database.\n"
    "journal writes FILE (and its directory) over the items of the database in\n"
    "DIRECTORY, or of the model the generate settings describe.\n";

// A mistake in the arguments. runVaultFixture answers it with the message, the usage text and
// fixtureUsage, while an Error from the work itself gives its message alone and fixtureFailed.
struct UsageError {
  std::string text;
};

// A relative path counts from the working directory (as it is when that is
// not known).
std::string resolve(const std::string& path, const std::string& workingDirectory) {
  if (workingDirectory.empty() || platform::isAbsolutePath(path)) return path;
  return platform::joinPath(workingDirectory, path);
}

// Accepts a missing or an empty directory, so that a new database is never mixed with files
// already there. The error_code overloads keep filesystem exceptions out, which runVaultFixture
// does not catch.
void requireEmptyDirectory(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  // is_empty gives false on an error, so a directory that cannot be listed is refused like a full
  // one.
  if (!std::filesystem::is_directory(path, ec) || !std::filesystem::is_empty(path, ec))
    throw Error(platform::formatText("%s exists and is not an empty directory", path.c_str()));
}

// Takes the text only when the whole of it is a number that fits T: "10x" stops early at the x,
// and a value too large for T sets ec. For an unsigned T a minus sign is refused as well, since
// from_chars reads one for signed types only.
template <typename T>
T parseSetting(const std::string& key, const std::string& value) {
  T result{};
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size())
    throw UsageError{platform::formatText("%s=%s is not a number", key.c_str(), value.c_str())};
  return result;
}

// Both ends are allowed and fractions may be given, so 0, 12.5 and 100 pass and 100.5 is refused.
double parsePercent(const std::string& key, const std::string& value) {
  double p = parseSetting<double>(key, value);
  if (p < 0 || p > 100) throw UsageError{platform::formatText("%s=%s is not a percentage", key.c_str(), value.c_str())};
  return p;
}

// Reads settings from args[first] on, past the command's own words. A setting that is not given
// keeps the default of GeneratorSettings, and of a repeated one the last counts.
GeneratorSettings parseGeneratorSettings(const std::vector<std::string>& args, std::size_t first) {
  GeneratorSettings s;
  for (std::size_t i = first; i < args.size(); ++i) {
    // Splits at the first "=". "files=" leaves an empty value, which parseSetting refuses.
    std::size_t eq = args[i].find('=');
    if (eq == std::string::npos) throw UsageError{platform::formatText("\"%s\" is not key=value", args[i].c_str())};
    std::string key = args[i].substr(0, eq), value = args[i].substr(eq + 1);
    if (key == "projects") s.projects = parseSetting<std::size_t>(key, value);
    else if (key == "files") s.files = parseSetting<std::size_t>(key, value);
    else if (key == "depth") s.maxDepth = parseSetting<int>(key, value);
    else if (key == "long") s.longNamePercent = parsePercent(key, value);
    else if (key == "shared") s.sharedPercent = parsePercent(key, value);
    else if (key == "deleted") s.deletedPercent = parsePercent(key, value);
    else if (key == "maxsize") s.maxFileSize = parseSetting<std::uint64_t>(key, value);
    else if (key == "seed") s.seed = parseSetting<std::uint64_t>(key, value);
    else throw UsageError{platform::formatText("unknown setting \"%s\"", key.c_str())};
  }
  return s;
}

// Counts from the model, except for the long names, which come from what was written. The root is
// an item too, so the project figure includes it.
void summarise(std::ostream& out, const Database& db, const WrittenDatabase& written) {
  std::size_t projects = 0, files = 0, longNames = 0, shared = 0, deleted = 0;
  for (ItemId id = 0; id < db.size(); ++id) {
    const Item& item = db.item(id);
    (item.kind == ItemKind::Project ? projects : files) += 1;
    // written.items runs parallel to the item ids; an offset of 0 means that the item has no long
    // name there.
    if (written.items[id].namesOffset != 0) ++longNames;
    // A file counts once here however many projects hold it, whereas deleted counts entries, each
    // of which carries its own flag.
    if (item.kind == ItemKind::File && item.parents.size() > 1) ++shared;
    for (const Entry& e : item.entries)
      if (e.deletedFlag != 0) ++deleted;
  }
  out << platform::formatText(
      "vaultfixture: %zu projects, %zu files (%zu shared), %zu long names, %zu deleted entries written to %s\n",
      projects, files, shared, longNames, deleted, written.directory.c_str());
}

}  // namespace

// Picks the command by its first word and the number of arguments. Too few words for a command,
// such as "build" with one path, match no branch and fall through to the usage text. Each branch
// ends in one line on out, and complaints go to err.
int runVaultFixture(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const std::string& workingDirectory) {
  try {
    if (args.size() == 3 && args[0] == "build") {
      // The description is read before the directory is looked at, so an error in it leaves the
      // disk as it was.
      Database db = readDescriptionFile(resolve(args[1], workingDirectory));
      std::string directory = resolve(args[2], workingDirectory);
      requireEmptyDirectory(directory);
      WrittenDatabase written = writeDatabase(db, directory);
      summarise(out, db, written);
      return fixtureDone;
    }
    if (args.size() >= 2 && args[0] == "journal") {
      // The journal's settings are taken out; the rest describe the model,
      // as for generate, so that the journal names the generated items. A
      // word without "=" after FILE names a database directory instead,
      // whose items the journal names.
      JournalSettings journal;
      // "journal j.log db records=5" has no "=" in its third word, so db is the directory and
      // settings start at index 3. "journal j.log files=50 records=5" describes a model and its
      // settings start at index 2.
      const bool overDirectory = args.size() >= 3 && args[2].find('=') == std::string::npos;
      // The two leading words are kept so that parseGeneratorSettings can start at index 2, as it
      // does for generate.
      std::vector<std::string> modelArgs(args.begin(), args.begin() + 2);
      for (std::size_t i = overDirectory ? 3 : 2; i < args.size(); ++i) {
        std::size_t eq = args[i].find('=');
        // Without an "=", eq is npos and the whole word becomes the key.
        std::string key = args[i].substr(0, eq);
        std::string value = eq == std::string::npos ? "" : args[i].substr(eq + 1);
        if (key == "records") {
          journal.records = parseSetting<std::size_t>(key, value);
        } else if (key == "end") {
          int end = parseSetting<int>(key, value);
          // end=200412 splits into year 2004 and month 12; end=200413 leaves month 13 and is
          // refused.
          journal.endYear = end / 100;
          journal.endMonth = end % 100;
          if (journal.endMonth < 1 || journal.endMonth > 12)
            throw UsageError{platform::formatText("end=%s is not YYYYMM", value.c_str())};
        } else if (key == "journalseed") {
          journal.seed = parseSetting<std::uint64_t>(key, value);
        } else if (overDirectory) {
          throw UsageError{platform::formatText("unknown setting \"%s\"", key.c_str())};
        } else {
          // Not judged here: parseGeneratorSettings refuses unknown keys and words without "=".
          // The model's own seed also takes this way, which is why the journal's is called
          // journalseed.
          modelArgs.push_back(args[i]);
        }
      }
      std::string path = resolve(args[1], workingDirectory);
      if (overDirectory) {
        generateJournal(databaseItemPaths(resolve(args[2], workingDirectory)), journal, path);
      } else {
        // This model exists in memory only and no database is written. To name the items of a
        // generated database, the command must repeat the settings given to generate, its seed
        // included.
        Database db = generateDatabase(parseGeneratorSettings(modelArgs, 2));
        generateJournal(db, journal, path);
      }
      out << platform::formatText("vaultfixture: %zu journal records written to %s\n", journal.records, path.c_str());
      return fixtureDone;
    }
    if (args.size() >= 2 && args[0] == "generate") {
      GeneratorSettings settings = parseGeneratorSettings(args, 2);
      std::string directory = resolve(args[1], workingDirectory);
      // Checked before the model is made, so a refused directory does not cost the time of
      // generating a large one.
      requireEmptyDirectory(directory);
      Database db = generateDatabase(settings);
      // Contents are never read by the programs: every data file is sparse.
      WriteOptions options;
      options.sparseFrom = 1;
      WrittenDatabase written = writeDatabase(db, directory, options);
      summarise(out, db, written);
      return fixtureDone;
    }
    if (args.size() >= 3 && args[0] == "users") {
      // There is no check for an empty directory here or in rights, because their files may join a
      // database that is already there.
      std::string directory = resolve(args[1], workingDirectory);
      std::vector<UserFields> users;
      for (std::size_t i = 2; i < args.size(); ++i) users.push_back(UserFields{args[i]});
      writeUserFile(directory, users);
      out << platform::formatText("vaultfixture: %zu users written to %s\n", users.size(),
                                  userFilePath(directory).c_str());
      return fixtureDone;
    }
    if (args.size() >= 2 && args[0] == "rights") {
      std::string directory = resolve(args[1], workingDirectory);
      RightsGeneratorSettings settings;
      for (std::size_t i = 2; i < args.size(); ++i) {
        std::size_t eq = args[i].find('=');
        if (eq == std::string::npos) throw UsageError{platform::formatText("\"%s\" is not key=value", args[i].c_str())};
        std::string key = args[i].substr(0, eq), value = args[i].substr(eq + 1);
        if (key == "users") settings.users = parseSetting<std::size_t>(key, value);
        else if (key == "grants") settings.grantsPerUser = parseSetting<std::size_t>(key, value);
        else if (key == "seed") settings.seed = parseSetting<std::uint64_t>(key, value);
        else throw UsageError{platform::formatText("unknown setting \"%s\"", key.c_str())};
      }
      // The grants name projects by their physical names, so the database must have been written
      // before this command runs.
      const std::vector<std::string> projects = projectPhysicalNames(directory);
      RightsModel model = generateRights(projects, settings);
      // generatedUsers gets the same count as the model, so that each set of grants has its user.
      writeUsersAndRights(directory, model, generatedUsers(settings.users));
      // Repeats the limit used in generateRights: grants=50 over 12 projects is reported as 12 of
      // 12.
      out << platform::formatText("vaultfixture: %zu users with rights on %zu of %zu projects each written to %s\n",
                                  settings.users, std::min(settings.grantsPerUser, projects.size()), projects.size(),
                                  rightsFilePath(directory).c_str());
      return fixtureDone;
    }
    err << kUsage;
    return fixtureUsage;
  } catch (const UsageError& e) {
    err << "vaultfixture: " << e.text << "\n" << kUsage;
    return fixtureUsage;
  } catch (const Error& e) {
    err << "vaultfixture: " << e.what() << "\n";
    return fixtureFailed;
  }
}

}  // namespace fixturedb
