// The two ways to a model besides code: the text description (one statement
// per line, see fixturedb.h) and the generator of large random databases.
#include <charconv>
#include <filesystem>
#include <limits>

#include "platform/file.h"
#include "platform/text.h"
#include "tools/fixturedb/fixturedb.h"

namespace fixturedb {

namespace {

// ---------------------------------------------------------------------------
// Description.

struct LineError {
  // Thrown by the helpers below, which do not know where they are in the text; parseDescription
  // catches it and adds the line number.
  std::string text;
};

// Splits a line into words: blanks and tabs separate, double quotes group
// (and are removed), every other character is literal.
std::vector<std::string> splitWords(std::string_view line) {
  // Quotes may open in the middle of a word, so long="My file" is the single word long=My file,
  // blank included.
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // Set even before a character follows, so that "" gives an empty word instead of none.
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      // In a run of blanks only the first ends a word; the others find inWord false.
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  // Quoting cannot run on into the next line, as each line is split by itself.
  if (quoted) throw LineError{"a double quote is not closed"};
  if (inWord) words.push_back(word);
  return words;
}

// Accepts only plain digits up to largest. The callers pass the limit of the field they fill: with
// 0xFFFF, 65536 is refused here, so the casts to 16 bits lose nothing.
std::uint64_t parseNumber(const std::string& key, const std::string& text, std::uint64_t largest) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > largest)
    throw LineError{platform::formatText("%s=%s is not a number from 0 to %llu", key.c_str(), text.c_str(),
                                         static_cast<unsigned long long>(largest))};
  return value;
}

// Attributes as given on one line, before they are applied.
struct Attributes {
  // An empty optional means that the attribute was not given, which differs from a given 0;
  // addItem and shareItem decide what then applies.
  std::optional<std::uint64_t> size;
  std::optional<std::uint16_t> deletedFlag;
  std::optional<char> letter;
  std::optional<std::string> shortName;
  std::optional<std::string> longName;
  std::optional<int> kind;
  std::optional<std::string> physical;
  std::optional<std::uint16_t> usType;
  std::optional<std::uint16_t> jpCount;
  bool missingLog = false;
  bool missingData = false;
  FileLogLayout fileLog;
};

// Reads the attributes from words[first] on. allowed lists the names this statement takes, parted
// by single blanks, so one parser serves all statements. A repeated attribute replaces the earlier
// value, except that missing=log and missing=data add up.
Attributes parseAttributes(const std::vector<std::string>& words, std::size_t first, std::string_view allowed,
                           const char* statement) {
  Attributes a;
  for (std::size_t i = first; i < words.size(); ++i) {
    const std::string& word = words[i];
    std::size_t eq = word.find('=');
    std::string key = word.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    bool known = false;
    // Compares whole names, so "short" does not match "shortname". With "deleted type" the loop
    // looks at places 0 to 6, then 8 to 11, and ends with at = 13, past the size of 12.
    for (std::size_t at = 0; at < allowed.size();) {
      std::size_t end = allowed.find(' ', at);
      if (end == std::string_view::npos) end = allowed.size();
      if (allowed.substr(at, end - at) == key) known = true;
      at = end + 1;
    }
    if (!known) throw LineError{platform::formatText("%s takes no attribute \"%s\"", statement, word.c_str())};
    bool hasValue = eq != std::string::npos;
    // These three may stand alone. For deleted a value is optional; the two parent attributes
    // refuse one further down.
    if (!hasValue && key != "deleted" && key != "noparent" && key != "emptyparent")
      throw LineError{platform::formatText("the attribute %s needs a value (%s=...)", key.c_str(), key.c_str())};
    if (key == "size") {
      a.size = parseNumber(key, value, std::numeric_limits<std::uint64_t>::max());
    } else if (key == "deleted") {
      // A bare "deleted" means 1, while deleted=0 stores 0, the same as leaving it out.
      a.deletedFlag = hasValue ? static_cast<std::uint16_t>(parseNumber(key, value, 0xFFFF)) : 1;
    } else if (key == "letter") {
      if (value.size() != 1 || value[0] < 'a' || value[0] > 'z')
        throw LineError{platform::formatText("letter=%s is not one lower-case letter", value.c_str())};
      a.letter = value[0];
    } else if (key == "short") {
      // The longest name allowed is one character shorter than kShortNameWidth.
      if (value.empty() || value.size() >= kShortNameWidth)
        throw LineError{platform::formatText("short=%s must have 1 to %u characters", value.c_str(),
                                             kShortNameWidth - 1)};
      a.shortName = value;
    } else if (key == "long") {
      a.longName = value;
    } else if (key == "kind") {
      a.kind = static_cast<int>(parseNumber(key, value, 0xFFFF));
    } else if (key == "physical") {
      if (!isPhysicalName(value))
        throw LineError{platform::formatText("physical=%s is not eight lower-case letters", value.c_str())};
      a.physical = value;
    } else if (key == "type") {
      a.usType = static_cast<std::uint16_t>(parseNumber(key, value, 0xFFFF));
    } else if (key == "jpcount") {
      a.jpCount = static_cast<std::uint16_t>(parseNumber(key, value, 0xFFFF));
    } else if (key == "missing") {
      if (value == "log") a.missingLog = true;
      else if (value == "data") a.missingData = true;
      else throw LineError{platform::formatText("missing=%s: say missing=log or missing=data", value.c_str())};
    } else if (key == "records") {
      a.fileLog.recordsBeforeParents = static_cast<std::uint32_t>(parseNumber(key, value, 0xFFFF));
    } else if (key == "emptyparent" || key == "noparent") {
      if (hasValue) throw LineError{platform::formatText("%s takes no value", key.c_str())};
      (key == "noparent" ? a.fileLog.parentsUnnamed : a.fileLog.emptyParentFirst) = true;
    } else if (key == "pfstop") {
      a.fileLog.pfStopOffset = static_cast<std::uint32_t>(parseNumber(key, value, 0xFFFFFFFFu));
    }
  }
  return a;
}

