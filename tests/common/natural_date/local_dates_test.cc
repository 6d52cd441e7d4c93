/*
 * Pins how dates typed in Romanian, French, German, Italian and Spanish are read, with one table
 * of rows per language. A fixture per table runs each row as its own test: check() sets the fake
 * clock, parses the text and compares date, title and label. A row with an empty date is a near
 * miss, whose whole text must come back as the title. Rows under "en" show whether a phrase still
 * works outside its own interface language.
 */
#include "tests/common/natural_date/natural_date_cases.h"

namespace quorvel::testing {
namespace {

// Now is Thursday 2026-03-05 10:00 unless a row says otherwise.

const DateCase kRomanian[] = {
    {"mâine la 5", "2026-03-06 17:00", "", "mâine la 5", "ro"},
    {"mâine", "2026-03-06 00:00", "", "mâine", "en"},
    {"Maine", "2026-03-06 00:00", "", "Maine", "ro"},
    {"la 5", "", "la 5", "", "ro"},
    {"ora 5", "2026-03-05 17:00", "", "ora 5", "ro"},
    {"Sună la ora 5 pe Ion", "2026-03-05 17:00", "Sună pe Ion", "la ora 5", "en"},
    {"Plată până mâine", "2026-03-06 00:00", "Plată", "mâine", "ro"},
    {"poimâine", "2026-03-07 00:00", "", "poimâine", "ro"},
    {"peste 3 zile", "2026-03-08 00:00", "", "peste 3 zile", "ro"},
    {"săptămâna viitoare", "2026-03-12 00:00", "", "săptămâna viitoare", "ro"},
    {"luni", "2026-03-09 00:00", "", "luni", "ro"},
    {"luni", "", "luni", "", "en"},
    {"3 luni", "", "3 luni", "", "ro"},
    {"luni de zile", "", "luni de zile", "", "ro"},
    {"vineri trecută", "", "vineri trecută", "", "ro"},
    {"vinerea", "", "vinerea", "", "ro"},
    {"vinerea viitoare", "2026-03-13 00:00", "", "vinerea viitoare", "ro"},
    {"sâmbătă", "2026-03-07 00:00", "", "sâmbătă", "en"},
    {"5 mai", "2026-05-05 00:00", "", "5 mai", "ro"},
    {"5 mai mult", "", "5 mai mult", "", "ro"},
    {"Factura 12 ianuarie", "2027-01-12 00:00", "Factura", "12 ianuarie", "ro"},
};

// 'prochain' picks the weekday in the next Monday-to-Sunday week: from Saturday the 7th Friday is
// the 13th, and from Sunday the 8th Monday is the very next day. A weekday that is today means a
// week later, so 'jeudi' gives the 12th, yet '5 mars' stays today. 'à 5h' is 05:00 on the 24-hour
// clock and, being past, moves to the 6th. '12 du soir' is the midnight that ends today.
const DateCase kFrench[] = {
    {"vendredi prochain", "2026-03-13 00:00", "", "vendredi prochain", "fr", "2026-03-07 10:00"},
    {"lundi prochain", "2026-03-09 00:00", "", "lundi prochain", "fr", "2026-03-08 10:00"},
    {"lundi", "2026-03-09 00:00", "", "lundi", "fr"},
    {"le lundi", "", "le lundi", "", "fr"},
    {"mardi gras", "", "mardi gras", "", "fr"},
    {"Sam", "", "Sam", "", "fr"},
    {"5 mars", "2026-03-05 00:00", "", "5 mars", "fr"},
    {"le 1er avril", "2026-04-01 00:00", "", "le 1er avril", "fr"},
    {"12/04", "2026-04-12 00:00", "", "12/04", "fr"},
    {"5 févr", "2027-02-05 00:00", "", "5 févr", "en"},
    {"après-demain", "2026-03-07 00:00", "", "après-demain", "fr"},
    {"demain 14h30", "2026-03-06 14:30", "", "demain 14h30", "fr"},
    {"14h30", "", "14h30", "", "fr"},
    {"à 14h30", "2026-03-05 14:30", "", "à 14h30", "en"},
    {"5 du soir", "2026-03-05 17:00", "", "5 du soir", "fr"},
    {"12 du soir", "2026-03-06 00:00", "", "12 du soir", "fr"},
    {"12 de l'après-midi", "2026-03-05 12:00", "", "12 de l'après-midi", "fr"},
    {"à 5h", "2026-03-06 05:00", "", "à 5h", "fr"},
    {"demain 15h du soir", "2026-03-06 15:00", "du soir", "demain 15h", "fr"},
    {"à 2 h de Paris", "", "à 2 h de Paris", "", "fr"},
    {"Réunion jeudi à 10h", "2026-03-12 10:00", "Réunion", "jeudi à 10h", "fr"},
    {"Rapport pour demain", "2026-03-06 00:00", "Rapport", "demain", "fr"},
    {"Dîner demain à 8", "2026-03-06 08:00", "Dîner", "demain à 8", "fr"},
};

// 'halb' counts back from the named hour: 'halb 8' is 07:30, past at 10:00 and so tomorrow, while
// 'halb 1' is 12:30 today. 'Uhr' fixes the 24-hour reading, so 'um 5 Uhr' is 05:00, but 'morgen um
// 5' is 17:00. Weak forms need support: 'um 5' gives nothing without a day, and 'Fr' nothing
// without a time.
const DateCase kGerman[] = {
    {"um halb 8", "2026-03-06 07:30", "", "um halb 8", "de"},
    {"um halb 1", "2026-03-05 12:30", "", "um halb 1", "de"},
    {"halb 8", "", "halb 8", "", "de"},
    {"um 5 Uhr", "2026-03-06 05:00", "", "um 5 Uhr", "en"},
    {"Training 17 Uhr", "2026-03-05 17:00", "Training", "17 Uhr", "en"},
    {"morgen um 5", "2026-03-06 17:00", "", "morgen um 5", "de"},
    {"um 5", "", "um 5", "", "de"},
    {"um 14.30", "2026-03-05 14:30", "", "um 14.30", "de"},
    {"um 14.30", "", "um 14.30", "", "en"},
    {"14.30", "", "14.30", "", "de"},
    {"guten Morgen", "", "guten Morgen", "", "de"},
    {"Morgen anrufen", "2026-03-06 00:00", "anrufen", "Morgen", "de"},
    {"übermorgen", "2026-03-07 00:00", "", "übermorgen", "en"},
    {"5.3.", "2026-03-05 00:00", "", "5.3.", "de"},
    {"12.04.", "2026-04-12 00:00", "", "12.04.", "de"},
    {"Termin am 5. Mai", "2026-05-05 00:00", "Termin", "am 5. Mai", "de"},
    {"am nächsten Freitag", "2026-03-13 00:00", "", "am nächsten Freitag", "de"},
    {"Bericht bis Freitag", "2026-03-06 00:00", "Bericht", "bis Freitag", "de"},
    {"Fr", "", "Fr", "", "de"},
    {"Fr 10 Uhr", "2026-03-06 10:00", "", "Fr 10 Uhr", "de"},
    {"letzten Freitag", "", "letzten Freitag", "", "de"},
    {"in 3 Tagen", "2026-03-08 00:00", "", "in 3 Tagen", "de"},
    {"nächste Woche", "2026-03-12 00:00", "", "nächste Woche", "de"},
};

// A following 'con Marco' cancels a lone 'alle 5', but not one backed by 'domani'. 'il lunedì'
// means Mondays in general and gives no date until 'prossimo' makes it the 9th. From Thursday the
// 5th 'venerdì prossimo' is the 13th, since the 6th is still in this week.
const DateCase kItalian[] = {
    {"il lunedì prossimo", "2026-03-09 00:00", "", "il lunedì prossimo", "it"},
    {"venerdì prossimo", "2026-03-13 00:00", "", "venerdì prossimo", "it"},
    {"il lunedì", "", "il lunedì", "", "it"},
    {"entro venerdì", "2026-03-06 00:00", "", "entro venerdì", "it"},
    {"alle ore 5", "2026-03-05 17:00", "", "alle ore 5", "en"},
    {"alle 5", "2026-03-05 17:00", "", "alle 5", "it"},
    {"alle 5", "", "alle 5", "", "en"},
    {"alle 5 con Marco", "", "alle 5 con Marco", "", "it"},
    {"domani alle 5 con Marco", "2026-03-06 17:00", "con Marco", "domani alle 5", "it"},
    {"domani alle 9 di sera", "2026-03-06 21:00", "", "domani alle 9 di sera", "it"},
    {"dopodomani", "2026-03-07 00:00", "", "dopodomani", "it"},
    {"tra 3 giorni", "2026-03-08 00:00", "", "tra 3 giorni", "it"},
    {"15 agosto", "2026-08-15 00:00", "", "15 agosto", "it"},
    {"l'8 dicembre", "2026-12-08 00:00", "", "l'8 dicembre", "it"},
    {"ven", "", "ven", "", "it"},
    {"domenica", "2026-03-08 00:00", "", "domenica", "it"},
    {"domenica", "", "domenica", "", "en"},
    {"Cena sabato scorso", "", "Cena sabato scorso", "", "it"},
};

// Three rows move now to Monday the 2nd to separate two readings of Friday: plain 'viernes' is the
// 6th, while 'próximo' and 'que viene' give the 13th. 'mañana' also means morning, so 'esta
// mañana' must give no date. 'para' leaves the title in both deadline rows, but only 'para el
// viernes' keeps it in the label.
const DateCase kSpanish[] = {
    {"mañana", "2026-03-06 00:00", "", "mañana", "es"},
    {"esta mañana", "", "esta mañana", "", "es"},
    {"pasado mañana", "2026-03-07 00:00", "", "pasado mañana", "es"},
    {"a las 5", "2026-03-05 17:00", "", "a las 5", "es"},
    {"a las 5 con Ana", "", "a las 5 con Ana", "", "es"},
    {"mañana a las 5 con Ana", "2026-03-06 17:00", "con Ana", "mañana a las 5", "es"},
    {"a las 5 de la tarde", "2026-03-05 17:00", "", "a las 5 de la tarde", "en"},
    {"los lunes", "", "los lunes", "", "es"},
    {"viernes", "2026-03-06 00:00", "", "viernes", "es", "2026-03-02 10:00"},
    {"el próximo viernes", "2026-03-13 00:00", "", "el próximo viernes", "es", "2026-03-02 10:00"},
    {"viernes que viene", "2026-03-13 00:00", "", "viernes que viene", "es", "2026-03-02 10:00"},
    {"Pagar el alquiler para el viernes", "2026-03-06 00:00", "Pagar el alquiler",
     "para el viernes", "es"},
    {"Informe para mañana", "2026-03-06 00:00", "Informe", "mañana", "es"},
    {"5 de mayo", "2026-05-05 00:00", "", "5 de mayo", "es"},
    {"5 de mayo", "", "5 de mayo", "", "en"},
    {"viernes pasado", "", "viernes pasado", "", "es"},
    {"dentro de 2 semanas", "2026-03-19 00:00", "", "dentro de 2 semanas", "es"},
};

// 'luni' is both Monday and months, so it counts only in a Romanian interface and not in '3 luni'
// or 'luni de zile'. '5 mai' is likewise a date until 'mult' follows. 12 January has passed by 5
// March and rolls over to 2027.
class RomanianDates : public NaturalDateTable {};
TEST_P(RomanianDates, Parse) { check(GetParam()); }
// A test is numbered by its row's position in the table, so a row inserted in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Table, RomanianDates, ::testing::ValuesIn(kRomanian));

class FrenchDates : public NaturalDateTable {};
TEST_P(FrenchDates, Parse) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, FrenchDates, ::testing::ValuesIn(kFrench));

class GermanDates : public NaturalDateTable {};
TEST_P(GermanDates, Parse) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, GermanDates, ::testing::ValuesIn(kGerman));

class ItalianDates : public NaturalDateTable {};
TEST_P(ItalianDates, Parse) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, ItalianDates, ::testing::ValuesIn(kItalian));

class SpanishDates : public NaturalDateTable {};
TEST_P(SpanishDates, Parse) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, SpanishDates, ::testing::ValuesIn(kSpanish));

}  // namespace
}  // namespace quorvel::testing
