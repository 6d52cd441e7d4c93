/*
 * Shows whether the second factor is on, with buttons that open the dialogs to change it, and
 * provides a separate prompt that offers to turn it on. The panel keeps no copy of the status:
 * refresh() reads it from the AccountProvider and derives the chip, the count of codes, the
 * visible row and the enabled buttons. It runs on provider notifications, on relabelling and
 * around a load. The first mapping of the panel schedules that load. The prompt waits for a
 * choice, may run the setup, and otherwise reports an answer to the provider.
 */
#include "app/ui/views/account/two_factor_panel.h"

#include <optional>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/providers/account_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/common/widget_watch.h"
#include "app/ui/views/account/account_parts.h"
#include "app/ui/views/account/two_factor_dialogs.h"

namespace quorvel::ui {
namespace {

constexpr color::Argb kChipOnColor = 0xFF1B5E20;  // dark green
// Inclusive: with 2 codes left the count turns to the error colour, with 3 it does not.
constexpr int kLowRecoveryCodes = 2;
constexpr int kPromptMaxSide = 520;

const ColorScheme& colors() { return UiTheme::instance().theme().colorScheme; }

// An icon and a text side by side, the face of a button.
Gtk::Box* iconText(const char* icon, Gtk::Label& text) {
  // The label comes from the caller, so the panel can pass its own members and change their text
  // later.
  auto* face = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  face->pack_start(*Gtk::manage(new AppIcon(icon, 18)), false, false);
  face->pack_start(text, false, false);
  return face;
}

}  // namespace

TwoFactorPanel::TwoFactorPanel(AccountProvider& account, const CatalogHolder& catalog)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), account_(account), catalog_(catalog) {
  chip_.set_visible_window(false);
  chip_.set_app_paintable(true);
  chipLabel_.set_margin_start(10);
  chipLabel_.set_margin_end(10);
  chipLabel_.set_margin_top(3);
  chipLabel_.set_margin_bottom(3);
  chip_.add(chipLabel_);
  chip_.set_valign(Gtk::ALIGN_CENTER);
  chip_.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        // The status is read while drawing, so a change becomes visible only after a redraw;
        // refresh() queues one.
        const bool on = account_.twoFactorStatus().enabled();
        roundedRectPath(cr, chip_.get_allocated_width(), chip_.get_allocated_height(), 12, 12);
        setSourceArgb(cr, color::withAlpha(on ? kChipOnColor : colors().onSurfaceVariant, 0.12));
        cr->fill();
        // Returning false lets the label be drawn over the tinted background.
        return false;
      },
      false);

  wrapLeft(description_, 60);
  column_.pack_start(description_, false, false);
  codesLeft_.set_xalign(0);
  column_.pack_start(codesLeft_, false, false);

  newCodes_ = AppButton::moduleText(
      *iconText("vpn_key", newCodesLabel_), [this] { newCodes(); }, &accountTabTheme());
  // Created without text, like the retry button below; relabelAll() fills both in.
  turnOff_ = Gtk::manage(new AppButton(
      "", [this] { turnOff(); }, AppButtonVariant::outlined));
  AppButton::redTextStyle(*turnOff_);
  enabledRow_.pack_start(*newCodes_, false, false);
  enabledRow_.pack_start(*turnOff_, false, false);
  turnOn_ =
      Gtk::manage(new AppButton(*iconText("verified_user", turnOnLabel_), [this] { turnOn(); }));
  turnOnRow_.pack_start(*turnOn_, false, false);
  wrapLeft(failureText_);
  setLabelFont(failureText_, 12, 400);
  failureText_.get_style_context()->add_class("app-error-text");
  retry_ = AppButton::moduleText(
      "", [this] { load(); }, &accountTabTheme());
  failureRow_.pack_start(failureText_, true, true);
  failureRow_.pack_start(*retry_, false, false);
  // A minimum height of 36 keeps room for the row even while the spinner in it is hidden, before a
  // load has begun.
  spinnerRow_.set_size_request(-1, 36);
  spinner_.set_size_request(18, 18);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinnerRow_.pack_start(spinner_, false, false);
  for (Gtk::Box* row : {&enabledRow_, &turnOnRow_, &failureRow_, &spinnerRow_}) {
    column_.pack_start(*row, false, false);
  }

  panel_ = Gtk::manage(new ScreenPanel(column_, catalog.l10n().twoFactorPanelTitle(),
                                       std::string("verified_user"), &chip_));
  pack_start(*panel_, false, false);
  show_all();
  // The order matters: show_all() first shows everything inside, then the flag keeps a later
  // show_all() from a parent from revealing these widgets after refresh() has hidden them.
  for (Gtk::Widget* shown : std::initializer_list<Gtk::Widget*>{
           &chip_, &codesLeft_, &enabledRow_, &turnOnRow_, &failureRow_, &spinner_}) {
    shown->set_no_show_all(true);
  }
  // The callback holds a bare `this`, so the destructor has to disconnect the listener.
  accountListener_ = account_.addListener([this] { refresh(); });
  relabel(*this, catalog_, [this](const AppLocalizations& l10n) { relabelAll(l10n); });
}

