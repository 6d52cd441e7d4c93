#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>

#include "app/l10n/app_localizations.h"

namespace quorvel {
class AppBootstrap;
class AppHolders;
}  // namespace quorvel

namespace quorvel::ui {

// The home of the application: the start-up view until phase 1 of start-up is over, then the main
// view while there is a session (signed in or guest) and the sign-in view otherwise.
class AppRootView : public Gtk::Box {
 public:
  enum class Shown { startup, main, login };

  AppRootView(AppHolders& holders, AppBootstrap& bootstrap, const AppLocalizations& l10n);
  ~AppRootView() override;

  // New texts: the shown view is built again.
  void setLocalizations(const AppLocalizations& l10n);
  Shown shown() const { return shown_.value_or(Shown::startup); }
  Gtk::Widget* content() const { return content_.get(); }

 private:
  Shown wanted() const;
  void refresh(bool rebuild);

  AppHolders& holders_;
  AppBootstrap& bootstrap_;
  AppLocalizations l10n_;
  std::optional<Shown> shown_;
  std::unique_ptr<Gtk::Widget> content_;
  sigc::connection authListener_;
  sigc::connection readyListener_;
};

}  // namespace quorvel::ui
