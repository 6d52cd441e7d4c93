#pragma once

#include <functional>

// What libapp.so and the embedder agree on. No GTK header here: the application's entry file
// includes this one and hands widgets over as opaque pointers.

typedef struct _ToolkitView ToolkitView;
typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

namespace quorvel {
class PluginRegistry;
class ToolkitProject;
}  // namespace quorvel

extern "C" {

// Exported by libapp.so. The view calls it once, on the main loop, after the host has registered
// its plugins. `arguments` is the command line without the program name, null-terminated and never
// null itself (no arguments: a vector holding only the terminator). Both stay valid for the life
// of the view.
void quorvel_app_entry(ToolkitView* view, const char* const* arguments);
typedef void (*QuorvelAppEntry)(ToolkitView* view, const char* const* arguments);

// Puts the application's root widget into the view (replacing an earlier one); the view takes a
// reference. The view reports its first frame after this widget has drawn.
void toolkit_view_set_content(ToolkitView* view, GtkWidget* content);

// The application's start is over: its first page is drawn and its data loaded. The host's
// deferred work (toolkit_view_add_after_start_callback) runs now.
void toolkit_view_start_over(ToolkitView* view);

// A widget that the application paints itself with cairo, at its allocated size.
typedef void (*ToolkitPaintFunc)(cairo_t* cr, int width, int height, void* data);
GtkWidget* toolkit_paint_area_new(ToolkitPaintFunc paint, void* data);
}

// Where the view found the application library and its assets.
const quorvel::ToolkitProject& toolkit_view_get_project(ToolkitView* view);

// The view's plugin registry: where the application finds the platform facades.
quorvel::PluginRegistry& toolkit_view_get_plugin_registry(ToolkitView* view);

// Runs `callback` once, on the main loop, after the view's next drawn frame; before the first
// frame, right after it. An escaping exception is reported, not thrown on.
void toolkit_view_add_post_frame_callback(ToolkitView* view, std::function<void()> callback);

// Runs `callback` once when the view goes away (its window closed, or the process asked to end),
// while the application's content still stands in it (its window already hidden): the last moment
// to read what the content holds. Callbacks run in the order added, before the shutdown callbacks.
// An escaping exception is reported, not thrown on.
void toolkit_view_add_closing_callback(ToolkitView* view, std::function<void()> callback);

// Runs `callback` once when the view goes away (its window closed, or the process asked to end),
// after the application's content has been taken out of it; callbacks run in the order added.
// An escaping exception is reported, not thrown on.
void toolkit_view_add_shutdown_callback(ToolkitView* view, std::function<void()> callback);
