#pragma once

#include <gtkmm.h>

#include <string>

#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel {
class AccountProvider;
}  // namespace quorvel

namespace quorvel::ui {

class AppButton;
class ScreenPanel;

// The second factor's panel of the security page: whether it is on, the recovery codes left, and
// the way to turn it on, off or replace the codes. It keeps only its own load's progress; the
// status is the account holder's. A status loaded earlier keeps the buttons while a reload runs
// or after it failed.
class TwoFactorPanel : public Gtk::Box {
 public:
  enum class Row { spinner, failure, turnOn, enabled };

  TwoFactorPanel(AccountProvider& account, const CatalogHolder& catalog);
  ~TwoFactorPanel() override;

  // What the controls run (the pointer, the keyboard and tests share them).
  void load();
  void turnOn();
  void turnOff();
  void newCodes();

  Row shownRow() const { return row_; }
  bool loading() const { return loading_; }
  // The chip's text; empty while no status was loaded.
  std::string chipText() const;
  Gtk::Label& codesLeft() { return codesLeft_; }
  Gtk::Spinner& spinner() { return spinner_; }
  AppButton& turnOnButton() { return *turnOn_; }
  AppButton& turnOffButton() { return *turnOff_; }
  AppButton& newCodesButton() { return *newCodes_; }
  AppButton& retryButton() { return *retry_; }

 protected:
  void on_map() override;

 private:
  void refresh();
  void relabelAll(const AppLocalizations& l10n);
  Task<void> runLoad();

  AccountProvider& account_;
  const CatalogHolder& catalog_;
  AliveToken alive_;
  sigc::connection accountListener_;
  bool loadScheduled_ = false;
  bool loading_ = false;
  bool loadFailed_ = false;
  Row row_ = Row::spinner;

  ScreenPanel* panel_ = nullptr;
  Gtk::EventBox chip_;
  Gtk::Label chipLabel_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label description_;
  Gtk::Label codesLeft_;
  Gtk::Box enabledRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  AppButton* newCodes_ = nullptr;
  Gtk::Label newCodesLabel_;
  AppButton* turnOff_ = nullptr;
  Gtk::Box turnOnRow_{Gtk::ORIENTATION_HORIZONTAL};
  AppButton* turnOn_ = nullptr;
  Gtk::Label turnOnLabel_;
  Gtk::Box failureRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label failureText_;
  AppButton* retry_ = nullptr;
  Gtk::Box spinnerRow_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Spinner spinner_;
};

// The offer to turn the second factor on, made once per sign-in by the main view's start-up
// prompt queue when the account holder says it is due: "Turn on" runs the setup (a setup that does
// not end with the factor on answers "later"), "Remind me later" answers "later", "Don't ask
// again" answers "never". Completes when the answer is sent.
Task<void> showTwoFactorPrompt(Gtk::Widget* context, AccountProvider* account,
                               const CatalogHolder* catalog);

}  // namespace quorvel::ui
