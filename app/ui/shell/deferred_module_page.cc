#include "app/ui/shell/deferred_module_page.h"

#include <utility>

namespace quorvel::ui {

DeferredModulePage::DeferredModulePage(Build build, DataReady ready)
    : build_(std::move(build)), ready_(std::move(ready)) {
  page_.set_hexpand(true);
  page_.set_vexpand(true);
}

DeferredModulePage::~DeferredModulePage() {
  changed_.disconnect();
  waiting_.disconnect();
  // The module owns its widgets: hand them back before it goes.
  if (built_) {
    page_.remove(built_->page());
    menu_.remove(built_->leftMenu());
  }
}

void DeferredModulePage::prepare() {
  if (built_ || !build_ || waiting_.connected()) return;
  if (!ready_.loaded || ready_.loaded()) {
    build();
  } else if (ready_.changed != nullptr) {
    waiting_ = ready_.changed->connect([this] {
      if (!ready_.loaded()) return;
      waiting_.disconnect();
      build();
    });
  }
}

void DeferredModulePage::build() {
  built_ = build_();
  build_ = nullptr;
  built_->prepare();
  page_.pack_start(built_->page(), true, true);
  menu_.pack_start(built_->leftMenu(), true, true);
  // As the main view shows every page it is built with.
  built_->page().show_all();
  built_->leftMenu().show_all();
  changed_ = built_->signalChanged().connect([this] { signalChanged().emit(); });
  // Title, count and background were asked for while there was no page.
  signalChanged().emit();
  if (auto item = std::exchange(pendingItem_, std::nullopt)) built_->openItem(*item);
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
  if (built_) return built_->openItem(id);
  // Opened once the module's data is in; whether it is there is not known before.
  pendingItem_ = std::string(id);
  return true;
}

}  // namespace quorvel::ui
