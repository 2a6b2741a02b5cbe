// The body of a DWG file's classes section: one record per class of the drawing's class table,
// type number 500 + position. The section's framing belongs to the file writer and loader.
#ifndef KV_DB_DWG_CLASS_RECORDS_H
#define KV_DB_DWG_CLASS_RECORDS_H

#include <cstdint>

class KvDbDwgFiler;
class KvDbFilerController;

// Writes the records of the filer's database for the filer's version; eNoDatabase without one.
// A runtime object registered under a class's name that is not a class raises
// KvError_NotThatKindOfClass.
void kvdbWriteDwgClassRecords(KvDbDwgFiler& filer);

// Reads records until the end position (in the filer's positions) or the record of the stop
// number, and hands each class to the loader's registerFileClass. A record that runs past the
// end position raises eDwgNeedsRecovery: the bits after the end belong to the next section.
void kvdbReadDwgClassRecords(KvDbFilerController& loader, KvDbDwgFiler& filer, int64_t end);

#endif  // KV_DB_DWG_CLASS_RECORDS_H
