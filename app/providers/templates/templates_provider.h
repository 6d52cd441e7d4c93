#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/state/change_notifier.h"
#include "app/providers/module_data_holder.h"
#include "app/providers/templates/template_payload.h"
#include "app/repositories/templates/item_templates_repository.h"

namespace quorvel {

// The saved templates of new tasks and notes, kept on this device only.
class TemplatesProvider : public ChangeNotifier, public ModuleDataHolder {
 public:
  explicit TemplatesProvider(std::unique_ptr<ItemTemplatesRepository> repository);

  void init() { repository_->init(); }
  ItemTemplatesRepository& repository() const { return *repository_; }

  std::vector<ItemTemplatePtr> templatesFor(TemplateModule module) const;
  ItemTemplatePtr byId(const std::string& id) const { return repository_->byId(id); }
  ItemTemplatePtr save(TemplateModule module, const std::string& name, const std::string& payload);
  bool rename(const std::string& id, const std::string& name);
  bool remove(const std::string& id);
  ItemTemplatePtr duplicate(const std::string& id, const std::string& name);
  void reorder(TemplateModule module, const std::vector<std::string>& ids);
  // None for a template that is gone or of the other kind.
  std::optional<TaskTemplatePayload> taskPayload(const std::string& id) const;
  std::optional<NoteTemplatePayload> notePayload(const std::string& id) const;

  Task<void> initLocalData(InitOptions options) override;
  // Does not notify: the wipe rebuilds the screens anyway.
  Task<void> clearLocalData() override;
  bool reinitializedAfterReplacement() const override { return false; }

 private:
  std::unique_ptr<ItemTemplatesRepository> repository_;
};

}  // namespace quorvel
