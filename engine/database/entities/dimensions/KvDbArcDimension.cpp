#include "KvDbArcDimension.h"

#include "KvDbBlockReference.h"
#include "KvDbDimensionContextPoint.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbDimensionXData.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvError.h"

namespace {

// The ASCII DXF of Releases 13 and 14 has no record for either class, though their DWG and binary
// DXF do: there the dimension goes into the file as the pieces it shows, in a block of their own.
// Release 12 and older take a reference to the dimension's own block instead (replacementForSave).
// A dimension whose explode fails is converted as any other and kept.
void downgradeArcOrLargeRadial(KvDbDimensionImpl& impl, KvDbObject* self, int32_t format,
                               KvDb::DwgVersion version) {
  const int32_t v = int32_t(version);
  if (v > int32_t(KvDb::kDwgAC1009) && v <= int32_t(KvDb::kDwgAC1014) && format == 1) {
    KvResult result = eOk;
    kvdbExplodeToBlockForSave(&result, static_cast<KvDbEntity*>(self), version, true);
    if (result == eOk) return;
  }
  impl.KvDbDimensionImpl::downgradeForSave(self, format, version);
}

class KvDbArcDimensionImpl : public KvDbDimensionImpl {
 public:
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    downgradeArcOrLargeRadial(*this, self, format, version);
  }
  // The arc point of the scale.
  void copyFromContextData(const KvDbDimensionObjectContextData& context) override {
    KvDbDimensionImpl::copyFromContextData(context);
    if (context.pointCount() > 0) definitionPoint_ = context.dimensionDataImpl()->points[0];
  }
  KvResult transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation) override {
    const KvResult base = KvDbDimensionImpl::transformImpl(matrix, alsoHorizontalRotation);
    if (base != eOk) return base;
    for (KvGePoint3d* p : {&xLine1Point_, &xLine2Point_, &center_, &leader1Point_, &leader2Point_})
      p->applyMatrix(matrix);
    return eOk;
  }

  KvGePoint3d xLine1Point_;
  KvGePoint3d xLine2Point_;
  KvGePoint3d center_;
  bool isPartial_ = false;
  double arcStartParam_ = 0.0;
  double arcEndParam_ = 0.0;
  bool hasLeader_ = false;
  KvGePoint3d leader1Point_;
  KvGePoint3d leader2Point_;
};

class KvDbRadialDimensionLargeImpl : public KvDbDimensionImpl {
 public:
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    downgradeArcOrLargeRadial(*this, self, format, version);
  }
  KvResult transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation) override {
    const KvResult base = KvDbDimensionImpl::transformImpl(matrix, alsoHorizontalRotation);
    if (base != eOk) return base;
    for (KvGePoint3d* p : {&chordPoint_, &overrideCenter_, &jogPoint_})
      p->applyMatrix(matrix);
    return eOk;
  }

  // The chord point, override centre and jog point of the scale.
  void copyFromContextData(const KvDbDimensionObjectContextData& context) override {
    KvDbDimensionImpl::copyFromContextData(context);
    if (context.pointCount() < 3) return;
    const KvGePoint3d* points = context.dimensionDataImpl()->points;
    chordPoint_ = points[0];
    overrideCenter_ = points[1];
    jogPoint_ = points[2];
  }

  KvGePoint3d chordPoint_;
  KvGePoint3d overrideCenter_;
  KvGePoint3d jogPoint_;
};

KvDbArcDimensionImpl* arcOf(const KvDbArcDimension* d) {
  return static_cast<KvDbArcDimensionImpl*>(KvDbDimensionImpl::of(d));
}
KvDbRadialDimensionLargeImpl* largeOf(const KvDbRadialDimensionLarge* d) {
  return static_cast<KvDbRadialDimensionLargeImpl*>(KvDbDimensionImpl::of(d));
}

KvRxClassDescription describe(const KvChar* name, const KvChar* dxfName, KvPseudoConstructor make) {
  KvRxClassDescription d;
  d.name = KvString(name);
  d.parent = KvDbDimension::staticClass();
  d.constructor = make;
  d.dwgVersion = KvDb::kDwgAC1018;
  d.maintenanceVersion = 0;
  d.proxyFlags = 1025;
  d.dxfClassName = KvString(dxfName);
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 387;
  return d;
}

// Release 12 has neither class: the dimension's block, placed by its block transform, stands in
// for it. Without a block there is nothing to show, and the dimension is saved as it is (the
// Release 12 writers leave it out).
void blockReferenceInstead(const KvDbDimension& d, KvDb::DwgVersion version,
                           KvSmartPtr<KvDbObject>& replacement) {
  replacement = nullptr;
  if (version > KvDb::kDwgAC1009) return;
  const KvDbObjectId block = d.fetchDimBlockId();
  if (block.isNull() || block.objectErased()) return;
  const KvDbBlockReferencePtr reference = KvDbBlockReference::createInstance();
  reference->copyPropertiesFrom(&d);
  reference->putBlockRecordId(block);
  if (reference->putInsertTransform(d.fetchBlockTransform()) != eOk) return;
  replacement = KvSmartPtr<KvDbObject>(reference.get());
}

}  // namespace

