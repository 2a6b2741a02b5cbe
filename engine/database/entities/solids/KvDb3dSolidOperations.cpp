// The modelling operations of the 3D solid: their argument checks, the hand-over to a
// solid-history service that records the solid, and otherwise the direct way through the shared
// implementation to the modeller. The geometry is the modeller's; this file decides only what
// reaches it and what comes back.
#include <cmath>
#include <initializer_list>

#include "KvCmColor.h"
#include "KvDb3dSolid.h"
#include "KvDb3dSolidImpl.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvDbShModelerHistory.h"
#include "KvDbSubentPath.h"
#include "KvDbSurface.h"
#include "KvDbSweepOptions.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGiMapper.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStlExportModule.h"
#include "KvStreamBuf.h"

KV_RX_DEFINE_MEMBERS(KvStlExportModule, KvRxModule, nullptr)

// A service records only what it implements; the rest is refused, never done halfway.
KvResult KvDbShModelerHistory::makeBox(KvDb3dSolid*, double, double, double) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::makeFrustum(KvDb3dSolid*, double, double, double, double) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::makeWedge(KvDb3dSolid*, double, double, double) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::makePyramid(KvDb3dSolid*, double, int32_t, double, double) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::makeSphere(KvDb3dSolid*, double) { return eNotImplementedYet; }
KvResult KvDbShModelerHistory::makeTorus(KvDb3dSolid*, double, double) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::setSubentColor(KvDb3dSolid*, const KvDbSubentId&, const KvCmColor&) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::setSubentMaterial(KvDb3dSolid*, const KvDbSubentId&,
                                                 const KvDbObjectId&) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::makeLoftedSolid(KvDb3dSolid*, const KvArray<KvDbEntityPtr>&,
                                               const KvArray<KvDbEntityPtr>&, const KvDbEntity*,
                                               const KvDbLoftOptions&) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::makeRevolvedSolid(KvDb3dSolid*, const KvDbEntity*,
                                                 const KvGePoint3d&, const KvGeVector3d&, double,
                                                 double, const KvDbRevolveOptions&) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::makeSweptOrExtrudedSolid(KvDb3dSolid*, const KvDbEntity*,
                                                        const KvDbEntity*, const KvGeVector3d&,
                                                        const KvDbSweepOptions&) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::applyBoolean(KvDb3dSolid*, int32_t, KvDb3dSolid*) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::solidEditM(KvDb3dSolid*, void*, void*, void*, void*) {
  return eNotImplementedYet;
}
KvResult KvDbShModelerHistory::solidEditL(KvDb3dSolid*, void*, void*, double, double) {
  return eNotImplementedYet;
}

