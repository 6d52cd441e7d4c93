#include <fontconfig/fontconfig.h>
#include <gio/gio.h>

#include <thread>

#include "host/my_application.h"
#include "toolkit/library_on_demand.h"
#include "toolkit/process_heap.h"
#include "toolkit/toolkit_gl.h"
#include "toolkit/toolkit_project.h"

int main(int argc, char** argv) {
  // Before the toolkit's first allocations, which the same large pages then hold.
  quorvel::keepFreedHeap();
  quorvel::turnOffToolkitGl();
  // The font configuration, which the first text laid out waits for, reads its files meanwhile.
  std::thread fonts([] { FcInit(); });
  // GLib's task threads start now: no thread can start while the loader works below.
  g_type_ensure(G_TYPE_TASK);
  // GIO loads its modules when its file system layer is first asked for, which the toolkit does
  // while it reads its theme. That load would wait for the loader, which the thread below holds
  // for the better part of ten milliseconds at a time: load them first.
  g_vfs_get_default();
  // Mapping and relocating the application library and the libraries below it overlaps the
  // toolkit's own start on another thread; the view's load then finds it done (or waits for it).
  // After it the same thread loads the renderer of symbolic icons: the first page draws one as
  // soon as it shows a ticked check box (a done task), and the toolkit would otherwise load it
  // while drawing. Both are locals: their destructors wait for the load at the end of main, before
  // the exit handlers tear down the statics of libraries that load is still initialising (a second
  // start hands over and ends at once). The library prepares what it can on that thread too.
  quorvel::LibraryOnDemand iconRenderer("librsvg-2.so.2");
  quorvel::LibraryOnDemand application(quorvel::ToolkitProject().appLibraryPath());
  application.loadInBackground(&iconRenderer, "quorvel_app_prepare");
  // Beside them: the plugins load after the start, on a thread of their own, unless looked up
  // before.
  quorvel::PluginLibraries plugins;
  int status = 0;
  {
    g_autoptr(MyApplication) app = my_application_new(&plugins);
    status = g_application_run(G_APPLICATION(app), argc, argv);
  }
  fonts.join();
  return status;
}
