/*
 * Compares the texts of the six language catalogs with literal expected sentences. The plural
 * tests run tables of language, count and text through expectCases, and one test checks the form
 * chooser directly against a second statement of the rules. The argument tests cover order, number
 * format, quotes and inserted text. The lookup tests follow a language from the system's
 * preferences through resolveScreenLanguage to the catalog that lookupAppLocalizations returns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localizations_lookup.h"
#include "app/l10n/message_format.h"

namespace quorvel::testing {
namespace {

// Named so that expected texts show where this character is required: in a literal it looks like
// an ordinary space, yet the comparison fails if the two are mixed up.
const std::string kNb = "\u00a0";  // French no-break space

// Dereferences the optional unchecked, so pass only a code that forLanguageCode accepts, such as
// "de". "DE" and "pt" give an empty optional, as the lookup tests below show.
AppLocalizations catalog(const char* code) { return *AppLocalizations::forLanguageCode(code); }

// One row of a plural table. The count is 64 bits wide because some rows go beyond what 32 bits
// can hold.
struct Case {
  const char* language;
  std::int64_t count;
  std::string expected;
};

using CountedText = std::function<std::string(const AppLocalizations&, std::int64_t)>;

// The text is a std::function, so a test can pass a pointer to a catalog's member function, which
// is then called on the catalog of the row, or a lambda that fills in further arguments. EXPECT
// lets the remaining rows run after a mismatch, and the language and count are printed to identify
// the row.
void expectCases(const CountedText& text, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(text(catalog(c.language), c.count), c.expected) << c.language << " " << c.count;
  }
}

// These messages have a text of their own for 0, which goes before the language's plural category.
// French shows it: 0 would otherwise take the singular, but here it reads "Plus aucun code".
// Romanian needs a fourth row, since 5 and 20 take different forms.
TEST(AppLocalizationsPlural, RecoveryCodesUseZeroOneAndOtherForms) {
  const std::vector<Case> cases = {
      {"en", 0, "No recovery codes left"},
      {"en", 1, "1 recovery code left"},
      {"en", 5, "5 recovery codes left"},
      {"de", 0, "Keine Wiederherstellungscodes mehr"},
      {"de", 1, "1 Wiederherstellungscode übrig"},
      {"de", 5, "5 Wiederherstellungscodes übrig"},
      {"es", 0, "No quedan códigos de recuperación"},
      {"es", 1, "Queda 1 código de recuperación"},
      {"es", 5, "Quedan 5 códigos de recuperación"},
      {"fr", 0, "Plus aucun code de récupération"},
      {"fr", 1, "1 code de récupération restant"},
      {"fr", 5, "5 codes de récupération restants"},
      {"it", 0, "Nessun codice di recupero rimasto"},
      {"it", 1, "1 codice di recupero rimasto"},
      {"it", 5, "5 codici di recupero rimasti"},
      {"ro", 0, "Nu mai ai niciun cod de recuperare"},
      {"ro", 1, "1 cod de recuperare rămas"},
      {"ro", 5, "5 coduri de recuperare rămase"},
      {"ro", 20, "20 de coduri de recuperare rămase"},
  };
  expectCases(&AppLocalizations::twoFactorRecoveryCodesRemaining, cases);
}

// Romanian goes by the last two digits: 101 ends in 01 and takes the same form as 2, while 120
// ends in 20 and takes the form with "de". 0 belongs with 2 to 19. The two counts above a million
// million check that the rule and the printed number both work on the full 64 bits.
TEST(AppLocalizationsPlural, OverdueCountFollowsEachLanguagesRule) {
  const std::vector<Case> romanian = {
      {"ro", 0, "0 sarcini cu termen depășit"},
      {"ro", 1, "1 sarcină cu termen depășit"},
      {"ro", 2, "2 sarcini cu termen depășit"},
      {"ro", 19, "19 sarcini cu termen depășit"},
      {"ro", 20, "20 de sarcini cu termen depășit"},
      {"ro", 101, "101 sarcini cu termen depășit"},
      {"ro", 120, "120 de sarcini cu termen depășit"},
      {"ro", 1000000000101, "1000000000101 sarcini cu termen depășit"},
      {"ro", 1000000000120, "1000000000120 de sarcini cu termen depășit"},
  };
  expectCases(&AppLocalizations::widgetOverdueCount, romanian);
  // The other languages have one singular form, used for 1 only (French: for 0 and 1).
  for (std::int64_t n : {0, 1, 2, 19, 20, 101, 120}) {
    std::string s = std::to_string(n);
    // In English, German, French and Italian this text reads the same for all counts, so only the
    // Spanish line can show a wrongly chosen form.
    EXPECT_EQ(catalog("en").widgetOverdueCount(n), s + " overdue");
    EXPECT_EQ(catalog("de").widgetOverdueCount(n), s + " überfällig");
    EXPECT_EQ(catalog("fr").widgetOverdueCount(n), s + " en retard");
    EXPECT_EQ(catalog("es").widgetOverdueCount(n), s + (n == 1 ? " vencida" : " vencidas"));
    EXPECT_EQ(catalog("it").widgetOverdueCount(n), s + " in ritardo");
  }
}

// Without a text for 0, the count falls back to its plural category: singular in French, the
// general plural in English, German, Spanish and Italian, and the form for small numbers in
// Romanian. The Romanian singular writes the number as a word, "O sarcină", so a form need not
// contain the digits of its count.
TEST(AppLocalizationsPlural, ZeroWithoutZeroFormTakesTheLanguagesCategory) {
  const std::vector<Case> cases = {
      {"fr", 0, "0 tâche importée"},         {"fr", 1, "1 tâche importée"},
      {"fr", 2, "2 tâches importées"},       {"en", 0, "0 tasks imported"},
      {"en", 1, "1 task imported"},          {"de", 0, "0 Aufgaben importiert"},
      {"es", 0, "0 tareas importadas"},      {"it", 0, "0 attività importate"},
      {"ro", 0, "0 sarcini importate"},      {"ro", 1, "O sarcină importată"},
      {"ro", 25, "25 de sarcini importate"},
  };
  expectCases(&AppLocalizations::portabilityImported, cases);
  // Two more French messages show that the singular for 0 isn't special to the import text.
  EXPECT_EQ(catalog("fr").syncStatusMinutesAgo(0), "Synchronisé il y a 0 minute");
  EXPECT_EQ(catalog("fr").invitationsPending(0), "0 liste partagée avec vous");
}

// When a message has no singular, 1 takes the general form, so the noun stays plural beside it. In
// Romanian that is the form with "de", the one used from 20 on, while 3 still gets the form for
// small numbers.
TEST(AppLocalizationsPlural, KeyWithoutOneFormUsesOtherForOne) {
  const std::vector<Case> cases = {
      {"en", 1, "Keep the 1 lists from the file"},
      {"de", 1, "Die 1 Listen aus der Datei behalten"},
      {"es", 1, "Mantener las 1 listas del archivo"},
      {"fr", 1, "Conserver les 1 listes du fichier"},
      {"it", 1, "Mantieni i 1 elenchi del file"},
      {"ro", 1, "Păstrează cele 1 de liste din fișier"},
      {"ro", 3, "Păstrează cele 3 liste din fișier"},
  };
  expectCases(&AppLocalizations::portabilityImportKeepLists, cases);
}

TEST(AppLocalizationsPlural, CountedNounsAgreeWithTheirCount) {
  const std::vector<Case> days = {
      {"en", 1, "1 day left"},     {"en", 2, "2 days left"},     {"de", 1, "Noch 1 Tag"},
      {"fr", 1, "1 jour restant"}, {"es", 3, "Quedan 3 días"},   {"it", 1, "1 giorno rimanente"},
      {"ro", 1, "1 zi rămasă"},    {"ro", 19, "19 zile rămase"}, {"ro", 20, "20 de zile rămase"},
  };
  expectCases(&AppLocalizations::trashDaysLeft, days);
  EXPECT_EQ(catalog("en").trashEmptyBody(1),
            "1 deleted item will be erased for good. This cannot be undone.");
  EXPECT_EQ(catalog("en").scratchpadFilesLeftOut(1),
            "1 file was left out because it could not be downloaded.");
  EXPECT_EQ(catalog("en").scratchpadPreparingFiles(1), "1 file");
  EXPECT_EQ(catalog("de").scratchpadCreatedDocuments(1), "1 Dokument erstellt.");
  EXPECT_EQ(catalog("en").scratchpadCreatedTasksWithDocuments(1, 4),
            "Created 1 task and 4 documents.");
  EXPECT_EQ(catalog("en").aiTaskChangesGenerateReady(1),
            "AI added 1 task. Accept to keep it or Undo to remove it.");
  // Position 0 means that the text begins with this sentence; what follows it isn't compared.
  EXPECT_EQ(catalog("ro").aiEventChangesGenerateReady(25).find("AI-ul a adăugat 25 de evenimente."),
            0u);
  // Italian changes the word with the count, altro to altri, where English keeps "more" for both.
  EXPECT_EQ(catalog("it").eventsMoreCount(1), "+1 altro");
  EXPECT_EQ(catalog("it").eventsMoreCount(3), "+3 altri");
  EXPECT_EQ(catalog("en").eventsMoreCount(1), "+1 more");
}

// The size arrives as finished text and is placed behind the form that the count chose, the form
// for 0 included. Romanian 40 shows that "de" is still added when more text follows.
TEST(AppLocalizationsPlural, FolderSummaryJoinsFormAndSizeWithAMiddleDot) {
  const std::vector<Case> cases = {
      {"en", 0, "No files · 12 MB"},       {"en", 3, "3 files · 12 MB"},
      {"de", 0, "Keine Dateien · 12 MB"},  {"de", 1, "1 Datei · 12 MB"},
      {"es", 0, "Ningún archivo · 12 MB"}, {"fr", 0, "Aucun fichier · 12 MB"},
      {"it", 0, "Nessun file · 12 MB"},    {"ro", 0, "Niciun fișier · 12 MB"},
      {"ro", 40, "40 de fișiere · 12 MB"},
  };
  // CountedText passes only a count, so the lambda supplies the size.
  expectCases([](const AppLocalizations& l,
                 std::int64_t n) { return l.documentsFolderSummary(n, "12 MB"); },
              cases);
}

// The chosen form sits in the middle of a longer sentence. For 1 the English and German texts say
// "a minute" and "einer Minute" without a digit. The other checks look only for the words around
// the number, so the rest of the paragraph may change without breaking them. Romanian 15 and 30
// fall on either side of the limit at 20.
TEST(AppLocalizationsPlural, IdleDescriptionEmbedsTheChosenForm) {
  std::string one = catalog("en").appLockDescriptionIdle(1);
  EXPECT_EQ(one,
            "Ask for your PIN when Quorvel opens, after it has been in the background for a minute "
            "or more, and after a minute without any activity. The PIN is checked on this device. "
            "After 5 wrong PINs in a row you have to wait before trying again, longer after each "
            "further wrong PIN, up to 15 minutes.");
  EXPECT_NE(catalog("en").appLockDescriptionIdle(15).find("after 15 minutes without"),
            std::string::npos);
  EXPECT_NE(catalog("ro").appLockDescriptionIdle(15).find("după 15 minute fără"),
            std::string::npos);
  EXPECT_NE(catalog("ro").appLockDescriptionIdle(30).find("după 30 de minute fără"),
            std::string::npos);
  EXPECT_NE(catalog("de").appLockDescriptionIdle(1).find("nach einer Minute ohne"),
            std::string::npos);
}

TEST(AppLocalizationsPlural, CategoriesMatchTheIntegerRulesForEveryCount) {
  // The text of a form is its own name, so the returned string tells which one was chosen. "zero"
  // is supplied too, but the expected result for 0 is the language's category.
  l10n::PluralForms forms{"zero", "one", "few", "other", false, true, true};
  // States the rules a second time, apart from the code under test. The check for 1 comes first,
  // because in Romanian 1 would also fit the range 1 to 19. For Romanian, 119 leaves 19 and gives
  // "few", 120 leaves 20 and gives "other", and 100 leaves 0 and gives "other" too; only 0 itself
  // is "few".
  auto expected = [](const std::string& lang, std::int64_t n) -> std::string {
    if (n == 1 || (lang == "fr" && n == 0)) return "one";
    std::int64_t lastTwo = n % 100;
    if (lang == "ro" && (n == 0 || (lastTwo >= 1 && lastTwo <= 19))) return "few";
    return "other";
  };
  std::vector<std::int64_t> counts;
  // Covers all endings of two digits at least twelve times, with different hundreds before them.
  for (std::int64_t n = 0; n <= 1250; ++n) counts.push_back(n);
  // The large counts look for lost digits. 4294967397 is 2^32 + 101: cut to 32 bits it would
  // become 101 and give "few" in Romanian, where its real ending, 97, gives "other". 2147483647
  // and 2147483648 lie on either side of the signed 32-bit limit.
  for (std::int64_t n : std::initializer_list<std::int64_t>{
           1000000, 2000000, 1000001, 1000119, 2147483647, 2147483648, 4294967397,
           std::numeric_limits<std::int64_t>::max()}) {
    counts.push_back(n);
  }
  for (const char* lang : {"de", "en", "es", "fr", "it", "ro"}) {
    for (std::int64_t n : counts) {
      // ASSERT ends the test at the first mismatch. With 7554 combinations, a broken rule would
      // otherwise fill the log.
      ASSERT_EQ(l10n::choosePluralForm(forms, lang, n), expected(lang, n)) << lang << " " << n;
    }
  }
}

// Month names and dates arrive already translated, and the catalog adds only the order, the
// joining words and the dash. German puts a period after the days and uses an en dash, with spaces
// around it between full dates but none between the days of one month. Spanish puts "de" before
// the year.
TEST(AppLocalizationsArguments, RangesFollowEachLanguagesOrder) {
  EXPECT_EQ(catalog("en").eventsRangeWithinMonth("March", 3, 9, 2026), "March 3-9 2026");
  EXPECT_EQ(catalog("de").eventsRangeWithinMonth("März", 3, 9, 2026), "3.–9. März 2026");
  EXPECT_EQ(catalog("es").eventsRangeWithinMonth("marzo", 3, 9, 2026), "3-9 de marzo de 2026");
  EXPECT_EQ(catalog("fr").eventsRangeWithinMonth("mars", 3, 9, 2026), "3-9 mars 2026");
  EXPECT_EQ(catalog("it").eventsRangeWithinMonth("marzo", 3, 9, 2026), "3-9 marzo 2026");
  EXPECT_EQ(catalog("ro").eventsRangeWithinMonth("martie", 3, 9, 2026), "3-9 martie 2026");

  // These four languages share one pattern, so the same English dates serve for all of them; the
  // catalog inserts them as they are.
  for (const char* lang : {"en", "fr", "it", "ro"}) {
    EXPECT_EQ(catalog(lang).eventsRangeWithinYear("3 Mar", "9 Apr", 2026), "3 Mar - 9 Apr 2026");
    EXPECT_EQ(catalog(lang).eventsRangeAcrossYears("3 Dec 2026", "9 Jan 2027"),
              "3 Dec 2026 - 9 Jan 2027");
  }
  EXPECT_EQ(catalog("de").eventsRangeWithinYear("3. März", "9. Apr.", 2026),
            "3. März – 9. Apr. 2026");
  EXPECT_EQ(catalog("es").eventsRangeWithinYear("3 mar", "9 abr", 2026), "3 mar - 9 abr de 2026");
  EXPECT_EQ(catalog("de").eventsRangeAcrossYears("3.12.2026", "9.1.2027"), "3.12.2026 – 9.1.2027");
  EXPECT_EQ(catalog("es").eventsRangeAcrossYears("3 dic 2026", "9 ene 2027"),
            "3 dic 2026 - 9 ene 2027");
}

// Numbers are printed as bare digits, so 1440 doesn't become "1,440" in English or "1.440" in
// German.
TEST(AppLocalizationsArguments, WholeNumbersAreNeverGrouped) {
  EXPECT_EQ(catalog("en").desktopLayoutBreakpointCurrentWidth(1440),
            "Current window width: 1440 px");
  EXPECT_EQ(catalog("de").desktopLayoutBreakpointCurrentWidth(1440),
            "Aktuelle Fensterbreite: 1440 px");
  EXPECT_EQ(catalog("es").desktopLayoutBreakpointCurrentWidth(1440),
            "Ancho actual de la ventana: 1440 px");
  // French wants the no-break space both before the colon and between the number and its unit.
  EXPECT_EQ(catalog("fr").desktopLayoutBreakpointCurrentWidth(1440),
            "Largeur actuelle de la fenêtre" + kNb + ": 1440" + kNb + "px");
  EXPECT_EQ(catalog("it").desktopLayoutBreakpointCurrentWidth(1440),
            "Larghezza attuale della finestra: 1440 px");
  EXPECT_EQ(catalog("ro").desktopLayoutBreakpointCurrentWidth(1440),
            "Lățimea actuală a ferestrei: 1440 px");
  EXPECT_EQ(catalog("en").archivedListsCount(-1234567), "Archived (-1234567)");
  // The lowest 64-bit value has no positive counterpart, so a conversion that negates first and
  // then prints the digits would overflow. The plus sign belongs to the message, hence "+-".
  EXPECT_EQ(catalog("en").eventsMoreCount(std::numeric_limits<std::int64_t>::min()),
            "+-9223372036854775808 more");
  EXPECT_EQ(catalog("en").twoFactorRecoveryCodesRemaining(12345), "12345 recovery codes left");
}

TEST(AppLocalizationsArguments, LanguagesPlaceArgumentsInTheirOwnOrder) {
  EXPECT_EQ(catalog("en").desktopLayoutBreakpointOption(1200), "1200 px wide");
  EXPECT_EQ(catalog("it").desktopLayoutBreakpointOption(1200), "Larghezza 1200 px");
  EXPECT_EQ(catalog("ro").eventsReminderDays(3), "cu 3 z înainte");
  EXPECT_EQ(catalog("ro").eventsReminderHours(2), "cu 2 h înainte");
  EXPECT_EQ(catalog("ro").eventsReminderMinutes(15), "cu 15 min înainte");
  EXPECT_EQ(catalog("en").eventsReminderMinutes(15), "15 min before");
  // German puts the address at the start of the sentence and English after the verb, so the
  // position of an argument can't be assumed from one language.
  EXPECT_EQ(catalog("de").taskListRemoveSubscriberConfirm("ana@example.com"),
            "ana@example.com aus dieser geteilten Liste entfernen?");
  EXPECT_EQ(catalog("en").taskListRemoveSubscriberConfirm("ana@example.com"),
            "Remove ana@example.com from this shared list?");
  EXPECT_EQ(catalog("de").eventsCalendarDisconnectConfirm("a@b.c"),
            "a@b.c trennen und die synchronisierten Termine aus Quorvel entfernen?");
  EXPECT_EQ(catalog("de").appLockUseBiometrics("Face ID"), "Mit Face ID entsperren");
  EXPECT_EQ(catalog("en").appLockUseBiometrics("Face ID"), "Unlock with Face ID");

  const std::vector<std::pair<const char*, std::string>> tasks = {
      {"en", "Created 4 tasks."},     {"de", "4 Aufgaben erstellt."},
      {"fr", "4 tâches créées."},     {"it", "4 attività create."},
      {"es", "Se crearon 4 tareas."}, {"ro", "Au fost create 4 sarcini."},
  };
  for (const auto& [lang, text] : tasks) EXPECT_EQ(catalog(lang).scratchpadCreatedTasks(4), text);
  // Each of the two counts chooses the form of its own noun.
  struct Both {
    const char* language;
    std::int64_t tasks;
    std::int64_t documents;
    std::string expected;
  };
  // The rows mix singular and plural on purpose. Romanian 1 and 20 gives "o sarcină" with "20 de
  // documente", and 20 and 1 gives the reverse, so choosing both forms by one count would fail.
  // French 0 and 0 takes the singular twice.
  const std::vector<Both> both = {
      {"en", 2, 3, "Created 2 tasks and 3 documents."},
      {"en", 2, 1, "Created 2 tasks and 1 document."},
      {"de", 1, 1, "1 Aufgabe und 1 Dokument erstellt."},
      {"de", 2, 3, "2 Aufgaben und 3 Dokumente erstellt."},
      {"fr", 2, 1, "2 tâches et 1 document créés."},
      {"fr", 0, 0, "0 tâche et 0 document créés."},
      {"es", 1, 3, "Se crearon 1 tarea y 3 documentos."},
      {"it", 3, 1, "3 attività e 1 documento creati."},
      {"ro", 1, 20, "Au fost create o sarcină și 20 de documente."},
      {"ro", 20, 1, "Au fost create 20 de sarcini și un document."},
      {"ro", 2, 3, "Au fost create 2 sarcini și 3 documente."},
  };
  for (const Both& c : both) {
    EXPECT_EQ(catalog(c.language).scratchpadCreatedTasksWithDocuments(c.tasks, c.documents),
              c.expected)
        << c.language << " " << c.tasks << " " << c.documents;
  }
  EXPECT_EQ(catalog("en").aiEventsPartiallyCreated(2, 5), "Only 2 of 5 events could be added.");
  EXPECT_EQ(catalog("de").aiEventsPartiallyCreated(2, 5),
            "Nur 2 von 5 Terminen konnten hinzugefügt werden.");
  // The noun follows the first number, the events that were added: with 1 of 5 both French and
  // Italian use the singular.
  EXPECT_EQ(catalog("fr").aiEventsPartiallyCreated(1, 5),
            "Seul 1 événement sur 5 a pu être ajouté.");
  EXPECT_EQ(catalog("it").aiEventsPartiallyCreated(1, 5),
            "È stato possibile aggiungere solo 1 evento su 5.");
}

TEST(AppLocalizationsArguments, TextsAreInsertedUnchangedWithTheLanguagesQuotes) {
  // Inserted text is neither read as a pattern nor escaped: the braces, the ampersand and the tag
  // come out as they went in.
  EXPECT_EQ(catalog("en").noteImported("{count} & <b>"), "“{count} & <b>” imported");
  EXPECT_EQ(catalog("de").noteImported("Plan"), "„Plan“ importiert");
  // The French quotes keep their inner spaces as no-break spaces, so a quote mark isn't parted
  // from its word at the end of a line.
  EXPECT_EQ(catalog("fr").noteImported("Plan"), "«" + kNb + "Plan" + kNb + "» importée");
  EXPECT_EQ(catalog("ro").templatesApplied("Zi"), "Completat din „Zi”");
  // The quotes belong to the message and not to the language as a whole: this English text uses
  // straight ones, the import text above curly ones.
  EXPECT_EQ(catalog("en").searchEverythingNoResults("x"), "Nothing matches \"x\".");
  EXPECT_EQ(catalog("fr").templatesDeleteConfirm("A"),
            "Supprimer le modèle «" + kNb + "A" + kNb + "»" + kNb + "?");
  // The count changes two places at once, "1 task" with "its own" and "7 tasks" with "their own".
  EXPECT_EQ(catalog("en").portabilityImportConfirm(1, "Todo.txt"),
            "Import 1 task from Todo.txt into a list of its own?");
  EXPECT_EQ(catalog("en").portabilityImportConfirm(7, "Todo.txt"),
            "Import 7 tasks from Todo.txt into a list of their own?");
}

// The method takes a number, but the period is written into the translations. Passing 6, 0 or -12
// must give the same text in all languages, and that text must contain a 6.
TEST(AppLocalizationsArguments, RetentionNoteIgnoresItsNumber) {
  for (int i = 0; i < AppLocalizations::kLanguageCount; ++i) {
    // The code is copied into a std::string to get the terminated text that catalog takes. The
    // copy lasts until the end of the statement, and the catalog is returned by value.
    AppLocalizations l = catalog(std::string(AppLocalizations::languageCodeAt(i)).c_str());
    EXPECT_EQ(l.trashRetentionNote(6), l.trashRetentionNote(0));
    EXPECT_EQ(l.trashRetentionNote(6), l.trashRetentionNote(-12));
    EXPECT_NE(l.trashRetentionNote(6).find('6'), std::string::npos);
  }
  EXPECT_EQ(catalog("en").trashRetentionNote(1),
            "Deleted items are kept for 6 months, then erased.");
}

// The application's own setting wins if a catalog exists for it. Otherwise the first preferred
// language with a catalog is taken, and English if there is none: "pt-BR" is passed over for
// "de-DE", and the setting "pt" gives way to "fr". Region, encoding and modifier are ignored, so
// "it_IT@euro" counts as Italian, and an empty entry is skipped.
TEST(AppLocalizationsLookup, LanguageChoiceTable) {
  struct Choice {
    std::optional<std::string> appLanguage;
    std::vector<std::string> preferred;
    std::string screens;
  };
  const std::vector<Choice> cases = {
      {std::nullopt, {"fr-CA"}, "fr"},       {std::nullopt, {"fr_CA.UTF-8"}, "fr"},
      {std::nullopt, {"ja"}, "en"},          {std::nullopt, {"ja-JP", "ko"}, "en"},
      {std::nullopt, {"de-DE", "fr"}, "de"}, {std::nullopt, {"pt-BR", "de-DE"}, "de"},
      {std::nullopt, {"mo"}, "ro"},          {std::nullopt, {"mo_MD"}, "ro"},
      {std::nullopt, {"de-AT"}, "de"},       {std::nullopt, {}, "en"},
      {std::nullopt, {"C", "POSIX"}, "en"},  {std::nullopt, {"", "it_IT@euro"}, "it"},
      {std::string("ro"), {"de-DE"}, "ro"},  {std::string("es"), {}, "es"},
      {std::string("pt"), {"fr"}, "fr"},
  };
  for (const Choice& c : cases) {
    std::string language = resolveScreenLanguage(c.appLanguage, c.preferred);
    EXPECT_EQ(language, c.screens) << c.appLanguage.value_or("(none)") << " "
                                   << (c.preferred.empty() ? "(none)" : c.preferred[0]);
    // The chosen code goes straight into the lookup, which throws for an unsupported language, so
    // this also checks that the two functions agree on what is supported.
    EXPECT_EQ(lookupAppLocalizations(language).localeCode(), c.screens);
  }
}

// The lookup accepts whole locale names in either case, with a hyphen or an underscore, and
// reports the bare language code: "DE_at" gives "de". The old code "mo" is reported as "ro".
TEST(AppLocalizationsLookup, LocaleCodeIsTheCanonicalLanguage) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"fr-CA", "fr"}, {"DE_at", "de"},       {"mo", "ro"},    {"es-419", "es"},
      {"it", "it"},    {"en_GB.UTF-8", "en"}, {"ro-RO", "ro"},
  };
  for (const auto& [locale, code] : cases) {
    EXPECT_EQ(lookupAppLocalizations(locale).localeCode(), code) << locale;
  }
  // Romanian through the deprecated Moldavian code still plurals as Romanian.
  EXPECT_EQ(lookupAppLocalizations("mo").widgetOverdueCount(20), "20 de sarcini cu termen depășit");
}

// Unlike resolveScreenLanguage, the lookup has no fallback: "C" leads to English there but throws
// here. Callers with a locale from the system must therefore resolve it first.
TEST(AppLocalizationsLookup, UnsupportedLanguageIsAProgrammingError) {
  for (const char* locale : {"pt", "pt-BR", "iw", "zh-Hant-TW", "", "C"}) {
    try {
      lookupAppLocalizations(locale);
      // Reached only if the call above didn't throw.
      ADD_FAILURE() << locale;
    } catch (const std::logic_error& e) {
      std::string expected =
          std::string("AppLocalizations.delegate failed to load unsupported locale \"") + locale +
          "\". ";
      // Compares only the beginning of the message, which must name the locale exactly as it was
      // passed; the text after it is free to change.
      EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
    }
  }
  // forLanguageCode reports failure through an empty optional instead of an exception, and it
  // takes exact codes only: "DE" is refused here although the lookup accepts "DE_at".
  EXPECT_FALSE(AppLocalizations::forLanguageCode("pt").has_value());
  EXPECT_FALSE(AppLocalizations::forLanguageCode("DE").has_value());
}

// The order is part of what is checked, so adding or moving a language means changing this list,
// and the index 5 below as well if Romanian moves. The loop makes sure that a listed language also
// has a catalog.
TEST(AppLocalizationsLookup, SupportedLanguagesInSettingOrder) {
  std::vector<std::string> codes;
  for (const auto& l : kCatalogLanguages) codes.emplace_back(l.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"en", "fr", "de", "it", "es", "ro"}));
  EXPECT_EQ(kCatalogLanguages[5].nativeName, "Română");
  for (const auto& l : kCatalogLanguages) {
    EXPECT_TRUE(AppLocalizations::forLanguageCode(l.code).has_value()) << l.code;
  }
}

}  // namespace
}  // namespace quorvel::testing