namespace {

constexpr int32_t kFaceType = 1;
constexpr int32_t kEdgeType = 2;
// The sweep options' group 290 tells a solid from a surface.
constexpr int32_t kSolidFlagGroup = 290;
// The frustum template scales its base ellipse by yRadius / xRadius; a smaller base radius
// than this makes that scale meaningless.
constexpr double kSmallestBaseRadius = 1e-6;
// A thickening by less than this is no thickening.
constexpr double kSmallestDistance = 1e-10;

// The file access the STL export asks of the host: write, shared as 0x40, created anew.
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kStlShareMode = 0x40u;
constexpr uint32_t kCreateAlways = 2u;

// The primitives otherwise take their sizes as given; a size that is not finite would make SAT
// text that no modeller reads back, so it is refused with eOutOfRange before anything changes.
bool allFinite(std::initializer_list<double> values) {
  for (const double value : values)
    if (!std::isfinite(value)) return false;
  return true;
}

// Primitives: a service that records the solid builds them. Where SOLIDHIST asks for a
// history and the solid has not chosen yet, the first primitive switches recording on.
template <class Recorded, class Direct>
KvResult routePrimitive(KvDb3dSolid& self, Recorded recorded, Direct direct) {
  if (const KvSmartPtr<KvDbShModelerHistory> service = kvdbSolidHistoryService()) {
    const KvDbDatabase* database = self.owningDatabase();
    if (!KvDb3dSolidImpl::of(&self)->historyRecordingSet_ && database &&
        database->fetchSOLIDHIST() != 0) {
      self.setHistoryRecording(true);
      return recorded(*service);
    }
    if (self.historyRecording()) return recorded(*service);
  }
  return direct();
}

// Booleans and subentity edits: a service that does not record them is told of the change.
template <class Recorded, class Direct>
KvResult routeNoted(KvDb3dSolid& self, Recorded recorded, Direct direct) {
  if (const KvSmartPtr<KvDbShModelerHistory> service = kvdbSolidHistoryService()) {
    if (self.historyRecording()) return recorded(*service);
    service->noteDirectChange(KvDb3dSolidImpl::of(&self)->cachedHistory_.get());
  }
  return direct();
}

// Bodies from profiles.
template <class Recorded, class Direct>
KvResult routeProfile(KvDb3dSolid& self, Recorded recorded, Direct direct) {
  if (const KvSmartPtr<KvDbShModelerHistory> service = kvdbSolidHistoryService())
    if (self.historyRecording()) return recorded(*service);
  return direct();
}

// The face of another 3D solid as a new entity.
KvResult faceOf(const KvDbEntity* solid, const KvDbFullSubentPath& face, KvDbEntityPtr& entity) {
  if (!solid || !solid->isKindOf(KvDb3dSolid::staticClass()) || face.subentId.type != kFaceType)
    return eInvalidInput;
  if (static_cast<const KvDb3dSolid*>(solid)->faceAsEntity(face.subentId, entity) != eOk || !entity)
    return eInvalidInput;
  return eOk;
}

KvDb3dSolidImpl* solidOf(const KvDb3dSolid* solid) { return KvDb3dSolidImpl::of(solid); }

const KvDbModelerGeometryImpl* modelerPartOf(const KvDbEntity* entity) {
  return dynamic_cast<const KvDbModelerGeometryImpl*>(KvDbEntityImpl::of(entity));
}

}  // namespace

// --- primitives -----------------------------------------------------------------------------

KvResult KvDb3dSolid::makeBox(double x, double y, double z) {
  requireOpenForWrite();
  if (!allFinite({x, y, z})) return eOutOfRange;
  return routePrimitive(
      *this, [&](KvDbShModelerHistory& s) { return s.makeBox(this, x, y, z); },
      [&] {
        solidOf(this)->makeBox(x, y, z);
        return eOk;
      });
}

KvResult KvDb3dSolid::makeFrustum(double height, double xRadius, double yRadius,
                                  double topXRadius) {
  requireOpenForWrite();
  if (!allFinite({height, xRadius, yRadius, topXRadius}) ||
      std::fabs(xRadius) <= kSmallestBaseRadius)
    return eOutOfRange;
  return routePrimitive(
      *this,
      [&](KvDbShModelerHistory& s) {
        return s.makeFrustum(this, height, xRadius, yRadius, topXRadius);
      },
      [&] {
        solidOf(this)->makeFrustum(height, xRadius, yRadius, topXRadius);
        return eOk;
      });
}

KvResult KvDb3dSolid::makeSphere(double radius) {
  requireOpenForWrite();
  if (!std::isfinite(radius)) return eOutOfRange;
  return routePrimitive(
      *this, [&](KvDbShModelerHistory& s) { return s.makeSphere(this, radius); },
      [&] {
        solidOf(this)->makeSphere(radius);
        return eOk;
      });
}

KvResult KvDb3dSolid::makeTorus(double majorRadius, double minorRadius) {
  requireOpenForWrite();
  if (!allFinite({majorRadius, minorRadius})) return eOutOfRange;
  return routePrimitive(
      *this, [&](KvDbShModelerHistory& s) { return s.makeTorus(this, majorRadius, minorRadius); },
      [&] {
        solidOf(this)->makeTorus(majorRadius, minorRadius);
        return eOk;
      });
}

