#include "app/ui/views/account/account_view.h"

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/desktop_facades.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/views/help/help_view.h"
#include "app/ui/views/subpage_route.h"

namespace quorvel::ui {
namespace {

constexpr int kHeaderHeight = 128;

}  // namespace

AccountView::AccountView(const CatalogHolder& catalog, WindowChrome& chrome,
                         std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("app-content");
  const AppLocalizations& l10n = catalog.l10n();
  auto* header =
      Gtk::manage(new SubpageHeader(l10n.account(), std::nullopt, kHeaderHeight, accountTabTheme(),
                                    l10n.windowBack(), std::move(onBack)));

  // An action tile: the icon on a tinted square, title and subtitle, a trailing chevron.
  const color::Argb accent = accountTabTheme().accent;
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  auto* icon = Gtk::manage(new AppIcon("help", 20, accent));
  icon->set_size_request(36, 36);
  row->pack_start(*icon, false, false);
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  auto* title = Gtk::manage(new Gtk::Label());
  title->set_xalign(0);
  auto* subtitle = Gtk::manage(new Gtk::Label());
  subtitle->set_xalign(0);
  subtitle->get_style_context()->add_class("app-muted");
  texts->pack_start(*title, false, false);
  texts->pack_start(*subtitle, false, false);
  row->pack_start(*texts, true, true);
  row->pack_end(*Gtk::manage(new AppIcon("chevron_right", 20)), false, false);
  help_.set_relief(Gtk::RELIEF_NONE);
  help_.add(*row);
  help_.signal_clicked().connect(
      [this, &catalog, &chrome] { openHelpView(*this, catalog, chrome, desktopUrlOpener()); });
  relabel(*this, catalog, [this, title, subtitle](const AppLocalizations& texts) {
    title->set_text(texts.help());
    subtitle->set_text(texts.accountHelpSubtitle());
    setAccessible(help_, ATK_ROLE_PUSH_BUTTON, texts.help());
  });

  auto* column = Gtk::manage(new ScreenColumn(720));
  column->addChild(*Gtk::manage(new ScreenPanel(help_)));
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  content->pack_start(*header, false, false);
  content->pack_start(*column, false, false);
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*content);
  pack_start(*scroller, true, true);
  show_all();
}

void openAccountView(Gtk::Widget& context, const CatalogHolder& catalog, WindowChrome& chrome) {
  pushSubpage(context, catalog, chrome,
              [&catalog, &chrome](std::function<void()> close) -> std::unique_ptr<Gtk::Widget> {
                return std::make_unique<AccountView>(catalog, chrome, std::move(close));
              });
}

}  // namespace quorvel::ui
