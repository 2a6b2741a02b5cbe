#include "KvDsPreparedSchemas.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsSchema.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace KvDs {

namespace {

constexpr int32_t kThumbnailSchema = 0;
constexpr int32_t kSolidSchema = 1;
constexpr int32_t kTreatedAsObjectDataSchema = 2;
constexpr int32_t kLegacySchema = 3;
constexpr int32_t kIndexedPropertySchema = 4;
constexpr int32_t kHandleAttributeSchema = 5;
constexpr int32_t kSchemaCount = 6;

// By index.
constexpr const char* kBuiltinSchemaNames[kSchemaCount] = {
    kThumbnailSchemaName,           kSolidSchemaName,
    "AcDbDs::TreatedAsObjectDataSchema", "AcDbDs::LegacySchema",
    "AcDbDs::IndexedPropertySchema", "AcDbDs::HandleAttributeSchema"};

// Value groups of the attribute items: a record value of a boolean, of an 8-bit integer.
constexpr int32_t kBoolValueCode = 291;
constexpr int32_t kInt8ValueCode = 282;
// The default value of the handle attribute's property.
constexpr int32_t kInt8DefaultCode = 284;

KvString text(const char* narrow) { return KvString(narrow, KvCodePage(0)); }

std::vector<uint8_t> int64Bytes(int64_t value) {
  std::vector<uint8_t> bytes(8);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
  return bytes;
}

KvDbObjectId decomposedObject(const DecomposedIds* decomposed, int32_t attributeSchema) {
  return decomposed ? decomposed->ids[attributeSchema] : KvDbObjectId();
}

// Result buffers need their class registered. The binary schema body holds neither attribute
// values nor defaults, so schemas made for a bare record index, with no engine loaded, go
// without them and still give the same bytes.
KvResBufPtr boolValue() {
  return KvResBuf::staticClass() ? KvResBuf::createWithBool(kBoolValueCode, true) : KvResBufPtr();
}

KvResBufPtr int8Value(int32_t code) {
  return KvResBuf::staticClass() ? KvResBuf::createWithInt8(code, 1) : KvResBufPtr();
}

// An attribute of a schema (owner >= 0) or of the "AcDbDs::ID" property (owner -1).
AttributeEntry attribute(int32_t owner, int32_t attributeSchema, const DecomposedIds* decomposed) {
  AttributeEntry entry;
  entry.ownerSchema = owner;
  if (owner < 0) entry.ownerProperty = text(kIdItemName);
  entry.attributeSchema = attributeSchema;
  switch (attributeSchema) {
    case kTreatedAsObjectDataSchema:
      entry.valueItem = DataItem(text("AcDbDs::TreatedAsObjectData"), kTypeBool,
                                 boolValue());
      break;
    case kLegacySchema:
      entry.valueItem = DataItem(text("AcDbDs::Legacy"), kTypeBool,
                                 boolValue());
      break;
    case kIndexedPropertySchema:
      entry.valueItem = DataItem(text("AcDs:Indexable"), kTypeBool,
                                 boolValue());
      break;
    default:
      entry.valueItem = DataItem(text("AcDbDs::HandleAttribute"), kTypeInt8,
                                 int8Value(kInt8ValueCode));
      break;
  }
  entry.decomposedObject = decomposedObject(decomposed, attributeSchema);
  return entry;
}

SchemaProperty property(const char* name, int32_t type) {
  SchemaProperty p;
  p.name = text(name);
  p.type = type;
  return p;
}

// A data schema: the records' handle property (indexed, a handle attribute) and the data
// property. Its instance references and the handle property's two values point at four
// consecutive attribute instances from firstInstance on.
// Made as the registered class makes it, without asking the registry, which a writer working on
// a bare record index may not have.
SchemaPtr newSchema() { return SchemaPtr(KvRxObjectImpl<Schema>::createObject().get()); }

SchemaPtr dataSchema(int32_t index, const char* name, const char* dataItem, int64_t firstInstance,
                     const DecomposedIds* decomposed) {
  SchemaPtr schema = newSchema();
  schema->index = index;
  schema->name = text(name);
  schema->attributeInstanceRefs = {firstInstance, firstInstance + 1};
  schema->attributes.push_back(attribute(index, kTreatedAsObjectDataSchema, decomposed));
  schema->attributes.push_back(attribute(index, kLegacySchema, decomposed));
  SchemaProperty id = property(kIdItemName, kTypeHandle);
  id.rawValues = {int64Bytes(firstInstance + 2), int64Bytes(firstInstance + 3)};
  for (int32_t attributeSchema : {kIndexedPropertySchema, kHandleAttributeSchema}) {
    const AttributeEntry entry = attribute(-1, attributeSchema, decomposed);
    schema->attributes.push_back(entry);
    id.attributes.push_back(entry);
  }
  schema->properties.push_back(std::move(id));
  schema->properties.push_back(property(dataItem, kTypeBinary));
  return schema;
}

SchemaPtr attributeSchema(int32_t index, const char* name, SchemaProperty only) {
  SchemaPtr schema = newSchema();
  schema->index = index;
  schema->name = text(name);
  schema->properties.push_back(std::move(only));
  return schema;
}

SchemaProperty handleAttributeProperty() {
  SchemaProperty p = property("AcDbDs::HandleAttribute", kTypeInt8);
  p.kind = kKindExtraB;
  p.extraB = 1;
  p.rawValues = {{0}};
  p.defaultItem = SchemaItem(p.name, kTypeInt8, int8Value(kInt8DefaultCode));
  return p;
}

// One search entry over a data map: record numbers from 0 in handle order, and one handle table
// that gives each handle its number.
template <class Map>
SearchSchemaEntry searchEntry(int32_t schemaIndex, const Map& map) {
  SearchSchemaEntry entry;
  entry.schemaIndex = schemaIndex;
  std::vector<SearchSchemaEntry::HandleEntry> table;
  int64_t counter = 0;
  for (const auto& record : map) {
    entry.recordNumbers.push_back(counter);
    table.push_back({int64_t(record.first), {counter}});
    ++counter;
  }
  entry.handleTables.push_back(std::move(table));
  return entry;
}

}  // namespace

