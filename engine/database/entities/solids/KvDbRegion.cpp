#include "KvDbRegion.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbModelerGeometry.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvGePlane.h"
#include "KvGiCommonDraw.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"
#include "KvModelerGeometryOnDemand.h"

namespace {

class KvDbRegionImpl : public KvDbModelerGeometryImpl {
 public:
  KvResult areaProperties(const KvGePoint3d& origin, const KvGeVector3d& xAxis,
                          const KvGeVector3d& yAxis, double& perimeter, double& area,
                          KvGePoint2d& centroid, double momentsOfInertia[2],
                          double& productOfInertia, double principalMoments[2],
                          KvGeVector2d principalAxes[2], double radiiOfGyration[2],
                          KvGePoint2d& extentsLow, KvGePoint2d& extentsHigh) {
    if (!modeler()) {
      perimeter = area = productOfInertia = 0.0;
      centroid = extentsLow = extentsHigh = KvGePoint2d(0, 0);
      for (int i = 0; i < 2; ++i)
        momentsOfInertia[i] = principalMoments[i] = radiiOfGyration[i] = 0.0;
      principalAxes[0] = KvGeVector2d(1, 0);
      principalAxes[1] = KvGeVector2d(0, 1);
      return eOk;
    }
    const KvModelerGeometryPtr m = getModeler();
    if (!m) return eOk;
    return m->unprovidedOperationC(&origin, &xAxis, &yAxis, &perimeter, &area, &centroid,
                                   momentsOfInertia, &productOfInertia, principalMoments,
                                   principalAxes, radiiOfGyration, &extentsLow, &extentsHigh);
  }

  // The two intersection forms hand their arguments on as they come.
  KvResult intersectWith(const KvDbEntity* other, int32_t type, const KvGePlane& plane,
                         KvArray<KvGePoint3d>& points, intptr_t thisMarker, intptr_t otherMarker) {
    if (!modeler()) return eOk;
    const KvModelerGeometryPtr m = getModeler();
    if (!m) return eOk;
    return m->unprovidedOperationT(const_cast<KvDbEntity*>(other), &type,
                                   const_cast<KvGePlane*>(&plane), &points, &thisMarker,
                                   &otherMarker);
  }
  KvResult intersectWith(const KvDbEntity* other, int32_t type, KvArray<KvGePoint3d>& points,
                         intptr_t thisMarker, intptr_t otherMarker) {
    if (!modeler()) return eOk;
    const KvModelerGeometryPtr m = getModeler();
    if (!m) return eOk;
    return m->unprovidedOperationU(const_cast<KvDbEntity*>(other), &type, &points, &thisMarker,
                                   &otherMarker);
  }
};

KvDbRegionImpl* regionOf(const KvDbRegion* region) {
  return static_cast<KvDbRegionImpl*>(KvDbEntityImpl::of(region));
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbRegion, KvDbBuiltinType::kRegion, KvDbEntity)

KvDbRegion::KvDbRegion() : KvDbEntity(new KvDbRegionImpl()) {}

KvResult KvDbRegion::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  const KvResult result = KvDbModelerGeometryImpl::of(this)->applyTransform(matrix);
  if (result == eOk) transformXData(matrix);
  return result;
}

void KvDbRegion::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  KvDbModelerGeometryImpl::of(this)->writeDwgModelerData(filer, *this);
}

void KvDbRegion::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbModelerGeometryImpl::of(this)->readDwgModelerData(filer, *this);
}

void KvDbRegion::writeDxf(KvDbDxfFiler& filer) const {
  if (kvdbLeftOutOfRelease12(*this, filer)) return;
  KvDbEntity::writeDxf(filer);
}

void KvDbRegion::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  KvDbModelerGeometryImpl::of(this)->writeDxfModelerData(filer, *this);
}

KvResult KvDbRegion::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  return KvDbModelerGeometryImpl::of(this)->readDxfModelerData(filer, *this);
}

KvResult KvDbRegion::createFromCurves(const KvArray<KvDbEntity*>& curves,
                                      KvArray<KvDbObjectPtr>& regions) {
  if (curves.isEmpty()) return eInvalidInput;
  for (const KvDbEntity* curve : curves)
    if (!curve) return eInvalidInput;
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  if (!creator) return eNoInterface;
  std::vector<KvModelerGeometryPtr> built;
  const KvResult result = creator->createRegionsFromCurves(curves, built);
  if (result != eOk) return result;
  for (const KvModelerGeometryPtr& modeler : built) {
    const KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
    KvDbModelerGeometryImpl::of(region.get())->attachModeler(modeler);
    regions.pushBack(KvDbObjectPtr(region.get()));
  }
  return eOk;
}

KvResult KvDbRegion::applyBoolean(int32_t operation, KvDbRegion* other) {
  if (!other) return eInvalidInput;
  requireOpenForWrite();
  other->requireOpenForWrite();
  const KvResult result = regionOf(this)->combineRegionWith(this, operation, regionOf(other));
  // Its area has gone into this region.
  if (result == eOk && other != this) regionOf(other)->attachModeler(nullptr);
  return result;
}

KvResult KvDbRegion::fetchPlane(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  planarity = 1;
  return regionOf(this)->getPlane(plane);
}

KvResult KvDbRegion::normal(KvGeVector3d& normal) const {
  requireOpenForRead();
  KvGePlane plane;
  int32_t planarity = 0;
  const KvResult result = fetchPlane(plane, planarity);
  if (result != eOk) {
    normal = KvGeVector3d(0, 0, 1);
    return result;
  }
  normal = plane.unitNormal();
  return eOk;
}

