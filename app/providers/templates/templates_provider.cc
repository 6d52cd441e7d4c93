/*
 * Passes template operations to the repository it owns and tells listeners about changes. Saving
 * and reordering notify whenever the repository call returns, while renaming, removing and
 * duplicating notify only if the repository reports success. Payload text is stored as given and
 * decoded only when a task or note payload is asked for by id.
 */
#include "app/providers/templates/templates_provider.h"

namespace quorvel {

TemplatesProvider::TemplatesProvider(std::unique_ptr<ItemTemplatesRepository> repository)
    : repository_(std::move(repository)) {}

std::vector<ItemTemplatePtr> TemplatesProvider::templatesFor(TemplateModule module) const {
  return repository_->templatesFor(std::string(templateModuleKey(module)));
}

ItemTemplatePtr TemplatesProvider::save(TemplateModule module, const std::string& name,
                                        const std::string& payload) {
  auto made = repository_->create(std::string(templateModuleKey(module)), name, payload);
  notifyListeners();
  return made;
}

bool TemplatesProvider::rename(const std::string& id, const std::string& name) {
  if (!repository_->rename(id, name)) return false;
  notifyListeners();
  return true;
}

bool TemplatesProvider::remove(const std::string& id) {
  if (!repository_->remove(id)) return false;
  notifyListeners();
  return true;
}

ItemTemplatePtr TemplatesProvider::duplicate(const std::string& id, const std::string& name) {
  auto made = repository_->duplicate(id, name);
  if (made) notifyListeners();
  return made;
}

void TemplatesProvider::reorder(TemplateModule module, const std::vector<std::string>& ids) {
  repository_->reorder(std::string(templateModuleKey(module)), ids);
  notifyListeners();
}

// The module is checked before decoding because decode accepts any text: a note's payload would
// otherwise come back as a task with an empty text but the note's importance, colour and tags.
std::optional<TaskTemplatePayload> TemplatesProvider::taskPayload(const std::string& id) const {
  auto found = byId(id);
  if (!found || found->module != templateModuleKey(TemplateModule::task)) return std::nullopt;
  return TaskTemplatePayload::decode(found->payload);
}

std::optional<NoteTemplatePayload> TemplatesProvider::notePayload(const std::string& id) const {
  auto found = byId(id);
  if (!found || found->module != templateModuleKey(TemplateModule::note)) return std::nullopt;
  return NoteTemplatePayload::decode(found->payload);
}

Task<void> TemplatesProvider::initLocalData(InitOptions) {
  init();
  // Makes the body a coroutine, as Task<void> requires; nothing is awaited, so init() has already
  // returned here.
  co_return;
}

Task<void> TemplatesProvider::clearLocalData() {
  repository_->clearLocalData();
  co_return;
}

}  // namespace quorvel
