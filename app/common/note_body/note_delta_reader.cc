// Reading a delta from its JSON text.
#include "app/common/note_body/note_delta.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "app/common/note_body/note_plain_text.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf8.h"

namespace quorvel {

// A strict JSON scanner over the body text. It decodes only what the model needs (texts, keys)
// and keeps everything else as spans of the input, which is what makes writing back byte-exact
// and reading a megabyte of body a matter of a few milliseconds.
class NoteDeltaReader {
 public:
  explicit NoteDeltaReader(std::string_view text)
      : text_(std::make_shared<const std::string>(text)), s_(*text_) {}
  // Reads `text` in place, for `readInsertedText` only: no operation keeps a view of it.
  NoteDeltaReader(std::string_view text, bool /*inPlace*/) : s_(text) {}

  // What `read` would accept, keeping only the texts of the text inserts; false where `read`
  // gives none.
  bool readInsertedText(std::string& out) {
    out.reserve(s_.size());
    skipSpace();
    if (!take('[')) return false;
    skipSpace();
    if (take(']')) return atEnd();
    while (true) {
      skipSpace();
      if (!readInsertedTextOf(out)) return false;
      skipSpace();
      if (take(']')) return atEnd();
      if (!take(',')) return false;
    }
  }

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

  bool atEnd() {
    skipSpace();
    return at_ == s_.size();
  }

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
    return readMembers([&](std::string_view key) {
      std::string name(key);
      const size_t start = at_;
      if (!skipValue(2)) return false;
      attributes.setRaw(name, std::string(s_.substr(start, at_ - start)));
      return true;
    });
  }

  static std::optional<uint64_t> countOf(std::string_view number) {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
  }

  // The members of the object whose '{' was just taken: `member(key)` reads each value (white
  // space before it skipped); false on a syntax error.
  template <class Member>
  bool readMembers(Member&& member) {
    skipSpace();
    if (take('}')) return true;
    while (true) {
      skipSpace();
      std::string_view key;
      if (!readKey(key)) return false;
      skipSpace();
      if (!take(':')) return false;
      skipSpace();
      if (!member(key)) return false;
      skipSpace();
      if (take('}')) return true;
      if (!take(',')) return false;
    }
  }

  bool readElement(std::vector<DeltaOp>& ops) {
    size_t start = at_;
    if (peek() != '{') return skipValue(1);
    ++at_;
    DeltaOp& op = ops.emplace_back();
    bool hasInsert = false, hasRetain = false, hasDelete = false, shapeOk = true;
    std::optional<uint64_t> retainCount, deleteCount;
    const bool read = readMembers([&](std::string_view key) {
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
      return true;
    });
    if (!read) return false;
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

  // One element as `readElement` reads it, its text appended to `out` when it is a text insert.
  bool readInsertedTextOf(std::string& out) {
    if (peek() != '{') return skipValue(1);
    ++at_;
    const size_t before = out.size();
    // Where this element's text starts in `out`, while its last "insert" is a text.
    std::optional<size_t> textAt;
    bool shapeOk = true;
    const bool read = readMembers([&](std::string_view key) {
      if (key == "insert") {
        // A later insert replaces an earlier one, as in `readElement`.
        out.resize(before);
        textAt.reset();
        if (peek() == '"') {
          textAt = before;
          if (!readString(&out)) return false;
        } else {
          // Once an insert of another kind was seen the element is skipped.
          if (peek() != '{') shapeOk = false;
          if (!skipValue(1)) return false;
        }
        return true;
      }
      return skipValue(1);
    });
    if (!read) return false;
    if (!textAt || !shapeOk) out.resize(before);
    return true;
  }

  // An embed object; notes its "_type" when that is a text.
  bool readEmbed(std::string& type) {
    ++at_;  // '{'
    return readMembers([&](std::string_view key) {
      if (key == "_type" && peek() == '"') {
        type.clear();
        return readString(&type);
      }
      return skipValue(2);
    });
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

std::optional<NoteDelta> NoteDelta::tryParse(std::string_view json) {
  return NoteDeltaReader(json).read();
}

std::string NoteDelta::insertedText(std::string_view json) {
  std::string text;
  if (!NoteDeltaReader(json, true).readInsertedText(text)) return {};
  return text;
}

void appendPlainTextFromNoteContentJson(std::string_view body, std::string& out) {
  const size_t before = out.size();
  if (!NoteDeltaReader(body, true).readInsertedText(out)) {
    out.resize(before);
    return;
  }
  // Trimmed in place: every body ends in a line break, and a copy per body is what a search of
  // thousands of notes would spend its time on.
  const std::string_view trimmed = trimUnicode(std::string_view(out).substr(before));
  const size_t start = static_cast<size_t>(trimmed.data() - out.data());
  out.resize(start + trimmed.size());
  out.erase(before, start - before);
}

NoteDelta NoteDelta::parse(std::string_view json) {
  auto delta = tryParse(json);
  return delta ? std::move(*delta) : NoteDelta();
}

}  // namespace quorvel
