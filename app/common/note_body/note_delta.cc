#include "app/common/note_body/note_delta.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "app/common/text/utf16.h"
#include "app/common/text/utf8.h"

namespace quorvel {

// A strict JSON scanner over the body text. It decodes only what the model needs (texts, keys)
// and keeps everything else as spans of the input, which is what makes writing back byte-exact
// and reading a megabyte of body a matter of a few milliseconds.
class NoteDeltaReader {
 public:
  explicit NoteDeltaReader(std::string_view text)
      : text_(std::make_shared<const std::string>(text)), s_(*text_) {}

  std::optional<NoteDelta> read() {
    NoteDelta delta;
    delta.ops_.reserve(std::min<size_t>(s_.size() / 48, 65536));
    skipSpace();
    if (!take('[')) return std::nullopt;
    skipSpace();
    if (!take(']')) {
      while (true) {
        skipSpace();
        if (!readElement(delta.ops_)) return std::nullopt;
        skipSpace();
        if (take(']')) break;
        if (!take(',')) return std::nullopt;
      }
    }
    skipSpace();
    if (at_ != s_.size()) return std::nullopt;
    delta.source_ = text_;
    return delta;
  }

 private:
  static constexpr int kMaxDepth = 256;

  bool take(char c) {
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  char peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  void skipSpace() {
    while (at_ < s_.size()) {
      char c = s_[at_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++at_;
    }
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool readHex4(unsigned& value) {
    if (at_ + 4 > s_.size()) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hexValue(s_[at_ + i]);
      if (h < 0) return false;
      value = value * 16 + static_cast<unsigned>(h);
    }
    at_ += 4;
    return true;
  }

  // Where the run of string bytes that need no decoding ends: at a quote, a backslash or a
  // control character. Eight bytes at a time while none of them is one.
  size_t plainRunEnd(size_t i, bool& ascii) const {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    uint64_t high = 0;
    const char* data = s_.data();
    while (i + 8 <= s_.size()) {
      uint64_t v;
      std::memcpy(&v, data + i, 8);
      uint64_t special = hasZero(v ^ (kOnes * '"')) | hasZero(v ^ (kOnes * '\\')) |
                         ((v - kOnes * 0x20) & ~v & kHigh);
      if (special) break;
      high |= v;
      i += 8;
    }
    if (high & kHigh) ascii = false;
    while (i < s_.size()) {
      unsigned char c = static_cast<unsigned char>(data[i]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c >= 0x80) ascii = false;
      ++i;
    }
    return i;
  }

  // A JSON string; decoded into `out` when given. Lone surrogates and ill-formed UTF-8 read as
  // U+FFFD rather than failing the whole body.
  bool readString(std::string* out) {
    if (!take('"')) return false;
    while (true) {
      size_t runStart = at_;
      bool ascii = true;
      at_ = plainRunEnd(at_, ascii);
      if (out) {
        std::string_view run = s_.substr(runStart, at_ - runStart);
        if (ascii || isValidUtf8(run)) {
          out->append(run);
        } else {
          out->append(toValidUtf8(run));
        }
      }
      if (at_ >= s_.size()) return false;
      char c = s_[at_++];
      if (c == '"') return true;
      if (c != '\\') return false;  // a raw control character
      if (at_ >= s_.size()) return false;
      char e = s_[at_++];
      char plain = 0;
      switch (e) {
        case '"':
          plain = '"';
          break;
        case '\\':
          plain = '\\';
          break;
        case '/':
          plain = '/';
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'u': {
          unsigned unit = 0;
          if (!readHex4(unit)) return false;
          char32_t cp = unit;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            size_t save = at_;
            unsigned low = 0;
            if (at_ + 1 < s_.size() && s_[at_] == '\\' && s_[at_ + 1] == 'u') {
              at_ += 2;
              if (!readHex4(low)) return false;
              if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
              } else {
                at_ = save;
                cp = kReplacementCharacter;
              }
            } else {
              cp = kReplacementCharacter;
            }
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = kReplacementCharacter;
          }
          if (out) appendUtf8(*out, cp);
          continue;
        }
        default:
          return false;
      }
      if (out) out->push_back(plain);
    }
  }

