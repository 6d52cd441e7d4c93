/*
 * Answers display queries from GDK's monitors, read afresh on each call, so no list is cached
 * between calls. displays() converts each monitor through describe(), and primaryDisplay() picks
 * from that same list, so both agree on which one is primary. Registration adds a single query
 * object as the DisplayFacade.
 */
#include "plugins/display/display_plugin.h"

#include "toolkit/facades/display_facade.h"
#include "toolkit/toolkit_view.h"

namespace quorvel {
namespace {

DisplayRect toRect(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

DisplayInfo describe(GdkMonitor* monitor) {
  DisplayInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  // GDK may return null for the model, and a std::string cannot be assigned from null.
  info.name = model ? model : "";
  GdkRectangle rect;
  gdk_monitor_get_geometry(monitor, &rect);
  info.geometry = toRect(rect);
  gdk_monitor_get_workarea(monitor, &rect);
  info.workArea = toRect(rect);
  info.scaleFactor = gdk_monitor_get_scale_factor(monitor);
  info.primary = gdk_monitor_is_primary(monitor);
  return info;
}

class GdkDisplayQuery final : public DisplayFacade {
 public:
  std::vector<DisplayInfo> displays() const override {
    std::vector<DisplayInfo> all;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return all;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) all.push_back(describe(gdk_display_get_monitor(display, i)));
    // Without a primary monitor set by the desktop the first one serves.
    if (!all.empty() && !gdk_display_get_primary_monitor(display)) all.front().primary = true;
    return all;
  }

  std::optional<DisplayInfo> primaryDisplay() const override {
    for (auto& info : displays()) {
      if (info.primary) return info;
    }
    // Reached only with no display or no monitors: otherwise displays() has marked at least one
    // entry as primary.
    return std::nullopt;
  }
};

}  // namespace

void registerDisplayPlugin(PluginRegistrar& registrar) {
  registrar.addFacade<DisplayFacade>(std::make_shared<GdkDisplayQuery>());
}

}  // namespace quorvel

QUORVEL_PLUGIN_ENTRY(quorvel::registerDisplayPlugin)
