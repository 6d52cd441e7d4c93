#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::natural_date {

// One group's range in UTF-16 units; unset groups have start == npos.
struct Span {
  static constexpr size_t npos = std::u16string_view::npos;
  size_t start = npos;
  size_t end = npos;
  bool matched() const { return start != npos; }
};

class Pattern;

// The ranges of one match: group 0 is the whole match.
class PatternMatch {
 public:
  static constexpr int kMaxGroups = 12;

  Span group(int index) const { return index >= 0 && index < count_ ? groups_[index] : Span{}; }
  Span operator[](int index) const { return group(index); }
  size_t start() const { return groups_[0].start; }
  size_t end() const { return groups_[0].end; }
  std::u16string_view text(std::u16string_view subject, int index = 0) const {
    Span span = group(index);
    return span.matched() ? subject.substr(span.start, span.end - span.start)
                          : std::u16string_view();
  }

 private:
  friend class Pattern;
  Span groups_[kMaxGroups];
  int count_ = 0;
};

// A regular expression with the matching rules of an ECMAScript pattern without the Unicode flag,
// run by PCRE2 on UTF-16 code units: `\b`, `\w` and `\d` are ASCII only, `\s` is the ECMAScript
// white space (Unicode spaces, line terminators and U+FEFF), `$` is the very end, and without
// regard to case only ASCII letters pair up (write accented capitals out in a class). Compiled
// once (with the JIT when the machine has it); searching is safe from several threads.
class Pattern {
 public:
  explicit Pattern(std::u16string_view source, bool caseless = true);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // The first match starting at or after `from`.
  bool search(std::u16string_view subject, size_t from, PatternMatch& match) const;
  bool search(std::u16string_view subject, PatternMatch& match) const {
    return search(subject, 0, match);
  }
  bool matches(std::u16string_view subject) const {
    PatternMatch match;
    return search(subject, 0, match);
  }
  // The number of a named group (the group must exist).
  int group(const char16_t* name) const;

 private:
  struct Compiled;
  Compiled* compiled_;
};

// ECMAScript `\s`, as one code unit. Inline: the tidy-up asks it of nearly every unit of a title.
inline bool isPatternSpace(char16_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace quorvel::natural_date
