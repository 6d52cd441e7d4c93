// Loads the application library given as its argument and runs the function the host calls on the
// library's loading thread, then says whether that registered any of the toolkit's types: the main
// thread initialises classes meanwhile, and a type registered beside that can deadlock both.
// Exit status: 0 none registered, 1 one was, 2 the library or the function is missing.
#include <dlfcn.h>
#include <glib-object.h>

#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto* prepare = reinterpret_cast<void (*)()>(dlsym(library, "quorvel_app_prepare"));
  if (!prepare) return 2;
  prepare();
  // Types of the toolkit's widgets that nothing but its bindings' setup registers before a window.
  for (const char* name : {"GtkEntryCompletion", "GtkWindow", "GtkButton", "GtkLabel"}) {
    if (g_type_from_name(name) != 0) {
      std::fprintf(stderr, "preparing registered %s\n", name);
      return 1;
    }
  }
  return 0;
}
