/*
 * Converts the filled-in fields of a task or note form to JSON text and back, and strips embeds
 * from note bodies. Encoding builds an object in toJson and dumps it; decoding parses through
 * objectOf, which yields an object even for bad text, and pulls the fields out through typed
 * readers that fall back to a default on a missing key or a wrong type. Importance and repeat
 * travel as names whose position in a table is the enum value, so writing and reading must share
 * the same table. Nothing is kept between calls.
 */
#include "app/providers/templates/template_payload.h"

#include <array>
#include <cmath>
#include <limits>

#include "app/common/text/unicode_text.h"

namespace quorvel {
namespace {

// Indexed by the enum's numeric value when writing and searched when reading, so the order must
// match TaskImportance. Changing a name makes stored templates that hold the old one read as
// "none".
constexpr std::array<std::string_view, kTaskImportanceCount> kTemplateImportanceNames{
    "none", "low", "medium", "high", "critical"};
constexpr std::array<std::string_view, kTaskRepeatIntervalCount> kTemplateRepeatNames{
    "none", "daily", "weekly", "monthly", "yearly", "custom"};

// Exact, case-sensitive search; the index of the match becomes the enum value, so "medium" at
// index 2 gives the enumerator with value 2. A missing key, a non-string or an unknown name gives
// Enum{}, the value zero, whose name is "none" in both tables.
template <typename Enum, size_t N>
Enum enumFromJson(const OrderedJson& object, const char* key,
                  const std::array<std::string_view, N>& names) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return Enum{};
  const auto& text = found->get_ref<const std::string&>();
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return Enum{};
}

std::string stringFromJson(const OrderedJson& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::string> nonEmptyString(const OrderedJson& object, const char* key) {
  std::string text = stringFromJson(object, key);
  if (text.empty()) return std::nullopt;
  return text;
}

// An integer; a fraction is cut toward zero, a string is read as a whole number.
std::optional<int64_t> integerFromJson(const OrderedJson& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (found->is_number_integer()) return found->get<int64_t>();
  if (found->is_number_float()) {
    const double value = found->get<double>();
    // The bound lies just below 2^63, about 9.22e18, because casting a double outside the int64_t
    // range is undefined. So 1e19 reads as no value, while -2.7 passes and becomes -2.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
    return static_cast<int64_t>(std::trunc(value));
  }
  if (found->is_string()) {
    const std::string text(trimUnicode(found->get_ref<const std::string&>()));
    if (text.empty()) return std::nullopt;
    size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    // std::stoll stops quietly at the first character it cannot use and would read "12abc" as 12,
    // so everything after the optional sign must be a digit.
    for (size_t i = start; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    try {
      // A run of digits can still be too large, such as "99999999999999999999"; stoll then throws
      // and the field counts as absent.
      return std::stoll(text);
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Zero and negative numbers count as absent. The cut toward zero comes first, so 0.5 becomes 0 and
// is dropped, while 1.9 gives 1.
std::optional<int64_t> positiveFromJson(const OrderedJson& object, const char* key) {
  auto value = integerFromJson(object, key);
  if (value && *value < 1) return std::nullopt;
  return value;
}

// Bad elements are skipped one by one, while order and duplicates stay: ["a", 3, "", "a"] yields
// "a", "a".
std::vector<std::string> stringsFromJson(const OrderedJson& object, const char* key) {
  std::vector<std::string> values;
  auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return values;
  for (const auto& element : *found) {
    if (element.is_string() && !element.get_ref<const std::string&>().empty())
      values.push_back(element.get<std::string>());
  }
  return values;
}

// Text that does not parse and valid JSON of another kind, such as an array, both become an empty
// object, so the decoders can look up keys without a check of their own.
OrderedJson objectOf(std::string_view text) {
  auto parsed = tryParseJson(text);
  if (!parsed || !parsed->is_object()) return OrderedJson::object();
  return std::move(*parsed);
}

// A body has text when one of its inserts is text that is not only white space.
bool bodyHasText(std::string_view contentJson) {
  auto parsed = tryParseJson(contentJson);
  if (!parsed || !parsed->is_array()) return false;
  for (const auto& op : *parsed) {
    if (!op.is_object()) continue;
    auto insert = op.find("insert");
    // An embed's insert is an object and not a string, so a body holding nothing but an image has
    // no text.
    if (insert != op.end() && insert->is_string() &&
        !trimUnicode(insert->get_ref<const std::string&>()).empty())
      return true;
  }
  return false;
}

}  // namespace

std::string_view templateModuleKey(TemplateModule module) {
  return module == TemplateModule::task ? "task" : "note";
}

OrderedJson TaskTemplatePayload::toJson() const {
  OrderedJson json = OrderedJson::object();
  json["text"] = text;
  json["notes"] = notes;
  json["importance"] = kTemplateImportanceNames[static_cast<size_t>(importance)];
  if (colorKey) json["colorKey"] = *colorKey;
  // An empty id is left out like an unset one, which matches nonEmptyString on the reading side.
  if (projectId && !projectId->empty()) json["projectId"] = *projectId;
  json["tagIds"] = tagIds;
  json["subtasks"] = subtasks;
  json["repeat"] = kTemplateRepeatNames[static_cast<size_t>(repeat)];
  if (repeatEveryDays) json["repeatEveryDays"] = *repeatEveryDays;
  if (estimateMinutes) json["estimateMinutes"] = *estimateMinutes;
  return json;
}

std::string TaskTemplatePayload::encode() const { return dumpJson(toJson()); }

// The fields are read independently, so a damaged value costs only its own field:
// {"text":"Call","repeat":"hourly","estimateMinutes":-5} gives the text "Call", no repeat and no
// estimate.
TaskTemplatePayload TaskTemplatePayload::decode(std::string_view text) {
  const OrderedJson json = objectOf(text);
  TaskTemplatePayload payload;
  payload.text = stringFromJson(json, "text");
  payload.notes = stringFromJson(json, "notes");
  payload.importance = enumFromJson<TaskImportance>(json, "importance", kTemplateImportanceNames);
  payload.colorKey = integerFromJson(json, "colorKey");
  payload.projectId = nonEmptyString(json, "projectId");
  payload.tagIds = stringsFromJson(json, "tagIds");
  payload.subtasks = stringsFromJson(json, "subtasks");
  payload.repeat = enumFromJson<TaskRepeatInterval>(json, "repeat", kTemplateRepeatNames);
  payload.repeatEveryDays = positiveFromJson(json, "repeatEveryDays");
  payload.estimateMinutes = positiveFromJson(json, "estimateMinutes");
  return payload;
}

// Strings are tested untrimmed, so a single space in the text already counts as content, while a
// payload with only a project is empty.
bool TaskTemplatePayload::isEmpty() const {
  return text.empty() && notes.empty() && subtasks.empty() && tagIds.empty() && !colorKey &&
         importance == TaskImportance::none && repeat == TaskRepeatInterval::none &&
         !estimateMinutes;
}

OrderedJson NoteTemplatePayload::toJson() const {
  OrderedJson json = OrderedJson::object();
  json["title"] = title;
  // The delta body is stored as a string inside the object, not as nested JSON; decode hands it
  // back without checking that it parses.
  json["contentJson"] = contentJson;
  json["importance"] = kTemplateImportanceNames[static_cast<size_t>(importance)];
  if (colorKey) json["colorKey"] = *colorKey;
  if (projectId && !projectId->empty()) json["projectId"] = *projectId;
  json["tagIds"] = tagIds;
  return json;
}

std::string NoteTemplatePayload::encode() const { return dumpJson(toJson()); }

NoteTemplatePayload NoteTemplatePayload::decode(std::string_view text) {
  const OrderedJson json = objectOf(text);
  NoteTemplatePayload payload;
  payload.title = stringFromJson(json, "title");
  payload.contentJson = stringFromJson(json, "contentJson");
  payload.importance = enumFromJson<TaskImportance>(json, "importance", kTemplateImportanceNames);
  payload.colorKey = integerFromJson(json, "colorKey");
  payload.projectId = nonEmptyString(json, "projectId");
  payload.tagIds = stringsFromJson(json, "tagIds");
  return payload;
}

// Unlike the title, the body is judged by its trimmed text, so one whose only insert is "\n" still
// counts as empty.
bool NoteTemplatePayload::isEmpty() const {
  return title.empty() && tagIds.empty() && !colorKey && importance == TaskImportance::none &&
         !bodyHasText(contentJson);
}

std::string stripNoteEmbeds(std::string_view contentJson) {
  auto parsed = tryParseJson(contentJson);
  if (!parsed || !parsed->is_array()) return "";
  OrderedJson kept = OrderedJson::array();
  for (auto& op : *parsed) {
    if (!op.is_object()) continue;
    auto insert = op.find("insert");
    // The operation is moved whole, so its attributes stay with the text.
    if (insert != op.end() && insert->is_string()) kept.push_back(std::move(op));
  }
  // A body of embeds alone ends here; back() below needs at least one element.
  if (kept.empty()) return "";
  auto& last = kept.back()["insert"];
  const auto& text = last.get_ref<const std::string&>();
  // The right side builds a new string before the assignment replaces the one that text refers to.
  // With this step [{"insert":"Hi"},{"insert":{"image":"x"}}] becomes [{"insert":"Hi\n"}].
  if (text.empty() || text.back() != '\n') last = text + "\n";
  return dumpJson(kept);
}

}  // namespace quorvel
