/*
 * Lays out linked calendars and the accounts that hold them as numbered record fields. An account
 * carries its calendars in field 9 as a list of nested records. Tokens take a route of their own:
 * their fields exist in the record but are written empty.
 */
#include "app/models/adapters/linked_calendar_adapters.h"

#include "app/models/adapters/record_table.h"

namespace quorvel {

namespace {

using C = LinkedCalendar;
using A = LinkedCalendarAccount;

}  // namespace

// Flags missing from a record read as false, so such a calendar is neither selected, writable nor
// primary.
const RecordLayout<LinkedCalendar>& linkedCalendarLayout() {
  // clang-format off
  static const auto table = recordTable<C>(
      "LinkedCalendar",
      field::required(0, &C::id),
      field::required(1, &C::name),
      field::orDefault(2, &C::isSelected, false),
      field::orDefault(3, &C::supportsWrite, false),
      field::nullable(4, &C::colorKey),
      field::orDefault(5, &C::isPrimary, false),
      field::orDefault(6, &C::syncToken, std::string()),
      field::nullable(7, &C::syncWindowStart),
      field::nullable(8, &C::syncWindowEnd));
  // clang-format on
  return table;
}

namespace {

// The tokens live in the secret service: the box always holds them empty.
auto secretField(int index, std::string A::*member) {
  // Index and member are captured by value because both functions outlive this call inside the
  // static table.
  return field::custom(
      index,
      [index, member](const RecordFields& f, A& account) {
        // Text found in the box is still loaded into the account; the next write replaces it with
        // empty text.
        account.*member = f.orDefault<std::string>(index, "");
      },
      [](const A&) { return std::string(); });
}

}  // namespace

// When absent, the version falls back to 1 and the creation and update times to a default
// DateTime.
const RecordLayout<LinkedCalendarAccount>& linkedCalendarAccountLayout() {
  // clang-format off
  static const auto table = recordTable<A>(
      "LinkedCalendarAccount",
      field::required(0, &A::id),
      field::required(1, &A::providerKind),
      field::required(2, &A::displayName),
      field::orDefault(3, &A::accountLabel, std::string()),
      field::orDefault(4, &A::oauthClientId, std::string()),
      secretField(5, &A::accessToken),
      secretField(6, &A::refreshToken),
      field::nullable(7, &A::accessTokenExpiresAt),
      field::orDefault(8, &A::iCalendarUrl, std::string()),
      field::orDefault(9, &A::calendars, {}),
      field::orDefault(10, &A::createdAt, DateTime()),
      field::orDefault(11, &A::updatedAt, DateTime()),
      field::nullable(12, &A::deletedAt),
      field::orDefault(13, &A::version, int64_t{1}),
      field::nullable(14, &A::syncedAt),
      field::nullable(15, &A::authorizationLostAt));
  // clang-format on
  return table;
}

}  // namespace quorvel
