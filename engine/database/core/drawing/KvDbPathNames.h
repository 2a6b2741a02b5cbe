// Paths as drawings store them: Windows-style, "\" between folders, maybe a drive ("C:") or a
// network share ("\\server\share"). These helpers work on that stored form; turning a stored path
// into a name this system's file search may look up is kvdbLookupPath's job.
#ifndef KV_DB_PATH_NAMES_H
#define KV_DB_PATH_NAMES_H

#include "KvString.h"

// Makes "\.\" "\" and removes each folder name that a following "\..\" cancels. False when a
// "\..\" has no folder name before it to cancel (the path climbs above its start); the path is
// then left as far as it got.
bool kvdbNormalizePath(KvString& path);

// The same with another separator between folders (the file search's "/").
bool kvdbCollapseDotSegments(KvString& path, KvChar separator);

// The path from one folder to another, both ending in "\", compared component by component by
// exact code units: one "..\" per component of from that to does not share (".\" when there is
// none), then the rest of to, ending in "\". False when the folders share no first component.
bool kvdbRelativeFolderPath(const KvString& from, const KvString& to, KvString& relative);

// Longer than three characters, two backslashes, then not a backslash.
bool kvdbIsUncPath(const KvString& path);

// The stored path as the file search looks it up: backslashes become "/" and a leading drive
// ("C:") is dropped, so that "C:\dwg\plan.dwg" is looked for as "/dwg/plan.dwg" under the folders
// the search allows. The stored path itself is never changed.
KvString kvdbLookupPath(const KvString& stored);

#endif  // KV_DB_PATH_NAMES_H