// --- arc dimension ----------------------------------------------------------------------------

namespace {
KvRxClass* gArcDimensionClass = nullptr;
KvRxClass* gLargeRadialClass = nullptr;
}  // namespace

#define KV_DB_DEFINE_DIMENSION_CLASS(ClassName, slot, name, dxfName)                               \
  KvRxClass* ClassName::staticClass() { return slot; }                                             \
  void ClassName::registerClass() {                                                                \
    kvrxRegisterClassInto(slot, describe(name, dxfName, &ClassName::pseudoConstructor));           \
  }                                                                                                \
  void ClassName::unregisterClass() { kvrxUnregisterClassFrom(slot); }                             \
  KvRxClass* ClassName::dynamicClass() const { return slot; }                                      \
  KvRxObject* ClassName::extensionFor(const KvRxClass* requested) const {                          \
    if (!requested) return nullptr;                                                                \
    if (KvRxObject* own = kvrxOwnExtension(this, requested, slot)) return own;                     \
    return KvDbDimension::extensionFor(requested);                                                 \
  }                                                                                                \
  KvRxObjectPtr ClassName::pseudoConstructor() { return KvRxObjectPtr(new ClassName(), kvAdopt); } \
  KvSmartPtr<ClassName> ClassName::createInstance() {                                              \
    if (!slot) throw KvError(eNotInitializedYet);                                                  \
    const KvRxObjectPtr made = slot->newInstance();                                                \
    return cast(made.get());                                                                       \
  }

KV_DB_DEFINE_DIMENSION_CLASS(KvDbArcDimension, gArcDimensionClass, u"AcDbArcDimension",
                             u"ARC_DIMENSION")
KV_DB_DEFINE_DIMENSION_CLASS(KvDbRadialDimensionLarge, gLargeRadialClass,
                             u"AcDbRadialDimensionLarge", u"LARGE_RADIAL_DIMENSION")
#undef KV_DB_DEFINE_DIMENSION_CLASS

#define KV_DIM_FIELD_ACCESSORS(Class, implOf, Type, Suffix, field) \
  Type Class::fetch##Suffix() const {                              \
    requireOpenForRead();                                          \
    return implOf(this)->field;                                    \
  }                                                                \
  void Class::put##Suffix(const Type& value) {                     \
    requireOpenForWrite();                                         \
    implOf(this)->field = value;                                   \
  }

KvDbArcDimension::KvDbArcDimension() : KvDbDimension(new KvDbArcDimensionImpl()) {}
// The arc dimension's representations answer only when they are not the default one.
KvGePoint3d KvDbArcDimension::fetchArcPoint() const {
  requireOpenForRead();
  return kvdbDimensionContextPoint(*this, KvDbAngularDimensionObjectContextData::staticClass(), 0,
                                   KvDbContextPointRule::kNonDefault, arcOf(this)->definitionPoint_);
}
void KvDbArcDimension::putArcPoint(const KvGePoint3d& point) {
  requireOpenForWrite();
  kvdbPutDimensionContextPoint(*this, KvDbAngularDimensionObjectContextData::staticClass(), 0,
                               arcOf(this)->definitionPoint_, point);
}
KV_DIM_FIELD_ACCESSORS(KvDbArcDimension, arcOf, KvGePoint3d, XLine1Point, xLine1Point_)
KV_DIM_FIELD_ACCESSORS(KvDbArcDimension, arcOf, KvGePoint3d, XLine2Point, xLine2Point_)
KV_DIM_FIELD_ACCESSORS(KvDbArcDimension, arcOf, KvGePoint3d, Center, center_)
KV_DIM_FIELD_ACCESSORS(KvDbArcDimension, arcOf, KvGePoint3d, Leader1Point, leader1Point_)
KV_DIM_FIELD_ACCESSORS(KvDbArcDimension, arcOf, KvGePoint3d, Leader2Point, leader2Point_)

