#include "KvDb3dPolyline.h"

#include <algorithm>
#include <cmath>

#include "KvDb3dPolylineVertex.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbSequenceEnd.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"

namespace {

using namespace KvDbPolylineFlags;

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDb3dPolyline, KvDbBuiltinType::k3dPolyline, KvDbCurve)

KvDb3dPolyline::KvDb3dPolyline() : KvDbCurve(new KvDb3dPolylineImpl()) {}

KvDb3dPolylineImpl* KvDb3dPolyline::polylineImpl() const {
  return static_cast<KvDb3dPolylineImpl*>(KvDbEntityImpl::of(this));
}

bool KvDb3dPolylineImpl::isAllowedEntityClass(const KvRxClass* entityClass) const {
  const KvRxClass* vertex = KvDb3dPolylineVertex::staticClass();
  return vertex && entityClass && entityClass->derivesFrom(vertex);
}

KvDb::Poly3dType KvDb3dPolyline::fetchPolyType() const {
  requireOpenForRead();
  const KvDb3dPolylineImpl* impl = polylineImpl();
  if (!(impl->flags_ & kSplineFit)) return KvDb::k3dSimplePoly;
  if (impl->smoothType_ == 5) return KvDb::k3dQuadSplinePoly;
  if (impl->smoothType_ == 6) return KvDb::k3dCubicSplinePoly;
  return KvDb::k3dSimplePoly;
}

void KvDb3dPolyline::makeClosed() { kvdbPolylineSetClosed(*this, true); }
void KvDb3dPolyline::makeOpen() { kvdbPolylineSetClosed(*this, false); }

uint16_t KvDb3dPolyline::fetchFlags() const {
  requireOpenForRead();
  return polylineImpl()->flags_;
}

int16_t KvDb3dPolyline::fetchSmoothType() const {
  requireOpenForRead();
  return polylineImpl()->smoothType_;
}

KvDbObjectId KvDb3dPolyline::appendVertex(KvDb3dPolylineVertex* vertex) {
  requireOpenForWrite();
  if (!vertex) kvThrowError(eNullObjectPointer);
  return polylineImpl()->appendEntity(vertex);
}

KvDbObjectIteratorPtr KvDb3dPolyline::vertexIterator() const {
  return kvdbPolylineVertexIterator(*this);
}

int32_t KvDb3dPolyline::vertexIndexOf(const KvDb3dPolylineVertex& vertex) const {
  return kvdbPolylineVertexIndexOf(*this, vertex.id());
}

KvSmartPtr<KvDbSequenceEnd> KvDb3dPolyline::openSequenceEnd(KvDb::OpenMode mode) const {
  return kvdbPolylineSequenceEnd(*this, mode);
}

KvResult KvDb3dPolyline::transformBy(const KvGeMatrix3d& matrix) {
  return kvdbTransformPolylineVertices(*this, matrix);
}

KvDbPolylinePath KvDb3dPolyline::curvePath() const {
  requireOpenForRead();
  std::vector<KvGePoint3d> points;
  for (KvDbObjectIteratorPtr it = polylineImpl()->newIterator(true, true); !it->done();
       it->step(true, true)) {
    const KvDbObjectPtr object = it->entity(KvDb::openForReading, false);
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::cast(object.get());
    if (!vertex || (vertex->vertexImpl()->flags_ & KvDb3dVertexFlags::kFrame)) continue;
    points.push_back(vertex->vertexImpl()->position_);
  }
  return KvDbPolylinePath(std::move(points), {}, (polylineImpl()->flags_ & kClosed) != 0);
}

KvResult KvDb3dPolyline::curveIsClosed(bool& closed) const {
  closed = kvdbPolylineIsClosed(*this);
  return eOk;
}

KvResult KvDb3dPolyline::paramOfStart(double& param) const {
  requireOpenForRead();
  param = 0.0;
  return eOk;
}

