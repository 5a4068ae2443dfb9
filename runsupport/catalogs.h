// The rows of the error-text catalogs, read-only, for the checks of their
// shape; the programs look texts up through winsockErrorText and errnoText
// (runsupport.h).
#pragma once

#include <span>

namespace runsupport {

struct CatalogRow {
  long code;
  const char* text;
};

// The Windows Sockets catalog and the errno catalog, in their stored order.
std::span<const CatalogRow> winsockCatalogRows();
std::span<const CatalogRow> errnoCatalogRows();

}  // namespace runsupport
