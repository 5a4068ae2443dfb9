// The in-memory model of a fixture database: projects and files with their
// child entries, names and physical names.
#include <unordered_set>

#include "platform/file.h"
#include "platform/text.h"
#include "tools/fixturedb/fixturedb.h"

namespace fixturedb {

namespace {

// Logical paths are compared without regard to case, as the programs do.
std::string pathKey(std::string_view path) { return platform::lowerCase(path); }

}  // namespace

// Indexes items_ without a check of its own, so add() and share() test the project id first. The
// name keeps its case here; pathKey folds it when the path becomes a key. "Src" in the root gives
// "$/Src".
std::string Database::childPath(ItemId project, const std::string& name) const {
  std::string path = project == kRoot ? std::string("$") : items_[project].logicalPath;
  path.push_back('/');
  path.append(name);
  return path;
}

std::string shortNameOf(const Item& item) {
  return item.shortName.empty() ? deriveShortName(item.name) : item.shortName;
}

// An explicit long name wins. Otherwise the name itself is the long name if its short name
// differs: "My Project" has the short name "My_Project" and so needs one, while "readme.txt"
// equals its short name and gives nullopt.
std::optional<std::string> longNameOf(const Item& item) {
  if (item.longName) return item.longName;
  if (item.name != shortNameOf(item)) return item.name;
  return std::nullopt;
}

// The root goes in as the first item with physical name "aaaaaaaa", which allocate() insists on.
// It gets no key in paths_, so find() answers for it separately.
Database::Database() {
  Item root;
  root.kind = ItemKind::Project;
  root.name = std::string(1, '$');
  root.logicalPath = root.name;
  root.physical = physicalName(0);
  items_.push_back(std::move(root));
}

ItemId Database::addProject(ItemId parent, const std::string& name, const ItemOptions& options,
                            const EntryOptions& entry) {
  return add(parent, ItemKind::Project, name, options, entry);
}

ItemId Database::addFile(ItemId parent, const std::string& name, std::uint64_t size, const ItemOptions& options,
                         const EntryOptions& entry) {
  ItemId id = add(parent, ItemKind::File, name, options, entry);
  items_[id].size = size;
  return id;
}

// Every check stands before the push_back, the duplicate path included, although share() tests
// that again: a throw from share() would come too late and leave an item without a parent in
// items_.
ItemId Database::add(ItemId parent, ItemKind kind, const std::string& name, const ItemOptions& options,
                     const EntryOptions& entry) {
  if (parent >= items_.size() || items_[parent].kind != ItemKind::Project)
    throw Error(platform::formatText("item %zu is not a project that can hold \"%s\"", parent, name.c_str()));
  if (name.empty() || name.find('/') != std::string::npos)
    throw Error(platform::formatText("\"%s\" is not a name of one path component", name.c_str()));
  if (options.shortName.size() >= kShortNameWidth)
    throw Error(platform::formatText("short name \"%s\" is longer than %u characters", options.shortName.c_str(),
                                     kShortNameWidth - 1));
  Item item;
  item.kind = kind;
  item.name = name;
  item.logicalPath = childPath(parent, name);
  if (paths_.count(pathKey(item.logicalPath)) != 0)
    throw Error(platform::formatText("%s exists already", item.logicalPath.c_str()));
  item.shortName = options.shortName;
  item.longName = options.longName;
  item.longNameKind = options.longNameKind;
  // An empty name stays empty, which marks the item for allocate() to name.
  item.physical = platform::lowerCase(options.physical);
  item.dataFileLetter = options.dataFileLetter;
  item.jpCount = options.jpCount;
  item.omitLogFile = options.omitLogFile;
  item.omitDataFile = options.omitDataFile;
  item.fileLog = options.fileLog;
  ItemId id = items_.size();
  items_.push_back(std::move(item));
  share(id, parent, entry);
  return id;
}

// Places an existing item in a project, for its first place from add() as for later ones. Only the
// path of the item itself is registered: the children of a shared project are not entered under
// the new place, and logicalPath stays that of the first.
void Database::share(ItemId item, ItemId project, const EntryOptions& entry) {
  if (item >= items_.size()) throw Error(platform::formatText("no item %zu to place", item));
  if (project >= items_.size() || items_[project].kind != ItemKind::Project)
    throw Error(platform::formatText("item %zu is not a project that can hold %s", project,
                                     items_[item].logicalPath.c_str()));
  std::string path = childPath(project, items_[item].name);
  // The emplace tests and registers the path in one step, before the entry and parent lists
  // change, so a refused duplicate leaves both lists as they were.
  if (!paths_.emplace(pathKey(path), item).second)
    throw Error(platform::formatText("%s exists already", path.c_str()));
  items_[project].entries.push_back(Entry{item, entry.deletedFlag, entry.usType});
  items_[item].parents.push_back(project);
}

std::optional<ItemId> Database::find(std::string_view logicalPath) const {
  std::string key = pathKey(logicalPath);
  if (key == "$" || key == "$/") return kRoot;
  auto it = paths_.find(key);
  if (it == paths_.end()) return std::nullopt;
  return it->second;
}

// Works in two passes: the names given explicitly are checked and collected first, so that a
// number handed out in the second cannot collide with one given to a later item. A second call
// finds no empty names and changes nothing.
void Database::allocate() {
  if (items_[kRoot].physical != "aaaaaaaa") throw Error("the root project must be \"aaaaaaaa\"");
  std::unordered_set<std::uint64_t> used;
  for (const Item& item : items_) {
    if (item.physical.empty()) continue;
    if (!isPhysicalName(item.physical))
      throw Error(platform::formatText("%s: \"%s\" is not a physical name of eight letters",
                                       item.logicalPath.c_str(), item.physical.c_str()));
    if (!used.insert(physicalNumber(item.physical)).second)
      throw Error(platform::formatText("%s: physical name %s is taken by another item", item.logicalPath.c_str(),
                                       item.physical.c_str()));
  }
  // The counter only moves forward. With 0 held by the root and 2 given explicitly, the unnamed
  // items get 1, 3, 4 in the order they were added.
  std::uint64_t next = 0;
  for (Item& item : items_) {
    if (!item.physical.empty()) continue;
    while (used.count(next) != 0) ++next;
    item.physical = physicalName(next);
    used.insert(next);
  }
}

}  // namespace fixturedb
