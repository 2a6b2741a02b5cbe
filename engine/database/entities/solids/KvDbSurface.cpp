#include "KvDbSurface.h"

#include "KvCmColor.h"
#include "KvDb3dSolid.h"
#include "KvDbAuditController.h"
#include "KvDbBody.h"
#include "KvDbCloneFilers.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbExtensionRecords.h"
#include "KvDbModelerGeometry.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbRegion.h"
#include "KvDbSurfaceImpl.h"
#include "KvError.h"
#include "KvGePlane.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiMapper.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

constexpr const KvChar* kClassName = u"AcDbSurface";
constexpr const KvChar* kPlaneClassName = u"AcDbPlaneSurface";
constexpr const KvChar* kNurbClassName = u"AcDbNurbSurface";
const KvString kSurfaceSubclass(kClassName);
const KvString kNurbSubclass(kNurbClassName);
KvRxClass* gClass = nullptr;
KvRxClass* gPlaneClass = nullptr;
KvRxClass* gNurbClass = nullptr;

// The first version whose NURBSURFACE records hold the NURBS surface's own values; older files
// cannot hold the class at all and get a SURFACE in its place.
constexpr KvDb::DwgVersion kNurbFieldsVersion = KvDb::DwgVersion(30);
constexpr const KvChar* kNurbData = u"AcadNurbSurfaceData";
constexpr const KvChar* kDecomposedType = u"AcadModlrDecomposedType";
constexpr const KvChar* kDecomposedChecksum = u"AcadModlrDecomposedChecksum";

class KvDbPlaneSurfaceImpl : public KvDbSurfaceImpl {};

class KvDbNurbSurfaceImpl : public KvDbSurfaceImpl {
 public:
  KvDbNurbSurfaceFields fields;
  KvDbNurbSurfaceRoundTrip roundTrip;

  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

KvDbSurfaceImpl* surfaceOf(const KvDbSurface* surface) { return KvDbSurfaceImpl::of(surface); }

KvDbNurbSurfaceImpl* nurbOf(const KvDbNurbSurface* surface) {
  return static_cast<KvDbNurbSurfaceImpl*>(KvDbEntityImpl::of(surface));
}

// The surface part of one surface (entity fields, solid-model data, isolines) given to another
// through an in-memory record that keeps references as ids, so that no field is forgotten.
void copySurfacePart(const KvDbSurface& from, KvDbSurface& to) {
  KvStaticRxObject<KvDbRefilingFiler> filer;
  from.KvDbSurface::writeDwgFields(filer);
  filer.seek(0, KvDb::kSeekFromStart);
  to.KvDbSurface::readDwgFields(filer);
}

}  // namespace

KvDbSurfaceImpl* KvDbSurfaceImpl::of(const KvDbSurface* surface) {
  return static_cast<KvDbSurfaceImpl*>(KvDbEntityImpl::of(surface));
}

void KvDbSurfaceImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                       KvDb::DwgVersion version) {
  KvDbModelerGeometryImpl::upgradeAfterLoad(self, format, version);
  // Only a plain SURFACE stood for a NURBS surface; a NURBS surface keeps the record it came
  // with and is not made again.
  if (!gNurbClass || self->dynamicClass() != gClass || id_.isNull() ||
      self->extensionDictionaryId().isNull())
    return;
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(self, KvString(kvdbSurfaceRoundTripKey), false);
  if (!record) return;
  KvResBufPtr item = record->dataChain(database_);
  if (!item || item->groupCode() != 102 || item->stringValue() != KvString(kNurbData)) return;
  KvDbNurbSurfaceRoundTrip found;
  int32_t decompositionType = 0;
  for (item = item->nextInChain(); item; item = item->nextInChain()) {
    switch (item->groupCode()) {
      case 1:
        found.checksumText = item->stringValue();
        break;
      case 90:
        // The first 90 holds the byte count; the type follows its marker.
        if (found.decompositionMarker) decompositionType = item->intValue();
        break;
      case 102: {
        const KvString marker = item->stringValue();
        if (marker == KvString(kDecomposedType)) found.decompositionMarker = true;
        if (marker == KvString(kDecomposedChecksum)) found.checksumMarker = true;
        break;
      }
      case 310:
        found.bytes.appendArray(item->byteArrayValue());
        break;
      default:
        break;
    }
  }
  if (!found.decompositionMarker || decompositionType != 1) return;
  self->requireOpenForWrite(false, true);
  // Always a new object, so the take-over never meets one already in a drawing; made below the
  // version of the NURBS values, which therefore stay zero.
  const KvSmartPtr<KvDbNurbSurface> nurbs = KvDbNurbSurface::createInstance();
  copySurfacePart(*static_cast<KvDbSurface*>(self), *nurbs);
  // The extended data and the extension dictionary (with the record) go along: the NURBS
  // surface is the same object of the drawing.
  self->passIdentityTo(nurbs.get(), true, true);
  nurbOf(nurbs.get())->roundTrip = std::move(found);
}