KvResult KvDb3dSolid::makeWedge(double x, double y, double z) {
  requireOpenForWrite();
  if (!allFinite({x, y, z})) return eOutOfRange;
  return routePrimitive(
      *this, [&](KvDbShModelerHistory& s) { return s.makeWedge(this, x, y, z); },
      [&] {
        solidOf(this)->makeWedge(x, y, z);
        return eOk;
      });
}

KvResult KvDb3dSolid::makePyramid(double height, int32_t sides, double radius, double topRadius) {
  requireOpenForWrite();
  if (!allFinite({height, radius, topRadius})) return eOutOfRange;
  return routePrimitive(
      *this,
      [&](KvDbShModelerHistory& s) {
        return s.makePyramid(this, height, sides, radius, topRadius);
      },
      [&] { return solidOf(this)->makePyramid(height, sides, radius, topRadius); });
}

KvResult KvDb3dSolidImpl::makePyramid(double height, int32_t sides, double radius,
                                      double topRadius) {
  const KvModelerGeometryPtr m = getModeler(0, false);
  if (!m) return eNotImplementedYet;
  invalidateCachedData();
  return finishModification(m->makePyramid(height, sides, radius, topRadius));
}

// --- regions ----------------------------------------------------------------------------------

KvResult KvDb3dSolid::extrudeRegion(const KvSmartPtr<KvDbRegion>& region, double height,
                                    double taperAngle) {
  requireOpenForWrite();
  return solidOf(this)->extrudeProfile(region.get(), height, taperAngle, true);
}

KvResult KvDb3dSolid::revolveRegion(const KvSmartPtr<KvDbRegion>& region,
                                    const KvGePoint3d& axisPoint, const KvGeVector3d& axisDirection,
                                    double angle) {
  requireOpenForWrite();
  return solidOf(this)->revolveProfile(region.get(), axisPoint, axisDirection, angle, true);
}

KvResult KvDb3dSolid::extrudeRegionAlongPath(const KvSmartPtr<KvDbRegion>& region,
                                             const KvDbEntity* path, double taperAngle) {
  requireOpenForWrite();
  return solidOf(this)->extrudeProfileAlongPath(region.get(), path, taperAngle, true);
}

// --- booleans, interference, mass properties ---------------------------------------------------

KvResult KvDb3dSolid::applyBoolean(int32_t operation, KvDb3dSolid* other) {
  if (!other) return eInvalidInput;
  requireOpenForWrite();
  other->requireOpenForWrite();
  return routeNoted(
      *this, [&](KvDbShModelerHistory& s) { return s.applyBoolean(this, operation, other); },
      [&] {
        const KvResult result = solidOf(this)->combineWith(this, operation, solidOf(other), 2, 2);
        // Its volume has gone into this solid.
        if (result == eOk && other != this) solidOf(other)->attachModeler(nullptr);
        return result;
      });
}

KvResult KvDb3dSolid::checkInterference(const KvDb3dSolid* other, bool createSolid,
                                        bool& interferes, KvDbEntityPtr& common) const {
  requireOpenForRead();
  return solidOf(this)->checkInterference(other, createSolid, interferes, common);
}

KvResult KvDb3dSolidImpl::checkInterference(const KvDb3dSolid* other, bool createSolid,
                                            bool& interferes, KvDbEntityPtr& common) {
  common = nullptr;
  interferes = false;
  if (!other) return eInvalidInput;
  other->requireOpenForRead();
  const KvModelerGeometryPtr mine = modeler();
  if (!mine || other->isEmpty()) return eOk;
  KvDb3dSolidImpl* theirs = of(other);
  if (theirs == this) {
    interferes = true;
    if (createSolid) {
      const KvRxObjectPtr copy = other->duplicate();
      common = KvDbEntityPtr::queryFrom(copy.get());
      if (!common)
        kvrxThrowNotThatKindOfClass(copy ? copy->dynamicClass() : nullptr,
                                    KvDbEntity::staticClass());
    }
    return eOk;
  }
  if (createSolid) {
    if (const KvResult pushed = pushEntityAttributes()) return pushed;
    if (const KvResult pushed = theirs->pushEntityAttributes()) return pushed;
  }
  return mine->checkInterference(database_, theirs->modeler().get(), createSolid, interferes,
                                 common);
}