double KvDbArcDimension::fetchArcStartParam() const {
  requireOpenForRead();
  return arcOf(this)->arcStartParam_;
}
void KvDbArcDimension::putArcStartParam(double param) {
  requireOpenForWrite();
  arcOf(this)->arcStartParam_ = param;
}
double KvDbArcDimension::fetchArcEndParam() const {
  requireOpenForRead();
  return arcOf(this)->arcEndParam_;
}
void KvDbArcDimension::putArcEndParam(double param) {
  requireOpenForWrite();
  arcOf(this)->arcEndParam_ = param;
}
bool KvDbArcDimension::isPartial() const {
  requireOpenForRead();
  return arcOf(this)->isPartial_;
}
void KvDbArcDimension::putPartial(bool partial) {
  requireOpenForWrite();
  arcOf(this)->isPartial_ = partial;
}
bool KvDbArcDimension::hasLeader() const {
  requireOpenForRead();
  return arcOf(this)->hasLeader_;
}
void KvDbArcDimension::putHasLeader(bool leader) {
  requireOpenForWrite();
  arcOf(this)->hasLeader_ = leader;
}
int16_t KvDbArcDimension::arcSymbolType() const { return fetchDimarcsym(); }

void KvDbArcDimension::replacementForSave(KvDb::DwgVersion version, int32_t,
                                          KvSmartPtr<KvDbObject>& replacement,
                                          KvDbObjectId& replacementId, bool& keepData) const {
  replacementId = KvDbObjectId();
  keepData = false;
  blockReferenceInstead(*this, version, replacement);
}

void KvDbArcDimension::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbDimension::writeDwgFields(filer);
  const KvDbArcDimensionImpl* impl = arcOf(this);
  filer.writePoint3d(impl->definitionPoint_);
  filer.writePoint3d(impl->xLine1Point_);
  filer.writePoint3d(impl->xLine2Point_);
  filer.writePoint3d(impl->center_);
  filer.writeBool(impl->isPartial_);
  filer.writeDouble(impl->arcStartParam_);
  filer.writeDouble(impl->arcEndParam_);
  filer.writeBool(impl->hasLeader_);
  filer.writePoint3d(impl->leader1Point_);
  filer.writePoint3d(impl->leader2Point_);
}

void KvDbArcDimension::readDwgFields(KvDbDwgFiler& filer) {
  KvDbDimension::readDwgFields(filer);
  KvDbArcDimensionImpl* impl = arcOf(this);
  impl->definitionPoint_ = filer.readPoint3d();
  impl->xLine1Point_ = filer.readPoint3d();
  impl->xLine2Point_ = filer.readPoint3d();
  impl->center_ = filer.readPoint3d();
  impl->isPartial_ = filer.readBool();
  impl->arcStartParam_ = filer.readDouble();
  impl->arcEndParam_ = filer.readDouble();
  impl->hasLeader_ = filer.readBool();
  impl->leader1Point_ = filer.readPoint3d();
  impl->leader2Point_ = filer.readPoint3d();
}

void KvDbArcDimension::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeDxfFields(filer);
  const KvDbArcDimensionImpl* impl = arcOf(this);
  filer.writeSubclassMarker(KvString(u"AcDbArcDimension"));
  filer.writePoint3d(13, impl->xLine1Point_);
  filer.writePoint3d(14, impl->xLine2Point_);
  filer.writePoint3d(15, impl->center_);
  filer.writeInt16(70, impl->isPartial_ ? 1 : 0);
  filer.writeDouble(40, impl->arcStartParam_);
  filer.writeDouble(41, impl->arcEndParam_);
  filer.writeInt16(71, impl->hasLeader_ ? 1 : 0);
  filer.writePoint3d(16, impl->leader1Point_);
  filer.writePoint3d(17, impl->leader2Point_);
}

KvResult KvDbArcDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbArcDimension"))) return eOk;
  KvDbArcDimensionImpl* impl = arcOf(this);
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 13:
        filer.readPoint3d(impl->xLine1Point_);
        break;
      case 14:
        filer.readPoint3d(impl->xLine2Point_);
        break;
      case 15:
        filer.readPoint3d(impl->center_);
        break;
      case 16:
        filer.readPoint3d(impl->leader1Point_);
        break;
      case 17:
        filer.readPoint3d(impl->leader2Point_);
        break;
      case 70:
        impl->isPartial_ = filer.readInt16() != 0;
        break;
      case 71:
        impl->hasLeader_ = filer.readInt16() != 0;
        break;
      case 40:
        impl->arcStartParam_ = filer.readDouble();
        break;
      case 41:
        impl->arcEndParam_ = filer.readDouble();
        break;
      default:
        break;
    }
  }
  return eOk;
}

// --- large radial dimension -------------------------------------------------------------------

KvDbRadialDimensionLarge::KvDbRadialDimensionLarge()
    : KvDbDimension(new KvDbRadialDimensionLargeImpl()) {}
