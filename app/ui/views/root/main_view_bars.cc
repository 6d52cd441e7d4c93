// The main view's module bar along the bottom and its top bar: built once, then refreshed as the
// module, the layout, the sync and the account change.

#include <algorithm>
#include <cmath>

#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/sync_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/module_name.h"
#include "app/ui/views/root/main_view.h"

namespace quorvel::ui {

namespace {

constexpr int kTopBarHeight = static_cast<int>(appTopBarHeight);
constexpr int kWideTabWidth = 80;
// Room for a tab's icon when little is left of a narrow window.
constexpr int kLeastTabWidth = 32;

// Later ones fall back to an icon every font release has.
const char* moduleIconOr(const char* wanted, const char* fallback) {
  return hasIcon(wanted) ? wanted : fallback;
}

}  // namespace

void MainView::buildModuleBar() {
  moduleBar_.set_name("module-bar");
  moduleBar_.get_style_context()->add_class("module-bar");
  moduleBar_.set_halign(Gtk::ALIGN_CENTER);
  moduleBar_.set_valign(Gtk::ALIGN_END);
  // The overlay marks a child at its edge with the edge's class at its first allocation, which
  // would style the whole bar a second time: it has the class from the start.
  moduleBar_.get_style_context()->add_class(GTK_STYLE_CLASS_BOTTOM);
  moduleBar_.set_margin_bottom(static_cast<int>(moduleBarBottomPadding(*this)));
  for (AppModule module : kAppModules) {
    Tab& tab = tabs_[index(module)];
    tab.button = Gtk::manage(new SelectableButton());
    tab.button->get_style_context()->add_class("module-tab");
    tab.button->get_style_context()->add_class("module-tab-" +
                                               std::to_string(appModuleIndex(module)));
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    tab.icon = Gtk::manage(new AppIcon(moduleIconOr(moduleIconName(module), "list"), 20));
    tab.label = Gtk::manage(new Gtk::Label());
    // A tab squeezed beside the open menu shortens its name rather than pushing the bar out.
    tab.label->set_ellipsize(Pango::ELLIPSIZE_END);
    box->pack_start(*tab.icon, false, false);
    box->pack_start(*tab.label, false, false);
    tab.button->add(*box);
    tab.button->signal_clicked().connect([this, module] { tabPressed(module); });
    setAccessible(*tab.button, ATK_ROLE_PUSH_BUTTON, std::string(backendKey(module)));
    moduleBar_.pack_start(*tab.button, false, false);
  }
  content_.add_overlay(moduleBar_);
}

void MainView::buildTopBar() {
  topBar_.set_name("main-top-bar");
  topBar_.get_style_context()->add_class("main-top-bar");
  topBar_.set_valign(Gtk::ALIGN_START);
  // As the overlay would mark it at its first allocation (see the module bar).
  topBar_.get_style_context()->add_class(GTK_STYLE_CLASS_TOP);
  topBar_.set_size_request(-1, kTopBarHeight);
  topBar_.set_margin_start(4);
  topBar_.set_margin_end(8);
  if (chrome_.usesHeaderBar()) topBar_.get_style_context()->add_class("header-bar");

  // Only while the menu is closed: with it open, the menu's header has the window's corner.
  topBar_.pack_start(leadingButtons_, false, false);

  toggle_.set_relief(Gtk::RELIEF_NONE);
  toggle_.set_valign(Gtk::ALIGN_CENTER);
  toggle_.add(*Gtk::manage(new AppIcon("menu", 24)));
  toggle_.signal_clicked().connect([this] { toggleMenu(); });
  topBar_.pack_start(toggle_, false, false);

  today_.set_no_show_all(true);
  today_.show_all_children();
  today_.set_visible(static_cast<bool>(holders_.showToday));
  topBar_.pack_start(today_, false, false);

  title_.set_name("main-top-bar-title");
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  title_.get_style_context()->add_class("top-bar-title");
  Pango::AttrList attrs;
  auto weight = Pango::Attribute::create_attr_weight(Pango::Weight(500));
  attrs.insert(weight);
  // The window's own header bar takes a slightly smaller title.
  const double titleSize = chrome_.usesHeaderBar() ? 17.5 : 18;
  auto size = Pango::Attribute::create_attr_size_absolute(
      static_cast<int>(std::lround(titleSize * PANGO_SCALE)));
  attrs.insert(size);
  title_.set_attributes(attrs);
  title_.set_valign(Gtk::ALIGN_CENTER);
  // With the header bar, the title's whole stretch moves the window.
  dragArea_.add(title_);
  topBar_.pack_start(dragArea_, true, true);

  sync_.set_size_request(36, 36);
  sync_.set_valign(Gtk::ALIGN_CENTER);
  sync_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  sync_.set_transition_duration(200);
  syncSpinner_.set_size_request(16, 16);
  syncProblem_.get_style_context()->add_class("error");
  nameFromTooltip(syncSpinner_);
  nameFromTooltip(syncProblem_);
  sync_.add(*Gtk::manage(new Gtk::Box()), "idle");
  sync_.add(syncSpinner_, "syncing");
  sync_.add(syncProblem_, "problem");
  sync_.set_no_show_all(true);
  topBar_.pack_start(sync_, false, false);

  options_.set_relief(Gtk::RELIEF_NONE);
  options_.set_valign(Gtk::ALIGN_CENTER);
  options_.add(*Gtk::manage(new AppIcon("tune", 24)));
  options_.set_no_show_all(true);
  options_.signal_clicked().connect([this] { modules_[index(current_)]->showOptions(options_); });
  topBar_.pack_start(options_, false, false);

  avatarButton_.set_name("main-top-bar-avatar");
  avatarButton_.set_relief(Gtk::RELIEF_NONE);
  avatarButton_.set_valign(Gtk::ALIGN_CENTER);
  avatarButton_.add(avatar_);
  avatarButton_.show_all_children();
  avatarButton_.set_no_show_all(true);
  avatarButton_.signal_clicked().connect([this] {
    if (holders_.openAccount) holders_.openAccount();
  });
  topBar_.pack_start(avatarButton_, false, false);

  trailingButtons_.set_size_request(-1, kTopBarHeight);
  topBar_.pack_start(trailingButtons_, false, false);

  content_.add_overlay(topBar_);
}

void MainView::refreshWindowButtons() {
  leadingButtons_.set_visible(!menuOpen_ && !leadingButtons_.empty());
  // The caption buttons bring their own gap at the right edge.
  topBar_.set_margin_end(trailingButtons_.empty() ? 8 : 0);
}

int MainView::tabWidth() const {
  if (!narrow_.value_or(false)) return kWideTabWidth;
  const int width = std::clamp((windowWidth_ - 16) / 5, 56, 72);
  if (!menuOpen_) return width;
  // The docked menu leaves the bar only the rest of the window: all five tabs stay in it. The
  // menu takes the width its content asks for when that is more than its set width.
  int menuMinimum = 0, menuNatural = 0;
  menus_.get_preferred_width(menuMinimum, menuNatural);
  const int menu = std::max(static_cast<int>(std::lround(menuWidth_)), menuNatural);
  const int room = (windowWidth_ - menu - 16) / 5;
  return std::clamp(room, kLeastTabWidth, width);
}

void MainView::refreshTabs() {
  const int width = tabWidth();
  appliedTabWidth_ = width;
  for (AppModule module : kAppModules) {
    Tab& tab = tabs_[index(module)];
    const bool selected = module == current_;
    tab.button->set_size_request(width, -1);
    tab.button->setSelected(selected);
    Pango::AttrList attrs;
    auto weight = Pango::Attribute::create_attr_weight(selected ? Pango::WEIGHT_SEMIBOLD
                                                                : Pango::WEIGHT_NORMAL);
    attrs.insert(weight);
    auto size = Pango::Attribute::create_attr_size_absolute(11 * PANGO_SCALE);
    attrs.insert(size);
    tab.label->set_attributes(attrs);
    tab.button->set_opacity(selected ? 1.0 : 0.6);
  }
}

void MainView::refreshTopBar() {
  ModuleShellPage& module = *modules_[index(current_)];
  const AppLocalizations& l10n = catalog_.l10n();
  today_.refreshDay();
  std::string title = module.title(l10n);
  if (auto count = module.count()) title += " (" + std::to_string(*count) + ")";
  title_.set_text(title);
  if (module.hasOptions()) {
    options_.set_tooltip_text(module.optionsTooltip(l10n));
    nameFromTooltip(options_);
    options_.show_all_children();
    options_.show();
  } else {
    options_.hide();
  }
}

void MainView::refreshSync() {
  if (!holders_.auth.isAuthenticated()) {
    sync_.hide();
    return;
  }
  const char* state = "idle";
  if (holders_.sync && holders_.sync->isSyncing()) {
    state = "syncing";
    syncSpinner_.start();
  } else {
    syncSpinner_.stop();
    if (holders_.sync && holders_.sync->lastErrorKey()) state = "problem";
  }
  // Kept out of the view's show_all (no_show_all), so shown here by hand.
  sync_.show_all_children();
  sync_.show();
  sync_.set_visible_child(state);
}

void MainView::refreshAvatar() {
  avatarButton_.set_visible(static_cast<bool>(holders_.openAccount));
  if (!holders_.account) return;
  avatar_.set(holders_.account->avatarFile(), holders_.account->avatarRevision());
}

}  // namespace quorvel::ui
