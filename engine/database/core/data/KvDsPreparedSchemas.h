// The schema side of a drawing's data storage as every save writes it: the six built-in schemas,
// the attribute instances they refer to and the search list over the data maps. Schemas read
// from a file never reach a file again; the data maps are left as they are.
#ifndef KV_DS_PREPARED_SCHEMAS_H
#define KV_DS_PREPARED_SCHEMAS_H

#include <string_view>
#include <vector>

#include "KvDbObjectId.h"
#include "KvDsDatabaseStorage.h"

class KvDbDatabase;

namespace KvDs {

// The xrecords that hold schemas 0 to 5 in the decomposed form of older targets; the attributes
// of the rebuilt schemas refer to those of schemas 2 to 5.
struct DecomposedIds {
  KvDbObjectId ids[6];
};

// Makes the six built-in schemas (index order 0 to 5) and the eight attribute instances they
// refer to, replacing what the two lists held. Nothing needs to be registered for it: the DWG
// stream writer takes them for a record index that no database holds.
void kvdsMakeBuiltinSchemas(std::vector<SchemaPtr>& schemas,
                            std::vector<AttributeInstance>& attributeInstances,
                            const DecomposedIds* decomposed = nullptr);

// Whether a schema of the name is one of the six a save writes.
bool kvdsIsBuiltinSchemaName(std::string_view name);
// Names a schema read from a file on the host's warning channel when it is not built in: saves
// rebuild the schemas and write only the built-in ones. Nothing without a host.
void kvdsReportSchemaLeftOut(KvDbDatabase* database, const KvString& name);
// The search list over the data maps: schema 1 over the solid-model map, then schema 0 over the
// thumbnail map, each with its record numbers from 0 in handle order and one handle table that
// gives each handle its number.
std::vector<SearchSchemaEntry> kvdsMakeSearchList(const KvDsRecordIndex& records);

// Rebuilds the schema list (schemas 0 to 5 in index order), the attribute-instance list and the
// search list (schema 1 over the solid-model map, then schema 0 over the thumbnail map, both in
// handle order). The schema map keeps what it holds. With decomposed ids the attributes name
// the xrecords of their attribute schemas. A null database raises eNullPtr.
void kvdsPrepareSchemas(KvDbDatabase* database, const DecomposedIds* decomposed = nullptr);

}  // namespace KvDs

#endif  // KV_DS_PREPARED_SCHEMAS_H
