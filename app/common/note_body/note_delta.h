#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/json.h"

namespace quorvel {

// One line of text with nothing on it: the body of a new note.
inline constexpr std::string_view kEmptyNoteBody = R"([{"insert":"\n"}])";

// The attributes of one operation, in the order they were read or set. Values are kept as their
// JSON text, so attributes this build does not know survive a read and write unchanged.
class DeltaAttributes {
 public:
  struct Entry {
    std::string key;
    std::string rawValue;  // one JSON value, e.g. `true`, `"ul"`, `2`
  };

  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }

  bool has(std::string_view key) const { return raw(key) != nullptr; }
  const std::string* raw(std::string_view key) const;
  // True only for the JSON literal true.
  bool isTrue(std::string_view key) const;
  std::optional<std::string> text(std::string_view key) const;
  std::optional<int64_t> integer(std::string_view key) const;

  // Replaces the value in place when the key is present, else appends it.
  void setRaw(std::string_view key, std::string rawValue);
  void setBool(std::string_view key, bool value);
  void setText(std::string_view key, std::string_view value);
  void setInteger(std::string_view key, int64_t value);
  void erase(std::string_view key);

  // The same keys with the same values, in any order.
  friend bool operator==(const DeltaAttributes& a, const DeltaAttributes& b);

  void appendJson(std::string& out) const;

 private:
  std::vector<Entry> entries_;
};

enum class DeltaOpKind { insertText, insertEmbed, retain, remove };

// One operation of a delta. Stored bodies hold inserts only; retain and remove appear in the
// change sets an editor applies. An operation read from JSON keeps its text, and writes it back
// as it was until it is changed.
class DeltaOp {
 public:
  static DeltaOp text(std::string text, DeltaAttributes attributes = {});
  // `embed` is a JSON object such as {"_type":"image",...}.
  static DeltaOp embed(const OrderedJson& embed, DeltaAttributes attributes = {});
  static DeltaOp retain(uint64_t count, DeltaAttributes attributes = {});
  static DeltaOp remove(uint64_t count);

  DeltaOpKind kind() const { return kind_; }
  bool isInsert() const {
    return kind_ == DeltaOpKind::insertText || kind_ == DeltaOpKind::insertEmbed;
  }
  // The inserted text (empty for other kinds).
  const std::string& text() const { return text_; }
  // The embed object as JSON text (empty for other kinds), and parsed.
  const std::string& embedJson() const { return embedJson_; }
  std::optional<OrderedJson> embed() const;
  // The embed's "_type" when it is a text, else empty.
  const std::string& embedType() const { return embedType_; }
  uint64_t count() const { return count_; }
  const DeltaAttributes& attributes() const { return attributes_; }

  // Length in document positions: UTF-16 units of a text, 1 for an embed, the count otherwise.
  size_t length() const;

  void setText(std::string text);
  DeltaAttributes& mutableAttributes() {
    sourceText_.reset();
    return attributes_;
  }

  // The JSON text this operation was read from; empty once built or changed.
  std::string_view source() const {
    return sourceText_ ? std::string_view(*sourceText_).substr(sourceStart_, sourceLength_)
                       : std::string_view();
  }
  void appendJson(std::string& out) const;

  friend bool operator==(const DeltaOp& a, const DeltaOp& b);

 private:
  friend class NoteDeltaReader;
  DeltaOpKind kind_ = DeltaOpKind::insertText;
  std::string text_;
  std::string embedJson_;
  std::string embedType_;
  uint64_t count_ = 0;
  DeltaAttributes attributes_;
  // The text of the whole delta it was read from, shared by its operations.
  std::shared_ptr<const std::string> sourceText_;
  size_t sourceStart_ = 0;
  size_t sourceLength_ = 0;
};

// A delta: a note body (inserts only) or a change set. Reading never fails: text that is not a
// JSON array reads as no operations, and elements of the wrong shape are skipped. A delta that is
// read and not changed writes back exactly the text it was read from.
class NoteDelta {
 public:
  NoteDelta() = default;
  explicit NoteDelta(std::vector<DeltaOp> ops) : ops_(std::move(ops)) {}

  static NoteDelta parse(std::string_view json);
  // None for text that is not a JSON array of JSON values.
  static std::optional<NoteDelta> tryParse(std::string_view json);
  // The texts of the text inserts of what `parse` reads, joined, without building the operations:
  // searching thousands of bodies reads them this way.
  static std::string insertedText(std::string_view json);

  const std::vector<DeltaOp>& ops() const { return ops_; }
  // Changing the operations forgets the text they were read from.
  std::vector<DeltaOp>& mutableOps() {
    source_.reset();
    return ops_;
  }
  void push(DeltaOp op) { mutableOps().push_back(std::move(op)); }
  bool empty() const { return ops_.empty(); }

  size_t length() const;

  // Compact JSON; characters outside ASCII written as themselves.
  std::string toJson() const;

 private:
  friend class NoteDeltaReader;
  std::vector<DeltaOp> ops_;
  std::shared_ptr<const std::string> source_;
};

// Appends `text` as a JSON string: `"` and `\` and control characters escaped (\n and its kin,
// else \u00xx), everything else as itself; ill-formed UTF-8 becomes U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace quorvel
