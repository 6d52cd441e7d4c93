#include "app/models/adapters/linked_calendar_adapters.h"

namespace quorvel {

std::shared_ptr<LinkedCalendar> LinkedCalendarAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "LinkedCalendar");
  auto calendar = std::make_shared<LinkedCalendar>();
  calendar->id = f.required<std::string>(0);
  calendar->name = f.required<std::string>(1);
  calendar->isSelected = f.orDefault<bool>(2, false);
  calendar->supportsWrite = f.orDefault<bool>(3, false);
  calendar->colorKey = f.nullable<int64_t>(4);
  calendar->isPrimary = f.orDefault<bool>(5, false);
  calendar->syncToken = f.orDefault<std::string>(6, "");
  calendar->syncWindowStart = f.nullable<DateTime>(7);
  calendar->syncWindowEnd = f.nullable<DateTime>(8);
  return calendar;
}

void LinkedCalendarAdapter::write(vurn::BinaryWriter& writer, const LinkedCalendar& c) const {
  RecordWriter w(writer, 9);
  w.field(0, c.id);
  w.field(1, c.name);
  w.field(2, c.isSelected);
  w.field(3, c.supportsWrite);
  w.field(4, c.colorKey);
  w.field(5, c.isPrimary);
  w.field(6, c.syncToken);
  w.field(7, c.syncWindowStart);
  w.field(8, c.syncWindowEnd);
}

std::shared_ptr<LinkedCalendarAccount> LinkedCalendarAccountAdapter::read(
    vurn::BinaryReader& reader) const {
  RecordFields f(reader, "LinkedCalendarAccount");
  auto account = std::make_shared<LinkedCalendarAccount>();
  account->id = f.required<std::string>(0);
  account->providerKind = f.required<std::string>(1);
  account->displayName = f.required<std::string>(2);
  account->accountLabel = f.orDefault<std::string>(3, "");
  account->oauthClientId = f.orDefault<std::string>(4, "");
  account->accessToken = f.orDefault<std::string>(5, "");
  account->refreshToken = f.orDefault<std::string>(6, "");
  account->accessTokenExpiresAt = f.nullable<DateTime>(7);
  account->iCalendarUrl = f.orDefault<std::string>(8, "");
  account->calendars = f.orDefault<std::vector<LinkedCalendar>>(9, {});
  account->createdAt = f.orDefault<DateTime>(10, DateTime());
  account->updatedAt = f.orDefault<DateTime>(11, DateTime());
  account->deletedAt = f.nullable<DateTime>(12);
  account->version = f.orDefault<int64_t>(13, 1);
  account->syncedAt = f.nullable<DateTime>(14);
  account->authorizationLostAt = f.nullable<DateTime>(15);
  return account;
}

void LinkedCalendarAccountAdapter::write(vurn::BinaryWriter& writer,
                                         const LinkedCalendarAccount& a) const {
  RecordWriter w(writer, 16);
  w.field(0, a.id);
  w.field(1, a.providerKind);
  w.field(2, a.displayName);
  w.field(3, a.accountLabel);
  w.field(4, a.oauthClientId);
  w.field(5, std::string());
  w.field(6, std::string());
  w.field(7, a.accessTokenExpiresAt);
  w.field(8, a.iCalendarUrl);
  w.field(9, a.calendars);
  w.field(10, a.createdAt);
  w.field(11, a.updatedAt);
  w.field(12, a.deletedAt);
  w.field(13, a.version);
  w.field(14, a.syncedAt);
  w.field(15, a.authorizationLostAt);
}

}  // namespace quorvel
