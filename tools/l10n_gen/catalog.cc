/*
 * Turns a folder of per-language JSON texts into one checked Catalog, or into a list of fault
 * messages. Loader works in stages: list the languages, compare their area files, read parameters
 * and texts, replace aliases by what they point at, then merge the languages key by key against
 * English. The stages share the error list and the catalog being built, and a later stage relies
 * on the earlier ones having found no fault. Within a stage, reading goes on after a fault so that
 * one run reports as many as it can.
 */
#include "tools/l10n_gen/catalog.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace quorvel::tools {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kReferenceLanguage = "en";
constexpr const char* kParametersFile = "parameters.json";

// A value as written in one area file, before "sameAs" is followed.
struct RawValue {
  // Filled by parseValue for a text or plural value; for an alias it stays empty until
  // resolveSameAs copies the target's entry in.
  Entry entry;
  std::string sameAs;  // non-empty for {"sameAs": key}
  std::string file;    // "<lang>/<area>.json", for messages
};

using RawLanguage = std::map<std::string, RawValue>;

// Accepts ASCII letters and digits alone, so an underscore fails. With lowerFirst the first
// character must be a-z, otherwise either case will do; an empty name is refused before s[0] is
// read.
bool isIdentifier(const std::string& s, bool lowerFirst) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (lowerFirst ? !(s[0] >= 'a' && s[0] <= 'z') : !alpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(), [&](char c) { return alpha(c) || digit(c); });
}

}  // namespace

bool isCppKeyword(const std::string& s) {
  static const std::set<std::string> kKeywords = [] {
    // The literals are joined before the split on white space, so each one but the last has to end
    // in a space, or two words would fuse into one.
    std::istringstream words(
        "alignas alignof and asm auto bool break "
        "case catch char class concept const consteval constexpr constinit continue decltype "
        "default delete do double else enum explicit export extern false float for friend goto "
        "if inline int long mutable namespace new noexcept not nullptr operator or private "
        "protected public register requires return short signed sizeof static struct switch "
        "template this throw true try typedef typeid typename union unsigned using virtual void "
        "volatile while xor");
    return std::set<std::string>(std::istream_iterator<std::string>(words),
                                 std::istream_iterator<std::string>());
  }();
  return kKeywords.count(s) != 0;
}

// The added underscore cannot clash with another key, because isIdentifier refuses underscores in
// keys: "register" becomes "register_", which no catalog key can be called.
std::string accessorName(const std::string& key) { return isCppKeyword(key) ? key + "_" : key; }

namespace {

// Names a key cannot take because the generated class uses them.
bool isReservedName(const std::string& s) {
  // Parameter names are held to this list as well as keys.
  return s == "localeCode" || s == "text" || s == "forLanguageCode" || s == "languageCodeAt";
}

// Positions in kPluralFormNames, which also index a PluralTexts; the two orders have to change
// together.
constexpr int kZero = 0, kOne = 1, kFew = 2, kOther = 3;

// Returns -1 for a name that is no plural form. readForms uses that to tell a form from a phrase,
// and readSignatures to keep parameters from taking a form's name.
int formIndex(const std::string& name) {
  for (int i = 0; i < kPluralFormCount; ++i) {
    if (name == kPluralFormNames[i]) return i;
  }
  return -1;
}

// A form that several numbers fall into has to show which one it is. French takes 0 as singular
// too, unless a zero form catches it.
bool formServesSeveralCounts(const std::string& lang, int form, const PluralTexts& forms) {
  if (form == kFew || form == kOther) return true;
  // With "one" and "other" alone, French "one" serves both 0 and 1 and has to show the number.
  // Once a "zero" form exists, "one" is left with 1 and may spell it out.
  return form == kOne && lang == "fr" && !forms[kZero];
}

std::set<std::string> placeholdersIn(const std::string& text) {
  std::set<std::string> names;
  // The search resumes one character after the last opening brace, not after the closing one, so a
  // stray brace does not hide a placeholder: in "{a {b}" the first candidate "a {b" is no
  // identifier, and the next round finds "b".
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    size_t close = text.find('}', open + 1);
    // With no closing brace after this point, a later opening brace cannot have one either.
    if (close == std::string::npos) break;
    std::string name = text.substr(open + 1, close - open - 1);
    if (isIdentifier(name, false)) names.insert(name);
  }
  return names;
}

