/*
 * Declares the step that turns a loaded Catalog into the text of two C++ sources, leaving disk
 * writes to the caller.
 */
#pragma once

#include <filesystem>
#include <string>

#include "tools/l10n_gen/catalog.h"

namespace quorvel::tools {

struct GeneratedSources {
  std::string header;  // app/l10n/app_localizations.h
  std::string tables;  // app/l10n/app_localizations_tables.cc
};

GeneratedSources writeSources(const Catalog& catalog);

}  // namespace quorvel::tools