KvResult KvDb3dSolid::massProperties(double& volume, KvGePoint3d& centroid,
                                     double momentsOfInertia[3], double productsOfInertia[3],
                                     double principalMoments[3], KvGeVector3d principalAxes[3],
                                     double radiiOfGyration[3], KvGeExtents3d& extents) const {
  requireOpenForRead();
  return solidOf(this)->massProperties(volume, centroid, momentsOfInertia, productsOfInertia,
                                       principalMoments, principalAxes, radiiOfGyration, extents);
}

KvResult KvDb3dSolidImpl::massProperties(double& volume, KvGePoint3d& centroid,
                                         double momentsOfInertia[3], double productsOfInertia[3],
                                         double principalMoments[3], KvGeVector3d principalAxes[3],
                                         double radiiOfGyration[3], KvGeExtents3d& extents) const {
  const KvModelerGeometryPtr m = modeler();
  if (!m) {
    volume = 0.0;
    centroid = KvGePoint3d(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
      momentsOfInertia[i] = productsOfInertia[i] = principalMoments[i] = radiiOfGyration[i] = 0.0;
      principalAxes[i] = KvGeVector3d(i == 0, i == 1, i == 2);
    }
    extents = KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0));
    return eOk;
  }
  // The modeller's operation takes seven values; the extents have no place among them and stay
  // as the caller gave them.
  return m->unprovidedOperationE(&volume, &centroid, momentsOfInertia, productsOfInertia,
                                 principalMoments, principalAxes, radiiOfGyration);
}

// --- queries, splits and edits -------------------------------------------------------------

KvResult KvDb3dSolid::solidQueryA(int32_t value, KvRxObjectPtr& entity) const {
  requireOpenForRead();
  return solidOf(this)->solidQueryA(value, entity);
}

KvResult KvDb3dSolidImpl::solidQueryA(int32_t value, KvRxObjectPtr& entity) const {
  const KvModelerGeometryPtr m = modeler();
  if (!m) {
    entity = nullptr;
    return eOk;
  }
  return m->unprovidedOperationF(value, entity, 0);
}

KvResult KvDb3dSolid::solidSplitA(int32_t value, bool keepOther, KvSmartPtr<KvDb3dSolid>& other) {
  requireOpenForWrite();
  return solidOf(this)->solidSplitA(this, value, keepOther, other);
}

KvResult KvDb3dSolid::solidSplitB(int32_t value, bool keepOther, KvSmartPtr<KvDb3dSolid>& other) {
  requireOpenForWrite();
  return solidOf(this)->solidSplitB(this, value, keepOther, other);
}

KvResult KvDb3dSolidImpl::solidSplitA(KvDb3dSolid* self, int32_t value, bool keepOther,
                                      KvSmartPtr<KvDb3dSolid>& other) {
  return split(self, false, value, keepOther, other);
}

KvResult KvDb3dSolidImpl::solidSplitB(KvDb3dSolid* self, int32_t value, bool keepOther,
                                      KvSmartPtr<KvDb3dSolid>& other) {
  return split(self, true, value, keepOther, other);
}

