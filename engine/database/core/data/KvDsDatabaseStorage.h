// The data-storage members of a database: the schema side (schema list and map, attribute
// instances, search list), rebuilt before every save, and the data side, the two maps from
// object handle to data (thumbnails, solid-model data) kept by the record index.
#ifndef KV_DS_DATABASE_STORAGE_H
#define KV_DS_DATABASE_STORAGE_H

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "KvArray.h"
#include "KvDbHandle.h"
#include "KvDsRecordIndex.h"
#include "KvDsSchema.h"

class KvDbDatabase;

namespace KvDs {

// Data kinds: which map of the storage holds a record's data.
inline constexpr int32_t kThumbnailKind = 0;
inline constexpr int32_t kSolidKind = 1;

// Three words per instance; only the attribute schema index says which attribute it is.
struct AttributeInstance {
  int32_t first = 8;
  int32_t second = 1;
  int32_t attributeSchema = 0;
};

// One entry of the search list: the records of one schema in handle order.
struct SearchSchemaEntry {
  struct HandleEntry {
    int64_t handle = 0;
    std::vector<int64_t> recordNumbers;
    bool operator==(const HandleEntry&) const = default;
  };
  int32_t schemaIndex = 0;
  std::vector<int64_t> recordNumbers;
  std::vector<std::vector<HandleEntry>> handleTables;
  bool operator==(const SearchSchemaEntry&) const = default;
};

class DatabaseStorage {
 public:
  // The schema filed under the index, or null.
  Schema* findSchema(int32_t index) const;
  // The entry of the schema map for the index, made (null) when missing.
  SchemaPtr& schemaAt(int32_t index) { return schemaMap[index]; }
  // Empties what a save builds (schema list, attribute instances, search list) once it is
  // written. The schema map and the data stay: a later save of the same drawing writes them
  // again.
  void clearSaveLists();

  // Keeps data read from DXF for the handle in the map of the kind (kThumbnailKind,
  // kSolidKind; eInvalidIndex for another), replacing what that map held for the handle.
  void addDxfData(int32_t kind, KvDbHandle handle, const KvBinaryData& data);

  std::vector<SchemaPtr> schemas;
  std::map<int32_t, SchemaPtr> schemaMap;
  std::vector<AttributeInstance> attributeInstances;
  std::vector<SearchSchemaEntry> searchList;
  // The data maps by kind.
  KvDsRecordIndex records;
  // Set by the readers of the DWG data-storage section and of the DXF section ACDSDATA: the
  // drawing came with data-storage records, so a save for Release 13 to 2010 writes their
  // decomposed form.
  bool holdsRecords = false;
};

}  // namespace KvDs

// The database's data storage, made on first use; a null database raises eNullPtr.
KvDs::DatabaseStorage& kvdsDatabaseStorageOf(KvDbDatabase* database);

#endif  // KV_DS_DATABASE_STORAGE_H
