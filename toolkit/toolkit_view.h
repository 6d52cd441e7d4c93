#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "toolkit/app_entry.h"
#include "toolkit/plugin_registry.h"
#include "toolkit/toolkit_project.h"

namespace quorvel {
class PluginRegistrar;
}

G_BEGIN_DECLS

// The widget that hosts the application. Once realized it loads the project's application library
// and calls its entry on the main loop; the application puts its root widget in with
// toolkit_view_set_content. Until the application has drawn, the view shows its background colour,
// and while its window is not shown yet the content is drawn off screen; "first-frame" is emitted
// once, after the application's first drawn frame, with the content already in the view.
#define TOOLKIT_TYPE_VIEW (toolkit_view_get_type())
G_DECLARE_FINAL_TYPE(ToolkitView, toolkit_view, TOOLKIT, VIEW, GtkBin)

G_END_DECLS

ToolkitView* toolkit_view_new(std::shared_ptr<quorvel::ToolkitProject> project);

void toolkit_view_set_background_color(ToolkitView* view, const GdkRGBA* color);
GdkRGBA toolkit_view_get_background_color(ToolkitView* view);

const quorvel::ToolkitProject& toolkit_view_get_project(ToolkitView* view);

// A registrar for the named plugin; plugins keep it only during their registration.
std::unique_ptr<quorvel::PluginRegistrar> toolkit_view_get_registrar_for_plugin(ToolkitView* view,
                                                                                const char* name);

// Runs `callback` once, on the main loop, when the application's start is over (it said so with
// toolkit_view_start_over, or a few seconds have passed since its first frame); right away once
// it is. For work that would only slow the start down: a library loaded ahead of its first use.
void toolkit_view_add_after_start_callback(ToolkitView* view, std::function<void()> callback);

GtkWidget* toolkit_view_get_content(ToolkitView* view);
gboolean toolkit_view_has_first_frame(ToolkitView* view);

// The toplevel window holding the view, or null while it has none.
GtkWindow* toolkit_view_get_window(ToolkitView* view);
