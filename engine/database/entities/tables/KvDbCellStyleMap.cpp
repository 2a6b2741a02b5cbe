#include "KvDbCellStyleMap.h"

#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbTableClassRegistration.h"
#include "KvError.h"
#include "KvTableFormatDxf.h"

namespace {

KvRxClass* gMapClass = nullptr;

constexpr const KvChar* kSubclassName = u"AcDbCellStyleMap";

KvDbCellStyleMapImpl* implOf(const KvDbCellStyleMap* map) {
  return static_cast<KvDbCellStyleMapImpl*>(map->impl());
}

}  // namespace

KvRxClass* KvDbCellStyleMap::staticClass() { return gMapClass; }

void KvDbCellStyleMap::registerClass() {
  kvdbRegisterTableClass(gMapClass, u"AcDbCellStyleMap", KvDbObject::staticClass(),
                         &KvDbCellStyleMap::pseudoConstructor);
}

void KvDbCellStyleMap::unregisterClass() { kvrxUnregisterClassFrom(gMapClass); }

KvRxClass* KvDbCellStyleMap::dynamicClass() const { return gMapClass; }

KvRxObject* KvDbCellStyleMap::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gMapClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbCellStyleMap::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbCellStyleMap(), kvAdopt);
}

KvSmartPtr<KvDbCellStyleMap> KvDbCellStyleMap::createInstance() {
  if (!gMapClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gMapClass->newInstance();
  const KvSmartPtr<KvDbCellStyleMap> map = query(made.get());
  if (!map) throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, gMapClass);
  return map;
}

KvDbCellStyleMap::KvDbCellStyleMap() : KvDbObject(new KvDbCellStyleMapImpl()) {}

KvDbCellStyleMapImpl* KvDbCellStyleMap::cellStyleMapImpl() const { return implOf(this); }

void KvDbCellStyleMap::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbCellStyleMapImpl* d = implOf(this);
  filer.writeInt32(d->cellStyles.length());
  for (const KvCellStyle& style : d->cellStyles) {
    style.writeDwg(filer);
    filer.writeInt32(style.cellStyleId);
    filer.writeInt32(style.cellStyleClass);
    filer.writeString(style.cellStyleName);
  }
}

void KvDbCellStyleMap::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbCellStyleMapImpl* d = implOf(this);
  d->cellStyles.clear();
  const int32_t count = filer.readInt32();
  // A style is at least a format record, an id and a class (8 bits); the list grows only as
  // styles arrive.
  kvdbRequireDwgRecords(filer, count, 8);
  for (int32_t i = 0; i < count; ++i) {
    KvCellStyle style;
    style.readDwg(filer);
    style.cellStyleId = filer.readInt32();
    style.cellStyleClass = filer.readInt32();
    style.cellStyleName = filer.readString();
    d->cellStyles.pushBack(style);
  }
}

void KvDbCellStyleMap::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbCellStyleMapImpl* d = implOf(this);
  filer.writeSubclassMarker(KvString(kSubclassName));
  const int32_t count = d->cellStyles.length();
  filer.writeInt32(90, count);
  // Title and header before data, as the table style orders them; a map of fewer styles writes
  // those it has rather than failing the whole drawing's save with eInvalidIndex.
  auto write = [&](const KvCellStyle& style) {
    filer.writeTagString(300, KvString(KvTableDxfMarkers::kCellStyle));
    style.writeDxf(filer);
    style.writeDxfIdentity(filer);
  };
  for (int32_t position : kvdbCellStyleFileOrder(count))
    write(d->cellStyles[position]);
}

KvArray<int32_t> kvdbCellStyleFileOrder(int32_t count) {
  KvArray<int32_t> positions;
  for (int32_t position : {1, 2, 0})
    if (position < count) positions.pushBack(position);
  for (int32_t position = 3; position < count; ++position)
    positions.pushBack(position);
  return positions;
}

KvResult KvDbCellStyleMap::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbCellStyleMapImpl* d = implOf(this);
  d->cellStyles.clear();
  // A block met before the first "CELLSTYLE" belongs to no style: it is read into a scratch
  // record and dropped, rather than failing the map with eInvalidIndex.
  KvCellStyle scratch;
  bool current = false;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 300:
        if (filer.readStringValue() == KvTableDxfMarkers::kCellStyle) {
          d->cellStyles.pushBack(KvCellStyle());
          current = true;
        }
        break;
      case 1: {
        const KvString marker = filer.readStringValue();
        KvCellStyle& style = current ? d->cellStyles.lastWritable() : scratch;
        if (marker == KvTableDxfMarkers::kTableFormatBegin)
          style.readDxf(filer);
        else if (marker == KvTableDxfMarkers::kCellStyleBegin)
          style.readDxfIdentity(filer);
        break;
      }
      default:
        break;
    }
  }
  // The k-th style of the file goes back to the k-th position of the writing order, so that a
  // DXF round trip gives back the list it wrote instead of one with data, title and header
  // swapped round.
  const KvArray<int32_t> positions = kvdbCellStyleFileOrder(d->cellStyles.length());
  KvArray<KvCellStyle> ordered;
  ordered.resize(d->cellStyles.length());
  for (int32_t k = 0; k < positions.length(); ++k)
    ordered.writableAt(positions[k]) = d->cellStyles[k];
  d->cellStyles = ordered;
  return eOk;
}