KvResult KvDbRegion::perimeter(double& perimeter) const {
  requireOpenForRead();
  return regionOf(this)->getTotalEdgeLength(perimeter);
}

KvResult KvDbRegion::fetchArea(double& area) const { return kvdbModelerFetchArea(*this, area); }

KvResult KvDbRegion::areaProperties(const KvGePoint3d& origin, const KvGeVector3d& xAxis,
                                    const KvGeVector3d& yAxis, double& perimeter, double& area,
                                    KvGePoint2d& centroid, double momentsOfInertia[2],
                                    double& productOfInertia, double principalMoments[2],
                                    KvGeVector2d principalAxes[2], double radiiOfGyration[2],
                                    KvGePoint2d& extentsLow, KvGePoint2d& extentsHigh) const {
  requireOpenForRead();
  return regionOf(this)->areaProperties(origin, xAxis, yAxis, perimeter, area, centroid,
                                        momentsOfInertia, productOfInertia, principalMoments,
                                        principalAxes, radiiOfGyration, extentsLow, extentsHigh);
}

KvResult KvDbRegion::intersectWithDefault(const KvDbEntity* other, int32_t type,
                                          KvArray<KvGePoint3d>& points, intptr_t thisMarker,
                                          intptr_t otherMarker) const {
  requireOpenForRead();
  if (!other || !other->isPlanar()) return eNotImplementedYet;
  return regionOf(this)->intersectWith(other, type, points, thisMarker, otherMarker);
}

KvResult KvDbRegion::intersectWithProjectedDefault(const KvDbEntity* other, int32_t type,
                                                   const KvGePlane& plane,
                                                   KvArray<KvGePoint3d>& points,
                                                   intptr_t thisMarker,
                                                   intptr_t otherMarker) const {
  if (!other || !other->isPlanar()) return eNotImplementedYet;
  return regionOf(this)->intersectWith(other, type, plane, points, thisMarker, otherMarker);
}

KvResult KvDbRegion::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  return kvdbModelerExplode(*this, pieces);
}

KvResult KvDbRegion::readAcisData(KvStreamBuf* stream, int32_t* word) {
  return kvdbModelerReadAcisData(*this, stream, word);
}

KvResult KvDbRegion::writeAcisData(KvStreamBuf* stream, int32_t version) const {
  return kvdbWriteAcisData(*this, stream, version);
}

bool KvDbRegion::isEmpty() const { return kvdbModelerIsEmpty(*this); }

KvModelerGeometry* KvDbRegion::modelerGeometry() const { return kvdbModelerGeometryHeld(*this); }

KvResult KvDbRegion::setModelerGeometry(const KvModelerGeometryPtr& modeler) {
  return kvdbModelerSetGeometry(*this, modeler);
}

int32_t KvDbRegion::changeCount() const { return kvdbModelerChangeCount(*this); }

KvModelerTwoWords KvDbRegion::subentQueryA(int32_t value) const {
  requireOpenForRead();
  return KvDbModelerGeometryImpl::of(this)->unprovidedOperationAA(value);
}

int32_t KvDbRegion::subentQueryB(int32_t value) const {
  requireOpenForRead();
  return KvDbModelerGeometryImpl::of(this)->unprovidedOperationAB(value);
}

void KvDbRegion::assignFrom(const KvRxObject* other) {
  kvdbAssignModelerEntity(
      *this, other, KvDbRegion::staticClass(),
      [](const KvDbEntity& from, KvDbDwgFiler& filer) {
        static_cast<const KvDbRegion&>(from).KvDbRegion::writeDwgFields(filer);
      },
      [](KvDbEntity& to, KvDbDwgFiler& filer) {
        static_cast<KvDbRegion&>(to).KvDbRegion::readDwgFields(filer);
      });
}

uint32_t KvDbRegion::applyTraitsDefault(KvGiDrawableTraits* traits) const {
  return kvdbModelerApplyTraits(KvDbEntity::applyTraitsDefault(traits), traits);
}

void KvDbRegion::beforeClose() {
  KvDbEntity::beforeClose();
  kvdbModelerCloseHook(*this);
}

KvResult KvDbRegion::subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d&,
                                                const KvGeMatrix3d&,
                                                KvArray<KvDbFullSubentPath>& paths,
                                                const KvArray<KvDbObjectId>*) const {
  return kvdbModelerSubentPathsAtMarker(*this, type, marker, paths);
}

KvResult KvDbRegion::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                KvArray<intptr_t>& markers) const {
  return kvdbModelerMarkersAtSubentPath(*this, path, markers);
}

KvDbEntityPtr KvDbRegion::subentObjectDefault(const KvDbFullSubentPath& path) const {
  return kvdbModelerEntityOfSubentity(*this, path);
}

bool KvDbRegion::drawWorldDefault(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  // The outlines of standard display go out as they are; any other drawing of the faces runs
  // with draw flag 0x1.
  if (worldDraw && worldDraw->regenKind() == 2) {
    regionOf(this)->drawRegionEdges(worldDraw, *this);
    return true;
  }
  kvdbModelerDrawWorld(*this, worldDraw, 0x1);
  return true;
}

bool KvDbRegion::drawForProxyGraphics(KvGiWorldDraw* worldDraw, KvDb::DwgVersion version) const {
  kvdbModelerDrawForOlderVersion(*this, worldDraw, int32_t(version), 0x1);
  return true;
}

void KvDbRegion::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const {
  KvDbEntity::replacementForSave(version, maintenanceRelease, replacement, replacementId,
                                 keepData);
  kvdbRelease12ReplacementForSave(*this, version, replacement, keepData);
}

void KvDbRegion::attachBrep(KvBrBrep& brep) const { kvdbAttachBrepOf(*this, brep); }