namespace {

void KvDbNurbSurfaceImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                           KvDb::DwgVersion version) {
  if (version >= kNurbFieldsVersion || id_.isNull() || !gClass) {
    KvDbSurfaceImpl::downgradeForSave(self, format, version);
    return;
  }
  // Once per save, like every conversion.
  if (KvDbStub* stub = id_.stub())
    if (stub->hasFlag(KvDbStubFlags::kConvertedForSave)) return;
  // The data go over as they are, with the isolines, instead of through a modeller write that
  // could fail or re-encode them: data no modeller here reads must still reach the file.
  const KvSmartPtr<KvDbSurface> plain = KvDbSurface::createInstance();
  copySurfacePart(*static_cast<KvDbSurface*>(self), *plain);
  KvResBufPtr head, tail;
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, kNurbData));
  tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, roundTrip.bytes.length()));
  KvResBufPtr bytes = KvResBuf::create(310);
  bytes->storeByteArray(roundTrip.bytes);
  tail = kvdbAppendItem(head, tail, bytes);
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, kDecomposedType));
  tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, 1));
  if (!roundTrip.checksumText.isEmpty()) {
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, kDecomposedChecksum));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(1, roundTrip.checksumText));
  }
  if (const KvSmartPtr<KvDbXrecord> record =
          kvdbExtensionRecord(self, KvString(kvdbSurfaceRoundTripKey), true))
    record->storeResBufChain(head.get(), database_);
  self->passIdentityTo(plain.get(), true, true);
  KvDbObjectImpl::of(plain.get())->downgradeForSave(plain.get(), format, version);
}

}  // namespace

KvRxClass* KvDbSurface::staticClass() { return gClass; }

void KvDbSurface::registerClass() {
  kvdbRegisterEntitiesClass(gClass, kClassName, KvDbEntity::staticClass(),
                            &KvDbSurface::pseudoConstructor);
}

void KvDbSurface::unregisterClass() { kvrxUnregisterClassFrom(gClass); }
KvRxClass* KvDbSurface::dynamicClass() const { return gClass; }

KvRxObject* KvDbSurface::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbSurface::pseudoConstructor() { return KvRxObjectPtr(new KvDbSurface(), kvAdopt); }

KvSmartPtr<KvDbSurface> KvDbSurface::createInstance() {
  // A surface made before the entities module registered its class would have no class to
  // file, cast or clone it by.
  if (!gClass) throw KvError(eNotInitializedYet);
  return KvSmartPtr<KvDbSurface>(new KvDbSurface(), kvAdopt);
}

KvDbSurface::KvDbSurface() : KvDbEntity(new KvDbSurfaceImpl()) {}

KvDbSurface::KvDbSurface(DerivedKind) : KvDbEntity(new KvDbPlaneSurfaceImpl()) {}

KvDbSurface::KvDbSurface(KvDbEntityImpl* impl) : KvDbEntity(impl) {}

uint16_t KvDbSurface::fetchUIsolines() const {
  requireOpenForRead();
  return uint16_t(surfaceOf(this)->uIsolines);
}

uint16_t KvDbSurface::fetchVIsolines() const {
  requireOpenForRead();
  return uint16_t(surfaceOf(this)->vIsolines);
}

void KvDbSurface::putUIsolines(uint16_t count) {
  requireOpenForWrite();
  KvDbSurfaceImpl* impl = surfaceOf(this);
  impl->noteModification();
  impl->invalidateCachedData();
  impl->uIsolines = count;
}

void KvDbSurface::putVIsolines(uint16_t count) {
  requireOpenForWrite();
  KvDbSurfaceImpl* impl = surfaceOf(this);
  impl->noteModification();
  impl->invalidateCachedData();
  impl->vIsolines = count;
}

KvResult KvDbSurface::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  const KvResult result = surfaceOf(this)->applyTransform(matrix);
  if (result == eOk) transformXData(matrix);
  return result;
}

void KvDbSurface::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbSurfaceImpl* impl = surfaceOf(this);
  impl->writeDwgModelerData(filer, *this);
  filer.writeInt16(int16_t(uint16_t(impl->uIsolines)));
  filer.writeInt16(int16_t(uint16_t(impl->vIsolines)));
}

void KvDbSurface::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbSurfaceImpl* impl = surfaceOf(this);
  impl->readDwgModelerData(filer, *this);
  impl->uIsolines = uint16_t(filer.readInt16());
  impl->vIsolines = uint16_t(filer.readInt16());
}

void KvDbSurface::writeDxf(KvDbDxfFiler& filer) const {
  if (kvdbLeftOutOfRelease12(*this, filer)) return;
  KvDbEntity::writeDxf(filer);
}

void KvDbSurface::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbSurfaceImpl* impl = surfaceOf(this);
  impl->writeDxfModelerData(filer, *this);
  filer.writeSubclassMarker(kSurfaceSubclass);
  filer.writeInt16(71, int16_t(uint16_t(impl->uIsolines)));
  filer.writeInt16(72, int16_t(uint16_t(impl->vIsolines)));
}

KvResult KvDbSurface::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  KvDbSurfaceImpl* impl = surfaceOf(this);
  const KvResult data = impl->readDxfModelerData(filer, *this);
  if (data != eOk) return data;
  if (!filer.atSubclassMarker(kSurfaceSubclass)) return eOk;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    if (code == 71)
      impl->uIsolines = uint16_t(filer.readInt16());
    else if (code == 72)
      impl->vIsolines = uint16_t(filer.readInt16());
  }
  return eOk;
}

