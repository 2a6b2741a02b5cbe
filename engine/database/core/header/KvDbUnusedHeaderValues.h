// Values the DWG header carries from Release 14 on that no variable holds: readers skip them,
// writers put back the values files of those versions have there.
#ifndef KV_DB_UNUSED_HEADER_VALUES_H
#define KV_DB_UNUSED_HEADER_VALUES_H

class KvDbDwgFiler;

// From version 20 (AC1013) on, four 16-bit values; from version 24 (the 2004 format) on, also two
// 32-bit values and one bit. All are discarded. A header that ends among them is not an error:
// what remains of the header does not depend on them, so the read stops there quietly.
void kvdbReadUnusedHeaderValues(KvDbDwgFiler& filer);

// From version 20 on, four 16-bit values -1; from version 24 on, two 32-bit values 0 and the bit
// false.
void kvdbWriteUnusedHeaderValues(KvDbDwgFiler& filer);

#endif  // KV_DB_UNUSED_HEADER_VALUES_H
