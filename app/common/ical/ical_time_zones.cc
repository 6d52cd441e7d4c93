/*
 * Turns the TZID texts of a calendar feed into zone objects. The feed's own VTIMEZONE components
 * are first collected into an IcalFeedZones; a later lookup tries the time zone database under
 * several spellings, then those feed zones, and last a reading as a display name with an offset
 * and cities. The database state, its zone cache and its city index are shared by the whole
 * process under one mutex, which the public lookups take and the helpers expect to be held. Feed
 * rules are expanded on wall-clock seconds counted as if they were UTC, and become instants only
 * when the earlier offset is subtracted.
 */
#include "app/common/ical/ical_time_zones.h"

#include <date/tz.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "app/common/debug_log.h"
#include "app/common/ical/ical_recurrence.h"
#include "app/common/ical/ical_text.h"
#include "app/common/time/civil.h"
#include "app/common/time/date_time.h"

namespace quorvel {
namespace {

using ical::trimAscii;

// Both bounds are compared with wall-clock seconds, not instants; the lower one is included and
// the upper one is not.
constexpr int64_t kRulesFrom = 0;               // 1970-01-01T00:00:00
constexpr int64_t kRulesUntil = 4'102'444'800;  // 2100-01-01T00:00:00

struct WindowsZone {
  const char* windowsName;
  const char* zone;
};

// Compared exactly, case included, against the cleaned TZID. The Etc zones count their sign the
// other way round, which is why "UTC-11" maps to "Etc/GMT+11" and "UTC+12" to "Etc/GMT-12".
constexpr WindowsZone kWindowsZones[] = {
    {"Dateline Standard Time", "Etc/GMT+12"},
    {"UTC-11", "Etc/GMT+11"},
    {"Aleutian Standard Time", "America/Adak"},
    {"Hawaiian Standard Time", "Pacific/Honolulu"},
    {"Marquesas Standard Time", "Pacific/Marquesas"},
    {"Alaskan Standard Time", "America/Anchorage"},
    {"UTC-09", "Etc/GMT+9"},
    {"Pacific Standard Time (Mexico)", "America/Tijuana"},
    {"UTC-08", "Etc/GMT+8"},
    {"Pacific Standard Time", "America/Los_Angeles"},
    {"US Mountain Standard Time", "America/Phoenix"},
    {"Mountain Standard Time (Mexico)", "America/Mazatlan"},
    {"Mountain Standard Time", "America/Denver"},
    {"Yukon Standard Time", "America/Whitehorse"},
    {"Central America Standard Time", "America/Guatemala"},
    {"Central Standard Time", "America/Chicago"},
    {"Easter Island Standard Time", "Pacific/Easter"},
    {"Central Standard Time (Mexico)", "America/Mexico_City"},
    {"Canada Central Standard Time", "America/Regina"},
    {"SA Pacific Standard Time", "America/Bogota"},
    {"Eastern Standard Time (Mexico)", "America/Cancun"},
    {"Eastern Standard Time", "America/New_York"},
    {"Haiti Standard Time", "America/Port-au-Prince"},
    {"Cuba Standard Time", "America/Havana"},
    {"US Eastern Standard Time", "America/Indiana/Indianapolis"},
    {"Turks And Caicos Standard Time", "America/Grand_Turk"},
    {"Paraguay Standard Time", "America/Asuncion"},
    {"Atlantic Standard Time", "America/Halifax"},
    {"Venezuela Standard Time", "America/Caracas"},
    {"Central Brazilian Standard Time", "America/Cuiaba"},
    {"SA Western Standard Time", "America/La_Paz"},
    {"Pacific SA Standard Time", "America/Santiago"},
    {"Newfoundland Standard Time", "America/St_Johns"},
    {"Tocantins Standard Time", "America/Araguaina"},
    {"E. South America Standard Time", "America/Sao_Paulo"},
    {"SA Eastern Standard Time", "America/Cayenne"},
    {"Argentina Standard Time", "America/Argentina/Buenos_Aires"},
    {"Greenland Standard Time", "America/Nuuk"},
    {"Montevideo Standard Time", "America/Montevideo"},
    {"Magallanes Standard Time", "America/Punta_Arenas"},
    {"Saint Pierre Standard Time", "America/Miquelon"},
    {"Bahia Standard Time", "America/Bahia"},
    {"UTC-02", "Etc/GMT+2"},
    {"Mid-Atlantic Standard Time", "Etc/GMT+2"},
    {"Azores Standard Time", "Atlantic/Azores"},
    {"Cape Verde Standard Time", "Atlantic/Cape_Verde"},
    {"UTC", "Etc/UTC"},
    {"Coordinated Universal Time", "Etc/UTC"},
    {"GMT Standard Time", "Europe/London"},
    {"Greenwich Standard Time", "Atlantic/Reykjavik"},
    {"Sao Tome Standard Time", "Africa/Sao_Tome"},
    {"Morocco Standard Time", "Africa/Casablanca"},
    {"W. Europe Standard Time", "Europe/Berlin"},
    {"Central Europe Standard Time", "Europe/Budapest"},
    {"Romance Standard Time", "Europe/Paris"},
    {"Central European Standard Time", "Europe/Warsaw"},
    {"W. Central Africa Standard Time", "Africa/Lagos"},
    {"Jordan Standard Time", "Asia/Amman"},
    {"GTB Standard Time", "Europe/Bucharest"},
    {"Middle East Standard Time", "Asia/Beirut"},
    {"Egypt Standard Time", "Africa/Cairo"},
    {"E. Europe Standard Time", "Europe/Chisinau"},
    {"Syria Standard Time", "Asia/Damascus"},
    {"West Bank Standard Time", "Asia/Hebron"},
    {"South Africa Standard Time", "Africa/Johannesburg"},
    {"FLE Standard Time", "Europe/Kyiv"},
    {"Israel Standard Time", "Asia/Jerusalem"},
    {"South Sudan Standard Time", "Africa/Juba"},
    {"Kaliningrad Standard Time", "Europe/Kaliningrad"},
    {"Sudan Standard Time", "Africa/Khartoum"},
    {"Libya Standard Time", "Africa/Tripoli"},
    {"Namibia Standard Time", "Africa/Windhoek"},
    {"Arabic Standard Time", "Asia/Baghdad"},
    {"Turkey Standard Time", "Europe/Istanbul"},
    {"Arab Standard Time", "Asia/Riyadh"},
    {"Belarus Standard Time", "Europe/Minsk"},
    {"Russian Standard Time", "Europe/Moscow"},
    {"E. Africa Standard Time", "Africa/Nairobi"},
    {"Volgograd Standard Time", "Europe/Volgograd"},
    {"Iran Standard Time", "Asia/Tehran"},
    {"Arabian Standard Time", "Asia/Dubai"},
    {"Astrakhan Standard Time", "Europe/Astrakhan"},
    {"Azerbaijan Standard Time", "Asia/Baku"},
    {"Russia Time Zone 3", "Europe/Samara"},
    {"Mauritius Standard Time", "Indian/Mauritius"},
    {"Saratov Standard Time", "Europe/Saratov"},
    {"Georgian Standard Time", "Asia/Tbilisi"},
    {"Caucasus Standard Time", "Asia/Yerevan"},
    {"Afghanistan Standard Time", "Asia/Kabul"},
    {"West Asia Standard Time", "Asia/Tashkent"},
    {"Ekaterinburg Standard Time", "Asia/Yekaterinburg"},
    {"Pakistan Standard Time", "Asia/Karachi"},
    {"Qyzylorda Standard Time", "Asia/Qyzylorda"},
    {"India Standard Time", "Asia/Kolkata"},
    {"Sri Lanka Standard Time", "Asia/Colombo"},
    {"Nepal Standard Time", "Asia/Kathmandu"},
    {"Central Asia Standard Time", "Asia/Bishkek"},
    {"Bangladesh Standard Time", "Asia/Dhaka"},
    {"Omsk Standard Time", "Asia/Omsk"},
    {"Myanmar Standard Time", "Asia/Yangon"},
    {"SE Asia Standard Time", "Asia/Bangkok"},
    {"Altai Standard Time", "Asia/Barnaul"},
    {"W. Mongolia Standard Time", "Asia/Hovd"},
    {"North Asia Standard Time", "Asia/Krasnoyarsk"},
    {"N. Central Asia Standard Time", "Asia/Novosibirsk"},
    {"Tomsk Standard Time", "Asia/Tomsk"},
    {"China Standard Time", "Asia/Shanghai"},
    {"North Asia East Standard Time", "Asia/Irkutsk"},
    {"Singapore Standard Time", "Asia/Singapore"},
    {"W. Australia Standard Time", "Australia/Perth"},
    {"Taipei Standard Time", "Asia/Taipei"},
    {"Ulaanbaatar Standard Time", "Asia/Ulaanbaatar"},
    {"Aus Central W. Standard Time", "Australia/Eucla"},
    {"Transbaikal Standard Time", "Asia/Chita"},
    {"Tokyo Standard Time", "Asia/Tokyo"},
    {"North Korea Standard Time", "Asia/Pyongyang"},
    {"Korea Standard Time", "Asia/Seoul"},
    {"Yakutsk Standard Time", "Asia/Yakutsk"},
    {"Cen. Australia Standard Time", "Australia/Adelaide"},
    {"AUS Central Standard Time", "Australia/Darwin"},
    {"E. Australia Standard Time", "Australia/Brisbane"},
    {"AUS Eastern Standard Time", "Australia/Sydney"},
    {"West Pacific Standard Time", "Pacific/Port_Moresby"},
    {"Tasmania Standard Time", "Australia/Hobart"},
    {"Vladivostok Standard Time", "Asia/Vladivostok"},
    {"Lord Howe Standard Time", "Australia/Lord_Howe"},
    {"Bougainville Standard Time", "Pacific/Bougainville"},
    {"Russia Time Zone 10", "Asia/Srednekolymsk"},
    {"Magadan Standard Time", "Asia/Magadan"},
    {"Norfolk Standard Time", "Pacific/Norfolk"},
    {"Sakhalin Standard Time", "Asia/Sakhalin"},
    {"Central Pacific Standard Time", "Pacific/Guadalcanal"},
    {"Russia Time Zone 11", "Asia/Kamchatka"},
    {"New Zealand Standard Time", "Pacific/Auckland"},
    {"UTC+12", "Etc/GMT-12"},
    {"Fiji Standard Time", "Pacific/Fiji"},
    {"Kamchatka Standard Time", "Asia/Kamchatka"},
    {"Chatham Islands Standard Time", "Pacific/Chatham"},
    {"UTC+13", "Etc/GMT-13"},
    {"Tonga Standard Time", "Pacific/Tongatapu"},
    {"Samoa Standard Time", "Pacific/Apia"},
    {"Line Islands Standard Time", "Pacific/Kiritimati"},
};

struct DisplayZone {
  const char* displayName;
  const char* zone;
};

// Keys must be in lower case, because the name is lowered before it is compared. A match here
// returns its zone without checking the offset in the parentheses.
constexpr DisplayZone kDisplayZones[] = {
    {"coordinated universal time", "Etc/UTC"},
    {"eastern time (us & canada)", "America/New_York"},
    {"central time (us & canada)", "America/Chicago"},
    {"mountain time (us & canada)", "America/Denver"},
    {"pacific time (us & canada)", "America/Los_Angeles"},
    {"atlantic time (canada)", "America/Halifax"},
    {"alaska", "America/Anchorage"},
    {"hawaii", "Pacific/Honolulu"},
    {"arizona", "America/Phoenix"},
    {"saskatchewan", "America/Regina"},
    {"newfoundland", "America/St_Johns"},
    {"indiana (east)", "America/Indiana/Indianapolis"},
    {"brasilia", "America/Sao_Paulo"},
    {"city of buenos aires", "America/Argentina/Buenos_Aires"},
    {"west central africa", "Africa/Lagos"},
    {"beijing, chongqing, hong kong, urumqi", "Asia/Shanghai"},
    {"chennai, kolkata, mumbai, new delhi", "Asia/Kolkata"},
    {"canberra, melbourne, sydney", "Australia/Sydney"},
};

// Process-wide: the database is loaded once; zones handed out stay valid for the process.
struct Database {
  std::mutex mutex;
  // Records the attempt, not its result, so a failed load is not repeated at every lookup.
  bool tried = false;
  bool loaded = false;
  // A null value marks a name already known to be missing. The zones sit behind unique_ptr, so
  // pointers handed out survive a rehash of the map; erasing or replacing an entry would leave
  // them dangling.
  std::unordered_map<std::string, std::unique_ptr<IcalDatabaseZone>> zones;
  bool cityIndexBuilt = false;
  // Maps the last part of a zone name, in lower case, to the full names ending in it. The value is
  // a list because two regions can share a city name.
  std::unordered_map<std::string, std::vector<std::string>> cities;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
Database& database() {
  static Database instance;
  return instance;
}

// Under the lock.
bool ensureLoaded(Database& db) {
  if (db.tried) return db.loaded;
  // Set before the attempt so that a throw counts as tried too, and the message is logged once.
  db.tried = true;
  try {
    db.loaded = !date::get_tzdb().zones.empty();
  } catch (const std::exception& error) {
    debugLog(std::string("no time zone database, TZID not applied: ") + error.what());
    db.loaded = false;
  }
  return db.loaded;
}

// Under the lock, with the database loaded.
const IcalZone* lookup(Database& db, const std::string& name) {
  // A hit may be a stored miss, in which case this returns null without asking the database again.
  if (auto it = db.zones.find(name); it != db.zones.end()) return it->second.get();
  const date::time_zone* zone = nullptr;
  try {
    // locate_zone reports an unknown name by throwing, so the exception is an ordinary miss here.
    zone = date::locate_zone(name);
  } catch (const std::exception&) {
    zone = nullptr;
  }
  // Misses are kept too: a feed repeats its TZIDs thousands of times.
  auto& slot = db.zones[name];
  if (zone != nullptr) slot = std::make_unique<IcalDatabaseZone>(zone);
  return slot.get();
}

// Undoes the feed's quoting of a TZID: two three-byte sequences become ':' and ';', then white
// space and one pair of enclosing quotes are removed.
std::string clean(std::string_view tzid) {
  std::string text;
  text.reserve(tzid.size());
  for (size_t i = 0; i < tzid.size(); ++i) {
    if (tzid.substr(i, 3) == "\xEE\x80\x80") {
      text += ':';
      // The loop's own step takes the third byte of the sequence.
      i += 2;
    } else if (tzid.substr(i, 3) == "\xEE\x80\x81") {
      text += ';';
      i += 2;
    } else {
      text += tzid[i];
    }
  }
  std::string_view out = trimAscii(text);
  // The size check keeps a lone quote from counting as both ends of a pair. A text of just two
  // quotes becomes empty.
  if (out.size() > 1 && out.front() == '"' && out.back() == '"') {
    out = trimAscii(out.substr(1, out.size() - 2));
  }
  return std::string(out);
}

// Lists the database names to try, in order: the text itself, the zone behind a Windows name, then
// the tail of a path-like TZID. The caller stops at the first one that exists.
std::vector<std::string> candidates(const std::string& cleaned) {
  std::vector<std::string> out{cleaned};
  for (const WindowsZone& entry : kWindowsZones) {
    if (cleaned == entry.windowsName) {
      out.emplace_back(entry.zone);
      break;
    }
  }
  if (!cleaned.empty() && cleaned.front() == '/') {
    std::vector<std::string_view> segments;
    std::string_view rest(cleaned);
    size_t at = 0;
    // The bound includes the size so that the last segment is handled; the step past it then ends
    // the loop. Empty segments, such as the one before the leading slash, are skipped.
    while (at <= rest.size()) {
      size_t next = rest.find('/', at);
      if (next == std::string_view::npos) next = rest.size();
      if (next > at) segments.push_back(rest.substr(at, next - at));
      at = next + 1;
    }
    auto lastJoined = [&](size_t count) {
      std::string joined;
      for (size_t i = segments.size() - count; i < segments.size(); ++i) {
        if (!joined.empty()) joined += '/';
        joined.append(segments[i]);
      }
      return joined;
    };
    // Three parts go before two so that a name like "America/Argentina/Buenos_Aires" is found
    // whole. For "/a/b/Europe/Paris" this adds "b/Europe/Paris" and then "Europe/Paris";
    // "/a/Europe/Paris" has three segments and adds only the shorter one.
    if (segments.size() > 3) out.push_back(lastJoined(3));
    if (segments.size() > 2) out.push_back(lastJoined(2));
  }
  return out;
}

// Takes the smaller offset of mid-January and mid-July of the current year, so summer time is left
// out in both hemispheres. New York gives min(-18000, -14400) = -18000, and Sydney gives
// min(39600, 36000) = 36000.
int64_t standardOffset(const IcalZone& zone) {
  const int64_t year = DateTime::now().year();
  const int64_t january = civil::daysFromCivil(year, 1, 15) * 86'400;
  const int64_t july = civil::daysFromCivil(year, 7, 15) * 86'400;
  return std::min(zone.offsetAt(january), zone.offsetAt(july));
}

bool isOffsetSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool isOffsetDigit(char c) { return c >= '0' && c <= '9'; }

// "(UTC+01:00) Amsterdam, Berlin": the offset in seconds and the name after the parenthesis.
std::optional<std::pair<int64_t, std::string>> readDisplayName(std::string_view text) {
  size_t at = 0;
  if (text.empty() || text[at++] != '(') return std::nullopt;
  const std::string_view prefix = text.substr(at, 3);
  // The comparison also checks the length, so a text shorter than the prefix fails here and the
  // step of three below stays inside the text.
  if (!ical::equalsIgnoreCase(prefix, "UTC") && !ical::equalsIgnoreCase(prefix, "GMT")) {
    return std::nullopt;
  }
  at += 3;
  while (at < text.size() && isOffsetSpace(text[at])) ++at;
  int64_t offset = 0;
  // The offset may be missing: "(UTC) Name" leaves it at zero.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int64_t hours = 0;
    size_t digits = 0;
    // One or two hour digits are accepted, so "-5:00" and "-05:00" read the same. "+05:30" gives 5
    // * 3600 + 30 * 60 = 19800.
    while (at < text.size() && isOffsetDigit(text[at]) && digits < 2) {
      hours = hours * 10 + (text[at++] - '0');
      ++digits;
    }
    if (digits == 0 || at >= text.size() || (text[at] != ':' && text[at] != '.'))
      return std::nullopt;
    ++at;
    if (at + 2 > text.size() || !isOffsetDigit(text[at]) || !isOffsetDigit(text[at + 1]))
      return std::nullopt;
    const int64_t minutes = (text[at] - '0') * 10 + (text[at + 1] - '0');
    at += 2;
    offset = sign * (hours * 3600 + minutes * 60);
  }
  if (at >= text.size() || text[at++] != ')') return std::nullopt;
  while (at < text.size() && isOffsetSpace(text[at])) ++at;
  // An offset with no name after it is refused, since there would be nothing to look up.
  if (at >= text.size()) return std::nullopt;
  return std::pair{offset, std::string(trimAscii(text.substr(at)))};
}

// Under the lock, with the database loaded.
const IcalZone* fromDisplayName(Database& db, const std::string& text) {
  const auto display = readDisplayName(text);
  if (!display) return nullptr;
  const auto& [offset, name] = *display;
  const std::string lowered = ical::lowerAscii(name);
  for (const DisplayZone& entry : kDisplayZones) {
    if (lowered == entry.displayName) return lookup(db, entry.zone);
  }
  if (!db.cityIndexBuilt) {
    // Set before the build, so a throw keeps whatever was indexed so far and the build is not
    // started again.
    db.cityIndexBuilt = true;
    try {
      const auto& tzdb = date::get_tzdb();
      auto add = [&](const std::string& full) {
        const size_t slash = full.rfind('/');
        // Names without a slash have no city part and stay out of the index.
        if (slash == std::string::npos) return;
        db.cities[ical::lowerAscii(full.substr(slash + 1))].push_back(full);
      };
      for (const auto& zone : tzdb.zones) add(std::string(zone.name()));
    } catch (const std::exception&) {
    }
  }
  size_t at = 0;
  while (at <= name.size()) {
    size_t next = name.find_first_of(",/", at);
    if (next == std::string::npos) next = name.size();
    std::string piece(trimAscii(std::string_view(name).substr(at, next - at)));
    // Brings the piece into the index's form: "New York" becomes "new_york".
    std::replace(piece.begin(), piece.end(), ' ', '_');
    piece = ical::lowerAscii(piece);
    if (auto it = db.cities.find(piece); it != db.cities.end()) {
      for (const std::string& full : it->second) {
        // lookup() may add to the zone cache but leaves the city index alone, so the list being
        // walked stays valid.
        const IcalZone* zone = lookup(db, full);
        // Display names carry the standard offset all year, so it is compared with the standard
        // offset and not with today's. This also tells apart cities of the same name in different
        // regions.
        if (zone != nullptr && standardOffset(*zone) == offset) return zone;
      }
    }
    at = next + 1;
  }
  return nullptr;
}

// Gives the written fields as seconds since 1970 as if they were UTC, ignoring any "Z" or offset.
// "20240331T020000" becomes 19813 * 86400 + 7200 = 1711850400. A date without a time means its
// midnight.
std::optional<int64_t> wallClock(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto fields = ical::parseIcalDateText(trimAscii(*text));
  if (!fields) return std::nullopt;
  return civil::daysFromCivil(fields->year, fields->month, fields->day) * 86'400 +
         fields->hour * 3600 + fields->minute * 60 + fields->second;
}

std::string formatUtc(int64_t seconds) {
  // Floor division keeps the second of the day between 0 and 86399 before 1970 too: -1 is day -1,
  // second 86399, written as 19691231T235959Z.
  const int64_t days = civil::floorDiv(seconds, 86'400);
  const int64_t second = civil::floorMod(seconds, 86'400);
  const civil::Date date = civil::civilFromDays(days);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04lld%02d%02dT%02lld%02lld%02lldZ",
                static_cast<long long>(date.year), date.month, date.day,
                static_cast<long long>(second / 3600), static_cast<long long>(second / 60 % 60),
                static_cast<long long>(second % 60));
  return buffer;
}

// Moves an UNTIL value onto the wall-clock scale the rule is expanded on, where `base` is the
// offset in force before the change. With base 7200, "20241027T010000Z" becomes
// "20241027T030000Z"; left as it was, it would cut off a change at 03:00 on that day.
std::optional<std::string> untilOnWallClock(std::string_view value, int64_t base) {
  const auto fields = ical::parseIcalDateText(value);
  if (!fields) return std::nullopt;
  int64_t wall = civil::daysFromCivil(fields->year, fields->month, fields->day) * 86'400;
  if (!fields->hasTime) {
    // A date alone includes the whole day, so it becomes 23:59:59.
    wall += 86'399;
  } else {
    wall += fields->hour * 3600 + fields->minute * 60 + fields->second;
    // Subtracting the written offset gives UTC, and adding the base gives the wall clock. A time
    // without a zone is already on the wall clock and is left alone.
    if (fields->isUtc) wall += base - fields->offsetSeconds;
  }
  return formatUtc(wall);
}

// Wall-clock transition times of a rule's RRULE after its start.
std::vector<int64_t> expandRule(const std::optional<std::string>& rule, int64_t base,
                                int64_t start) {
  if (!rule) return {};
  std::string rewritten;
  bool ok = true;
  std::string_view text(*rule);
  size_t at = 0;
  while (at <= text.size()) {
    size_t next = text.find(';', at);
    if (next == std::string_view::npos) next = text.size();
    std::string_view part = text.substr(at, next - at);
    const size_t eq = part.find('=');
    // Testing `at` as well keeps the separator even when the first part was empty.
    if (!rewritten.empty() || at > 0) rewritten += ';';
    if (eq != std::string_view::npos && eq > 0 &&
        ical::upperAscii(trimAscii(part.substr(0, eq))) == "UNTIL") {
      const auto until = untilOnWallClock(ical::upperAscii(trimAscii(part.substr(eq + 1))), base);
      if (!until) {
        // An unreadable UNTIL drops the whole repetition, because without its end the rule would
        // go on to the end of the window. The rule's start and RDATEs are still used by the
        // caller.
        ok = false;
        break;
      }
      rewritten.append(part.substr(0, eq + 1));
      rewritten += *until;
    } else {
      rewritten.append(part);
    }
    at = next + 1;
  }
  if (!ok) return {};
  // The wall-clock start is passed as UTC so that no offset is applied during expansion and 02:00
  // stays 02:00 in every year.
  const IcalTime dtstart{start, IcalTime::Kind::kUtc, nullptr};
  const auto times = IcalRecurrence::expand(rewritten, dtstart, kRulesFrom, kRulesUntil);
  std::vector<int64_t> out;
  // A refused rule gives no repeats, the same result as having no RRULE.
  if (!times) return out;
  for (const IcalTime& time : *times) {
    // The caller adds the start itself, so it is left out here to avoid a duplicate.
    if (time.seconds > start) out.push_back(time.seconds);
  }
  return out;
}

// Builds a zone from STANDARD and DAYLIGHT components. Each usable one adds a descriptor, and each
// of its start, RRULE and RDATE times adds a transition that points to that descriptor by index.
// Returns null when no component is usable.
std::shared_ptr<const IcalZone> fromRules(const std::string& tzid,
                                          const std::vector<const IcalComponent*>& rules) {
  std::vector<IcalZoneDescriptor> descriptors;
  std::vector<IcalZoneTransition> transitions;
  for (const IcalComponent* rule : rules) {
    const auto from =
        rule->tzoffsetfrom ? IcalFeedZones::parseUtcOffset(*rule->tzoffsetfrom) : std::nullopt;
    const auto to =
        rule->tzoffsetto ? IcalFeedZones::parseUtcOffset(*rule->tzoffsetto) : std::nullopt;
    const auto start = rule->dtstart ? wallClock(rule->dtstart->text) : std::optional<int64_t>();
    // The new offset and a readable start are both required; a component lacking either is skipped
    // while the others still count.
    if (!to.has_value() || !start.has_value()) continue;
    const int64_t toSeconds = to.value_or(0);
    // A change is written in the local time that held before it, so the earlier offset turns it
    // into an instant: 02:00 with "+0100" is 01:00 UTC. When that offset is missing or unreadable,
    // the new one stands in.
    const int64_t base = from.has_value() ? from.value_or(0) : toSeconds;
    // Taken before the descriptor is added, so it is that descriptor's own position. Sorting the
    // transitions later does not disturb it, as the descriptors keep their order.
    const size_t index = descriptors.size();
    descriptors.push_back({toSeconds, ical::upperAscii(trimAscii(rule->type)) == "DAYLIGHT",
                           rule->tzname ? std::string(trimAscii(*rule->tzname)) : std::string()});
    std::vector<int64_t> walls{*start};
    for (int64_t wall : expandRule(rule->rrule, base, *start)) walls.push_back(wall);
    for (const IcalDateTimeValue& value : rule->rdate) {
      if (const auto wall = wallClock(value.text)) walls.push_back(*wall);
    }
    for (int64_t wall : walls) {
      // The start and the RDATEs did not pass through the expansion window, so the limits are
      // applied here to all of them. A component whose times all fall outside still leaves its
      // descriptor.
      if (wall >= kRulesFrom && wall < kRulesUntil) transitions.push_back({wall - base, index});
    }
  }
  if (descriptors.empty()) return nullptr;
  // The sort must be stable: changes at the same instant keep the order of their components, and
  // the step below relies on that to let the later one win.
  std::stable_sort(transitions.begin(), transitions.end(),
                   [](const IcalZoneTransition& a, const IcalZoneTransition& b) {
                     return a.atSeconds < b.atSeconds;
                   });
  std::vector<IcalZoneTransition> unique;
  for (const IcalZoneTransition& t : transitions) {
    if (!unique.empty() && unique.back().atSeconds == t.atSeconds) {
      // One instant keeps one transition, the last one listed.
      unique.back() = t;
    } else {
      unique.push_back(t);
    }
  }
  return std::make_shared<IcalRuleZone>("VTIMEZONE:" + tzid, std::move(unique),
                                        std::move(descriptors));
}

}  // namespace

// Expects the STANDARD and DAYLIGHT components ahead of the VTIMEZONE they belong to. They are
// held in `pending` until that VTIMEZONE arrives and then used as its rules.
IcalFeedZones IcalFeedZones::from(const std::vector<IcalComponent>& components) {
  IcalFeedZones out;
  std::vector<const IcalComponent*> pending;
  for (const IcalComponent& component : components) {
    const std::string type = ical::upperAscii(trimAscii(component.type));
    if (type == "STANDARD" || type == "DAYLIGHT") {
      // Points into the caller's vector, which is enough because `pending` does not outlive this
      // call.
      pending.push_back(&component);
      continue;
    }
    if (type != "VTIMEZONE") continue;
    const std::string tzid =
        component.tzid ? std::string(trimAscii(*component.tzid)) : std::string();
    if (!tzid.empty()) {
      std::shared_ptr<const IcalZone> zone;
      if (component.xLicLocation && !trimAscii(*component.xLicLocation).empty()) {
        // A location name known to the database is preferred to the feed's own rules, which are
        // expanded only when this gives nothing.
        if (const IcalZone* known = IcalTimeZones::databaseLocation(*component.xLicLocation)) {
          // The process-wide cache owns this zone, so the deleter does nothing; a normal one would
          // free it a second time.
          zone = std::shared_ptr<const IcalZone>(known, [](const IcalZone*) {});
        }
      }
      if (!zone) zone = fromRules(tzid, pending);
      // A repeated TZID replaces the earlier zone, but only when the later component gives a
      // usable one.
      if (zone) out.zones_[tzid] = std::move(zone);
    }
    // Cleared even when the TZID is missing, so the next VTIMEZONE does not inherit these rules.
    pending.clear();
  }
  return out;
}

// Accepts a sign with four or six digits and nothing else, so the sign is required. "-0500" gives
// -18000, and "+013045" gives 3600 + 1800 + 45 = 5445.
std::optional<int64_t> IcalFeedZones::parseUtcOffset(std::string_view text) {
  text = trimAscii(text);
  if (text.size() != 5 && text.size() != 7) return std::nullopt;
  if (text[0] != '+' && text[0] != '-') return std::nullopt;
  for (size_t i = 1; i < text.size(); ++i) {
    if (!isOffsetDigit(text[i])) return std::nullopt;
  }
  auto two = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  const int64_t seconds = two(1) * 3600 + two(3) * 60 + (text.size() == 7 ? two(5) : 0);
  return text[0] == '-' ? -seconds : seconds;
}

// The result is borrowed from the map entry, so for a zone built from rules it must not outlive
// the entry's last owner.
const IcalZone* IcalFeedZones::find(std::string_view tzid) const {
  auto it = zones_.find(tzid);
  return it == zones_.end() ? nullptr : it->second.get();
}

// Takes the mutex itself, and std::mutex is not recursive, so code that already holds the lock
// must call lookup() instead.
const IcalZone* IcalTimeZones::databaseLocation(std::string_view name) {
  Database& db = database();
  std::lock_guard lock(db.mutex);
  if (!ensureLoaded(db)) return nullptr;
  const std::string trimmed(trimAscii(name));
  if (trimmed.empty()) return nullptr;
  return lookup(db, trimmed);
}

// Tries the sources from the most exact to the loosest and returns null when none matches. The
// lock is held to the end, because the display-name search also fills the cache and the city
// index.
const IcalZone* IcalTimeZones::locationFor(std::string_view tzid, const IcalFeedZones& feedZones) {
  const std::string cleaned = clean(tzid);
  if (cleaned.empty()) return nullptr;
  Database& db = database();
  std::lock_guard lock(db.mutex);
  const bool loaded = ensureLoaded(db);
  if (loaded) {
    // The database comes first, so a TZID it knows wins over a definition of the same name in the
    // feed.
    for (const std::string& name : candidates(cleaned)) {
      if (const IcalZone* zone = lookup(db, name)) return zone;
    }
  }
  // Feed zones are stored under their trimmed but otherwise unchanged TZID, so that form is tried
  // before the cleaned one. These two lookups work without a database.
  if (const IcalZone* zone = feedZones.find(trimAscii(tzid))) return zone;
  if (const IcalZone* zone = feedZones.find(cleaned)) return zone;
  // Comes last because it matches by city and offset, and it needs the database for both.
  if (loaded) return fromDisplayName(db, cleaned);
  return nullptr;
}

}  // namespace quorvel
