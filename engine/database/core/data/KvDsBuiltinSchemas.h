// The data-storage schemas with which files of the 2013 format and later describe their
// records: the DWG section "AcDb:AcDsPrototype_1b" carries them in binary form, the DXF section
// ACDSDATA as groups. Every save writes the same six, whatever schemas the file it was read from
// had: two data schemas (thumbnails, solid-model data) and the four attribute schemas that
// qualify them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KvDs {

inline constexpr char kThumbnailSchemaName[] = "AcDb_Thumbnail_Schema";
inline constexpr char kSolidSchemaName[] = "AcDb3DSolid_ASM_Data";
// The two items of every record: the owner's handle, then the data.
inline constexpr char kIdItemName[] = "AcDbDs::ID";
inline constexpr char kThumbnailDataItemName[] = "Thumbnail_Data";
inline constexpr char kSolidDataItemName[] = "ASM_Data";

// Type codes of properties and record items (those the built-in schemas use).
inline constexpr int32_t kTypeBool = 1;
inline constexpr int32_t kTypeInt8 = 7;
inline constexpr int32_t kTypeHandle = 10;
inline constexpr int32_t kTypeCustom = 14;
inline constexpr int32_t kTypeBinary = 15;

// Property kinds: a property of kind kKindNoType has no type word; kind kKindExtraA carries the
// extra word A, kind kKindExtraB the extra word B.
inline constexpr int32_t kKindExtraA = 1;
inline constexpr int32_t kKindNoType = 4;
inline constexpr int32_t kKindExtraB = 8;

// Three words per instance; only the attribute schema index says which attribute it is.
struct AttributeInstance {
  int32_t first;
  int32_t second;
  int32_t attributeSchema;
};

// An attribute qualifies a schema (ownerSchema >= 0) or one of its properties (ownerSchema -1
// and the property's name); its value is one item of the attribute schema's property.
struct Attribute {
  int32_t ownerSchema;
  std::string ownerProperty;
  int32_t attributeSchema;
  std::string valueName;
  int32_t valueType;
  int32_t value;
};

struct Property {
  std::string name;
  int32_t kind = 0;
  int32_t type = 0;
  int32_t extraB = 0;
  // Values in their binary form, as the DWG schema body carries them.
  std::vector<std::vector<uint8_t>> rawValues;
  bool hasDefault = false;
  int32_t defaultValue = 0;
  // How many of the schema's attributes qualify this property.
  int32_t attributeCount = 0;
};

struct Schema {
  int32_t index;
  std::string name;
  // Positions in builtinAttributeInstances().
  std::vector<int64_t> attributeInstances;
  // The schema's own attributes, then those of its properties.
  std::vector<Attribute> attributes;
  std::vector<Property> properties;
};

// The six schemas in index order 0 to 5.
const std::vector<Schema>& builtinSchemas();
// The eight attribute instances the schemas' references and "AcDbDs::ID" values point at.
const std::vector<AttributeInstance>& builtinAttributeInstances();

}  // namespace KvDs
