#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/l10n/catalog_holder.h"
#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/shell/window_title_strip.h"

namespace quorvel::ui {

// What an AuthPage holds; made before the strip that shows it and freed after it.
struct AuthPageParts {
  AuthPageParts(std::unique_ptr<Gtk::Widget> form, const std::string& title);
  ~AuthPageParts();

  std::unique_ptr<Gtk::Widget> form;
  std::unique_ptr<AuthFrame> frame;
};

// A screen before a session (sign-in, registration, recovery) in the sign-in frame, under the
// window's title row with the branding reaching under the caption buttons. It owns the form.
class AuthPage : private AuthPageParts, public WindowTitleStrip {
 public:
  // `setCompact` follows the frame's shape (true in landscape).
  AuthPage(std::unique_ptr<Gtk::Widget> form, CatalogText title,
           std::function<void(bool)> setCompact, WindowChrome& chrome,
           const CatalogHolder& catalog);

  Gtk::Widget& formWidget() { return *form; }
  AuthFrame& authFrame() { return *frame; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

// The page of a form that takes the frame's shape through `setCompact(bool)`.
template <typename Form>
std::unique_ptr<AuthPage> makeAuthPage(Form* form, CatalogText title, WindowChrome& chrome,
                                       const CatalogHolder& catalog) {
  return std::make_unique<AuthPage>(
      std::unique_ptr<Gtk::Widget>(form), title,
      [form](bool landscape) { form->setCompact(landscape); }, chrome, catalog);
}

}  // namespace quorvel::ui
