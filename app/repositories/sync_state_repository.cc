#include "app/repositories/sync_state_repository.h"

#include <vector>

#include "app/common/text/unicode_text.h"
#include "app/common/text/utf8.h"
#include "app/models/sync_values.h"

namespace quorvel {

namespace {

bool isUnreserved(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

// Percent-encodes every byte but the unreserved ASCII characters, so the user part never holds
// ":".
std::string encodeUriComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// None for a malformed escape or bytes that are not UTF-8.
std::optional<std::string> decodeUriComponent(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

std::string userKey(std::string_view email) {
  return encodeUriComponent(toLowerCase(trimUnicode(email)));
}

std::string stateKey(std::string_view prefix, std::string_view module, std::string_view email) {
  std::string key(prefix);
  key += ':';
  key += userKey(email);
  key += ':';
  key += module;
  return key;
}

std::vector<std::string_view> splitAtColons(std::string_view key) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t colon = key.find(':', start);
    if (colon == std::string_view::npos) {
      parts.push_back(key.substr(start));
      return parts;
    }
    parts.push_back(key.substr(start, colon - start));
    start = colon + 1;
  }
}

}  // namespace

std::string SyncStateRepository::cursorKey(std::string_view module, std::string_view email) {
  return stateKey(kCursorPrefix, module, email);
}

std::string SyncStateRepository::fullResyncKey(std::string_view module, std::string_view email) {
  return stateKey(kFullResyncPrefix, module, email);
}

std::optional<DateTime> SyncStateRepository::readTime(const std::string& key) const {
  auto text = store().getString(key);
  if (!text) return std::nullopt;
  return parseNullableDateTime(OrderedJson(*text));
}

std::optional<DateTime> SyncStateRepository::readCursor(std::string_view module,
                                                        std::string_view email) const {
  return readTime(cursorKey(module, email));
}

void SyncStateRepository::writeCursor(const DateTime& cursor, std::string_view module,
                                      std::string_view email) {
  store().setString(cursorKey(module, email), *toIsoString(cursor));
}

std::optional<DateTime> SyncStateRepository::readLastFullResync(std::string_view module,
                                                                std::string_view email) const {
  return readTime(fullResyncKey(module, email));
}

void SyncStateRepository::writeLastFullResync(std::string_view module, const DateTime& time,
                                              std::string_view email) {
  store().setString(fullResyncKey(module, email), *toIsoString(time));
}

std::set<std::string> SyncStateRepository::accountsIn(const std::set<std::string>& keys) {
  std::set<std::string> emails;
  for (const std::string& key : keys) {
    auto parts = splitAtColons(key);
    if (parts.size() != 3 || (parts[0] != kCursorPrefix && parts[0] != kFullResyncPrefix)) {
      continue;
    }
    auto decoded = decodeUriComponent(parts[1]);
    if (!decoded) continue;
    std::string email = toLowerCase(trimUnicode(*decoded));
    if (!email.empty()) emails.insert(std::move(email));
  }
  return emails;
}

}  // namespace quorvel
