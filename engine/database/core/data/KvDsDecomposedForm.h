// The decomposed form of the data storage, which drawings saved for Release 13 to 2010 carry in
// place of the 2013 stream: the named objects dictionary entry "AcDsDecomposeData" (extended data
// 1001 "ACAD", 1070 2) holding an empty dictionary "AcDsRecords" and a dictionary "AcDsSchemas"
// of six xrecords, one per built-in schema, each holding its schema's decomposed DXF groups.
// The records themselves need no decomposed copy: those files keep the data in their objects.
#ifndef KV_DS_DECOMPOSED_FORM_H
#define KV_DS_DECOMPOSED_FORM_H

#include "KvDsPreparedSchemas.h"

class KvDbDatabase;

// Makes the dictionary tree and the six xrecords, filed in "AcDsSchemas" under keys 16 apart
// (2^43 - 2^24 + T + 16k for k = 1 to 6, T the low 24 bits of the local time in seconds with
// the lowest 3 cleared); ids receives their ids in order. A tree made before under the same
// entry is replaced. Needs the named objects dictionary (its open raises).
void kvdsCreateDecomposeDictionaries(KvDbDatabase* database, KvDs::DecomposedIds& ids);
// Makes the tree, rebuilds the schemas so that their attributes name the xrecords of schemas 2
// to 5, and writes schema i into xrecord i. An object of another class under one of the ids
// raises KvError_NotThatKindOfClass; an item the xrecord refuses raises its result.
void kvdsWriteDecomposedSchemas(KvDbDatabase* database);
// The step of the save for Release 13 to 2010: the decomposed form, only for a drawing that
// holds data-storage records.
void kvdbDecomposeDataStorage(KvDbDatabase* database);

#endif  // KV_DS_DECOMPOSED_FORM_H
