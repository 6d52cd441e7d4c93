/*
 * Turns the records of the modules into one common item shape and resolves stored links against
 * those items. A source is a callback that rebuilds its list from the live provider at each call,
 * so nothing read here is cached between calls. The links provider asks its repository for the
 * links of an item, then looks up the far end of each in the list of its module. Changes go
 * through the repository first, and listeners are told afterwards.
 */
#include "app/providers/links/links_provider.h"

#include <map>

#include "app/models/document_item.h"
#include "app/models/scratchpad.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/links/note_search_texts.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/tasks/tasks_provider.h"

namespace quorvel {

// An empty slot holds an empty std::function, which would throw if called, so it answers with an
// empty list.
std::vector<LinkableItem> LinkSources::itemsOf(AppModule module) const {
  const auto& source = items[static_cast<size_t>(appModuleIndex(module))];
  return source ? source() : std::vector<LinkableItem>{};
}

GlobalSearch::ModuleItems LinkSources::all() const {
  GlobalSearch::ModuleItems all;
  for (AppModule module : kAppModules) all[appModuleIndex(module)] = itemsOf(module);
  return all;
}

// The callbacks keep the raw provider pointers, so each provider given must outlive every copy of
// the result. A null one leaves its slot, and its holder, empty.
LinkSources LinkSources::of(TasksProvider* tasks, NotesProvider* notes, EventsProvider* events) {
  LinkSources sources;
  // Documents and scratchpad pages join where their holders are made, each as one source (see
  // itemsFrom) and its holder.
  if (tasks != nullptr) {
    sources.holders[appModuleIndex(AppModule::tasks)] = tasks;
    sources.items[appModuleIndex(AppModule::tasks)] = [tasks] {
      std::vector<LinkableItem> items;
      if (!tasks->repository().isInitialized()) return items;
      for (const auto& task : tasks->allTasks()) {
        // Filled by position: id, title, deleted. Reordering the first fields of LinkableItem
        // would break this and the similar lines below.
        LinkableItem item{task->id, task->text, task->deletedAt.has_value()};
        // The title goes first because a match in the first text gives a hit without an excerpt.
        item.texts = {task->text, task->notes};
        for (const auto& subtask : task->subtasks) {
          if (!subtask.deletedAt) item.texts.push_back(subtask.text);
        }
        items.push_back(std::move(item));
      }
      return items;
    };
  }
  if (notes != nullptr) {
    sources.holders[appModuleIndex(AppModule::notes)] = notes;
    sources.noteTexts = std::make_shared<NoteSearchTexts>(*notes);
    // Capturing the shared pointer keeps the text reader alive as long as any copy of this
    // callback, even without the LinkSources it came from.
    sources.items[appModuleIndex(AppModule::notes)] = [notes, texts = sources.noteTexts] {
      std::vector<LinkableItem> items;
      if (!notes->isInitialized()) return items;
      // Must stay in scope while `bodies` is used: a NoteBody holds references to the note's id
      // and date, not copies.
      const std::vector<NotePtr> all = notes->allNotes();
      std::vector<GlobalSearch::NoteBody> bodies;
      bodies.reserve(all.size());
      for (const auto& note : all) bodies.push_back({note->id, note->updatedAt, note->contentJson});
      std::vector<SharedText> bodyTexts = texts->textsOf(bodies);
      items.reserve(all.size());
      for (size_t i = 0; i < all.size(); ++i) {
        const auto& note = all[i];
        LinkableItem item{note->id, note->title, note->deletedAt.has_value()};
        item.texts = {note->title};
        // Texts come back in the order of `bodies`, so index i is the same note. While a read is
        // pending the text may have no owner, and the note is then found by title only.
        item.body = std::move(bodyTexts[i]);
        items.push_back(std::move(item));
      }
      return items;
    };
  }
  if (events != nullptr) {
    sources.holders[appModuleIndex(AppModule::events)] = events;
    sources.items[appModuleIndex(AppModule::events)] = [events] {
      std::vector<LinkableItem> items;
      for (const auto& event : events->allEvents()) {
        LinkableItem item{event->id, event->name, event->deletedAt.has_value()};
        item.texts = {event->name, event->summary, event->description};
        items.push_back(std::move(item));
      }
      return items;
    };
  }
  return sources;
}

LinkableItem LinkSources::documentItem(const DocumentItem& document) {
  LinkableItem item{document.id, document.title.empty() ? document.fileName : document.title,
                    document.deletedAt.has_value()};
  // The title stays first even when empty, so a match in the file name counts as a later text and
  // gets an excerpt.
  item.texts = {document.title, document.fileName, document.notes, document.extractedText};
  return item;
}

LinkableItem LinkSources::pageItem(const ScratchpadPage& page) {
  LinkableItem item{page.id, page.name, page.deletedAt.has_value()};
  item.texts = {page.name};
  for (const ScratchpadBlock& block : page.activeBlocks()) item.texts.push_back(block.text);
  return item;
}

LinksProvider::LinksProvider(std::unique_ptr<ItemLinksRepository> repository, LinkSources sources)
    : repository_(std::move(repository)), sources_(std::move(sources)) {}

void LinksProvider::init() { repository_->init(); }

std::vector<ResolvedLink> LinksProvider::linksFor(AppModule module, const std::string& id) const {
  std::vector<ResolvedLink> resolved;
  // Each module's items are read once per call, and only for modules a link reaches.
  std::map<AppModule, std::map<std::string, LinkableItem>> byModule;
  const std::string_view key = backendKey(module);
  for (const auto& link : repository_->linksFor(module, id)) {
    auto other = link->otherEnd(key, id);
    if (!other) continue;
    auto otherModule = appModuleFromBackendKey(other->module);
    if (!otherModule) continue;
    // The entry is made even if the module turns out to have no items, so an empty list isn't read
    // again. Three links to two notes and a task cost two reads.
    auto [found, fresh] = byModule.try_emplace(*otherModule);
    if (fresh) {
      // The first record with an id wins, as a list lookup would.
      for (auto& item : sources_.itemsOf(*otherModule)) {
        // The key is copied from the id before the item is moved into the map, and a duplicate id
        // leaves the stored item as it is.
        found->second.try_emplace(item.id, std::move(item));
      }
    }
    ResolvedLink entry;
    entry.linkId = link->id;
    entry.module = *otherModule;
    entry.id = other->id;
    auto item = found->second.find(other->id);
    if (item == found->second.end()) {
      // Title stays none and `deleted` stays false here; an item that is deleted but still listed
      // keeps its title and is not missing.
      entry.missing = true;
    } else {
      entry.title = item->second.title;
      entry.deleted = item->second.deleted;
    }
    resolved.push_back(std::move(entry));
  }
  return resolved;
}

bool LinksProvider::link(const std::string& fromId, AppModule fromModule, const std::string& toId,
                         AppModule toModule) {
  if (!repository_->create(fromId, fromModule, toId, toModule)) return false;
  notifyListeners();
  return true;
}

bool LinksProvider::unlink(const std::string& linkId) {
  if (!repository_->remove(linkId)) return false;
  notifyListeners();
  return true;
}

void LinksProvider::forgetRecord(const std::string& eventId) {
  // One notification however many links went, and none when the event had no links.
  if (repository_->removeAllFor(AppModule::events, eventId) > 0) notifyListeners();
}

Task<void> LinksProvider::initLocalData(InitOptions) {
  init();
  co_return;
}

Task<void> LinksProvider::clearLocalData() {
  repository_->clearLocalData();
  // Sent without checking whether there were links to clear, unlike the edits above.
  notifyListeners();
  co_return;
}

}  // namespace quorvel
