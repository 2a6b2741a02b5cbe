#ifndef KVQ_DISPLAY_H
#define KVQ_DISPLAY_H

// Whether a graphical display is there to show the converter's window on, found without any
// toolkit: a batch program on a server must never need one, nor abort inside one.

#include <string>

// The display server socket that DISPLAY (X11: ":0", "unix:1.0", "host:2") or WAYLAND_DISPLAY
// ("wayland-0", or an absolute path) names, tried in that order, accepts a connection within a
// couple of seconds. Empty or malformed values name no display.
bool kvqDisplayReachable();

// The folder of the running program's own file (no trailing "/"); empty when it cannot be found.
std::string kvqProgramFolder();

#endif  // KVQ_DISPLAY_H
