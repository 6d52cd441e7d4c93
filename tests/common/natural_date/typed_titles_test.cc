/*
 * Tests how a date or time is picked out of a longer title, and what the title looks like once the
 * phrase is gone. Six tables carry many of the same cases in six interface languages, so a change
 * to a shared rule tends to touch matching rows in several of them. check() compares whole
 * strings, which makes every leftover space, dash and bracket part of the expected result. Each
 * row passes kNow itself, because the fixture's default clock stands at another day; a row without
 * it would be parsed as of March.
 */
#include "tests/common/natural_date/natural_date_cases.h"

namespace quorvel::testing {
namespace {

// Titles as a new user types them, with their neighbours that must not change. Now is Tuesday
// 15 December 2026, 10:00 in Berlin.
constexpr const char* kNow = "2026-12-15 10:00";

// A day without a year takes its next occurrence, so 'March 3' is in 2027, while a written year is
// kept even when past, as in 1999. '1500' is not taken as a year and stays in the title. 'Feb 29,
// 2027' doesn't exist, and the parser must not fall back to 'Feb 29' alone. Numeric dates are day
// first: '5/3' is 5 March. Pairs such as '10-12' and '6-12' would be real days in December, which
// is why they need rows proving they are left alone. A word for age wins even over the leading
// zero in '06-12'.
const DateCase kEnglishTitles[] = {
    // A year after the month belongs to the day phrase.
    {"Conference on March 3, 2028", "2028-03-03 00:00", "Conference", "March 3, 2028", "en", kNow},
    {"Conference on March 3", "2027-03-03 00:00", "Conference", "March 3", "en", kNow},
    {"Dentist 3rd March 2028 at 9", "2028-03-03 09:00", "Dentist", "3rd March 2028 at 9", "en",
     kNow},
    {"Born May 5 1999", "1999-05-05 00:00", "Born", "May 5 1999", "en", kNow},
    {"Order March 3, 1500 units", "2027-03-03 00:00", "Order, 1500 units", "March 3", "en", kNow},
    {"Leap day Feb 29, 2027", "", "Leap day Feb 29, 2027", "", "en", kNow},
    // Ranges and scores are no dates; a day and month with a dash and a leading zero still are.
    {"Read pages 10-12", "", "Read pages 10-12", "", "en", kNow},
    {"Read pp. 10-12", "", "Read pp. 10-12", "", "en", kNow},
    {"Read page 10-12", "", "Read page 10-12", "", "en", kNow},
    {"Kids aged 6-12", "", "Kids aged 6-12", "", "en", kNow},
    {"Final score 2-1", "", "Final score 2-1", "", "en", kNow},
    {"Final score: 2-1", "", "Final score: 2-1", "", "en", kNow},
    {"Kids aged 6-12-2027", "2027-12-06 00:00", "Kids aged", "6-12-2027", "en", kNow},
    {"Report due 15-01", "2027-01-15 00:00", "Report", "15-01", "en", kNow},
    {"Pay rent on 5/3", "2027-03-05 00:00", "Pay rent", "5/3", "en", kNow},
    // After the interface language's word for 'on' a day, a day and month with a dash are a date.
    {"Pay rent on 5-3", "2027-03-05 00:00", "Pay rent", "5-3", "en", kNow},
    // Two numbers joined by a dash are a range or a score, whatever word stands before them; a
    // year, a leading zero or a slash makes them a date.
    {"Do exercises 3-5", "", "Do exercises 3-5", "", "en", kNow},
    {"Read chapters 3-5", "", "Read chapters 3-5", "", "en", kNow},
    {"Do steps 1-3", "", "Do steps 1-3", "", "en", kNow},
    {"Answer questions 1-10", "", "Answer questions 1-10", "", "en", kNow},
    {"Book rooms 2-4", "", "Book rooms 2-4", "", "en", kNow},
    {"The game ended 2-1", "", "The game ended 2-1", "", "en", kNow},
    {"Workshop 10-12", "", "Workshop 10-12", "", "en", kNow},
    {"Do exercises 3-5-2027", "2027-05-03 00:00", "Do exercises", "3-5-2027", "en", kNow},
    {"Do exercises 03-05", "2027-05-03 00:00", "Do exercises", "03-05", "en", kNow},
    {"Do exercises by 3/5", "2027-05-03 00:00", "Do exercises", "3/5", "en", kNow},
    {"Do exercises by 3 May", "2027-05-03 00:00", "Do exercises", "3 May", "en", kNow},
    {"Kids aged 06-12", "", "Kids aged 06-12", "", "en", kNow},
    // What the cut leaves: no orphaned marks at either end, no dangling range joiner.
    {"Meeting 2pm-3pm", "2026-12-15 14:00", "Meeting", "2pm-3pm", "en", kNow},
    {"Meeting 14:00 – 15:00 with Ana", "2026-12-15 14:00", "Meeting with Ana", "14:00 – 15:00",
     "en", kNow},
    {"Meeting 2pm-3", "2026-12-15 14:00", "Meeting", "2pm-3", "en", kNow},
    // A range with its am/pm only at the end gives its start, and goes whole.
    {"Meeting 2-3pm", "2026-12-15 14:00", "Meeting", "2-3pm", "en", kNow},
    {"Meeting 11-1pm", "2026-12-15 11:00", "Meeting", "11-1pm", "en", kNow},
    {"Meeting 9 am", "2026-12-16 09:00", "Meeting", "9 am", "en", kNow},
    {"Meeting 9 am Friday", "2026-12-18 09:00", "Meeting", "Friday 9 am", "en", kNow},
    {"Meeting 9 am 12/04", "2027-04-12 09:00", "Meeting", "12/04 9 am", "en", kNow},
    {"Call at 9:15 - 3 items left", "2026-12-16 09:15", "Call - 3 items left", "at 9:15", "en",
     kNow},
    {"Trip friday-sunday", "2026-12-18 00:00", "Trip sunday", "friday", "en", kNow},
    {"Tomorrow: send report", "2026-12-16 00:00", "send report", "Tomorrow", "en", kNow},
    {"Tomorrow - send report", "2026-12-16 00:00", "send report", "Tomorrow", "en", kNow},
    {"Plan: tomorrow", "2026-12-16 00:00", "Plan", "tomorrow", "en", kNow},
    {"Meeting, on friday", "2026-12-18 00:00", "Meeting", "on friday", "en", kNow},
    {"Meeting (tomorrow)", "2026-12-16 00:00", "Meeting", "tomorrow", "en", kNow},
    {"Call mom tomorrow.", "2026-12-16 00:00", "Call mom.", "tomorrow", "en", kNow},
    {"Well-being check: tomorrow at 5pm", "2026-12-16 17:00", "Well-being check", "tomorrow at 5pm",
     "en", kNow},
    // Marks on both sides of the phrase keep one; brackets keep what is not the phrase's.
    {"Dinner — Friday — with Sam", "2026-12-18 00:00", "Dinner — with Sam", "Friday", "en", kNow},
    {"Dinner - Friday at 7pm - with Sam", "2026-12-18 19:00", "Dinner - with Sam", "Friday at 7pm",
     "en", kNow},
    {"Dinner, friday, with Sam", "2026-12-18 00:00", "Dinner, with Sam", "friday", "en", kNow},
    {"Dinner — Friday —", "2026-12-18 00:00", "Dinner", "Friday", "en", kNow},
    {"Dinner — with Sam — tomorrow", "2026-12-16 00:00", "Dinner — with Sam", "tomorrow", "en",
     kNow},
    {"Report (due Jan 15, 2027)", "2027-01-15 00:00", "Report", "Jan 15, 2027", "en", kNow},
    {"Report (due Jan 15) for Ana", "2027-01-15 00:00", "Report for Ana", "Jan 15", "en", kNow},
    {"Report (draft, due Jan 15)", "2027-01-15 00:00", "Report (draft)", "Jan 15", "en", kNow},
    {"Report (Jan 15: draft)", "2027-01-15 00:00", "Report (draft)", "Jan 15", "en", kNow},
    {"Report (due to Ana Jan 15)", "2027-01-15 00:00", "Report (due to Ana)", "Jan 15", "en", kNow},
    {"Flight (to LA) tomorrow", "2026-12-16 00:00", "Flight (to LA)", "tomorrow", "en", kNow},
    {"- buy milk, eggs -", "", "- buy milk, eggs -", "", "en", kNow},
};

// 'pe' goes with the date but stays out of the label: 'pe 12 iunie' is labelled '12 iunie'. Before
// a name it is an ordinary word, so 'Sună la ora 5 pe Ion' loses only the time and keeps 'pe Ion'.
// It also decides a doubtful pair: '15-3' after 'pe' is 15 March, while '2-1' after 'Scorul' or
// 'terminat' is a score. In 'până pe 3/5' both leading words are cut. The comma in 'mâine, la 5'
// doesn't part the day from its time; the label joins them without it, and the hour is read as
// 17:00.
const DateCase kRomanianTitles[] = {
    {"Nunta pe 12 iunie 2028", "2028-06-12 00:00", "Nunta", "12 iunie 2028", "ro", kNow},
    {"Nunta pe 12 iunie", "2027-06-12 00:00", "Nunta", "12 iunie", "ro", kNow},
    {"Concediu 5 mai 2028", "2028-05-05 00:00", "Concediu", "5 mai 2028", "ro", kNow},
    {"Citește paginile 10-12", "", "Citește paginile 10-12", "", "ro", kNow},
    {"Copii cu vârsta 6-12", "", "Copii cu vârsta 6-12", "", "ro", kNow},
    {"Scorul 2-1", "", "Scorul 2-1", "", "ro", kNow},
    {"Raport 15-01", "2027-01-15 00:00", "Raport", "15-01", "ro", kNow},
    {"Citește capitolele 3-5", "", "Citește capitolele 3-5", "", "ro", kNow},
    {"Meciul s-a terminat 2-1", "", "Meciul s-a terminat 2-1", "", "ro", kNow},
    {"Citește capitolele 3-5-2027", "2027-05-03 00:00", "Citește capitolele", "3-5-2027", "ro",
     kNow},
    {"Citește capitolele până pe 3/5", "2027-05-03 00:00", "Citește capitolele", "3/5", "ro", kNow},
    {"Dentist pe 15-3", "2027-03-15 00:00", "Dentist", "15-3", "ro", kNow},
    {"Cină — vineri — cu Sam", "2026-12-18 00:00", "Cină — cu Sam", "vineri", "ro", kNow},
    {"Raport (pe 15 ianuarie 2027)", "2027-01-15 00:00", "Raport", "15 ianuarie 2027", "ro", kNow},
    {"Sună la ora 5 pe Ion", "2026-12-15 17:00", "Sună pe Ion", "la ora 5", "ro", kNow},
    {"Ședință mâine, la 5", "2026-12-16 17:00", "Ședință", "mâine la 5", "ro", kNow},
};

// The article belongs to the label before a named month, as in 'le 12 juin', but not before a
// numeric date: 'le 15-3' is labelled '15-3', though 'le' still leaves the title. French typing
// puts a space before a colon, so ' : ' after 'La semaine prochaine' has to go along with the
// phrase; next week is seven days on, the 22nd. In 'Score : 2-1' the same mark must not turn the
// score into a date. 'Réunion 14h-15h demain' gives the start of the range, and its label moves
// the day to the front.
const DateCase kFrenchTitles[] = {
    {"Mariage le 12 juin 2028", "2028-06-12 00:00", "Mariage", "le 12 juin 2028", "fr", kNow},
    {"Mariage le 12 juin", "2027-06-12 00:00", "Mariage", "le 12 juin", "fr", kNow},
    {"La semaine prochaine : finir le rapport", "2026-12-22 00:00", "finir le rapport",
     "La semaine prochaine", "fr", kNow},
    {"Lire les pages 10-12", "", "Lire les pages 10-12", "", "fr", kNow},
    {"Lire p. 10-12", "", "Lire p. 10-12", "", "fr", kNow},
    {"Score : 2-1", "", "Score : 2-1", "", "fr", kNow},
    {"Rapport 15-01", "2027-01-15 00:00", "Rapport", "15-01", "fr", kNow},
    {"Lire les chapitres 3-5", "", "Lire les chapitres 3-5", "", "fr", kNow},
    {"Faire les exercices 1-10", "", "Faire les exercices 1-10", "", "fr", kNow},
    {"Lire les chapitres 03-05", "2027-05-03 00:00", "Lire les chapitres", "03-05", "fr", kNow},
    {"Lire les chapitres pour le 3/5", "2027-05-03 00:00", "Lire les chapitres", "3/5", "fr", kNow},
    {"Rendez-vous le 15-3", "2027-03-15 00:00", "Rendez-vous", "15-3", "fr", kNow},
    {"Réunion 14h-15h demain", "2026-12-16 14:00", "Réunion", "demain 14h-15h", "fr", kNow},
    {"Dîner — vendredi — avec Sam", "2026-12-18 00:00", "Dîner — avec Sam", "vendredi", "fr", kNow},
    {"Rapport (pour le 15 janvier 2027)", "2027-01-15 00:00", "Rapport", "le 15 janvier 2027", "fr",
     kNow},
    {"Réunion jeudi à 10h", "2026-12-17 10:00", "Réunion", "jeudi à 10h", "fr", kNow},
};

// A number after 'Uhr' is taken as minutes only if it can be: 30 gives 17:30, 75 stays in the
// title, and '17.30 Uhr' already has its minutes, so '20 Leute' is left alone. A time equal to now
// counts as past: '10-12 Uhr' typed at 10:00 starts tomorrow, while '18-20 Uhr' is still today.
// 'Dienstag' on a Tuesday is a week later, the 22nd. 'bis' has two roles: between two hours it
// joins a range and stays in the label, but before a single time or date it marks a deadline and
// is dropped from it.
const DateCase kGermanTitles[] = {
    {"Hochzeit am 12. Juni 2028", "2028-06-12 00:00", "Hochzeit", "am 12. Juni 2028", "de", kNow},
    {"Hochzeit am 12. Juni", "2027-06-12 00:00", "Hochzeit", "am 12. Juni", "de", kNow},
    {"Treffen um 17 Uhr 30", "2026-12-15 17:30", "Treffen", "um 17 Uhr 30", "de", kNow},
    {"Treffen um 17 Uhr 30", "2026-12-15 17:30", "Treffen", "um 17 Uhr 30", "en", kNow},
    {"Treffen um 17 Uhr", "2026-12-15 17:00", "Treffen", "um 17 Uhr", "de", kNow},
    {"Training 17.30 Uhr 20 Leute", "2026-12-15 17:30", "Training 20 Leute", "17.30 Uhr", "de",
     kNow},
    {"Treffen um 17 Uhr 75", "2026-12-15 17:00", "Treffen 75", "um 17 Uhr", "de", kNow},
    {"Besprechung Dienstag, 10 Uhr", "2026-12-22 10:00", "Besprechung", "Dienstag 10 Uhr", "de",
     kNow},
    {"Lesen S. 10-12", "", "Lesen S. 10-12", "", "de", kNow},
    {"Lesen Seiten 10-12", "", "Lesen Seiten 10-12", "", "de", kNow},
    {"Kinder im Alter 6-12", "", "Kinder im Alter 6-12", "", "de", kNow},
    {"Endstand 2-1", "", "Endstand 2-1", "", "de", kNow},
    {"Abgabe 15-01", "2027-01-15 00:00", "Abgabe", "15-01", "de", kNow},
    {"Abgabe 15.01.", "2027-01-15 00:00", "Abgabe", "15.01.", "de", kNow},
    {"Übungen 3-5", "", "Übungen 3-5", "", "de", kNow},
    {"Das Spiel endete 2-1", "", "Das Spiel endete 2-1", "", "de", kNow},
    {"Übungen 3-5-2027", "2027-05-03 00:00", "Übungen", "3-5-2027", "de", kNow},
    {"Übungen bis 3.5.", "2027-05-03 00:00", "Übungen", "3.5.", "de", kNow},
    {"2-3 Seiten lesen", "", "2-3 Seiten lesen", "", "de", kNow},
    {"Zahnarzt am 15-3", "2027-03-15 00:00", "Zahnarzt", "15-3", "de", kNow},
    // The word for 'on' a day is the interface language's.
    {"Zahnarzt am 15-3", "", "Zahnarzt am 15-3", "", "en", kNow},
    // 'am' that leads a day phrase is the preposition, not a.m.; before a numeric date only in
    // a German interface.
    {"Tisch für 4 am Samstag reservieren", "2026-12-19 00:00", "Tisch für 4 reservieren",
     "am Samstag", "de", kNow},
    {"Tisch für 4 am Samstag reservieren", "2026-12-19 00:00", "Tisch für 4 reservieren",
     "am Samstag", "en", kNow},
    {"Kapitel 3 am Montag lesen", "2026-12-21 00:00", "Kapitel 3 lesen", "am Montag", "de", kNow},
    {"Seite 3 am 15.01.2027", "2027-01-15 00:00", "Seite 3", "15.01.2027", "de", kNow},
    {"Aufgaben 1-3 am 15. Januar 2027", "2027-01-15 00:00", "Aufgaben 1-3", "am 15. Januar 2027",
     "de", kNow},
    {"Treffen 10:30 am Montag", "2026-12-21 10:30", "Treffen", "am Montag 10:30", "de", kNow},
    // A range with its unit only at the end gives its start, and goes whole.
    {"Besprechung 10-12 Uhr", "2026-12-16 10:00", "Besprechung", "10-12 Uhr", "de", kNow},
    {"Besprechung 10 bis 12 Uhr", "2026-12-16 10:00", "Besprechung", "10 bis 12 Uhr", "de", kNow},
    {"Besprechung 10 Uhr bis 12 Uhr", "2026-12-16 10:00", "Besprechung", "10 Uhr bis 12 Uhr", "de",
     kNow},
    {"Training 18-20 Uhr", "2026-12-15 18:00", "Training", "18-20 Uhr", "de", kNow},
    {"Bericht bis 12 Uhr", "2026-12-15 12:00", "Bericht", "12 Uhr", "de", kNow},
    // Minutes after the unit, in one or two digits; one digit before a noun counts the noun.
    {"Treffen um 9 Uhr 5", "2026-12-16 09:05", "Treffen", "um 9 Uhr 5", "de", kNow},
    {"Treffen um 9 Uhr 5", "2026-12-16 09:05", "Treffen", "um 9 Uhr 5", "en", kNow},
    {"Treffen um 9 Uhr 05", "2026-12-16 09:05", "Treffen", "um 9 Uhr 05", "de", kNow},
    {"Treffen um 9 Uhr 5 mit Anna", "2026-12-16 09:05", "Treffen mit Anna", "um 9 Uhr 5", "de",
     kNow},
    {"Treffen um 9 Uhr 5 Leute", "2026-12-16 09:00", "Treffen 5 Leute", "um 9 Uhr", "de", kNow},
    {"Treffen um 9 Uhr 5 abends", "2026-12-15 21:05", "Treffen", "um 9 Uhr 5 abends", "de", kNow},
    {"Essen — Freitag — mit Sam", "2026-12-18 00:00", "Essen — mit Sam", "Freitag", "de", kNow},
    {"Bericht (bis 15. Januar 2027)", "2027-01-15 00:00", "Bericht", "15. Januar 2027", "de", kNow},
};

// 'del' may link the month to its year, and the label keeps it. A two-digit year is enough to turn
// a dashed pair into a date: '3-5-27' is 3 May 2027, where '3-5' after 'esercizi' is a range.
// 'entro il' leaves the title as a whole, but the label keeps 'il' only before a named month: 'il
// 15 gennaio 2027' against '3/5'. A phrase at the start of the text leaves 'con Marco' as the
// title, with no space in front.
const DateCase kItalianTitles[] = {
    {"Scadenza progetto 15 gennaio 2028", "2028-01-15 00:00", "Scadenza progetto",
     "15 gennaio 2028", "it", kNow},
    {"Scadenza progetto 15 gennaio", "2027-01-15 00:00", "Scadenza progetto", "15 gennaio", "it",
     kNow},
    {"Esame il 15 gennaio del 2028", "2028-01-15 00:00", "Esame", "il 15 gennaio del 2028", "it",
     kNow},
    {"Leggere pagine 10-12", "", "Leggere pagine 10-12", "", "it", kNow},
    {"Bambini età 6-12", "", "Bambini età 6-12", "", "it", kNow},
    {"Risultato 2-1", "", "Risultato 2-1", "", "it", kNow},
    {"Consegna 15-01", "2027-01-15 00:00", "Consegna", "15-01", "it", kNow},
    {"Fare esercizi 3-5", "", "Fare esercizi 3-5", "", "it", kNow},
    {"La partita è finita 2-1", "", "La partita è finita 2-1", "", "it", kNow},
    {"Fare esercizi 3-5-27", "2027-05-03 00:00", "Fare esercizi", "3-5-27", "it", kNow},
    {"Fare esercizi entro il 3/5", "2027-05-03 00:00", "Fare esercizi", "3/5", "it", kNow},
    {"Scadenza il 15-3", "2027-03-15 00:00", "Scadenza", "15-3", "it", kNow},
    {"Cena — venerdì — con Sam", "2026-12-18 00:00", "Cena — con Sam", "venerdì", "it", kNow},
    {"Relazione (entro il 15 gennaio 2027)", "2027-01-15 00:00", "Relazione", "il 15 gennaio 2027",
     "it", kNow},
    {"domani alle 5 con Marco", "2026-12-16 17:00", "con Marco", "domani alle 5", "it", kNow},
};

// Both 'de 2028' and 'del 2028' supply the year; if the link were missed, the date would fall in
// 2027 and the year would be left in the title. The last two rows use the same words in another
// order. 'mañana a las 5' joins day and time into 17:00, but with 'con Ana' between them the time
// is not used: the date stays at midnight and 'a las 5 con Ana' remains as the title.
const DateCase kSpanishTitles[] = {
    {"Boda el 12 de junio de 2028", "2028-06-12 00:00", "Boda", "el 12 de junio de 2028", "es",
     kNow},
    {"Boda el 12 de junio del 2028", "2028-06-12 00:00", "Boda", "el 12 de junio del 2028", "es",
     kNow},
    {"Boda el 12 de junio", "2027-06-12 00:00", "Boda", "el 12 de junio", "es", kNow},
    {"Leer páginas 10-12", "", "Leer páginas 10-12", "", "es", kNow},
    {"Niños de edad 6-12", "", "Niños de edad 6-12", "", "es", kNow},
    {"Marcador 2-1", "", "Marcador 2-1", "", "es", kNow},
    {"Entrega 15-01", "2027-01-15 00:00", "Entrega", "15-01", "es", kNow},
    {"Leer capítulos 3-5", "", "Leer capítulos 3-5", "", "es", kNow},
    {"Reservar habitaciones 2-4", "", "Reservar habitaciones 2-4", "", "es", kNow},
    {"Leer capítulos 3-5-2027", "2027-05-03 00:00", "Leer capítulos", "3-5-2027", "es", kNow},
    {"Leer capítulos para el 3/5", "2027-05-03 00:00", "Leer capítulos", "3/5", "es", kNow},
    {"Cita el 15-3", "2027-03-15 00:00", "Cita", "15-3", "es", kNow},
    {"Cena — viernes — con Sam", "2026-12-18 00:00", "Cena — con Sam", "viernes", "es", kNow},
    {"Informe (para el 15 de enero de 2027)", "2027-01-15 00:00", "Informe",
     "el 15 de enero de 2027", "es", kNow},
    {"mañana a las 5 con Ana", "2026-12-16 17:00", "con Ana", "mañana a las 5", "es", kNow},
    {"a las 5 con Ana mañana", "2026-12-16 00:00", "a las 5 con Ana", "mañana", "es", kNow},
};

// The time rows rest on now being 10:00: '9 am' has passed and moves to the 16th, while '2pm' is
// today. In '2-3pm' the start takes the pm of the end, but in '11-1pm' that would put 23:00 after
// 13:00, so the start is 11:00.
class EnglishTitles : public NaturalDateTable {};
TEST_P(EnglishTitles, Parse) { check(GetParam()); }
// Ranges differ in how much is cut. '2pm-3' goes whole, but in '9:15 - 3 items left' the 3 counts
// items, so the dash and the number stay. 'friday-sunday' gives only its first day: the dash is
// dropped and 'sunday' is left in the title.
INSTANTIATE_TEST_SUITE_P(Table, EnglishTitles, ::testing::ValuesIn(kEnglishTitles));

// Two rows show when brackets survive: 'Raport (pe 15 ianuarie 2027)' has nothing else inside
// them, so they vanish with the date, while the dashes around 'vineri' shrink to one because text
// remains on both sides.
class RomanianTitles : public NaturalDateTable {};
TEST_P(RomanianTitles, Parse) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, RomanianTitles, ::testing::ValuesIn(kRomanianTitles));

// '03-05' after 'chapitres' is a date and '3-5' is not, so the zero alone decides that pair of
// rows.
class FrenchTitles : public NaturalDateTable {};
TEST_P(FrenchTitles, Parse) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, FrenchTitles, ::testing::ValuesIn(kFrenchTitles));

// An evening word shifts the hour and so can change the day: 'um 9 Uhr 5' has passed and gives
// 09:05 on the 16th, but with 'abends' it is 21:05 today. In 'Aufgaben 1-3 am 15. Januar 2027' the
// range stays in the title while the date after it is cut.
class GermanTitles : public NaturalDateTable {};
TEST_P(GermanTitles, Parse) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, GermanTitles, ::testing::ValuesIn(kGermanTitles));

// 'il 15-3' is a date because of the word before it, though the pair has neither a leading zero
// nor a year.
class ItalianTitles : public NaturalDateTable {};
TEST_P(ItalianTitles, Parse) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, ItalianTitles, ::testing::ValuesIn(kItalianTitles));

// 'Reservar habitaciones 2-4' and 'Leer capítulos 3-5' guard against reading a counted thing as a
// day and month; a slash after 'para el' brings the date back.
class SpanishTitles : public NaturalDateTable {};
TEST_P(SpanishTitles, Parse) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, SpanishTitles, ::testing::ValuesIn(kSpanishTitles));

}  // namespace
}  // namespace quorvel::testing
