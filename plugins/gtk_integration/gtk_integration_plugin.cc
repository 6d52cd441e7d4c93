/*
 * Supplies the launch arguments and passes on the URIs that the application is asked to open.
 * GApplication's "open" signal reaches onOpen, which turns the files into URIs for deliver(). That
 * calls the handler if one is set and otherwise queues them, and setOpenUrisHandler later hands
 * over the queue in one call.
 */
#include "plugins/gtk_integration/gtk_integration_plugin.h"

#include "toolkit/facades/launch_facade.h"
#include "toolkit/toolkit_view.h"

namespace quorvel {
namespace {

class GtkLaunch final : public LaunchFacade {
 public:
  explicit GtkLaunch(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
    if (GApplication* app = g_application_get_default()) {
      // The reference keeps the application alive until the destructor has disconnected the
      // handler, which holds a raw pointer to this object.
      application_ = G_APPLICATION(g_object_ref(app));
      openHandler_ = g_signal_connect(app, "open", G_CALLBACK(onOpen), this);
    }
  }

  ~GtkLaunch() override {
    if (!application_) return;
    g_signal_handler_disconnect(application_, openHandler_);
    g_object_unref(application_);
  }

  std::vector<std::string> arguments() const override { return arguments_; }

  void setOpenUrisHandler(std::function<void(const std::vector<std::string>&)> handler) override {
    handler_ = std::move(handler);
    if (handler_ && !pending_.empty()) {
      // The queue is emptied before the handler runs, so a handler that sets another one does not
      // get the same URIs again.
      auto uris = std::move(pending_);
      pending_.clear();
      handler_(uris);
    }
  }

  // Addresses the desktop asked to open; kept until a handler is set.
  void deliver(std::vector<std::string> uris) {
    if (uris.empty()) return;
    // Setting an empty handler brings queueing back.
    if (handler_) return handler_(uris);
    pending_.insert(pending_.end(), uris.begin(), uris.end());
  }

 private:
  static void onOpen(GApplication*, GFile** files, int count, const char*, gpointer data) {
    std::vector<std::string> uris;
    for (int i = 0; i < count; ++i) {
      g_autofree char* uri = g_file_get_uri(files[i]);
      if (uri) uris.emplace_back(uri);
    }
    static_cast<GtkLaunch*>(data)->deliver(std::move(uris));
  }

  std::vector<std::string> arguments_;
  GApplication* application_ = nullptr;
  gulong openHandler_ = 0;
  std::function<void(const std::vector<std::string>&)> handler_;
  std::vector<std::string> pending_;
};

}  // namespace

void registerGtkIntegrationPlugin(PluginRegistrar& registrar) {
  registrar.addFacade<LaunchFacade>(
      std::make_shared<GtkLaunch>(registrar.project().entryArguments()));
}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerGtkIntegrationPlugin)
