#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/app_module.h"

namespace quorvel {

// A text that lives in a buffer shared with others (note bodies read together), kept alive by
// `owner`; no owner: none.
struct SharedText {
  std::shared_ptr<const std::string> owner;
  std::string_view text;
  // `text` lower-cased, in the same buffer: searched as it is.
  std::string_view lowered;
};

// A live item of a module as links, the link picker and the search see it.
struct LinkableItem {
  std::string id;
  // What a row shows (a document without a title shows its file name).
  std::string title;
  bool deleted = false;
  // What the search reads, in order (the first one is the item's own title); empty: the title.
  std::vector<std::string> texts = {};
  // A long text read after `texts` (a note's body), lower-cased already, shared with the cache
  // that keeps it rather than copied: a first search over thousands of notes would spend its time
  // copying them.
  SharedText body = {};
  // The texts lower-cased once (GlobalSearch::prepare), for callers that search the same items on
  // every keystroke; empty: each search lower-cases them again.
  std::vector<std::string> lowered = {};
};

// One item found by the search; the excerpt is none when the item's first text matched.
struct SearchHit {
  AppModule module = AppModule::tasks;
  std::string itemId;
  std::string title;
  std::optional<std::string> excerpt;

  bool operator==(const SearchHit&) const = default;
};

// The in-memory search over the items of the five modules: no index, every call scans the lists.
class GlobalSearch {
 public:
  using ModuleItems = std::array<std::vector<LinkableItem>, kAppModules.size()>;
  static constexpr size_t kDefaultPerModuleLimit = 20;

  // Under two characters (trimmed) finds nothing. The current module's hits come first, then
  // tasks, notes, documents, events and scratchpad; each module keeps its input order and stops
  // at `perModuleLimit` hits.
  static std::vector<SearchHit> run(std::string_view query, AppModule current,
                                    const ModuleItems& items,
                                    size_t perModuleLimit = kDefaultPerModuleLimit);

  // Lower-cases every item's texts once (bodies are already), so that the searches that follow
  // only compare.
  static void prepare(std::span<LinkableItem> items);

  // The hits by module: modules in the order of their first hit, hits in their order.
  using Groups = std::vector<std::pair<AppModule, std::vector<SearchHit>>>;
  static Groups group(const std::vector<SearchHit>& hits);

  // Up to 32 code units around the first match, "…" where it was cut.
  static std::string excerptOf(std::string_view text, std::string_view loweredQuery);

  // A note body's plain text (and its lower case), parsed again only when the note changed since
  // the last call. Safe on any thread: the notes' texts are read ahead on a worker.
  struct NoteBody {
    const std::string& id;
    const DateTime& updatedAt;
    std::string_view contentJson;
  };
  static SharedText notePlainText(const NoteBody& note);
  // The same for many notes; the ones parsed now share one buffer. When more than `readAtMost`
  // are not cached, none is parsed and those are left empty (no owner).
  static std::vector<SharedText> notePlainTexts(std::span<const NoteBody> notes,
                                                size_t readAtMost = SIZE_MAX);
};

}  // namespace quorvel
