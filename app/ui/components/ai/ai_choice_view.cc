/*
 * Keeps a search field above a scrolling list of flat buttons and rebuilds the whole list whenever
 * the query changes. The derived view supplies the rows through rowsFor; refresh turns them into
 * buttons and shows the no-match line when there are none. The base constructor cannot reach the
 * derived rowsFor, so the list stays empty until the derived view calls refresh itself.
 */
#include "app/ui/components/ai/ai_choice_view.h"

#include <utility>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/modal_route.h"

namespace quorvel::ui {
namespace {

constexpr int kMaxListHeight = 360;

}  // namespace

AiChoiceView::AiChoiceView(const std::string& searchHint, const std::string& noResults, int width)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  search_.set_placeholder_text(searchHint);
  search_.set_icon_from_icon_name("edit-find-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  setAccessible(search_, ATK_ROLE_ENTRY, searchHint);
  search_.signal_changed().connect([this] { refresh(); });
  setInitialFocus(search_);
  pack_start(search_, false, false);
  empty_.set_text(noResults);
  empty_.set_margin_top(16);
  empty_.set_margin_bottom(16);
  // Keeps the show_all below from revealing the no-match line before refresh has looked for rows.
  empty_.set_no_show_all(true);
  pack_start(empty_, false, false);
  growWithContent(scroll_, kMaxListHeight);
  scroll_.add(list_);
  pack_start(scroll_, true, true);
  set_size_request(width, -1);
  show_all();
}

void AiChoiceView::refresh() {
  std::vector<Row> rows = rowsFor(search_.get_text());
  // Deleting a managed button also takes it out of list_, so pointers handed out by rowFor last
  // only until the next refresh.
  for (auto& [id, row] : rows_) delete row;
  rows_.clear();
  for (Row& spec : rows) {
    auto* row = Gtk::manage(new Gtk::Button());
    row->set_relief(Gtk::RELIEF_NONE);
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    if (!spec.icon.empty()) {
      line->pack_start(*Gtk::manage(new AppIcon(spec.icon, 20, spec.iconColor)), false, false);
    }
    auto* label = ellipsizedLabel(spec.text);
    label->set_single_line_mode(true);
    line->pack_start(*label, true, true);
    row->add(*line);
    setAccessible(*row, ATK_ROLE_PUSH_BUTTON, spec.accessibleName);
    row->signal_clicked().connect(std::move(spec.choose));
    list_.pack_start(*row, false, false);
    row->show_all();
    rows_.emplace_back(spec.id, row);
  }
  // The loop moved only the choose functions out of the rows, so the vector's size still tells
  // whether anything matched.
  empty_.set_visible(rows.empty());
}

// Gives nullptr for an item that the current query filters out, and the first match should two
// rows share an id.
Gtk::Button* AiChoiceView::rowFor(const std::string& id) const {
  for (const auto& [rowId, row] : rows_) {
    if (rowId == id) return row;
  }
  return nullptr;
}

Gtk::Widget* aiChoiceDialog(std::string title, AiChoiceView* view, const std::string& closeText,
                            std::function<void()> dismiss, const TabTheme* theme) {
  auto* close = AppButton::moduleText(closeText, std::move(dismiss), theme);
  AppDialogParams dialog;
  dialog.title = std::move(title);
  dialog.content = view;
  dialog.actions = {close};
  dialog.tabTheme = theme;
  // The view scrolls its own list, which leaves the search field in place above it.
  dialog.scrollable = false;
  return Gtk::manage(new AppDialog(std::move(dialog)));
}

}  // namespace quorvel::ui
