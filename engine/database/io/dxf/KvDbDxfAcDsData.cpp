#include "KvDbDxfAcDsData.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfFormat.h"
#include "KvDsBuiltinSchemas.h"
#include "KvDsRecordIndex.h"
#include "KvError.h"
#include "KvRaise.h"

using namespace KvDbDxfFormat;

namespace {

constexpr int kCodeItemName = 2;
constexpr int kCodeItemType = 280;
constexpr int kCodeIndex = 90;
constexpr int kCodePropertyFlags = 91;
constexpr int kCodeOwnerSchema = 95;
constexpr int kCodeOwnerProperty = 1;
constexpr int kCodeAttribute = 101;
constexpr int kCodeDataSize = 94;
constexpr int kCodeData = 310;
constexpr int kCodeHandle = 320;
constexpr int kCodeHandleValue = 161;
// Property flags: a default value follows; the property has attributes.
constexpr int32_t kFlagDefault = 1;
constexpr int32_t kFlagAttributes = 8;

const KvString kSchemaObject(kAcDsSchema.text);
const KvString kRecordObject(kAcDsRecord.text);

KvString textOf(const std::string& text) { return KvString(text.c_str(), KvCodePage(0)); }

// Values of the two types the built-in schemas give values: a schema's default and an item of a
// record or attribute have different codes.
void writeValue(KvDbDxfFiler& filer, int32_t type, int32_t value, bool schemaDefault) {
  if (type == KvDs::kTypeBool)
    filer.writeBool(schemaDefault ? 292 : 291, value != 0);
  else if (type == KvDs::kTypeInt8)
    filer.writeInt8(schemaDefault ? 284 : 282, int8_t(value));
  else
    kvThrowError(eNotImplementedYet);
}

void writeSchema(KvDbDxfFiler& filer, const KvDs::Schema& schema) {
  filer.writeTagString(kCodeRecordName, kSchemaObject);
  filer.writeInt32(kCodeIndex, schema.index);
  filer.writeString(1, textOf(schema.name));
  for (const KvDs::Property& p : schema.properties) {
    filer.writeString(kCodeItemName, textOf(p.name));
    filer.writeInt8(kCodeItemType, int8_t(p.type));
    filer.writeInt32(kCodePropertyFlags, (p.attributeCount > 0 ? kFlagAttributes : 0) |
                                             (p.hasDefault ? kFlagDefault : 0));
    if (p.hasDefault) writeValue(filer, p.type, p.defaultValue, true);
  }
  for (const KvDs::Attribute& a : schema.attributes) {
    filer.writeString(kCodeAttribute, kRecordObject);
    if (a.ownerSchema < 0)
      filer.writeString(kCodeOwnerProperty, textOf(a.ownerProperty));
    else
      filer.writeInt32(kCodeOwnerSchema, a.ownerSchema);
    filer.writeInt32(kCodeIndex, a.attributeSchema);
    filer.writeString(kCodeItemName, textOf(a.valueName));
    filer.writeInt8(kCodeItemType, int8_t(a.valueType));
    writeValue(filer, a.valueType, a.value, false);
  }
}

void writeRecord(KvDbDxfFiler& filer, int32_t schema, uint64_t handle,
                 const std::vector<uint8_t>& bytes) {
  if (bytes.size() > size_t(INT32_MAX)) kvThrowError(eInvalidInput);
  filer.writeTagString(kCodeRecordName, kRecordObject);
  filer.writeInt32(kCodeIndex, schema);
  filer.writeString(kCodeItemName, textOf(KvDs::kIdItemName));
  filer.writeInt8(kCodeItemType, int8_t(KvDs::kTypeHandle));
  filer.writeHandle(kCodeHandle, KvDbHandle(handle));
  filer.writeString(kCodeItemName,
                    textOf(schema == KvDsRecordIndex::kSolidSchema ? KvDs::kSolidDataItemName
                                                                   : KvDs::kThumbnailDataItemName));
  filer.writeInt8(kCodeItemType, int8_t(KvDs::kTypeBinary));
  filer.writeInt32(kCodeDataSize, int32_t(bytes.size()));
  filer.writeBinaryChunk(kCodeData, bytes.data(), uint32_t(bytes.size()));
}

void expectCode(KvDbDxfFiler& filer, int code) {
  if (filer.nextGroupCode() != code) kvThrowError(eInvalidGroupCode);
}

struct Item {
  KvString name;
  int32_t type = 0;
  std::optional<KvDbHandle> handle;
  std::vector<uint8_t> bytes;
};

// The binary value: its byte count, then chunks up to the end of the item's data. The count
// sizes nothing; the chunks must add up to it.
std::vector<uint8_t> readBinary(KvDbDxfFiler& filer) {
  expectCode(filer, kCodeDataSize);
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eBadDxfFile);
  std::vector<uint8_t> bytes;
  while (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() != kCodeData) {
      filer.pushBackItem();
      break;
    }
    KvBinaryData chunk;
    filer.readBinaryChunk(chunk);
    if (uint64_t(bytes.size()) + uint64_t(chunk.length()) > uint64_t(count))
      kvThrowError(eBadDxfFile);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  }
  if (bytes.size() != size_t(count)) kvThrowError(eBadDxfFile);
  return bytes;
}

