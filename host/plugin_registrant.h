#pragma once

typedef struct _ToolkitView ToolkitView;

namespace quorvel {

// Registers every native plugin on the view, in the host's fixed order.
void registerPlugins(ToolkitView* view);

}  // namespace quorvel
