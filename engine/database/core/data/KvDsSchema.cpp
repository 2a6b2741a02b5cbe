#include "KvDsSchema.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDsDatabaseStorage.h"
#include "KvError.h"
#include "KvRaise.h"

namespace KvDs {

namespace {

constexpr int kCodeIndex = 90;
constexpr int kCodeName = 1;
constexpr int kCodePropertyName = 2;
constexpr int kCodePropertyType = 280;
constexpr int kCodePropertyFlags = 91;
constexpr int kCodeOwnerSchema = 95;
constexpr int kCodeOwnerProperty = 1;
constexpr int kCodeAttribute = 101;
constexpr int kCodeBrace = 102;
constexpr int kCodeDecomposedObject = 341;

const KvString kAttributeMarker(u"ACDSRECORD");
const KvString kAttributeOpen(u"{ATTRRECORD");
const KvString kAttributeClose(u"ATTRRECORD}");

void expectCode(KvDbDxfFiler& filer, int code) {
  if (filer.nextGroupCode() != code) {
    filer.pushBackItem();
    kvThrowError(eInvalidGroupCode);
  }
}

// A count or size taken from the body, with the bytes it needs held against what is left.
void take(uint64_t& bytesLeft, uint64_t bytes) {
  if (bytes > bytesLeft) kvThrowError(eDwgObjectImproperlyRead);
  bytesLeft -= bytes;
}

uint32_t readCount16(KvDbDwgFiler& filer, uint64_t& bytesLeft, uint64_t itemSize) {
  take(bytesLeft, 2);
  const uint16_t n = uint16_t(filer.readInt16());
  if (uint64_t(n) * itemSize > bytesLeft) kvThrowError(eDwgObjectImproperlyRead);
  return n;
}

int32_t readWord(KvDbDwgFiler& filer, uint64_t& bytesLeft) {
  take(bytesLeft, 4);
  return filer.readInt32();
}

// The body's counts are 16-bit: more would not read back.
int16_t count16(size_t n) {
  if (n > 0xFFFF) kvThrowError(eInvalidInput);
  return int16_t(uint16_t(n));
}

}  // namespace

// --- attribute entries --------------------------------------------------------------------------

void AttributeEntry::writeDxf(KvDbDxfFiler& filer) const {
  if (ownerSchema == -1)
    filer.writeString(kCodeOwnerProperty, ownerProperty);
  else
    filer.writeInt32(kCodeOwnerSchema, ownerSchema);
  filer.writeInt32(kCodeIndex, attributeSchema);
  valueItem.writeDxf(filer);
}

void AttributeEntry::readDxf(KvDbDxfFiler& filer) {
  const int owner = filer.nextGroupCode();
  if (owner == kCodeOwnerSchema) {
    ownerSchema = filer.readInt32();
  } else if (owner == kCodeOwnerProperty) {
    ownerSchema = -1;
    ownerProperty = filer.readStringValue();
  } else {
    filer.pushBackItem();
  }
  if (filer.nextGroupCode() == kCodeIndex)
    attributeSchema = filer.readInt32();
  else
    filer.pushBackItem();
  valueItem.readDxf(filer);
}

void AttributeEntry::writeDxfDecomposed(KvDbDxfFiler& filer) const {
  filer.writeString(kCodeBrace, kAttributeOpen);
  filer.writeObjectId(kCodeDecomposedObject, decomposedObject);
  valueItem.writeDxf(filer);
  filer.writeString(kCodeBrace, kAttributeClose);
}

// --- properties ---------------------------------------------------------------------------------

uint32_t SchemaProperty::valueSize() const {
  if (kind & kKindNoType) return 0;
  if (type == kTypeCustom) return uint32_t(customSize > 0 ? customSize : 0);
  return type >= 0 && type < kTypeCount ? kvdsValueSizes[type] : 0;
}

void SchemaProperty::writeBinary(KvDbDwgFiler& filer) const {
  filer.writeInt32(kind);
  filer.writeInt32(nameIndex);
  if (!(kind & kKindNoType)) {
    filer.writeInt32(type);
    if (type == kTypeCustom) filer.writeInt32(customSize);
  }
  if (kind == kKindExtraA)
    filer.writeInt32(extraA);
  else if (kind == kKindExtraB)
    filer.writeInt32(extraB);
  filer.writeInt16(count16(rawValues.size()));
  for (const std::vector<uint8_t>& value : rawValues)
    filer.writeBytes(value.data(), uint32_t(value.size()));
}

void SchemaProperty::readBinary(KvDbDwgFiler& filer, uint64_t& bytesLeft) {
  kind = readWord(filer, bytesLeft);
  nameIndex = readWord(filer, bytesLeft);
  if (!(kind & kKindNoType)) {
    type = readWord(filer, bytesLeft);
    if (type == kTypeCustom) customSize = readWord(filer, bytesLeft);
  }
  if (kind == kKindExtraA)
    extraA = readWord(filer, bytesLeft);
  else if (kind == kKindExtraB)
    extraB = readWord(filer, bytesLeft);
  const uint32_t size = valueSize();
  const uint32_t n = readCount16(filer, bytesLeft, size);
  rawValues.assign(n, {});
  if (size == 0) return;
  take(bytesLeft, uint64_t(n) * size);
  for (std::vector<uint8_t>& value : rawValues) {
    value.resize(size);
    filer.readBytes(value.data(), size);
  }
}

int32_t SchemaProperty::dxfFlags() const {
  return (attributes.empty() ? 0 : kFlagAttributes) | (hasDefault() ? kFlagDefault : 0);
}

void SchemaProperty::writeDxf(KvDbDxfFiler& filer) const {
  filer.writeString(kCodePropertyName, name);
  filer.writeInt8(kCodePropertyType, int8_t(type));
  const int32_t flags = dxfFlags();
  filer.writeInt32(kCodePropertyFlags, flags);
  if (flags & kFlagDefault) {
    // The default is written under the property's type, whatever its item says.
    SchemaItem item(defaultItem.name, type, defaultItem.value);
    item.writeValue(filer);
  }
}

void SchemaProperty::readDxf(KvDbDxfFiler& filer) {
  expectCode(filer, kCodePropertyName);
  name = filer.readStringValue();
  expectCode(filer, kCodePropertyType);
  type = filer.readUInt8();
  expectCode(filer, kCodePropertyFlags);
  const int32_t flags = filer.readInt32();
  extraB = flags;
  if (flags & kFlagDefault) {
    defaultItem.name = name;
    defaultItem.type = uint8_t(type);
    defaultItem.readValue(filer);
  }
}

// --- schemas ------------------------------------------------------------------------------------

namespace {
KvRxClass* gSchemaClass = nullptr;
}  // namespace

KvRxClass* Schema::staticClass() { return gSchemaClass; }

void Schema::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"KvDs::Schema");
  d.parent = Object::staticClass();
  d.constructor = &Schema::createInstance;
  kvrxRegisterClassInto(gSchemaClass, d);
}

