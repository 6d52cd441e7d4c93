/*
 * Holds a reference on the view for the registrar's whole life, so the registry and project it
 * hands out, which belong to the view, outlive it.
 */
#include "toolkit/plugin_registrar.h"

#include "toolkit/toolkit_view.h"

namespace quorvel {

PluginRegistrar::PluginRegistrar(ToolkitView* view, std::string pluginName)
    : view_(TOOLKIT_VIEW(g_object_ref(view))), pluginName_(std::move(pluginName)) {}

PluginRegistrar::~PluginRegistrar() { g_object_unref(view_); }

PluginRegistry& PluginRegistrar::registry() const {
  return toolkit_view_get_plugin_registry(view_);
}

const ToolkitProject& PluginRegistrar::project() const { return toolkit_view_get_project(view_); }

}  // namespace quorvel
