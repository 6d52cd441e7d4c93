#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::tools {

// Keys that are C++ keywords ("register") get an accessor with a trailing underscore.
bool isCppKeyword(const std::string& name);
std::string accessorName(const std::string& key);

enum class ParamType { text, number, count };

struct Param {
  std::string name;
  ParamType type = ParamType::text;
};

// The forms of a plural key, indexed zero, one, few, other.
inline constexpr const char* kPluralFormNames[] = {"zero", "one", "few", "other"};
inline constexpr int kPluralFormCount = 4;

using PluralTexts = std::optional<std::string>[kPluralFormCount];

// A further count of a key ("3 tasks and 1 document"): its own forms build the phrase that the
// key's texts show at the count's placeholder.
struct CountPhrase {
  std::string count;
  PluralTexts forms;  // "other" always set
};

struct Entry {
  bool plural = false;
  std::string text;                  // when !plural
  PluralTexts forms;                 // when plural; "other" always set
  std::vector<CountPhrase> phrases;  // when plural, one per further count, in parameter order
};

struct Key {
  std::string name;
  std::vector<Param> params;
  std::vector<Entry> entries;  // one per language, in Catalog::languages order
};

struct Catalog {
  std::vector<std::string> languages;  // folder names, sorted
  std::vector<Key> keys;               // sorted by name
};

// Reads <dir>/<lang>/<area>.json and <dir>/parameters.json. On any fault, returns nothing and
// fills `errors` with one line per fault.
std::optional<Catalog> loadCatalog(const std::filesystem::path& dir,
                                   std::vector<std::string>& errors);

}  // namespace quorvel::tools
