#include "KvDsBuiltinSchemas.h"

namespace KvDs {

namespace {

std::vector<uint8_t> int64Value(int64_t v) {
  std::vector<uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i)
    bytes[size_t(i)] = uint8_t(uint64_t(v) >> (8 * i));
  return bytes;
}

Property flag(const char* name) {
  Property p;
  p.name = name;
  p.type = kTypeBool;
  return p;
}

// A data schema: its records' handle property, indexed, and its data property.
Schema dataSchema(int32_t index, const char* name, const char* dataItem, int64_t firstInstance) {
  Schema s;
  s.index = index;
  s.name = name;
  s.attributeInstances = {firstInstance, firstInstance + 1};
  s.attributes = {
      {index, "", 2, "AcDbDs::TreatedAsObjectData", kTypeBool, 1},
      {index, "", 3, "AcDbDs::Legacy", kTypeBool, 1},
      {-1, kIdItemName, 4, "AcDs:Indexable", kTypeBool, 1},
      {-1, kIdItemName, 5, "AcDbDs::HandleAttribute", kTypeInt8, 1},
  };
  Property id;
  id.name = kIdItemName;
  id.type = kTypeHandle;
  id.rawValues = {int64Value(firstInstance + 2), int64Value(firstInstance + 3)};
  id.attributeCount = 2;
  Property data;
  data.name = dataItem;
  data.type = kTypeBinary;
  s.properties = {id, data};
  return s;
}

Schema attributeSchema(int32_t index, const char* name, Property property) {
  Schema s;
  s.index = index;
  s.name = name;
  s.properties = {std::move(property)};
  return s;
}

std::vector<Schema> makeSchemas() {
  Property handle;
  handle.name = "AcDbDs::HandleAttribute";
  handle.kind = kKindExtraB;
  handle.type = kTypeInt8;
  handle.extraB = 1;
  handle.rawValues = {{0}};
  handle.hasDefault = true;
  handle.defaultValue = 1;
  return {
      dataSchema(0, kThumbnailSchemaName, kThumbnailDataItemName, 4),
      dataSchema(1, kSolidSchemaName, kSolidDataItemName, 0),
      attributeSchema(2, "AcDbDs::TreatedAsObjectDataSchema", flag("AcDbDs::TreatedAsObjectData")),
      attributeSchema(3, "AcDbDs::LegacySchema", flag("AcDbDs::Legacy")),
      attributeSchema(4, "AcDbDs::IndexedPropertySchema", flag("AcDs:Indexable")),
      attributeSchema(5, "AcDbDs::HandleAttributeSchema", handle),
  };
}

}  // namespace

const std::vector<Schema>& builtinSchemas() {
  static const std::vector<Schema> schemas = makeSchemas();
  return schemas;
}

const std::vector<AttributeInstance>& builtinAttributeInstances() {
  // Positions 0 to 3 belong to the solid-model schema, 4 to 7 to the thumbnail schema.
  static const std::vector<AttributeInstance> instances = {
      {8, 1, 2}, {8, 1, 3}, {8, 1, 4}, {8, 0, 5}, {8, 1, 2}, {8, 1, 3}, {8, 1, 4}, {8, 0, 5},
  };
  return instances;
}

}  // namespace KvDs