void kvdsMakeBuiltinSchemas(std::vector<SchemaPtr>& schemas,
                            std::vector<AttributeInstance>& attributeInstances,
                            const DecomposedIds* decomposed) {
  schemas.clear();
  attributeInstances.clear();
  schemas.reserve(kSchemaCount);

  const auto& names = kBuiltinSchemaNames;
  schemas.push_back(dataSchema(kThumbnailSchema, names[kThumbnailSchema], kThumbnailDataItemName,
                               4, decomposed));
  schemas.push_back(
      dataSchema(kSolidSchema, names[kSolidSchema], kSolidDataItemName, 0, decomposed));
  schemas.push_back(attributeSchema(kTreatedAsObjectDataSchema, names[kTreatedAsObjectDataSchema],
                                    property("AcDbDs::TreatedAsObjectData", kTypeBool)));
  schemas.push_back(attributeSchema(kLegacySchema, names[kLegacySchema],
                                    property("AcDbDs::Legacy", kTypeBool)));
  schemas.push_back(attributeSchema(kIndexedPropertySchema, names[kIndexedPropertySchema],
                                    property("AcDs:Indexable", kTypeBool)));
  schemas.push_back(attributeSchema(kHandleAttributeSchema, names[kHandleAttributeSchema],
                                    handleAttributeProperty()));

  // Positions 0 to 3 belong to the solid-model schema, 4 to 7 to the thumbnail schema: for each,
  // the two schema attributes and the indexed and handle attributes of its "AcDbDs::ID".
  attributeInstances.reserve(8);
  for (int pass = 0; pass < 2; ++pass) {
    attributeInstances.push_back({8, 1, kTreatedAsObjectDataSchema});
    attributeInstances.push_back({8, 1, kLegacySchema});
    attributeInstances.push_back({8, 1, kIndexedPropertySchema});
    attributeInstances.push_back({8, 0, kHandleAttributeSchema});
  }
}

bool kvdsIsBuiltinSchemaName(std::string_view name) {
  for (const char* builtin : kBuiltinSchemaNames)
    if (name == builtin) return true;
  return false;
}

void kvdsReportSchemaLeftOut(KvDbDatabase* database, const KvString& name) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  const std::string narrow = name.toAnsi();
  if (!host || kvdsIsBuiltinSchemaName(narrow)) return;
  KvString text;
  text.setFormatted(u"Data storage schema \"%ls\" is left out: saves write only the "
                    u"solid-model, thumbnail and attribute schemas",
                    name.c_str());
  host->reportWarningText(text);
}

void kvdsPrepareSchemas(KvDbDatabase* database, const DecomposedIds* decomposed) {
  if (!database) kvThrowError(eNullPtr);
  DatabaseStorage& storage = kvdsDatabaseStorageOf(database);
  storage.searchList.clear();
  kvdsMakeBuiltinSchemas(storage.schemas, storage.attributeInstances, decomposed);
  storage.searchList = kvdsMakeSearchList(storage.records);
}

std::vector<SearchSchemaEntry> kvdsMakeSearchList(const KvDsRecordIndex& records) {
  return {searchEntry(kSolidSchema, records.locators(kSolidKind)),
          searchEntry(kThumbnailSchema, records.locators(kThumbnailKind))};
}

}  // namespace KvDs
