/*
 * Builds the dialog for sharing a task list: an address field and, when the list reports
 * isSharedOwner(), its members with a remove button each. The view changes no list. It answers by
 * closing the shared dialog handle with a ShareDialogResult, either from submit() or from a remove
 * button, so one opening yields at most one action. The members arrive as an argument, and
 * showListSharingDialog displays just what it is handed. sharedListEmails is the helper that
 * merges and sorts a list's addresses for that purpose.
 */
#include "app/ui/components/tasks/list_sharing_dialog.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/common/text/unicode_text.h"
#include "app/models/app_module.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr int kContentWidth = 420;

// Trims before lowering the case, so two spellings that differ in case or outer spaces compare
// equal.
std::string foldedKey(std::string_view text) { return toLowerCase(trimUnicode(text)); }

const TabTheme& tasksDialogTheme() {
  return TabThemes::resolve(ColorStyle::colored, appModuleIndex(AppModule::tasks),
                            UiTheme::instance().brightness());
}

}  // namespace

std::vector<std::string> sharedListEmails(const TaskList& list, const std::string& accountEmail) {
  std::set<std::string> excluded;
  for (const std::string& address : {accountEmail, list.sharedByEmail.value_or("")}) {
    std::string key = foldedKey(address);
    // An empty account address or a missing sharer folds to a blank key, which is kept out of the
    // set.
    if (!key.empty()) excluded.insert(std::move(key));
  }
  std::map<std::string, std::string> kept;  // by lower-cased text, so sorted on the way out
  // The order of the two sources matters: emplace leaves an existing entry alone, so the spelling
  // in sharedWith wins. With sharedWith {" Bo "} and sharedMemberEmails {"bo", "Al"} the result is
  // {"Al", "Bo"}.
  for (const auto* source : {&list.sharedWith, &list.sharedMemberEmails}) {
    for (const std::string& address : *source) {
      const std::string trimmed(trimUnicode(address));
      if (trimmed.empty()) continue;
      std::string key = toLowerCase(trimmed);
      if (excluded.contains(key)) continue;
      kept.emplace(std::move(key), trimmed);
    }
  }
  std::vector<std::string> members;
  members.reserve(kept.size());
  // The keys have served their purpose for order and comparison; the map dies here, so the
  // addresses can be moved out of it.
  for (auto& [key, address] : kept) members.push_back(std::move(address));
  return members;
}

ListSharingView::ListSharingView(bool showMembers, std::vector<std::string> members,
                                 const AppLocalizations& l10n,
                                 std::weak_ptr<DialogHandle<ShareDialogResult>> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      handle_(std::move(handle)),
      showMembers_(showMembers),
      members_(std::move(members)) {
  get_style_context()->add_class("list-sharing");
  set_size_request(kContentWidth, -1);
  email_.set_placeholder_text(l10n.taskListShareHint());
  // The purpose is a hint to input methods, such as an on-screen keyboard; it does not restrict
  // what can be typed.
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  email_.get_accessible()->set_name(l10n.taskListShareHint());
  email_.signal_activate().connect([this] { submit(); });
  setInitialFocus(email_);
  pack_start(email_, false, false);
  if (showMembers_) {
    auto* heading = Gtk::manage(new Gtk::Label(l10n.taskListSubscribers()));
    heading->set_xalign(0);
    heading->get_style_context()->add_class("app-section-label");
    pack_start(*heading, false, false);
    if (members_.empty()) {
      auto* none = Gtk::manage(new Gtk::Label(l10n.taskListNoSubscribers()));
      none->set_xalign(0);
      pack_start(*none, false, false);
    } else {
      const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
      // Rows and removeButtons_ are filled in the order of members_, and removeButton() relies on
      // the two vectors sharing their indexes.
      for (const std::string& address : members_) {
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
        row->pack_start(*Gtk::manage(new AppIcon("person", 20, scheme.onSurfaceVariant)), false,
                        false);
        auto* label = ellipsizedLabel(address);
        row->pack_start(*label, true, true);
        auto* remove = Gtk::manage(new Gtk::Button());
        sheetIconButton(*remove, "person_remove", 20, l10n.taskListRemoveSubscriber(),
                        scheme.onSurfaceVariant);
        // The address is captured by value, so each button keeps its own. The handle is weak: a
        // click that comes once it has expired does nothing.
        remove->signal_clicked().connect([this, address] {
          if (auto open = handle_.lock()) {
            open->close(ShareDialogResult{ShareDialogAction::remove, address});
          }
        });
        row->pack_start(*remove, false, false);
        rows_.pack_start(*row, false, false);
        removeButtons_.push_back(remove);
      }
      // Short lists take the height they need and longer ones scroll within kMembersMaxHeight.
      // Only this branch packs scroll_; with no members shown, membersArea() returns a widget that
      // is not in the layout.
      growWithContent(scroll_, kMembersMaxHeight);
      scroll_.add(rows_);
      pack_start(scroll_, false, false);
    }
  }
  show_all();
}

void ListSharingView::submit() {
  std::string address = trimmedText(email_.get_text());
  if (address.empty()) return;
  if (auto open = handle_.lock()) {
    open->close(ShareDialogResult{ShareDialogAction::add, std::move(address)});
  }
}

Gtk::Button* ListSharingView::removeButton(const std::string& email) const {
  // Matches the exact spelling held in members_. The second bound covers a view built with
  // showMembers false, where members_ may be filled while no buttons exist.
  for (std::size_t i = 0; i < members_.size() && i < removeButtons_.size(); ++i) {
    if (members_[i] == email) return removeButtons_[i];
  }
  return nullptr;
}

std::shared_ptr<DialogHandle<ShareDialogResult>> showListSharingDialog(
    Gtk::Widget& context, const TaskList& list, std::vector<std::string> members,
    const CatalogHolder& catalog, DialogCallback<ShareDialogResult> onResult,
    const TabTheme* tabTheme) {
  const AppLocalizations& l10n = catalog.l10n();
  // Read here so that the builder below captures a plain bool and needs no reference to the list.
  const bool showMembers = list.isSharedOwner();
  return showAppDialog<ShareDialogResult>(
      context,
      [showMembers, members = std::move(members), &l10n,
       tabTheme](DialogHandle<ShareDialogResult>& handle) -> Gtk::Widget* {
        const TabTheme* theme = tabTheme ? tabTheme : &tasksDialogTheme();
        auto* view = Gtk::manage(new ListSharingView(showMembers, members, l10n, handle.weak()));
        auto* cancel = AppButton::moduleText(
            l10n.dialogCancel(), [weak = handle.weak()] { closeIfOpen(weak); }, theme);
        // The raw pointer to the view is usable because the button and the view belong to the same
        // dialog. OK thus follows the same path as Enter in the field, including staying open on a
        // blank address.
        auto* ok = AppButton::moduleText(
            l10n.dialogOk(), [view] { view->submit(); }, theme);
        AppDialogParams params;
        params.title = l10n.taskListShare();
        params.content = view;
        params.actions = {cancel, ok};
        params.tabTheme = theme;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
