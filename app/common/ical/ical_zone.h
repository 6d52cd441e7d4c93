#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace date {
class time_zone;
}

namespace quorvel {

// A time zone a feed's date-times can be read in: a zone of the IANA database or one built from a
// feed's own VTIMEZONE rules. Instants and wall clocks are whole seconds since the epoch.
class IcalZone {
 public:
  explicit IcalZone(std::string name) : name_(std::move(name)) {}
  virtual ~IcalZone() = default;

  const std::string& name() const { return name_; }
  virtual int64_t offsetAt(int64_t utcSeconds) const = 0;
  // The instant of a wall-clock time. A time skipped by a change to daylight-saving time moves
  // forward by the length of the gap; one that occurs twice is the earlier instant.
  int64_t utcFromLocal(int64_t localSeconds) const;

 private:
  std::string name_;
};

class IcalDatabaseZone final : public IcalZone {
 public:
  explicit IcalDatabaseZone(const date::time_zone* zone);
  int64_t offsetAt(int64_t utcSeconds) const override;

 private:
  const date::time_zone* zone_;
};

struct IcalZoneDescriptor {
  int64_t offsetSeconds = 0;
  bool daylight = false;
  std::string abbreviation;
};

struct IcalZoneTransition {
  int64_t atSeconds = 0;
  size_t descriptor = 0;
};

class IcalRuleZone final : public IcalZone {
 public:
  // Transitions ascending with distinct instants; at least one descriptor.
  IcalRuleZone(std::string name, std::vector<IcalZoneTransition> transitions,
               std::vector<IcalZoneDescriptor> descriptors);
  int64_t offsetAt(int64_t utcSeconds) const override;
  const std::vector<IcalZoneTransition>& transitions() const { return transitions_; }
  const std::vector<IcalZoneDescriptor>& descriptors() const { return descriptors_; }

 private:
  std::vector<IcalZoneTransition> transitions_;
  std::vector<IcalZoneDescriptor> descriptors_;
  size_t initial_ = 0;  // in force before the first transition: the first standard-time one
};

// A date-time of a feed in one of three kinds: in a zone (wall-clock fields in that zone), in UTC,
// or floating (wall-clock fields of the device). Recurrences build every derived time in the kind
// of their start.
struct IcalTime {
  enum class Kind { kZoned, kUtc, kFloating };
  int64_t seconds = 0;  // the instant
  Kind kind = Kind::kUtc;
  const IcalZone* zone = nullptr;  // for kZoned

  // Offset of the wall clock from UTC at this instant.
  int64_t offset() const { return offsetAt(seconds); }
  int64_t offsetAt(int64_t utcSeconds) const;
  // The instant of wall-clock seconds in this kind.
  int64_t instantOf(int64_t localSeconds) const;
  IcalTime withSeconds(int64_t instant) const { return IcalTime{instant, kind, zone}; }
};

}  // namespace quorvel