void Schema::unregisterClass() { kvrxUnregisterClassFrom(gSchemaClass); }

KvRxClass* Schema::dynamicClass() const { return gSchemaClass; }

KvRxObject* Schema::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gSchemaClass)) return own;
  return Object::extensionFor(requested);
}

KvRxObjectPtr Schema::createInstance() {
  return KvRxObjectPtr(KvRxObjectImpl<Schema>::createObject().get());
}

KvSmartPtr<Schema> Schema::createObject() {
  if (!gSchemaClass) kvThrowError(eNotInitializedYet);
  return cast(gSchemaClass->newInstance().get());
}

SchemaProperty* Schema::findProperty(const KvString& propertyName) {
  for (SchemaProperty& p : properties)
    if (p.name == propertyName) return &p;
  return nullptr;
}

void Schema::writeBody(KvDbDwgFiler& filer) const {
  filer.writeInt16(count16(attributeInstanceRefs.size()));
  for (int64_t reference : attributeInstanceRefs)
    filer.writeInt64(reference);
  filer.writeInt16(count16(properties.size()));
  for (const SchemaProperty& p : properties)
    p.writeBinary(filer);
}

void Schema::readBody(KvDbDwgFiler& filer, uint64_t& bytesLeft) {
  const uint32_t n = readCount16(filer, bytesLeft, 8);
  attributeInstanceRefs.assign(n, 0);
  for (int64_t& reference : attributeInstanceRefs) {
    take(bytesLeft, 8);
    reference = filer.readInt64();
  }
  // The smallest property record is its kind, name index and value count: 10 bytes.
  const uint32_t m = readCount16(filer, bytesLeft, 10);
  properties.assign(m, SchemaProperty());
  for (SchemaProperty& p : properties)
    p.readBinary(filer, bytesLeft);
}

KvResult Schema::readDxf(KvDbDxfFiler& filer) {
  expectCode(filer, kCodeIndex);
  index = filer.readInt32();
  expectCode(filer, kCodeName);
  name = filer.readStringValue();
  for (;;) {
    const int code = filer.nextGroupCode();
    if (code == 0 || code == 100 || code == 1001) {
      filer.pushBackItem();
      return eOk;
    }
    if (code == kCodePropertyName) {
      filer.pushBackItem();
      properties.emplace_back();
      properties.back().readDxf(filer);
    } else if (code == kCodeAttribute) {
      filer.readStringValue();
      attributes.emplace_back();
      attributes.back().readDxf(filer);
      // A property's attributes stand in the schema's list only; the property keeps its own
      // copies too, or it would lose them (and its flag) when it is written again.
      const AttributeEntry& entry = attributes.back();
      if (entry.ownerSchema == -1)
        if (SchemaProperty* owner = findProperty(entry.ownerProperty))
          owner->attributes.push_back(entry);
    }
    // Any other group is passed over: the next nextGroupCode moves beyond it.
  }
}

void Schema::writeDxf(KvDbDxfFiler& filer) const {
  filer.writeInt32(kCodeIndex, index);
  filer.writeString(kCodeName, name);
  for (const SchemaProperty& p : properties)
    p.writeDxf(filer);
  for (const AttributeEntry& a : attributes) {
    filer.writeString(kCodeAttribute, kAttributeMarker);
    a.writeDxf(filer);
  }
}

void Schema::writeDxfDecomposed(KvDbDxfFiler& filer) const {
  filer.writeString(kCodeName, name);
  for (const AttributeEntry& a : attributes)
    if (a.ownerProperty.isEmpty()) a.writeDxfDecomposed(filer);
  for (const SchemaProperty& p : properties) {
    p.writeDxf(filer);
    for (const AttributeEntry& a : p.attributes)
      a.writeDxfDecomposed(filer);
  }
}

void Schema::attachToDatabase() {
  if (!database()) return;
  DatabaseStorage& storage = kvdsDatabaseStorageOf(database());
  const SchemaPtr self(this);
  storage.schemas.push_back(self);
  storage.schemaAt(index) = self;
}

}  // namespace KvDs
