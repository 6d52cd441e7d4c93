/*
 * Lays out calendar events as numbered fields of a stored record, in one table that is built on
 * the first call and shared by reading and writing.
 */
#include "app/models/adapters/event_item_adapter.h"

#include "app/models/adapters/record_table.h"

namespace quorvel {

namespace {

using E = EventItem;

}  // namespace

// An event stored without fields 16 to 19 takes kEventSourceApp as its source, with an empty
// provider, calendar id and event id. These defaults do not cover a stored null, unlike the
// nullable fields 10, 14, 20 and 21.
const RecordLayout<EventItem>& eventItemLayout() {
  // clang-format off
  static const auto table = recordTable<E>(
      "EventItem",
      field::required(0, &E::id),
      field::required(1, &E::name),
      field::required(2, &E::summary),
      field::required(3, &E::description),
      field::required(4, &E::startAt),
      field::required(5, &E::endAt),
      field::required(6, &E::isAllDay),
      field::required(7, &E::reminderMinutes),
      field::required(8, &E::participantEmails),
      field::required(9, &E::meetingUrl),
      field::nullable(10, &E::backgroundColorKey),
      field::required(11, &E::tagIds),
      field::required(12, &E::createdAt),
      field::required(13, &E::updatedAt),
      field::nullable(14, &E::deletedAt),
      field::required(15, &E::version),
      field::orDefault(16, &E::sourceType, std::string(kEventSourceApp)),
      field::orDefault(17, &E::sourceProvider, std::string()),
      field::orDefault(18, &E::sourceCalendarId, std::string()),
      field::orDefault(19, &E::sourceEventId, std::string()),
      field::nullable(20, &E::syncedAt),
      field::nullable(21, &E::projectId));
  // clang-format on
  return table;
}

}  // namespace quorvel