TwoFactorPanel::~TwoFactorPanel() { accountListener_.disconnect(); }

// Buttons with an icon face need their accessible name renewed along with the label. The closing
// refresh() renews the chip and the count of codes, whose texts depend on the status as well as on
// the language.
void TwoFactorPanel::relabelAll(const AppLocalizations& l10n) {
  panel_->setTitle(l10n.twoFactorPanelTitle());
  description_.set_text(l10n.twoFactorDescription());
  newCodesLabel_.set_text(l10n.twoFactorRegenerateCodes());
  setAccessible(*newCodes_, ATK_ROLE_PUSH_BUTTON, l10n.twoFactorRegenerateCodes());
  turnOff_->setText(l10n.twoFactorDisable());
  turnOnLabel_.set_text(l10n.twoFactorEnable());
  setAccessible(*turnOn_, ATK_ROLE_PUSH_BUTTON, l10n.twoFactorEnable());
  failureText_.set_text(l10n.accountRequestFailed());
  retry_->setText(l10n.twoFactorRetry());
  refresh();
}

std::string TwoFactorPanel::chipText() const {
  // Empty while the chip is hidden, that is until a status has been loaded.
  return chip_.get_visible() ? chipLabel_.get_text().raw() : std::string();
}

// Sets everything anew from the current state, so it can be called at any time and repeatedly.
void TwoFactorPanel::refresh() {
  const AppLocalizations& l10n = catalog_.l10n();
  const bool loaded = account_.twoFactorStatusLoaded();
  const TwoFactorStatus& status = account_.twoFactorStatus();
  const bool on = status.enabled();

  // Before a status is loaded, "off" would be a guess, so the chip stays hidden.
  chip_.set_visible(loaded);
  chipLabel_.set_text(on ? l10n.securityStatusOn() : l10n.securityStatusOff());
  styleLabel(chipLabel_, 12, on ? kChipOnColor : colors().onSurfaceVariant, false, true);
  chip_.queue_draw();

  codesLeft_.set_visible(on);
  const int64_t left = status.recoveryCodesRemaining();
  codesLeft_.set_text(l10n.twoFactorRecoveryCodesRemaining(left));
  styleLabel(codesLeft_, 12,
             left <= kLowRecoveryCodes ? colors().error : colors().onSurfaceVariant);

  // A loaded status wins over a failed load, so a failure row appears only when there is no status
  // to show. A retry clears loadFailed_, which turns the failure row back into the spinner row.
  row_ = loaded && on  ? Row::enabled
         : loaded      ? Row::turnOn
         : loadFailed_ ? Row::failure
                       : Row::spinner;
  enabledRow_.set_visible(row_ == Row::enabled);
  turnOnRow_.set_visible(row_ == Row::turnOn);
  failureRow_.set_visible(row_ == Row::failure);
  spinnerRow_.set_visible(row_ == Row::spinner);
  // The buttons that open dialogs follow the provider's loading state, while retry follows the
  // panel's own load.
  const bool idle = !account_.isLoading();
  newCodes_->set_sensitive(idle);
  turnOff_->set_sensitive(idle);
  turnOn_->set_sensitive(idle);
  retry_->set_sensitive(!loading_);
  // The row can be visible without a running load, so the spinner also depends on loading_; it is
  // stopped whenever it is hidden.
  spinner_.set_visible(loading_ && row_ == Row::spinner);
  if (spinner_.get_visible()) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
}

void TwoFactorPanel::on_map() {
  Gtk::Box::on_map();
  // Mapping can happen many times, for instance when the page is shown again; the flag limits the
  // automatic load to the first.
  if (loadScheduled_) return;
  loadScheduled_ = true;
  // An idle callback runs after the pending redraw: the load starts after the first frame.
  Glib::signal_idle().connect_once([watch = alive_.watch(), this] {
    // The panel may be gone before the idle callback runs, so the watch captured with it is
    // checked before `this` is used.
    if (watch) load();
  });
}

void TwoFactorPanel::load() {
  // The idle callback and the retry button both lead here; a second load is not started while one
  // is running.
  if (loading_) return;
  spawn(runLoad(), "loading the two-factor status");
}

// The first refresh() shows the spinner and clears an earlier failure, the second shows the
// outcome. In between the panel may be destroyed, so the watch is checked before any member is
// written.
Task<void> TwoFactorPanel::runLoad() {
  auto watch = alive_.watch();
  loading_ = true;
  loadFailed_ = false;
  refresh();
  const bool loaded = co_await account_.loadTwoFactorStatus(true);
  if (!watch) co_return;
  loading_ = false;
  loadFailed_ = !loaded;
  refresh();
}

