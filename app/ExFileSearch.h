#ifndef EX_FILE_SEARCH_H
#define EX_FILE_SEARCH_H

#include "KvString.h"

// Path helpers of the host's file search. Paths here use "/" as their separator.

// The path with every "/./" made "/" and every "/../" removed together with the component
// before it, from the left; it stops at a "/../" with no component (or only "..") before it.
KvString exCollapseDotSegments(const KvString& path);

// An existing path that names the same file as path when the case of letters is ignored in
// each component: a component that exists exactly is kept, otherwise the first entry of its
// folder (in code-unit order) that differs only in case takes its place; "." and ".." are kept
// as they are. Empty when some component has no such entry.
KvString exFindIgnoringCase(const KvString& path);

// The folder of the running program, ending in "/"; empty when it cannot be read.
KvString exProgramFolder();

#endif  // EX_FILE_SEARCH_H