  bool readNumber(std::string_view* span) {
    size_t start = at_;
    take('-');
    if (take('0')) {
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++at_;
    } else {
      return false;
    }
    if (take('.')) {
      if (!(peek() >= '0' && peek() <= '9')) return false;
      while (peek() >= '0' && peek() <= '9') ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!(peek() >= '0' && peek() <= '9')) return false;
      while (peek() >= '0' && peek() <= '9') ++at_;
    }
    if (span) *span = s_.substr(start, at_ - start);
    return true;
  }

  bool readLiteral(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool skipValue(int depth) {
    if (depth > kMaxDepth) return false;
    skipSpace();
    switch (peek()) {
      case '"':
        return readString(nullptr);
      case '{': {
        ++at_;
        skipSpace();
        if (take('}')) return true;
        while (true) {
          skipSpace();
          if (!readString(nullptr)) return false;
          skipSpace();
          if (!take(':')) return false;
          if (!skipValue(depth + 1)) return false;
          skipSpace();
          if (take('}')) return true;
          if (!take(',')) return false;
        }
      }
      case '[': {
        ++at_;
        skipSpace();
        if (take(']')) return true;
        while (true) {
          if (!skipValue(depth + 1)) return false;
          skipSpace();
          if (take(']')) return true;
          if (!take(',')) return false;
        }
      }
      case 't':
        return readLiteral("true");
      case 'f':
        return readLiteral("false");
      case 'n':
        return readLiteral("null");
      default:
        return readNumber(nullptr);
    }
  }

  // The attributes object; false on a syntax error. `valid` tells whether it was an object.
  bool readAttributes(DeltaAttributes& attributes, bool& valid) {
    skipSpace();
    if (peek() != '{') {
      valid = false;
      return skipValue(1);
    }
    valid = true;
    ++at_;
    skipSpace();
    if (take('}')) return true;
    while (true) {
      skipSpace();
      std::string_view key;
      if (!readKey(key)) return false;
      std::string name(key);
      skipSpace();
      if (!take(':')) return false;
      skipSpace();
      size_t start = at_;
      if (!skipValue(2)) return false;
      attributes.setRaw(name, std::string(s_.substr(start, at_ - start)));
      skipSpace();
      if (take('}')) return true;
      if (!take(',')) return false;
    }
  }

  static std::optional<uint64_t> countOf(std::string_view number) {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
  }

  bool readElement(std::vector<DeltaOp>& ops) {
    size_t start = at_;
    if (peek() != '{') return skipValue(1);
    ++at_;
    DeltaOp& op = ops.emplace_back();
    bool hasInsert = false, hasRetain = false, hasDelete = false, shapeOk = true;
    std::optional<uint64_t> retainCount, deleteCount;
    skipSpace();
    if (!take('}')) {
      while (true) {
        skipSpace();
        std::string_view key;
        if (!readKey(key)) return false;
        skipSpace();
        if (!take(':')) return false;
        skipSpace();
        if (key == "insert") {
          hasInsert = true;
          op.text_.clear();
          op.embedJson_.clear();
          op.embedType_.clear();
          if (peek() == '"') {
            op.kind_ = DeltaOpKind::insertText;
            if (!readString(&op.text_)) return false;
          } else if (peek() == '{') {
            op.kind_ = DeltaOpKind::insertEmbed;
            size_t embedStart = at_;
            if (!readEmbed(op.embedType_)) return false;
            op.embedJson_ = std::string(s_.substr(embedStart, at_ - embedStart));
          } else {
            shapeOk = false;
            if (!skipValue(1)) return false;
          }
        } else if (key == "attributes") {
          op.attributes_ = {};
          bool valid = true;
          if (!readAttributes(op.attributes_, valid)) return false;
          if (!valid) op.attributes_ = {};
        } else if (key == "retain" || key == "delete") {
          std::string_view number;
          std::optional<uint64_t> count;
          if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
            if (!readNumber(&number)) return false;
            count = countOf(number);
          } else if (!skipValue(1)) {
            return false;
          }
          if (key == "retain") {
            hasRetain = true;
            retainCount = count;
          } else {
            hasDelete = true;
            deleteCount = count;
          }
        } else if (!skipValue(1)) {
          return false;
        }
        skipSpace();
        if (take('}')) break;
        if (!take(',')) return false;
      }
    }
    if (hasInsert) {
      if (!shapeOk) {
        ops.pop_back();
        return true;
      }
    } else if (hasRetain && retainCount) {
      op.kind_ = DeltaOpKind::retain;
      op.count_ = *retainCount;
    } else if (hasDelete && deleteCount) {
      op.kind_ = DeltaOpKind::remove;
      op.count_ = *deleteCount;
      op.attributes_ = {};
    } else {
      ops.pop_back();
      return true;  // not an operation: skipped
    }
    op.sourceText_ = text_;
    op.sourceStart_ = start;
    op.sourceLength_ = at_ - start;
    return true;
  }

