#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/state/change_notifier.h"
#include "app/models/app_module.h"
#include "app/providers/links/global_search.h"
#include "app/providers/module_data_holder.h"
#include "app/repositories/links/item_links_repository.h"

namespace quorvel {

class EventsProvider;
class NoteSearchTexts;
class NotesProvider;
class TasksProvider;
struct DocumentItem;
struct ScratchpadPage;

// Per module, the live items a link can reach; a module without a source (not built, or not
// loaded) resolves every link to it as missing.
struct LinkSources {
  std::array<std::function<std::vector<LinkableItem>()>, kAppModules.size()> items;
  // The holder behind each source, which notifies when its items change; none without a source.
  std::array<ChangeNotifier*, kAppModules.size()> holders{};
  // Reads the notes' texts ahead of the first search, and notifies when a search that came
  // earlier may find more; none without notes.
  std::shared_ptr<NoteSearchTexts> noteTexts;

  std::vector<LinkableItem> itemsOf(AppModule module) const;
  // Every module's items, for the search.
  GlobalSearch::ModuleItems all() const;
  // Tasks by text (searched in notes and subtasks too), notes by title (and body), events by
  // name (and summary, description).
  static LinkSources of(TasksProvider* tasks, NotesProvider* notes, EventsProvider* events);

  // A document by its title (its file name when the title is empty), searched in the file name,
  // notes and extracted text too.
  static LinkableItem documentItem(const DocumentItem& document);
  // A page by its name, searched in its live blocks' texts too.
  static LinkableItem pageItem(const ScratchpadPage& page);
  // A holder's records as items, in the holder's order; a source is then one line:
  // `sources.items[i] = [holder] { return itemsFrom(holder->allItems(), &documentItem); };`
  template <typename Records, typename Read>
  static std::vector<LinkableItem> itemsFrom(const Records& records, Read read) {
    std::vector<LinkableItem> items;
    items.reserve(records.size());
    for (const auto& record : records) items.push_back(read(*record));
    return items;
  }
};

// One live link as seen from one of its items; made on every request, never stored.
struct ResolvedLink {
  std::string linkId;
  AppModule module = AppModule::tasks;
  std::string id;
  std::optional<std::string> title;  // none when the other item was not found
  bool deleted = false;
  bool missing = false;
};

// The item links with the other end of each resolved to its module, id and title. Links live on
// this device only; the local-data wipe clears them with the modules.
class LinksProvider : public ChangeNotifier, public ModuleDataHolder {
 public:
  LinksProvider(std::unique_ptr<ItemLinksRepository> repository, LinkSources sources);

  void init();
  ItemLinksRepository& repository() const { return *repository_; }
  const LinkSources& sources() const { return sources_; }

  // Oldest first; links whose other end names no module are left out.
  std::vector<ResolvedLink> linksFor(AppModule module, const std::string& id) const;
  // Notifies only when a link was made.
  bool link(const std::string& fromId, AppModule fromModule, const std::string& toId,
            AppModule toModule);
  // Notifies only when a live link was removed.
  bool unlink(const std::string& linkId);
  // Drops every link of an event (the undo of a task block).
  void forgetRecord(const std::string& eventId);

  Task<void> initLocalData(InitOptions options) override;
  Task<void> clearLocalData() override;
  bool reinitializedAfterReplacement() const override { return false; }

 private:
  std::unique_ptr<ItemLinksRepository> repository_;
  LinkSources sources_;
};

}  // namespace quorvel
