#include "app/providers/links/global_search.h"

#include <map>
#include <mutex>

#include "app/common/note_body/note_plain_text.h"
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
  std::string text;
};

}  // namespace

std::string GlobalSearch::excerptOf(std::string_view text, std::string_view loweredQuery) {
  const std::u16string s = collapseWhiteSpace(toUtf16(text));
  const std::u16string lowered = toUtf16(toLowerCase(fromUtf16(s)));
  const std::u16string q = toUtf16(loweredQuery);
  const size_t i = lowered.find(q);
  if (i == std::u16string::npos) {
    if (s.size() <= kExcerptFallback) return fromUtf16(s);
    std::u16string cut = s.substr(0, kExcerptFallback);
    cut.append(kEllipsis);
    return fromUtf16(cut);
  }
  // Lower-casing can change a text's length; positions are clamped to the original.
  const size_t start = std::min(i > kExcerptContext ? i - kExcerptContext : 0, s.size());
  const size_t end = std::min(i + q.size() + kExcerptContext, s.size());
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

  auto searchModule = [&](AppModule module) {
    size_t found = 0;
    for (const LinkableItem& item : items[static_cast<size_t>(appModuleIndex(module))]) {
      if (found >= perModuleLimit) break;
      if (item.deleted) continue;
      const std::vector<std::string> titleOnly{item.title};
      const std::vector<std::string>& texts = item.texts.empty() ? titleOnly : item.texts;
      for (size_t index = 0; index < texts.size(); ++index) {
        const std::string& text = texts[index];
        if (text.empty() || toLowerCase(text).find(q) == std::string::npos) continue;
        SearchHit hit{module, item.id, item.title, std::nullopt};
        if (index > 0) hit.excerpt = excerptOf(text, q);
        hits.push_back(std::move(hit));
        ++found;
        break;
      }
    }
  };
  searchModule(current);
  for (AppModule module : kAppModules) {
    if (module != current) searchModule(module);
  }
  return hits;
}

std::string GlobalSearch::notePlainText(const std::string& noteId, const DateTime& updatedAt,
                                        std::string_view contentJson) {
  // Lives for the process; a changed note replaces its entry.
  static std::mutex mutex;
  static std::map<std::string, CachedNoteText> cache;
  std::lock_guard lock(mutex);
  auto found = cache.find(noteId);
  if (found != cache.end() && found->second.updatedAt == updatedAt) return found->second.text;
  std::string text = plainTextFromNoteContentJson(contentJson);
  cache[noteId] = CachedNoteText{updatedAt, text};
  return text;
}

}  // namespace quorvel
