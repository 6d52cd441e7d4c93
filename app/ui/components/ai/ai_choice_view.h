#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/color/color_utils.h"
#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

// The body of an assistant tool's choice of one item: a search field (focused at once) over the
// rows of the items that match, and a line of its own when none does. Each module says which
// items match and how a row reads; a tap on a row chooses that item.
class AiChoiceView : public Gtk::Box {
 public:
  Gtk::Entry& searchField() { return search_; }
  Gtk::Button* rowFor(const std::string& id) const;
  bool showsNoResults() const { return empty_.get_visible(); }

 protected:
  struct Row {
    std::string id;
    std::string text;
    std::string accessibleName;
    std::function<void()> choose;
    // An icon before the text; none when empty.
    std::string icon{};
    color::Argb iconColor = 0;
  };

  AiChoiceView(const std::string& searchHint, const std::string& noResults, int width);
  // The rows for the query now in the field; called on every change of it. A derived view calls
  // it once more when built.
  virtual std::vector<Row> rowsFor(const std::string& query) = 0;
  void refresh();

 private:
  std::vector<std::pair<std::string, Gtk::Button*>> rows_;
  Gtk::Entry search_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label empty_;
};

// The dialog around a choice: the title, the view and one Close button, which runs `dismiss`.
Gtk::Widget* aiChoiceDialog(std::string title, AiChoiceView* view, const std::string& closeText,
                            std::function<void()> dismiss, const TabTheme* theme);

// Opens the choice among `candidates` in a `View` (made of the candidates, the texts and the
// handle it answers through); Close answers no item.
template <typename View, typename Item>
std::shared_ptr<DialogHandle<Item>> showAiChoiceDialog(Gtk::Widget& context, std::string title,
                                                       std::vector<Item> candidates,
                                                       const CatalogHolder& catalog,
                                                       const TabTheme* theme,
                                                       DialogCallback<Item> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<Item>(
      context,
      [title = std::move(title), candidates = std::move(candidates), &l10n,
       theme](DialogHandle<Item>& handle) -> Gtk::Widget* {
        auto* view = Gtk::manage(new View(candidates, l10n, handle.weak()));
        return aiChoiceDialog(
            title, view, l10n.close(),
            [weak = handle.weak()] {
              if (auto h = weak.lock()) h->close(std::nullopt);
            },
            theme);
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