KvRxClass* KvDbPlaneSurface::staticClass() { return gPlaneClass; }

void KvDbPlaneSurface::registerClass() {
  kvdbRegisterEntitiesClass(gPlaneClass, kPlaneClassName, KvDbSurface::staticClass(),
                            &KvDbPlaneSurface::pseudoConstructor);
}

void KvDbPlaneSurface::unregisterClass() { kvrxUnregisterClassFrom(gPlaneClass); }
KvRxClass* KvDbPlaneSurface::dynamicClass() const { return gPlaneClass; }

KvRxObject* KvDbPlaneSurface::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gPlaneClass)) return own;
  return KvDbSurface::extensionFor(requested);
}

KvRxObjectPtr KvDbPlaneSurface::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbPlaneSurface(), kvAdopt);
}

KvSmartPtr<KvDbPlaneSurface> KvDbPlaneSurface::createInstance() {
  if (!gPlaneClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gPlaneClass->newInstance();
  KvSmartPtr<KvDbPlaneSurface> surface = query(made.get());
  if (!surface) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, gPlaneClass);
  return surface;
}

KvDbPlaneSurface::KvDbPlaneSurface() : KvDbSurface(DerivedKind()) {}

KvResult KvDbPlaneSurface::createFromRegion(const KvDbEntity* region) {
  if (!region) return eNullObjectPointer;
  const std::vector<uint8_t> data = kvdbModelerDataOf(*region);
  if (data.empty()) return eEmptyAcisFile;
  requireOpenForWrite();
  kvdbSetModelerData(*this, data);
  return eOk;
}

KvResult KvDbPlaneSurface::fetchPlane(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  planarity = 1;
  return surfaceOf(this)->getPlane(plane);
}

KvResult KvDbPlaneSurface::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  const std::vector<uint8_t> data = kvdbModelerDataOf(*this);
  if (data.empty()) return eEmptyAcisFile;
  const KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
  // The region takes the surface's layer, colour and the rest, as every exploded piece does.
  region->copyPropertiesFrom(this);
  kvdbSetModelerData(*region, data);
  pieces.pushBack(KvDbObjectPtr(region.get()));
  return eOk;
}

// --- the NURBS surface --------------------------------------------------------------------------

bool KvDbNurbSurfaceFields::operator==(const KvDbNurbSurfaceFields& o) const {
  for (int i = 0; i < 4; ++i)
    if (vectors[i].x != o.vectors[i].x || vectors[i].y != o.vectors[i].y ||
        vectors[i].z != o.vectors[i].z)
      return false;
  return valueA == o.valueA && flagA == o.flagA;
}

KvRxClass* KvDbNurbSurface::staticClass() { return gNurbClass; }

void KvDbNurbSurface::registerClass() {
  kvdbRegisterEntitiesClass(gNurbClass, kNurbClassName, KvDbSurface::staticClass(),
                            &KvDbNurbSurface::pseudoConstructor);
}

void KvDbNurbSurface::unregisterClass() { kvrxUnregisterClassFrom(gNurbClass); }
KvRxClass* KvDbNurbSurface::dynamicClass() const { return gNurbClass; }

KvRxObject* KvDbNurbSurface::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gNurbClass)) return own;
  return KvDbSurface::extensionFor(requested);
}

KvRxObjectPtr KvDbNurbSurface::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbNurbSurface(), kvAdopt);
}

KvSmartPtr<KvDbNurbSurface> KvDbNurbSurface::createInstance() {
  if (!gNurbClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gNurbClass->newInstance();
  KvSmartPtr<KvDbNurbSurface> surface = query(made.get());
  if (!surface) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, gNurbClass);
  return surface;
}

KvDbNurbSurface::KvDbNurbSurface() : KvDbSurface(new KvDbNurbSurfaceImpl()) {}

KvDbNurbSurfaceFields KvDbNurbSurface::fetchNurbFields() const {
  requireOpenForRead();
  return nurbOf(this)->fields;
}

void KvDbNurbSurface::putNurbFields(const KvDbNurbSurfaceFields& fields) {
  requireOpenForWrite();
  nurbOf(this)->fields = fields;
}

KvDbNurbSurfaceRoundTrip KvDbNurbSurface::fetchRoundTrip() const {
  requireOpenForRead();
  return nurbOf(this)->roundTrip;
}

// --- the NURBS requests ----------------------------------------------------------------------

namespace {

template <typename Call>
KvResult nurbQuery(const KvDbNurbSurface& surface, Call call) {
  surface.requireOpenForRead();
  const KvModelerGeometryPtr m = nurbOf(&surface)->modeler();
  if (!m) return eGeneralModelingFailure;
  return call(*m);
}

template <typename Call>
KvResult nurbEdit(KvDbNurbSurface& surface, Call call) {
  surface.requireOpenForWrite();
  KvDbNurbSurfaceImpl* impl = nurbOf(&surface);
  const KvModelerGeometryPtr m = impl->modeler();
  if (!m) return eGeneralModelingFailure;
  impl->invalidateCachedData();
  return impl->finishModification(call(*m));
}

}  // namespace