KvResult KvDb3dSolidImpl::split(KvDb3dSolid* self, bool second, int32_t value, bool keepOther,
                                KvSmartPtr<KvDb3dSolid>& other) {
  if (!modeler()) {
    other = nullptr;
    return eOk;
  }
  invalidateCachedData();
  const KvModelerGeometryPtr m = getModeler(0, false);
  if (!m) return eNotImplementedYet;
  const KvResult result =
      finishModification(second ? m->unprovidedOperationH(value, keepOther, &other)
                                : m->unprovidedOperationG(value, keepOther, &other));
  if (result == eOk && keepOther && other) {
    // The part split off is still this solid's as far as the drawing can tell.
    const KvSmartPtr<KvResBuf> xdata = self->xDataFor();
    if (xdata) other->setXData(xdata.get());
    other->copyPropertiesFrom(self, true);
  }
  return result;
}

KvResult KvDb3dSolid::solidEditA(const KvDbEntityPtr& entity) {
  requireOpenForWrite();
  return solidOf(this)->unprovidedOperationD(entity.get());
}

KvResult KvDb3dSolid::solidEditB() {
  requireOpenForWrite();
  return solidOf(this)->solidEditB();
}

KvResult KvDb3dSolidImpl::solidEditB() {
  const KvModelerGeometryPtr m = modeler();
  if (!m) return eOk;
  invalidateCachedData();
  return finishModification(m->unprovidedOperationI());
}

KvResult KvDb3dSolid::solidEditC(double value) {
  requireOpenForWrite();
  return solidOf(this)->unprovidedOperationJ(value);
}

KvResult KvDb3dSolid::solidEditD(int32_t value) {
  requireOpenForWrite();
  return solidOf(this)->solidEditD(value);
}

KvResult KvDb3dSolidImpl::solidEditD(int32_t value) {
  const KvModelerGeometryPtr m = modeler();
  if (!m) return eOk;
  invalidateCachedData();
  return finishModification(m->unprovidedOperationK(value));
}

KvResult KvDb3dSolid::solidEditE(void* value, double distance, double value2) {
  if (std::fabs(distance) <= kSmallestDistance) return eInvalidInput;
  requireOpenForWrite();
  return solidOf(this)->unprovidedOperationAI(value, distance, value2);
}

KvResult KvDb3dSolid::solidEditF(void* value1, void* value2) {
  requireOpenForWrite();
  return solidOf(this)->unprovidedOperationAJ(value1, value2);
}

KvResult KvDb3dSolid::solidEditG(void* value1, void* value2, void* value3, double value4) {
  requireOpenForWrite();
  return solidOf(this)->unprovidedOperationV(value1, value2, value3, value4);
}

KvResult KvDb3dSolid::solidEditH(void* value1, void* value2) {
  requireOpenForWrite();
  return solidOf(this)->unprovidedOperationZ(value1, value2);
}

KvResult KvDb3dSolid::solidEditI(int32_t value) {
  requireOpenForWrite();
  return solidOf(this)->unprovidedOperationW(value);
}

KvResult KvDb3dSolid::solidEditJ(int32_t value1, double value2) {
  requireOpenForWrite();
  return solidOf(this)->unprovidedOperationX(value1, value2);
}

KvResult KvDb3dSolid::solidEditK(int32_t value1, double value2) {
  requireOpenForWrite();
  return solidOf(this)->unprovidedOperationY(value1, value2);
}

KvResult KvDb3dSolid::solidEditL(void* value1, void* value2, double value3, double value4) {
  requireOpenForWrite();
  return routeNoted(
      *this,
      [&](KvDbShModelerHistory& s) { return s.solidEditL(this, value1, value2, value3, value4); },
      [&] { return solidOf(this)->unprovidedOperationAD(value1, value2, value3, value4); });
}

KvResult KvDb3dSolid::solidEditM(void* value1, void* value2, void* value3, void* value4) {
  requireOpenForWrite();
  return routeNoted(
      *this,
      [&](KvDbShModelerHistory& s) { return s.solidEditM(this, value1, value2, value3, value4); },
      [&] { return solidOf(this)->unprovidedOperationAE(value1, value2, value3, value4); });
}

KvResult KvDb3dSolid::solidEditN(void*) {
  requireOpenForWrite();
  return eNotImplementedYet;
}

