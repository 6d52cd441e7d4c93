/*
 * Shows a spinner while a signed-in session is prepared, then opens the main view. Mapping the
 * view arms a one-time handler on the frame clock; the first painted frame starts
 * prepareSession(). A timer started in the constructor reveals the "continue" button if that takes
 * long. Both the button and the finished preparation go through openMain().
 */
#include "app/ui/views/auth/account_sync_loading_view.h"

#include "app/common/async/spawn.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

namespace {

constexpr int kSpinnerSize = 44;
constexpr int kSideMargin = 32;

}  // namespace

AccountSyncLoadingView::AccountSyncLoadingView(AuthenticatedSessionSeedMode seedMode,
                                               std::chrono::microseconds backgroundOfferDelay,
                                               Prepare prepare, std::function<void()> openMain,
                                               const CatalogHolder& catalog)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      seedMode_(seedMode),
      prepare_(std::move(prepare)),
      openMain_(std::move(openMain)) {
  set_name("account-sync-loading-view");
  get_style_context()->add_class("app-root");
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  set_margin_start(kSideMargin);
  set_margin_end(kSideMargin);
  spinner_.set_size_request(kSpinnerSize, kSpinnerSize);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.start();
  bindText(title_, catalog, &AppLocalizations::syncingYourData);
  title_.get_style_context()->add_class("app-panel-title");
  bindText(hint_, catalog, &AppLocalizations::syncingYourDataHint);
  bindText(takingLongText_, catalog, &AppLocalizations::syncingYourDataTakingLong);
  for (Gtk::Label* label : {&title_, &hint_, &takingLongText_}) {
    wrapCentred(*label);
    label->set_max_width_chars(60);
  }
  Pango::AttrList small;
  auto size = Pango::Attribute::create_attr_size(12 * PANGO_SCALE);
  small.insert(size);
  for (Gtk::Label* label : {&hint_, &takingLongText_}) {
    label->get_style_context()->add_class("app-muted");
    label->set_attributes(small);
  }
  continue_ = std::make_unique<AppButton>(
      catalog.l10n().syncingContinueInBackground(), [this] { this->openMain(); },
      AppButtonVariant::text);
  relabel(*continue_, catalog, [this](const AppLocalizations& l10n) {
    continue_->setText(l10n.syncingContinueInBackground());
  });
  continue_->set_halign(Gtk::ALIGN_CENTER);
  pack_start(spinner_, false, false);
  pack_start(title_, false, false);
  pack_start(hint_, false, false);
  pack_start(takingLongText_, false, false);
  pack_start(*continue_, false, false);
  show_all_children();
  // Set after show_all_children(), so the labels inside the button are already shown and a later
  // show_all() cannot reveal the offer before the timer does.
  takingLongText_.set_no_show_all(true);
  continue_->set_no_show_all(true);
  takingLongText_.hide();
  continue_->hide();
  offerTimer_ = startTimer(backgroundOfferDelay, [this] {
    takingLong_ = true;
    takingLongText_.show();
    continue_->show();
  });
}

AccountSyncLoadingView::~AccountSyncLoadingView() {
  // The paint handler holds a bare pointer to this view, and the frame clock can outlive the view,
  // so it must be disconnected here.
  stopWaitingForFrame();
  offerTimer_.cancel();
}

void AccountSyncLoadingView::stopWaitingForFrame() {
  if (afterPaint_ != 0 && frameClock_) g_signal_handler_disconnect(frameClock_->gobj(), afterPaint_);
  // Zero means no handler is connected, which makes a second call harmless.
  afterPaint_ = 0;
  frameClock_.reset();
}

void AccountSyncLoadingView::on_map() {
  Gtk::Box::on_map();
  // A view can be mapped more than once; neither a waiting nor a started preparation is begun
  // again.
  if (started_ || afterPaint_ != 0) return;
  // The preparation starts once the view's first frame is on screen.
  frameClock_ = get_frame_clock();
  // Without a frame clock no paint signal would come, so the preparation starts at once.
  if (!frameClock_) {
    startPreparation();
    return;
  }
  afterPaint_ = g_signal_connect(frameClock_->gobj(), "after-paint",
                                 G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                   auto* view = static_cast<AccountSyncLoadingView*>(self);
                                   // Disconnects first, so later frames do not call this again.
                                   view->stopWaitingForFrame();
                                   view->startPreparation();
                                 }),
                                 this);
  // Asks for a frame, so that the signal being waited for does come.
  queue_draw();
}

void AccountSyncLoadingView::startPreparation() {
  if (started_) return;
  started_ = true;
  spawn(prepareSession(), "preparing a signed-in session");
}

Task<void> AccountSyncLoadingView::prepareSession() {
  auto watch = alive_.watch();
  // The copy lives in the coroutine's frame: "continue" can destroy the view, and prepare_ with
  // it, while the preparation is still running.
  Prepare prepare = prepare_;
  // With no preparation given, the session counts as ready.
  const bool prepared = prepare ? co_await prepare(seedMode_) : true;
  // A session that could not be set up has ended: the root shows the sign-in view by itself.
  if (watch.alive() && prepared) openMain();
}

void AccountSyncLoadingView::openMain() {
  // Stopped before the callback, which may replace this view.
  offerTimer_.cancel();
  if (openMain_) openMain_();
}

}  // namespace quorvel::ui