#define KV_NURB_QUERY(call) return nurbQuery(*this, [&](KvModelerGeometry& m) { return m.call; })
#define KV_NURB_EDIT(call) return nurbEdit(*this, [&](KvModelerGeometry& m) { return m.call; })

KvResult KvDbNurbSurface::getNurbSurfaceData(int32_t& degreeU, int32_t& degreeV,
                                             uint8_t& rational, int32_t& countU, int32_t& countV,
                                             KvArray<KvGePoint3d>& controlPoints,
                                             KvArray<double>& weights, KvGeKnotSequence& knotsU,
                                             KvGeKnotSequence& knotsV) const {
  KV_NURB_QUERY(getNurbSurfaceData(degreeU, degreeV, rational, countU, countV, controlPoints,
                                   weights, knotsU, knotsV));
}

KvResult KvDbNurbSurface::setNurbSurfaceData(int32_t degreeU, int32_t degreeV, uint8_t rational,
                                             int32_t countU, int32_t countV,
                                             const KvArray<KvGePoint3d>& controlPoints,
                                             const KvArray<double>& weights,
                                             const KvGeKnotSequence& knotsU,
                                             const KvGeKnotSequence& knotsV) {
  requireOpenForWrite();
  KvDbNurbSurfaceImpl* impl = nurbOf(this);
  // The one edit that gives an empty surface its modeller: it defines the whole body.
  const KvModelerGeometryPtr m = impl->getModeler(0, false);
  if (!m) return eGeneralModelingFailure;
  impl->invalidateCachedData();
  return impl->finishModification(m->setNurbSurfaceData(degreeU, degreeV, rational, countU, countV,
                                                        controlPoints, weights, knotsU, knotsV));
}

KvResult KvDbNurbSurface::numControlPointsInU(int32_t& count) const {
  KV_NURB_QUERY(numControlPointsInU(count));
}
KvResult KvDbNurbSurface::numControlPointsInV(int32_t& count) const {
  KV_NURB_QUERY(numControlPointsInV(count));
}
KvResult KvDbNurbSurface::numKnotsInU(int32_t& count) const { KV_NURB_QUERY(numKnotsInU(count)); }
KvResult KvDbNurbSurface::numKnotsInV(int32_t& count) const { KV_NURB_QUERY(numKnotsInV(count)); }
KvResult KvDbNurbSurface::getKnotsInU(KvGeKnotSequence& knots) const {
  KV_NURB_QUERY(getKnotsInU(knots));
}
KvResult KvDbNurbSurface::getKnotsInV(KvGeKnotSequence& knots) const {
  KV_NURB_QUERY(getKnotsInV(knots));
}
KvResult KvDbNurbSurface::degreeInU(int32_t& degree) const { KV_NURB_QUERY(degreeInU(degree)); }
KvResult KvDbNurbSurface::degreeInV(int32_t& degree) const { KV_NURB_QUERY(degreeInV(degree)); }
KvResult KvDbNurbSurface::isClosedInU(uint8_t& flag) const { KV_NURB_QUERY(isClosedInU(flag)); }
KvResult KvDbNurbSurface::isClosedInV(uint8_t& flag) const { KV_NURB_QUERY(isClosedInV(flag)); }
KvResult KvDbNurbSurface::isPeriodicInU(uint8_t& flag) const {
  KV_NURB_QUERY(isPeriodicInU(flag));
}
KvResult KvDbNurbSurface::isPeriodicInV(uint8_t& flag) const {
  KV_NURB_QUERY(isPeriodicInV(flag));
}
KvResult KvDbNurbSurface::periodInU(double& period) const { KV_NURB_QUERY(periodInU(period)); }
KvResult KvDbNurbSurface::periodInV(double& period) const { KV_NURB_QUERY(periodInV(period)); }
KvResult KvDbNurbSurface::unprovidedOperationAL(double value1, double value2, void* value3,
                                                void* value4, void* value5) const {
  KV_NURB_QUERY(unprovidedOperationAL(value1, value2, value3, value4, value5));
}
KvResult KvDbNurbSurface::unprovidedOperationAM(double value1, double value2, void* value3,
                                                void* value4, void* value5, void* value6,
                                                void* value7, void* value8) const {
  KV_NURB_QUERY(
      unprovidedOperationAM(value1, value2, value3, value4, value5, value6, value7, value8));
}
KvResult KvDbNurbSurface::unprovidedOperationAN(double value1, double value2, void* value3,
                                                void* value4, void* value5) const {
  KV_NURB_QUERY(unprovidedOperationAN(value1, value2, value3, value4, value5));
}
KvResult KvDbNurbSurface::unprovidedOperationAO(double value1, double value2,
                                                void* value3) const {
  KV_NURB_QUERY(unprovidedOperationAO(value1, value2, value3));
}
KvResult KvDbNurbSurface::isClosedInUVariant(uint8_t& flag) const {
  KV_NURB_QUERY(isClosedInUVariant(flag));
}
KvResult KvDbNurbSurface::unprovidedOperationAP(void* value1, void* value2, void* value3) const {
  KV_NURB_QUERY(unprovidedOperationAP(value1, value2, value3));
}
KvResult KvDbNurbSurface::unprovidedOperationAQ(void* value1, void* value2) const {
  KV_NURB_QUERY(unprovidedOperationAQ(value1, value2));
}
KvResult KvDbNurbSurface::unprovidedOperationAR(double value1, double value2,
                                                void* value3) const {
  KV_NURB_QUERY(unprovidedOperationAR(value1, value2, value3));
}
KvResult KvDbNurbSurface::unprovidedOperationAS(void* value1) const {
  KV_NURB_QUERY(unprovidedOperationAS(value1));
}
KvResult KvDbNurbSurface::unprovidedOperationAT(void* value1) const {
  KV_NURB_QUERY(unprovidedOperationAT(value1));
}
KvResult KvDbNurbSurface::unprovidedOperationAU(double value1, void* value2) const {
  KV_NURB_QUERY(unprovidedOperationAU(value1, value2));
}
KvResult KvDbNurbSurface::unprovidedOperationAV(double value1, void* value2) const {
  KV_NURB_QUERY(unprovidedOperationAV(value1, value2));
}
KvResult KvDbNurbSurface::unprovidedOperationAW(double value1, void* value2) {
  KV_NURB_EDIT(unprovidedOperationAW(value1, value2));
}
KvResult KvDbNurbSurface::unprovidedOperationAX(double value1, void* value2, void* value3) {
  KV_NURB_EDIT(unprovidedOperationAX(value1, value2, value3));
}
KvResult KvDbNurbSurface::unprovidedOperationAY(double value1, void* value2, void* value3) {
  KV_NURB_EDIT(unprovidedOperationAY(value1, value2, value3));
}
KvResult KvDbNurbSurface::unprovidedOperationAZ(void* value1) {
  KV_NURB_EDIT(unprovidedOperationAZ(value1));
}
KvResult KvDbNurbSurface::unprovidedOperationBA(void* value1) {
  KV_NURB_EDIT(unprovidedOperationBA(value1));
}
KvResult KvDbNurbSurface::unprovidedOperationBB(void* value1, void* value2, void* value3,
                                                void* value4, void* value5) {
  KV_NURB_EDIT(unprovidedOperationBB(value1, value2, value3, value4, value5));
}
KvResult KvDbNurbSurface::unprovidedOperationBC(double value1, double value2, void* value3,
                                                void* value4, void* value5) {
  KV_NURB_EDIT(unprovidedOperationBC(value1, value2, value3, value4, value5));
}
KvResult KvDbNurbSurface::unprovidedOperationBD(void* value1, void* value2, void* value3) const {
  KV_NURB_QUERY(unprovidedOperationBD(value1, value2, value3));
}
KvResult KvDbNurbSurface::getControlPoints(int32_t& countU, int32_t& countV,
                                           KvArray<KvGePoint3d>& controlPoints) const {
  KV_NURB_QUERY(getControlPoints(countU, countV, controlPoints));
}
KvResult KvDbNurbSurface::unprovidedOperationBE(void* value1, void* value2, void* value3) {
  KV_NURB_EDIT(unprovidedOperationBE(value1, value2, value3));
}
KvResult KvDbNurbSurface::getControlPointAt(int32_t indexU, int32_t indexV, KvGePoint3d& point,
                                            double& weight, uint8_t& flag) const {
  KV_NURB_QUERY(getControlPointAt(indexU, indexV, point, weight, flag));
}
KvResult KvDbNurbSurface::unprovidedOperationBF(void* value1, void* value2, void* value3,
                                                double value4) {
  KV_NURB_EDIT(unprovidedOperationBF(value1, value2, value3, value4));
}

