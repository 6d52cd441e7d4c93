#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/l10n/catalog_holder.h"
#include "app/models/app_module.h"
#include "app/providers/links/global_search.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/keyed_list.h"

namespace quorvel {
class LinksProvider;
class NavigationProvider;
}  // namespace quorvel

namespace quorvel::ui {

struct ItemLinksSectionParams {
  LinksProvider* links = nullptr;
  NavigationProvider* navigation = nullptr;
  const CatalogHolder& catalog;
  AppModule module = AppModule::tasks;
  std::string itemId;
  // Closes the sheet the section is in before the linked item opens.
  std::function<void()> closeRoute = {};
};

// The "Links" section of a detail sheet: the items linked to this one (tap opens, × unlinks) and
// "Add link", which searches every module. Shows nothing for a new item or without links holder.
class ItemLinksSection : public Gtk::Box {
 public:
  explicit ItemLinksSection(ItemLinksSectionParams params);
  ~ItemLinksSection() override;

  // The rows, keyed by link id; each row's first label is its text.
  KeyedList& rows() { return rows_; }
  Gtk::Button& addButton() { return add_; }
  // Opens the linked item of a row as a tap does; false for a missing or deleted one.
  bool openLink(const std::string& linkId);
  void unlink(const std::string& linkId);
  void openPicker();

 private:
  void rebuild();

  ItemLinksSectionParams params_;
  Gtk::Label heading_;
  // The list keeps its rows in a window of its own, where they are placed from its top;
  // assistive technology measures them against the nearest viewport's view. Under the sheet's
  // scrolled one alone, a sheet scrolled down to them had them off screen (no SHOWING).
  Gtk::Viewport rowsView_{Gtk::Adjustment::create(0, 0, 0), Gtk::Adjustment::create(0, 0, 0)};
  KeyedList rows_;
  std::map<std::string, std::string> rowNames_;
  Gtk::Button add_;
  sigc::connection changed_;
  std::shared_ptr<DialogHandle<SearchHit>> picker_;
};

// Searches every module for an item to link; answers the picked hit, never the item itself.
std::shared_ptr<DialogHandle<SearchHit>> showLinkPickerDialog(Gtk::Widget& context,
                                                              const LinksProvider& links,
                                                              const CatalogHolder& catalog,
                                                              AppModule module, std::string itemId,
                                                              DialogCallback<SearchHit> onResult);

}  // namespace quorvel::ui