// --- bodies from profiles ----------------------------------------------------------------------

KvResult KvDb3dSolid::makeExtrudedSolid(const KvDbEntity* profile, const KvGeVector3d& direction,
                                        KvDbSweepOptions& options) {
  requireOpenForWrite();
  options.setFlag(kSolidFlagGroup, true);
  return routeProfile(
      *this,
      [&](KvDbShModelerHistory& s) {
        return s.makeSweptOrExtrudedSolid(this, profile, nullptr, direction, options);
      },
      [&] { return solidOf(this)->makeExtrudedBody(profile, direction, options, true); });
}

KvResult KvDb3dSolid::makeExtrudedSolidFromFace(const KvDbEntity* solid,
                                                const KvDbFullSubentPath& face,
                                                const KvGeVector3d& direction,
                                                KvDbSweepOptions& options) {
  requireOpenForWrite();
  KvDbEntityPtr profile;
  if (const KvResult found = faceOf(solid, face, profile)) return found;
  return makeExtrudedSolid(profile.get(), direction, options);
}

KvResult KvDb3dSolid::makeExtrudedSolidFromFaceByDistance(const KvDbEntity* solid,
                                                          const KvDbFullSubentPath& face,
                                                          double distance,
                                                          KvDbSweepOptions& options) {
  requireOpenForWrite();
  KvDbEntityPtr profile;
  if (const KvResult found = faceOf(solid, face, profile)) return found;
  KvGePlane plane;
  int32_t planarity = 0;
  // A face that names no plane has no normal to extrude along.
  if (const KvResult planar = profile->fetchPlane(plane, planarity)) return planar;
  return makeExtrudedSolid(profile.get(), plane.unitNormal() * distance, options);
}

KvResult KvDb3dSolid::makeLoftedSolid(const KvArray<KvDbEntityPtr>& crossSections,
                                      const KvArray<KvDbEntityPtr>& guides, const KvDbEntity* path,
                                      const KvDbLoftOptions& options) {
  requireOpenForWrite();
  return routeProfile(
      *this,
      [&](KvDbShModelerHistory& s) {
        return s.makeLoftedSolid(this, crossSections, guides, path, options);
      },
      [&] { return solidOf(this)->makeLoftedBody(crossSections, guides, path, options, true); });
}

KvResult KvDb3dSolid::makeRevolvedSolid(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                                        const KvGeVector3d& axisDirection, double revolveAngle,
                                        double startAngle, const KvDbRevolveOptions& options) {
  requireOpenForWrite();
  return routeProfile(
      *this,
      [&](KvDbShModelerHistory& s) {
        return s.makeRevolvedSolid(this, profile, axisPoint, axisDirection, revolveAngle,
                                   startAngle, options);
      },
      [&] {
        return solidOf(this)->makeRevolvedBody(profile, axisPoint, axisDirection, revolveAngle,
                                               startAngle, options, true);
      });
}

KvResult KvDb3dSolid::makeRevolvedSolidFromFace(const KvDbEntity* solid,
                                                const KvDbFullSubentPath& face,
                                                const KvGePoint3d& axisPoint,
                                                const KvGeVector3d& axisDirection,
                                                double revolveAngle, double startAngle,
                                                const KvDbRevolveOptions& options) {
  requireOpenForWrite();
  KvDbEntityPtr profile;
  if (const KvResult found = faceOf(solid, face, profile)) return found;
  return makeRevolvedSolid(profile.get(), axisPoint, axisDirection, revolveAngle, startAngle,
                           options);
}

