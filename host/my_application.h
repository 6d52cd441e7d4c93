#pragma once

#include <gtk/gtk.h>

#include "host/plugin_registrant.h"

G_BEGIN_DECLS

// The application object: one running instance (and one main window) per data folder.
G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// `plugins` are registered on the window's view; they must outlive the application.
MyApplication* my_application_new(quorvel::PluginLibraries* plugins);

G_END_DECLS
