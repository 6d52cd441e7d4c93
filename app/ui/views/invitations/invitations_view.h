#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/models/pending_invitation.h"
#include "app/providers/invitations/invitations_provider.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/keyed_list.h"

namespace quorvel {
class AuthProvider;
class SyncProvider;
}  // namespace quorvel

namespace quorvel::ui {

class AppButton;
class PullToRefresh;
class WindowAppBar;
class WindowChrome;

// What the invitations page reads and calls.
struct InvitationsServices {
  InvitationsProvider& invitations;
  AuthProvider& auth;
  const CatalogHolder& catalog;
  // An accepted list arrives with one sync pass; null: it comes with the next one.
  SyncProvider* sync = nullptr;
  // Null: the shared window chrome.
  WindowChrome* chrome = nullptr;
};

// The icon of a shared list's module: notes and documents their own, anything else the tasks'.
const char* invitationModuleIcon(const std::string& module);

// One invitation: the module's icon, the list's name, who sent it, Accept and Decline (both
// greyed out while the answer is on its way).
class InvitationTile : public Gtk::Box {
 public:
  explicit InvitationTile(std::function<void(InvitationAnswer)> onAnswer);

  void set(const PendingInvitation& invitation, bool busy, const AppLocalizations& l10n);
  AppIcon& icon() { return icon_; }
  Gtk::Label& title() { return title_; }
  Gtk::Label& from() { return from_; }
  AppButton& acceptButton() { return *accept_; }
  AppButton& declineButton() { return *decline_; }

 private:
  AppIcon icon_{"checklist", 24};
  Gtk::Label title_;
  Gtk::Label from_;
  AppButton* accept_ = nullptr;
  AppButton* decline_ = nullptr;
};

// "Shared with you": the invitations waiting for the user, answered one by one. It refreshes once
// it is shown and on every pull; an accepted list arrives with the sync pass that follows.
class InvitationsView : public Gtk::Box {
 public:
  // Pushes the page as a full page; the back button, Escape and Alt+Left close it.
  static void show(Gtk::Widget& context, InvitationsServices services);

  InvitationsView(InvitationsServices services, std::function<void()> close);
  ~InvitationsView() override;

  // What the first frame and a pull run: the holder's refresh with the session's token.
  Task<void> refresh();
  // What a tile's buttons run.
  void respond(const std::string& id, InvitationAnswer answer);

  WindowAppBar& appBar() { return *appBar_; }
  PullToRefresh& body() { return *body_; }
  Gtk::Spinner& progress() { return progress_; }
  // The line shown in place of the list: nothing waiting, or the check failed.
  Gtk::Label& message() { return message_; }
  KeyedList& list() { return list_; }
  // The tile of an invitation on the page, else null.
  InvitationTile* tileOf(const std::string& id);

 private:
  void relabelAll(const AppLocalizations& l10n);
  void rebuild();
  Task<void> runRespond(PendingInvitation invitation, InvitationAnswer answer);
  void showSnack(const std::string& text);

  InvitationsServices services_;
  std::function<void()> close_;
  AliveToken alive_;
  std::vector<sigc::connection> connections_;

  WindowAppBar* appBar_ = nullptr;
  PullToRefresh* body_ = nullptr;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Spinner progress_;
  Gtk::Label message_;
  KeyedList list_;
  // The invitations shown, by id: a tile reads its own from here.
  std::unordered_map<std::string, PendingInvitation> shown_;
  // Tiles whose answer is on its way.
  std::unordered_set<std::string> busy_;
};

}  // namespace quorvel::ui