  // An embed object; notes its "_type" when that is a text.
  bool readEmbed(std::string& type) {
    ++at_;  // '{'
    skipSpace();
    if (take('}')) return true;
    while (true) {
      skipSpace();
      std::string_view key;
      if (!readKey(key)) return false;
      std::string name(key);
      skipSpace();
      if (!take(':')) return false;
      skipSpace();
      if (name == "_type" && peek() == '"') {
        type.clear();
        if (!readString(&type)) return false;
      } else if (!skipValue(2)) {
        return false;
      }
      skipSpace();
      if (take('}')) return true;
      if (!take(',')) return false;
    }
  }

  // An object key; undecoded when it holds no escapes (the usual case).
  bool readKey(std::string_view& key) {
    if (peek() != '"') return false;
    size_t start = at_ + 1;
    size_t i = start;
    while (i < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++i;
    }
    if (i < s_.size() && s_[i] == '"') {
      key = s_.substr(start, i - start);
      at_ = i + 1;
      return true;
    }
    keyBuffer_.clear();
    if (!readString(&keyBuffer_)) return false;
    key = keyBuffer_;
    return true;
  }

  std::shared_ptr<const std::string> text_;
  std::string_view s_;
  size_t at_ = 0;
  std::string keyBuffer_;
};

// --- attributes ---

const std::string* DeltaAttributes::raw(std::string_view key) const {
  for (const Entry& e : entries_) {
    if (e.key == key) return &e.rawValue;
  }
  return nullptr;
}

bool DeltaAttributes::isTrue(std::string_view key) const {
  const std::string* value = raw(key);
  return value && *value == "true";
}

std::optional<std::string> DeltaAttributes::text(std::string_view key) const {
  const std::string* value = raw(key);
  if (!value || value->empty() || (*value)[0] != '"') return std::nullopt;
  auto parsed = tryParseJson(*value);
  if (!parsed || !parsed->is_string()) return std::nullopt;
  return parsed->get<std::string>();
}

std::optional<int64_t> DeltaAttributes::integer(std::string_view key) const {
  const std::string* value = raw(key);
  if (!value) return std::nullopt;
  auto parsed = tryParseJson(*value);
  if (!parsed || !parsed->is_number_integer()) return std::nullopt;
  return parsed->get<int64_t>();
}

void DeltaAttributes::setRaw(std::string_view key, std::string rawValue) {
  for (Entry& e : entries_) {
    if (e.key == key) {
      e.rawValue = std::move(rawValue);
      return;
    }
  }
  entries_.push_back({std::string(key), std::move(rawValue)});
}

void DeltaAttributes::setBool(std::string_view key, bool value) {
  setRaw(key, value ? "true" : "false");
}

void DeltaAttributes::setText(std::string_view key, std::string_view value) {
  std::string raw;
  appendJsonString(raw, value);
  setRaw(key, std::move(raw));
}

void DeltaAttributes::setInteger(std::string_view key, int64_t value) {
  setRaw(key, std::to_string(value));
}

void DeltaAttributes::erase(std::string_view key) {
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
}

bool operator==(const DeltaAttributes& a, const DeltaAttributes& b) {
  if (a.entries_.size() != b.entries_.size()) return false;
  return std::all_of(a.entries_.begin(), a.entries_.end(), [&](const DeltaAttributes::Entry& e) {
    const std::string* other = b.raw(e.key);
    return other && *other == e.rawValue;
  });
}

void DeltaAttributes::appendJson(std::string& out) const {
  out.push_back('{');
  bool first = true;
  for (const Entry& e : entries_) {
    if (!first) out.push_back(',');
    first = false;
    appendJsonString(out, e.key);
    out.push_back(':');
    out.append(e.rawValue);
  }
  out.push_back('}');
}

// --- operations ---

DeltaOp DeltaOp::text(std::string text, DeltaAttributes attributes) {
  DeltaOp op;
  op.kind_ = DeltaOpKind::insertText;
  op.text_ = std::move(text);
  op.attributes_ = std::move(attributes);
  return op;
}

