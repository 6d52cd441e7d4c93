#include "toolkit/toolkit_view.h"

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/error_reporting.h"
#include "toolkit/plugin_registrar.h"

namespace {

struct ViewState {
  std::shared_ptr<quorvel::ToolkitProject> project;
  quorvel::PluginRegistry registry;
  GdkRGBA background{0, 0, 0, 1};
  GtkWidget* content = nullptr;
  // Holds the content; its own draw tells when the content has drawn, whatever handlers the
  // content has. It sits in the view, or in `staging` while the view's window is not shown yet.
  GtkWidget* frame = nullptr;
  GtkWidget* staging = nullptr;
  guint startSource = 0;
  guint firstFrameSource = 0;
  std::vector<std::function<void()>> postFrame;
  guint postFrameSource = 0;
  std::vector<std::function<void()>> closing;
  std::vector<std::function<void()>> shutdown;
  // Work that waits until the application's start is over (or the fallback below has passed).
  std::vector<std::function<void()>> afterStart;
  guint afterStartFallback = 0;
  bool startOver = false;
  bool appStarted = false;
  bool firstFrame = false;
};

guint firstFrameSignal = 0;

}  // namespace

struct _ToolkitView {
  GtkBin parent_instance;
  ViewState* state;
};

G_DEFINE_TYPE(ToolkitView, toolkit_view, GTK_TYPE_BIN)

namespace {

void startApp(ToolkitView* self) {
  ViewState& s = *self->state;
  s.appStarted = true;
  const std::string& path = s.project->appLibraryPath();
  if (path.empty()) return;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* failure = nullptr;
  QuorvelAppEntry entry = nullptr;
  if (!library) {
    failure = dlerror();
  } else {
    entry = reinterpret_cast<QuorvelAppEntry>(dlsym(library, "quorvel_app_entry"));
    if (!entry) failure = dlerror();
  }
  if (!entry) {
    // Without the application nothing would ever be drawn or shown: end the process visibly.
    quorvel::reportError("while loading the application library", failure ? failure : path);
    std::exit(EXIT_FAILURE);
  }
  // The library stays loaded for the life of the process.
  try {
    entry(self, s.project->entryArgumentVector());
  } catch (...) {
    quorvel::reportException("while starting the application");
  }
}

gboolean startAppSource(gpointer data) {
  auto* self = TOOLKIT_VIEW(data);
  self->state->startSource = 0;
  startApp(self);
  return G_SOURCE_REMOVE;
}

void runCallbacks(std::vector<std::function<void()>> callbacks, const char* context) {
  for (auto& callback : callbacks) {
    try {
      callback();
    } catch (...) {
      quorvel::reportException(context);
    }
  }
}

void runPostFrameCallbacks(ToolkitView* self) {
  auto callbacks = std::move(self->state->postFrame);
  self->state->postFrame.clear();
  runCallbacks(std::move(callbacks), "in a post-frame callback");
}

gboolean postFrameSource(gpointer data) {
  auto* self = TOOLKIT_VIEW(data);
  self->state->postFrameSource = 0;
  runPostFrameCallbacks(self);
  return G_SOURCE_REMOVE;
}

// Whoever waits for the end of the start: an application that never tells has it once this has
// passed after its first frame.
constexpr guint kStartOverFallbackSeconds = 5;

void endStart(ToolkitView* self) {
  ViewState& s = *self->state;
  if (s.startOver) return;
  s.startOver = true;
  g_clear_handle_id(&s.afterStartFallback, g_source_remove);
  auto callbacks = std::move(s.afterStart);
  s.afterStart.clear();
  runCallbacks(std::move(callbacks), "in a callback after the start");
}

gboolean startOverFallback(gpointer data) {
  auto* self = TOOLKIT_VIEW(data);
  self->state->afterStartFallback = 0;
  endStart(self);
  return G_SOURCE_REMOVE;
}

gboolean emitFirstFrame(gpointer data) {
  auto* self = TOOLKIT_VIEW(data);
  ViewState& s = *self->state;
  s.firstFrameSource = 0;
  if (s.firstFrame || !s.content) return G_SOURCE_REMOVE;
  if (s.staging) {
    // Move the drawn content into the view before anyone shows the window, so the window's first
    // frame already holds it.
    gtk_container_remove(GTK_CONTAINER(s.staging), s.frame);
    gtk_container_add(GTK_CONTAINER(self), s.frame);
    gtk_widget_destroy(s.staging);
    s.staging = nullptr;
  }
  s.firstFrame = true;
  if (!s.startOver && !s.afterStartFallback) {
    s.afterStartFallback =
        g_timeout_add_seconds(kStartOverFallbackSeconds, startOverFallback, self);
  }
  g_object_ref(self);
  g_signal_emit(self, firstFrameSignal, 0);
  runPostFrameCallbacks(self);
  g_object_unref(self);
  return G_SOURCE_REMOVE;
}

gboolean onFrameDrawn(GtkWidget*, cairo_t*, gpointer data) {
  auto* self = TOOLKIT_VIEW(data);
  ViewState& s = *self->state;
  if (s.content && !s.firstFrame && !s.firstFrameSource) {
    // After the paint cycle that drew it, not in the middle of it.
    s.firstFrameSource = g_idle_add_full(G_PRIORITY_DEFAULT, emitFirstFrame, self, nullptr);
  } else if (s.firstFrame && !s.postFrame.empty() && !s.postFrameSource) {
    s.postFrameSource = g_idle_add_full(G_PRIORITY_DEFAULT, postFrameSource, self, nullptr);
  }
  return FALSE;
}

void removeContent(ToolkitView* self) {
  ViewState& s = *self->state;
  if (!s.content) return;
  gtk_container_remove(GTK_CONTAINER(s.frame), s.content);
  g_clear_object(&s.content);
}

// The staging frame is drawn only to learn that the content is ready, and nobody sees its pixels:
// it draws into a recording, not into pictures of the window's size that the display server
// would have to fill (two of them, each some milliseconds of the server's time before the window
// can be shown).
cairo_surface_t* recordingStagingSurface(GdkWindow*, gint width, gint height, gpointer) {
  cairo_rectangle_t extents{0, 0, static_cast<double>(width), static_cast<double>(height)};
  return cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
}

bool windowShown(ToolkitView* self) {
  GtkWindow* window = toolkit_view_get_window(self);
  return window && gtk_widget_get_mapped(GTK_WIDGET(window));
}

void toolkit_view_realize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(toolkit_view_parent_class)->realize(widget);
  auto* self = TOOLKIT_VIEW(widget);
  ViewState& s = *self->state;
  // The host registers its plugins right after realizing: start once it is done.
  if (!s.appStarted && !s.startSource) {
    s.startSource = g_idle_add_full(G_PRIORITY_DEFAULT, startAppSource, self, nullptr);
  }
}