std::set<std::string> placeholdersIn(const Entry& entry) {
  // For a plural entry this is the union over its forms, so a placeholder absent from one form
  // goes unnoticed here; checkForms looks at the forms singly. Phrases are left out, as
  // orderPhrases checks them.
  if (!entry.plural) return placeholdersIn(entry.text);
  std::set<std::string> names;
  for (const auto& form : entry.forms) {
    if (form) names.merge(placeholdersIn(*form));
  }
  return names;
}

// Builds the list for messages: a and b give "{a}, {b}", an empty set gives "none".
std::string joined(const std::set<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "{" : ", {") + n + "}";
  return out.empty() ? "none" : out;
}

// Good for a single load(), which moves the catalog out. The error list has to be empty at the
// start, since its emptiness is the test for going on to the next stage.
class Loader {
 public:
  Loader(fs::path dir, std::vector<std::string>& errors) : dir_(std::move(dir)), errors_(errors) {}

  std::optional<Catalog> load() {
    if (!fs::is_directory(dir_)) {
      fail(dir_.string(), "not a directory");
      return std::nullopt;
    }
    listLanguages();
    // Comparing area files opens the en folder, and iterating over a missing folder would throw,
    // so this waits until listLanguages has found it.
    if (errors_.empty()) checkAreaFiles();
    if (!errors_.empty()) return std::nullopt;
    std::map<std::string, std::vector<Param>> signatures = readSignatures();
    std::vector<RawLanguage> raw;
    // Faults in the parameters do not stop the languages from being read, so both kinds are
    // reported together. The vector runs parallel to catalog_.languages, and buildKeys relies on
    // that.
    for (const auto& lang : catalog_.languages) raw.push_back(readLanguage(lang));
    if (!errors_.empty()) return std::nullopt;
    // Aliases are followed after a clean read. A key dropped for a bad value would otherwise be
    // reported a second time as an undefined target.
    for (size_t i = 0; i < raw.size(); ++i) resolveSameAs(raw[i]);
    if (!errors_.empty()) return std::nullopt;
    buildKeys(raw, signatures);
    if (!errors_.empty()) return std::nullopt;
    // A member is not moved on return by itself; without std::move the whole catalog would be
    // copied.
    return std::move(catalog_);
  }

 private:
  void fail(const std::string& where, const std::string& what) {
    errors_.push_back(where + ": " + what);
  }

  void listLanguages() {
    for (const auto& item : fs::directory_iterator(dir_)) {
      // Plain files such as parameters.json lie beside the language folders and are passed over.
      if (!item.is_directory()) continue;
      std::string name = item.path().filename().string();
      bool code =
          name.size() >= 2 && name.size() <= 3 &&
          std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
      if (!code) {
        fail(name + "/", "a language folder is named by its two- or three-letter code");
        continue;
      }
      catalog_.languages.push_back(name);
    }
    // Directory iteration has no fixed order. Sorting makes the result repeatable and settles the
    // index under which each language's entry is stored in a key.
    std::sort(catalog_.languages.begin(), catalog_.languages.end());
    if (std::find(catalog_.languages.begin(), catalog_.languages.end(), kReferenceLanguage) ==
        catalog_.languages.end()) {
      fail(std::string(kReferenceLanguage) + "/", "the English catalog is missing");
    }
  }

  // Returns file names with their extension, without descending into subfolders. The set is
  // sorted, so files are read and faults reported in a stable order.
  std::set<std::string> areaFiles(const std::string& lang) {
    std::set<std::string> areas;
    for (const auto& item : fs::directory_iterator(dir_ / lang)) {
      if (item.is_regular_file() && item.path().extension() == ".json") {
        areas.insert(item.path().filename().string());
      }
    }
    return areas;
  }

