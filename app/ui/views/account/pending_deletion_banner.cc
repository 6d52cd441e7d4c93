/*
 * Shows the date of a scheduled account deletion with a button that cancels it. Visibility, text
 * and the button's busy state are all derived in refresh from the account holder, whose listener
 * calls it. Cancelling only asks the account and tells the outcome; the banner hides when refresh
 * next finds no date.
 */
#include "app/ui/views/account/pending_deletion_banner.h"

#include "app/common/async/spawn.h"
#include "app/common/locale/date_skeleton.h"
#include "app/providers/account_provider.h"
#include "app/ui/components/account/account_result.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/views/account/account_parts.h"

namespace quorvel::ui {

PendingDeletionBanner::PendingDeletionBanner(AccountProvider& account, const CatalogHolder& catalog)
    : account_(account), catalog_(catalog) {
  // Without a visible window of its own, the event box lets the page show around the rounded
  // corners that on_draw paints.
  set_visible_window(false);
  set_app_paintable(true);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
  column->set_border_width(12);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  auto* icon = Gtk::manage(
      new AppIcon("hourglass_empty", 20, UiTheme::instance().theme().colorScheme.error));
  icon->set_valign(Gtk::ALIGN_START);
  row->pack_start(*icon, false, false);
  wrapLeft(text_);
  setLabelFont(text_, 14, 600);
  row->pack_start(text_, true, true);
  column->pack_start(*row, false, false);
  cancel_ = Gtk::manage(new BusyButton("", [this] { cancelDeletion(); }));
  cancel_->set_halign(Gtk::ALIGN_START);
  column->pack_start(*cancel_, false, false);
  add(*column);
  show_all_children();
  // Set after the children are shown, so a page's show_all cannot reveal the banner without a
  // date; refresh decides.
  set_no_show_all(true);
  accountListener_ = account_.addListener([this] { refresh(); });
  // The sentence holds a date formatted for the language, so a new language needs refresh as well
  // as a new button label.
  relabel(*this, catalog_, [this](const AppLocalizations& l10n) {
    cancel_->setLabel(l10n.accountCancelDeletion());
    refresh();
  });
}

PendingDeletionBanner::~PendingDeletionBanner() { accountListener_.disconnect(); }

Gtk::Button& PendingDeletionBanner::cancelButton() { return *cancel_; }

void PendingDeletionBanner::refresh() {
  const auto& date = account_.deletionScheduledAt();
  if (date) {
    text_.set_text(
        catalog_.l10n().accountDeletionPendingBanner(formatMediumDate(*date, catalog_.language())));
  }
  cancel_->setBusy(account_.isLoading());
  set_visible(date.has_value());
}

void PendingDeletionBanner::cancelDeletion() {
  if (account_.isLoading()) return;
  spawn(runCancel(), "cancelling the account deletion");
}

Task<void> PendingDeletionBanner::runCancel() {
  auto watch = alive_.watch();
  AccountResult result = co_await account_.cancelDeletion();
  if (!watch) co_return;
  const AppLocalizations& l10n = catalog_.l10n();
  showAccountResult(*this, l10n, result, l10n.accountDeletionCancelled());
}

bool PendingDeletionBanner::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  roundedRectPath(cr, get_allocated_width(), get_allocated_height(), 12, 12);
  setSourceArgb(cr, scheme.errorContainer);
  // The path is kept after filling so that the stroke follows the same outline. The children are
  // drawn last, on top of the background.
  cr->fill_preserve();
  setSourceArgb(cr, scheme.error);
  cr->set_line_width(1);
  cr->stroke();
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace quorvel::ui
