/*
 * Builds the dialog that asks the user to allow notifications and passes the answer to the
 * provider. The texts sit in a scrolling column, while three buttons close the handle with allow,
 * dismiss or never. `showNotificationPermissionPrompt` connects the two halves: it opens the
 * dialog and, once there is an answer or none, starts the provider's task without waiting for it.
 */
#include "app/ui/components/notifications/notification_permission_dialog.h"

#include <string>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr int kPermissionDialogMaxWidth = 520;
// With the width above, the limit given to the scroller that holds the texts.
constexpr int kMaxHeight = 560;

Gtk::Label* permissionText(const std::string& text) {
  auto* label = wrappedLabel(text, 56);
  // Breaks inside a word when the word alone is too long for the line, so a long word in a
  // translation does not force the dialog wider.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return label;
}

Gtk::Widget* useRow(const std::string& text, color::Argb primary) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  auto* icon = Gtk::manage(new AppIcon("check_circle", 18, primary));
  // Keeps the icon beside the first line when the text wraps to several; the default would stretch
  // it over the row's height and centre the picture.
  icon->set_valign(Gtk::ALIGN_START);
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  row->pack_start(*permissionText(text), Gtk::PACK_EXPAND_WIDGET);
  return row;
}

}  // namespace

std::shared_ptr<DialogHandle<NotificationPermissionPromptResult>> showNotificationPermissionDialog(
    Gtk::Widget& context, const CatalogHolder& catalog,
    DialogCallback<NotificationPermissionPromptResult> onResult) {
  // The builder captures this by reference, so the catalog's texts must still be there when the
  // dialog is built.
  const AppLocalizations& l10n = catalog.l10n();
  using Result = NotificationPermissionPromptResult;
  return showAppDialog<Result>(
      context,
      [&l10n](DialogHandle<Result>& handle) -> Gtk::Widget* {
        // Read while building, so the dialog gets the colours of the theme in force when it opens.
        const ColorScheme& colors = UiTheme::instance().theme().colorScheme;
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));

        auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
        header->pack_start(*Gtk::manage(new AppIcon("notifications_active", 28, colors.primary)),
                           Gtk::PACK_SHRINK);
        Gtk::Label* title = permissionText(l10n.notificationPermissionTitle());
        styleLabel(*title, 20, std::nullopt, false, true);
        header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
        column->pack_start(*header, Gtk::PACK_SHRINK);
        column->pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);

        column->pack_start(*permissionText(l10n.notificationPermissionMessage()), Gtk::PACK_SHRINK);
        Gtk::Label* intro = permissionText(l10n.notificationPermissionUsesIntro());
        setLabelFont(*intro, 0, 600);
        column->pack_start(*intro, Gtk::PACK_SHRINK);
        // The braces form a temporary list that lives until the loop ends, so each reference stays
        // valid for its turn. The rows appear in this order.
        for (const std::string& use : {l10n.notificationPermissionUseReminders(),
                                       l10n.notificationPermissionUseSharedLists(),
                                       l10n.notificationPermissionUseWhenClosed()}) {
          column->pack_start(*useRow(use, colors.primary), Gtk::PACK_SHRINK);
        }
        Gtk::Label* footer = permissionText(l10n.notificationPermissionFooter());
        styleLabel(*footer, 12, colors.onSurfaceVariant);
        column->pack_start(*footer, Gtk::PACK_SHRINK);

        // Just the texts go into the scroller. The buttons are handed to the dialog as actions, so
        // they do not scroll away with a long text.
        auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
        growWithContent(*scroller, kMaxHeight, kPermissionDialogMaxWidth);
        scroller->add(*column);

        // Each button closes through a reference to the handle, which must outlive the buttons.
        // This one answers `never`, unlike the next, whose `dismiss` leaves room for asking again.
        auto* never = Gtk::manage(new AppButton(
            l10n.notificationPermissionNeverAsk(), [&handle] { handle.close(Result::never); },
            AppButtonVariant::text));
        auto* later = Gtk::manage(new AppButton(
            l10n.notificationPermissionRemindLater(), [&handle] { handle.close(Result::dismiss); },
            AppButtonVariant::text));
        auto* allowContent = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
        allowContent->pack_start(*Gtk::manage(new AppIcon("notifications_active", 18)),
                                 Gtk::PACK_SHRINK);
        allowContent->pack_start(*Gtk::manage(new Gtk::Label(l10n.notificationPermissionAllow())),
                                 Gtk::PACK_SHRINK);
        auto* allow = Gtk::manage(new AppButton(
            *allowContent, [&handle] { handle.close(Result::allow); }, AppButtonVariant::filled));
        // The button holds a box with an icon and a label instead of a plain text, so its name for
        // screen readers is set by hand.
        allow->get_accessible()->set_name(l10n.notificationPermissionAllow());

        AppDialogParams params;
        params.content = scroller;
        params.actions = {never, later, allow};
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(onResult), /*barrierDismissible=*/false);
}

void showNotificationPermissionPrompt(Gtk::Widget& context, const CatalogHolder& catalog,
                                      NotificationsProvider& provider) {
  // The provider is captured by reference and must outlive the open dialog. A dialog closed
  // without a button still calls it, with an empty answer.
  showNotificationPermissionDialog(
      context, catalog, [&provider](std::optional<NotificationPermissionPromptResult> answer) {
        // The callback cannot await, so the task is started on its own; the text says what it was
        // doing.
        spawn(provider.answerNotificationPermissionPrompt(answer),
              "answering the notification prompt");
      });
}

}  // namespace quorvel::ui
