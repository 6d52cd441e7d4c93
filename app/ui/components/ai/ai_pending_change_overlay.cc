/*
 * Shows a card while the provider holds a pending change and fades it out once the change is gone.
 * Provider notifications run update, which builds, keeps or fades the card; a resize runs place,
 * and a new catalog relabels the card where it stands. The overlay class holds the connections and
 * the fade timer, while the card paints itself and animates its progress bar. Overlay, provider
 * and catalog are held by reference and have to outlive the object.
 */
#include "app/ui/components/ai/ai_pending_change_overlay.h"

#include <utility>

#include "app/common/async/spawn.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

// Serves both as the crossfade's length and as the delay before removal, so the card is taken away
// when it has faded.
constexpr int kFadeMs = 220;
constexpr int kEdgeMargin = 16;
constexpr double kCornerRadius = 12;

}  // namespace

AiPendingChangeCard::AiPendingChangeCard(const std::string& message, const AppLocalizations& l10n,
                                         std::function<void()> onUndo,
                                         std::function<void()> onAccept) {
  get_style_context()->add_class("ai-pending-change-card");
  const AppTheme& theme = UiTheme::instance().theme();
  auto* sparkle = Gtk::manage(new AppIcon("auto_awesome", 20, theme.colorScheme.primary));
  title_.set_markup("<b>" + Glib::Markup::escape_text(l10n.aiChangesPendingTitle()) + "</b>");
  title_.set_xalign(0);
  header_.pack_start(*sparkle, Gtk::PACK_SHRINK);
  header_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);

  message_.set_text(message);
  wrapLeft(message_, 48);
  message_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);

  progress_.set_no_show_all(true);
  progress_.set_pulse_step(0.1);

  undo_ = Gtk::manage(
      new AppButton(l10n.aiTaskChangesUndo(), std::move(onUndo), AppButtonVariant::text));
  accept_ = Gtk::manage(
      new AppButton(l10n.aiTaskChangesAccept(), std::move(onAccept), AppButtonVariant::filled));
  actions_.set_halign(Gtk::ALIGN_END);
  actions_.pack_start(*undo_, Gtk::PACK_SHRINK);
  actions_.pack_start(*accept_, Gtk::PACK_SHRINK);

  column_.set_border_width(16);
  column_.pack_start(header_, Gtk::PACK_SHRINK);
  column_.pack_start(message_, Gtk::PACK_SHRINK);
  column_.pack_start(progress_, Gtk::PACK_SHRINK);
  column_.pack_start(actions_, Gtk::PACK_SHRINK);
  add(column_);
  // Without a window of its own the event box paints no background, so the corners outside the
  // rounded shape of on_draw stay clear.
  set_visible_window(false);
  get_accessible()->set_name(l10n.aiChangesPendingTitle());
  show_all();
}

// The message keeps its text, as it comes with the change and not from the catalog. The casts hold
// because the constructor makes both buttons as AppButton.
void AiPendingChangeCard::relabel(const AppLocalizations& l10n) {
  title_.set_markup("<b>" + Glib::Markup::escape_text(l10n.aiChangesPendingTitle()) + "</b>");
  static_cast<AppButton*>(undo_)->setText(l10n.aiTaskChangesUndo());
  static_cast<AppButton*>(accept_)->setText(l10n.aiTaskChangesAccept());
  get_accessible()->set_name(l10n.aiChangesPendingTitle());
}

void AiPendingChangeCard::setResolving(bool resolving) {
  undo_->set_sensitive(!resolving);
  accept_->set_sensitive(!resolving);
  progress_.set_visible(resolving);
  // Repeated calls with true keep the one running timer; a second one would make the bar move
  // faster.
  if (resolving && !pulse_.connected()) {
    pulse_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &AiPendingChangeCard::pulse), 100);
  } else if (!resolving) {
    pulse_.disconnect();
  }
}

bool AiPendingChangeCard::pulse() {
  progress_.pulse();
  return true;
}

// Caps the natural width at 420 unless the content needs more, then caps the minimum. Natural has
// to be worked out first, from the uncapped minimum: 100 and 900 become 100 and 420, while 500 and
// 900 become 420 and 500.
void AiPendingChangeCard::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::EventBox::get_preferred_width_vfunc(minimum, natural);
  natural = std::min(natural, std::max(minimum, kMaxWidth));
  minimum = std::min(minimum, kMaxWidth);
}

