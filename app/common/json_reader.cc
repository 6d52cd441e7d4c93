/*
 * Reads JSON in one forward pass over a text view, letting the caller pull out members, elements,
 * numbers or whole trees. The cursor at_ is shared by all readers, and first_ holds one flag per
 * open container to tell whether a comma is due. After beginObject or beginArray, the caller loops
 * on nextKey or nextElement and must consume one value per round. Errors leave through fail as
 * JsonReadError, which trySplitJsonObject turns into an empty result. Returned tokens are views
 * into the text, so it must outlive them.
 */
#include "app/common/json_reader.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "app/common/text/ascii_text.h"
#include "app/common/text/utf8.h"

namespace quorvel {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The fast conversion must consume the whole token. The fallback copies it because strtod needs a
// terminated string: "1e999" becomes infinity and "1e-999" becomes 0.
double floatOf(std::string_view token) {
  double value = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error == std::errc() && end == token.data() + token.size()) return value;
  // Past the range of a double: infinity or (nearly) zero, as the C library reads it.
  return g_ascii_strtod(std::string(token).c_str(), nullptr);
}

// Empty when the token does not fit T, which lets callers fall back to a double:
// 18446744073709551616 is one too many for uint64_t.
template <typename T>
std::optional<T> wholeOf(std::string_view token) {
  T value = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

}  // namespace

JsonReader::JsonReader(std::string_view text) : text_(text) {
  // A byte-order mark may open the text.
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
}

// Always throws; callers carry on after a check as if it had passed, so this must not return.
void JsonReader::fail(const char* what) const {
  throw JsonReadError(std::string("JSON: ") + what + " at byte " + std::to_string(at_));
}

void JsonReader::skipWhiteSpace() {
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
    ++at_;
  }
}

// Gives '\0' at the end of the text, but also for a real NUL byte there; expectEnd compares at_
// with the size to tell them apart.
char JsonReader::peek() {
  skipWhiteSpace();
  return at_ < text_.size() ? text_[at_] : '\0';
}

void JsonReader::enter() {
  if (++depth_ > kMaxJsonDepth) fail("nested too deeply");
}

void JsonReader::open(char bracket, const char* expected) {
  if (peek() != bracket) fail(expected);
  ++at_;
  enter();
  first_.push_back(true);
}

// Steps to the next member or closes the container. In "[1,2]" the first call clears the flag, the
// second takes the comma and the third takes the bracket. "[1,]" returns true after the comma, and
// the value reader then fails on the bracket.
bool JsonReader::nextMember(char closer, const char* expected) {
  const char c = peek();
  if (c == closer) {
    ++at_;
    leave();
    first_.pop_back();
    return false;
  }
  if (!first_.back()) {
    if (c != ',') fail(expected);
    ++at_;
  }
  first_.back() = false;
  return true;
}

void JsonReader::beginObject() { open('{', "expected an object"); }

// Leaves the cursor just after the colon, so the value must be read or skipped before the next
// call. A trailing comma fails here, because a key must follow it.
bool JsonReader::nextKey(std::string& key) {
  if (!nextMember('}', "expected ',' or '}'")) return false;
  if (peek() != '"') fail("expected a key");
  key = readString();
  if (peek() != ':') fail("expected ':'");
  ++at_;
  return true;
}

void JsonReader::beginArray() { open('[', "expected an array"); }

bool JsonReader::nextElement() { return nextMember(']', "expected ',' or ']'"); }

// The caller has already checked for the opening quote, which is stepped over unseen. Plain runs
// are appended in one go, and the loop stops only for a quote, a backslash, a control character or
// the end.
std::string JsonReader::readString() {
  // At the opening quote.
  ++at_;
  std::string out;
  while (true) {
    const size_t runStart = at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++at_;
    }
    out.append(text_.data() + runStart, at_ - runStart);
    if (at_ >= text_.size()) fail("unterminated string");
    const char c = text_[at_++];
    if (c == '"') return out;
    if (c != '\\') fail("control character in a string");
    if (at_ >= text_.size()) fail("unterminated string");
    switch (text_[at_++]) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        auto unit = [this]() -> uint32_t {
          // Checked before the digits are read, since the loop below indexes without a bounds
          // test.
          if (at_ + 4 > text_.size()) fail("short \\u escape");
          uint32_t value = 0;
          for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(text_[at_++]);
            if (digit < 0) fail("bad \\u escape");
            value = value * 16 + static_cast<uint32_t>(digit);
          }
          return value;
        };
        uint32_t code = unit();
        if (code >= 0xDC00 && code <= 0xDFFF) fail("lone low surrogate");
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (text_.substr(at_, 2) != "\\u") fail("lone high surrogate");
          at_ += 2;
          const uint32_t low = unit();
          if (low < 0xDC00 || low > 0xDFFF) fail("lone high surrogate");
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, static_cast<char32_t>(code));
        break;
      }
      default:
        fail("bad escape");
    }
  }
}

