#pragma once

#include <cstddef>
#include <memory>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/json.h"

namespace quorvel {

// Text that is not JSON, or nests deeper than kMaxJsonDepth.
class JsonReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads JSON text in place, value by value, without building a tree for what the caller reads
// itself: a reply of millions of numbers goes straight into records. It accepts exactly the text
// that tryParseJson accepts and gives the same values (numbers are read without the process
// locale). The text must be valid UTF-8; check it first. Every failure throws JsonReadError.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text);

  // The first character of the next value (after white space), or '\0' at the end.
  char peek();
  // Objects: beginObject, then nextKey until it answers false (the closing brace is read).
  void beginObject();
  bool nextKey(std::string& key);
  // Arrays: beginArray, then nextElement until it answers false before each value.
  void beginArray();
  bool nextElement();

  // The next value as a tree.
  OrderedJson readValue();
  // The next value when it is a number, as a double (whole numbers as their nearest double,
  // as the tree gives them); none, with nothing read, for anything else.
  std::optional<double> readNumberIfAny();
  // The next value when it is written exactly as {"<first>":<number>,"<second>":<number>}, with
  // no white space inside: the two numbers. None, with nothing read, for anything else (which the
  // caller then reads member by member). Millions of points come in this form.
  std::optional<std::pair<double, double>> readNumberPairIfAny(std::string_view first,
                                                               std::string_view second);
  // Reads over the next value and answers its text.
  std::string_view skipValue();
  // Fails unless only white space is left.
  void expectEnd();

 private:
  [[noreturn]] void fail(const char* what) const;
  void skipWhiteSpace();
  void enter();
  void leave() { --depth_; }
  // Past the opening `bracket` of a container, else fails with `expected`.
  void open(char bracket, const char* expected);
  // False past the container's `closer`; else past the comma before any member but the first,
  // which must be there (else fails with `expected`).
  bool nextMember(char closer, const char* expected);
  std::string readString();
  // `isFloat`: the token has a fraction or an exponent.
  std::string_view numberToken(bool& isFloat);
  OrderedJson numberValue(std::string_view token, bool isFloat) const;
  void literal(std::string_view word);

  std::string_view text_;
  size_t at_ = 0;
  size_t depth_ = 0;
  // Per open container: whether its next member is its first.
  std::vector<bool> first_;
};

// The elements of a JSON array kept as text, with the text they point into.
struct JsonArrayText {
  std::shared_ptr<const std::string> source;
  std::vector<std::string_view> elements;
};

// A JSON object whose members named at the split are kept as text when they are arrays.
struct SplitJsonObject {
  // Every other member (a split member that is not an array stays here as it is).
  OrderedJson tree = OrderedJson::object();
  std::map<std::string, JsonArrayText, std::less<>> arrays;
};

// Reads `text` (valid UTF-8) as one JSON value; when it is an object, the members named in
// `keptAsText` whose value is an array keep their elements as text. A value that is not an object
// is in `tree`. None for text that tryParseJson refuses.
std::optional<SplitJsonObject> trySplitJsonObject(std::shared_ptr<const std::string> text,
                                                  const std::vector<std::string>& keptAsText);

}  // namespace quorvel