#undef KV_NURB_QUERY
#undef KV_NURB_EDIT

void KvDbNurbSurface::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSurface::writeDwgFields(filer);
  if (filer.dwgVersion() < kNurbFieldsVersion) return;
  const KvDbNurbSurfaceFields& f = nurbOf(this)->fields;
  filer.writeInt16(f.valueA);
  filer.writeBool(f.flagA);
  for (const KvGeVector3d& v : f.vectors) filer.writeVector3d(v);
}

void KvDbNurbSurface::readDwgFields(KvDbDwgFiler& filer) {
  KvDbSurface::readDwgFields(filer);
  KvDbNurbSurfaceFields f;
  if (filer.dwgVersion() >= kNurbFieldsVersion) {
    f.valueA = filer.readInt16();
    f.flagA = filer.readBool();
    for (KvGeVector3d& v : f.vectors) v = filer.readVector3d();
  }
  nurbOf(this)->fields = f;
}

void KvDbNurbSurface::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSurface::writeDxfFields(filer);
  filer.writeSubclassMarker(kNurbSubclass);
  if (filer.dwgVersion() < kNurbFieldsVersion) return;
  const KvDbNurbSurfaceFields& f = nurbOf(this)->fields;
  filer.writeInt16(170, f.valueA);
  filer.writeBool(290, f.flagA);
  for (int i = 0; i < 4; ++i) filer.writeVector3d(10 + i, f.vectors[i]);
}

KvResult KvDbNurbSurface::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbSurface::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(kNurbSubclass)) return eOk;
  KvDbNurbSurfaceFields f;
  if (filer.dwgVersion() >= kNurbFieldsVersion) {
    while (!filer.atSubclassDataEnd()) {
      const int code = filer.nextGroupCode();
      if (code >= 10 && code <= 13)
        filer.readVector3d(f.vectors[code - 10]);
      else if (code == 170)
        f.valueA = filer.readInt16();
      else if (code == 290)
        f.flagA = filer.readBool();
    }
  }
  nurbOf(this)->fields = f;
  return eOk;
}

