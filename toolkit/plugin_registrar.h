#pragma once

#include <memory>
#include <string>

#include "toolkit/plugin_registry.h"

typedef struct _ToolkitView ToolkitView;

namespace quorvel {

class ToolkitProject;

// Handed to a plugin's registration function: the plugin's name, the view it serves and the
// registry its facade goes into.
class PluginRegistrar {
 public:
  PluginRegistrar(ToolkitView* view, std::string pluginName);
  ~PluginRegistrar();
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  const std::string& pluginName() const { return pluginName_; }
  ToolkitView* view() const { return view_; }
  PluginRegistry& registry() const;
  const ToolkitProject& project() const;

  template <class Facade>
  void addFacade(std::shared_ptr<Facade> facade) {
    registry().add<Facade>(std::move(facade));
  }

 private:
  ToolkitView* view_;
  std::string pluginName_;
};

}  // namespace quorvel

// The entry by which the host registers a plugin library it opens by name.
#define QUORVEL_PLUGIN_ENTRY(registerFunction)                                    \
  extern "C" __attribute__((visibility("default"))) void quorvel_plugin_register( \
      quorvel::PluginRegistrar& registrar) {                                      \
    registerFunction(registrar);                                                  \
  }