// Finds a project that a statement refers to. The model grows line by line, so a project must be
// described above the lines that put something in it.
ItemId projectAt(const Database& db, const std::string& path) {
  std::optional<ItemId> id = db.find(path);
  if (!id) throw LineError{platform::formatText("no project %s", path.c_str())};
  if (db.item(*id).kind != ItemKind::Project) throw LineError{platform::formatText("%s is a file", path.c_str())};
  return *id;
}

// Splits "$/A/B" into the parent's path "$/A" and the name "B".
std::pair<std::string, std::string> splitPath(const std::string& path) {
  // "$/A/B" has its last slash at 3, which gives "$/A" and "B"; "$/B" gives "$" and "B". "$/" and
  // "$/A/" leave no name and are refused.
  if (path.rfind("$/", 0) != 0)
    throw LineError{platform::formatText("\"%s\" is not a logical path beginning with \"$/\"", path.c_str())};
  std::size_t slash = path.rfind('/');
  std::string name = path.substr(slash + 1);
  if (name.empty()) throw LineError{platform::formatText("\"%s\" ends without a name", path.c_str())};
  std::string parent = slash == 1 ? "$" : path.substr(0, slash);
  return {parent, name};
}

// Serves both project and file statements: checks the attributes, finds the parent, then sorts the
// values into those of the item and those of its entry in the parent.
void addItem(Database& db, const std::vector<std::string>& words, bool project) {
  const char* statement = project ? "project" : "file";
  if (words.size() < 2) throw LineError{platform::formatText("%s needs a path", statement)};
  const std::string& path = words[1];
  // The root is already in a new Database, so this statement changes it and adds nothing. It takes
  // fewer attributes because the root has no entry in a parent to carry a deleted flag or a type.
  if (project && path == "$") {
    Attributes a = parseAttributes(words, 2, "letter jpcount missing", "project $");
    Item& root = db.item(kRoot);
    if (a.letter) root.dataFileLetter = *a.letter;
    if (a.jpCount) root.jpCount = a.jpCount;
    // Joined with the old value, so a second "project $" line cannot take back a missing=log given
    // earlier.
    root.omitLogFile = root.omitLogFile || a.missingLog;
    root.omitDataFile = root.omitDataFile || a.missingData;
    return;
  }
  Attributes a = parseAttributes(words, 2,
                                 project ? "deleted letter short long kind physical type jpcount missing"
                                         : "size deleted letter short long kind physical type missing records "
                                           "emptyparent noparent pfstop",
                                 statement);
  auto [parentPath, name] = splitPath(path);
  ItemId parent = projectAt(db, parentPath);
  ItemOptions options;
  // Where an attribute is absent, the assignment is skipped and the default of ItemOptions stays.
  if (a.shortName) options.shortName = *a.shortName;
  options.longName = a.longName;
  if (a.kind) options.longNameKind = *a.kind;
  if (a.physical) options.physical = *a.physical;
  if (a.letter) options.dataFileLetter = *a.letter;
  options.jpCount = a.jpCount;
  options.omitLogFile = a.missingLog;
  options.omitDataFile = a.missingData;
  options.fileLog = a.fileLog;
  EntryOptions entry;
  // The deleted flag and the type belong to the entry, not to the item, so a shared file can be
  // deleted in one project and present in another.
  entry.deletedFlag = a.deletedFlag.value_or(0);
  entry.usType = a.usType.value_or(0);
  if (project) db.addProject(parent, name, options, entry);
  else db.addFile(parent, name, a.size.value_or(0), options, entry);
}