// --- the modeller requests and booleans of surfaces ---------------------------------------------

namespace {

constexpr int32_t kSurfaceKind = 4;
constexpr int32_t kSolidKind = 2;
constexpr int32_t kRegionKind = 3;
constexpr int32_t kFaceType = 1;
constexpr int32_t kEdgeType = 2;

// The plain and the plane surface take a boolean's result themselves; every other surface class
// has fields of its own the result would contradict.
bool isSpecialKind(const KvDbSurface& surface) {
  const KvRxClass* c = surface.dynamicClass();
  return c != KvDbSurface::staticClass() && c != KvDbPlaneSurface::staticClass();
}

bool isSpecialSurfaceCase(const KvDbSurface& self, const KvDbSurface& other) {
  if (self.dynamicClass() == KvDbSurface::staticClass()) return false;
  if (self.dynamicClass() != KvDbPlaneSurface::staticClass() ||
      other.dynamicClass() != KvDbPlaneSurface::staticClass())
    return true;
  KvGePlane mine, theirs;
  if (surfaceOf(&self)->getPlane(mine) != eOk || surfaceOf(&other)->getPlane(theirs) != eOk)
    return true;
  return !mine.isCoplanarTo(theirs);
}

KvResult surfaceBoolean(KvDbSurface& self, int32_t operation, const KvDbSurface* other,
                        KvSmartPtr<KvDbSurface>* made, KvArray<KvDbEntityPtr>* pieces) {
  if (!other) return eInvalidInput;
  self.requireOpenForWrite();
  other->requireOpenForRead();
  const bool special = isSpecialSurfaceCase(self, *other);
  const int32_t otherKind = kSurfaceKind;
  KvModelerGeometryPtr result;
  KvDbSurfaceImpl* impl = surfaceOf(&self);
  const KvResult answer =
      impl->combineIntoNew(operation, surfaceOf(other), kSurfaceKind, otherKind, result, nullptr);
  if (answer != eOk || !result) return answer;
  if (!special) {
    impl->resetEntityAttributes(&self);
    impl->attachModeler(result);
    return eOk;
  }
  const KvSmartPtr<KvDbSurface> plain = KvDbSurface::createInstance();
  surfaceOf(plain.get())->attachModeler(result);
  if (made) *made = plain;
  if (pieces) pieces->append(KvDbEntityPtr(plain.get()));
  return eOk;
}

}  // namespace

KvResult KvDbSurface::readAcisData(KvStreamBuf* stream, int32_t* word) {
  return kvdbModelerReadAcisData(*this, stream, word);
}

KvResult KvDbSurface::writeAcisData(KvStreamBuf* stream, int32_t version) const {
  return kvdbWriteAcisData(*this, stream, version);
}

bool KvDbSurface::isEmpty() const { return kvdbModelerIsEmpty(*this); }

KvModelerGeometry* KvDbSurface::modelerGeometry() const { return kvdbModelerGeometryHeld(*this); }

KvResult KvDbSurface::setModelerGeometry(const KvModelerGeometryPtr& modeler) {
  return kvdbModelerSetGeometry(*this, modeler);
}

KvResult KvDbSurface::fetchArea(double& area) const { return kvdbModelerFetchArea(*this, area); }

int32_t KvDbSurface::changeCount() const { return kvdbModelerChangeCount(*this); }

KvModelerTwoWords KvDbSurface::subentQueryA(int32_t value) const {
  requireOpenForRead();
  return surfaceOf(this)->unprovidedOperationAA(value);
}

int32_t KvDbSurface::subentQueryB(int32_t value) const {
  requireOpenForRead();
  return surfaceOf(this)->unprovidedOperationAB(value);
}

KvResult KvDbSurface::surfaceQueryA(int32_t value) const {
  requireOpenForRead();
  const KvModelerGeometryPtr m = surfaceOf(this)->modeler();
  return m ? m->unprovidedOperationR(value) : eInvalidInput;
}

KvResult KvDbSurface::surfaceQueryB(double value1, void* value2, void* value3) const {
  requireOpenForRead();
  const KvModelerGeometryPtr m = surfaceOf(this)->modeler();
  return m ? m->unprovidedOperationS(value1, value2, value3) : eInvalidInput;
}

KvResult KvDbSurface::surfaceQueryC(void* value1, void* value2) {
  requireOpenForRead();
  return surfaceOf(this)->unprovidedOperationAF(value1, value2);
}

KvResult KvDbSurface::surfaceEditA(const KvDbEntityPtr& entity) {
  requireOpenForWrite();
  return surfaceOf(this)->unprovidedOperationD(entity.get());
}

KvResult KvDbSurface::surfaceEditB(void* value1, void* value2, void* value3) {
  requireOpenForWrite();
  KvDbSurfaceImpl* impl = surfaceOf(this);
  const KvModelerGeometryPtr m = impl->modeler();
  if (!m) return eInvalidInput;
  int32_t special = isSpecialKind(*this) ? 1 : 0;
  impl->invalidateCachedData();
  return impl->finishModification(m->unprovidedOperationAG(value1, value2, value3, &special));
}

