/*
 * Asks an X server directly, through Xlib and for screenshots through GDK, what it holds, so that
 * tests needn't rely on what a program says of itself. The query functions open a connection by
 * display name and close it before returning, so their results are plain copies that outlive it.
 * PrivateXServer runs an Xvfb child process and gives out its name only once canConnect succeeds.
 * FakeWindowManagerName keeps its connection open instead, because the server destroys a client's
 * windows when the client disconnects.
 */
#include "tests/host/x11_probe.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quorvel::testing {
namespace {

struct Connection {
  explicit Connection(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
  Display* display;
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
};

// Asks for one 32-bit item. An absent property, another type or another format gives no value, so
// callers can tell "not set" from 0.
std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name) {
  Atom atom = XInternAtom(display, name, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && count == 1 && format == 32) {
    // Xlib returns format 32 data as an array of long, 8 bytes an item on 64-bit Linux, so the
    // cast must not be to a 32-bit type.
    value = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return value;
}

std::string utf8Property(Display* display, Window window, const char* name) {
  Atom atom = XInternAtom(display, name, False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string value;
  // The length is in 32-bit units, so 1024 reads up to 4096 bytes; the rest of a longer text is
  // left out. With format 8, count is the number of bytes.
  if (XGetWindowProperty(display, window, atom, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 8) {
    value.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return value;
}

}  // namespace

// The temporary connection lives until the comparison is done and is then closed.
bool canConnect(const std::string& display) { return Connection(display).display != nullptr; }

PrivateXServer::PrivateXServer() {
  const char* argv[] = {"Xvfb",         "-displayfd", "1",   "-screen",  "0",
                        "1920x1080x24", "-nolisten",  "tcp", "-noreset", nullptr};
  int out = -1;
  GPid pid = 0;
  // Not reaping the child leaves it to waitpid in the destructor. If the start fails, pid_ stays 0
  // and the destructor does nothing.
  if (!g_spawn_async_with_pipes(
          nullptr, const_cast<char**>(argv), nullptr,
          GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
          nullptr, nullptr, &pid, nullptr, &out, nullptr, nullptr)) {
    return;
  }
  pid_ = pid;
  // The server writes its display number once it accepts connections.
  std::string number;
  // Reads up to the newline, so "99\n" becomes ":99". If the server exits first, the pipe ends and
  // the number stays empty.
  char c = 0;
  while (read(out, &c, 1) == 1 && c != '\n') number += c;
  close(out);
  if (number.empty()) return;
  const std::string name = ":" + number;
  // Waits at most 500 times 10 ms, about 5 seconds besides the connection attempts. The loop also
  // ends when the tries run out, hence the check after it.
  for (int i = 0; i < 500 && !canConnect(name); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (canConnect(name)) display_ = name;
}

PrivateXServer::~PrivateXServer() {
  if (pid_ == 0) return;
  kill(pid_, SIGTERM);
  // Waiting collects the exit status, so no zombie remains and the server has ended before the
  // destructor returns.
  waitpid(pid_, nullptr, 0);
  g_spawn_close_pid(pid_);
}

bool saveScreenshot(const std::string& display, int width, int height, const std::string& path) {
  GdkDisplay* connection = gdk_display_open(display.c_str());
  if (connection == nullptr) return false;
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(connection));
  // Limits the area to the root window: a width of 3000 on a 1920 pixel screen becomes 1920.
  width = std::min(width, gdk_window_get_width(root));
  height = std::min(height, gdk_window_get_height(root));
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, width, height);
  const bool saved = shot && gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  if (shot) g_object_unref(shot);
  gdk_display_close(connection);
  return saved;
}

std::vector<unsigned long> windowsOfProcess(const std::string& display, int pid) {
  std::vector<unsigned long> found;
  Connection c(display);
  if (!c.display) return found;
  Window root = DefaultRootWindow(c.display);
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // Lists direct children of the root only, which is where top-level windows stay when no window
  // manager puts them into frames.
  if (!XQueryTree(c.display, root, &rootReturn, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    auto owner = cardinalProperty(c.display, children[i], "_NET_WM_PID");
    // GTK's hidden leader window carries the pid too; application windows have a WM_CLASS and
    // a normal type.
    if (!owner || *owner != static_cast<unsigned long>(pid)) continue;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(c.display, children[i], &attributes)) continue;
    // Leaves out input-only windows and those at most 10 pixels wide.
    if (attributes.c_class != InputOutput || attributes.width <= 10) continue;
    found.push_back(children[i]);
  }
  if (children) XFree(children);
  return found;
}

std::optional<XWindowFacts> readWindow(const std::string& display, unsigned long window) {
  Connection c(display);
  if (!c.display) return std::nullopt;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(c.display, window, &attributes)) return std::nullopt;
  XWindowFacts facts;
  // IsViewable also requires that the window's ancestors are mapped.
  facts.mapped = attributes.map_state == IsViewable;
  facts.width = attributes.width;
  facts.height = attributes.height;
  XSizeHints hints{};
  long supplied = 0;
  // The minimum counts only when its flag is set; otherwise the facts keep their 0.
  if (XGetWMNormalHints(c.display, window, &hints, &supplied) && (hints.flags & PMinSize)) {
    facts.minWidth = hints.min_width;
    facts.minHeight = hints.min_height;
  }
  facts.title = utf8Property(c.display, window, "_NET_WM_NAME");
  return facts;
}

FakeWindowManagerName::FakeWindowManagerName(const std::string& displayName,
                                             const std::string& name)
    : display_(XOpenDisplay(displayName.c_str())), window_(0) {
  auto* display = static_cast<Display*>(display_);
  if (!display) return;
  Window root = DefaultRootWindow(display);
  window_ = XCreateSimpleWindow(display, root, -100, -100, 1, 1, 0, 0, 0);
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom wmName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  // The window's own property names the window itself, as the root's does. Clients compare the two
  // to tell a running window manager from a stale entry. The root's property is written last, so
  // whoever follows it finds the window complete.
  Window self = window_;
  XChangeProperty(display, window_, check, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&self), 1);
  XChangeProperty(display, window_, wmName, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  XChangeProperty(display, root, check, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&self), 1);
  // Waits until the server has handled the requests, so other connections see the name once the
  // constructor returns.
  XSync(display, False);
}

FakeWindowManagerName::~FakeWindowManagerName() {
  auto* display = static_cast<Display*>(display_);
  if (!display) return;
  // The root's property goes first, so that it doesn't point to a destroyed window.
  XDeleteProperty(display, DefaultRootWindow(display),
                  XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
  XDestroyWindow(display, window_);
  XCloseDisplay(display);
}

}  // namespace quorvel::testing
