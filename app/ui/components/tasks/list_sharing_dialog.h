#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/models/task_list.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

enum class ShareDialogAction { add, remove };

struct ShareDialogResult {
  ShareDialogAction action;
  std::string email;
  bool operator==(const ShareDialogResult&) const = default;
};

// The members a list's owner sees: the addresses added (`sharedWith`) and those the server
// reports (`sharedMemberEmails`), trimmed, without blanks, without the account's own address and
// the address that shared the list (in any case), each once in the form met first, sorted by
// their lower-cased text.
std::vector<std::string> sharedListEmails(const TaskList& list, const std::string& accountEmail);

// The dialog's content: the address field and, for a list the account shares with others, the
// members with their remove buttons.
class ListSharingView : public Gtk::Box {
 public:
  static constexpr int kMembersMaxHeight = 220;

  ListSharingView(bool showMembers, std::vector<std::string> members, const AppLocalizations& l10n,
                  std::weak_ptr<DialogHandle<ShareDialogResult>> handle);

  Gtk::Entry& emailField() { return email_; }
  // OK or Enter: closes with the trimmed address; blanks leave the dialog open.
  void submit();
  const std::vector<std::string>& members() const { return members_; }
  Gtk::Button* removeButton(const std::string& email) const;
  Gtk::ScrolledWindow& membersArea() { return scroll_; }
  bool showsMembers() const { return showMembers_; }

 private:
  std::weak_ptr<DialogHandle<ShareDialogResult>> handle_;
  bool showMembers_;
  std::vector<std::string> members_;
  std::vector<Gtk::Button*> removeButtons_;
  Gtk::Entry email_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL};
};

// Shows the sharing dialog of `list` in `tabTheme` (without one, the tasks colours); answers add
// or remove with an address, none on Cancel or a tap beside it. It changes nothing itself.
std::shared_ptr<DialogHandle<ShareDialogResult>> showListSharingDialog(
    Gtk::Widget& context, const TaskList& list, std::vector<std::string> members,
    const CatalogHolder& catalog, DialogCallback<ShareDialogResult> onResult,
    const TabTheme* tabTheme = nullptr);

}  // namespace quorvel::ui
