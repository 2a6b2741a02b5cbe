// A data-storage schema: the description of one kind of data kept in the data storage (its
// name, index, typed properties and the attributes that qualify it or its properties), in the
// binary body of the DWG schdat segment and in the DXF forms of ACDSDATA and of the decomposed
// xrecords.
#ifndef KV_DS_SCHEMA_H
#define KV_DS_SCHEMA_H

#include <cstdint>
#include <vector>

#include "KvDbObjectId.h"
#include "KvDsObject.h"

class KvDbDwgFiler;

namespace KvDs {

// Property kinds: a property of kind kKindNoType (a bit) has no type word; kind kKindExtraA
// carries the extra word A, kind kKindExtraB the extra word B.
inline constexpr int32_t kKindExtraA = 1;
inline constexpr int32_t kKindNoType = 4;
inline constexpr int32_t kKindExtraB = 8;

// Property flags of the DXF form (group 91).
inline constexpr int32_t kFlagDefault = 1;
inline constexpr int32_t kFlagAttributes = 8;

// An attribute qualifies a schema (ownerSchema is its index) or a property (ownerSchema -1 and
// the property's name); the attribute schema defines it, valueItem holds its value.
struct AttributeEntry {
  int32_t ownerSchema = -1;
  KvString ownerProperty;
  int32_t attributeSchema = 0;
  DataItem valueItem;
  // The xrecord that holds the attribute schema in the decomposed form; null otherwise.
  KvDbObjectId decomposedObject;

  // 1 owner property (when ownerSchema is -1) or 95 owner schema, 90 attribute schema, the
  // value item. The caller writes the 101 "ACDSRECORD" before it.
  void writeDxf(KvDbDxfFiler& filer) const;
  void readDxf(KvDbDxfFiler& filer);
  // 102 "{ATTRRECORD", 341 the decomposed object, the value item, 102 "ATTRRECORD}".
  void writeDxfDecomposed(KvDbDxfFiler& filer) const;
};

struct SchemaProperty {
  int32_t kind = 0;
  // On disk the index of the name in the schdat segment's name table; -1 once resolved.
  int32_t nameIndex = -1;
  int32_t type = 0;
  // The size of one value of type 14.
  int32_t customSize = 0;
  int32_t extraA = 0;
  int32_t extraB = 0;
  // Values in their binary form, as the schema body stores them.
  std::vector<std::vector<uint8_t>> rawValues;
  SchemaItem defaultItem;
  KvString name;
  std::vector<AttributeEntry> attributes;

  // Size of one raw value: the custom size for type 14, else the table's; 0 when the kind has
  // no type word.
  uint32_t valueSize() const;
  void writeBinary(KvDbDwgFiler& filer) const;
  // Every count and size is bounded by bytesLeft, the bytes the stream holds after the filer's
  // position, which is lowered by what the record takes (eDwgObjectImproperlyRead beyond it).
  void readBinary(KvDbDwgFiler& filer, uint64_t& bytesLeft);
  // 2 name, 280 type, 91 flags, and the default value when the flags have kFlagDefault.
  void writeDxf(KvDbDxfFiler& filer) const;
  void readDxf(KvDbDxfFiler& filer);
  bool hasDefault() const { return defaultItem.type != 0 && defaultItem.value; }
  int32_t dxfFlags() const;
};

class Schema : public Object {
  KV_RX_DECLARE_MEMBERS(Schema)

 public:
  // A new schema through its registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<Schema> createObject();
  static KvRxObjectPtr createInstance();

  // Int16 count and Int64 attribute-instance references, then Int16 count and the property
  // records. Name and index are not part of the body. readBody replaces the references and
  // properties; it bounds every count by bytesLeft as SchemaProperty::readBinary does.
  void writeBody(KvDbDwgFiler& filer) const;
  void readBody(KvDbDwgFiler& filer, uint64_t& bytesLeft);

  // 90 index, 1 name, the properties, then every attribute entry after a 101 "ACDSRECORD".
  KvResult readDxf(KvDbDxfFiler& filer) override;
  void writeDxf(KvDbDxfFiler& filer) const override;
  // 1 name, the schema-level attributes as "{ATTRRECORD" blocks, then each property followed
  // by its own attribute blocks.
  void writeDxfDecomposed(KvDbDxfFiler& filer) const override;
  // Appends the schema to its database's schema list and files it in the schema map under its
  // index, replacing what was there. Nothing without a database.
  void attachToDatabase() override;

  // The property of the name, or null.
  SchemaProperty* findProperty(const KvString& propertyName);

  int32_t index = 0;
  KvString name;
  std::vector<SchemaProperty> properties;
  // Schema-level and property-level attributes together.
  std::vector<AttributeEntry> attributes;
  // Indices into the database's attribute-instance list.
  std::vector<int64_t> attributeInstanceRefs;
  // The data map that receives this schema's records when a drawing is read: 1 solid-model
  // data, 0 thumbnails, -1 none. Never stored in a file.
  int32_t dataKind = -1;

 protected:
  Schema() = default;
};

using SchemaPtr = KvSmartPtr<Schema>;

}  // namespace KvDs

#endif  // KV_DS_SCHEMA_H
