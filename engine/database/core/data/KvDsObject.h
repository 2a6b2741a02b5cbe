// The object model of the data storage of 2013-and-later drawings: the objects that the DXF
// section ACDSDATA carries ("ACDSSCHEMA", "ACDSRECORD"), that the decomposed form of older
// targets writes into xrecords, and whose schemas the DWG stream "AcDb:AcDsPrototype_1b"
// describes. Items are the typed values of schemas and records.
#ifndef KV_DS_OBJECT_H
#define KV_DS_OBJECT_H

#include <cstdint>

#include "KvDbDxfValueKind.h"
#include "KvResBuf.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbDxfFiler;

namespace KvDs {

inline constexpr char kThumbnailSchemaName[] = "AcDb_Thumbnail_Schema";
inline constexpr char kSolidSchemaName[] = "AcDb3DSolid_ASM_Data";
// The two items of every record: the owner's handle, then the data.
inline constexpr char kIdItemName[] = "AcDbDs::ID";
inline constexpr char kThumbnailDataItemName[] = "Thumbnail_Data";
inline constexpr char kSolidDataItemName[] = "ASM_Data";

// Type codes of properties and items.
inline constexpr int32_t kTypeNone = 0;
inline constexpr int32_t kTypeBool = 1;
inline constexpr int32_t kTypeInt16Other = 2;
inline constexpr int32_t kTypeInt8Other = 3;
inline constexpr int32_t kTypeInt16 = 4;
inline constexpr int32_t kTypeInt32 = 5;
inline constexpr int32_t kTypeInt64 = 6;
inline constexpr int32_t kTypeInt8 = 7;
inline constexpr int32_t kTypeUInt16 = 8;
inline constexpr int32_t kTypeUInt32 = 9;
inline constexpr int32_t kTypeHandle = 10;
inline constexpr int32_t kTypeFloat = 11;
inline constexpr int32_t kTypeDouble = 12;
inline constexpr int32_t kTypeEmpty = 13;
inline constexpr int32_t kTypeCustom = 14;
inline constexpr int32_t kTypeBinary = 15;
inline constexpr int32_t kTypeCount = 16;

// Bytes of one binary value by type code; 0 where a type has no fixed size (type 14 takes the
// property's custom size).
inline constexpr uint8_t kvdsValueSizes[kTypeCount] = {0, 0, 2, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 0, 0, 0};

// The DXF group of a value of the type: a schema's default value and a record's (or attribute's)
// value use different codes. 0 for a type that writes no value group. Type 2 shares the codes of
// type 4: group 0 would end the object it stands in.
int32_t kvdsDefaultValueCode(int32_t type);
int32_t kvdsRecordValueCode(int32_t type);

// A typed value: a name, its type code and the value as a result buffer (null: none).
class Item {
 public:
  Item() = default;
  Item(const KvString& itemName, int32_t typeCode, KvResBufPtr itemValue)
      : name(itemName), type(uint8_t(typeCode)), value(std::move(itemValue)) {}
  virtual ~Item() = default;
  Item(const Item&) = default;
  Item& operator=(const Item&) = default;

  virtual void readDxf(KvDbDxfFiler& filer) = 0;
  virtual void writeDxf(KvDbDxfFiler& filer) const = 0;

  KvString name;
  uint8_t type = 0;
  KvResBufPtr value;
};

// The default value of a schema property: name and type come from the property, so its DXF
// form is the value alone, under the default-value codes.
class SchemaItem : public Item {
 public:
  using Item::Item;
  void readDxf(KvDbDxfFiler& filer) override { readValue(filer); }
  void writeDxf(KvDbDxfFiler& filer) const override { writeValue(filer); }
  // Types 1 to 12 and the binary types 14 and 15 (94 and 310 groups); types 0 and 13 carry no
  // group. A group whose value kind does not fit the type is left unread and raises
  // eInvalidGroupCode.
  void readValue(KvDbDxfFiler& filer);
  // The value by the type's getter; a value of another kind raises from the result buffer.
  void writeValue(KvDbDxfFiler& filer) const;
};

// A value of a record or of an attribute: 2 name, 280 type code, then the value under the
// record-value codes. A type-10 value is an object handle (320; 161 is read as well).
class DataItem : public Item {
 public:
  using Item::Item;
  // A group other than 2 and then 280 where they belong raises eInvalidGroupCode, leaving that
  // group for the next read.
  void readDxf(KvDbDxfFiler& filer) override;
  void writeDxf(KvDbDxfFiler& filer) const override;
  // As SchemaItem::readValue. A binary value reads its 94 byte count and then the 310 chunks up
  // to the end of the object's data; the chunks must add up to the count (eBadDxfFile), which
  // only bounds what is reserved.
  void readValue(KvDbDxfFiler& filer);
  void writeValue(KvDbDxfFiler& filer) const;
};

// A data-storage object: it belongs to the database given by its creator (not owned).
class Object : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(Object)

 public:
  KvDbDatabase* database() const { return database_; }
  void setDatabase(KvDbDatabase* database) { database_ = database; }

  // Reads the object's groups after its group 0 name; eOk.
  virtual KvResult readDxf(KvDbDxfFiler& filer) = 0;
  // Writes the object's groups; the caller has written the group 0 name.
  virtual void writeDxf(KvDbDxfFiler& filer) const = 0;
  // Hands an object read from DXF to its database's data storage.
  virtual void attachToDatabase() = 0;
  virtual KvResult readDxfDecomposed(KvDbDxfFiler& filer) { return readDxf(filer); }
  virtual void writeDxfDecomposed(KvDbDxfFiler& filer) const { writeDxf(filer); }

 protected:
  Object() = default;

 private:
  KvDbDatabase* database_ = nullptr;
};

using ObjectPtr = KvSmartPtr<Object>;

// Registers "KvDs::Object", "KvDs::Schema" and "KvDs::Record" and removes them again; the I/O
// module does so at its start with the DXF filer classes. Registering twice raises
// eExtendedError.
void kvdsRegisterObjectClasses();
void kvdsUnregisterObjectClasses();

}  // namespace KvDs

#endif  // KV_DS_OBJECT_H