KvResult KvDb3dSolid::makeSweptSolid(const KvDbEntity* profile, const KvDbEntity* path,
                                     KvDbSweepOptions& options) {
  requireOpenForWrite();
  options.setFlag(kSolidFlagGroup, true);
  const KvResult result = routeProfile(
      *this,
      [&](KvDbShModelerHistory& s) {
        return s.makeSweptOrExtrudedSolid(this, profile, path, KvGeVector3d(0, 0, 0), options);
      },
      [&] { return solidOf(this)->makeSweptBody(profile, path, options, true); });
  if (result != eOk) return result;
  KvDbDatabase* database = owningDatabase();
  if (!database && profile) database = profile->owningDatabase();
  if (!database && path) database = path->owningDatabase();
  if (database) applyDatabaseDefaults(database);
  return eOk;
}

KvResult KvDb3dSolid::makeSweptSolidFromFace(const KvDbEntity* solid,
                                             const KvDbFullSubentPath& face, const KvDbEntity* path,
                                             KvDbSweepOptions& options) {
  requireOpenForWrite();
  KvDbEntityPtr profile;
  if (const KvResult found = faceOf(solid, face, profile)) return found;
  return makeSweptSolid(profile.get(), path, options);
}

KvResult KvDb3dSolid::createFromEntity(const KvDbEntity* entity) {
  requireOpenForWrite();
  return solidOf(this)->createFromEntity(entity);
}

// --- STL ------------------------------------------------------------------------------------

namespace {

KvSmartPtr<KvRxModule> openStlModule() {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  return linker ? linker->openModuleForApp(KvString(kvStlExportModuleName), true)
                : KvSmartPtr<KvRxModule>();
}

}  // namespace

KvResult KvDb3dSolid::exportStlToFile(const KvString& fileName, bool asciiFormat,
                                      double deviation) const {
  requireOpenForRead();
  // Asked before the file is made: a missing module must not leave an existing file emptied.
  if (!openStlModule()) return eFileNotFound;
  KvRxSystemServices* services = kvrxSystemServices();
  const KvSmartPtr<KvStreamBuf> file =
      services ? services->createFile(fileName, kGenericWrite, kStlShareMode, kCreateAlways)
               : KvSmartPtr<KvStreamBuf>();
  if (!file) return eFileAccessErr;
  return exportStl(file.get(), asciiFormat, deviation);
}

KvResult KvDb3dSolid::exportStl(KvStreamBuf* stream, bool asciiFormat, double deviation) const {
  requireOpenForRead();
  const KvSmartPtr<KvRxModule> module = openStlModule();
  if (!module) return eFileNotFound;
  auto* exporter = dynamic_cast<KvStlExportModule*>(module.get());
  if (!exporter)
    kvrxThrowNotThatKindOfClass(module->dynamicClass(), KvStlExportModule::staticClass());
  if (deviation == 0.0) {
    KvGeExtents3d extents;
    if (geometricExtents(extents) == eOk)
      deviation = (extents.maxPoint - extents.minPoint).length() / 100.0;
  }
  return exporter->exportStl(owningDatabase(), this, stream, asciiFormat, deviation, 1);
}

// --- subentities -----------------------------------------------------------------------------

KvResult KvDb3dSolid::edgeAsEntity(const KvDbSubentId& id, KvDbEntityPtr& entity) const {
  requireOpenForRead();
  if (id.type != kEdgeType) return eInvalidInput;
  return solidOf(this)->copySubentity(id, entity);
}

KvResult KvDb3dSolid::faceAsEntity(const KvDbSubentId& id, KvDbEntityPtr& entity) const {
  requireOpenForRead();
  if (id.type != kFaceType) return eInvalidInput;
  return solidOf(this)->copySubentity(id, entity);
}

KvResult KvDb3dSolid::setSubentColor(const KvDbSubentId& id, const KvCmColor& color) {
  requireOpenForWrite();
  if (id.type != kFaceType && id.type != kEdgeType) return eInvalidInput;
  return routeNoted(
      *this, [&](KvDbShModelerHistory& s) { return s.setSubentColor(this, id, color); },
      [&] { return solidOf(this)->setSubentityColor(id, color); });
}

