#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/l10n/catalog_holder.h"
#include "app/ui/components/app_lock/app_lock_screen.h"

namespace quorvel {
class AppLockProvider;
}

namespace quorvel::ui {

// The top layer of the window, around everything the application shows. While the app lock is
// locked the content is unmapped and insensitive (out of reach of the pointer, the keyboard and
// assistive technology) and the lock screen fills the window; while the application is in the
// background with the lock on, a privacy cover hides the content. Every key event and pointer
// motion in the window counts as activity for the idle lock and still reaches its target; the
// focus comes back to where it was once the lock opens.
class AppLockGate : public Gtk::Overlay {
 public:
  AppLockGate(Gtk::Widget& content, AppLockProvider& lock, const CatalogHolder& catalog,
              AppLockExits exits);
  ~AppLockGate() override;

  Gtk::Widget& content() { return content_; }
  // Null while unlocked.
  AppLockScreen* lockScreen() const { return screen_.get(); }
  bool coverShown() const { return cover_ != nullptr; }

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  void update();
  void blockContent(bool blocked, bool unmapped);
  void rememberFocus();
  void forgetFocus();
  void restoreFocus();
  void watchKeys();

  Gtk::Widget& content_;
  AppLockProvider& lock_;
  const CatalogHolder& catalog_;
  AppLockExits exits_;
  std::unique_ptr<AppLockScreen> screen_;
  std::unique_ptr<Gtk::Widget> cover_;
  bool blocked_ = false;
  // The widget that had the focus when the content was blocked; a weak pointer, so that it is
  // never touched once gone.
  GtkWidget* focused_ = nullptr;
  // Pointer input on its way down to its target.
  GtkEventController* motion_ = nullptr;
  Gtk::Window* keyWindow_ = nullptr;
  sigc::connection keyConnection_;
  sigc::connection lockListener_;
  sigc::connection focusLater_;
};

}  // namespace quorvel::ui
