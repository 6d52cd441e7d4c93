#pragma once

#include <gtkmm.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/models/trashed_item.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/keyed_list.h"

namespace quorvel {
class TrashProvider;
}

namespace quorvel::ui {

class AppButton;
class WindowAppBar;
class WindowChrome;

// The line under a row's title: the module, the deletion date and the time left.
std::string trashRowDetail(const AppLocalizations& l10n, const std::string& language,
                           const TrashedItem& item);

// One deleted item: the module's icon, the title and its detail line, Restore and Delete forever.
class TrashRow : public Gtk::Box {
 public:
  static constexpr int kHeight = 64;

  TrashRow(std::function<void(const std::string& key)> onRestore,
           std::function<void(const std::string& key)> onErase);

  void set(const std::string& key, const TrashedItem& item, const AppLocalizations& l10n,
           const std::string& language);
  Gtk::Label& title() { return title_; }
  Gtk::Label& detail() { return detail_; }
  Gtk::Button& restoreButton() { return restore_; }
  Gtk::Button& eraseButton() { return erase_; }

 private:
  std::string key_;
  AppIcon icon_{"checklist", 24};
  Gtk::Box text_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title_;
  Gtk::Label detail_;
  Gtk::Button restore_;
  Gtk::Button erase_;
  AppIcon eraseIcon_{"delete_forever", 22};
};

// The trash page: the deleted tasks, notes, documents and events, newest deletion first, with a
// module filter, restore and erase one by one, and Empty for all shown. It loads when it opens
// and after each of its own changes.
class TrashView : public Gtk::Box {
 public:
  // Pushes the page as a full page; the back button, Escape and Alt+Left close it.
  static void show(Gtk::Widget& context, TrashProvider& trash, const CatalogHolder& catalog,
                   WindowChrome& chrome);

  TrashView(TrashProvider& trash, const CatalogHolder& catalog, WindowChrome& chrome,
            std::function<void()> close);
  ~TrashView() override;

  // What the controls run (pointer, keyboard and tests share them).
  void restore(const TrashedItem& item);
  void confirmErase(const TrashedItem& item);
  void confirmEmpty();

  WindowAppBar& appBar() { return *appBar_; }
  AppButton& emptyButton() { return *empty_; }
  // The filter row, its chips ("All" first) in the order shown.
  Gtk::Widget& filterRow() { return filterScroller_; }
  std::vector<Gtk::ToggleButton*> shownChips();
  VirtualKeyedList& list() { return *list_; }
  // The row of an item while it is realised, else null.
  TrashRow* rowOf(const TrashedItem& item);
  Gtk::Widget& emptyState() { return emptyState_; }
  Gtk::Spinner& progress() { return progress_; }

 private:
  void relabelAll();
  void refresh();
  void refreshChips();
  void showSnack(const std::string& text);
  const TrashedItem* itemOf(const std::string& key) const;

  TrashProvider& trash_;
  const CatalogHolder& catalog_;
  std::function<void()> close_;
  AliveToken alive_;
  std::vector<sigc::connection> connections_;

  WindowAppBar* appBar_ = nullptr;
  AppButton* empty_ = nullptr;
  Gtk::Spinner progress_;
  Gtk::ScrolledWindow filterScroller_;
  Gtk::Box chips_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::ToggleButton all_;
  // One chip a module that can have items in the trash, in module order.
  std::array<Gtk::ToggleButton, 4> moduleChips_;
  Gtk::Separator divider_;
  bool settingChips_ = false;
  // Until the page asked for its first load, what the holder keeps is of an earlier opening.
  bool loadAsked_ = false;
  bool holdRefresh_ = false;
  VirtualKeyedList* list_ = nullptr;
  std::unordered_map<std::string, TrashedItem> byKey_;
  Gtk::Box emptyState_{Gtk::ORIENTATION_VERTICAL, 12};
  AppIcon emptyIcon_{"delete", 64};
  Gtk::Label emptyText_;
  Gtk::Label retention_;
};

}  // namespace quorvel::ui