KvResult KvDb3dSolid::subentColor(const KvDbSubentId& id, KvCmColor& color) const {
  requireOpenForRead();
  if (id.type != kFaceType && id.type != kEdgeType) return eInvalidInput;
  return solidOf(this)->getSubentityColor(id, color);
}

KvResult KvDb3dSolid::setSubentMaterial(const KvDbSubentId& id, const KvDbObjectId& material) {
  requireOpenForWrite();
  if (id.type != kFaceType) return eInvalidInput;
  return routeNoted(
      *this, [&](KvDbShModelerHistory& s) { return s.setSubentMaterial(this, id, material); },
      [&] { return solidOf(this)->setSubentityMaterial(id, material); });
}

KvResult KvDb3dSolid::subentMaterial(const KvDbSubentId& id, KvDbObjectId& material) const {
  requireOpenForRead();
  KvDbDatabase* database = solidOf(this)->database_;
  if (id.type != kFaceType || !database) return eInvalidInput;
  uint64_t handle = 0;
  if (const KvResult result = solidOf(this)->getSubentityMaterial(id, handle)) return result;
  material = database->getObjectIdByHandle(KvDbHandle(handle));
  return eOk;
}

KvResult KvDb3dSolid::setSubentMaterialMapper(const KvDbSubentId& id, const KvGiMapper& mapper) {
  requireOpenForWrite();
  if (id.type != kFaceType) return eInvalidInput;
  return solidOf(this)->setSubentityMaterialMapper(id, mapper.transform, uint8_t(mapper.projection),
                                                   uint8_t(mapper.uTiling),
                                                   uint8_t(mapper.autoTransform));
}

KvResult KvDb3dSolid::subentMaterialMapper(const KvDbSubentId& id, KvGiMapper& mapper) const {
  requireOpenForRead();
  if (id.type != kFaceType) return eInvalidInput;
  KvGeMatrix3d transform;
  uint8_t projection = 0, tiling = 0, autoTransform = 0;
  if (const KvResult result = solidOf(this)->getSubentityMaterialMapper(id, transform, projection,
                                                                        tiling, autoTransform))
    return result;
  mapper.transform = transform;
  mapper.projection = projection;
  mapper.uTiling = mapper.vTiling = tiling;
  mapper.autoTransform = autoTransform;
  return eOk;
}

// --- sculpt -----------------------------------------------------------------------------------

KvResult KvDb3dSolidImpl::sculptFromEntities(KvDb3dSolid* self, KvArray<KvDbEntity*>& entities,
                                             const void* value) {
  for (int32_t i = 0; i < entities.length();) {
    KvDbEntity* entity = entities[i];
    if (!entity) return eInvalidInput;
    entity->requireOpenForRead();
    if (!entity->isKindOf(KvDbSurface::staticClass()) &&
        !entity->isKindOf(KvDb3dSolid::staticClass()) &&
        !entity->isKindOf(KvDbRegion::staticClass()) && !entity->isKindOf(KvDbBody::staticClass()))
      return eNotApplicable;
    auto* part = const_cast<KvDbModelerGeometryImpl*>(modelerPartOf(entity));
    if (part && part->modeler()) {
      // The entity's look goes into its body, so that the sculpted faces keep it; the solid then
      // shows its faces' own.
      if (const KvResult pushed = part->pushEntityAttributes()) return pushed;
      resetEntityAttributes(self);
      ++i;
      continue;
    }
    entities.writableAt(i) = entities[entities.length() - 1];
    entities.removeLast();
  }
  if (entities.isEmpty()) {
    attachModeler(nullptr);
    return eOk;
  }
  invalidateCachedData();
  const KvModelerGeometryPtr m = getModeler(0, false);
  if (!m) return eNotImplementedYet;
  const KvResult result = finishModification(m->createSculptedSolid(entities, value));
  if (result == eNoIntersections) {
    attachModeler(nullptr);
    return eGeneralModelingFailure;
  }
  return result == eInvalidInput ? eGeneralModelingFailure : result;
}
