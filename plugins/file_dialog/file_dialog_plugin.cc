/*
 * Shows GTK's native open and save choosers and returns the chosen paths through a callback.
 * openFiles and saveFile build a modal dialog with makeChooser, adjust it for their mode and pass
 * it to run, which returns at once; the answer comes later from the "response" signal. That
 * handler owns the end of the dialog's life: it reads the paths, releases the dialog and then
 * calls back. Registration also installs a process-wide hook that watches focus changes in chooser
 * windows.
 */
#include "plugins/file_dialog/file_dialog_plugin.h"

#include "toolkit/facades/file_dialog_facade.h"
#include "toolkit/toolkit_view.h"

namespace quorvel {
namespace {

void addFilters(GtkFileChooser* chooser, const std::vector<FileTypeFilter>& filters) {
  for (const auto& entry : filters) {
    // A new filter has a floating reference, which the chooser takes over in
    // gtk_file_chooser_add_filter, so nothing is released here.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.label.c_str());
    for (const auto& pattern : entry.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    for (const auto& mime : entry.mimeTypes) gtk_file_filter_add_mime_type(filter, mime.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

GtkFileChooserNative* makeChooser(ToolkitView* view, GtkFileChooserAction action,
                                  const std::string& title, const std::string& acceptLabel,
                                  const std::string& initialDirectory,
                                  const std::vector<FileTypeFilter>& filters) {
  // The caller owns the returned reference; the response handler in run() drops it. A null accept
  // label makes GTK use its default text for the action, while an empty string would be taken as
  // the label itself.
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), toolkit_view_get_window(view), action,
                                  acceptLabel.empty() ? nullptr : acceptLabel.c_str(), nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  auto* chooser = GTK_FILE_CHOOSER(native);
  // Only local files can be picked, which fits chosenPaths(): it returns file names, not URIs.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!initialDirectory.empty()) {
    gtk_file_chooser_set_current_folder(chooser, initialDirectory.c_str());
  }
  addFilters(chooser, filters);
  return native;
}

// GTK's chooser gives the focus to its location field (Ctrl+L) before that field is realized;
// a key released before the next frame then meets a focus that cannot take events (a critical
// from GTK). The field is realized as soon as it has the focus.
gboolean realizeChooserFocus(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  // An emission hook stays installed only while it returns TRUE, so every path does, including
  // those that do nothing.
  if (count < 2) return TRUE;
  gpointer window = g_value_get_object(&values[0]);
  gpointer focus = g_value_get_object(&values[1]);
  // The hook sees "set-focus" from every GtkWindow in the process, hence the narrowing to chooser
  // dialogs. The focus is null when a window clears it, and GTK_IS_WIDGET rejects that too.
  if (GTK_IS_FILE_CHOOSER_DIALOG(window) && GTK_IS_WIDGET(focus) &&
      gtk_widget_get_realized(GTK_WIDGET(window)) && !gtk_widget_get_realized(GTK_WIDGET(focus))) {
    gtk_widget_realize(GTK_WIDGET(focus));
  }
  return TRUE;
}

std::vector<std::string> chosenPaths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item; item = item->next) {
    paths.emplace_back(static_cast<char*>(item->data));
  }
  // Both the list and its strings belong to the caller; the paths were copied above, so g_free can
  // take each string.
  g_slist_free_full(files, g_free);
  return paths;
}

// Runs the chooser and hands its answer (empty when cancelled) to `done`.
void run(GtkFileChooserNative* native, std::function<void(std::vector<std::string>)> done) {
  using Done = std::function<void(std::vector<std::string>)>;
  // The callback lives on the heap as the closure's data and is deleted by the destroy notify when
  // the connection goes away, even if no response ever comes.
  g_signal_connect_data(
      native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
        auto* callback = static_cast<Done*>(data);
        std::vector<std::string> paths;
        if (response == GTK_RESPONSE_ACCEPT) paths = chosenPaths(GTK_FILE_CHOOSER(dialog));
        // Moved to a local before the dialog is released, so the call below depends neither on the
        // dialog nor on the closure's data.
        Done finish = std::move(*callback);
        *callback = nullptr;
        // Drops the reference from makeChooser(). The paths had to be read before this.
        g_object_unref(dialog);
        if (finish) finish(std::move(paths));
      }),
      new Done(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
      GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

class GtkFileDialogs final : public FileDialogFacade {
 public:
  explicit GtkFileDialogs(ToolkitView* view) : view_(view) {}

  void openFiles(const OpenFileOptions& options,
                 std::function<void(std::vector<std::string> paths)> done) override {
    GtkFileChooserNative* native =
        makeChooser(view_, GTK_FILE_CHOOSER_ACTION_OPEN, options.title, options.acceptLabel,
                    options.initialDirectory, options.filters);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native), options.multiple);
    run(native, std::move(done));
  }

  void saveFile(const SaveFileOptions& options,
                std::function<void(std::optional<std::string> path)> done) override {
    GtkFileChooserNative* native =
        makeChooser(view_, GTK_FILE_CHOOSER_ACTION_SAVE, options.title, options.acceptLabel,
                    options.initialDirectory, options.filters);
    auto* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.suggestedName.empty()) {
      gtk_file_chooser_set_current_name(chooser, options.suggestedName.c_str());
    }
    // Adapts the list answer to a single path: an empty list, as after a cancel, becomes nullopt,
    // and otherwise the first entry is taken.
    run(native, [done = std::move(done)](std::vector<std::string> paths) {
      if (!done) return;
      if (paths.empty()) return done(std::nullopt);
      done(std::move(paths.front()));
    });
  }

 private:
  ToolkitView* view_;
};

}  // namespace

void registerFileDialogPlugin(PluginRegistrar& registrar) {
  // A static initializer runs once per process, so registering the plugin twice still leaves one
  // hook.
  static const gulong focusHook = [] {
    // GtkWindow's signals exist only after its class is initialized; without this, a lookup before
    // the first window would find no "set-focus".
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WINDOW));
    return g_signal_add_emission_hook(g_signal_lookup("set-focus", GTK_TYPE_WINDOW), 0,
                                      realizeChooserFocus, nullptr, nullptr);
  }();
  static_cast<void>(focusHook);
  registrar.addFacade<FileDialogFacade>(std::make_shared<GtkFileDialogs>(registrar.view()));
}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerFileDialogPlugin)