KvResult KvDbSurface::surfaceEditC(const KvDbEntityPtr& entity, void* value1, void* value2) {
  requireOpenForWrite();
  KvDbSurfaceImpl* impl = surfaceOf(this);
  const KvModelerGeometryPtr m = impl->modeler();
  if (!m) return eInvalidInput;
  int32_t special = isSpecialKind(*this) ? 1 : 0;
  impl->invalidateCachedData();
  return impl->finishModification(
      m->unprovidedOperationAH(KvRxObjectPtr(entity.get()), value1, value2, &special));
}

KvResult KvDbSurface::surfaceEditD(void* value1, void* value2, double value3, double value4) {
  requireOpenForWrite();
  return surfaceOf(this)->unprovidedOperationAD(value1, value2, value3, value4);
}

KvResult KvDbSurface::surfaceEditE() {
  requireOpenForWrite();
  return surfaceOf(this)->unprovidedOperationAE(nullptr, nullptr, nullptr, nullptr);
}

KvResult KvDbSurface::surfaceEditF(int32_t value) {
  requireOpenForWrite();
  KvDbSurfaceImpl* impl = surfaceOf(this);
  const KvModelerGeometryPtr m = impl->modeler();
  if (!m) return eInvalidInput;
  impl->invalidateCachedData();
  return impl->finishModification(m->unprovidedOperationAK(value));
}

KvResult KvDbSurface::setSubentColor(const KvDbSubentId& id, const KvCmColor& color) {
  requireOpenForWrite();
  if (id.type != kFaceType && id.type != kEdgeType) return eInvalidInput;
  return surfaceOf(this)->setSubentityColor(id, color);
}

KvResult KvDbSurface::subentColor(const KvDbSubentId& id, KvCmColor& color) const {
  requireOpenForRead();
  if (id.type != kFaceType && id.type != kEdgeType) return eInvalidInput;
  return surfaceOf(this)->getSubentityColor(id, color);
}

KvResult KvDbSurface::setSubentMaterial(const KvDbSubentId& id, const KvDbObjectId& material) {
  requireOpenForWrite();
  if (id.type != kFaceType) return eInvalidInput;
  return surfaceOf(this)->setSubentityMaterial(id, material);
}

KvResult KvDbSurface::subentMaterial(const KvDbSubentId& id, KvDbObjectId& material) const {
  requireOpenForRead();
  KvDbDatabase* database = surfaceOf(this)->database_;
  if (id.type != kFaceType || !database) return eInvalidInput;
  // The answer is a material of this drawing's dictionary: a drawing whose dictionary entry
  // names something else has no materials to answer with.
  // A drawing still without its named-objects dictionary (one being built) has no materials.
  if (const KvDbObjectId materials = database->namedObjectsDictionaryId().isNull()
                                         ? KvDbObjectId()
                                         : database->materialDictionaryId(false);
      !materials.isNull()) {
    const KvSmartPtr<KvDbObject> dictionary = materials.openOrThrow();
    if (!KvDbDictionary::castByBuiltinClass(dictionary.get()))
      kvrxThrowNotThatKindOfClass(dictionary->dynamicClass(), KvDbDictionary::staticClass());
  }
  uint64_t handle = 0;
  const KvResult result = surfaceOf(this)->getSubentityMaterial(id, handle);
  if (result != eOk) return result;
  material = database->getObjectIdByHandle(KvDbHandle(handle));
  return eOk;
}

KvResult KvDbSurface::setSubentMaterialMapper(const KvDbSubentId& id, const KvGiMapper& mapper) {
  requireOpenForWrite();
  if (id.type != kFaceType) return eInvalidInput;
  return surfaceOf(this)->setSubentityMaterialMapper(
      id, mapper.transform, uint8_t(mapper.projection), uint8_t(mapper.uTiling),
      uint8_t(mapper.autoTransform));
}

KvResult KvDbSurface::subentMaterialMapper(const KvDbSubentId& id, KvGiMapper& mapper) const {
  requireOpenForRead();
  if (id.type != kFaceType) return eInvalidInput;
  KvGeMatrix3d transform;
  uint8_t projection = 0, tiling = 0, autoTransform = 0;
  const KvResult result =
      surfaceOf(this)->getSubentityMaterialMapper(id, transform, projection, tiling, autoTransform);
  if (result != eOk) return result;
  mapper.transform = transform;
  mapper.projection = projection;
  mapper.uTiling = mapper.vTiling = tiling;
  mapper.autoTransform = autoTransform;
  return eOk;
}

KvResult KvDbSurface::uniteWith(const KvDbSurface* other, KvSmartPtr<KvDbSurface>& made) {
  return surfaceBoolean(*this, 0, other, &made, nullptr);
}

KvResult KvDbSurface::subtract(const KvDbSurface* other, KvSmartPtr<KvDbSurface>& made) {
  return surfaceBoolean(*this, 2, other, &made, nullptr);
}

KvResult KvDbSurface::intersectWith(const KvDbSurface* other, KvArray<KvDbEntityPtr>& made) {
  return surfaceBoolean(*this, 1, other, nullptr, &made);
}

