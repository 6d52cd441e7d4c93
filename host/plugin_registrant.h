#pragma once

#include <memory>
#include <thread>
#include <vector>

typedef struct _ToolkitView ToolkitView;

namespace quorvel {

class LibraryOnDemand;

// The native plugins, each a library in lib/ beside the executable. The launch integration opens
// with the window; every other plugin opens on the first lookup of its facade, so what the start
// never looks up stays off the way to the first frame. Once the start is over the libraries not
// opened yet load on a thread of their own, and a first lookup later finds them mapped.
class PluginLibraries {
 public:
  PluginLibraries();
  // Waits for the libraries still loading ahead of their use: the process must not end in the
  // middle of a load.
  ~PluginLibraries();
  PluginLibraries(const PluginLibraries&) = delete;
  PluginLibraries& operator=(const PluginLibraries&) = delete;

  // Registers every plugin on the view (they stay for the life of the process).
  void registerWith(ToolkitView* view);

 private:
  void open(ToolkitView* view, size_t plugin);
  void loadAhead();

  std::vector<std::unique_ptr<LibraryOnDemand>> libraries_;
  // Main thread only: the plugins whose opening has run.
  std::vector<bool> opened_;
  std::thread ahead_;
};

}  // namespace quorvel
