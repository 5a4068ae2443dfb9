// The client's physical listing of a fixture database, as the administrator
// makes it with "ss physical $/ -r -ophysical.txt": the active tree in walk
// order (a project's files, then its subprojects), one block per project.
#include <vector>

#include "tools/fixturedb/fixturedb.h"

namespace fixturedb {

std::string physicalListing(Database& db) {
  db.allocate();
  std::string listing;
  struct Place {
    ItemId project;
    std::string path;
  };
  std::vector<Place> stack{{kRoot, "$/"}};
  while (!stack.empty()) {
    Place place = std::move(stack.back());
    stack.pop_back();
    const Item& project = db.item(place.project);
    listing += place.path + " " + project.physical + "\n";
    listing += place.path + ":\n";
    std::vector<Place> subprojects;
    for (const Entry& entry : project.entries) {
      if (entry.deletedFlag != 0) continue;
      const Item& child = db.item(entry.child);
      if (child.kind == ItemKind::File) {
        listing += child.name + " " + child.physical + "\n";
      } else {
        const std::string separator = place.path.back() == '/' ? "" : "/";
        subprojects.push_back({entry.child, place.path + separator + child.name});
      }
    }
    listing += "\n";
    stack.insert(stack.end(), subprojects.rbegin(), subprojects.rend());
  }
  return listing;
}

}  // namespace fixturedb
