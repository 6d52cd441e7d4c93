/*
 * Runs a table of titles through the parser as English, one test per row. A row holds the title,
 * the expected moment, the title that remains once the date phrase is taken out, and that phrase;
 * a language and a different "now" may follow. An empty moment means that nothing is recognised,
 * in which case the title stays whole and the phrase is empty. The last group holds words of other
 * languages, which must not count as dates here unless English or a shared word allows it.
 */
#include "tests/common/natural_date/natural_date_cases.h"

namespace quorvel::testing {
namespace {

// Now is Thursday 2026-03-05 10:00 unless a row says otherwise.
const DateCase kEnglish[] = {
    {"Call mom tomorrow at 5", "2026-03-06 17:00", "Call mom", "tomorrow at 5"},
    {"Pay rent on 5/3", "2026-03-05 00:00", "Pay rent", "5/3"},
    {"Pay rent on 4/3", "2027-03-04 00:00", "Pay rent", "4/3"},
    {"Stand-up at 9:15", "2026-03-06 09:15", "Stand-up", "at 9:15"},
    {"Stand-up at 9:15", "2026-03-05 09:15", "Stand-up", "at 9:15", "en", "2026-03-05 08:00"},
    {"Stand-up at 9:15", "2026-03-06 09:15", "Stand-up", "at 9:15", "en", "2026-03-05 09:15"},
    {"today at 9", "2026-03-05 09:00", "", "today at 9"},
    {"on friday", "2026-03-06 00:00", "", "on friday"},
    {"friday", "2026-03-13 00:00", "", "friday", "en", "2026-03-06 10:00"},
    {"next friday", "2026-03-13 00:00", "", "next friday", "en", "2026-03-06 10:00"},
    {"next friday", "2026-03-20 00:00", "", "next friday", "en", "2026-03-07 10:00"},
    {"next monday", "2026-03-16 00:00", "", "next monday", "en", "2026-03-08 10:00"},
    {"Flight to LA 6pm", "2026-03-05 18:00", "Flight to LA", "6pm"},
    {"Flight to la 6pm", "2026-03-05 18:00", "Flight to", "la 6pm"},
    {"Meet on friday ON", "2026-03-06 00:00", "Meet ON", "on friday"},
    {"Meet on friday on", "2026-03-06 00:00", "Meet", "on friday"},
    {"Send tomorrow the report", "2026-03-06 00:00", "Send the report", "tomorrow"},
    {"Tomorrow: send report", "2026-03-06 00:00", "send report", "Tomorrow"},
    {"Dentist March 12th", "2026-03-12 00:00", "Dentist", "March 12th"},
    {"call at 5pm or at 6pm", "2026-03-05 17:00", "call or at 6pm", "at 5pm"},
    // Times on their own.
    {"at 5, then dinner", "2026-03-05 17:00", "then dinner", "at 5"},
    {"at 5 people", "", "at 5 people", ""},
    {"at 7", "2026-03-06 07:00", "", "at 7"},
    {"at 12", "2026-03-05 12:00", "", "at 12"},
    {"9:15 sync", "2026-03-06 09:15", "sync", "9:15"},
    {"12am", "2026-03-06 00:00", "", "12am"},
    {"12pm", "2026-03-05 12:00", "", "12pm"},
    {"13pm", "", "13pm", ""},
    {"13:30pm", "2026-03-05 13:30", "pm", "13:30"},
    {"fri", "", "fri", ""},
    {"fri 5pm", "2026-03-06 17:00", "", "fri 5pm"},
    {"last friday", "", "last friday", ""},
    // Counted days and numeric dates.
    {"in 0 days", "2026-03-05 00:00", "", "in 0 days"},
    {"in 12 weeks", "2026-05-28 00:00", "", "in 12 weeks"},
    {"in 1000 days", "", "in 1000 days", ""},
    {"31/04", "", "31/04", ""},
    {"31.04.2026", "", "31.04.2026", ""},
    {"29/02", "", "29/02", ""},
    {"29/02", "2028-02-29 00:00", "", "29/02", "en", "2027-06-01 10:00"},
    {"5/3/99", "2099-03-05 00:00", "", "5/3/99"},
    {"5/3/1999", "1999-03-05 00:00", "", "5/3/1999"},
    {"12/04", "2026-04-12 00:00", "", "12/04"},
    {"chapter 3.4", "", "chapter 3.4", ""},
    {"page 5/6", "", "page 5/6", ""},
    {"version 2.1", "", "version 2.1", ""},
    {"5.3.", "", "5.3.", ""},
    {"pay rent 5/3", "2026-03-05 00:00", "pay rent", "5/3"},
    {"5/3 pay rent", "", "5/3 pay rent", ""},
    {"5/3%", "", "5/3%", ""},
    {"5/3 at 9", "2026-03-05 09:00", "", "5/3 at 9"},
    // Words of other languages.
    {"5 may", "2026-05-05 00:00", "", "5 may"},
    {"5 mai", "", "5 mai", ""},
    {"5 mars", "", "5 mars", ""},
    {"Maine trip", "", "Maine trip", ""},
    {"Sam", "", "Sam", ""},
    {"a 14h", "", "a 14h", ""},
    {"um halb 8", "", "um halb 8", ""},
    {"ora 5", "", "ora 5", ""},
    {"morgen um 5", "2026-03-06 00:00", "um 5", "morgen"},
    {"14h30 demain", "2026-03-06 00:00", "14h30", "demain"},
};

// A bare time must lie strictly ahead: "at 9:15" means today at 08:00, but tomorrow at 10:00 and
// also at 09:15 itself. A numeric date is read day first and may be today: on 5 March 2026, "5/3"
// is that same day and "4/3" moves on to 2027. A named day is kept even if the time has passed, as
// in "today at 9".
class EnglishDates : public NaturalDateTable {};
TEST_P(EnglishDates, Parse) { check(GetParam()); }
// Each row becomes a test of its own, so one failing row does not hide the others. The tests are
// numbered by position from 0, and a row put in the middle shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Table, EnglishDates, ::testing::ValuesIn(kEnglish));

}  // namespace
}  // namespace quorvel::testing
