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
// background with the lock on, a privacy cover hides the content. Menus open over the content
// close when it is hidden, and dialogs of their own window close when the lock engages, so only
// the lock screen takes input. Every input event of the application (keys, pointer motion,
// presses, the wheel, touch and touchpad gestures) counts as activity for the idle lock and still
// reaches its target; the focus comes back to where it was, with its caret and no selection, once
// the lock opens.
class AppLockGate : public Gtk::Overlay {
 public:
  AppLockGate(Gtk::Widget& content, AppLockProvider& lock, const CatalogHolder& catalog,
              AppLockExits exits);
  ~AppLockGate() override;

  Gtk::Widget& content() { return content_; }
  // Null while unlocked.
  AppLockScreen* lockScreen() const { return screen_.get(); }
  bool coverShown() const { return cover_ != nullptr; }

 private:
  void update();
  void blockContent(bool blocked, bool unmapped);
  void rememberFocus();
  void forgetFocus();
  void restoreFocus();
  void closeWhatLiesAbove(bool dialogsToo);

  Gtk::Widget& content_;
  AppLockProvider& lock_;
  const CatalogHolder& catalog_;
  AppLockExits exits_;
  std::unique_ptr<AppLockScreen> screen_;
  std::unique_ptr<Gtk::Widget> cover_;
  bool blocked_ = false;
  // The widget that had the focus when the content was blocked; a weak pointer, so that it is
  // never touched once gone. The caret of a text field in it, where the focus returns to.
  GtkWidget* focused_ = nullptr;
  int focusedCaret_ = 0;
  sigc::connection lockListener_;
  sigc::connection focusLater_;
};

}  // namespace quorvel::ui
