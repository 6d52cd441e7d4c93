/*
 * Runs the built catalog generator as a child process on small catalogs in a temporary directory
 * and judges it by its exit code, its error output and the C++ it writes. A run starts from one
 * valid catalog in memory, lays a test's changed or removed files over it, writes the result to
 * disk and starts the tool on it. One test reads the generated header and tables; the other goes
 * through a table of broken catalogs and looks for a given message in each run. Files stay on disk
 * between runs of one test, so the catalog directory has to be cleared before the next case.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

// What one run of the tool left behind. The defaults describe a run that never started, so a
// caller that checks for 0 or 1 fails without a separate flag.
struct RunResult {
  // Stays -1 when the tool could not be started or did not exit normally, for example when a
  // signal ended it.
  int exitCode = -1;
  // The tool's whole standard error. It is printed with failed checks, since its standard output
  // is thrown away.
  std::string errors;
};

// A small valid catalog of two languages; each case below breaks one thing in it.
const std::map<std::string, std::string> kValid = {
    {"parameters.json", R"({"itemsLeft": ["count:count"], "greeting": ["name:text", "n:int"],
                           "importFrom": ["count:count", "source:text"],
                           "madeBoth": ["tasks:count", "docs:count"]})"},
    {"en/a.json", R"({"title": "Title", "alias": {"sameAs": "title"},
                      "greeting": "Hello {name}, {n} new"})"},
    {"en/b.json", R"({"itemsLeft": {"one": "1 item left", "other": "{count} items left"}})"},
    {"ro/a.json", R"({"title": "Titlu", "alias": {"sameAs": "title"},
                      "greeting": "Salut {name}, noi: {n}"})"},
    {"ro/b.json", R"({"itemsLeft": {"one": "un element", "few": "{count} elemente",
                      "other": "{count} de elemente"}})"},
    {"en/c.json", R"({"importFrom": {"one": "Import 1 task from {source}?",
                                     "other": "Import {count} tasks from {source}?"},
                      "madeBoth": {"other": "Made {tasks} tasks and {docs}.",
                                   "docs": {"one": "1 doc", "other": "{docs} docs"}}})"},
    {"ro/c.json", R"({"importFrom": {"one": "Importi o sarcină din {source}?",
                                     "few": "Importi {count} sarcini din {source}?",
                                     "other": "Importi {count} de sarcini din {source}?"},
                      "madeBoth": {"one": "O sarcină și {docs}.", "few": "{tasks} sarcini și {docs}.",
                                   "other": "{tasks} de sarcini și {docs}.",
                                   "docs": {"one": "un document", "few": "{docs} documente",
                                            "other": "{docs} de documente"}}})"},
};

// Keeps input and output apart under one temporary directory, so a test can wipe the catalog
// without touching generated files.
class CatalogGeneratorTest : public TempDirTest {
 protected:
  // Changes replace whole files and are not merged key by key, so a changed file must repeat the
  // valid keys it wants to keep. A path that the valid catalog lacks, such as fr/a.json, adds a
  // file.
  RunResult generate(const std::map<std::string, std::string>& changes,
                     const std::vector<std::string>& removed = {}) {
    // A copy, so one case cannot alter the shared catalog that the next one starts from.
    std::map<std::string, std::string> files = kValid;
    for (const auto& [name, content] : changes) files[name] = content;
    // Removal comes after the changes, so a path given in both ends up removed.
    for (const auto& name : removed) files.erase(name);
    // This only writes and never deletes. A file left by an earlier call in the same test stays
    // unless the caller clears the directory first.
    for (const auto& [name, content] : files) writeFile(catalogDir() / name, content);
    std::string tool = std::string(QUORVEL_BINARY_DIR) + "/tools/l10n_gen/quorvel_l10n_gen";
    std::string catalog = catalogDir().string();
    std::string out = outDir().string();
    // The array borrows the buffers of the three strings above, so they must live until the spawn
    // returns. GLib finds the end of the arguments by the closing null pointer.
    const char* argv[] = {tool.c_str(), catalog.c_str(), out.c_str(), nullptr};
    gchar* standardError = nullptr;
    gint status = 0;
    GError* error = nullptr;
    RunResult result;
    // The call waits for the tool to end, which makes the output files complete when this function
    // returns. Without a search flag the program path is taken as given and not looked up in PATH.
    // The true return value only means that the tool ran; its own success is read from the status
    // below.
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL,
                      nullptr, nullptr, nullptr, &standardError, &status, &error)) {
      // ASSERT macros need a function that returns void, so the failure is recorded here and the
      // untouched result, with exit code -1, goes back to the caller.
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return result;
    }
    // The text is copied before the buffer is freed, because GLib hands ownership of that buffer
    // to the caller.
    result.errors = standardError ? standardError : "";
    g_free(standardError);
    // The status is in the form that wait gives, not a plain exit code: an exit with 1 usually
    // arrives as 256. A crash becomes -1, so it cannot pass for the orderly refusal with code 1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  std::filesystem::path catalogDir() const { return tempPath() / "catalog"; }
  std::filesystem::path outDir() const { return tempPath() / "out"; }
};

// Checks whole declarations as text, so a change in the generator's spacing, types or parameter
// order fails here even if the generated code would still compile.
TEST_F(CatalogGeneratorTest, ValidCatalogBecomesTypedAccessors) {
  RunResult result = generate({});
  // Stops the test here, since the generated files read next exist only after a successful run.
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  std::string header = readFile(outDir() / "app_localizations.h");
  std::string tables = readFile(outDir() / "app_localizations_tables.cc");
  // A key without parameters becomes a getter that returns a reference, while the keys with
  // parameters below build and return a new string.
  EXPECT_NE(header.find("const std::string& title() const"), std::string::npos);
  EXPECT_NE(header.find("const std::string& alias() const"), std::string::npos);
  // The parameters keep the order of parameters.json: "name:text" turns into a string_view and
  // "n:int" into a 64-bit integer.
  EXPECT_NE(header.find("std::string greeting(std::string_view name, std::int64_t n) const;"),
            std::string::npos);
  EXPECT_NE(header.find("std::string itemsLeft(std::int64_t count) const;"), std::string::npos);
  // Both counts are plain integer parameters. The nested "docs" forms in the catalog choose
  // wording and add nothing to the signature.
  EXPECT_NE(header.find("std::string madeBoth(std::int64_t tasks, std::int64_t docs) const;"),
            std::string::npos);
  // "sameAs" takes the other key's text in each language.
  size_t firstTitlu = tables.find("\"Titlu\"sv");
  // Must stop the test on failure: npos + 1 wraps to 0, and the second search would then start at
  // the beginning again.
  ASSERT_NE(firstTitlu, std::string::npos);
  // A second occurrence is needed because the Romanian title and its alias each hold the text. A
  // single one would mean that the alias was not resolved in that language.
  EXPECT_NE(tables.find("\"Titlu\"sv", firstTitlu + 1), std::string::npos);
}

// Each case must lead to the one message it names, so its files stay valid in other respects where
// that matters. The undeclared {who}, for instance, is put into both languages, otherwise the
// difference between the languages would be a second error.
TEST_F(CatalogGeneratorTest, RefusesBrokenCatalogs) {
  struct Broken {
    // Names the case in failure output, since all cases share the same two checks.
    const char* what;
    // Path below the catalog directory to the full new content, in the form that generate takes.
    std::map<std::string, std::string> changes;
    std::vector<std::string> removed;
    // A part of the expected error output. Most of these begin with the file and the key, so they
    // also pin where the tool reports the problem.
    std::string message;
  };
  // The plural cases follow each language's number rules. English "one" covers only 1, so "1 item
  // left" may spell the number out. Romanian "few" covers 0 and 2 to 19, among others, and French
  // "one" covers 0 as well as 1, so those forms have to show the count. The French case brings a
  // full set of area files, because a language that lacks one is itself an error.
  const std::vector<Broken> cases = {
      {"missing key",
       {{"ro/a.json", R"({"title": "T", "greeting": "{name} {n}"})"}},
       {},
       "ro/: key \"alias\": missing key"},
      {"unknown key",
       {{"ro/b.json", R"({"itemsLeft": {"few": "{count}", "other": "{count}"}, "extra": "x"})"}},
       {},
       "ro/b.json: key \"extra\": unknown key"},
      {"key defined twice",
       {{"en/b.json",
         R"({"title": "Again", "itemsLeft": {"one": "1 item left", "other": "{count} items"}})"}},
       {},
       "en/b.json: key \"title\": key defined twice (also in en/a.json)"},
      {"key written twice in one file",
       {{"ro/a.json", R"({"title": "T", "alias": "A", "greeting": "{name} {n}", "title": "U"})"}},
       {},
       "ro/a.json: key \"title\": key defined twice in this file"},
      {"placeholder differs",
       {{"ro/a.json", R"({"title": "T", "alias": "A", "greeting": "Salut {n}"})"}},
       {},
       "ro/a.json: key \"greeting\": placeholders {n} differ from en/ ({n}, {name})"},
      {"undeclared placeholder",
       {{"en/a.json", R"({"title": "Title {who}", "alias": "A", "greeting": "{name} {n}"})"},
        {"ro/a.json", R"({"title": "Titlu {who}", "alias": "A", "greeting": "{name} {n}"})"}},
       {},
       "en/a.json: key \"title\": placeholder {who} is not a declared parameter"},
      {"plural without other",
       {{"en/b.json", R"({"itemsLeft": {"one": "1 item left"}})"}},
       {},
       "en/b.json: key \"itemsLeft\": plural key without an \"other\" form"},
      {"Romanian plural without few",
       {{"ro/b.json", R"({"itemsLeft": {"one": "un element", "other": "{count} de elemente"}})"}},
       {},
       "ro/b.json: key \"itemsLeft\": Romanian plural key without a \"few\" form"},
      {"unknown plural form",
       {{"en/b.json", R"({"itemsLeft": {"many": "{count}", "other": "{count} items"}})"}},
       {},
       "plural form \"many\" is not one of zero, one, few, other"},
      {"count key written as plain text",
       {{"en/b.json", R"({"itemsLeft": "{count} items left"})"}},
       {},
       "en/b.json: key \"itemsLeft\": a key with a count needs plural forms"},
      {"sameAs to a key the language lacks",
       {{"ro/a.json", R"({"title": "T", "alias": {"sameAs": "titel"}, "greeting": "{name} {n}"})"}},
       {},
       "ro/a.json: key \"alias\": sameAs names \"titel\""},
      {"sameAs circle",
       {{"ro/a.json",
         R"({"title": {"sameAs": "alias"}, "alias": {"sameAs": "title"}, "greeting": "{name}{n}"})"}},
       {},
       "sameAs goes round in a circle"},
      {"area file missing in one language",
       {},
       {"ro/b.json"},
       "ro/b.json: area file missing (en/ has it)"},
      {"invalid JSON", {{"ro/b.json", "{\"itemsLeft\": "}}, {}, "ro/b.json: invalid JSON"},
      {"parameters of an unknown key",
       {{"parameters.json",
         R"({"itemsLeft": ["count:count"], "greeting": ["name:text", "n:int"], "gone": ["x:text"]})"}},
       {},
       "parameters.json: key \"gone\": unknown key"},
      {"key that is not an identifier",
       {{"en/a.json", R"({"title": "T", "alias": "A",
                                                          "greeting": "{name}{n}", "New-Key": "x"})"}},
       {},
       "en/a.json: key \"New-Key\": a key is a lower-camel-case identifier"},
      {"placeholder dropped from one plural form",
       {{"ro/c.json", R"({"importFrom": {"one": "Importi o sarcină?", "few": "{count} din {source}",
                                         "other": "{count} de din {source}"},
                          "madeBoth": {"few": "{tasks} {docs}", "other": "{tasks} {docs}",
                                       "docs": {"few": "{docs}", "other": "{docs}"}}})"}},
       {},
       "ro/c.json: key \"importFrom\": form \"one\" lacks {source}"},
      {"count missing from a form that several numbers fall into",
       {{"ro/b.json", R"({"itemsLeft": {"one": "un element", "few": "câteva elemente",
                                        "other": "{count} de elemente"}})"}},
       {},
       "ro/b.json: key \"itemsLeft\": form \"few\" does not show the count {count}"},
      {"French singular form without the count, which 0 falls into too",
       {{"fr/a.json", R"({"title": "Titre", "alias": "A", "greeting": "Salut {name}, {n}"})"},
        {"fr/b.json",
         R"({"itemsLeft": {"one": "un élément restant", "other": "{count} restants"}})"},
        {"fr/c.json", R"({"importFrom": {"other": "{count} de {source}"},
                          "madeBoth": {"other": "{tasks} {docs}", "docs": {"other": "{docs}"}}})"}},
       {},
       "fr/b.json: key \"itemsLeft\": form \"one\" does not show the count {count}"},
      {"second count without its own forms",
       {{"ro/c.json", R"({"importFrom": {"few": "{count} {source}", "other": "{count} {source}"},
                          "madeBoth": {"few": "{tasks} {docs}", "other": "{tasks} {docs}"}})"}},
       {},
       "ro/c.json: key \"madeBoth\": the count {docs} needs its own plural forms under \"docs\""},
      {"second count's forms show another parameter",
       {{"en/c.json", R"({"importFrom": {"other": "{count} {source}"},
                          "madeBoth": {"other": "{tasks} {docs}",
                                       "docs": {"other": "{docs} docs for {tasks}"}}})"}},
       {},
       "placeholder {tasks}: a count's forms show only that count"},
      {"forms under a name that is no count of the key",
       {{"en/c.json", R"({"importFrom": {"other": "{count} {source}"},
                          "madeBoth": {"other": "{tasks} {docs}", "docs": {"other": "{docs}"},
                                       "doc": {"other": "{doc}"}}})"}},
       {},
       "en/c.json: key \"madeBoth\": \"doc\" is neither a plural form nor a further count"},
      {"count after a text parameter",
       {{"parameters.json",
         R"({"itemsLeft": ["count:count"], "greeting": ["name:text", "n:int"],
             "importFrom": ["source:text", "count:count"], "madeBoth": ["tasks:count", "docs:count"]})"}},
       {},
       "parameters.json: key \"importFrom\": the count must be the first parameter"},
      {"key that is a name of the catalog itself",
       {{"en/a.json", R"({"title": "T", "alias": "A",
                                                          "greeting": "{name}{n}", "localeCode": "x"})"}},
       {},
       "en/a.json: key \"localeCode\": a key is a lower-camel-case identifier"},
  };
  // The cases share one temporary directory and run in order within a single test; a failed case
  // does not stop the later ones.
  for (const Broken& c : cases) {
    // Without this, files from earlier cases would leak into later ones: the ro/b.json that one
    // case leaves out would still be there from the case before, and the added fr/ files would
    // stay for the cases after it. On the first round the directory does not exist yet, which
    // remove_all accepts.
    std::filesystem::remove_all(catalogDir());
    RunResult result = generate(c.changes, c.removed);
    // Exactly 1 is wanted: 0 would mean the broken catalog was accepted, and -1 that the tool
    // crashed or never ran.
    EXPECT_EQ(result.exitCode, 1) << c.what;
    // A substring search, so the tool may report further errors in the same run. The full output
    // is printed when the expected part is missing.
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.what << ": " << result.errors;
  }
}

}  // namespace
}  // namespace quorvel::testing
