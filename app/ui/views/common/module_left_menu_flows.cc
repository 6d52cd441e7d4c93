// The menu's flows: what choosing an entry or a list's option opens, and what it changes.
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/views/common/module_left_menu.h"

#include "app/providers/account_provider.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"
#include "app/ui/components/tasks/list_sharing_dialog.h"

namespace quorvel::ui {
namespace {

// The two-answer confirmation: Cancel (false) and a red OK (true); anything else is no.
void confirm(Gtk::Widget& context, const std::string& title, const std::string& text,
             const AppLocalizations& l10n, const TabTheme* theme, std::function<void(bool)> done) {
  // `done` gets its answer through this dialog's callback, so the caller's next step belongs
  // inside `done`, not after the call to confirm().
  showConfirmDialog(context,
                    ConfirmDialogParams{.title = title,
                                        .message = text,
                                        .cancelLabel = l10n.dialogCancel(),
                                        .confirmLabel = l10n.dialogOk(),
                                        .tabTheme = theme},
      [done = std::move(done)](std::optional<bool> answer) { done(answer == true); });
}

// One choice row of a menu dialog: an icon and a text, red for a destructive choice.
Gtk::Button* menuChoiceRow(const char* icon, const std::string& text, bool red,
                           std::function<void()> tap) {
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  // One tint serves both icon and text. It is read from the theme when the row is built.
  const color::Argb tint = red ? scheme.error : scheme.onSurface;
  auto* label = Gtk::manage(new Gtk::Label(text));
  setLeftMenuLabelColor(*label, tint);
  Gtk::Button* button =
      choiceRow(*Gtk::manage(new AppIcon(icon, 22, tint)), *label, std::move(tap), 0);
  button->get_style_context()->add_class("app-menu-choice");
  return button;
}

// A subscriber may only leave a list; its owner has every other choice.
std::shared_ptr<DialogHandle<ListMenuOption>> showListOptionsDialog(
    Gtk::Widget& context, const TaskList& list, const AppLocalizations& l10n,
    const ModuleListTexts& texts, const TabTheme* theme, DialogCallback<ListMenuOption> onResult) {
  // The role becomes a bool before the builder lambda, which therefore keeps no reference to
  // `list`. The texts are copied too, but `l10n` is held by reference and must still exist when
  // the builder runs.
  const bool subscriber = list.sharingRole == "subscriber";
  return showAppDialog<ListMenuOption>(
      context,
      [subscriber, &l10n, texts, theme](DialogHandle<ListMenuOption>& handle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
        auto add = [&](const char* icon, const std::string& text, ListMenuOption option,
                       bool red = false) {
          // The row holds a weak handle: it does not keep its own dialog's handle alive, and a tap
          // after the handle has gone does nothing.
          column->pack_start(*menuChoiceRow(icon, text, red,
                                            [weak = handle.weak(), option] {
                                              if (auto h = weak.lock()) h->close(option);
                                            }),
                             false, false);
        };
        if (subscriber) {
          add("person_remove", l10n.taskListRemoveShare(), ListMenuOption::removeShare);
        } else {
          // The texts are pointers to members of AppLocalizations, so one dialog can name its
          // choices in the words of the module that opened it. Rename, remove and the title vary
          // this way; the others are the same for every module.
          add("edit", (l10n.*texts.rename)(), ListMenuOption::rename);
          add("share", l10n.taskListShare(), ListMenuOption::share);
          add("wallpaper", l10n.taskListBackground(), ListMenuOption::background);
          add("archive", l10n.listArchive(), ListMenuOption::archive);
          add("delete", (l10n.*texts.remove)(), ListMenuOption::remove, true);
        }
        column->show_all();
        AppDialogParams params;
        params.title = (l10n.*texts.options)();
        params.content = column;
        params.tabTheme = theme;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(onResult));
}

}  // namespace

void ModuleLeftMenu::chooseAll() {
  // No id stands for all lists. The selection is set before chosen() runs, so chosen() comes after
  // the change.
  lists_->selectList(std::nullopt);
  chosen();
}

void ModuleLeftMenu::chooseList(const std::string& listId) {
  lists_->selectList(listId);
  chosen();
}

void ModuleLeftMenu::createList() {
  const AppLocalizations& l10n = catalog_.l10n();
  // The prompt starts with an empty name; renameList uses the same prompt filled with the present
  // one.
  showTextPromptDialog(*this,
                       TextPromptParams{.title = (l10n.*look_.listTexts.create)(),
                                        .hint = (l10n.*look_.listTexts.nameHint)(),
                                        .initialValue = {},
                                        .tabTheme = dialogTheme()},
                       catalog_, [this, watch = alive_.watch()](std::optional<std::string> name) {
                         // The watch is tested first because `this` is a plain pointer and the
                         // menu may be gone by the time the name arrives. A cancelled prompt and
                         // an empty name both create nothing.
                         if (!watch.alive() || !name || name->empty()) return;
                         lists_->createList(*name);
                       });
  // This does not wait for the name: it follows the request for the prompt, whatever is answered
  // later.
  chosen();
}

void ModuleLeftMenu::showListOptions(const std::string& listId) {
  // An id that no longer has a list opens nothing. The callback below carries the id rather than
  // this pointer, so a flow that needs the list looks it up again after the choice.
  TaskListPtr list = findList(listId);
  if (!list) return;
  showListOptionsDialog(
      *this, *list, catalog_.l10n(), look_.listTexts, dialogTheme(),
      [this, watch = alive_.watch(), listId](std::optional<ListMenuOption> option) {
        if (!watch.alive() || !option) return;
        applyListOption(listId, *option);
      });
}

void ModuleLeftMenu::applyListOption(const std::string& listId, ListMenuOption option) {
  // There is no default case, so a compiler that warns about switches can point out an option
  // added to the enum without a flow. `remove` deletes the list for its owner, while `removeShare`
  // is the subscriber's way out.
  switch (option) {
    case ListMenuOption::rename:
      renameList(listId);
      break;
    case ListMenuOption::share:
      shareList(listId);
      break;
    case ListMenuOption::background:
      chooseListBackground(listId);
      break;
    case ListMenuOption::archive:
      archiveList(listId);
      break;
    case ListMenuOption::remove:
      deleteList(listId);
      break;
    case ListMenuOption::removeShare:
      leaveSharedList(listId);
      break;
  }
}

void ModuleLeftMenu::renameList(const std::string& listId) {
  TaskListPtr list = findList(listId);
  if (!list) return;
  const AppLocalizations& l10n = catalog_.l10n();
  // This lookup serves the prompt's initial text; the callback makes its own before it writes.
  showTextPromptDialog(*this,
                       TextPromptParams{.title = (l10n.*look_.listTexts.rename)(),
                                        .hint = (l10n.*look_.listTexts.nameHint)(),
                                        .initialValue = list->name,
                                        .tabTheme = dialogTheme()},
                       catalog_,
                       [this, watch = alive_.watch(), listId](std::optional<std::string> name) {
                         if (!watch.alive() || !name || name->empty()) return;
                         // The list as it is now: sync may have changed it while the prompt was
                         // open.
                         TaskListPtr current = findList(listId);
                         // The list may have been deleted while the prompt was open, and an
                         // unchanged name is not worth an update.
                         if (!current || *name == current->name) return;
                         // The copy is taken from `current` and differs in its name alone. Writing
                         // back the `list` captured before the prompt would undo whatever else had
                         // changed in the meantime.
                         TaskList renamed = *current;
                         renamed.name = *name;
                         lists_->updateList(renamed);
                       });
}

void ModuleLeftMenu::shareList(const std::string& listId) {
  TaskListPtr list = findList(listId);
  if (!list) return;
  // The user's own address comes from the account when there is one, else from the lists holder;
  // sharedListEmails needs it to work out the addresses for the dialog.
  std::string accountEmail = account_ ? account_->email() : lists_->accountEmail();
  std::vector<std::string> members = sharedListEmails(*list, accountEmail);
  // The dialog gets the module's theme where `look_` asks for it, else a null theme. The
  // background picker follows the same switch.
  showListSharingDialog(
      *this, *list, std::move(members), catalog_,
      [this, watch = alive_.watch(), listId](std::optional<ShareDialogResult> answer) {
        if (!watch.alive() || !answer) return;
        // Adding a member takes effect at once. Any other action goes on to the question below,
        // and the member is removed after an OK.
        if (answer->action == ShareDialogAction::add) {
          lists_->shareList(listId, answer->email);
          return;
        }
        const AppLocalizations& l10n = catalog_.l10n();
        // A second dialog means a second wait, so the watch is copied into the inner callback and
        // tested again there. The address is copied as well, since `answer` ends with the outer
        // callback.
        confirm(*this, l10n.taskListRemoveSubscriber(),
                l10n.taskListRemoveSubscriberConfirm(answer->email), l10n, dialogTheme(),
                [this, watch, listId, email = answer->email](bool ok) {
                  if (ok && watch.alive()) lists_->unshareList(listId, email);
                });
      },
      look_.listDialogsInModuleColours ? dialogTheme() : nullptr);
}

void ModuleLeftMenu::chooseListBackground(const std::string& listId) {
  TaskListPtr list = findList(listId);
  if (!list) return;
  showListBackgroundPicker(
      *this, *list, look_.backgroundLook, catalog_,
      [this, watch = alive_.watch(), listId](std::optional<ListBackgroundChoice> choice) {
        if (!watch.alive() || !choice) return;
        // setListBackground takes the list itself, not its id, so it is given the present one. A
        // list deleted while the picker was open is left alone.
        TaskListPtr current = findList(listId);
        if (!current) return;
        lists_->setListBackground(*current, choice->colorKey, choice->imageAsset);
      },
      look_.listDialogsInModuleColours ? dialogTheme() : nullptr);
}

void ModuleLeftMenu::archiveList(const std::string& listId) {
  // The name is read before archiving, so the message does not depend on findList still finding
  // the list afterwards. An unknown id gives an empty name and is still passed on to be archived.
  TaskListPtr list = findList(listId);
  const std::string name = list ? list->name : std::string();
  lists_->setListArchived(listId, true);
  AppOverlay* overlay = AppOverlay::of(*this);
  // Without an overlay the list stays archived; just the bar with its way back is left out.
  if (!overlay) return;
  const AppLocalizations& l10n = catalog_.l10n();
  // Earlier bars are cleared first, so the offer to unarchive belongs to the list archived last.
  overlay->snackBars().clear();
  // The bar may outlive the menu; its action reaches the holder, which lives for the process.
  overlay->snackBars().show(SnackBar{
      .text = l10n.listArchived(name),
      .actionLabel = l10n.listUnarchive(),
      .action = [lists = lists_, listId] { lists->setListArchived(listId, false); },
      .floating = true,
      .persist = true,
  });
}

void ModuleLeftMenu::deleteList(const std::string& listId) {
  const AppLocalizations& l10n = catalog_.l10n();
  // Nothing is deleted before the OK. The list is not looked up here: its id goes straight to the
  // holder, and the question does not name it.
  confirm(*this, (l10n.*look_.listTexts.remove)(), (l10n.*look_.listTexts.removeConfirm)(), l10n,
          dialogTheme(), [this, watch = alive_.watch(), listId](bool ok) {
            if (ok && watch.alive()) lists_->deleteList(listId);
          });
}

void ModuleLeftMenu::leaveSharedList(const std::string& listId) {
  const AppLocalizations& l10n = catalog_.l10n();
  // This uses the same confirm and watch as deleteList but calls leaveSharedList, which is the one
  // option a subscriber is offered.
  confirm(*this, l10n.taskListRemoveShare(), l10n.taskListRemoveShareConfirm(), l10n, dialogTheme(),
          [this, watch = alive_.watch(), listId](bool ok) {
            if (ok && watch.alive()) lists_->leaveSharedList(listId);
          });
}

void ModuleLeftMenu::showProjectView() {
  // There is no callback here: the picker is handed the projects holder to work on, and the watch
  // to learn whether the menu still exists.
  showProjectViewPicker(*this, ProjectPickerServices{projects_, catalog_, hooks_.projectClearers},
                        dialogTheme(), alive_.watch());
  chosen();
}

void ModuleLeftMenu::showTagView() {
  // The picker may answer after the menu went; its store reaches the holder.
  TagPickerStore store;
  // These lambdas copy `lists_` instead of capturing `this`, so they need no watch. The selection
  // callback further down does use `this` and has to test one.
  store.tags = [lists = lists_] { return lists->tags(); };
  store.create = [lists = lists_](int64_t color, const std::string& name) {
    return lists->createTag(color, name);
  };
  store.update = [lists = lists_](const TaskTag& tag) { lists->updateTag(tag); };
  store.remove = [lists = lists_](const std::string& id) { lists->deleteTag(id); };
  store.tabTheme = dialogTheme();
  store.editNameHint = &AppLocalizations::taskTagNameHint;
  // The styling step runs after the common fields are set and before the store is moved away, so
  // it can still override them. Anything set on `store` after show() would not reach the picker.
  styleTagFilter(store);
  TagPickerDialog::show(
      *this, lists_->tags(), lists_->tagFilter(), std::move(store), catalog_, false,
      [this, watch = alive_.watch()](std::optional<std::vector<std::string>> ids) {
        // A dismissed picker leaves the filter as it was. An answer with no ids is still an answer
        // and goes to selectTagFilter as an empty list.
        if (!watch.alive() || !ids) return;
        lists_->selectTagFilter(std::move(*ids));
      });
  chosen();
}

void ModuleLeftMenu::showToday() {
  // An unset hook would throw std::bad_function_call if called, hence the test. chosen() runs
  // either way.
  if (hooks_.showToday) hooks_.showToday();
  chosen();
}

void ModuleLeftMenu::showSearch() {
  if (hooks_.showSearch) hooks_.showSearch();
  chosen();
}

void ModuleLeftMenu::showAiTools() {
  // The tools open just where `aiPending` tests true; without it the tap still ends in chosen().
  if (hooks_.aiPending) openAiTools();
  chosen();
}

}  // namespace quorvel::ui
