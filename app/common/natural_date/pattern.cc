/*
 * Compiles and runs the regular expressions behind the date search on PCRE2's 16-bit library. The
 * constructor spells out `\s`, compiles the pattern and asks for a JIT version; search runs that
 * code on a title and copies the group ranges into the caller's PatternMatch. The compiled code
 * belongs to the Pattern and the scratch match data to the thread, so threads can share a Pattern
 * without sharing what a match writes.
 */
#include "app/common/natural_date/pattern.h"

// Must come before pcre2.h: it makes the plain pcre2_ names mean the 16-bit functions, which take
// UTF-16 units.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/common/text/utf16.h"

namespace quorvel::natural_date {
namespace {

// The members of ECMAScript's `\s` class, written for PCRE2.
constexpr std::u16string_view kSpaceMembers =
    uR"(\t\n\x0B\f\r \x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}\x{feff})";

// PCRE2 without UCP knows only the ASCII white space; spell ECMAScript's out, inside a class as
// bare members (classes do not nest).
std::u16string withEcmaSpaces(std::u16string_view source) {
  std::u16string out;
  out.reserve(source.size() + 64);
  bool inClass = false;
  for (size_t at = 0; at < source.size(); ++at) {
    char16_t unit = source[at];
    // An escape is copied as a pair, so the bracket in `\[` or `\]` never changes inClass.
    if (unit == u'\\' && at + 1 < source.size()) {
      char16_t next = source[++at];
      if (next == u's') {
        if (inClass) {
          out += kSpaceMembers;
        } else {
          out += u'[';
          out += kSpaceMembers;
          out += u']';
        }
      } else {
        out += unit;
        out += next;
      }
      continue;
    }
    if (unit == u'[' && !inClass) {
      inClass = true;
    } else if (unit == u']' && inClass) {
      inClass = false;
    }
    out += unit;
  }
  return out;
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// One block per thread, made on first use and overwritten by each search, so ranges must be copied
// out before the next one. It has room for the whole match and 11 groups.
pcre2_match_data* threadMatchData() {
  thread_local std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create(PatternMatch::kMaxGroups, nullptr));
  return data.get();
}

}  // namespace

struct Pattern::Compiled {
  pcre2_code* code = nullptr;
};

Pattern::Pattern(std::u16string_view source, bool caseless) : compiled_(new Compiled) {
  std::u16string prepared = withEcmaSpaces(source);
  // Code units, not code points: the same as ECMAScript without the Unicode flag.
  uint32_t options = PCRE2_DOLLAR_ENDONLY | (caseless ? PCRE2_CASELESS : 0);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(prepared.data()), prepared.size(),
                                  options, &error, &errorOffset, nullptr);
  if (compiled_->code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, 256);
    std::u16string text(reinterpret_cast<const char16_t*>(message));
    // The destructor does not run when the constructor throws, so compiled_ is freed here.
    delete compiled_;
    throw std::logic_error("bad pattern at " + std::to_string(errorOffset) + ": " +
                           fromUtf16(text));
  }
  // Without a JIT the interpreter runs the same pattern.
  pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE);
}

Pattern::~Pattern() {
  pcre2_code_free(compiled_->code);
  delete compiled_;
}

// Passes the whole subject with `from`, not a substring: `\b` at `from` still sees the unit before
// it, and ranges count from the start of the subject. When it returns false, `match` keeps its old
// contents.
bool Pattern::search(std::u16string_view subject, size_t from, PatternMatch& match) const {
  if (from > subject.size()) return false;
  pcre2_match_data* data = threadMatchData();
  int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                       subject.size(), from, 0, data, nullptr);
  // No match, or a limit reached (none of these patterns backtracks badly): nothing found.
  if (rc <= 0) return false;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  uint32_t pairs = pcre2_get_ovector_count(data);
  match.count_ =
      static_cast<int>(pairs < PatternMatch::kMaxGroups ? pairs : PatternMatch::kMaxGroups);
  for (int index = 0; index < match.count_; ++index) {
    PCRE2_SIZE start = ovector[2 * index];
    PCRE2_SIZE end = ovector[2 * index + 1];
    // rc is one more than the highest group that took part. With groups 1 and 3 set, rc is 4,
    // group 2 is PCRE2_UNSET, and slots from 4 on are cleared without reading their pairs.
    if (index >= rc || start == PCRE2_UNSET) {
      match.groups_[index] = Span{};
    } else {
      match.groups_[index] = Span{start, end};
    }
  }
  return true;
}

int Pattern::group(const char16_t* name) const {
  int number =
      pcre2_substring_number_from_name(compiled_->code, reinterpret_cast<PCRE2_SPTR>(name));
  if (number < 0) throw std::logic_error("no such group");
  return number;
}

}  // namespace quorvel::natural_date