  void checkAreaFiles() {
    std::set<std::string> reference = areaFiles(kReferenceLanguage);
    for (const auto& lang : catalog_.languages) {
      std::set<std::string> areas = areaFiles(lang);
      // The comparison runs both ways, so a missing file and an extra one are each reported.
      // English compared with itself yields nothing.
      for (const auto& area : reference) {
        if (!areas.count(area)) fail(lang + "/" + area, "area file missing (en/ has it)");
      }
      for (const auto& area : areas) {
        if (!reference.count(area)) fail(lang + "/" + area, "area file that en/ does not have");
      }
    }
  }

  // An empty result means the fault is already recorded, so callers just skip the file. A doubled
  // key is recorded too but still returns the object; load() then stops on the error list.
  std::optional<Json> readJson(const fs::path& path, const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      fail(name, "cannot be read");
      return std::nullopt;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    try {
      // A key written twice in one object would otherwise silently keep its last value.
      std::set<std::string> seen;
      // The keys of the outermost object arrive at depth 1. Names inside values, such as "other",
      // recur from key to key and would be taken for duplicates if they went into the same set.
      auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key &&
            !seen.insert(parsed.get<std::string>()).second) {
          fail(name + ": key " + parsed.dump(), "key defined twice in this file");
        }
        // Returning false would make the parser drop the element.
        return true;
      };
      Json json = Json::parse(buffer.str(), callback);
      if (!json.is_object()) {
        fail(name, "must hold one JSON object");
        return std::nullopt;
      }
      return json;
    } catch (const Json::exception& e) {
      fail(name, std::string("invalid JSON: ") + e.what());
      return std::nullopt;
    }
  }

  std::map<std::string, std::vector<Param>> readSignatures() {
    std::map<std::string, std::vector<Param>> signatures;
    fs::path path = dir_ / kParametersFile;
    // The parameters file is optional; without it the keys simply have no parameters.
    if (!fs::exists(path)) return signatures;
    std::optional<Json> json = readJson(path, kParametersFile);
    if (!json) return signatures;
    for (const auto& [key, list] : json->items()) {
      std::string where = std::string(kParametersFile) + ": key \"" + key + "\"";
      if (!list.is_array()) {
        fail(where, "expected a list of \"name:type\" texts");
        continue;
      }
      std::vector<Param> params;
      for (const auto& item : list) {
        std::string declaration = item.is_string() ? item.get<std::string>() : std::string();
        // "days:count" has its colon at 4 and splits into "days" and "count". With no colon, or an
        // item that is not a string, the type comes out empty and the declaration is refused
        // below.
        size_t colon = declaration.find(':');
        std::string name = declaration.substr(0, colon);
        std::string type = colon == std::string::npos ? "" : declaration.substr(colon + 1);
        Param param{name, ParamType::text};
        if (type == "int") {
          param.type = ParamType::number;
        } else if (type == "count") {
          param.type = ParamType::count;
        } else if (type != "text") {
          fail(where, "parameter \"" + declaration + "\" is not name:text, name:int or name:count");
          continue;
        }
        // A keyword is refused here, whereas a key that is a keyword is accepted and renamed by
        // accessorName.
        if (!isIdentifier(name, true) || isReservedName(name) || isCppKeyword(name)) {
          fail(where, "parameter name \"" + name + "\" is not a lower-camel-case identifier");
          continue;
        }
        // buildKeys looks at the first parameter alone to decide whether a key is plural. So
        // days:count, name:text, hours:count passes, while name:text, days:count fails.
        if (param.type == ParamType::count && !params.empty() &&
            params[0].type != ParamType::count) {
          fail(where, "the count must be the first parameter");
        }
        // A further count has its phrase stored under its own name beside the plural forms, so a
        // count called "few" could not be told from the form.
        if (formIndex(name) >= 0) {
          fail(where, "parameter name \"" + name + "\" is the name of a plural form");
          continue;
        }
        for (const auto& p : params) {
          if (p.name == name) fail(where, "parameter \"" + name + "\" is declared twice");
        }
        params.push_back(param);
      }
      signatures[key] = std::move(params);
    }
    return signatures;
  }

  std::optional<RawValue> parseValue(const std::string& lang, const std::string& where,
                                     const Json& value) {
    // A value takes one of three shapes: plain text, an alias, or plural forms with optional
    // phrases. An empty result means that the fault has been recorded.
    RawValue raw;
    if (value.is_string()) {
      raw.entry.text = value.get<std::string>();
      return raw;
    }
    if (!value.is_object()) {
      fail(where, "value must be a text, an object of plural forms or {\"sameAs\": key}");
      return std::nullopt;
    }
    if (value.contains("sameAs")) {
      if (value.size() != 1 || !value["sameAs"].is_string()) {
        fail(where, "{\"sameAs\": key} takes one key name and nothing else");
        return std::nullopt;
      }
      raw.sameAs = value["sameAs"].get<std::string>();
      return raw;
    }
    raw.entry.plural = true;
    // Passing the phrase list allows nested objects at this level. The nested call passes null, so
    // a phrase cannot hold further phrases.
    bool ok = readForms(lang, where, value, raw.entry.forms, &raw.entry.phrases);
    return ok ? std::optional<RawValue>(std::move(raw)) : std::nullopt;
  }

  // Reads plural forms; an object under any other name is the phrase of a further count, when
  // `phrases` takes them.
  bool readForms(const std::string& lang, const std::string& where, const Json& value,
                 PluralTexts& forms, std::vector<CountPhrase>* phrases) {
    bool ok = true;
    for (const auto& item : value.items()) {
      const std::string& form = item.key();
      const Json& text = item.value();
      int index = formIndex(form);
      // In {"other": "{tasks} and {docs}", "docs": {"other": "{docs} documents"}} the name "docs"
      // is no form and holds an object, so it is read as a phrase. Whether docs is a declared
      // count is settled later, in orderPhrases.
      if (index < 0 && phrases && text.is_object()) {
        CountPhrase phrase{form, {}};
        if (readForms(lang, where + ", count \"" + form + "\"", text, phrase.forms, nullptr)) {
          phrases->push_back(std::move(phrase));
        } else {
          ok = false;
        }
        continue;
      }
      if (index < 0 || !text.is_string()) {
        fail(where, "plural form \"" + form + "\" is not one of zero, one, few, other with a text");
        ok = false;
        continue;
      }
      forms[index] = text.get<std::string>();
    }
    // This test and the Romanian one run for phrases too, since the nested call goes through the
    // same code. Later code may therefore count on "other" being set.
    if (!forms[kOther]) {
      fail(where, "plural key without an \"other\" form");
      ok = false;
    }
    // Romanian has a form of its own for numbers such as 2 to 19.
    if (lang == "ro" && !forms[kFew]) {
      fail(where, "Romanian plural key without a \"few\" form");
      ok = false;
    }
    return ok;
  }

  RawLanguage readLanguage(const std::string& lang) {
    // The area files of a language share one set of key names. readJson finds a key doubled within
    // a file; the lookup below finds one doubled across files and names the earlier file.
    RawLanguage keys;
    for (const auto& area : areaFiles(lang)) {
      std::string file = lang + "/" + area;
      std::optional<Json> json = readJson(dir_ / lang / area, file);
      if (!json) continue;
      for (const auto& [key, value] : json->items()) {
        std::string where = file + ": key \"" + key + "\"";
        if (!isIdentifier(key, true) || isReservedName(key)) {
          fail(where, "a key is a lower-camel-case identifier and not a reserved name");
          continue;
        }
        if (auto it = keys.find(key); it != keys.end()) {
          fail(where, "key defined twice (also in " + it->second.file + ")");
          continue;
        }
        std::optional<RawValue> raw = parseValue(lang, where, value);
        if (!raw) continue;
        // The file name is kept because the later stages see keys without their files and still
        // have to say where a fault lies.
        raw->file = file;
        keys.emplace(key, std::move(*raw));
      }
    }
    return keys;
  }

  void resolveSameAs(RawLanguage& keys) {
    for (auto& [key, raw] : keys) {
      if (raw.sameAs.empty()) continue;
      // Starting with the key itself means that an alias to itself is caught on the first step. A
      // key that merely leads into a circle is caught as well, once a target comes up twice.
      std::set<std::string> seen = {key};
      std::string target = raw.sameAs;
      std::string where = raw.file + ": key \"" + key + "\"";
      while (true) {
        auto it = keys.find(target);
        if (it == keys.end()) {
          fail(where, "sameAs names \"" + target + "\", which this language does not define");
          break;
        }
        if (!seen.insert(target).second) {
          fail(where, "sameAs goes round in a circle");
          break;
        }
        if (it->second.sameAs.empty()) {
          // For a -> b -> c with a text in c, a receives c's entry directly. Its sameAs is left
          // set, so other chains through a still run on to c and the result does not depend on the
          // order of keys.
          raw.entry = it->second.entry;
          break;
        }
        target = it->second.sameAs;
      }
    }
  }

  void buildKeys(const std::vector<RawLanguage>& raw,
                 const std::map<std::string, std::vector<Param>>& signatures) {
    // English is sure to be found, because load() stops earlier when its folder is missing.
    size_t en =
        std::find(catalog_.languages.begin(), catalog_.languages.end(), kReferenceLanguage) -
        catalog_.languages.begin();
    // The main loop below walks the English keys, so a key that exists in another language alone
    // would vanish without a word if it were not reported here. The same goes for signatures.
    for (size_t l = 0; l < raw.size(); ++l) {
      for (const auto& [key, value] : raw[l]) {
        if (!raw[en].count(key))
          fail(value.file + ": key \"" + key + "\"", "unknown key (not in en/)");
      }
    }
    for (const auto& [key, list] : signatures) {
      if (!raw[en].count(key)) {
        fail(std::string(kParametersFile) + ": key \"" + key + "\"", "unknown key (not in en/)");
      }
    }
    // The map iterates in name order, which is what keeps Catalog::keys sorted.
    for (const auto& [name, reference] : raw[en]) {
      Key key;
      key.name = name;
      auto sig = signatures.find(name);
      if (sig != signatures.end()) key.params = sig->second;
      bool counted = !key.params.empty() && key.params[0].type == ParamType::count;
      std::set<std::string> declared;
      for (const auto& p : key.params) declared.insert(p.name);
      std::set<std::string> expected = placeholdersIn(reference.entry);
      // English goes through the same checks, so its own placeholders are compared with the
      // declared parameters too.
      for (size_t l = 0; l < raw.size(); ++l) {
        const std::string& lang = catalog_.languages[l];
        auto it = raw[l].find(name);
        if (it == raw[l].end()) {
          fail(lang + "/: key \"" + name + "\"",
               "missing key (en/ has it in " + reference.file + ")");
          // Skipping leaves this key with fewer entries than there are languages. That is
          // tolerable because the recorded fault keeps the catalog from being returned.
          continue;
        }
        const RawValue& value = it->second;
        std::string where = value.file + ": key \"" + name + "\"";
        if (value.entry.plural != counted) {
          fail(where, counted ? "a key with a count needs plural forms"
                              : "plural forms need a first parameter name:count in " +
                                    std::string(kParametersFile));
        }
        std::set<std::string> used = placeholdersIn(value.entry);
        for (const auto& p : used) {
          if (!declared.count(p)) {
            fail(where, "placeholder {" + p + "} is not a declared parameter of the key");
          }
        }
        // If English shows {n} and {name} and a translation shows just {name}, the message reads:
        // placeholders {name} differ from en/ ({n}, {name}).
        if (used != expected) {
          fail(where,
               "placeholders " + joined(used) + " differ from en/ (" + joined(expected) + ")");
        }
        if (value.entry.plural && counted) {
          // The raw data is const and orderPhrases rearranges the phrases, so it works on a copy.
          Entry entry = value.entry;
          checkForms(where, lang, entry.forms, key.params[0].name, expected);
          orderPhrases(where, lang, key.params, entry);
          key.entries.push_back(std::move(entry));
          continue;
        }
        key.entries.push_back(value.entry);
      }
      catalog_.keys.push_back(std::move(key));
    }
  }

  // Every form shows what the key's other forms show, the count aside, and a form that several
  // numbers fall into shows the count too.
  void checkForms(const std::string& where, const std::string& lang, const PluralTexts& forms,
                  const std::string& count, const std::set<std::string>& expected) {
    for (int f = 0; f < kPluralFormCount; ++f) {
      if (!forms[f]) continue;
      std::set<std::string> used = placeholdersIn(*forms[f]);
      std::string form = std::string("form \"") + kPluralFormNames[f] + "\"";
      for (const auto& name : expected) {
        // With "{name} has one file" and "{name} has {n} files" the English forms pass: "one" may
        // omit n, as it serves 1 alone. A bare "One file" would fail for lacking {name}, which the
        // union in buildKeys cannot notice.
        if (name != count && !used.count(name)) fail(where, form + " lacks {" + name + "}");
      }
      // If English shows the count in none of its forms, the translations need not show it either.
      if (expected.count(count) && !used.count(count) && formServesSeveralCounts(lang, f, forms)) {
        fail(where, form + " does not show the count {" + count + "}");
      }
    }
  }

  // Each further count of the key needs its phrase, which shows that count and nothing else;
  // the phrases end up in parameter order.
  void orderPhrases(const std::string& where, const std::string& lang,
                    const std::vector<Param>& params, Entry& entry) {
    std::vector<CountPhrase> ordered;
    // Starts at 1 because the first parameter is the key's main count, whose forms are the entry's
    // own.
    for (size_t p = 1; p < params.size(); ++p) {
      if (params[p].type != ParamType::count) continue;
      const std::string& count = params[p].name;
      auto it = std::find_if(entry.phrases.begin(), entry.phrases.end(),
                             [&](const CountPhrase& phrase) { return phrase.count == count; });
      if (it == entry.phrases.end()) {
        fail(where, "the count {" + count + "} needs its own plural forms under \"" + count + "\"");
        continue;
      }
      std::string phraseWhere = where + ", count \"" + count + "\"";
      for (const auto& form : it->forms) {
        if (!form) continue;
        for (const auto& name : placeholdersIn(*form)) {
          if (name != count) {
            fail(phraseWhere, "placeholder {" + name + "}: a count's forms show only that count");
          }
        }
      }
      // With the count as the one expected name, this checks just that forms serving several
      // numbers show it.
      checkForms(phraseWhere, lang, it->forms, count, {count});
      // Json sorts object names, so phrases for docs and days arrive as days, docs; declared as
      // docs, days, they leave in that order. Taking each match out of the old list means that
      // whatever remains there belongs to no declared count.
      ordered.push_back(std::move(*it));
      entry.phrases.erase(it);
    }
    for (const auto& stray : entry.phrases) {
      fail(where,
           "\"" + stray.count + "\" is neither a plural form nor a further count of the key");
    }
    entry.phrases = std::move(ordered);
  }

  fs::path dir_;
  // Owned by the caller and filled in place, so the messages outlive the loader.
  std::vector<std::string>& errors_;
  Catalog catalog_;
};

}  // namespace

std::optional<Catalog> loadCatalog(const std::filesystem::path& dir,
                                   std::vector<std::string>& errors) {
  return Loader(dir, errors).load();
}

}  // namespace quorvel::tools
