#include "KvDbProxyForSave.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyObject.h"
#include "KvDwgProxyFiler.h"
#include "KvError.h"
#include "KvGrDataSaver.h"
#include "KvResBuf.h"

namespace {

// Versions from 2007 on keep a record's texts apart from its data.
constexpr KvDb::DwgVersion kLastInlineStrings = KvDb::DwgVersion(25);

// Fills the proxy data with the object's own part: what its filing writes after the base part
// that writeBase files (the proxy files a base part of its own).
template <class WriteBase>
void captureClassData(KvDbObject& object, KvProxyStuff& data, KvDb::DwgVersion version,
                      int32_t maintenance, WriteBase&& writeBase) {
  KvRxClass* original = object.dynamicClass();
  // The proxy names its class by its number in the drawing's class list, which lists only
  // classes of objects read from a file or of custom classes: a built-in class such as the
  // xrecord's must be added for the file (the save gives the list back as it was).
  if (KvDbDatabase* database = object.owningDatabase())
    if (original && database->drawingClassIndex(original->className()) < 0)
      database->addDrawingClass(original, false);
  data.setOriginalClass(original);
  data.setFormatVersion(version, maintenance);
  data.setDataIsDxf(false);
  kvdbCaptureOwnBits(object, data, writeBase);
}

void copyExtendedData(const KvDbObject& from, KvDbObject& to) {
  const KvSmartPtr<KvResBuf> chain = from.xDataFor();
  if (chain) to.setXData(chain.get());
}

}  // namespace

void kvdbCaptureOwnBits(const KvDbObject& object, KvProxyStuff& data,
                        const std::function<void(KvDbDwgFiler&)>& writeBase) {
  const KvDb::DwgVersion version = data.formatVersion();
  KvStaticRxObject<KvDwgProxyFiler> filer(object.owningDatabase(), data);
  KvBitData scratch;
  filer.attachBitsForWrite(scratch, nullptr);
  writeBase(filer);
  const uint64_t baseBits = filer.bitPosition();
  const size_t baseReferences = filer.references().size();

  const bool apart = version > kLastInlineStrings;
  filer.attachBitsForWrite(scratch, apart ? &data.stringData() : nullptr);
  object.writeDwgFields(filer);
  const std::vector<KvProxyReference> references = filer.references();
  filer.finish();
  if (!apart) data.stringData() = KvBitData();
  // The base part is written the same way both times; anything shorter means the object files
  // differently from one write to the next, and its data cannot be cut apart.
  if (scratch.bitCount < baseBits || references.size() < baseReferences)
    kvThrowError(eInvalidInput);

  filer.attachBitsForRead(scratch, KvBitData());
  filer.seek(int64_t(baseBits), KvDb::kSeekFromStart);
  filer.readRemainingBits(data.data());
  filer.finish();
  data.references().assign(references.begin() + std::ptrdiff_t(baseReferences), references.end());
}

KvSmartPtr<KvDbObject> kvdbMakeProxyObjectForSave(KvDbObject* object, KvDb::DwgVersion version,
                                                  int32_t maintenance) {
  if (!object) kvThrowError(eNullObjectPointer);
  const KvSmartPtr<KvDbProxyObject> proxy = KvDbProxyObject::createInstance();
  captureClassData(*object, proxy->proxyData(), version, maintenance,
                   [&](KvDbDwgFiler& filer) { object->KvDbObject::writeDwgFields(filer); });
  copyExtendedData(*object, *proxy);
  return KvSmartPtr<KvDbObject>(proxy.get());
}

KvSmartPtr<KvDbObject> kvdbMakeProxyEntityForSave(KvDbEntity* entity, KvDb::DwgVersion version,
                                                  int32_t maintenance) {
  if (!entity) kvThrowError(eNullObjectPointer);
  const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
  proxy->copyPropertiesFrom(entity);
  captureClassData(*entity, proxy->proxyData(), version, maintenance,
                   [&](KvDbDwgFiler& filer) { entity->KvDbEntity::writeDwgFields(filer); });
  copyExtendedData(*entity, *proxy);
  // The proxy draws from graphics: the entity's stored ones when it keeps any, else its own
  // drawing recorded for the version.
  const KvArray<uint8_t>& stored = KvDbEntityImpl::of(entity)->graphicsData();
  KvArray<uint8_t> recorded;
  if (stored.isEmpty()) kvdbRecordProxyGraphics(entity, version, recorded);
  const KvArray<uint8_t>& graphics = stored.isEmpty() ? recorded : stored;
  if (!graphics.isEmpty()) {
    uint8_t* buffer = KvDbEntityImpl::of(proxy.get())->graphicsBuffer(size_t(graphics.length()));
    std::copy(graphics.begin(), graphics.end(), buffer);
  }
  return KvSmartPtr<KvDbObject>(proxy.get());
}
