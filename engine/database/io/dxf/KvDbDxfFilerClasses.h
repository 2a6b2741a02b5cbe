#pragma once

// The DXF filer and controller classes enter and leave the runtime together: a reader or writer
// needs all of them. Unregistering takes them out in the reverse order.
void kvdbRegisterDxfFilerClasses();
void kvdbUnregisterDxfFilerClasses();