// Puts an item described earlier into a further project. Only attributes of the new entry are
// allowed, since the item itself already has its size, names and files.
void shareItem(Database& db, const std::vector<std::string>& words) {
  if (words.size() < 3) throw LineError{"share needs the file's path and the project that holds it too"};
  std::optional<ItemId> item = db.find(words[1]);
  if (!item) throw LineError{platform::formatText("no item %s to share", words[1].c_str())};
  ItemId project = projectAt(db, words[2]);
  Attributes a = parseAttributes(words, 3, "deleted type", "share");
  EntryOptions entry;
  entry.deletedFlag = a.deletedFlag.value_or(0);
  entry.usType = a.usType.value_or(0);
  db.share(*item, project, entry);
}

// ---------------------------------------------------------------------------
// Generator.

// A small, fully specified random sequence (splitmix64), so that a seed gives
// the same database with every compiler and library.
class Random {
 public:
  // Every draw moves the one state on, so adding, dropping or reordering draws changes all that is
  // generated after them for the same seed.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The sum and products wrap at 64 bits, which is defined for unsigned numbers and is part of
    // the sequence.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to bound - 1. A bound of 0 gives 0 without drawing, so the state stays where it was.
  std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
  // Works in steps of a ten-thousandth of a percent: 12.5 accepts the draws below 125000 out of
  // 1000000. 0 never holds and 100 always does, as the largest draw is 999999.
  bool percent(double p) { return static_cast<double>(below(1000000)) < p * 10000.0; }

 private:
  std::uint64_t state_;
};

}  // namespace

// Builds the model one line at a time and stops at the first error. Lines count from 1, blank and
// comment lines included, so the number in a message matches a text editor's.
Database parseDescription(std::string_view text) {
  Database db;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its newline; start then goes past the size and ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // Lets a file with CR LF line ends read the same as one with LF; otherwise the CR would stick
    // to the last word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    try {
      std::vector<std::string> words = splitWords(line);
      // The line is split first, so a double quote in a comment has to be closed too. An empty
      // first word, written "", has a null character at [0] and goes on to the unknown statement
      // error.
      if (words.empty() || words[0][0] == '#') continue;
      if (words[0] == "project") addItem(db, words, true);
      else if (words[0] == "file") addItem(db, words, false);
      else if (words[0] == "share") shareItem(db, words);
      else throw LineError{platform::formatText("unknown statement \"%s\" (project, file or share)", words[0].c_str())};
    } catch (const LineError& e) {
      throw Error(platform::formatText("line %zu: %s", lineNumber, e.text.c_str()));
    } catch (const Error& e) {
      // Errors raised by the model itself also get the line number.
      throw Error(platform::formatText("line %zu: %s", lineNumber, e.what()));
    }
  }
  return db;
}

Database readDescriptionFile(const std::string& path) {
  std::string text = readBytes(path);
  try {
    return parseDescription(text);
  } catch (const Error& e) {
    throw Error(path + ": " + e.what());
  }
}

