/*
 * Does the date arithmetic of the events views and builds their titles and hour labels. Dates are
 * first converted to local time and split into fields, and new ones are built from those fields
 * rather than by adding hours. The week helpers rest on addDays, and selectionLabel combines them
 * with rangeLabel. The clock setting read from the desktop is meant to be passed on to hourLabel,
 * which falls back to the language's own form when there is none.
 */
#include "app/ui/components/events/events_dates.h"

#include <gio/gio.h>

#include "app/l10n/app_localizations.h"

namespace quorvel {

DateTime dayOf(const DateTime& date) {
  const auto f = date.toLocal().fields();
  return DateTime::local(f.year, f.month, f.day);
}

DateTime addDays(const DateTime& date, int days) {
  const auto f = date.toLocal().fields();
  // The day may leave the month in either direction, as in 31 + 1 or 1 - 1; DateTime::local is
  // relied on to carry it into the next or previous one. The time of day is dropped, so
  // addDays(date, 0) equals dayOf(date).
  return DateTime::local(f.year, f.month, f.day + days);
}

// Weekdays count from Monday as 1: a Wednesday (3) goes back 2 days, a Sunday (7) goes back 6 and
// a Monday stays.
DateTime startOfWeek(const DateTime& date) { return addDays(date, 1 - date.toLocal().weekday()); }

DateTime endOfWeek(const DateTime& date) { return addDays(startOfWeek(date), 6); }

int daysBetween(const DateTime& a, const DateTime& b) {
  const auto fa = a.toLocal().fields();
  const auto fb = b.toLocal().fields();
  // The local dates are rebuilt in UTC, where each day has 24 hours. Between local midnights a
  // spring clock change leaves 23 hours, which the division below would round down to 0 days. The
  // result is negative when b is the earlier date.
  const auto micros = DateTime::utc(fb.year, fb.month, fb.day)
                          .difference(DateTime::utc(fa.year, fa.month, fa.day))
                          .count();
  return static_cast<int>(micros / 86'400'000'000LL);
}

bool isSameDay(const DateTime& a, const DateTime& b) {
  const auto fa = a.toLocal().fields();
  const auto fb = b.toLocal().fields();
  return fa.year == fb.year && fa.month == fb.month && fa.day == fb.day;
}

std::array<DateTime, 7> weekdayHeaderDates() {
  std::array<DateTime, 7> dates;
  for (int i = 0; i < 7; ++i) dates[i] = DateTime::local(2024, 1, 1 + i);
  return dates;
}

EventDraftSeed defaultDraftSeed(EventViewMode mode, const DateTime& activeDate) {
  const auto f = activeDate.toLocal().fields();
  if (mode == EventViewMode::day || mode == EventViewMode::week) {
    return {DateTime::local(f.year, f.month, f.day, 9), DateTime::local(f.year, f.month, f.day, 10),
            false};
  }
  // An all-day draft ends at the midnight after its day, the same convention the event editor
  // uses.
  return {DateTime::local(f.year, f.month, f.day), DateTime::local(f.year, f.month, f.day + 1),
          true};
}

std::optional<bool> desktopClockIs24Hour() {
  // Looked up once; a schema that is not installed means a desktop without the setting.
  static GSettings* settings = []() -> GSettings* {
    // The schema and its key are checked first because GSettings aborts the program when asked for
    // one that does not exist.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return nullptr;
    GSettings* found = g_settings_schema_has_key(schema, "clock-format")
                           ? g_settings_new_full(schema, nullptr, nullptr)
                           : nullptr;
    // The settings object holds its own reference to the schema, so the one from the lookup is
    // released here. The settings object itself is kept for the life of the process.
    g_settings_schema_unref(schema);
    return found;
  }();
  if (!settings) return std::nullopt;
  // Read on each call, so a change of the setting shows without a restart. A value other than the
  // two below gives none, and the returned string has to be freed.
  gchar* value = g_settings_get_string(settings, "clock-format");
  std::optional<bool> clock24;
  if (value && std::string_view(value) == "24h") clock24 = true;
  if (value && std::string_view(value) == "12h") clock24 = false;
  g_free(value);
  return clock24;
}

std::string hourLabel(int hour, const std::string& language, std::optional<bool> clock24) {
  // Only the hour matters; the date is a fixed carrier for the formatter.
  const DateTime at = DateTime::local(2024, 1, 1, hour);
  if (!clock24) return formatTimeOfDay(at, language);
  return formatDateSkeleton(at, *clock24 ? "Hm" : "hm", language);
}

std::string rangeLabel(const AppLocalizations& l10n, const std::string& language,
                       const DateTime& first, const DateTime& last) {
  const auto a = first.toLocal().fields();
  const auto b = last.toLocal().fields();
  // Parts shared by both ends are written once: 3 to 9 March names the month and year once, 30
  // March to 5 April names two months and one year, and 29 December to 4 January needs both dates
  // in full.
  if (a.year == b.year && a.month == b.month) {
    return l10n.eventsRangeWithinMonth(formatDateSkeleton(first, "MMMM", language), a.day, b.day,
                                       a.year);
  }
  if (a.year == b.year) {
    return l10n.eventsRangeWithinYear(formatDateSkeleton(first, "MMMd", language),
                                      formatDateSkeleton(last, "MMMd", language), a.year);
  }
  return l10n.eventsRangeAcrossYears(formatDateSkeleton(first, "yMMMd", language),
                                     formatDateSkeleton(last, "yMMMd", language));
}

std::string selectionLabel(const AppLocalizations& l10n, const std::string& language,
                           EventViewMode mode, const DateTime& date) {
  switch (mode) {
    case EventViewMode::month:
      return formatDateSkeleton(date, "yMMMM", language);
    case EventViewMode::day:
      return formatDateSkeleton(date, "yMMMMEEEEd", language);
    case EventViewMode::week:
      return rangeLabel(l10n, language, startOfWeek(date), endOfWeek(date));
    case EventViewMode::year:
      return formatDateSkeleton(date, "y", language);
    // Listed instead of a default, so that compilers which check enum switches can point out a new
    // mode.
    case EventViewMode::upcomingList:
    case EventViewMode::upcomingCards:
    case EventViewMode::upcomingGrid:
      break;
  }
  // Both ends count, so 29 days ahead makes a span of 30: 1 March gives 1 to 30 March.
  return rangeLabel(l10n, language, date, addDays(date, 29));
}

}  // namespace quorvel
