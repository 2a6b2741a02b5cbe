#ifndef KV_HOST_PATH_H
#define KV_HOST_PATH_H

#include <string>

#include "KvString.h"

// Names of the host's file system. The engine's names are UTF-16 and may come from drawings or
// settings written on Windows; the file system takes bytes, conventionally UTF-8, with "/"
// between folders. A name is any bytes: one that is not UTF-8 goes to the engine and back
// unchanged, each byte that begins no UTF-8 sequence carried as a unit of its own (U+DC80 to
// U+DCFF), and is shown with that byte escaped ("\xFF").

// The text as bytes: UTF-8, with each carried byte given back. False, with bytes untouched, when
// the text holds a zero unit, which would silently end it early for the system.
bool kvHostBytes(const KvString& text, std::string& bytes);

// The name as UTF-8 for the file system, with every "\" read as a folder separator (a name from
// a drawing or a setting names folders that way). False as kvHostBytes: the system would
// otherwise open a shorter name.
bool kvHostPath(const KvString& name, std::string& path);

// Bytes from the system (environment values, file names) as a wide string that kvHostBytes turns
// back into the same bytes.
KvString kvHostText(const char* text);

// A text or a name as a message shows it: UTF-8, each carried or stray byte as "\xHH".
std::string kvHostShown(const KvString& text);
std::string kvHostShown(const std::string& bytes);

// The system's text for an errno value, for the extra text of a file error.
KvString kvHostErrorText(int errorNumber);

#endif  // KV_HOST_PATH_H
