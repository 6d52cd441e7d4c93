#pragma once

#include <gtk/gtk.h>

#include "app/common/state/app_lifecycle.h"

namespace quorvel::ui {

// Reports the lifecycle state of the window holding `widget` to `lifecycle`, now and whenever the
// window is shown, hidden, iconified, restored, focused or left, for as long as the window lives.
// A widget not (yet) in a window is ignored. Plain GTK: the application's entry calls it before
// the C++ wrappers are set up.
void watchWindowLifecycle(GtkWidget* widget, AppLifecycle& lifecycle);

}  // namespace quorvel::ui
