// Folder paths written with backslash separators, as drawings and the host's search lists
// store them.
#ifndef KV_PATH_NAMES_H
#define KV_PATH_NAMES_H

#include "KvString.h"

// Every "\.\" becomes "\", then every "\..\" is removed with the folder name before it. False
// (the path partly normalised) when a "\..\" has no folder before it.
bool kvNormalizePath(KvString& path);

// The folder of target seen from base, both ending folders with "\": the leading folder names
// they share are dropped, each further folder of base becomes "..\" (".\" when there is none),
// the rest of target follows and the result ends with "\". False when not even the first folder
// name is shared (compared code unit by code unit).
bool kvMakeRelativeFolder(const KvString& base, const KvString& target, KvString& result);

#endif  // KV_PATH_NAMES_H
