#ifndef KV_DB_DXF_FILER_CLASSES_H
#define KV_DB_DXF_FILER_CLASSES_H

// The DXF filer and controller classes enter and leave the runtime together, with the
// data-storage object classes that the ACDSDATA section and the decomposed form are made of: a
// reader or writer needs all of them. Unregistering takes them out in the reverse order.
void kvdbRegisterDxfFilerClasses();
void kvdbUnregisterDxfFilerClasses();

#endif  // KV_DB_DXF_FILER_CLASSES_H