KvResult KvDb3dPolyline::paramOfEnd(double& param) const {
  param = double(curvePath().segmentCount());
  return param > 0.0 ? eOk : eDegenerateGeometry;
}

// The curve of a closed spline-fit polyline starts at its first fitted vertex; any other starts
// at the first vertex whatever its kind, and an open one ends at its last (fitted) vertex.
KvResult KvDb3dPolyline::pointOfStart(KvGePoint3d& point) const {
  const bool closed = (polylineImpl()->flags_ & kClosed) != 0;
  return endPoint(closed, true, point);
}

KvResult KvDb3dPolyline::pointOfEnd(KvGePoint3d& point) const {
  const bool closed = (polylineImpl()->flags_ & kClosed) != 0;
  return closed ? pointOfStart(point) : endPoint(false, false, point);
}

KvResult KvDb3dPolyline::endPoint(bool closed, bool first, KvGePoint3d& point) const {
  const bool fittedOnly = fetchPolyType() != KvDb::k3dSimplePoly && (first ? closed : true);
  bool found = false;
  for (KvDbObjectIteratorPtr it = polylineImpl()->newIterator(true, true); !it->done();
       it->step(true, true)) {
    const KvDbObjectPtr object = it->entity(KvDb::openForReading, false);
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::cast(object.get());
    if (!vertex) continue;
    if (fittedOnly && !(vertex->vertexImpl()->flags_ & KvDb3dVertexFlags::kFitted)) continue;
    point = vertex->vertexImpl()->position_;
    found = true;
    if (first) break;
  }
  return found ? eOk : eDegenerateGeometry;
}

KvResult KvDb3dPolyline::pointFromParam(double param, KvGePoint3d& point) const {
  return curvePath().pointAt(param, point);
}

KvResult KvDb3dPolyline::paramFromPoint(const KvGePoint3d& point, double& param) const {
  const KvDbPolylinePath path = curvePath();
  if (path.pointCount() == 0) return eNullExtents;
  return path.paramAt(point, kvgeDefaultTolerance.equalPoint, param);
}

KvResult KvDb3dPolyline::distFromParam(double param, double& dist) const {
  return curvePath().distanceAt(param, dist);
}

KvResult KvDb3dPolyline::paramFromDist(double dist, double& param) const {
  return curvePath().paramAtDistance(dist, false, param);
}

// The chord of the parameter's segment, not normalised; the end parameter of an open polyline
// takes the last segment's.
KvResult KvDb3dPolyline::firstDerivAtParam(double param, KvGeVector3d& deriv) const {
  if (!(param >= -1e-10)) return eInvalidInput;
  const KvDbPolylinePath path = curvePath();
  const size_t n = path.pointCount();
  if (n == 0) return eNullExtents;
  const bool closed = (polylineImpl()->flags_ & kClosed) != 0;
  if (param >= double(n) + 1.0) return eInvalidInput;
  size_t k = size_t(std::max(param, 0.0));
  if (k + 1 >= n) {
    if (closed && param <= double(n) + 1e-10) {
      k = n - 1;
    } else if (!closed && n >= 2 && std::fabs(param - double(n - 1)) <= 1e-10) {
      k = n - 2;
    } else {
      return eInvalidInput;
    }
  }
  deriv = path.firstDerivative(k, 0.0);
  return eOk;
}

KvResult KvDb3dPolyline::secondDerivAtParam(double, KvGeVector3d& deriv) const {
  requireOpenForRead();
  deriv = KvGeVector3d(0.0, 0.0, 0.0);
  return eOk;
}

// --- filing ------------------------------------------------------------------------------------

void KvDb3dPolyline::beforeClose() {
  KvDbCurve::beforeClose();
  kvdbPolylineBeforeClose(*this);
}

void KvDb3dPolyline::assignOwnerId(KvDbObjectId owner) {
  KvDbCurve::assignOwnerId(owner);
  kvdbPolylineJoinedDatabase(*this);
}

