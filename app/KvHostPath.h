#ifndef KV_HOST_PATH_H
#define KV_HOST_PATH_H

#include <string>

#include "KvString.h"

// Names of the host's file system. The engine's names are UTF-16 and may come from drawings or
// settings written on Windows; the file system takes UTF-8 bytes with "/" between folders.

// The text as UTF-8 bytes, unchanged otherwise. False, with bytes untouched, when the text holds
// a zero unit, which would silently end it early for the system.
bool kvHostBytes(const KvString& text, std::string& bytes);

// The name as UTF-8 for the file system, with every "\" read as a folder separator (a name from
// a drawing or a setting names folders that way). False as kvHostBytes: the system would
// otherwise open a shorter name.
bool kvHostPath(const KvString& name, std::string& path);

// UTF-8 bytes from the system (environment values, file names) as a wide string.
KvString kvHostText(const char* text);

// The system's text for an errno value, for the extra text of a file error.
KvString kvHostErrorText(int errorNumber);

#endif  // KV_HOST_PATH_H
