#include "KvDsRecord.h"

#include <cstring>

#include "KvDbDatabase.h"
#include "KvDbDxfFiler.h"
#include "KvDbHostAppServices.h"
#include "KvDsDatabaseStorage.h"
#include "KvError.h"
#include "KvRaise.h"

namespace KvDs {

namespace {

constexpr int kCodeSchemaIndex = 90;
constexpr int kCodeHandle = 320;
constexpr int kCodeData = 310;
// A built-in record: the owner's handle, then the data.
constexpr size_t kItemCount = 2;

KvRxClass* gRecordClass = nullptr;

KvString ascii(const char* text) { return KvString(text, KvCodePage(0)); }

}  // namespace

KvRxClass* Record::staticClass() { return gRecordClass; }

void Record::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"KvDs::Record");
  d.parent = Object::staticClass();
  d.constructor = &Record::createInstance;
  kvrxRegisterClassInto(gRecordClass, d);
}

void Record::unregisterClass() { kvrxUnregisterClassFrom(gRecordClass); }

KvRxClass* Record::dynamicClass() const { return gRecordClass; }

KvRxObject* Record::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gRecordClass)) return own;
  return Object::extensionFor(requested);
}

KvRxObjectPtr Record::createInstance() { return KvRxObjectImpl<Record>::createObject(); }

KvSmartPtr<Record> Record::createObject() {
  if (!gRecordClass) kvThrowError(eNotInitializedYet);
  return cast(gRecordClass->newInstance().get());
}

KvSmartPtr<Record> Record::forData(int32_t kind, KvDbHandle handle, const uint8_t* data,
                                   size_t size) {
  if (kind != kThumbnailKind && kind != kSolidKind) kvThrowError(eInvalidIndex);
  // A DXF byte count is a 32-bit integer.
  if (size > size_t(INT32_MAX)) kvThrowError(eInvalidInput);
  KvSmartPtr<Record> record = createObject();
  record->schemaIndex = kind;
  KvResBufPtr id = KvResBuf::create(kCodeHandle);
  id->storeHandle(handle);
  KvBinaryData bytes;
  bytes.resize(int32_t(size));
  if (size) std::memcpy(bytes.writableData(), data, size);
  KvResBufPtr value = KvResBuf::create(kCodeData);
  value->storeByteArray(bytes);
  record->items.emplace_back(ascii(kIdItemName), kTypeHandle, id);
  record->items.emplace_back(
      ascii(kind == kSolidKind ? kSolidDataItemName : kThumbnailDataItemName), kTypeBinary,
      value);
  return record;
}

KvResult Record::readDxf(KvDbDxfFiler& filer) {
  if (filer.nextGroupCode() != kCodeSchemaIndex) {
    filer.pushBackItem();
    kvThrowError(eInvalidGroupCode);
  }
  schemaIndex = filer.readInt32();
  items.assign(kItemCount, DataItem());
  for (DataItem& item : items)
    item.readDxf(filer);
  return eOk;
}

void Record::writeDxf(KvDbDxfFiler& filer) const {
  filer.writeInt32(kCodeSchemaIndex, schemaIndex);
  for (const DataItem& item : items)
    item.writeDxf(filer);
}

KvDbHandle Record::ownerHandle() const {
  if (items.empty() || !items[0].value) return KvDbHandle();
  const KvResBuf& id = *items[0].value;
  return kvdbGroupCodeKind(id.groupCode()) == KvDb::kInt64 ? KvDbHandle(uint64_t(id.int64Value()))
                                                           : id.handleValue();
}

void Record::attachToDatabase() {
  if (items.size() != kItemCount || !database()) return;
  int32_t kind;
  if (items[1].name == ascii(kSolidDataItemName)) {
    kind = kSolidKind;
  } else if (items[1].name == ascii(kThumbnailDataItemName)) {
    kind = kThumbnailKind;
  } else {
    // The drawing keeps no other data: the record is named, not dropped without a word.
    if (KvDbHostAppServices* host = database()->hostServices()) {
      KvString text;
      text.setFormatted(u"Data storage record of handle %llX is left out: its data \"%ls\" is "
                        u"neither solid-model nor thumbnail data",
                        static_cast<unsigned long long>(uint64_t(ownerHandle())),
                        items[1].name.wideText());
      host->reportWarningText(text);
    }
    return;
  }
  // A record whose read failed (and was reported) has nothing to give.
  if (!items[0].value || !items[1].value) return;
  kvdsDatabaseStorageOf(database()).addDxfData(kind, ownerHandle(),
                                               items[1].value->byteArrayValue());
}

}  // namespace KvDs
