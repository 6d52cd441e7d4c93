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
class NotesProvider;
class TasksProvider;

// Per module, the live items a link can reach; a module without a source (not built, or not
// loaded) resolves every link to it as missing.
struct LinkSources {
  std::array<std::function<std::vector<LinkableItem>()>, kAppModules.size()> items;

  std::vector<LinkableItem> itemsOf(AppModule module) const;
  // Every module's items, for the search.
  GlobalSearch::ModuleItems all() const;
  // Tasks by text (searched in notes and subtasks too), notes by title (and body), events by
  // name (and summary, description).
  static LinkSources of(const TasksProvider* tasks, const NotesProvider* notes,
                        const EventsProvider* events);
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
