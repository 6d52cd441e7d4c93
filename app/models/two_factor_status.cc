#include "app/models/two_factor_status.h"

#include <cmath>
#include <limits>

#include "app/common/text/utf8.h"

namespace quorvel {
namespace {

bool isTrueMember(const OrderedJson& json, const char* key) {
  auto found = json.find(key);
  return found != json.end() && found->is_boolean() && found->get<bool>();
}

// The whole part of a number, held to the range of int64 (a server sending 1e300 must not be
// undefined behaviour); 0 for anything that is not a number.
int64_t wholePart(const OrderedJson& value) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    return number > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (!value.is_number_float()) return 0;
  const double number = std::trunc(value.get<double>());
  if (std::isnan(number)) return 0;
  // 2^63 is exact as a double; anything at or beyond it does not fit.
  if (number >= 9223372036854775808.0) return kMax;
  if (number <= -9223372036854775808.0) return kMin;
  return static_cast<int64_t>(number);
}

}  // namespace

const TwoFactorStatus& TwoFactorStatus::disabled() {
  static const TwoFactorStatus kDisabled(false, std::nullopt, 0, false);
  return kDisabled;
}

TwoFactorStatus TwoFactorStatus::fromJson(const OrderedJson& json) {
  if (!json.is_object()) return disabled();
  std::optional<DateTime> confirmedAt;
  if (auto found = json.find("confirmed_at"); found != json.end() && found->is_string()) {
    if (auto parsed = DateTime::tryParse(found->get_ref<const std::string&>())) {
      confirmedAt = parsed->toLocal();
    }
  }
  int64_t recoveryCodes = 0;
  if (auto found = json.find("recovery_codes_remaining"); found != json.end()) {
    recoveryCodes = wholePart(*found);
  }
  return TwoFactorStatus(isTrueMember(json, "enabled"), confirmedAt, recoveryCodes,
                         isTrueMember(json, "prompt_due"));
}

TwoFactorStatus TwoFactorStatus::copyWith(std::optional<bool> promptDue,
                                          std::optional<int64_t> recoveryCodesRemaining) const {
  return TwoFactorStatus(enabled_, confirmedAt_,
                         recoveryCodesRemaining.value_or(recoveryCodesRemaining_),
                         promptDue.value_or(promptDue_));
}

std::string TwoFactorSetup::groupedSecret() const {
  // Positions count UTF-16 units; a blank never splits a surrogate pair but follows it instead.
  std::string grouped;
  grouped.reserve(secret_.size() + secret_.size() / 4);
  size_t units = 0;
  size_t nextBreak = 4;
  size_t at = 0;
  while (at < secret_.size()) {
    const size_t start = at;
    const char32_t codePoint = nextCodePoint(secret_, at);
    if (units >= nextBreak) {
      grouped.push_back(' ');
      nextBreak = (units / 4 + 1) * 4;
    }
    grouped.append(secret_, start, at - start);
    units += codePoint > 0xFFFF ? 2 : 1;
  }
  return grouped;
}

std::string_view twoFactorPromptAnswerName(TwoFactorPromptAnswer answer) {
  return answer == TwoFactorPromptAnswer::never ? "never" : "later";
}

}  // namespace quorvel