KvResult KvDbSurface::intersectWithEntity(const KvDbEntity* other, KvArray<KvDbEntityPtr>& made) {
  if (!other) return eInvalidInput;
  requireOpenForRead();
  int32_t otherKind = 0;
  if (other->isKindOf(KvDbSurface::staticClass()))
    otherKind = kSurfaceKind;
  else if (other->isKindOf(KvDb3dSolid::staticClass()))
    otherKind = kSolidKind;
  else if (other->isKindOf(KvDbRegion::staticClass()))
    otherKind = kRegionKind;
  else if (other->isKindOf(KvDbBody::staticClass())) {
    const KvModelerGeometryPtr m = KvDbModelerGeometryImpl::of(other)->modeler();
    otherKind = m ? m->getBodyKind() : 0;
  } else {
    return eNotApplicable;
  }
  other->requireOpenForRead();
  KvModelerGeometryPtr result;
  const KvResult answer = surfaceOf(this)->combineIntoNew(1, KvDbModelerGeometryImpl::of(other),
                                                          kSurfaceKind, otherKind, result, nullptr);
  if (answer != eOk || !result) return answer;
  const KvSmartPtr<KvDbSurface> plain = KvDbSurface::createInstance();
  surfaceOf(plain.get())->attachModeler(result);
  made.append(KvDbEntityPtr(plain.get()));
  return eOk;
}

bool KvDbSurface::drawsBodyForProxyGraphics(const KvDbDatabase* drawDatabase,
                                            KvDb::DwgVersion version) const {
  requireOpenForRead();
  const KvRxClass* own = dynamicClass();
  return !drawDatabase || drawDatabase->fetchPROXYGRAPHICS() != 1 || !own ||
         int32_t(version) < int32_t(own->classVersion());
}

// The property copy from another surface stays the entity's own (KvDbEntity::copyPropertiesFrom):
// no modeller operation takes another modeller's properties, so nothing is handed on to it.
void KvDbSurface::assignFrom(const KvRxObject* other) {
  const KvDbSurface* source = dynamic_cast<const KvDbSurface*>(other);
  if (!source || source->dynamicClass() == dynamicClass()) {
    KvDbObject::assignFrom(other);
    return;
  }
  KvDbObjectImpl* target = KvDbObjectImpl::of(this);
  if (KvDbDatabase* database = KvDbObjectImpl::of(source)->database_) {
    if (!target->database_)
      target->database_ = database;
    else if (target->database_ != database)
      kvThrowError(eWrongDatabase);
  }
  requireOpenForWrite();
  source->requireOpenForRead();
  // The common fields carry the other's reactor list; the copy keeps its own reactors.
  const KvArray<KvDbObjectId> reactors = target->persistentReactors();
  copySurfacePart(*source, *this);
  if (!reactors.isEmpty() || !target->persistentReactors().isEmpty())
    target->persistentReactorsToChange() = reactors;
  if (const KvResBufPtr xdata = source->xDataFor()) setXData(xdata.get());
  kvdbNotifyCopied(*source, *this);
}

uint32_t KvDbSurface::applyTraitsDefault(KvGiDrawableTraits* traits) const {
  return kvdbModelerApplyTraits(KvDbEntity::applyTraitsDefault(traits), traits);
}

void KvDbSurface::beforeClose() {
  KvDbEntity::beforeClose();
  kvdbModelerCloseHook(*this);
}

KvResult KvDbSurface::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  return kvdbModelerExplode(*this, pieces);
}

KvResult KvDbSurface::subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d&,
                                                 const KvGeMatrix3d&,
                                                 KvArray<KvDbFullSubentPath>& paths,
                                                 const KvArray<KvDbObjectId>*) const {
  return kvdbModelerSubentPathsAtMarker(*this, type, marker, paths);
}

KvResult KvDbSurface::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                 KvArray<intptr_t>& markers) const {
  return kvdbModelerMarkersAtSubentPath(*this, path, markers);
}

KvDbEntityPtr KvDbSurface::subentObjectDefault(const KvDbFullSubentPath& path) const {
  return kvdbModelerEntityOfSubentity(*this, path);
}

bool KvDbSurface::drawWorldDefault(KvGiWorldDraw* worldDraw) const {
  return kvdbModelerDrawWorld(*this, worldDraw, 0x1);
}

bool KvDbSurface::drawForProxyGraphics(KvGiWorldDraw* worldDraw, KvDb::DwgVersion version) const {
  const KvGiContext* context = worldDraw ? worldDraw->drawContext() : nullptr;
  if (!drawsBodyForProxyGraphics(context ? context->database() : nullptr, version)) return true;
  kvdbModelerDrawForOlderVersion(*this, worldDraw, int32_t(version), 0x1);
  return true;
}

void KvDbSurface::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  kvdbModelerDrawViewport(*this, viewportDraw, 0x1);
}

void KvDbSurface::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const {
  KvDbEntity::replacementForSave(version, maintenanceRelease, replacement, replacementId,
                                 keepData);
  kvdbRelease12ReplacementForSave(*this, version, replacement, keepData);
}

void KvDbSurface::attachBrep(KvBrBrep& brep) const { kvdbAttachBrepOf(*this, brep); }
