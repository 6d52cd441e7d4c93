#pragma once

typedef struct _GAppLaunchContext GAppLaunchContext;

namespace quorvel {

// Nothing here draws with GL, yet opening the display loads the whole GL driver stack (and the
// compiler under its software renderer) only to pick visuals: about 10 ms of processor time at each
// start. This turns the toolkit's GL off for this process, unless the user chose a GL setting.
// Called first thing in main, before any thread starts (it sets an environment variable).
void turnOffToolkitGl();

// Programs started from here get the environment as it was: GL stays on for them.
void restoreToolkitGlFor(GAppLaunchContext* context);

}  // namespace quorvel
