#pragma once

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/bootstrap/local_app_state_service.h"
#include "app/common/async/task.h"
#include "app/common/async/timer_service.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel::ui {

class AppButton;

// Between a sign-in and the main view: runs the preparation of the session (keep or replace the
// local data, the first full sync) once its first frame is drawn, then opens the main view. After
// `backgroundOfferDelay` it offers to continue while the preparation finishes behind the main
// view. Whichever opens the main view first wins; the other finds the view gone.
class AccountSyncLoadingView : public Gtk::Box {
 public:
  static constexpr std::chrono::seconds kBackgroundOfferDelay{180};

  // `prepare` answers false when the session could not be set up (the holder then ended it).
  using Prepare = std::function<Task<bool>(AuthenticatedSessionSeedMode)>;

  AccountSyncLoadingView(AuthenticatedSessionSeedMode seedMode,
                         std::chrono::microseconds backgroundOfferDelay, Prepare prepare,
                         std::function<void()> openMain, const CatalogHolder& catalog);
  ~AccountSyncLoadingView() override;

  bool takingLong() const { return takingLong_; }
  bool preparationStarted() const { return started_; }
  AppButton& continueButton() { return *continue_; }
  Gtk::Spinner& spinner() { return spinner_; }

 protected:
  void on_map() override;

 private:
  void startPreparation();
  void stopWaitingForFrame();
  Task<void> prepareSession();
  void openMain();

  AuthenticatedSessionSeedMode seedMode_;
  Prepare prepare_;
  std::function<void()> openMain_;
  Timer offerTimer_;
  bool takingLong_ = false;
  bool started_ = false;
  Glib::RefPtr<Gdk::FrameClock> frameClock_;
  gulong afterPaint_ = 0;
  Gtk::Spinner spinner_;
  Gtk::Label title_;
  Gtk::Label hint_;
  Gtk::Label takingLongText_;
  std::unique_ptr<AppButton> continue_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
