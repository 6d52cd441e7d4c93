/*
 * Builds a dialog with a header, a scrolling list of choice rows and one integer answer.
 * showScratchpadActionDialog hands showAppDialog a builder that makes the widgets; each row comes
 * from actionRow, and a click closes the handle with the item's value, the answer meant for
 * onResult.
 */
#include "app/ui/views/scratchpad/scratchpad_action_dialog.h"

#include <algorithm>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr int kActionDialogMaxWidth = 420;
constexpr double kHeightFactor = 0.8;
constexpr int kDividerIndent = 56;

Gtk::Button* actionRow(const ScratchpadActionItem& item, const CatalogHolder& catalog,
                       color::Argb iconColor, std::function<void()> choose) {
  auto* row = Gtk::make_managed<Gtk::Button>();
  row->set_relief(Gtk::RELIEF_NONE);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  line->set_margin_start(8);
  line->set_margin_top(6);
  line->set_margin_bottom(6);
  line->pack_start(*Gtk::make_managed<AppIcon>(item.icon, 22, iconColor), false, false);
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_xalign(0);
  line->pack_start(*label, true, true);
  row->add(*line);
  // The closure sets the visible text and the accessible name together, so the two cannot drift
  // apart. A null `text` falls back to the item's own name, which is the same in any language.
  relabel(*row, catalog,
          [row, label, text = item.label, name = item.name](const AppLocalizations& l10n) {
            const std::string& shown = text ? (l10n.*text)() : name;
            label->set_text(shown);
            setAccessible(*row, ATK_ROLE_PUSH_BUTTON, shown);
          });
  row->signal_clicked().connect(std::move(choose));
  return row;
}

}  // namespace

std::shared_ptr<DialogHandle<int>> showScratchpadActionDialog(
    Gtk::Widget& context, const CatalogHolder& catalog, const TabTheme* tabTheme, CatalogText title,
    std::vector<ScratchpadActionItem> items, DialogCallback<int> onResult) {
  // Read once, before the dialog is built, so a later resize of the window does not change the
  // list's limit. Zero stands for an unknown height.
  const int windowHeight = context.get_toplevel() ? context.get_toplevel()->get_height() : 0;
  return showAppDialog<int>(
      context,
      [&catalog, tabTheme, title, items = std::move(items),
       windowHeight](DialogHandle<int>& handle) -> Gtk::Widget* {
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        // A minimum of 420 - 60 = 360 px wide; -1 leaves the height to the content.
        column->set_size_request(kActionDialogMaxWidth - 60, -1);
        // The close button and the rows hold the handle weakly, so widgets inside the dialog do
        // not keep its handle alive.
        auto weak = handle.weak();
        auto* header = Gtk::make_managed<PanelDialogHeader>(
            (catalog.l10n().*title)(), catalog.l10n().close(), [weak] { closeIfOpen(weak); });
        header->set_margin_bottom(8);
        column->pack_start(*header, false, false);
        column->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
        auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        const color::Argb iconColor = UiTheme::instance().effectiveTabTheme(tabTheme).accent;
        for (size_t i = 0; i < items.size(); ++i) {
          if (i > 0) {
            auto* divider = Gtk::make_managed<Gtk::Separator>();
            divider->set_margin_start(kDividerIndent);
            rows->pack_start(*divider, false, false);
          }
          rows->pack_start(*actionRow(items[i], catalog, iconColor,
                                      [weak, value = items[i].value] {
                                        // A second click on a row after the dialog has closed
                                        // finds no open handle and answers nothing.
                                        if (auto h = weak.lock(); h && h->isOpen()) h->close(value);
                                      }),
                           false, false);
        }
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        growWithContent(*scroller);
        // The list gets 80 % of the window less 80 px, but at least 120: a height of 1000 gives
        // 720, and 200 gives 80, raised to 120. With no known height no limit is set.
        if (windowHeight > 0)
          scroller->set_max_content_height(
              std::max(120, static_cast<int>(windowHeight * kHeightFactor) - 80));
        scroller->add(*rows);
        column->pack_start(*scroller, true, true);
        column->show_all();
        AppDialogParams params;
        params.child = column;
        params.tabTheme = tabTheme;
        return Gtk::make_managed<AppDialog>(std::move(params));
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