KV_DIM_FIELD_ACCESSORS(KvDbRadialDimensionLarge, largeOf, KvGePoint3d, Center, definitionPoint_)
// The large radial's representations answer whether or not they are the default one.
#define KV_DIM_LARGE_CONTEXT_POINT(Suffix, field, index)                                     \
  KvGePoint3d KvDbRadialDimensionLarge::fetch##Suffix() const {                             \
    requireOpenForRead();                                                                   \
    return kvdbDimensionContextPoint(*this,                                                 \
                                     KvDbRadialDimensionLargeObjectContextData::staticClass(), \
                                     index, KvDbContextPointRule::kAny, largeOf(this)->field); \
  }                                                                                         \
  void KvDbRadialDimensionLarge::put##Suffix(const KvGePoint3d& point) {                    \
    requireOpenForWrite();                                                                  \
    kvdbPutDimensionContextPoint(*this, KvDbRadialDimensionLargeObjectContextData::staticClass(), \
                                 index, largeOf(this)->field, point);                       \
  }
KV_DIM_LARGE_CONTEXT_POINT(ChordPoint, chordPoint_, 0)
KV_DIM_LARGE_CONTEXT_POINT(OverrideCenter, overrideCenter_, 1)
KV_DIM_LARGE_CONTEXT_POINT(JogPoint, jogPoint_, 2)
#undef KV_DIM_FIELD_ACCESSORS

double KvDbRadialDimensionLarge::jogAngle() const { return fetchDimjogang(); }

bool KvDbRadialDimensionLarge::isExtArcOn() const {
  requireOpenForRead();
  return kvdbDstyleXdataRadialExtensionOn(*this);
}
double KvDbRadialDimensionLarge::extArcStartAngle() const {
  requireOpenForRead();
  return kvdbDstyleXdataRadialExtensionStart(*this);
}
double KvDbRadialDimensionLarge::extArcEndAngle() const {
  requireOpenForRead();
  return kvdbDstyleXdataRadialExtensionEnd(*this);
}

void KvDbRadialDimensionLarge::replacementForSave(KvDb::DwgVersion version, int32_t,
                                                  KvSmartPtr<KvDbObject>& replacement,
                                                  KvDbObjectId& replacementId,
                                                  bool& keepData) const {
  replacementId = KvDbObjectId();
  keepData = false;
  blockReferenceInstead(*this, version, replacement);
}

void KvDbRadialDimensionLarge::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbDimension::writeDwgFields(filer);
  const KvDbRadialDimensionLargeImpl* impl = largeOf(this);
  filer.writePoint3d(impl->definitionPoint_);
  filer.writePoint3d(impl->chordPoint_);
  filer.writeDouble(0.0);
  filer.writePoint3d(impl->overrideCenter_);
  filer.writePoint3d(impl->jogPoint_);
}

void KvDbRadialDimensionLarge::readDwgFields(KvDbDwgFiler& filer) {
  KvDbDimension::readDwgFields(filer);
  KvDbRadialDimensionLargeImpl* impl = largeOf(this);
  impl->definitionPoint_ = filer.readPoint3d();
  impl->chordPoint_ = filer.readPoint3d();
  filer.readDouble();
  impl->overrideCenter_ = filer.readPoint3d();
  impl->jogPoint_ = filer.readPoint3d();
}

void KvDbRadialDimensionLarge::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbDimension::writeDxfFields(filer);
  const KvDbRadialDimensionLargeImpl* impl = largeOf(this);
  filer.writeSubclassMarker(KvString(u"AcDbRadialDimensionLarge"));
  // A bag carries the points as the scale in effect shows them.
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writePoint3d(13, bag ? fetchOverrideCenter() : impl->overrideCenter_);
  filer.writePoint3d(14, bag ? fetchJogPoint() : impl->jogPoint_);
  filer.writePoint3d(15, bag ? fetchChordPoint() : impl->chordPoint_);
  if (bag) filer.writePoint3d(16, KvGePoint3d());
  filer.writeDouble(40, 0.0);
}

KvResult KvDbRadialDimensionLarge::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbDimension::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbRadialDimensionLarge"))) return eOk;
  KvDbRadialDimensionLargeImpl* impl = largeOf(this);
  // A bag's points are those of the scale in effect: they go in through the setters.
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  const auto take = [&](KvGePoint3d& field, void (KvDbRadialDimensionLarge::*put)(const KvGePoint3d&)) {
    KvGePoint3d point;
    filer.readPoint3d(point);
    if (bag)
      (this->*put)(point);
    else
      field = point;
  };
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 13:
        take(impl->overrideCenter_, &KvDbRadialDimensionLarge::putOverrideCenter);
        break;
      case 14:
        take(impl->jogPoint_, &KvDbRadialDimensionLarge::putJogPoint);
        break;
      case 15:
        take(impl->chordPoint_, &KvDbRadialDimensionLarge::putChordPoint);
        break;
      case 16: {
        KvGePoint3d dropped;
        filer.readPoint3d(dropped);
        break;
      }
      case 40:
        filer.readDouble();
        break;
      default:
        break;
    }
  }
  return eOk;
}