DeltaOp DeltaOp::embed(const OrderedJson& embed, DeltaAttributes attributes) {
  DeltaOp op;
  op.kind_ = DeltaOpKind::insertEmbed;
  op.embedJson_ = dumpJson(embed);
  auto type = embed.find("_type");
  if (type != embed.end() && type->is_string()) op.embedType_ = type->get<std::string>();
  op.attributes_ = std::move(attributes);
  return op;
}

DeltaOp DeltaOp::retain(uint64_t count, DeltaAttributes attributes) {
  DeltaOp op;
  op.kind_ = DeltaOpKind::retain;
  op.count_ = count;
  op.attributes_ = std::move(attributes);
  return op;
}

DeltaOp DeltaOp::remove(uint64_t count) {
  DeltaOp op;
  op.kind_ = DeltaOpKind::remove;
  op.count_ = count;
  return op;
}

std::optional<OrderedJson> DeltaOp::embed() const {
  if (kind_ != DeltaOpKind::insertEmbed) return std::nullopt;
  return tryParseJson(embedJson_);
}

size_t DeltaOp::length() const {
  switch (kind_) {
    case DeltaOpKind::insertText:
      return utf16Length(text_);
    case DeltaOpKind::insertEmbed:
      return 1;
    default:
      return static_cast<size_t>(count_);
  }
}

void DeltaOp::setText(std::string text) {
  sourceText_.reset();
  kind_ = DeltaOpKind::insertText;
  embedJson_.clear();
  embedType_.clear();
  text_ = std::move(text);
}

void DeltaOp::appendJson(std::string& out) const {
  if (sourceText_) {
    out.append(source());
    return;
  }
  switch (kind_) {
    case DeltaOpKind::insertText:
      out.append(R"({"insert":)");
      appendJsonString(out, text_);
      break;
    case DeltaOpKind::insertEmbed:
      out.append(R"({"insert":)");
      out.append(embedJson_);
      break;
    case DeltaOpKind::retain:
      out.append(R"({"retain":)");
      out.append(std::to_string(count_));
      break;
    case DeltaOpKind::remove:
      out.append(R"({"delete":)");
      out.append(std::to_string(count_));
      break;
  }
  if (!attributes_.empty() && kind_ != DeltaOpKind::remove) {
    out.append(R"(,"attributes":)");
    attributes_.appendJson(out);
  }
  out.push_back('}');
}

bool operator==(const DeltaOp& a, const DeltaOp& b) {
  return a.kind_ == b.kind_ && a.text_ == b.text_ && a.embedJson_ == b.embedJson_ &&
         a.count_ == b.count_ && a.attributes_ == b.attributes_;
}

// --- delta ---

std::optional<NoteDelta> NoteDelta::tryParse(std::string_view json) {
  return NoteDeltaReader(json).read();
}

NoteDelta NoteDelta::parse(std::string_view json) {
  auto delta = tryParse(json);
  return delta ? std::move(*delta) : NoteDelta();
}

size_t NoteDelta::length() const {
  size_t total = 0;
  for (const DeltaOp& op : ops_) total += op.length();
  return total;
}

std::string NoteDelta::toJson() const {
  // mutableOps() clears the source: an unchanged delta is the text it was read from.
  if (source_) return *source_;
  std::string out;
  size_t estimate = 2;
  for (const DeltaOp& op : ops_) {
    estimate += op.source().empty() ? op.text().size() + op.embedJson().size() + 48
                                    : op.source().size() + 1;
  }
  out.reserve(estimate);
  out.push_back('[');
  bool first = true;
  for (const DeltaOp& op : ops_) {
    if (!first) out.push_back(',');
    first = false;
    op.appendJson(out);
  }
  out.push_back(']');
  return out;
}

// --- JSON strings ---

void appendJsonString(std::string& out, std::string_view text) {
  std::string repaired;
  if (!isValidUtf8(text)) {
    repaired = toValidUtf8(text);
    text = repaired;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t runStart = 0;
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  for (size_t i = 0; i < text.size(); ++i) {
    // Eight bytes at a time while none needs escaping.
    while (i + 8 <= text.size()) {
      uint64_t v;
      std::memcpy(&v, text.data() + i, 8);
      if (hasZero(v ^ (kOnes * '"')) | hasZero(v ^ (kOnes * '\\')) |
          ((v - kOnes * 0x20) & ~v & kHigh))
        break;
      i += 8;
    }
    if (i >= text.size()) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(runStart, i - runStart));
    runStart = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(runStart));
  out.push_back('"');
}

}  // namespace quorvel
