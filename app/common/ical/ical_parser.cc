/*
 * Turns calendar text into a flat list of components in two passes. prepareIcalText joins folded
 * lines and masks separators inside quoted parameters; Parser then splits each line into name,
 * parameters and value, and stores the values it knows in the innermost open component. Open
 * components sit on a stack and move to the result at their END line. A pointer to the last stored
 * text lets a stray line be added to it, so each step that moves components or reads another
 * property must reset that pointer first.
 */
#include "app/common/ical/ical_parser.h"

#include "app/common/ical/ical_text.h"
#include "app/common/text/number_text.h"

namespace quorvel {
namespace {

using ical::trimAscii;

// Both are private-use characters, so they should not clash with feed text. The parser does not
// turn them back: a quoted TZID still carries them in the result.
constexpr std::string_view kMaskColon = "\xEE\x80\x80";      // U+E000
constexpr std::string_view kMaskSemicolon = "\xEE\x80\x81";  // U+E001

// Removes one mark per call. run() applies it to the whole text and again to each leading line, so
// a mark that follows blank lines is accepted too.
std::string_view stripBom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

// Values of other kinds (addresses, rules, dates, identifiers) only lose the backslash of "\,".
std::string unescapeComma(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ',') {
      out += ',';
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

// TEXT values: "\n" and "\N" are line breaks, "\;", "\," and "\\" the character itself; any
// other backslash stays.
std::string unescapeText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // At the end of the value next is '\0', which matches no escape, so a final backslash stays.
    const char next = i + 1 < value.size() ? value[i + 1] : '\0';
    if (value[i] != '\\') {
      out += value[i];
    } else if (next == 'n' || next == 'N') {
      out += '\n';
      // Skipping the second character keeps it from starting another escape: two backslashes and
      // an "n" read as one backslash and "n", not as a line break.
      ++i;
    } else if (next == ';' || next == ',' || next == '\\') {
      out += next;
      ++i;
    } else {
      out += '\\';
    }
  }
  return out;
}

bool hasLowerCase(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

// Gives the first TZID, with its quotes if it has any. For ";VALUE=DATE;TZID=X" the first part
// ends at the ";" at index 11 and is passed over; the second gives "X".
std::string tzidParameter(std::string_view parameters) {
  // parameters: ";NAME=value;NAME=value"
  size_t at = 0;
  while (at < parameters.size()) {
    size_t next = parameters.find(';', at + 1);
    if (next == std::string_view::npos) next = parameters.size();
    std::string_view part = parameters.substr(at + 1, next - at - 1);
    const size_t eq = part.find('=');
    if (eq != std::string_view::npos &&
        ical::equalsIgnoreCase(trimAscii(part.substr(0, eq)), "TZID")) {
      return std::string(part.substr(eq + 1));
    }
    at = next;
  }
  return {};
}

template <typename Fn>
void forEachItem(std::string_view value, char separator, Fn&& fn) {
  size_t at = 0;
  // The "<=" hands on an empty item after a final separator, and one for an empty value: "a,"
  // gives "a" and "". Callers that store items skip the empty ones.
  while (at <= value.size()) {
    size_t next = value.find(separator, at);
    if (next == std::string_view::npos) next = value.size();
    fn(value.substr(at, next - at));
    at = next + 1;
  }
}

bool isNumber(std::string_view text) { return parseNumber(trimAscii(text)).has_value(); }

const char* const kStatuses[] = {"TENTATIVE", "CONFIRMED",  "CANCELLED", "NEEDS-ACTION",
                                 "COMPLETED", "IN-PROCESS", "DRAFT",     "FINAL"};

// Reads one text: run() moves calendar_ out at the end. While lines are read, the bottom of stack_
// is the calendar itself and the top is the component that receives properties.
class Parser {
 public:
  IcalCalendar run(std::string_view text) {
    text = stripBom(text);
    size_t at = 0;
    bool first = true;
    while (at <= text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (first) {
        // Some servers send blank lines before the calendar.
        if (trimAscii(stripBom(line)).empty()) {
          if (end == text.size()) break;
          continue;
        }
        if (trimAscii(stripBom(line)) != "BEGIN:VCALENDAR") {
          throw IcalParseError("The text does not begin with BEGIN:VCALENDAR.");
        }
        first = false;
        pushComponent("VCALENDAR");
        continue;
      }
      handle(line);
      if (end == text.size()) break;
    }
    if (first) throw IcalParseError("The text is empty.");
    // Checked on the raw text and not on the stack, so a download cut off in the middle is refused
    // even if its components happen to balance.
    if (!endsWithCalendarEnd(text)) {
      throw IcalParseError("The text does not end with END:VCALENDAR.");
    }
    // END lines are not matched by name, so a component without its own END takes the calendar's
    // and leaves the stack deeper than it should be. What is still open is stored here, innermost
    // first, as END lines would have done.
    while (stack_.size() > 1) {
      calendar_.components.push_back(std::move(stack_.back()));
      stack_.pop_back();
    }
    if (!stack_.empty()) {
      // Properties after the calendar's END line still belong to it.
      mergeCalendar(std::move(stack_.back()));
    }
    if (!calendar_.properties.version) throw IcalParseError("The calendar has no VERSION.");
    if (!calendar_.properties.prodid) throw IcalParseError("The calendar has no PRODID.");
    return std::move(calendar_);
  }

 private:
  // Looks at lines from the end backwards and passes over blank ones; the first with content
  // decides. The comparison is case-sensitive, like the one for the BEGIN line.
  static bool endsWithCalendarEnd(std::string_view text) {
    size_t end = text.size();
    while (end > 0) {
      size_t start = text.rfind('\n', end - 1);
      start = start == std::string_view::npos ? 0 : start + 1;
      std::string_view line = trimAscii(text.substr(start, end - start));
      if (!line.empty()) return line == "END:VCALENDAR";
      if (start == 0) break;
      // Steps onto the line break before this line, so that the next search finds the one before
      // it.
      end = start - 1;
    }
    return false;
  }

  // Of the calendar's own properties just these two are carried over. An absent one leaves an
  // earlier value in place, so a second calendar in the same text does not erase the first one's.
  void mergeCalendar(IcalComponent&& calendar) {
    IcalComponent& props = calendar_.properties;
    props.type = "VCALENDAR";
    if (calendar.version) props.version = std::move(calendar.version);
    if (calendar.prodid) props.prodid = std::move(calendar.prodid);
  }

  void pushComponent(std::string_view type) {
    stack_.emplace_back();
    stack_.back().type = std::string(type);
  }

  // After the calendar's END line the stack is empty, and properties go straight to the result.
  IcalComponent* current() { return stack_.empty() ? &calendar_.properties : &stack_.back(); }

  void handle(std::string_view line) {
    if (line.empty()) return;
    if (line.front() == ' ' || line.front() == '\t') {
      // The text is appended as it stands, with no escapes read. Folds that prepareIcalText has
      // joined do not reach this point.
      if (lastText_ != nullptr) lastText_->append(line.substr(1));
      return;
    }
    if (trimAscii(line).empty()) return;
    const size_t colon = line.find(':');
    const std::string_view namePart =
        colon == std::string_view::npos ? line : line.substr(0, colon);
    const size_t semicolon = namePart.find(';');
    // Property names are expected in upper case. "Agenda: slides" therefore continues the
    // description before it, while "NOTE: slides" is read as an unknown property. A ";" in the
    // name part marks a property whatever its case.
    if (semicolon == std::string_view::npos &&
        (colon == std::string_view::npos || hasLowerCase(namePart))) {
      // A line break inside a text value that the feed did not fold.
      if (lastText_ != nullptr) {
        lastText_->push_back('\n');
        lastText_->append(lastIsText_ ? unescapeText(line) : unescapeComma(line));
      }
      return;
    }
    if (colon == std::string_view::npos) return;
    const std::string name = ical::upperAscii(trimAscii(namePart.substr(0, semicolon)));
    const std::string_view parameters =
        semicolon == std::string_view::npos ? std::string_view() : namePart.substr(semicolon);
    const std::string_view value = line.substr(colon + 1);

    if (name == "BEGIN") {
      // Adding to stack_ can move its components in memory, and lastText_ points into one of them,
      // so it has to be cleared before the push.
      lastText_ = nullptr;
      pushComponent(trimAscii(value));
      return;
    }
    if (name == "END") {
      lastText_ = nullptr;
      // The name after END is not looked at: the innermost open component is closed. An END with
      // nothing open is ignored.
      if (stack_.size() > 1) {
        calendar_.components.push_back(std::move(stack_.back()));
        stack_.pop_back();
      } else if (stack_.size() == 1) {
        mergeCalendar(std::move(stack_.back()));
        stack_.pop_back();
      }
      return;
    }
    property(*current(), name, parameters, value);
  }

  // A TEXT property.
  void text(std::optional<std::string>& slot, std::string_view value) {
    slot = unescapeText(value);
    // Points into the component's own optional and holds until the next property, BEGIN or END. A
    // repeated property overwrites the earlier value.
    lastText_ = &*slot;
    lastIsText_ = true;
  }

  // A property of another kind kept as text.
  void plain(std::optional<std::string>& slot, std::string_view value) {
    slot = unescapeComma(value);
    lastText_ = &*slot;
    lastIsText_ = false;
  }

  void property(IcalComponent& c, const std::string& name, std::string_view parameters,
                std::string_view value) {
    // Cleared for unknown properties as well; otherwise a stray line after one of them would be
    // added to an older text. text() and plain() set it again.
    lastText_ = nullptr;
    // The first letter narrows the comparisons. The empty check comes first because front() needs
    // a character.
    switch (name.empty() ? '\0' : name.front()) {
      case 'A':
        if (name == "ATTENDEE") {
          std::string mail = unescapeComma(value);
          for (size_t at = mail.find("MAILTO:"); at != std::string::npos;
               at = mail.find("MAILTO:")) {
            mail.erase(at, 7);
          }
          c.attendees.emplace_back(trimAscii(mail));
        }
        return;
      case 'D':
        if (name == "DTSTART") {
          c.dtstart = IcalDateTimeValue{tzidParameter(parameters), unescapeComma(value)};
        } else if (name == "DTEND") {
          c.dtend = IcalDateTimeValue{tzidParameter(parameters), unescapeComma(value)};
        } else if (name == "DESCRIPTION") {
          text(c.description, value);
        } else if (name == "DURATION") {
          plain(c.duration, value);
        }
        return;
      case 'E':
        if (name == "EXDATE") {
          // One TZID parameter covers the whole comma-separated list, so each item gets a copy.
          const std::string tzid = tzidParameter(parameters);
          forEachItem(value, ',', [&](std::string_view item) {
            item = trimAscii(item);
            if (!item.empty()) c.exdate.push_back({tzid, std::string(item)});
          });
        }
        return;
      case 'G':
        if (name == "GEO") {
          int parts = 0;
          bool numeric = true;
          forEachItem(value, ';', [&](std::string_view item) {
            ++parts;
            numeric = numeric && isNumber(item);
          });
          // GEO is checked but not stored. Two parts of which one is not a number refuse the feed;
          // any other count of parts is ignored.
          if (parts == 2 && !numeric) throw IcalParseError("Invalid GEO value.");
        }
        return;
      case 'L':
        if (name == "LOCATION") text(c.location, value);
        return;
      case 'P':
        if (name == "PRODID") text(c.prodid, value);
        return;
      case 'R':
        if (name == "RRULE") {
          plain(c.rrule, value);
        } else if (name == "RDATE") {
          const std::string tzid = tzidParameter(parameters);
          forEachItem(value, ',', [&](std::string_view item) {
            // A period is written as start, "/" and end or length; its start alone is kept.
            item = trimAscii(item.substr(0, item.find('/')));
            if (!item.empty()) c.rdate.push_back({tzid, std::string(item)});
          });
        } else if (name == "RECURRENCE-ID") {
          c.recurrenceId = IcalDateTimeValue{tzidParameter(parameters), unescapeComma(value)};
        }
        return;
      case 'S':
        if (name == "SUMMARY") {
          text(c.summary, value);
        } else if (name == "STATUS") {
          std::string status = ical::upperAscii(trimAscii(value));
          if (status == "CANCELED") status = "CANCELLED";
          // An unknown status is no reason to refuse a whole feed: it reads as none.
          for (const char* known : kStatuses) {
            if (status == known) {
              c.status = std::move(status);
              return;
            }
          }
        }
        return;
      case 'T':
        if (name == "TRANSP") {
          std::string transp = ical::upperAscii(trimAscii(value));
          if (transp != "OPAQUE" && transp != "TRANSPARENT") {
            // Unlike an unknown STATUS, this refuses the whole feed. The cut keeps a huge value
            // out of the message.
            throw IcalParseError("Invalid TRANSP value: " + transp.substr(0, 40));
          }
          c.transp = std::move(transp);
        } else if (name == "TZID") {
          text(c.tzid, value);
        } else if (name == "TZOFFSETFROM") {
          plain(c.tzoffsetfrom, value);
        } else if (name == "TZOFFSETTO") {
          plain(c.tzoffsetto, value);
        } else if (name == "TZNAME") {
          text(c.tzname, value);
        }
        return;
      case 'U':
        // UID is text too, but the keys of stored events were made of it as it reads here.
        if (name == "UID") {
          plain(c.uid, value);
        } else if (name == "URL") {
          plain(c.url, value);
        }
        return;
      case 'V':
        if (name == "VERSION") text(c.version, value);
        return;
      case 'X':
        if (name == "X-LIC-LOCATION") text(c.xLicLocation, value);
        return;
      default:
        return;
    }
  }

  IcalCalendar calendar_;
  std::vector<IcalComponent> stack_;
  std::string* lastText_ = nullptr;
  bool lastIsText_ = false;
};

}  // namespace

// Unfolding comes first because a fold may fall inside a quoted parameter, and masking works on
// whole lines.
std::string prepareIcalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool quotes = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 2 < text.size() && text[i + 1] == '\n' &&
        (text[i + 2] == ' ' || text[i + 2] == '\t')) {
      // With the loop's own step this passes three characters: both of the line end and the one
      // blank that marks the fold. Further blanks belong to the text.
      i += 2;
      continue;
    }
    if (c == '\n' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
      i += 1;
      continue;
    }
    out += c;
  }
  if (out.find('"') == std::string::npos) return out;

  // Mask ":" and ";" inside quotes before the value of every line whose first quote comes
  // before its first ":".
  std::string masked;
  masked.reserve(out.size() + 64);
  size_t at = 0;
  while (at <= out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string_view line(out.data() + at, end - at);
    const size_t quote = line.find('"');
    const size_t colon = line.find(':');
    // A quote after the first ":" belongs to the value, where ":" and ";" need no mask.
    if (quote == std::string_view::npos || colon == std::string_view::npos || quote > colon) {
      masked.append(line);
    } else {
      // Reset on each line, so an unclosed quote spoils its own line and no other.
      quotes = false;
      size_t i = 0;
      for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
          quotes = !quotes;
          masked += c;
        } else if (!quotes && c == ':') {
          // The first ":" outside quotes starts the value. In ;TZID="GMT+01:00":x the inner ":" is
          // masked and the loop stops at the one after the closing quote.
          break;
        } else if (quotes && c == ':') {
          masked.append(kMaskColon);
        } else if (quotes && c == ';') {
          masked.append(kMaskSemicolon);
        } else {
          masked += c;
        }
      }
      // From the separator on the line is copied as it is. If none was found, i is the line's
      // length and nothing is added.
      masked.append(line.substr(i));
    }
    if (end == out.size()) break;
    masked += '\n';
    at = end + 1;
  }
  return masked;
}

IcalCalendar parseIcal(std::string_view prepared) { return Parser().run(prepared); }

}  // namespace quorvel
