#include "app/ui/views/auth/auth_page.h"

#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

AuthPageParts::AuthPageParts(std::unique_ptr<Gtk::Widget> form, const std::string& title)
    : form(std::move(form)), frame(std::make_unique<AuthFrame>(title, *this->form)) {}

AuthPageParts::~AuthPageParts() {
  // The frame gives the form back before the form goes.
  frame.reset();
}

AuthPage::AuthPage(std::unique_ptr<Gtk::Widget> form, CatalogText title,
                   std::function<void(bool)> setCompact, WindowChrome& chrome,
                   const CatalogHolder& catalog)
    : AuthPageParts(std::move(form), (catalog.l10n().*title)()),
      WindowTitleStrip(*frame, true, UiTheme::instance().theme().scaffoldBackground, chrome,
                       catalog) {
  // A page pushed above another paints its own background (an overlay draws none by itself).
  get_style_context()->add_class("app-root");
  relabel(*frame, catalog, [panel = &frame->panel(), title](const AppLocalizations& l10n) {
    panel->setTitle((l10n.*title)());
  });
  if (setCompact) {
    setCompact(frame->landscape());
    frame->signalShapeChanged().connect(setCompact);
  }
  // A control reached by Tab scrolls into view in a small window.
  if (auto* container = dynamic_cast<Gtk::Container*>(this->form.get())) {
    container->set_focus_vadjustment(frame->scroller().get_vadjustment());
  }
}

bool AuthPage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return WindowTitleStrip::on_draw(cr);
}

}  // namespace quorvel::ui