void KvDb3dPolyline::writeDxf(KvDbDxfFiler& filer) const {
  KvDbCurve::writeDxf(filer);
  kvdbPolylineWriteDxfVertices(*this, filer);
}

KvResult KvDb3dPolyline::readDxf(KvDbDxfFiler& filer) {
  const KvResult record = KvDbCurve::readDxf(filer);
  if (record != eOk) return record;
  return polylineImpl()->readDxfVertices(*this, filer);
}

void KvDb3dPolyline::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  KvDb3dPolylineImpl* impl = polylineImpl();
  const uint8_t curve = impl->smoothType_ == 5 ? 1 : impl->smoothType_ == 6 ? 2 : 0;
  filer.writeUInt8(curve);
  filer.writeUInt8(uint8_t(impl->flags_ & kClosed));
  impl->writeDwgEntityList(filer);
}

void KvDb3dPolyline::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDb3dPolylineImpl* impl = polylineImpl();
  const uint8_t curve = filer.readUInt8();
  impl->smoothType_ = (curve & 1) ? 5 : (curve & 2) ? 6 : 0;
  impl->flags_ = filer.readUInt8();
  if (impl->smoothType_ != 0) impl->flags_ |= kSplineFit;
  impl->readDwgEntityList(filer);
}

void KvDb3dPolyline::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDb3dPolylineImpl* impl = polylineImpl();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeSubclassMarker(KvString(u"AcDb3dPolyline"));
  filer.writeInt16(66, 1);
  if (version > KvDb::kDwgAC1004) filer.writePoint3d(10, KvGePoint3d());
  filer.writeInt16(70, int16_t(impl->flags_ | k3dPolyline));
  if (bag) {
    impl->writeBagPolylineGroups(filer, {0, 0, 0, 0});
    return;
  }
  filer.writeDoubleIfNotDefault(40, 0.0, 0.0);
  filer.writeDoubleIfNotDefault(41, 0.0, 0.0);
  if (version < KvDb::kDwgAC1005) return;
  for (int code = 71; code <= 74; ++code)
    filer.writeInt16IfNotDefault(code, 0, 0);
  filer.writeInt16IfNotDefault(75, impl->smoothType_, 0);
  filer.writeVector3dIfNotDefault(210, KvGeVector3d(0.0, 0.0, 1.0), KvGeVector3d(0.0, 0.0, 1.0),
                                  16);
}

KvResult KvDb3dPolyline::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDb3dPolyline"))) return eOk;
  KvDb3dPolylineImpl* impl = polylineImpl();
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    if (impl->readPolylineGroup(filer, code)) continue;
    switch (code) {
      case 6:
      case 8:
      case 48:
      case 62:
      case 370:
      case 420:
      case 430:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
      default:
        break;
    }
  }
  return eOk;
}

void KvDb3dPolyline::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeR12DxfFields(filer);
  const KvDb3dPolylineImpl* impl = polylineImpl();
  filer.writePoint3d(10, KvGePoint3d());
  filer.writeInt16(66, 1);
  filer.writeInt16(70, int16_t(impl->flags_ | k3dPolyline));
  filer.writeDoubleIfNotDefault(40, 0.0, 0.0);
  filer.writeDoubleIfNotDefault(41, 0.0, 0.0);
  for (int code = 71; code <= 74; ++code)
    filer.writeInt16IfNotDefault(code, 0, 0);
  filer.writeInt16IfNotDefault(75, impl->smoothType_, 0);
}

KvResult KvDb3dPolyline::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDb3dPolylineImpl* impl = polylineImpl();
  kvdbReadR12Groups(*impl, filer, [&](int32_t code) {
    switch (code) {
      case 10:
      case 39:
        break;
      case 210:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
      default:
        if (!impl->readPolylineGroup(filer, code)) impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  });
  return eOk;
}
