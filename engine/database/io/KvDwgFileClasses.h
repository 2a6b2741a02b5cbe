#ifndef KV_DWG_FILE_CLASSES_H
#define KV_DWG_FILE_CLASSES_H

// The runtime classes of the Release 13 to 2000 container (streams, loader, writer) enter the
// runtime together when the I/O module loads and leave it in the reverse order. Registering a
// class twice raises eExtendedError, removing one that is not there eNotInitializedYet.
void kvdbRegisterDwgFileClasses();
void kvdbUnregisterDwgFileClasses();

#endif  // KV_DWG_FILE_CLASSES_H