// Expects the cursor on the token's first character and leaves it just past the last. isFloat is
// set by a fraction or an exponent, so "1e2" counts as a float although its value is whole.
std::string_view JsonReader::numberToken(bool& isFloat) {
  const size_t start = at_;
  // Told by the scan: searching each token for these characters again was a third of reading a
  // reply of points.
  bool fraction = false;
  bool exponent = false;
  auto digits = [this] {
    const size_t from = at_;
    while (at_ < text_.size() && isAsciiDigit(text_[at_])) ++at_;
    return at_ > from;
  };
  if (at_ < text_.size() && text_[at_] == '-') ++at_;
  // A leading zero ends the whole part. "01" yields the token "0", and the leftover 1 is refused
  // by whatever checks for a comma, a closer or the end.
  if (at_ < text_.size() && text_[at_] == '0') {
    ++at_;
  } else if (!digits()) {
    fail("bad number");
  }
  if (at_ < text_.size() && text_[at_] == '.') {
    ++at_;
    fraction = true;
    if (!digits()) fail("bad number");
  }
  if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
    ++at_;
    exponent = true;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
    if (!digits()) fail("bad number");
  }
  const std::string_view token = text_.substr(start, at_ - start);
  // The tree parser refuses a number past the range of a double; only an exponent or some three
  // hundred digits reach it.
  if ((token.size() > 300 || exponent) && !std::isfinite(floatOf(token))) {
    fail("number out of range");
  }
  isFloat = fraction || exponent;
  return token;
}

// For example, 5 becomes unsigned, -5 signed and 5.0 a double.
OrderedJson JsonReader::numberValue(std::string_view token, bool isFloat) const {
  // As the tree parser types them: negative whole numbers signed, others unsigned, and a whole
  // number out of range as a double.
  if (!isFloat) {
    if (token.front() == '-') {
      if (auto value = wholeOf<int64_t>(token)) return OrderedJson(*value);
    } else if (auto value = wholeOf<uint64_t>(token)) {
      return OrderedJson(*value);
    }
  }
  return OrderedJson(floatOf(token));
}

// When no number follows, only white space has been consumed, so the caller can still read or skip
// the value. Whole numbers pass through the same integer types as in numberValue before they
// become doubles.
std::optional<double> JsonReader::readNumberIfAny() {
  const char c = peek();
  if (c != '-' && !isAsciiDigit(c)) return std::nullopt;
  bool isFloat = false;
  const std::string_view token = numberToken(isFloat);
  if (!isFloat) {
    if (token.front() == '-') {
      if (auto value = wholeOf<int64_t>(token)) return static_cast<double>(*value);
    } else if (auto value = wholeOf<uint64_t>(token)) {
      return static_cast<double>(*value);
    }
  }
  return floatOf(token);
}

// A quick path for an object of exactly these two number members, in this order and without inner
// white space. {"x":1,"y":2} matches x and y, while a space after a colon gives up. A malformed
// number still throws.
std::optional<std::pair<double, double>> JsonReader::readNumberPairIfAny(std::string_view first,
                                                                         std::string_view second) {
  if (peek() != '{') return std::nullopt;
  const size_t start = at_;
  // A key is matched as written: one with an escape takes the member-by-member road.
  auto take = [this](char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  };
  auto key = [&](std::string_view name) {
    if (!take('"') || text_.compare(at_, name.size(), name) != 0) return false;
    at_ += name.size();
    return take('"') && take(':');
  };
  auto number = [this]() -> std::optional<double> {
    // Tested before the call because readNumberIfAny would skip white space, which this path does
    // not accept.
    if (at_ >= text_.size() || (text_[at_] != '-' && !isAsciiDigit(text_[at_]))) {
      return std::nullopt;
    }
    return readNumberIfAny();
  };
  ++at_;
  std::optional<double> x;
  std::optional<double> y;
  if (key(first) && (x = number()) && take(',') && key(second) && (y = number()) && take('}')) {
    return std::make_pair(*x, *y);
  }
  // Rewinding the cursor is enough: this path skips beginObject, so depth_ and first_ are
  // unchanged.
  at_ = start;
  return std::nullopt;
}

