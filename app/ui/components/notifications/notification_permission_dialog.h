#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/l10n/catalog_holder.h"
#include "app/providers/notifications_provider.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

// Explains what notifications are for and asks to allow them; a click outside does not close it.
std::shared_ptr<DialogHandle<NotificationPermissionPromptResult>> showNotificationPermissionDialog(
    Gtk::Widget& context, const CatalogHolder& catalog,
    DialogCallback<NotificationPermissionPromptResult> onResult);

// The dialog, then the provider acts on the answer (none counts as "later").
void showNotificationPermissionPrompt(Gtk::Widget& context, const CatalogHolder& catalog,
                                      NotificationsProvider& provider);

}  // namespace quorvel::ui
