/*
 * Shows the pending invitations to shared lists as tiles with an accept and a decline button. The
 * provider holds the invitations; its listener calls rebuild, which copies them into shown_,
 * brings the row list up to date and picks between spinner, message and list. A press goes through
 * respond to the coroutine runRespond, which marks the id in busy_, awaits the provider, reports
 * the outcome and, after an acceptance, starts a sync. Work that can finish after the page is
 * closed checks a watch from alive_ before it touches the view.
 */
#include "app/ui/views/invitations/invitations_view.h"

#include <utility>

#include "app/common/async/spawn.h"
#include "app/models/app_module.h"
#include "app/providers/auth_provider.h"
#include "app/providers/sync_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/pull_to_refresh.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/shell/window_title_strip.h"

namespace quorvel::ui {
namespace {

// Space around the empty or error message and above the spinner.
constexpr int kInvitationsMargin = 32;

// An empty list name falls back to the catalogue's untitled text. Tile, row name and the message
// after accepting all go through here, so an invitation is called the same in all three.
const std::string& invitationTitle(const AppLocalizations& l10n, const PendingInvitation& invitation) {
  return invitation.listName.empty() ? l10n.trashUntitled() : invitation.listName;
}

}  // namespace

const char* invitationModuleIcon(const std::string& module) {
  // The sharing calls name modules in the plural, unlike the sync rows.
  if (module == "notes") return moduleIconName(AppModule::notes);
  if (module == "documents") return moduleIconName(AppModule::documents);
  // The match is exact, so any other value, an empty one or a singular "note" included, gets the
  // tasks icon.
  return moduleIconName(AppModule::tasks);
}

// The tile does not know which invitation it shows: the callback is expected to carry that. Both
// buttons hold their own copy of it. Labels are blank until set() fills them.
InvitationTile::InvitationTile(std::function<void(InvitationAnswer)> onAnswer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  line->set_margin_start(16);
  line->set_margin_end(16);
  line->set_margin_top(10);
  line->set_margin_bottom(10);
  icon_.set_valign(Gtk::ALIGN_START);
  line->pack_start(icon_, false, false);
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  // Names come from other accounts: plain text only, never markup.
  title_.set_use_markup(false);
  ellipsizeEnd(title_);
  setLabelFont(title_, 0, 600);
  from_.set_use_markup(false);
  ellipsizeEnd(from_);
  from_.get_style_context()->add_class("app-muted");
  texts->pack_start(title_, false, false);
  texts->pack_start(from_, false, false);
  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  buttons->set_margin_top(6);
  accept_ = Gtk::manage(new AppButton(
      " ", [onAnswer] { onAnswer(InvitationAnswer::accept); }, AppButtonVariant::filled));
  decline_ = Gtk::manage(new AppButton(
      " ", [onAnswer] { onAnswer(InvitationAnswer::decline); }, AppButtonVariant::text));
  buttons->pack_start(*accept_, false, false);
  buttons->pack_start(*decline_, false, false);
  texts->pack_start(*buttons, false, false);
  line->pack_start(*texts, true, true);
  pack_start(*line, true, true);
  pack_end(*Gtk::manage(new Gtk::Separator()), false, false);
  show_all();
}

// Writes every text, the icon and the button state again, so the same tile can be updated in place
// after a change of data, language or busy state. While busy, both buttons are off, which keeps a
// second answer from being pressed during the first.
void InvitationTile::set(const PendingInvitation& invitation, bool busy,
                         const AppLocalizations& l10n) {
  icon_.setIcon(invitationModuleIcon(invitation.module));
  icon_.setIconColor(UiTheme::instance().theme().colorScheme.onSurfaceVariant);
  title_.set_text(invitationTitle(l10n, invitation));
  from_.set_text(l10n.invitationsFrom(invitation.inviterLabel()));
  accept_->setText(l10n.invitationsAccept());
  decline_->setText(l10n.invitationsDecline());
  accept_->set_sensitive(!busy);
  decline_->set_sensitive(!busy);
}

// The view gets only a weak handle to its page, so the close callback it stores does not keep
// alive the page that contains it.
void InvitationsView::show(Gtk::Widget& context, InvitationsServices services) {
  pushPage<bool>(
      context,
      [services](PageHandle<bool>& page) -> Gtk::Widget* {
        return Gtk::manage(
            new InvitationsView(services, [weak = page.weak()] { closeIfOpen(weak); }));
      },
      nullptr);
}

InvitationsView::InvitationsView(InvitationsServices services, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      services_(std::move(services)),
      close_(std::move(close)) {
  set_name("invitations-view");
  // A page pushed above another paints its own background.
  get_style_context()->add_class("app-root");

  WindowAppBarOptions bar;
  bar.onBack = [this] { close_(); };
  // From here on services_ is used, as the parameter was moved from. A null chrome means the
  // shared one.
  appBar_ = buildWindowAppBar(std::move(bar), services_.catalog,
                              services_.chrome ? *services_.chrome : WindowChrome::shared());
  pack_start(*appBar_, false, false);

  progress_.set_halign(Gtk::ALIGN_CENTER);
  progress_.set_valign(Gtk::ALIGN_CENTER);
  progress_.set_size_request(32, 32);
  progress_.set_margin_top(kInvitationsMargin);
  // Keeps the show_all() calls from revealing the spinner; the message and the list are marked the
  // same way. Their visibility is decided in rebuild alone.
  progress_.set_no_show_all(true);
  column_.pack_start(progress_, false, false);
  wrapCentred(message_);
  message_.set_margin_start(kInvitationsMargin);
  message_.set_margin_end(kInvitationsMargin);
  message_.set_margin_top(kInvitationsMargin);
  message_.set_margin_bottom(kInvitationsMargin);
  message_.get_style_context()->add_class("app-muted");
  message_.set_no_show_all(true);
  column_.pack_start(message_, false, false);
  list_.set_selection_mode(Gtk::SELECTION_NONE);
  // A row is named by its list's name, not by the icon before it.
  list_.setRowName([this](const std::string& id) {
    auto found = shown_.find(id);
    return found == shown_.end() ? std::string() : invitationTitle(services_.catalog.l10n(), found->second);
  });
  list_.set_no_show_all(true);
  column_.pack_start(list_, false, false);
  column_.show();
  // The pull runs the same refresh as the first load and is handed its task.
  body_ = Gtk::manage(new PullToRefresh(column_, [this] { return refresh(); }));
  pack_start(*body_, true, true);
  show_all();

  // The listener captures this, so its connection is kept for the destructor to cut.
  connections_.push_back(services_.invitations.addListener([this] { rebuild(); }));
  relabel(*this, services_.catalog, [this](const AppLocalizations& l10n) {
    relabelAll(l10n);
    rebuild();
  });
  // Once shown, with the session's token; the pull's indicator is for pulls.
  Glib::signal_idle().connect_once([watch = alive_.watch(), this] {
    if (watch) spawn(refresh(), "refreshing the invitations");
  });
}

// Invalidating the token stops the idle callback and any runRespond still waiting, neither of
// which is in connections_. Disconnecting stops the provider, which can outlive the view, from
// calling rebuild on a destroyed object.
InvitationsView::~InvitationsView() {
  alive_.invalidate();
  for (sigc::connection& connection : connections_) connection.disconnect();
}

Task<void> InvitationsView::refresh() {
  // Read now: the token of the session that pulled.
  InvitationsProvider& invitations = services_.invitations;
  std::optional<std::string> token = services_.auth.accessToken();
  std::optional<std::string> type = services_.auth.tokenType();
  // Nothing of the view is used after this await, so no watch is needed here. Code added below it
  // would need one, as in runRespond.
  co_await invitations.refresh(std::move(token), std::move(type));
}

void InvitationsView::relabelAll(const AppLocalizations& l10n) {
  appBar_->title().set_text(l10n.invitationsTitle());
  setAccessible(list_, ATK_ROLE_LIST, l10n.invitationsTitle());
  setAccessible(progress_, ATK_ROLE_ANIMATION, l10n.invitationsTitle());
}

// Null when the list has no widget for the id.
InvitationTile* InvitationsView::tileOf(const std::string& id) {
  return dynamic_cast<InvitationTile*>(list_.widgetFor(id));
}

void InvitationsView::rebuild() {
  const InvitationsProvider& holder = services_.invitations;
  const std::vector<PendingInvitation>& invitations = holder.invitations();
  // The spinner is for a load with nothing to show yet. If two invitations are already listed, a
  // reload leaves them in place.
  const bool waiting = holder.isLoading() && invitations.empty();
  progress_.set_visible(waiting);
  if (waiting) {
    progress_.start();
  } else {
    progress_.stop();
  }
  const AppLocalizations& l10n = services_.catalog.l10n();
  // The text is set even when hidden. An error is therefore told only when there are no
  // invitations; otherwise the ones already known stay on screen.
  message_.set_text(holder.hasError() ? l10n.invitationsUnavailable() : l10n.invitationsEmpty());
  message_.set_visible(!waiting && invitations.empty());
  list_.set_visible(!invitations.empty());

  std::vector<std::string> ids;
  ids.reserve(invitations.size());
  // Refilled before list_.update, because the callbacks given to it read the invitations from
  // here.
  shown_.clear();
  for (const PendingInvitation& invitation : invitations) {
    // The first of a repeated id stands for it.
    if (!shown_.emplace(invitation.id, invitation).second) continue;
    // Keeps the provider's order with each id once: a, b, a becomes a, b. Ids serve as row keys,
    // so they must not repeat.
    ids.push_back(invitation.id);
  }
  // Forgets answers in progress for invitations that have left the list. runRespond may erase the
  // same id later, which then does nothing.
  std::erase_if(busy_, [this](const std::string& id) { return !shown_.contains(id); });
  list_.update(
      ids,
      [this](const std::string& id) -> Gtk::Widget* {
        // The tile captures the id, not the invitation, so a press looks up the current entry even
        // when the tile was built for earlier data.
        return Gtk::manage(new InvitationTile(
            [this, id](InvitationAnswer answer) { respond(id, answer); }));
      },
      [this](Gtk::Widget& widget, const std::string& id) {
        // at() would throw for an unknown id; ids and shown_ are filled together above, so each id
        // passed in has its entry.
        static_cast<InvitationTile&>(widget).set(shown_.at(id), busy_.contains(id),
                                                 services_.catalog.l10n());
      });
}

void InvitationsView::respond(const std::string& id, InvitationAnswer answer) {
  auto found = shown_.find(id);
  // Ignores a press for an invitation that is gone or already being answered, so at most one
  // answer per id is under way.
  if (found == shown_.end() || busy_.contains(id)) return;
  spawn(runRespond(found->second, answer), "answering an invitation");
}

// Takes the invitation by value: the rebuild below clears shown_, and a reference into it would
// dangle. The copy also supplies the title for the closing message, when the entry may have left
// the list.
Task<void> InvitationsView::runRespond(PendingInvitation invitation, InvitationAnswer answer) {
  auto watch = alive_.watch();
  // Marked before the rebuild, so that the rebuild draws the tile with its buttons off.
  busy_.insert(invitation.id);
  rebuild();
  InvitationsProvider& holder = services_.invitations;
  SyncProvider* sync = services_.sync;
  // A separate copy to move into the call; invitation.id is still needed afterwards to clear the
  // busy mark.
  std::string id = invitation.id;
  std::optional<std::string> token = services_.auth.accessToken();
  std::optional<std::string> type = services_.auth.tokenType();
  const bool answered =
      co_await holder.respond(std::move(id), answer, std::move(token), std::move(type));
  // The page may have been closed during the await. This has to come before the first use of a
  // member.
  if (!watch) co_return;
  // Unmarks the id whatever the outcome, so a tile that is still listed can be pressed again.
  busy_.erase(invitation.id);
  rebuild();
  const AppLocalizations& l10n = services_.catalog.l10n();
  if (!answered) {
    showSnack(l10n.invitationsGone());
    co_return;
  }
  // Only an acceptance goes on to the sync below.
  if (answer == InvitationAnswer::decline) {
    showSnack(l10n.invitationsDeclined());
    co_return;
  }
  // A list without a name is called what its tile called it.
  showSnack(l10n.invitationsAccepted(invitationTitle(l10n, invitation)));
  // The shared list reaches its module with this pass.
  if (sync) co_await sync->syncNow();
}

void InvitationsView::showSnack(const std::string& text) {
  AppOverlay* overlay = AppOverlay::of(*this);
  // Without an overlay above the view the message is dropped.
  if (!overlay) return;
  // Clears first, so the newest outcome shows at once instead of waiting behind an older message.
  overlay->snackBars().clear();
  overlay->snackBars().show(SnackBar{.text = text, .floating = true});
}

}  // namespace quorvel::ui