void JsonReader::literal(std::string_view word) {
  // Matches just the word's length; in "truex" the x is left for the next check to refuse.
  if (text_.substr(at_, word.size()) != word) fail("bad literal");
  at_ += word.size();
}

// Recurses once per nested container. The limit in enter bounds the recursion, because beginObject
// and beginArray throw before a deeper level is read.
OrderedJson JsonReader::readValue() {
  switch (peek()) {
    case '{': {
      beginObject();
      OrderedJson object = OrderedJson::object();
      std::string key;
      // A repeated key keeps its first place and takes the later value, as in the tree parser.
      while (nextKey(key)) {
        OrderedJson value = readValue();
        object[key] = std::move(value);
      }
      return object;
    }
    case '[': {
      beginArray();
      OrderedJson array = OrderedJson::array();
      while (nextElement()) array.push_back(readValue());
      return array;
    }
    case '"':
      return OrderedJson(readString());
    case 't':
      literal("true");
      return OrderedJson(true);
    case 'f':
      literal("false");
      return OrderedJson(false);
    case 'n':
      literal("null");
      return OrderedJson();
    default:
      // The end of the text arrives here as '\0' and fails like any other unexpected character.
      if (peek() == '-' || isAsciiDigit(peek())) {
        bool isFloat = false;
        const std::string_view token = numberToken(isFloat);
        return numberValue(token, isFloat);
      }
      fail("expected a value");
  }
}

std::string_view JsonReader::skipValue() {
  const char c = peek();
  // Taken after peek, so the returned view starts at the value and not at the white space before
  // it.
  const size_t start = at_;
  switch (c) {
    case '{': {
      beginObject();
      std::string key;
      while (nextKey(key)) skipValue();
      break;
    }
    case '[':
      beginArray();
      while (nextElement()) skipValue();
      break;
    case '"':
      // The decoded text is dropped, but decoding still checks the escapes, so a skipped value is
      // held to the same syntax as a read one.
      readString();
      break;
    case 't':
      literal("true");
      break;
    case 'f':
      literal("false");
      break;
    case 'n':
      literal("null");
      break;
    default:
      if (c != '-' && !isAsciiDigit(c)) fail("expected a value");
      bool isFloat = false;
      numberToken(isFloat);
  }
  return text_.substr(start, at_ - start);
}

void JsonReader::expectEnd() {
  if (peek() != '\0' || at_ < text_.size()) fail("text after the value");
}

// Splits an object into a tree and, for the listed keys that hold arrays, the source text of their
// elements. A top-level value of another kind goes into the tree whole. The text pointer must not
// be null.
std::optional<SplitJsonObject> trySplitJsonObject(std::shared_ptr<const std::string> text,
                                                  const std::vector<std::string>& keptAsText) {
  try {
    JsonReader in(*text);
    SplitJsonObject split;
    if (in.peek() != '{') {
      split.tree = in.readValue();
      in.expectEnd();
      return split;
    }
    in.beginObject();
    std::string key;
    while (in.nextKey(key)) {
      // Being listed is not enough: a listed key whose value is not an array is parsed into the
      // tree.
      const bool keep = std::find(keptAsText.begin(), keptAsText.end(), key) != keptAsText.end();
      // A repeated member replaces the earlier one, whatever either holds.
      if (keep && in.peek() == '[') {
        // The element views point into *text, so the shared pointer is stored with them.
        JsonArrayText array{text, {}};
        in.beginArray();
        while (in.nextElement()) array.elements.push_back(in.skipValue());
        split.tree.erase(key);
        split.arrays.insert_or_assign(key, std::move(array));
      } else {
        OrderedJson value = in.readValue();
        // Keeps a key in one place at a time: with "a" listed, {"a":[1],"a":2} ends with 2 in the
        // tree and no array for "a".
        split.arrays.erase(key);
        split.tree[key] = std::move(value);
      }
    }
    in.expectEnd();
    return split;
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

}  // namespace quorvel
