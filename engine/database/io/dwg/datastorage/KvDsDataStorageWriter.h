// Writes the data-storage stream of 2013-and-later drawings (the section
// "AcDb:AcDsPrototype_1b") from a drawing's record index: the header area, for the solid-model
// records and then the thumbnails their blob01 pages and _data_ segment, then datidx, schdat
// (the schemas, each body written by the schema itself), schidx, search and segidx.
// kvdsReadDataStorage reads it back.
#ifndef KV_DS_DATA_STORAGE_WRITER_H
#define KV_DS_DATA_STORAGE_WRITER_H

#include <cstdint>
#include <vector>

#include "KvDsDatabaseStorage.h"

class KvDsRecordIndex;
class KvStreamBuf;

// The whole stream with the given schemas, attribute instances and search list; an index
// without records still gives every segment, each empty. Each schema property's nameIndex is set
// to the place of its name in the schdat name table.
std::vector<uint8_t> kvdsDataStorageBytes(
    const KvDsRecordIndex& index, const std::vector<KvDs::SchemaPtr>& schemas,
    const std::vector<KvDs::AttributeInstance>& attributeInstances,
    const std::vector<KvDs::SearchSchemaEntry>& searchList);
// The same with the built-in schemas and the search list every save writes
// (kvdsMakeBuiltinSchemas, kvdsMakeSearchList).
std::vector<uint8_t> kvdsDataStorageBytes(const KvDsRecordIndex& index);
// A database's data storage, its schema side and search list prepared (kvdsPrepareSchemas),
// written at the output's position.
void kvdsWriteDataStorage(const KvDs::DatabaseStorage& storage, KvStreamBuf& out);

#endif  // KV_DS_DATA_STORAGE_WRITER_H
