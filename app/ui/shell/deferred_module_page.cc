#include "app/ui/shell/deferred_module_page.h"

namespace quorvel::ui {

DeferredModulePage::DeferredModulePage(Build build) : build_(std::move(build)) {
  page_.set_hexpand(true);
  page_.set_vexpand(true);
}

DeferredModulePage::~DeferredModulePage() {
  changed_.disconnect();
  // The module owns its widgets: hand them back before it goes.
  if (built_) {
    page_.remove(built_->page());
    menu_.remove(built_->leftMenu());
  }
}

void DeferredModulePage::prepare() {
  if (built_ || !build_) return;
  built_ = build_();
  build_ = nullptr;
  built_->prepare();
  page_.pack_start(built_->page(), true, true);
  menu_.pack_start(built_->leftMenu(), true, true);
  // As the main view shows every page it is built with.
  built_->page().show_all();
  built_->leftMenu().show_all();
  changed_ = built_->signalChanged().connect([this] { signalChanged().emit(); });
}

std::string DeferredModulePage::title(const AppLocalizations& l10n) const {
  return built_ ? built_->title(l10n) : std::string();
}

std::optional<std::size_t> DeferredModulePage::count() const {
  return built_ ? built_->count() : std::nullopt;
}

std::optional<PageBackground> DeferredModulePage::background() const {
  return built_ ? built_->background() : std::nullopt;
}

bool DeferredModulePage::hasOptions() const { return built_ && built_->hasOptions(); }

std::string DeferredModulePage::optionsTooltip(const AppLocalizations& l10n) const {
  return built_ ? built_->optionsTooltip(l10n) : std::string();
}

void DeferredModulePage::showOptions(Gtk::Widget& anchor) {
  if (built_) built_->showOptions(anchor);
}

bool DeferredModulePage::openItem(std::string_view id) {
  prepare();
  return built_->openItem(id);
}

}  // namespace quorvel::ui
