/*
 * Gives plugin tests a GTK window with a toolkit view in it, and a way to register one plugin and
 * get its facade back. SetUp builds both without showing the window; tests that need it on screen
 * call showWindow.
 */
#pragma once

#include <filesystem>
#include <memory>

#include "tests/support/ui/ui_fixture.h"
#include "toolkit/plugin_registrar.h"
#include "toolkit/toolkit_view.h"

namespace quorvel::testing {

// A hidden window holding a view without an application library; plugins register on it.
class PluginTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // GTK keeps its recent-files list there.
    std::filesystem::create_directories(dataHome());
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, 400, 300);
    auto project = std::make_shared<ToolkitProject>();
    project->setAppLibraryPath("");
    project->setEntryArguments(std::vector<std::string>{"one", "two words"});
    view_ = toolkit_view_new(project);
    // The view is shown inside the hidden window, so showWindow only has to show the window.
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  }

  void TearDown() override {
    // Destroying the window destroys the view inside it too.
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    UiTest::TearDown();
  }

  // Runs the plugin's own register function and then looks the facade up by type in the view's
  // registry, so a plugin that registered nothing shows up in the lookup.
  template <class Facade>
  std::shared_ptr<Facade> registerPlugin(void (*registerWith)(PluginRegistrar&)) {
    auto registrar = toolkit_view_get_registrar_for_plugin(view_, "under_test");
    registerWith(*registrar);
    return toolkit_view_get_plugin_registry(view_).find<Facade>();
  }

  bool showWindow() {
    gtk_widget_show(GTK_WIDGET(window_));
    return waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); });
  }

  GtkWindow* window_ = nullptr;
  ToolkitView* view_ = nullptr;
};

}  // namespace quorvel::testing
