#include "app/ui/views/trash/trash_view.h"

#include <string>
#include <utility>

#include "app/common/locale/display_texts.h"
#include "app/common/retention.h"
#include "app/providers/trash/trash_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/shell/module_shell_page.h"
#include "app/ui/shell/window_title_strip.h"

namespace quorvel::ui {
namespace {

constexpr std::array<AppModule, 4> kTrashModules{AppModule::tasks, AppModule::notes,
                                                 AppModule::documents, AppModule::events};

std::string keyOf(const TrashedItem& item) {
  return std::string(backendKey(item.module())) + ":" + item.id();
}

const std::string& shownTitle(const AppLocalizations& l10n, const TrashedItem& item) {
  return item.title().empty() ? l10n.trashUntitled() : item.title();
}

}  // namespace

std::string trashRowDetail(const AppLocalizations& l10n, const std::string& language,
                           const TrashedItem& item) {
  const std::int64_t days = wholeDaysLeft(item.remaining());
  return moduleName(l10n, item.module()) + " · " + formatCompactDate(item.deletedAt(), language) +
         " · " + (days >= 1 ? l10n.trashDaysLeft(days) : l10n.trashPurgesToday());
}

TrashRow::TrashRow(std::function<void(const std::string& key)> onRestore,
                   std::function<void(const std::string& key)> onErase)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  line->set_margin_start(16);
  line->set_margin_end(8);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(icon_, false, false);
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  detail_.set_xalign(0);
  detail_.set_ellipsize(Pango::ELLIPSIZE_END);
  detail_.set_single_line_mode(true);
  setLabelFont(detail_, 12, 400);
  detail_.get_style_context()->add_class("app-muted");
  text_.set_valign(Gtk::ALIGN_CENTER);
  text_.pack_start(title_, false, false);
  text_.pack_start(detail_, false, false);
  line->pack_start(text_, true, true);
  restore_.set_relief(Gtk::RELIEF_NONE);
  restore_.set_valign(Gtk::ALIGN_CENTER);
  restore_.signal_clicked().connect([this, onRestore = std::move(onRestore)] { onRestore(key_); });
  line->pack_start(restore_, false, false);
  erase_.set_relief(Gtk::RELIEF_NONE);
  erase_.set_valign(Gtk::ALIGN_CENTER);
  erase_.add(eraseIcon_);
  erase_.signal_clicked().connect([this, onErase = std::move(onErase)] { onErase(key_); });
  line->pack_start(erase_, false, false);
  pack_start(*line, true, true);
  pack_end(*Gtk::manage(new Gtk::Separator()), false, false);
  show_all();
}

void TrashRow::set(const std::string& key, const TrashedItem& item, const AppLocalizations& l10n,
                   const std::string& language) {
  // Every row in view is set again on each scroll step. A text set again, even unchanged, lays
  // its row out again (and a button's label is rebuilt), which made every other scroll frame
  // several times slower: only what changed is touched.
  auto setText = [](Gtk::Label& label, const std::string& text) {
    if (label.get_text().raw() != text) label.set_text(text);
  };
  key_ = key;
  icon_.setIcon(moduleIconName(item.module()));
  icon_.setIconColor(UiTheme::instance().theme().colorScheme.onSurfaceVariant);
  setText(title_, shownTitle(l10n, item));
  setText(detail_, trashRowDetail(l10n, language, item));
  eraseIcon_.setIconColor(UiTheme::instance().theme().colorScheme.error);
  if (restore_.get_label().raw() == l10n.trashRestore() &&
      erase_.get_tooltip_text().raw() == l10n.trashDeleteForever())
    return;
  restore_.set_label(l10n.trashRestore());
  setAccessible(restore_, ATK_ROLE_PUSH_BUTTON, l10n.trashRestore());
  erase_.set_tooltip_text(l10n.trashDeleteForever());
  setAccessible(erase_, ATK_ROLE_PUSH_BUTTON, l10n.trashDeleteForever());
}

void TrashView::show(Gtk::Widget& context, TrashProvider& trash, const CatalogHolder& catalog,
                     WindowChrome& chrome) {
  pushPage<bool>(
      context,
      [&trash, &catalog, &chrome](PageHandle<bool>& page) -> Gtk::Widget* {
        return Gtk::manage(new TrashView(trash, catalog, chrome,
                                         [weak = page.weak()] { closeIfOpen(weak); }));
      },
      nullptr);
}

TrashView::TrashView(TrashProvider& trash, const CatalogHolder& catalog, WindowChrome& chrome,
                     std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      trash_(trash),
      catalog_(catalog),
      close_(std::move(close)) {
  set_name("trash-view");
  // A page pushed above another paints its own background.
  get_style_context()->add_class("app-root");

  empty_ = Gtk::manage(new AppButton(" ", [this] { confirmEmpty(); }, AppButtonVariant::text));
  WindowAppBarOptions bar;
  bar.actions = {empty_};
  bar.onBack = [this] { close_(); };
  appBar_ = buildWindowAppBar(std::move(bar), catalog_, chrome);
  pack_start(*appBar_, false, false);

  progress_.set_halign(Gtk::ALIGN_CENTER);
  progress_.set_valign(Gtk::ALIGN_CENTER);
  progress_.set_size_request(32, 32);
  progress_.set_no_show_all(true);
  pack_start(progress_, true, true);

  chips_.set_margin_start(12);
  chips_.set_margin_end(12);
  chips_.set_margin_top(8);
  chips_.set_margin_bottom(8);
  chips_.pack_start(all_, false, false);
  all_.signal_toggled().connect([this] {
    if (settingChips_) return;
    if (!all_.get_active() && !trash_.filter()) {
      // Choosing the chosen chip again keeps it chosen.
      refreshChips();
      return;
    }
    trash_.setFilter(std::nullopt);
  });
  for (std::size_t i = 0; i < kTrashModules.size(); ++i) {
    Gtk::ToggleButton& chip = moduleChips_[i];
    const AppModule module = kTrashModules[i];
    chips_.pack_start(chip, false, false);
    chip.signal_toggled().connect([this, &chip, module] {
      if (settingChips_) return;
      if (!chip.get_active() && trash_.filter() == module) {
        refreshChips();
        return;
      }
      trash_.setFilter(module);
    });
  }
  for (Gtk::Widget* chip : chips_.get_children()) chip->get_style_context()->add_class("app-chip");
  filterScroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  filterScroller_.add(chips_);
  filterScroller_.set_no_show_all(true);
  chips_.show_all();
  filterScroller_.get_child()->show();
  pack_start(filterScroller_, false, false);
  divider_.set_no_show_all(true);
  pack_start(divider_, false, false);

  list_ = Gtk::manage(new VirtualKeyedList(
      TrashRow::kHeight,
      [this](const std::string&) -> Gtk::Widget* {
        return Gtk::manage(new TrashRow(
            [this](const std::string& key) {
              if (const TrashedItem* item = itemOf(key)) restore(*item);
            },
            [this](const std::string& key) {
              if (const TrashedItem* item = itemOf(key)) confirmErase(*item);
            }));
      },
      [this](Gtk::Widget& widget, const std::string& key) {
        const TrashedItem* item = itemOf(key);
        if (!item) return;
        static_cast<TrashRow&>(widget).set(key, *item, catalog_.l10n(), catalog_.language());
      }));
  list_->list().set_selection_mode(Gtk::SELECTION_NONE);
  // A scroll step gives the rows that leave to the items that come: building rows while
  // scrolling cost most of each step.
  list_->list().setRecycleRows(true);
  // Named by the title, not by the module's icon in front of it.
  list_->list().setRowName([this](const std::string& key) {
    const TrashedItem* item = itemOf(key);
    return item ? shownTitle(catalog_.l10n(), *item) : std::string();
  });
  list_->set_no_show_all(true);
  list_->get_child()->show_all();
  pack_start(*list_, true, true);

  emptyState_.set_halign(Gtk::ALIGN_CENTER);
  emptyState_.set_valign(Gtk::ALIGN_CENTER);
  emptyState_.set_margin_start(24);
  emptyState_.set_margin_end(24);
  emptyIcon_.get_style_context()->add_class("app-muted");
  emptyText_.set_justify(Gtk::JUSTIFY_CENTER);
  emptyText_.set_line_wrap(true);
  retention_.set_justify(Gtk::JUSTIFY_CENTER);
  retention_.set_line_wrap(true);
  setLabelFont(retention_, 12, 400);
  retention_.get_style_context()->add_class("app-muted");
  emptyState_.pack_start(emptyIcon_, false, false);
  emptyState_.pack_start(emptyText_, false, false);
  emptyState_.pack_start(retention_, false, false);
  emptyState_.show_all_children();
  emptyState_.set_no_show_all(true);
  pack_start(emptyState_, true, true);
  show_all();

  connections_.push_back(trash_.addListener([this] { refresh(); }));
  relabel(*this, catalog_, [this](const AppLocalizations&) {
    relabelAll();
    refresh();
  });
  // Every opening starts on all modules with what the boxes hold now. Ahead of the redraws: an
  // ordinary idle would wait for the page's slide-in to end.
  Glib::signal_idle().connect_once(
      [this, watch = alive_.watch()] {
        if (!watch) return;
        loadAsked_ = true;
        // The filter's change shows with the load's result, not with the rows of before.
        holdRefresh_ = true;
        trash_.setFilter(std::nullopt);
        holdRefresh_ = false;
        trash_.load();
      },
      Glib::PRIORITY_HIGH_IDLE);
}

TrashView::~TrashView() {
  alive_.invalidate();
  for (sigc::connection& connection : connections_) connection.disconnect();
}

void TrashView::relabelAll() {
  const AppLocalizations& l10n = catalog_.l10n();
  appBar_->title().set_text(l10n.trashTitle());
  empty_->setText(l10n.trashEmpty());
  all_.set_label(l10n.trashAll());
  emptyText_.set_text(l10n.trashEmptyState());
  retention_.set_text(l10n.trashRetentionNote(kDeletedDataRetentionMonths));
  setAccessible(list_->list(), ATK_ROLE_LIST, l10n.trashTitle());
}

const TrashedItem* TrashView::itemOf(const std::string& key) const {
  auto found = byKey_.find(key);
  return found == byKey_.end() ? nullptr : &found->second;
}

void TrashView::refresh() {
  if (holdRefresh_) return;
  const std::vector<TrashedItem>& items = trash_.items();
  const bool waiting = !loadAsked_ || (trash_.loading() && trash_.isEmpty());
  empty_->set_visible(!waiting && !items.empty());
  progress_.set_visible(waiting);
  if (waiting) {
    progress_.start();
  } else {
    progress_.stop();
  }
  refreshChips();
  filterScroller_.set_visible(!waiting &&
                              (trash_.countsByModule().size() >= 2 || trash_.filter()));
  divider_.set_visible(!waiting);
  list_->set_visible(!waiting && !items.empty());
  emptyState_.set_visible(!waiting && items.empty());
  // The rows follow once the load is done.
  if (waiting || trash_.loading()) return;

  std::vector<std::string> keys;
  keys.reserve(items.size());
  byKey_.clear();
  byKey_.reserve(items.size());
  for (const TrashedItem& item : items) {
    keys.push_back(keyOf(item));
    byKey_.emplace(keys.back(), item);
  }
  list_->setKeys(std::move(keys));
}

void TrashView::refreshChips() {
  const AppLocalizations& l10n = catalog_.l10n();
  const std::optional<AppModule>& filter = trash_.filter();
  settingChips_ = true;
  all_.set_active(!filter);
  for (Gtk::ToggleButton& chip : moduleChips_) chip.set_visible(false);
  int position = 1;
  for (const auto& [module, count] : trash_.countsByModule()) {
    Gtk::ToggleButton& chip = moduleChips_[static_cast<std::size_t>(appModuleIndex(module))];
    chip.set_label(moduleName(l10n, module) + " " + std::to_string(count));
    chip.set_active(filter == module);
    chip.set_visible(true);
    chips_.reorder_child(chip, position++);
  }
  settingChips_ = false;
}

std::vector<Gtk::ToggleButton*> TrashView::shownChips() {
  std::vector<Gtk::ToggleButton*> shown;
  for (Gtk::Widget* child : chips_.get_children()) {
    if (child->get_visible()) shown.push_back(static_cast<Gtk::ToggleButton*>(child));
  }
  return shown;
}

TrashRow* TrashView::rowOf(const TrashedItem& item) {
  return dynamic_cast<TrashRow*>(list_->widgetFor(keyOf(item)));
}

void TrashView::showSnack(const std::string& text) {
  AppOverlay* overlay = AppOverlay::of(*this);
  if (!overlay) return;
  overlay->snackBars().clear();
  overlay->snackBars().show(SnackBar{.text = text, .floating = true});
}

void TrashView::restore(const TrashedItem& item) {
  // The row's item goes with the reload the restore causes.
  const TrashedItem restoring = item;
  const bool restored = trash_.restore(restoring);
  const AppLocalizations& l10n = catalog_.l10n();
  showSnack(restored ? l10n.trashRestored(shownTitle(l10n, restoring)) : l10n.trashFailed());
}

void TrashView::confirmErase(const TrashedItem& item) {
  const AppLocalizations& l10n = catalog_.l10n();
  showConfirmDialog(*this,
                    {.title = l10n.trashDeleteForeverTitle(),
                     .message = l10n.trashDeleteForeverBody(shownTitle(l10n, item)),
                     .cancelLabel = l10n.accountCancel(),
                     .confirmLabel = l10n.trashDeleteForever()},
                    [this, watch = alive_.watch(), erasing = item](std::optional<bool> yes) {
                      if (!watch || yes != true) return;
                      if (!trash_.purge(erasing) && watch)
                        showSnack(catalog_.l10n().trashPurgeDeferred());
                    });
}

void TrashView::confirmEmpty() {
  const AppLocalizations& l10n = catalog_.l10n();
  const auto count = static_cast<std::int64_t>(trash_.items().size());
  if (count == 0) return;
  showConfirmDialog(*this,
                    {.title = l10n.trashEmptyTitle(),
                     .message = l10n.trashEmptyBody(count),
                     .cancelLabel = l10n.accountCancel(),
                     .confirmLabel = l10n.trashDeleteForever()},
                    [this, watch = alive_.watch()](std::optional<bool> yes) {
                      if (!watch || yes != true) return;
                      const int deferred = trash_.empty();
                      if (deferred > 0 && watch)
                        showSnack(catalog_.l10n().trashEmptyDeferred(deferred));
                    });
}

}  // namespace quorvel::ui
