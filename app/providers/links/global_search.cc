#include "app/providers/links/global_search.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "app/common/note_body/note_plain_text.h"
#include "app/common/text/ascii_text.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"

namespace quorvel {
namespace {

constexpr size_t kExcerptContext = 32;
constexpr size_t kExcerptFallback = 64;
const std::u16string kEllipsis = u"\u2026";

// Every run of white space as one space, trimmed at both ends. All Unicode white space lies in
// the basic plane, so code units suffice.
std::u16string collapseWhiteSpace(std::u16string_view text) {
  std::u16string out;
  bool pendingSpace = false;
  for (char16_t unit : text) {
    if (isUnicodeWhiteSpace(unit) && unit != u'\uFEFF') {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(u' ');
    pendingSpace = false;
    out.push_back(unit);
  }
  return out;
}

struct CachedNoteText {
  DateTime updatedAt;
  SharedText text;
};

// An item's own texts: the title when it has none.
std::span<const std::string> ownTexts(const LinkableItem& item) {
  return item.texts.empty() ? std::span<const std::string>(&item.title, 1) : item.texts;
}

// What the search reads of an item, in order: its own texts, then its body; each with its lower
// case when that is known.
template <typename Visit>
void forEachText(const LinkableItem& item, Visit&& visit) {
  const std::span<const std::string> texts = ownTexts(item);
  const bool prepared = item.lowered.size() == texts.size();
  for (size_t index = 0; index < texts.size(); ++index) {
    const std::optional<std::string_view> lowered =
        prepared ? std::optional<std::string_view>(item.lowered[index]) : std::nullopt;
    if (!visit(index, std::string_view(texts[index]), lowered)) return;
  }
  const SharedText& body = item.body;
  if (!body.owner) return;
  const bool lowered = !body.lowered.empty() || body.text.empty();
  visit(texts.size(), body.text,
        lowered ? std::optional<std::string_view>(body.lowered) : std::nullopt);
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A cut at `at` that would split a pair moves past the pair's start: the character is dropped.
size_t pairSafeStart(std::u16string_view text, size_t at) {
  return at > 0 && at < text.size() && isLowSurrogate(text[at]) && isHighSurrogate(text[at - 1])
             ? at + 1
             : at;
}
size_t pairSafeEnd(std::u16string_view text, size_t at) {
  return at > 0 && at < text.size() && isLowSurrogate(text[at]) && isHighSurrogate(text[at - 1])
             ? at - 1
             : at;
}

// The lower-cased text, and for each of its units the unit of the original character it came
// from: lower-casing can change a text's length ("\u0130" becomes two units).
struct LoweredText {
  std::u16string text;
  std::vector<size_t> origin;
};

LoweredText lowerWithOrigins(const std::u16string& s) {
  LoweredText lowered;
  lowered.text = toUtf16(toLowerCase(fromUtf16(s)));
  lowered.origin.reserve(lowered.text.size());
  for (size_t at = 0; at < s.size();) {
    const size_t width =
        isHighSurrogate(s[at]) && at + 1 < s.size() && isLowSurrogate(s[at + 1]) ? 2 : 1;
    // The case mappings that depend on context (final sigma) keep the length, so a character's
    // share of the whole lower-cased text is the length of its own lower case.
    size_t length = 1;
    if (s[at] >= 0x80) length = toUtf16(toLowerCase(fromUtf16(s.substr(at, width)))).size();
    lowered.origin.insert(lowered.origin.end(), length, at);
    at += width;
  }
  // Never short of the text the search looks in, whatever the mapping did.
  lowered.origin.resize(lowered.text.size(), s.empty() ? 0 : s.size() - 1);
  return lowered;
}

bool isAscii(std::string_view text) {
  unsigned char seen = 0;
  for (char c : text) seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

// Appends `text` lower-cased; plain ASCII without the full mapping, which changes only its
// letters.
void appendLowered(std::string_view text, std::string& out) {
  if (!isAscii(text)) {
    out.append(toLowerCase(text));
    return;
  }
  const size_t at = out.size();
  out.resize(at + text.size());
  std::transform(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at),
                 asciiLower);
}

// Whether a text holds the lower-cased query once lower-cased. Plain ASCII text (most of what is
// searched, long note bodies included) is compared in place, skipping ahead as Horspool's search
// does; the full Unicode mapping lower-cases ASCII letters only, so the answer is the same.
class LoweredMatcher {
 public:
  explicit LoweredMatcher(std::string_view loweredQuery)
      : query_(loweredQuery), asciiQuery_(isAscii(loweredQuery)) {
    skip_.fill(query_.size());
    for (size_t i = 0; i + 1 < query_.size(); ++i) {
      const auto c = static_cast<unsigned char>(query_[i]);
      skip_[c] = query_.size() - 1 - i;
      if (c >= 'a' && c <= 'z') skip_[c - ('a' - 'A')] = query_.size() - 1 - i;
    }
  }

  bool matches(std::string_view text) const {
    if (!isAscii(text)) return toLowerCase(text).find(query_) != std::string::npos;
    if (!asciiQuery_) return false;
    const size_t n = query_.size();
    for (size_t at = 0; at + n <= text.size();) {
      size_t j = n;
      while (j > 0 && asciiLower(text[at + j - 1]) == query_[j - 1]) --j;
      if (j == 0) return true;
      at += skip_[static_cast<unsigned char>(text[at + n - 1])];
    }
    return false;
  }

 private:
  std::string_view query_;
  bool asciiQuery_;
  std::array<size_t, 256> skip_{};
};

}  // namespace

std::string GlobalSearch::excerptOf(std::string_view text, std::string_view loweredQuery) {
  const std::u16string s = collapseWhiteSpace(toUtf16(text));
  const std::u16string q = toUtf16(loweredQuery);
  const LoweredText lowered = lowerWithOrigins(s);
  const size_t i = q.empty() ? std::u16string::npos : lowered.text.find(q);
  if (i == std::u16string::npos) {
    if (s.size() <= kExcerptFallback) return fromUtf16(s);
    std::u16string cut = s.substr(0, pairSafeEnd(s, kExcerptFallback));
    cut.append(kEllipsis);
    return fromUtf16(cut);
  }
  // The match's bounds in the original text: the characters whose lower case it covers.
  const size_t matchStart = lowered.origin[i];
  const size_t last = lowered.origin[i + q.size() - 1];
  const size_t matchEnd = std::min(last + (isHighSurrogate(s[last]) ? 2 : 1), s.size());
  const size_t start =
      pairSafeStart(s, matchStart > kExcerptContext ? matchStart - kExcerptContext : 0);
  const size_t end = pairSafeEnd(s, std::min(matchEnd + kExcerptContext, s.size()));
  std::u16string excerpt;
  if (start > 0) excerpt.append(kEllipsis);
  excerpt.append(s, start, end - start);
  if (end < s.size()) excerpt.append(kEllipsis);
  return fromUtf16(excerpt);
}

std::vector<SearchHit> GlobalSearch::run(std::string_view query, AppModule current,
                                         const ModuleItems& items, size_t perModuleLimit) {
  const std::string q = toLowerCase(trimUnicode(query));
  std::vector<SearchHit> hits;
  if (utf16Length(q) < 2) return hits;

  const LoweredMatcher matcher(q);
  auto searchModule = [&](AppModule module) {
    size_t found = 0;
    for (const LinkableItem& item : items[static_cast<size_t>(appModuleIndex(module))]) {
      if (found >= perModuleLimit) break;
      if (item.deleted) continue;
      forEachText(item, [&](size_t index, std::string_view text,
                            std::optional<std::string_view> lowered) {
        if (text.empty()) return true;
        if (lowered ? lowered->find(q) == std::string_view::npos : !matcher.matches(text))
          return true;
        SearchHit hit{module, item.id, item.title, std::nullopt};
        if (index > 0) hit.excerpt = excerptOf(text, q);
        hits.push_back(std::move(hit));
        ++found;
        return false;
      });
    }
  };
  searchModule(current);
  for (AppModule module : kAppModules) {
    if (module != current) searchModule(module);
  }
  return hits;
}

void GlobalSearch::prepare(std::span<LinkableItem> items) {
  for (LinkableItem& item : items) {
    const std::span<const std::string> texts = ownTexts(item);
    std::vector<std::string> lowered(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) appendLowered(texts[i], lowered[i]);
    item.lowered = std::move(lowered);
  }
}

GlobalSearch::Groups GlobalSearch::group(const std::vector<SearchHit>& hits) {
  Groups groups;
  for (const SearchHit& hit : hits) {
    auto found = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& entry) { return entry.first == hit.module; });
    if (found == groups.end()) found = groups.insert(groups.end(), {hit.module, {}});
    found->second.push_back(hit);
  }
  return groups;
}

SharedText GlobalSearch::notePlainText(const NoteBody& note) {
  return notePlainTexts(std::span<const NoteBody>(&note, 1)).front();
}

std::vector<SharedText> GlobalSearch::notePlainTexts(std::span<const NoteBody> notes,
                                                     size_t readAtMost) {
  // Live for the process and are never destroyed: a worker may still read at exit. A changed note
  // replaces its entry; a buffer lives while one of its texts is cached or handed out. Bodies are
  // parsed outside the lock, so that a search never waits for a worker's parsing.
  static auto* mutex = new std::mutex;
  static auto* cache = new std::unordered_map<std::string, CachedNoteText>;
  std::vector<SharedText> texts(notes.size());
  std::vector<size_t> changed;
  size_t bytes = 0;
  {
    std::lock_guard lock(*mutex);
    for (size_t i = 0; i < notes.size(); ++i) {
      auto found = cache->find(notes[i].id);
      if (found != cache->end() && found->second.updatedAt == notes[i].updatedAt) {
        texts[i] = found->second.text;
      } else {
        changed.push_back(i);
        bytes += notes[i].contentJson.size();
      }
    }
  }
  if (changed.empty() || changed.size() > readAtMost) return texts;
  // Plain text is never longer than its body: one allocation for all of them, one for their
  // lower case.
  struct Buffers {
    std::string plain;
    std::string lowered;
  };
  auto buffers = std::make_shared<Buffers>();
  buffers->plain.reserve(bytes);
  std::vector<std::pair<size_t, size_t>> spans;
  spans.reserve(changed.size());
  for (size_t i : changed) {
    const size_t start = buffers->plain.size();
    appendPlainTextFromNoteContentJson(notes[i].contentJson, buffers->plain);
    spans.emplace_back(start, buffers->plain.size() - start);
  }
  buffers->lowered.reserve(buffers->plain.size());
  std::vector<std::pair<size_t, size_t>> loweredSpans;
  loweredSpans.reserve(changed.size());
  for (const auto& [start, length] : spans) {
    const size_t at = buffers->lowered.size();
    appendLowered(std::string_view(buffers->plain).substr(start, length), buffers->lowered);
    loweredSpans.emplace_back(at, buffers->lowered.size() - at);
  }
  const std::shared_ptr<const std::string> owner(buffers, &buffers->plain);
  const std::string_view plain = buffers->plain;
  const std::string_view lowered = buffers->lowered;
  std::lock_guard lock(*mutex);
  for (size_t k = 0; k < changed.size(); ++k) {
    const NoteBody& note = notes[changed[k]];
    SharedText text{owner, plain.substr(spans[k].first, spans[k].second),
                    lowered.substr(loweredSpans[k].first, loweredSpans[k].second)};
    cache->insert_or_assign(note.id, CachedNoteText{note.updatedAt, text});
    texts[changed[k]] = std::move(text);
  }
  return texts;
}

}  // namespace quorvel
