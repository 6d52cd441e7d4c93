/*
 * Holds the operations of a delta in memory and writes them back as JSON. Attribute values and
 * embeds stay as JSON text and are parsed only when asked for, so writing mostly joins stored
 * strings. Output has two levels of reuse: a whole delta with its source returns that text, and
 * otherwise each operation still holding its own source is copied while the rest are built from
 * their fields. Code that changes an operation therefore has to drop its source first, or the old
 * text would be written.
 */
#include "app/common/note_body/note_delta.h"

#include <algorithm>
#include <cstring>

#include "app/common/text/utf16.h"
#include "app/common/text/utf8.h"

namespace quorvel {

// --- attributes ---

const std::string* DeltaAttributes::raw(std::string_view key) const {
  // The returned pointer goes into entries_, so adding or erasing an attribute can invalidate it.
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
  // The first character rules out values that are not strings without the cost of a parse.
  if (!value || value->empty() || (*value)[0] != '"') return std::nullopt;
  auto parsed = tryParseJson(*value);
  if (!parsed || !parsed->is_string()) return std::nullopt;
  return parsed->get<std::string>();
}

std::optional<int64_t> DeltaAttributes::integer(std::string_view key) const {
  const std::string* value = raw(key);
  if (!value) return std::nullopt;
  auto parsed = tryParseJson(*value);
  // A number written with a fraction, such as 2.0, does not count as an integer.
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
  // setRaw keeps keys unique, so equal sizes plus a match for each entry of `a` are enough. Values
  // compare as JSON text: 1 and 1.0 differ.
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
    // Written without escaping or checks, so whoever calls setRaw must pass one complete JSON
    // value.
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
  // Parses afresh on each call; embedType() answers the common question without that.
  return tryParseJson(embedJson_);
}

size_t DeltaOp::length() const {
  switch (kind_) {
    case DeltaOpKind::insertText:
      // A character outside the basic plane, such as U+1F600, counts as two although it is one
      // code point and four UTF-8 bytes.
      return utf16Length(text_);
    case DeltaOpKind::insertEmbed:
      return 1;
    default:
      return static_cast<size_t>(count_);
  }
}

void DeltaOp::setText(std::string text) {
  // Without this, appendJson would go on writing the text the operation was read from. The
  // attributes stay as they are.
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
  // The source text is left out, so an operation that was read can equal one that was built.
  // Embeds compare as JSON text, where spacing and key order matter.
  return a.kind_ == b.kind_ && a.text_ == b.text_ && a.embedJson_ == b.embedJson_ &&
         a.count_ == b.count_ && a.attributes_ == b.attributes_;
}

// --- delta ---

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
    // Only a guess for reserve: 48 leaves room for the wrapper and a few attributes, and the
    // string still grows if escapes or attributes need more.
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
  // Declared outside the branch because `text` becomes a view of it for the rest of the function.
  std::string repaired;
  if (!isValidUtf8(text)) {
    repaired = toValidUtf8(text);
    text = repaired;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t runStart = 0;
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  // Nonzero exactly when some byte of v is zero. XOR with a repeated character turns its matches
  // into zero bytes: 0x22 ^ 0x22 is 0, and 0 - 1 borrows into the high bit.
  auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  for (size_t i = 0; i < text.size(); ++i) {
    // Eight bytes at a time while none needs escaping.
    while (i + 8 <= text.size()) {
      uint64_t v;
      std::memcpy(&v, text.data() + i, 8);
      // The last test finds bytes below 0x20; ~v keeps bytes from 0x80 up, parts of longer UTF-8
      // characters, from counting.
      if (hasZero(v ^ (kOnes * '"')) | hasZero(v ^ (kOnes * '\\')) |
          ((v - kOnes * 0x20) & ~v & kHigh))
        break;
      i += 8;
    }
    if (i >= text.size()) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The block held a special byte, but perhaps not at i. Plain bytes stay in the pending run,
    // and the block test is tried again one byte further on.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the plain run before the escape in one go; the next run starts after the escaped
    // byte.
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
  // The run after the last escape, which is the whole text when nothing was escaped.
  out.append(text.substr(runStart));
  out.push_back('"');
}

}  // namespace quorvel
