// Runtime classes of the 2004 container: registered by the I/O module at its start and removed
// at its end, after the runtime's stream class.
#pragma once

// "KvStreamWithCrc32", "KvDwgR18PagedStream" and "KvDwgR18PagedStreamMTHelper". Registering
// twice raises eExtendedError.
void kvdbRegisterR18ContainerClasses();
void kvdbUnregisterR18ContainerClasses();
