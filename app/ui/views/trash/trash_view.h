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

// The module's icon, the title and the detail line of a trash row, painted as one widget with
// the look of the labels they were: as labels in boxes they were most of the widgets every
// scroll frame paints again.
class TrashRowFace : public Gtk::Widget {
 public:
  TrashRowFace();

  void set(const char* icon, const std::string& title, const std::string& detail);
  const std::string& title() const { return title_; }
  const std::string& detail() const { return detail_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                            int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum,
                                            int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  void on_direction_changed(Gtk::TextDirection previous) override;

 private:
  struct Sizes {
    int iconWidth = 0;
    int iconHeight = 0;
    int titleHeight = 0;
    int detailHeight = 0;
    int textMinimum = 0;
    int textNatural = 0;
    bool operator==(const Sizes&) const = default;
  };
  // The measures a label of each part would ask for; the smallest ones only change with the font.
  void measure(bool fontChanged);
  void fitTexts();

  std::string icon_;
  std::string title_;
  std::string detail_;
  Glib::RefPtr<Pango::Layout> iconLayout_;
  Glib::RefPtr<Pango::Layout> titleLayout_;
  Glib::RefPtr<Pango::Layout> detailLayout_;
  Sizes sizes_;
  int fittedWidth_ = 0;
  Gdk::RGBA mutedColor_;
};

// One deleted item: its face (icon, title, detail line), Restore and Delete forever, and the
// divider under it.
class TrashRow : public Gtk::Box {
 public:
  static constexpr int kHeight = 64;

  TrashRow(std::function<void(const std::string& key)> onRestore,
           std::function<void(const std::string& key)> onErase);

  void set(const std::string& key, const TrashedItem& item, const AppLocalizations& l10n,
           const std::string& language);
  const std::string& title() const { return face_.title(); }
  const std::string& detail() const { return face_.detail(); }
  Gtk::Button& restoreButton() { return restore_; }
  Gtk::Button& eraseButton() { return erase_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string key_;
  std::string actionsText_;
  TrashRowFace face_;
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
