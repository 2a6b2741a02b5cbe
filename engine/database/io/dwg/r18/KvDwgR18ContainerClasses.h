// Runtime classes of the 2004 container: registered by the I/O module at its start and removed
// at its end, after the runtime's stream class.
#ifndef KV_DWG_R18_CONTAINER_CLASSES_H
#define KV_DWG_R18_CONTAINER_CLASSES_H

// "KvStreamWithCrc32", "KvDwgR18PagedStream", "KvDwgR18PagedStreamMTHelper" and the
// data-storage stream's "KvDs::FileController". Registering twice raises eExtendedError.
void kvdbRegisterR18ContainerClasses();
void kvdbUnregisterR18ContainerClasses();

#endif  // KV_DWG_R18_CONTAINER_CLASSES_H
