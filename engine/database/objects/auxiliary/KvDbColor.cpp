#include "KvDbColor.h"

#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFiler.h"
#include "KvDbFileType.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbColor";
const KvChar kAcadApp[] = u"ACAD";
// Up to this version the DWG class carries only an index: the rest travels in extended data.
constexpr KvDb::DwgVersion kLastIndexOnly = KvDb::kDwgAC1015;

class KvDbColorImpl : public KvDbObjectImpl {
 public:
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  KvCmColor color;
};

KvDbColorImpl* implOf(const KvDbColor* object) {
  return static_cast<KvDbColorImpl*>(KvDbObjectImpl::of(object));
}

KvString namesText(const KvCmColor& color) {
  return color.colorNameValue().isEmpty() ? KvString() : color.namedColorKey();
}

void KvDbColorImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(self, format, version);
  if (format != kFileTypeDwg || version > kLastIndexOnly) return;
  KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
  if (!chain) chain = KvResBuf::createWithString(1001, kAcadApp);
  const int16_t nearest =
      kvcmNearestColorIndex(color.redValue(), color.greenValue(), color.blueValue());
  const KvResBufPtr marker = KvResBuf::createWithString(1000, kvdbColorRoundTripMarker);
  KvResBufPtr tail = marker;
  tail = tail->linkNext(KvResBuf::createWithInt16(1070, nearest).get());
  tail = tail->linkNext(KvResBuf::newWithInt32(1071, int32_t(color.packedColor())).get());
  tail->linkNext(KvResBuf::createWithString(1000, namesText(color)).get());
  chain->insertChain(marker.get());
  self->setXData(chain.get());
}

void KvDbColorImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  const KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
  if (!chain) return;
  KvResBufPtr before;
  KvResBufPtr marker = chain;
  while (marker && !(marker->groupCode() == 1000 &&
                     marker->stringValue() == KvString(kvdbColorRoundTripMarker))) {
    before = marker;
    marker = marker->nextInChain();
  }
  if (!marker || !before) return;
  const KvResBufPtr index = marker->nextInChain();
  const KvResBufPtr packed = index ? index->nextInChain() : KvResBufPtr();
  const KvResBufPtr names = packed ? packed->nextInChain() : KvResBufPtr();
  // A record cut short is left as it stands, colour and extended data alike.
  if (!names) return;
  // The accessors raise eInvalidResBuf for items of the wrong kind, before anything changes.
  (void)index->int16Value();
  KvCmColor restored;
  restored.setPackedColor(uint32_t(packed->intValue()));
  const KvString key = names->stringValue();
  restored.assignNamesFromKey(key);
  before->linkNext(names->nextInChain().get());
  color = restored;
  self->setXData(chain.get());
}

}  // namespace

KvRxClass* KvDbColor::staticClass() { return gClass; }

void KvDbColor::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbColor::pseudoConstructor;
  d.dwgVersion = 23;
  d.maintenanceVersion = 14;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(u"DBCOLOR");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 0x180;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbColor::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbColor::dynamicClass() const { return gClass; }

KvRxObject* KvDbColor::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbColor::pseudoConstructor() { return KvRxObjectPtr(new KvDbColor(), kvAdopt); }

KvDbColor::KvDbColor() : KvDbObject(new KvDbColorImpl()) {}

KvDbColor::~KvDbColor() = default;

const KvCmColor& KvDbColor::cmColor() const {
  requireOpenForRead();
  return implOf(this)->color;
}

void KvDbColor::setCmColor(const KvCmColor& color) {
  requireOpenForWrite();
  implOf(this)->color = color;
}

KvCmEntityColor KvDbColor::entityColor() const {
  requireOpenForRead();
  return implOf(this)->color.entityColor();
}

void KvDbColor::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  implOf(this)->color.writeDwg(filer);
}

void KvDbColor::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvCmColor color;
  color.readDwg(filer);
  implOf(this)->color = color;
}

void KvDbColor::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  if (filer.dwgVersion() > kLastIndexOnly) implOf(this)->color.writeDxfGroups(filer);
}

KvResult KvDbColor::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvCmColor color;
  if (!filer.atSubclassDataEnd()) color.readDxfGroups(filer);
  // Groups other than the colour's own are skipped.
  while (!filer.atSubclassDataEnd())
    filer.nextGroupCode();
  implOf(this)->color = color;
  return eOk;
}

void KvDbColor::writeR12DxfFields(KvDbDxfFiler&) const { requireOpenForRead(); }

KvResult KvDbColor::readR12DxfFields(KvDbDxfFiler&) { return eNotApplicable; }