gboolean toolkit_view_draw(GtkWidget* widget, cairo_t* cr) {
  auto* self = TOOLKIT_VIEW(widget);
  gdk_cairo_set_source_rgba(cr, &self->state->background);
  cairo_paint(cr);
  return GTK_WIDGET_CLASS(toolkit_view_parent_class)->draw(widget, cr);
}

void toolkit_view_dispose(GObject* object) {
  auto* self = TOOLKIT_VIEW(object);
  ViewState& s = *self->state;
  g_clear_handle_id(&s.startSource, g_source_remove);
  g_clear_handle_id(&s.firstFrameSource, g_source_remove);
  g_clear_handle_id(&s.postFrameSource, g_source_remove);
  g_clear_handle_id(&s.afterStartFallback, g_source_remove);
  s.postFrame.clear();
  s.afterStart.clear();
  // Dispose may run more than once; the callbacks run the first time only.
  auto closing = std::move(s.closing);
  s.closing.clear();
  runCallbacks(std::move(closing), "in a closing callback");
  removeContent(self);
  auto shutdown = std::move(s.shutdown);
  s.shutdown.clear();
  runCallbacks(std::move(shutdown), "in a shutdown callback");
  if (s.staging) {
    gtk_widget_destroy(s.staging);
    s.staging = nullptr;
  }
  if (s.frame) {
    g_signal_handlers_disconnect_by_data(s.frame, self);
    g_clear_object(&s.frame);
  }
  G_OBJECT_CLASS(toolkit_view_parent_class)->dispose(object);
}

void toolkit_view_finalize(GObject* object) {
  delete TOOLKIT_VIEW(object)->state;
  G_OBJECT_CLASS(toolkit_view_parent_class)->finalize(object);
}

// The view takes the focus itself only to receive keys before the application shows anything; a
// container that can take the focus keeps it on every Tab, so its content would never get it.
gboolean toolkit_view_focus(GtkWidget* widget, GtkDirectionType direction) {
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget))) {
    return gtk_widget_child_focus(child, direction);
  }
  return GTK_WIDGET_CLASS(toolkit_view_parent_class)->focus(widget, direction);
}

}  // namespace

