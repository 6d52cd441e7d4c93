// Checks the message catalog and writes the AppLocalizations sources.
// Usage: quorvel_l10n_gen <catalog dir> <output dir>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/l10n_gen/catalog.h"
#include "tools/l10n_gen/code_writer.h"

namespace {

namespace fs = std::filesystem;

// Rewrites only on change, so a text edit does not rebuild everything that includes the header.
bool writeIfChanged(const fs::path& path, const std::string& content) {
  {
    // The block closes the old file before the rename replaces it. A file that cannot be opened
    // counts as changed.
    std::ifstream in(path, std::ios::binary);
    std::stringstream old;
    if (in) old << in.rdbuf();
    if (in && old.str() == content) return true;
  }
  // The temporary file lies beside its target, so the rename stays within one folder and a failed
  // write leaves the old file untouched.
  fs::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushing brings a write error to light before the rename puts the new file in place.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quorvel_l10n_gen <catalog dir> <output dir>\n";
    // Wrong usage exits with 2, a faulty catalog or a failed write with 1.
    return 2;
  }
  fs::path catalogDir = argv[1];
  fs::path outDir = argv[2];
  std::vector<std::string> errors;
  std::optional<quorvel::tools::Catalog> catalog = quorvel::tools::loadCatalog(catalogDir, errors);
  if (!catalog) {
    for (const auto& e : errors) std::cerr << "catalog error: " << e << "\n";
    std::cerr << errors.size() << " error(s) in the message catalog " << catalogDir.string()
              << "\n";
    return 1;
  }
  quorvel::tools::GeneratedSources sources = quorvel::tools::writeSources(*catalog);
  // The error code is not examined: if the folder could not be made, the writes below fail and
  // report it.
  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (!writeIfChanged(outDir / "app_localizations.h", sources.header) ||
      !writeIfChanged(outDir / "app_localizations_tables.cc", sources.tables)) {
    std::cerr << "cannot write the catalog sources into " << outDir.string() << "\n";
    return 1;
  }
  return 0;
}