bool AiPendingChangeCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const AppTheme& theme = UiTheme::instance().theme();
  const double w = get_allocated_width(), h = get_allocated_height();
  cr->save();
  // A soft shadow lifts the card above the content.
  cr->translate(0, 2);
  // Two pixels shorter than the widget, so that the shadow, moved down by 2, is not cut off: at a
  // height of 100 it covers 2 to 100 and the card 0 to 98.
  roundedRectPath(cr, w, h - 2, kCornerRadius, kCornerRadius);
  setSourceArgb(cr, 0x33000000);
  cr->fill();
  cr->restore();
  roundedRectPath(cr, w, h - 2, kCornerRadius, kCornerRadius);
  setSourceArgb(cr, theme.colorScheme.surfaceContainerHigh | 0xFF000000);
  cr->fill();
  return Gtk::EventBox::on_draw(cr);
}

AiPendingChangeOverlay::AiPendingChangeOverlay(AppOverlay& overlay,
                                               AiPendingChangeProvider& provider,
                                               const CatalogHolder& catalog)
    : overlay_(overlay), provider_(provider), catalog_(catalog) {
  providerChanged_ = provider_.addListener(sigc::mem_fun(*this, &AiPendingChangeOverlay::update));
  sizeChanged_ = overlay_.signal_size_allocate().connect([this](Gtk::Allocation&) { place(); });
  catalogChanged_ = catalog_.signalCatalogChanged().connect([this] {
    if (card_) card_->relabel(catalog_.l10n());
  });
  update();
}

AiPendingChangeOverlay::~AiPendingChangeOverlay() {
  // The lambdas capture this, which sigc::trackable cannot see, so their connections have to be
  // cut by hand before the object goes.
  providerChanged_.disconnect();
  sizeChanged_.disconnect();
  catalogChanged_.disconnect();
  fadeOut_.disconnect();
  if (revealer_ && overlay_.card() == revealer_) overlay_.setCard(nullptr);
}

void AiPendingChangeOverlay::update() {
  const auto& change = provider_.pendingChange();
  if (!change) {
    // Another notification during the fade finds reveal_child already false and starts no second
    // timer.
    if (revealer_ && revealer_->get_reveal_child()) {
      revealer_->set_reveal_child(false);
      fadeOut_ = Glib::signal_timeout().connect(
          [this] {
            removeCard();
            return false;
          },
          kFadeMs);
    }
    return;
  }
  // The same message on a card still revealed skips this block, so a change in the resolving state
  // does not rebuild the card.
  if (!revealer_ || shownMessage_ != change->message || !revealer_->get_reveal_child()) {
    // Another change (or the same one after a fade-out began) gets a card of its own.
    fadeOut_.disconnect();
    // The fade timer has to be stopped before this point, or it would later remove the new card.
    removeCard();
    shownMessage_ = change->message;
    card_ = Gtk::manage(new AiPendingChangeCard(
        change->message, catalog_.l10n(),
        [this] { spawn(provider_.undo(), "Undoing the AI change"); },
        [this] { spawn(provider_.accept(), "Keeping the AI change"); }));
    revealer_ = Gtk::manage(new Gtk::Revealer());
    revealer_->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
    revealer_->set_transition_duration(kFadeMs);
    revealer_->add(*card_);
    revealer_->set_valign(Gtk::ALIGN_END);
    revealer_->set_margin_bottom(kEdgeMargin);
    revealer_->set_margin_start(kEdgeMargin);
    revealer_->set_margin_end(kEdgeMargin);
    revealer_->show();
    place();
    overlay_.setCard(revealer_);
    revealer_->set_reveal_child(true);
  }
  card_->setResolving(provider_.isResolving());
}

void AiPendingChangeOverlay::place() {
  if (!revealer_) return;
  const bool wide = overlay_.get_allocated_width() >= kWideLayoutWidth;
  const Gtk::Align align = wide ? Gtk::ALIGN_END : Gtk::ALIGN_CENTER;
  // This runs during size allocation, where a new alignment asks for another layout; setting it
  // only when it differs lets the layout settle.
  if (revealer_->get_halign() != align) revealer_->set_halign(align);
}

void AiPendingChangeOverlay::removeCard() {
  // Comes before the pointers are cleared, as it compares with revealer_; a different card now in
  // the overlay is left alone.
  if (revealer_ && overlay_.card() == revealer_) overlay_.setCard(nullptr);
  revealer_ = nullptr;
  card_ = nullptr;
  shownMessage_.clear();
}

}  // namespace quorvel::ui
