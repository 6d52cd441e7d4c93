/*
 * Builds the account page once, with a body for a guest and another for a signed-in user, and
 * shows one of them at a time. The constructor builds the hero and both bodies, then listens to
 * the session and account holders. From then on refresh() copies their state into the widgets,
 * while relabelAll() puts in the texts of the current language and ends in refresh(). What
 * buildBodies() stores in the tile lists and pointers is read by relabelAll() and the action
 * accessors, so it has to run before them. Work that waits, such as leaving guest mode, runs as a
 * coroutine started through spawn().
 */
#include "app/ui/views/account/account_view.h"

#include "app/common/async/spawn.h"
#include "app/defines/app_version.h"
#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/views/account/account_parts.h"
#include "app/ui/views/account/account_security_view.h"
#include "app/ui/views/account/pending_deletion_banner.h"
#include "app/ui/views/common/subpage_route.h"
#include "app/ui/views/help/help_view.h"
#include "app/ui/views/trash/trash_view.h"

namespace quorvel::ui {
namespace {

constexpr int kHeaderHeight = 128;
// The same 44 that avatar_ is built with in the class: change both together, or the space kept
// below the header no longer fits half the picture.
constexpr double kAvatarRadius = 44;
constexpr int kRing = 4;
constexpr int kCameraSize = 28;

}  // namespace

// A key without a line of its own gets the general "request failed" text, so a new key still shows
// something but needs a line here for its own wording.
std::string accountErrorMessage(const AppLocalizations& l10n, const std::string& key) {
  if (key == "requestTimedOut") return l10n.requestTimedOut();
  if (key == "backendUnavailable") return l10n.backendUnavailable();
  if (key == "invalidBackendResponse") return l10n.invalidBackendResponse();
  return l10n.requestFailed();
}

// Version 1.4.0 with build number 12 gives "v.1.4.0+12".
std::string appVersionLine() { return "v." + appVersion() + "+" + appBuildNumber(); }

// The holders are kept by value, but the catalog and the chrome by reference: both must outlive
// the page.
AccountView::AccountView(AccountViewHolders holders, const CatalogHolder& catalog,
                         WindowChrome& chrome, std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      holders_(std::move(holders)),
      catalog_(catalog),
      chrome_(chrome) {
  set_name("account-view");
  get_style_context()->add_class("app-content");
  const AppLocalizations& l10n = catalog.l10n();
  auto* header =
      Gtk::manage(new SubpageHeader(l10n.account(), std::nullopt, kHeaderHeight, accountTabTheme(),
                                    l10n.windowBack(), std::move(onBack)));
  // Texts set on widgets that have no member are renewed through relabels_. The plain pointer
  // holds because the header is a managed child of this page and goes with it.
  relabels_.push_back([header](const AppLocalizations& texts) {
    header->setTexts(texts.account(), std::nullopt, texts.windowBack());
  });
  heroTop_.pack_start(*header, false, false);
  // Has to follow the packing of the header: buildHero() appends the avatar's lower half to the
  // same box, and packing order is the order from top to bottom.
  buildHero();
  buildBodies();

  auto* column = Gtk::manage(new ScreenColumn(720));
  column->addChild(signedInBody_);
  column->addChild(guestBody_);
  version_.set_text(appVersionLine());
  version_.set_halign(Gtk::ALIGN_CENTER);
  version_.set_margin_bottom(24);
  setLabelFont(version_, 12, 400);
  version_.get_style_context()->add_class("app-muted");
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  content->pack_start(heroColumn_, false, false);
  content->pack_start(*column, false, false);
  content->pack_start(version_, false, false);
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  // No sideways scrolling: the content has to fit the width, which is why the name and the address
  // are ellipsized.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*content);
  pack_start(*scroller, true, true);
  // Skips the widgets marked with set_no_show_all(), among them both bodies, so a guest's and a
  // signed-in user's parts never appear together. refresh() decides which of them show.
  show_all();

  connections_.push_back(holders_.auth.addListener([this] { refresh(); }));
  connections_.push_back(holders_.account.addListener([this] { refresh(); }));
  relabel(*this, catalog_, [this](const AppLocalizations& texts) { relabelAll(texts); });
  // Sets the first state, without waiting for a holder to change.
  refresh();
}

// The listeners capture this page. Without the disconnect, a later change in a holder would call
// refresh() on a destroyed object.
AccountView::~AccountView() {
  for (sigc::connection& connection : connections_) connection.disconnect();
}

void AccountView::buildHero() {
  // The avatar sits on the header's lower edge: the header, then half the avatar below it.
  auto* below = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  // The width stays natural (-1); the height is 44 + 4 = 48, half the avatar plus the ring's lower
  // edge.
  below->set_size_request(-1, static_cast<int>(kAvatarRadius) + kRing);
  heroTop_.pack_start(*below, false, false);
  hero_.add(heroTop_);
  // The name and the address below the avatar, out of its way.
  heroColumn_.pack_start(hero_, false, false);

  auto* ring = Gtk::manage(new AvatarRing(kRing));
  ring->add(avatar_);
  // The picture answers the pointer; the camera button is the way in for the keyboard and
  // assistive technology, so only one control carries the name.
  avatarArea_.add(*ring);
  // The event box takes the pointer's events without drawing a background of its own over the
  // header.
  avatarArea_.set_visible_window(false);
  avatarArea_.add_events(Gdk::BUTTON_RELEASE_MASK);
  // The release counts as handled for every button, but only the primary one opens the sheet, and
  // for a guest none does.
  avatarArea_.signal_button_release_event().connect([this](GdkEventButton* event) {
    if (event->button == GDK_BUTTON_PRIMARY && !holders_.auth.isGuest()) openAvatarSheet();
    return true;
  });
  camera_.add(cameraIcon_);
  camera_.set_relief(Gtk::RELIEF_NONE);
  camera_.set_size_request(kCameraSize, kCameraSize);
  camera_.get_style_context()->add_class("account-camera-button");
  camera_.set_halign(Gtk::ALIGN_END);
  camera_.set_valign(Gtk::ALIGN_END);
  camera_.set_no_show_all(true);
  camera_.signal_clicked().connect([this] { openAvatarSheet(); });
  cameraIcon_.setIconColor(0xFFFFFFFF);
  auto* picture = Gtk::manage(new Gtk::Overlay());
  // The avatar is the overlay's main child and the camera button lies above it, so a click on the
  // button reaches the button and not the picture.
  picture->add(avatarArea_);
  picture->add_overlay(camera_);
  picture->set_halign(Gtk::ALIGN_CENTER);
  // The overlay takes its size from heroTop_, 128 + 48 = 176 high. A picture of 2 × 44 plus the
  // ring on both sides is 96 high; set at the bottom, its centre lies at 176 - 48 = 128, the
  // header's lower edge.
  picture->set_valign(Gtk::ALIGN_END);
  hero_.add_overlay(*picture);

  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  name_.set_single_line_mode(true);
  setLabelFont(name_, 22, 600);
  editName_.add(editIcon_);
  editName_.set_relief(Gtk::RELIEF_NONE);
  editName_.set_valign(Gtk::ALIGN_CENTER);
  editName_.signal_clicked().connect([this] { openEditName(); });
  nameRow_.pack_start(name_, false, false);
  nameRow_.pack_start(editName_, false, false);
  nameRow_.set_halign(Gtk::ALIGN_CENTER);
  // The row's visibility belongs to refresh(). show_all() passes over the row with its children,
  // which is why they are shown one by one at the end of this method.
  nameRow_.set_no_show_all(true);
  setLabelFont(guestTitle_, 22, 600);
  guestTitle_.set_no_show_all(true);
  email_.set_halign(Gtk::ALIGN_CENTER);
  // Cutting in the middle keeps both the start of a long address and its domain readable.
  email_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  email_.get_style_context()->add_class("app-muted");
  email_.set_no_show_all(true);
  auto* names = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  names->set_margin_top(10);
  names->set_margin_start(16);
  names->set_margin_end(16);
  names->pack_start(nameRow_, false, false);
  names->pack_start(guestTitle_, false, false);
  names->pack_start(email_, false, false);
  heroColumn_.pack_start(*names, false, false);
  name_.show();
  editName_.show_all();
}

// Both bodies are built up front, whoever is signed in, so a change of session only switches their
// visibility. A widget can have only one parent, so the tiles are made by lambdas that run once
// for each body.
void AccountView::buildBodies() {
  auto help = [this] { openHelpView(*this, catalog_, chrome_, holders_.urlOpener); };
  // Rows whose pages this build does not have yet are left out until they come.
  auto helpTile = [&] {
    return Gtk::manage(new ActionTile("help", &AppLocalizations::help,
                                      &AppLocalizations::accountHelpSubtitle, false, help));
  };
  // The rows before help: options, shared with you (signed in only), the trash and your data.
  auto leadingTiles = [&](bool signedIn, ActionTile*& trashTile) {
    std::vector<ActionTile*> tiles;
    // A row exists only if its callback or holder was given when the page was built; setting one
    // later adds no row.
    if (holders_.openOptions) {
      tiles.push_back(Gtk::manage(new ActionTile("tune", &AppLocalizations::accountOptions,
                                                 &AppLocalizations::accountOptionsSubtitle, false,
                                                 [this] { holders_.openOptions(*this); })));
    }
    if (signedIn && holders_.openInvitations) {
      tiles.push_back(
          Gtk::manage(new ActionTile("mark_email_unread", &AppLocalizations::invitationsTitle,
                                     &AppLocalizations::invitationsMenuSubtitle, false,
                                     [this] { holders_.openInvitations(*this); })));
    }
    // Without a trash, trashTile is left as it was. The members passed in start as null, and that
    // null is what trashAction() hands out.
    if (holders_.trash) {
      trashTile = Gtk::manage(new ActionTile(
          "delete", &AppLocalizations::trashTitle, &AppLocalizations::trashSubtitle, false,
          [this] { TrashView::show(*this, *holders_.trash, catalog_, chrome_); }));
      tiles.push_back(trashTile);
    }
    if (holders_.openYourData) {
      tiles.push_back(
          Gtk::manage(new ActionTile("import_export", &AppLocalizations::portabilityTitle,
                                     &AppLocalizations::portabilityMenuSubtitle, false,
                                     [this] { holders_.openYourData(*this); })));
    }
    return tiles;
  };

  errorBanner_ = Gtk::manage(new AccountErrorBanner());
  signedInBody_.pack_start(*errorBanner_, false, false);
  signedInBody_.pack_start(*Gtk::manage(new PendingDeletionBanner(holders_.account, catalog_)),
                           false, false);
  auto* stats = Gtk::manage(new GentleStatsCard(holders_.stats, catalog_));
  auto* statsPanel =
      Gtk::manage(new ScreenPanel(*stats, catalog_.l10n().statsTitle(), std::string("insights")));
  relabels_.push_back(
      [statsPanel](const AppLocalizations& texts) { statsPanel->setTitle(texts.statsTitle()); });
  signedInBody_.pack_start(*statsPanel, false, false);
  auto security = [this] { openAccountSecurityView(*this, holders_, catalog_, chrome_); };
  signedInActions_ = leadingTiles(true, signedInTrash_);
  signedInHelp_ = helpTile();
  signedInActions_.push_back(signedInHelp_);
  signedInActions_.push_back(Gtk::manage(new ActionTile(
      "lock", &AppLocalizations::accountSecurity, &AppLocalizations::accountSecuritySubtitle,
      false, security)));
  // Log out must stay the last tile: logOutAction() returns the back of this list.
  signedInActions_.push_back(Gtk::manage(new ActionTile(
      "logout", &AppLocalizations::accountLogout, nullptr, true, [this] { openLogOut(); })));
  signedInBody_.pack_start(*actionsPanel(signedInActions_), false, false);

  auto* guestColumn = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  wrapLeft(guestMessage_);
  guestColumn->pack_start(guestMessage_, false, false);
  auto* loginIcon = Gtk::manage(new AppIcon("login", 18, 0xFFFFFFFF));
  auto* loginRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* loginLabel = Gtk::manage(new Gtk::Label());
  loginRow->pack_start(*loginIcon, false, false);
  loginRow->pack_start(*loginLabel, false, false);
  auto* signIn = Gtk::manage(new AppButton(
      *loginRow, [this] { spawn(leaveGuestMode(), "leaving guest mode"); },
      AppButtonVariant::filled));
  signIn->set_halign(Gtk::ALIGN_START);
  guestSignIn_ = signIn;
  guestColumn->pack_start(*signIn, false, false);
  auto* guestPanel = Gtk::manage(
      new ScreenPanel(*guestColumn, catalog_.l10n().guestModeTitle(), std::string("person")));
  // The button's content is a row with an icon and a label, so its accessible name is set by hand,
  // from the same text as the label.
  relabels_.push_back([this, guestPanel, loginLabel, signIn](const AppLocalizations& texts) {
    guestPanel->setTitle(texts.guestModeTitle());
    guestMessage_.set_text(texts.guestModeMessage());
    loginLabel->set_text(texts.guestModeUseAccount());
    setAccessible(*signIn, ATK_ROLE_PUSH_BUTTON, texts.guestModeUseAccount());
  });
  guestBody_.pack_start(*guestPanel, false, false);
  guestActions_ = leadingTiles(false, guestTrash_);
  guestHelp_ = helpTile();
  guestActions_.push_back(guestHelp_);
  guestBody_.pack_start(*actionsPanel(guestActions_), false, false);
  signedInBody_.set_no_show_all(true);
  guestBody_.set_no_show_all(true);
  // show_all() in the constructor stops at the two bodies, so their children are made visible
  // here. After that, showing the body alone is enough.
  signedInBody_.show_all_children();
  guestBody_.show_all_children();
  // The line above showed the banner as well. It stays hidden until refresh() finds an error to
  // report.
  errorBanner_->set_visible(false);
}

void AccountView::relabelAll(const AppLocalizations& l10n) {
  for (auto& relabelPart : relabels_) relabelPart(l10n);
  guestTitle_.set_text(l10n.guestModeTitle());
  setTooltipAndName(camera_, ATK_ROLE_PUSH_BUTTON, l10n.accountChangeAvatar());
  setTooltipAndName(editName_, ATK_ROLE_PUSH_BUTTON, l10n.accountEditName());
  for (ActionTile* tile : guestActions_) tile->relabel(l10n);
  for (ActionTile* tile : signedInActions_) tile->relabel(l10n);
  // The error banner's text also depends on the language, and refresh() is where it is set.
  refresh();
}

// Reads the body's own flag, so the answer holds even while the page itself is not on screen.
bool AccountView::showsGuestBody() const { return guestBody_.get_visible(); }

Gtk::Button& AccountView::helpAction() {
  return showsGuestBody() ? *guestHelp_ : *signedInHelp_;
}

// Both bodies test the same holder, so either both trash tiles exist or neither does.
Gtk::Button* AccountView::trashAction() {
  return showsGuestBody() ? guestTrash_ : signedInTrash_;
}

Gtk::Button& AccountView::logOutAction() { return *signedInActions_.back(); }

std::vector<std::string> AccountView::shownActions() const {
  std::vector<std::string> titles;
  for (ActionTile* tile : showsGuestBody() ? guestActions_ : signedInActions_) {
    if (tile->get_visible()) titles.push_back(tile->title());
  }
  return titles;
}

// Sets everything from the holders' current state and keeps nothing from the previous run, so it
// may run at any time and in any number after the bodies are built.
void AccountView::refresh() {
  const bool guest = holders_.auth.isGuest();
  const AccountProvider& account = holders_.account;
  guestBody_.set_visible(guest);
  signedInBody_.set_visible(!guest);
  guestTitle_.set_visible(guest);
  nameRow_.set_visible(!guest);
  email_.set_visible(!guest);
  camera_.set_visible(!guest);
  // An empty name shows as a dash, which keeps the row's height; the tooltip gets the real value.
  name_.set_text(account.name().empty() ? "—" : account.name());
  name_.set_tooltip_text(account.name());
  email_.set_text(account.email());
  // A guest gets no picture, even if the account holder still has a file.
  avatar_.set(guest ? std::nullopt : account.avatarFile(), account.avatarRevision());
  const auto& key = account.errorKey();
  // A failed pick of a picture does not count for the banner, nor does any error while a guest is
  // shown. With "requestTimedOut" a signed-in user sees the banner; with "avatarPickFailed" it
  // stays hidden.
  const bool banner = !guest && key && *key != "avatarPickFailed";
  if (banner) errorBanner_->setText(accountErrorMessage(catalog_.l10n(), *key));
  errorBanner_->set_visible(banner);
}

void AccountView::showSnack(const std::string& text) {
  // Only while the page is shown.
  if (!get_mapped()) return;
  // A page outside an overlay has nowhere to show the text, and it is dropped.
  if (AppOverlay* overlay = AppOverlay::of(*this))
    overlay->snackBars().show(SnackBar{.text = text});
}

void AccountView::openAvatarSheet() {
  // Tested here too, since the method is public and the camera button calls it without a check.
  if (holders_.auth.isGuest()) return;
  spawn(runAvatarSheet(), "the account picture");
}

void AccountView::openEditName() { spawn(runEditName(), "editing the account name"); }

void AccountView::openLogOut() { spawn(runLogOut(), "logging out"); }

// Signing out can take the page down during the wait. The callback is therefore copied into the
// coroutine first, and after the wait only the local copies are used. If the page has gone, the
// sign-in view is not opened from here; if signOut() throws, the line after it is not reached.
Task<void> AccountView::leaveGuestMode() {
  auto watch = alive_.watch();
  std::function<void()> showSignIn = holders_.showSignIn;
  co_await holders_.auth.signOut();
  if (watch && showSignIn) showSignIn();
}

void openAccountView(Gtk::Widget& context, AccountViewHolders holders, const CatalogHolder& catalog,
                     WindowChrome& chrome) {
  // The builder owns its copy of the holders and copies them into the page it makes. The catalog
  // and the chrome are captured by reference and must live as long as the route.
  pushSubpage(context, catalog, chrome,
              [holders = std::move(holders), &catalog,
               &chrome](std::function<void()> close) -> std::unique_ptr<Gtk::Widget> {
                return std::make_unique<AccountView>(holders, catalog, chrome, std::move(close));
              });
}

}  // namespace quorvel::ui