static void toolkit_view_class_init(ToolkitViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = toolkit_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = toolkit_view_finalize;
  GTK_WIDGET_CLASS(klass)->realize = toolkit_view_realize;
  GTK_WIDGET_CLASS(klass)->draw = toolkit_view_draw;
  GTK_WIDGET_CLASS(klass)->focus = toolkit_view_focus;
  firstFrameSignal = g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                  nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

static void toolkit_view_init(ToolkitView* self) {
  self->state = new ViewState();
  gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
  GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  self->state->frame = GTK_WIDGET(g_object_ref_sink(frame));
  gtk_widget_show(frame);
  g_signal_connect_after(frame, "draw", G_CALLBACK(onFrameDrawn), self);
}

ToolkitView* toolkit_view_new(std::shared_ptr<quorvel::ToolkitProject> project) {
  auto* self = TOOLKIT_VIEW(g_object_new(TOOLKIT_TYPE_VIEW, nullptr));
  self->state->project = project ? std::move(project) : std::make_shared<quorvel::ToolkitProject>();
  return self;
}

void toolkit_view_set_background_color(ToolkitView* view, const GdkRGBA* color) {
  g_return_if_fail(TOOLKIT_IS_VIEW(view) && color);
  view->state->background = *color;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

GdkRGBA toolkit_view_get_background_color(ToolkitView* view) { return view->state->background; }

const quorvel::ToolkitProject& toolkit_view_get_project(ToolkitView* view) {
  return *view->state->project;
}

quorvel::PluginRegistry& toolkit_view_get_plugin_registry(ToolkitView* view) {
  return view->state->registry;
}

std::unique_ptr<quorvel::PluginRegistrar> toolkit_view_get_registrar_for_plugin(ToolkitView* view,
                                                                                const char* name) {
  return std::make_unique<quorvel::PluginRegistrar>(view, name);
}

void toolkit_view_add_post_frame_callback(ToolkitView* view, std::function<void()> callback) {
  g_return_if_fail(TOOLKIT_IS_VIEW(view) && callback);
  ViewState& s = *view->state;
  s.postFrame.push_back(std::move(callback));
  // Make sure a frame comes; before the first one the callback waits for it.
  if (s.firstFrame) gtk_widget_queue_draw(s.frame);
}

void toolkit_view_add_after_start_callback(ToolkitView* view, std::function<void()> callback) {
  g_return_if_fail(TOOLKIT_IS_VIEW(view) && callback);
  ViewState& s = *view->state;
  if (s.startOver) {
    runCallbacks({std::move(callback)}, "in a callback after the start");
  } else {
    s.afterStart.push_back(std::move(callback));
  }
}

extern "C" void toolkit_view_start_over(ToolkitView* view) {
  g_return_if_fail(TOOLKIT_IS_VIEW(view));
  endStart(view);
}

void toolkit_view_add_closing_callback(ToolkitView* view, std::function<void()> callback) {
  g_return_if_fail(TOOLKIT_IS_VIEW(view) && callback);
  view->state->closing.push_back(std::move(callback));
}

void toolkit_view_add_shutdown_callback(ToolkitView* view, std::function<void()> callback) {
  g_return_if_fail(TOOLKIT_IS_VIEW(view) && callback);
  view->state->shutdown.push_back(std::move(callback));
}

GtkWidget* toolkit_view_get_content(ToolkitView* view) { return view->state->content; }

gboolean toolkit_view_has_first_frame(ToolkitView* view) { return view->state->firstFrame; }

GtkWindow* toolkit_view_get_window(ToolkitView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

extern "C" void toolkit_view_set_content(ToolkitView* view, GtkWidget* content) {
  g_return_if_fail(TOOLKIT_IS_VIEW(view) && GTK_IS_WIDGET(content));
  ViewState& s = *view->state;
  if (content == s.content) return;
  // The view holds the keyboard focus only until the application shows something. A container
  // that loses the focus restyles everything it holds, so it lets go while it holds nothing yet;
  // the content's own controls take the focus from there.
  if (GtkWindow* window = toolkit_view_get_window(view);
      window && gtk_window_get_focus(window) == GTK_WIDGET(view)) {
    gtk_window_set_focus(window, nullptr);
  }
  removeContent(view);
  s.content = GTK_WIDGET(g_object_ref_sink(content));
  gtk_widget_show(content);
  gtk_box_pack_start(GTK_BOX(s.frame), content, TRUE, TRUE, 0);
  if (gtk_widget_get_parent(s.frame)) return;
  if (s.firstFrame || windowShown(view)) {
    gtk_container_add(GTK_CONTAINER(view), s.frame);
    return;
  }
  s.staging = gtk_offscreen_window_new();
  int width = -1;
  int height = -1;
  if (GtkWindow* window = toolkit_view_get_window(view)) {
    gtk_window_get_default_size(window, &width, &height);
  }
  if (width <= 0 || height <= 0) {
    width = gtk_widget_get_allocated_width(GTK_WIDGET(view));
    height = gtk_widget_get_allocated_height(GTK_WIDGET(view));
  }
  if (width > 1 && height > 1) gtk_window_set_default_size(GTK_WINDOW(s.staging), width, height);
  gtk_container_add(GTK_CONTAINER(s.staging), s.frame);
  gtk_widget_realize(s.staging);
  g_signal_connect(gtk_widget_get_window(s.staging), "create-surface",
                   G_CALLBACK(recordingStagingSurface), nullptr);
  gtk_widget_show(s.staging);
}

namespace {

struct PaintArea {
  ToolkitPaintFunc paint;
  void* data;
};

gboolean onPaintAreaDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* area = static_cast<PaintArea*>(data);
  area->paint(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
              area->data);
  return TRUE;
}

void freePaintArea(gpointer data, GClosure*) { delete static_cast<PaintArea*>(data); }

}  // namespace

extern "C" GtkWidget* toolkit_paint_area_new(ToolkitPaintFunc paint, void* data) {
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_hexpand(area, TRUE);
  gtk_widget_set_vexpand(area, TRUE);
  g_signal_connect_data(area, "draw", G_CALLBACK(onPaintAreaDraw), new PaintArea{paint, data},
                        freePaintArea, GConnectFlags(0));
  return area;
}
