/*
 * Opens addresses and local files with the desktop's default application and reports the outcome
 * through a callback. Input that fails a check is answered from an idle source, and accepted input
 * is answered when GIO's asynchronous launch finishes, so the callback does not run inside openUrl
 * or openFile. Both ways end in deliver, which owns the heap-allocated Pending, calls the callback
 * once and frees it.
 */
#include "plugins/url_opener/url_opener_plugin.h"

#include <gtk/gtk.h>

#include "toolkit/facades/url_opener_facade.h"
#include "toolkit/toolkit_gl.h"

namespace quorvel {
namespace {

using Failure = UrlOpenerFacade::Failure;
using FailureKind = UrlOpenerFacade::FailureKind;

struct Pending {
  UrlOpenerFacade::Done done;
  // Empty when the launch succeeded.
  std::optional<Failure> error;
};

gboolean deliver(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  if (pending->done) pending->done(pending->error);
  delete pending;
  return G_SOURCE_REMOVE;
}

void deliverLater(UrlOpenerFacade::Done done, FailureKind kind, std::string message) {
  g_idle_add(deliver, new Pending{std::move(done), Failure{kind, std::move(message)}});
}

// Two codes of the G_IO_ERROR domain get a kind of their own; a null error or one from another
// domain counts as failed.
FailureKind kindOf(const GError* error) {
  if (error && error->domain == G_IO_ERROR) {
    if (error->code == G_IO_ERROR_NOT_FOUND) return FailureKind::notFound;
    if (error->code == G_IO_ERROR_NOT_SUPPORTED) return FailureKind::noApplication;
  }
  return FailureKind::failed;
}

void onLaunched(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    // The message is copied here because g_clear_error frees it on the next line.
    pending->error = Failure{kindOf(error), error ? error->message : "could not open"};
    g_clear_error(&error);
  }
  deliver(pending);
}

// The desktop's handler for the address's scheme or file type gets it as an argument: no shell.
void launch(const std::string& uri, UrlOpenerFacade::Done done) {
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  restoreToolkitGlFor(G_APP_LAUNCH_CONTEXT(context));
  g_app_info_launch_default_for_uri_async(uri.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
                                          onLaunched, new Pending{std::move(done), std::nullopt});
  g_object_unref(context);
}

class GioUrlOpener final : public UrlOpenerFacade {
 public:
  void openUrl(const std::string& url, Done done) override {
    // "mailto:a@b" yields "mailto", while "example.org/page" yields null and is refused.
    g_autofree char* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme) {
      return deliverLater(std::move(done), FailureKind::failed, "not an absolute address: " + url);
    }
    launch(url, std::move(done));
  }

  void openFile(const std::string& path, Done done) override {
    if (!g_path_is_absolute(path.c_str())) {
      return deliverLater(std::move(done), FailureKind::failed, "not an absolute path: " + path);
    }
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
      return deliverLater(std::move(done), FailureKind::notFound, "no such file: " + path);
    }
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) {
      return deliverLater(std::move(done), FailureKind::failed, "not a valid path: " + path);
    }
    launch(uri, std::move(done));
  }
};

}  // namespace

void registerUrlOpenerPlugin(PluginRegistrar& registrar) {
  registrar.addFacade<UrlOpenerFacade>(std::make_shared<GioUrlOpener>());
}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerUrlOpenerPlugin)
