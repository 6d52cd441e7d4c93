/*
 * Keeps two instants for each pair of account and module in a string store: a sync cursor and the
 * time of the last full resync. Both live under keys of the form prefix:user:module, built by
 * stateKey from a normalised and encoded email, so different spellings of one address meet on one
 * key. accountsIn runs the other way and recovers the emails from such keys, so it must change
 * together with stateKey.
 */
#include "app/repositories/sync_state_repository.h"

#include <vector>

#include "app/common/text/byte_text.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf8.h"
#include "app/models/sync_values.h"

namespace quorvel {

namespace {

// Percent-encodes every byte but the unreserved ASCII characters, so the user part never holds
// ":".
std::string encodeUriComponent(std::string_view text) { return percentEncoded(text, "-_.!~*'()"); }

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
    // Both digits must lie inside the text: "%4" ends too early and gives none, while "%41" gives
    // 4 * 16 + 1 = 65, an "A".
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // Checked only at the end, because one character can span several escapes: "%C3%A9" is valid
  // UTF-8 only once both bytes are there.
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

std::string userKey(std::string_view email) {
  return encodeUriComponent(toLowerCase(trimUnicode(email)));
}

// The module is appended unencoded, so it must hold no ":"; a key with one would split into more
// than three parts and be passed over by accountsIn.
std::string stateKey(std::string_view prefix, std::string_view module, std::string_view email) {
  std::string key(prefix);
  key += ':';
  key += userKey(email);
  key += ':';
  key += module;
  return key;
}

// Keeps empty parts, so "a::b" gives three, and a text without a colon gives itself. The parts are
// views into `key` and must not outlive it.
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
  // A stored text that cannot be read as a time gives none, the same as a key never written.
  return parseNullableDateTime(OrderedJson(*text));
}

Task<std::optional<DateTime>> SyncStateRepository::readCursor(std::string module,
                                                              std::string email) const {
  co_return readTime(cursorKey(module, email));
}

Task<void> SyncStateRepository::writeCursor(DateTime cursor, std::string module,
                                            std::string email) {
  store().setString(cursorKey(module, email), *toIsoString(cursor));
  co_return;
}

Task<std::optional<DateTime>> SyncStateRepository::readLastFullResync(std::string module,
                                                                      std::string email) const {
  co_return readTime(fullResyncKey(module, email));
}

Task<void> SyncStateRepository::writeLastFullResync(std::string module, DateTime time,
                                                    std::string email) {
  store().setString(fullResyncKey(module, email), *toIsoString(time));
  co_return;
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
    // Normalised again after decoding, so keys that differ only in letter case or outer spaces
    // yield one account, as do an account's keys for several modules.
    std::string email = toLowerCase(trimUnicode(*decoded));
    if (!email.empty()) emails.insert(std::move(email));
  }
  return emails;
}

}  // namespace quorvel
