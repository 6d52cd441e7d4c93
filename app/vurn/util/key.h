#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel::vurn {

// A box key: an integer or a UTF-8 string. Integer keys sort before string keys; strings sort by
// UTF-16 code units. Only 0 to 4294967295 and strings of at most 255 UTF-8 bytes can be stored.
class Key {
 public:
  Key() : value_(int64_t{0}) {}
  template <typename T>
  requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)Key(T value)
      : value_(static_cast<int64_t>(value)) {}
  Key(std::string value) : value_(std::move(value)) {}
  Key(std::string_view value) : value_(std::string(value)) {}
  Key(const char* value) : value_(std::string(value)) {}

  bool isInt() const { return std::holds_alternative<int64_t>(value_); }
  bool isString() const { return !isInt(); }
  int64_t asInt() const { return std::get<int64_t>(value_); }
  const std::string& asString() const { return std::get<std::string>(value_); }

  // The key as text, as diagnostics and error messages show it.
  std::string toString() const { return isInt() ? std::to_string(asInt()) : asString(); }

  friend bool operator==(const Key&, const Key&) = default;
  friend bool operator<(const Key& a, const Key& b) { return compareKeys(a, b) < 0; }

  // -1, 0 or 1 in the store's one key order.
  static int compareKeys(const Key& a, const Key& b);

  size_t hash() const;

 private:
  std::variant<int64_t, std::string> value_;
};

}  // namespace quorvel::vurn

template <>
struct std::hash<quorvel::vurn::Key> {
  size_t operator()(const quorvel::vurn::Key& key) const { return key.hash(); }
};
