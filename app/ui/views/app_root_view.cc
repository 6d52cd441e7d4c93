/*
 * Keeps exactly one child view, chosen from two facts: whether start-up is ready and whether there
 * is a session. Changes of either call refresh(false), which does nothing if the choice is the
 * same; new texts force a rebuild.
 */
#include "app/ui/views/app_root_view.h"

#include "app/bootstrap/app_bootstrap.h"
#include "app/bootstrap/app_holders.h"
#include "app/providers/auth_provider.h"
#include "app/ui/views/login_view.h"
#include "app/ui/views/main_view.h"
#include "app/ui/views/startup_view.h"

namespace quorvel::ui {

AppRootView::AppRootView(AppHolders& holders, AppBootstrap& bootstrap, const AppLocalizations& l10n)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), holders_(holders), bootstrap_(bootstrap), l10n_(l10n) {
  set_name("app-root-view");
  get_style_context()->add_class("app-root");
  authListener_ = holders_.auth().addListener([this] { refresh(false); });
  readyListener_ = bootstrap_.signalReady().connect([this] { refresh(false); });
  refresh(true);
}

AppRootView::~AppRootView() {
  // Both listeners capture this view, so they must be cut before it goes.
  authListener_.disconnect();
  readyListener_.disconnect();
}

void AppRootView::setLocalizations(const AppLocalizations& l10n) {
  l10n_ = l10n;
  refresh(true);
}

AppRootView::Shown AppRootView::wanted() const {
  if (!bootstrap_.ready()) return Shown::startup;
  return holders_.auth().hasSession() ? Shown::main : Shown::login;
}

void AppRootView::refresh(bool rebuild) {
  const Shown next = wanted();
  if (!rebuild && shown_ == next) return;
  // The old view leaves the box before the assignment below destroys it.
  if (content_) remove(*content_);
  switch (next) {
    case Shown::startup:
      content_ = std::make_unique<StartupView>();
      break;
    case Shown::main:
      content_ = std::make_unique<MainView>(l10n_);
      break;
    case Shown::login:
      content_ = std::make_unique<LoginView>(holders_, l10n_);
      break;
  }
  shown_ = next;
  // The new view is packed with expand and fill, so it takes the whole box.
  pack_start(*content_, true, true);
  content_->show();
}

}  // namespace quorvel::ui