// Adds items one by one, each under a project made before it, until both counts are used up. Files
// may go into any project, subprojects only into those in openProjects.
Database generateDatabase(const GeneratorSettings& settings) {
  Database db;
  Random random(settings.seed);
  // Projects that may still take a subproject (depth below the limit).
  std::vector<ItemId> openProjects;
  std::vector<ItemId> allProjects{kRoot};
  // The root has depth 0. With maxDepth 2, "$/A" at depth 1 still takes subprojects and "$/A/B" at
  // depth 2 takes only files.
  std::vector<int> depth{0};   // by ItemId
  if (settings.maxDepth > 0) openProjects.push_back(kRoot);

  std::size_t projectsLeft = settings.projects, filesLeft = settings.files, made = 0;
  int kindTurn = 0;
  // Replaces the caller's short name by a long one in the chosen share of cases. The item's number
  // is part of both forms, which keeps names distinct.
  auto optionsFor = [&](std::size_t number, std::string& name, bool project) {
    ItemOptions options;
    if (random.percent(settings.longNamePercent)) {
      name = platform::formatText("%s with a long descriptive name number %06zu%s", project ? "Project" : "File",
                                  number, project ? "" : ".txt");
      // Takes the kinds 1, 2, 3 in turn, so that three long names are enough to cover them all.
      options.longNameKind = 1 + (kindTurn++ % 3);
    }
    if (random.below(5) == 0) options.dataFileLetter = 'b';
    return options;
  };
  auto entryFor = [&]() {
    EntryOptions entry;
    if (random.percent(settings.deletedPercent)) entry.deletedFlag = 1;
    return entry;
  };

  // Projects and files come in a random interleaving, so that data files
  // hold files and subprojects mixed.
  while (projectsLeft + filesLeft > 0) {
    // One count numbers projects and files alike, so a project Proj000001 may be followed by
    // file000002.c.
    ++made;
    // The chance follows what is left: 10 projects and 90 files give one in ten. Once the files
    // are used up the draw always falls below projectsLeft, so the remaining projects are made.
    bool project = projectsLeft > 0 && !openProjects.empty() && random.below(projectsLeft + filesLeft) < projectsLeft;
    if (project) {
      --projectsLeft;
      ItemId parent = openProjects[random.below(openProjects.size())];
      std::string name = platform::formatText("Proj%06zu", made);
      ItemOptions options = optionsFor(made, name, true);
      ItemId id = db.addProject(parent, name, options, entryFor());
      int childDepth = depth[parent] + 1;
      // Files take ids too. The places for those made since the last project are filled with 0 and
      // never read, because only projects become parents.
      depth.resize(db.size(), 0);
      depth[id] = childDepth;
      allProjects.push_back(id);
      if (childDepth < settings.maxDepth) openProjects.push_back(id);
    } else {
      // Projects never leave openProjects, so this happens only when maxDepth kept the root out of
      // it from the start.
      if (filesLeft == 0) break;   // projects left but none can take one
      --filesLeft;
      ItemId parent = allProjects[random.below(allProjects.size())];
      std::string name = platform::formatText("file%06zu.c", made);
      ItemOptions options = optionsFor(made, name, false);
      ItemId id = db.addFile(parent, name, random.below(settings.maxFileSize + 1), options, entryFor());
      // The loop below draws until it hits a project other than the parent; with the root alone it
      // would never end.
      if (allProjects.size() > 1 && random.percent(settings.sharedPercent)) {
        ItemId other = parent;
        while (other == parent) other = allProjects[random.below(allProjects.size())];
        db.share(id, other, entryFor());
      }
    }
  }
  return db;
}

// Leaves out id 0 and passes on the logical paths of the other items. A model with no further
// items gives an empty list, for which the overload below has a fallback.
void generateJournal(const Database& db, const JournalSettings& settings, const std::string& path) {
  std::vector<std::string> paths;
  for (ItemId id = 1; id < db.size(); ++id) paths.push_back(db.item(id).logicalPath);
  generateJournal(paths, settings, path);
}

