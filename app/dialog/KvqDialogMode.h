#ifndef KVQ_DIALOG_MODE_H
#define KVQ_DIALOG_MODE_H

// The window mode of the converter: the display check, the single instance and the event loop.

#include <optional>
#include <string>

// Shows the window and runs until it closes; returns the exit code. Nothing when no display can
// be opened here, so the caller prints the usage instead; never aborts inside the toolkit.
// A second start while a window runs asks that window to show itself in front and returns 0.
// argc and argv must outlive the call (the toolkit keeps them).
std::optional<int> runDialogMode(int& argc, char** argv);

// Whether the display the toolkit would use opens: the display server accepts a connection
// and, for X11, the client handshake (authorisation included).
bool kvqDisplayOpens();

// The per-user folder of the single-instance socket and its lock file: $XDG_RUNTIME_DIR, or the
// toolkit's private runtime folder when that is unset.
std::string kvqRuntimeFolder();

#endif  // KVQ_DIALOG_MODE_H
