#include "KvDbLayerFilter.h"

#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbLayerIndex.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbLayerFilter";
constexpr int kLayerGroup = 8;

class KvDbLayerFilterImpl : public KvDbObjectImpl {
 public:
  std::vector<KvString> layerNames;
};

KvDbLayerFilterImpl* implOf(const KvDbLayerFilter* filter) {
  return static_cast<KvDbLayerFilterImpl*>(KvDbObjectImpl::of(filter));
}

}  // namespace

KvRxClass* KvDbLayerFilter::staticClass() { return gClass; }

void KvDbLayerFilter::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbLayerFilter");
  d.parent = KvDbFilter::staticClass();
  d.constructor = &KvDbLayerFilter::newInstanceForClass;
  d.dwgVersion = 20;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0x8000;
  d.dxfClassName = KvString(u"LAYER_FILTER");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 384;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbLayerFilter::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbLayerFilter::dynamicClass() const { return gClass; }

KvRxObject* KvDbLayerFilter::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbFilter::extensionFor(requested);
}

KvRxObjectPtr KvDbLayerFilter::newInstanceForClass() {
  return KvRxObjectPtr(createInstance().get());
}

KvSmartPtr<KvDbLayerFilter> KvDbLayerFilter::createInstance() {
  return KvSmartPtr<KvDbLayerFilter>(new KvDbLayerFilter(), kvAdopt);
}

KvDbLayerFilter::KvDbLayerFilter() : KvDbFilter(new KvDbLayerFilterImpl()) {}

KvDbLayerFilter::~KvDbLayerFilter() = default;

int32_t KvDbLayerFilter::layerCount() const {
  requireOpenForRead();
  return int32_t(implOf(this)->layerNames.size());
}

KvString KvDbLayerFilter::layerName(int32_t index) const {
  requireOpenForRead();
  const std::vector<KvString>& names = implOf(this)->layerNames;
  if (index < 0 || size_t(index) >= names.size()) kvThrowError(eInvalidIndex);
  return names[size_t(index)];
}

void KvDbLayerFilter::addLayer(const KvString& name) {
  requireOpenForWrite();
  implOf(this)->layerNames.push_back(name);
}

bool KvDbLayerFilter::isValid(const KvDbDatabase* database) const {
  const KvDbDatabase* db = database ? database : owningDatabase();
  if (!db) return false;
  const KvDbObjectPtr object = db->layerTableId().openOrThrow(KvDb::openForReading);
  const KvSmartPtr<KvDbSymbolTable> layers = KvDbSymbolTable::query(object.get());
  if (!layers) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbSymbolTable::staticClass());
  requireOpenForRead();
  for (const KvString& name : implOf(this)->layerNames)
    if (!layers->containsName(name)) return false;
  return true;
}

KvRxClass* KvDbLayerFilter::indexClass() const { return KvDbLayerIndex::staticClass(); }

void KvDbLayerFilter::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbFilter::writeDwgFields(filer);
  const std::vector<KvString>& names = implOf(this)->layerNames;
  filer.writeInt32(int32_t(names.size()));
  for (const KvString& name : names)
    filer.writeString(name);
}

void KvDbLayerFilter::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbFilter::readDwgFields(filer);
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  // Nothing is reserved by the count: a count beyond the record ends on the data's end.
  std::vector<KvString> names;
  for (int32_t i = 0; i < count; ++i)
    names.push_back(filer.readString());
  implOf(this)->layerNames.swap(names);
}

void KvDbLayerFilter::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbFilter::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  for (const KvString& name : implOf(this)->layerNames)
    filer.writeString(kLayerGroup, name);
}

KvResult KvDbLayerFilter::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbFilter::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  std::vector<KvString>& names = implOf(this)->layerNames;
  while (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() != kLayerGroup) continue;
    KvString name;
    filer.readString(name);
    names.push_back(name);
  }
  return eOk;
}