void generateJournal(const std::vector<std::string>& itemPaths, const JournalSettings& settings,
                     const std::string& path) {
  Random random(settings.seed);
  std::vector<std::string> paths = itemPaths;
  // Keeps the list from being empty: below(0) gives 0, and paths[0] would then not exist.
  if (paths.empty()) paths.push_back("$/");
  const std::string directory = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent path, and there is then no directory to make.
  if (!directory.empty()) makeDirectories(directory);
  // The draws below use below(5) for this list and for users, so a change in the length of either
  // needs its bound changed too.
  static const char* const actions[] = {"Checked in", "Added", "Deleted", "Destroyed", "Labeled"};
  static const char* const users[] = {"Admin", "alice", "bob", "Carol", "dave"};
  platform::File file = platform::File::open(path, platform::OpenMode::WriteCreateTruncateBinary);
  if (!file.isOpen()) throw Error("cannot create " + path);
  std::string chunk;
  for (std::size_t i = 0; i < settings.records; ++i) {
    JournalEntry entry;
    entry.item = paths[random.below(paths.size())];
    entry.user = users[random.below(5)];
    int monthsBack = static_cast<int>(random.below(24));
    // Counts in whole months so that going back crosses years: 2004/12 is 24059, 13 months back is
    // 24046, and that divides into year 2003 with remainder 10, month 11. The records cover the
    // end month and the 23 before it.
    int serial = settings.endYear * 12 + (settings.endMonth - 1) - monthsBack;
    entry.year = serial / 12;
    entry.month = serial % 12 + 1;
    // Stops at 28, so the day exists in every month.
    entry.day = static_cast<int>(random.below(28)) + 1;
    entry.hour = static_cast<int>(random.below(24));
    entry.minute = static_cast<int>(random.below(60));
    entry.form = random.percent(settings.fourDigitPercent) ? JournalDateForm::MonthDayFourDigitYear
                                                           : JournalDateForm::MonthDayYear;
    entry.action = actions[random.below(5)];
    if (random.percent(settings.indirectPercent)) entry.indirect.push_back(paths[random.below(paths.size())]);
    // The file is opened in binary mode, where nothing is translated, so each newline gets its CR
    // here.
    for (char c : journalRecord(entry)) {
      if (c == '\n') chunk += '\r';
      chunk += c;
    }
    // Writes in pieces of about 1 MiB, so memory use does not grow with the number of records.
    if (chunk.size() >= (1u << 20)) {
      if (!file.write(chunk)) throw Error("cannot write " + path);
      chunk.clear();
    }
  }
  // Writes what is left below the limit. A failed close counts as a failed write, since buffered
  // data may only reach the disk then.
  if (!file.write(chunk) || !file.close()) throw Error("cannot write " + path);
}

}  // namespace fixturedb

namespace fixturedb {

// Numbers start at 1 and are padded to four digits: user0001, but user10000 when there are that
// many.
std::vector<UserFields> generatedUsers(std::size_t count) {
  std::vector<UserFields> users;
  for (std::size_t i = 1; i <= count; ++i) users.push_back(UserFields{platform::formatText("user%04zu", i)});
  return users;
}

// Gives each user grants on distinct projects. order is not reset between users; it stays a
// permutation of all indexes, which is all the shuffle needs.
RightsModel generateRights(const std::vector<std::string>& projects, const RightsGeneratorSettings& settings) {
  Random random(settings.seed);
  RightsModel model;
  std::vector<std::size_t> order(projects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // With at most as many grants as projects, order.size() - g below is at least 1. No projects
  // means users without grants.
  const std::size_t grants = std::min(settings.grantsPerUser, projects.size());
  for (std::size_t u = 0; u < settings.users; ++u) {
    RightsUser& user = model.users.emplace_back();
    // The first `grants` places of a partial shuffle: distinct projects.
    for (std::size_t g = 0; g < grants; ++g) {
      // Picks from the places not yet used: with 5 projects and g = 2 the draw is 0 to 2, so place
      // 2, 3 or 4 is swapped in and places 0 and 1 stay.
      std::swap(order[g], order[g + random.below(order.size() - g)]);
      // The rights value is drawn from 0 to 15, so a grant may carry 0.
      user.grants.push_back({projects[order[g]], static_cast<std::uint16_t>(random.below(16))});
    }
  }
  return model;
}

}  // namespace fixturedb
