#pragma once

namespace vd {

// Whether a window can be opened: a Qt platform is chosen (QT_QPA_PLATFORM, e.g. offscreen), or
// the Wayland compositor WAYLAND_DISPLAY names, or the X server DISPLAY names, accepts a
// connection. A variable that is set but names a server that is gone (a stale DISPLAY in a cron
// job or an ssh session) counts as no display, so that the program can say so instead of Qt
// aborting. Empty variables count as unset.
bool DisplayAvailable();

} // namespace vd
