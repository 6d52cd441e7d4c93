#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

// The application object: one running instance (and one main window) per data folder.
G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

MyApplication* my_application_new();

G_END_DECLS