Item readItem(KvDbDxfFiler& filer) {
  Item item;
  expectCode(filer, kCodeItemName);
  item.name = filer.readStringValue();
  expectCode(filer, kCodeItemType);
  item.type = filer.readInt8();
  if (item.type == KvDs::kTypeBinary) {
    item.bytes = readBinary(filer);
  } else if (item.type == KvDs::kTypeHandle) {
    const int code = filer.nextGroupCode();
    if (code == kCodeHandle)
      item.handle = filer.readHandle();
    else if (code == kCodeHandleValue)
      item.handle = KvDbHandle(filer.readUInt64());
    else
      kvThrowError(eInvalidGroupCode);
  } else {
    // Values of other types carry nothing the drawing keeps; the next read passes over them.
    filer.nextGroupCode();
  }
  return item;
}

// A record is its schema index and exactly two items: the owner's handle and the data, whose
// name says which data they are. Records of other data are read and dropped.
void readRecord(KvDbDxfFiler& filer, KvDsRecordIndex& index) {
  expectCode(filer, kCodeIndex);
  filer.readInt32();
  const Item id = readItem(filer);
  Item data = readItem(filer);
  int32_t schema;
  if (data.name == textOf(KvDs::kSolidDataItemName))
    schema = KvDsRecordIndex::kSolidSchema;
  else if (data.name == textOf(KvDs::kThumbnailDataItemName))
    schema = KvDsRecordIndex::kThumbnailSchema;
  else
    return;
  if (!id.handle || data.type != KvDs::kTypeBinary) kvThrowError(eInvalidGroupCode);
  index.add(schema, *id.handle, std::move(data.bytes));
}

void skipToNextObject(KvDbDxfFiler& filer) {
  while (filer.nextGroupCode() != kCodeRecordName) {
  }
  filer.pushBackItem();
}

}  // namespace

void kvdbWriteAcDsDataSection(KvDbDxfFiler& filer, const KvDsRecordIndex& index) {
  filer.writeTagString(kCodeRecordName, KvString(kSection.text));
  filer.writeString(kCodeName, KvString(kAcDsDataSection.text));
  filer.writeInt16(70, 2);
  filer.writeInt16(71, 2);
  for (const KvDs::Schema& schema : KvDs::builtinSchemas())
    writeSchema(filer, schema);
  for (int32_t schema : {KvDsRecordIndex::kSolidSchema, KvDsRecordIndex::kThumbnailSchema})
    for (const auto& [handle, bytes] : index.records(schema))
      writeRecord(filer, schema, handle, bytes);
  filer.writeTagString(kCodeRecordName, KvString(kEndSection.text));
}

void kvdbReadAcDsDataSection(KvDbDxfFiler& filer, KvDsRecordIndex& index,
                             const std::function<bool(const KvError&)>& skipBadRecord) {
  expectCode(filer, 70);
  filer.readInt16();
  expectCode(filer, 71);
  filer.readInt16();
  for (;;) {
    expectCode(filer, kCodeRecordName);
    KvString name = filer.readStringValue();
    name.toUpper();
    if (name == KvString(kEndSection.text)) return;
    if (name == kRecordObject) {
      try {
        readRecord(filer, index);
      } catch (const KvError& e) {
        if (e.resultCode() == eEndOfFile || !skipBadRecord(e)) throw;
      }
    } else if (name != kSchemaObject) {
      kvThrowError(eInvalidGroupCode);
    }
    skipToNextObject(filer);
  }
}
