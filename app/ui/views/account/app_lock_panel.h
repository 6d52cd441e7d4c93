#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/localized.h"

namespace quorvel {
class AppLockProvider;
enum class PinCheckResult;
}  // namespace quorvel

namespace quorvel::ui {

class ChevronRow;
class ScreenPanel;

// The app lock's panel of the security page: what the lock does, its switch and, while it is on,
// "Change PIN". It keeps nothing of its own: the switch shows the lock's state and moves only when
// the lock changes, so a flow the user cancels leaves it where it was.
class AppLockPanel : public Gtk::Box {
 public:
  AppLockPanel(AppLockProvider& lock, const CatalogHolder& catalog);
  ~AppLockPanel() override;

  // What the controls run (the pointer, the keyboard and tests share them).
  void turnOn();
  void turnOff();
  void changePin();

  Gtk::Switch& lockSwitch() { return switch_; }
  ChevronRow& changePinRow() { return *changePin_; }
  std::string description() const { return description_.get_text(); }

 private:
  void refresh();
  void relabelAll(const AppLocalizations& l10n);
  bool onSwitch(bool on);
  Task<void> runTurnOn();
  Task<void> runTurnOff();
  Task<void> runChangePin();
  // Runs a change of the lock and, while the panel is there, tells the outcome.
  Task<void> finish(Task<PinCheckResult> change, CatalogText success);
  // Answers whether the lock's answer is a success; tells the user why not.
  bool succeeded(PinCheckResult result);
  void showSnack(const std::string& text);

  AppLockProvider& lock_;
  const CatalogHolder& catalog_;
  AliveToken alive_;
  sigc::connection lockListener_;
  sigc::connection resync_;
  bool syncing_ = false;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};
  ScreenPanel* panel_ = nullptr;
  Gtk::Label description_;
  Gtk::Box switchRow_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label switchTitle_;
  Gtk::Switch switch_;
  ChevronRow* changePin_ = nullptr;
};

}  // namespace quorvel::ui
