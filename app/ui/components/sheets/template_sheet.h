#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/l10n/catalog_holder.h"
#include "app/providers/templates/template_payload.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/reorderable_list.h"

namespace quorvel {
class TemplatesProvider;
}

namespace quorvel::ui {

// The saved templates of new tasks or notes in a bottom sheet: save the current form, pick one
// (the sheet answers its id), rename, duplicate, delete and drag to reorder.
class TemplateSheet : public Gtk::Box {
 public:
  struct Params {
    TemplatesProvider& templates;
    const CatalogHolder& catalog;
    TemplateModule module = TemplateModule::task;
    // The form as it was when the sheet opened.
    bool formEmpty = true;
    std::string payloadJson;
  };

  static std::shared_ptr<DialogHandle<std::string>> show(Gtk::Widget& context, Params params,
                                                         DialogCallback<std::string> onResult);

  TemplateSheet(Params params, DialogHandle<std::string>& handle);
  ~TemplateSheet() override;

  ReorderableList& rows() { return rows_; }
  // Shown only when the form holds something.
  Gtk::Widget& saveRow() { return save_; }
  Gtk::Label& emptyText() { return empty_; }
  Gtk::Button& closeButton() { return close_; }

  // The row actions (the row's menu and a tap run them).
  void saveCurrent();
  void pick(const std::string& id);
  void rename(const std::string& id);
  void duplicate(const std::string& id);
  void remove(const std::string& id);
  void move(const std::string& id, int newIndex);

 private:
  void rebuild();
  void showRowMenu(const std::string& id, Gtk::Widget& anchor);

  Params params_;
  std::weak_ptr<DialogHandle<std::string>> handle_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label title_;
  Gtk::Button close_;
  Gtk::Button save_;
  Gtk::Separator divider_;
  Gtk::ScrolledWindow scroller_;
  ReorderableList rows_;
  std::map<std::string, std::string> names_;
  Gtk::Label empty_;
  std::unique_ptr<Gtk::Menu> menu_;
  sigc::connection changed_;
  AliveToken alive_;
};

// Asks for a template's name: the trimmed text, or none when cancelled or left empty.
std::shared_ptr<DialogHandle<std::string>> showTemplateNameDialog(
    Gtk::Widget& context, const std::string& title, const std::string& initial,
    const CatalogHolder& catalog, DialogCallback<std::string> onResult);

// The compact header button that opens the templates.
Gtk::Button* makeTemplateHeaderButton(const CatalogHolder& catalog, std::function<void()> action);

}  // namespace quorvel::ui
