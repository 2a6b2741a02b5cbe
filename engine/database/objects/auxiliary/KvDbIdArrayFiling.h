// Filing of an ordered list of object ids, shared by groups and viewports.
#ifndef KV_DB_ID_ARRAY_FILING_H
#define KV_DB_ID_ARRAY_FILING_H

#include "KvArray.h"
#include "KvDbObjectId.h"

class KvDbDwgFiler;

// A file filer gets the number of ids that are neither null nor erased (32 bits, in the data
// stream) and one reference per such id (in the handle stream). Every other filer gets the full
// length and then every id in place. The plain form and the Hard form write hard pointers, the
// Soft form soft pointers (viewport frozen layers from the 2004 format on).
void kvdbWriteIdArray(KvDbDwgFiler& filer, const KvArray<KvDbObjectId>& ids);
void kvdbWriteIdArrayHard(KvDbDwgFiler& filer, const KvArray<KvDbObjectId>& ids);
void kvdbWriteIdArraySoft(KvDbDwgFiler& filer, const KvArray<KvDbObjectId>& ids);

// Reads what kvdbWriteIdArray wrote into ids. From a file, null ids are dropped and, with
// skipDuplicates, so is an id already read. The count comes from outside: the array grows in
// chunks of at most 65535 as references are actually read, so a count beyond the data fails
// on the data's end (the filer's error) instead of reserving memory for it. A negative count
// raises eDwgObjectImproperlyRead. On an error ids keeps what it held before.
void kvdbReadIdArray(KvDbDwgFiler& filer, KvArray<KvDbObjectId>& ids, bool skipDuplicates);
// The same through the reference operation of the kind written. A file carries the reference
// code itself, so either form reads either kind there; the kinds matter to filers that keep
// references apart by kind.
void kvdbReadIdArrayHard(KvDbDwgFiler& filer, KvArray<KvDbObjectId>& ids,
                         bool skipDuplicates = false);
void kvdbReadIdArraySoft(KvDbDwgFiler& filer, KvArray<KvDbObjectId>& ids,
                         bool skipDuplicates = false);

#endif  // KV_DB_ID_ARRAY_FILING_H