void TwoFactorPanel::turnOn() {
  if (account_.isLoading()) return;
  // The wrapper drops the bool of the setup dialog. The panel is passed as a parameter, not
  // captured, because a parameter is kept in the coroutine while the captures would vanish with
  // the temporary lambda.
  spawn(
      [](TwoFactorPanel* panel) -> Task<void> {
        co_await showTwoFactorSetupDialog(panel, &panel->account_, &panel->catalog_);
      }(this),
      "two-factor setup");
}

void TwoFactorPanel::turnOff() {
  if (account_.isLoading()) return;
  // The result is not used here; the display changes when the provider notifies its listener.
  spawn(showDisableTwoFactorDialog(this, &account_, &catalog_), "turning two-factor off");
}

void TwoFactorPanel::newCodes() {
  if (account_.isLoading()) return;
  spawn(showRegenerateRecoveryCodesDialog(this, &account_, &catalog_), "replacing recovery codes");
}

namespace {

// What the three buttons answer. Closing with Escape yields none of these but an empty optional.
enum class PromptChoice { enable, later, never };

Gtk::Widget* promptBody(const AppLocalizations& l10n, DialogHandle<PromptChoice>& handle) {
  // The buttons hold the handle weakly: they do not keep the dialog's handle alive, and a press
  // after it is gone does nothing.
  auto weak = handle.weak();
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  column->set_border_width(24);
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  header->pack_start(*Gtk::manage(new AppIcon("verified_user", 28, accountTabTheme().accent)),
                     false, false);
  auto* title = wrappedLabel(l10n.twoFactorPromptTitle());
  setLabelFont(*title, 22, 400);
  header->pack_start(*title, true, true);
  column->pack_start(*header, false, false);
  column->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  auto* message = wrappedLabel(l10n.twoFactorPromptMessage(), 50);
  column->pack_start(*message, false, false);

  // Makes the click handler for one choice; choose(PromptChoice::never) returns a callback that
  // closes the dialog with `never`.
  auto choose = [weak](PromptChoice choice) {
    return [weak, choice] {
      if (auto h = weak.lock()) h->close(choice);
    };
  };
  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  buttons->set_halign(Gtk::ALIGN_END);
  auto* never = Gtk::manage(new AppButton(l10n.twoFactorPromptNever(), choose(PromptChoice::never),
                                          AppButtonVariant::text));
  auto* later = Gtk::manage(new AppButton(l10n.twoFactorPromptLater(), choose(PromptChoice::later),
                                          AppButtonVariant::text));
  for (AppButton* text : {never, later}) {
    AppButton::moduleTextStyle(*text, &accountTabTheme());
    buttons->pack_start(*text, false, false);
  }
  auto* enableLabel = Gtk::manage(new Gtk::Label(l10n.twoFactorPromptEnable()));
  auto* enable = Gtk::manage(
      new AppButton(*iconText("verified_user", *enableLabel), choose(PromptChoice::enable)));
  setAccessible(*enable, ATK_ROLE_PUSH_BUTTON, l10n.twoFactorPromptEnable());
  buttons->pack_start(*enable, false, false);
  column->pack_start(*buttons, false, false);

  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  growWithContent(*scroller, kPromptMaxSide, kPromptMaxSide);
  scroller->add(*column);
  scroller->show_all();

  AppDialogParams params;
  // The prompt brings its own header and buttons inside the scroller, so it fills `child` and
  // leaves title, content and actions unset.
  params.child = scroller;
  params.tabTheme = &accountTabTheme();
  params.insetPadding = AppDialogStyle::Insets{24, 40, 24, 40};
  return Gtk::manage(new AppDialog(std::move(params)));
}

}  // namespace

Task<void> showTwoFactorPrompt(Gtk::Widget* context, AccountProvider* account,
                               const CatalogHolder* catalog) {
  // Guards `context` alone. The account is used after the waits without a check, so it must
  // outlive this coroutine.
  WidgetWatch watch(*context);
  auto opened = awaitDialog<PromptChoice>([&](DialogCallback<PromptChoice> done) {
    return showTwoFactorDialog<PromptChoice>(
        *context,
        [catalog](DialogHandle<PromptChoice>& handle, std::function<bool()>& mayEscape) {
          // Escape is no choice at all: asked again later.
          mayEscape = [] { return true; };
          return promptBody(catalog->l10n(), handle);
        },
        std::move(done));
  });
  std::optional<PromptChoice> choice = co_await opened;
  // An empty choice compares unequal to every value, so Escape skips the setup.
  if (choice == PromptChoice::enable && watch) {
    // A completed setup ends here without sending an answer; an abandoned one goes on to the line
    // below.
    if (co_await showTwoFactorSetupDialog(context, account, catalog)) co_return;
  }
  // Anything but `never` is reported as `later`: the later button, Escape, a setup that was not
  // completed, or a page that was gone before the setup could open.
  co_await account->answerTwoFactorPrompt(
      choice == PromptChoice::never ? TwoFactorPromptAnswer::never : TwoFactorPromptAnswer::later);
}

}  // namespace quorvel::ui
