#include "KvDb2dPolyline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDb2dVertex.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbPolyline.h"
#include "KvDbSequenceEnd.h"
#include "KvError.h"
#include "KvGePlane.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

using namespace KvDbPolylineFlags;

constexpr int32_t kR14 = KvDb::kDwgAC1014;
constexpr int32_t kR2007 = KvDb::kDwgAC1021;

KvSmartPtr<KvDb2dVertex> openVertex(KvDbObjectIterator& it, KvDb::OpenMode mode) {
  const KvDbObjectPtr object = it.entity(mode, false);
  return KvDb2dVertex::cast(object.get());
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDb2dPolyline, KvDbBuiltinType::k2dPolyline, KvDbCurve)

KvDb2dPolyline::KvDb2dPolyline() : KvDbCurve(new KvDb2dPolylineImpl()) {}

KvDb2dPolylineImpl* KvDb2dPolyline::polylineImpl() const {
  return static_cast<KvDb2dPolylineImpl*>(KvDbEntityImpl::of(this));
}

// --- implementation ----------------------------------------------------------------------------

bool KvDb2dPolylineImpl::isAllowedEntityClass(const KvRxClass* entityClass) const {
  const KvRxClass* vertex = KvDb2dVertex::staticClass();
  return vertex && entityClass && entityClass->derivesFrom(vertex);
}

void KvDb2dPolylineImpl::checkVertexCount(KvDbObject* self, KvDbAuditInfo* audit) {
  const int32_t n = liveVertexCount(2);
  if (n >= 2) return;
  if (audit) audit->addErrorsFound(1);
  namespace msg = KvDbPolylineMessage;
  kvdbPolylineReport(audit, self, kvdbMessageText(self, msg::kTooFewVertices, int(n)),
                     kvdbMessageText(self, msg::kNotAtLeast, 2),
                     kvdbMessageText(self, msg::kVerticesAdded, int(2 - n)));
  if (audit && !audit->isFixing()) return;
  KvGePoint3d at;
  if (n == 1) {
    KvDbObjectIteratorPtr it = newIterator(true, true);
    if (const KvSmartPtr<KvDb2dVertex> first = openVertex(*it, KvDb::openForReading))
      at = first->fetchPosition();
  }
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  for (int32_t i = n; i < 2; ++i) {
    const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::createInstance();
    if (!vertex) kvThrowError(eNotInitializedYet);
    vertex->putPosition(at);
    appendEntity(vertex.get());
  }
  if (audit) audit->addErrorsFixed(1);
}

void KvDb2dPolylineImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvPolylineBaseImpl::audit(self, info);
  checkVertexCount(self, dynamic_cast<KvDbAuditInfo*>(&info));
}

void KvDb2dPolylineImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                          KvDb::DwgVersion version) {
  KvPolylineBaseImpl::upgradeAfterLoad(self, format, version);
  KvDbAuditInfo* audit = database_ ? kvdbRecoverAuditInfo(database_) : nullptr;
  checkVertexCount(self, audit);
  if (version <= kR2007 && format != kFileTypeDwg) {
    for (KvDbObjectIteratorPtr it = newIterator(true, true); !it->done(); it->step(true, true)) {
      const KvSmartPtr<KvDb2dVertex> vertex = openVertex(*it, KvDb::openForWriting);
      if (vertex) vertex->vertexImpl()->readIdentifierRoundTrip(vertex.get());
    }
  }
  if (version <= kR14 && becomeLightweight(self)) return;
  buildVertexCacheAfterLoad(self);
}

namespace {

// Whether a lightweight polyline could hold everything the vertices hold: their own extended
// data, dictionaries, reactors or properties other than the polyline's would be lost with them.
// The vertices' ids are collected on the way, for the erase that follows a conversion.
bool verticesAddNothing(const KvDb2dPolyline& polyline, std::vector<KvDbObjectId>& ids) {
  for (KvDbObjectIteratorPtr it = polyline.vertexIterator(); !it->done(); it->step()) {
    ids.push_back(it->objectId());
    const KvDbObjectPtr object = it->entity(KvDb::openForReading, false);
    const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::cast(object.get());
    if (!vertex) return false;
    if (vertex->xDataFor() || !vertex->extensionDictionaryId().isNull() ||
        !vertex->persistentReactorIds().isEmpty())
      return false;
    if (vertex->layerObjectId() != polyline.layerObjectId() ||
        !(vertex->fetchEntityColor() == polyline.fetchEntityColor()) ||
        vertex->fetchLinetypeId() != polyline.fetchLinetypeId() ||
        vertex->fetchLinetypeScale() != polyline.fetchLinetypeScale() ||
        vertex->fetchLineWeight() != polyline.fetchLineWeight() ||
        vertex->fetchVisibility() != polyline.fetchVisibility())
      return false;
  }
  return true;
}

}  // namespace

bool KvDb2dPolylineImpl::becomeLightweight(KvDbObject* self) {
  // Older files know only this form of a flat polyline; the host's PLINETYPE 2 asks for the
  // lightweight one, which takes the polyline's identity.
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (!host || host->fetchPLINETYPE() != 2) return false;
  const KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::cast(self);
  std::vector<KvDbObjectId> vertices;
  if (!polyline || !verticesAddNothing(*polyline, vertices)) return false;
  const KvSmartPtr<KvDbPolyline> flat = KvDbPolyline::createInstance();
  if (flat->convertFromPolyline2d(polyline.get(), true) != eOk) return false;
  for (const KvDbObjectId& id : vertices) {
    KvDbObjectPtr vertex;
    if (id.openCore(vertex, KvDb::openForWriting, false) == eOk) vertex->setErased(true);
  }
  return true;
}

void KvDb2dPolylineImpl::applyDefaultWidths() {
  for (KvDbObjectIteratorPtr it = newIterator(true, true); !it->done(); it->step(true, true)) {
    const KvSmartPtr<KvDb2dVertex> vertex = openVertex(*it, KvDb::openForWriting);
    if (!vertex) continue;
    KvDb2dVertexImpl* v = vertex->vertexImpl();
    if (v->startWidth_ < 0.0) v->startWidth_ = defaultStartWidth_;
    if (v->endWidth_ < 0.0) v->endWidth_ = defaultEndWidth_;
  }
}

void KvDb2dPolylineImpl::adoptVertex(KvDb2dVertex& vertex) const {
  KvDb2dVertexImpl* impl = vertex.vertexImpl();
  if (impl->startWidth_ < 0.0) impl->startWidth_ = defaultStartWidth_;
  if (impl->endWidth_ < 0.0) impl->endWidth_ = defaultEndWidth_;
  impl->copyCommonProperties(*this);
}

KvDbObjectId KvDb2dPolylineImpl::insertVertexAt(KvDbObjectId after, KvDbEntity* vertex) {
  if (!vertex) kvThrowError(eInvalidInput);
  const KvSmartPtr<KvDb2dVertex> v = KvDb2dVertex::cast(vertex);
  if (!v) kvrxThrowNotThatKindOfClass(vertex->dynamicClass(), KvDb2dVertex::staticClass());
  adoptVertex(*v);
  KvSmartPtr<KvDbObject> afterObject;
  if (!after.isNull()) afterObject = after.openOrThrow(KvDb::openForReading);
  return insertEntityAfter(KvDbEntity::cast(afterObject.get()).get(), vertex);
}

// --- accessors ---------------------------------------------------------------------------------

KvDb::Poly2dType KvDb2dPolyline::fetchPolyType() const {
  requireOpenForRead();
  const KvDb2dPolylineImpl* impl = polylineImpl();
  if (impl->flags_ & kCurveFit) return KvDb::k2dFitCurvePoly;
  if (impl->flags_ & kSplineFit)
    return impl->smoothType_ == 5 ? KvDb::k2dQuadSplinePoly : KvDb::k2dCubicSplinePoly;
  return KvDb::k2dSimplePoly;
}

void KvDb2dPolyline::putPolyType(KvDb::Poly2dType kind) {
  requireOpenForWrite();
  KvDb2dPolylineImpl* impl = polylineImpl();
  switch (kind) {
    case KvDb::k2dSimplePoly:
      impl->flags_ &= uint16_t(~(kCurveFit | kSplineFit));
      break;
    case KvDb::k2dFitCurvePoly:
      impl->flags_ = uint16_t((impl->flags_ | kCurveFit) & ~kSplineFit);
      break;
    case KvDb::k2dQuadSplinePoly:
    case KvDb::k2dCubicSplinePoly:
      impl->flags_ = uint16_t((impl->flags_ | kSplineFit) & ~kCurveFit);
      impl->smoothType_ = kind == KvDb::k2dQuadSplinePoly ? 5 : 6;
      break;
    default:
      break;
  }
}

void KvDb2dPolyline::makeClosed() { kvdbPolylineSetClosed(*this, true); }
void KvDb2dPolyline::makeOpen() { kvdbPolylineSetClosed(*this, false); }

bool KvDb2dPolyline::fetchPlinegen() const {
  requireOpenForRead();
  return (polylineImpl()->flags_ & kPlinegen) != 0;
}

void KvDb2dPolyline::setPlinegenOn() {
  requireOpenForWrite();
  polylineImpl()->flags_ |= kPlinegen;
}

void KvDb2dPolyline::setPlinegenOff() {
  requireOpenForWrite();
  polylineImpl()->flags_ &= uint16_t(~kPlinegen);
}

double KvDb2dPolyline::fetchDefaultStartWidth() const {
  requireOpenForRead();
  return polylineImpl()->defaultStartWidth_;
}

void KvDb2dPolyline::putDefaultStartWidth(double width) {
  requireOpenForWrite();
  polylineImpl()->defaultStartWidth_ = width;
}

double KvDb2dPolyline::fetchDefaultEndWidth() const {
  requireOpenForRead();
  return polylineImpl()->defaultEndWidth_;
}

void KvDb2dPolyline::putDefaultEndWidth(double width) {
  requireOpenForWrite();
  polylineImpl()->defaultEndWidth_ = width;
}

double KvDb2dPolyline::fetchThickness() const {
  requireOpenForRead();
  return polylineImpl()->thickness_;
}

void KvDb2dPolyline::putThickness(double thickness) {
  requireOpenForWrite();
  polylineImpl()->thickness_ = thickness;
}

KvGeVector3d KvDb2dPolyline::fetchNormal() const {
  requireOpenForRead();
  return polylineImpl()->normal_;
}

void KvDb2dPolyline::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  polylineImpl()->setNormalChecked(normal);
}

double KvDb2dPolyline::fetchElevation() const {
  requireOpenForRead();
  return polylineImpl()->elevation_;
}

void KvDb2dPolyline::putElevation(double elevation) {
  requireOpenForWrite();
  polylineImpl()->elevation_ = elevation;
}

uint16_t KvDb2dPolyline::fetchFlags() const {
  requireOpenForRead();
  return polylineImpl()->flags_;
}

int16_t KvDb2dPolyline::fetchSmoothType() const {
  requireOpenForRead();
  return polylineImpl()->smoothType_;
}

KvGeMatrix3d KvDb2dPolyline::fetchEcs() const {
  requireOpenForRead();
  return KvGeMatrix3d::ocsToWcsMatrix(polylineImpl()->normal_);
}

KvResult KvDb2dPolyline::fetchPlane(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  const KvDb2dPolylineImpl* impl = polylineImpl();
  KvGePoint3d origin(0.0, 0.0, impl->elevation_);
  origin.applyMatrix(KvGeMatrix3d::ocsToWcsMatrix(impl->normal_));
  plane.set(origin, impl->normal_);
  planarity = 1;
  return eOk;
}

KvDbObjectId KvDb2dPolyline::appendVertex(KvDb2dVertex* vertex) {
  requireOpenForWrite();
  if (!vertex) kvThrowError(eNullObjectPointer);
  return polylineImpl()->appendEntity(vertex);
}

KvDbObjectId KvDb2dPolyline::insertVertexAt(KvDbObjectId after, KvDb2dVertex* vertex) {
  requireOpenForWrite();
  return polylineImpl()->insertVertexAt(after, vertex);
}

KvGePoint3d KvDb2dPolyline::vertexPosition(const KvDb2dVertex& vertex) const {
  requireOpenForRead();
  const KvDb2dPolylineImpl* impl = polylineImpl();
  const KvGePoint3d p = vertex.fetchPosition();
  KvGePoint3d world(p.x, p.y, impl->elevation_);
  world.applyMatrix(KvGeMatrix3d::ocsToWcsMatrix(impl->normal_));
  return world;
}

KvDbObjectIteratorPtr KvDb2dPolyline::vertexIterator() const {
  return kvdbPolylineVertexIterator(*this);
}

int32_t KvDb2dPolyline::vertexIndexOf(const KvDb2dVertex& vertex) const {
  return kvdbPolylineVertexIndexOf(*this, vertex.id());
}

KvSmartPtr<KvDbSequenceEnd> KvDb2dPolyline::openSequenceEnd(KvDb::OpenMode mode) const {
  return kvdbPolylineSequenceEnd(*this, mode);
}

KvResult KvDb2dPolyline::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  KvDb2dPolylineImpl* impl = polylineImpl();
  KvGeVector3d normal = impl->normal_;
  normal.applyMatrix(matrix);
  const double length = normal.length();
  if (!(length > 1e-10)) return eCannotScaleNonUniformly;
  normal = normal * (1.0 / length);
  // Old object coordinates to new object coordinates.
  const KvGeMatrix3d ocs =
      KvGeMatrix3d::wcsToOcsMatrix(normal) * matrix * KvGeMatrix3d::ocsToWcsMatrix(impl->normal_);
  const double scale = matrix.largestAxisScale();
  const bool mirrored = matrix.determinant3x3() < 0.0;
  for (KvDbObjectIteratorPtr it = impl->newIterator(true, true); !it->done();
       it->step(true, true)) {
    const KvSmartPtr<KvDb2dVertex> vertex = openVertex(*it, KvDb::openForWriting);
    if (!vertex) continue;
    KvDb2dVertexImpl* v = vertex->vertexImpl();
    v->position_.z = impl->elevation_;
    v->transform(ocs, scale, mirrored);
    vertex->downgradeToRead();
  }
  KvGePoint3d level(0.0, 0.0, impl->elevation_);
  level.applyMatrix(ocs);
  impl->elevation_ = level.z;
  impl->thickness_ *= length;
  impl->normal_ = normal;
  transformXData(matrix);
  return eOk;
}

// --- curve -------------------------------------------------------------------------------------

KvDbPolylinePath KvDb2dPolyline::curvePath() const {
  requireOpenForRead();
  KvDb2dPolylineImpl* impl = polylineImpl();
  const KvGeMatrix3d ecs = KvGeMatrix3d::ocsToWcsMatrix(impl->normal_);
  std::vector<KvGePoint3d> points;
  std::vector<double> bulges;
  for (KvDbObjectIteratorPtr it = impl->newIterator(true, true); !it->done();
       it->step(true, true)) {
    const KvSmartPtr<KvDb2dVertex> vertex = openVertex(*it, KvDb::openForReading);
    if (!vertex) continue;
    const KvDb2dVertexImpl* v = vertex->vertexImpl();
    if (v->flags_ & KvDb2dVertexFlags::kSplineFrame) continue;
    KvGePoint3d p(v->position_.x, v->position_.y, impl->elevation_);
    p.applyMatrix(ecs);
    points.push_back(p);
    bulges.push_back(v->bulge_);
  }
  return KvDbPolylinePath(std::move(points), std::move(bulges), (impl->flags_ & kClosed) != 0,
                          impl->normal_);
}

KvResult KvDb2dPolyline::curveIsClosed(bool& closed) const {
  closed = kvdbPolylineIsClosed(*this);
  return eOk;
}

KvResult KvDb2dPolyline::paramOfStart(double& param) const {
  requireOpenForRead();
  param = 0.0;
  return eOk;
}

KvResult KvDb2dPolyline::paramOfEnd(double& param) const {
  param = double(curvePath().segmentCount());
  return param > 0.0 ? eOk : eDegenerateGeometry;
}

KvResult KvDb2dPolyline::pointOfStart(KvGePoint3d& point) const {
  const KvDbPolylinePath path = curvePath();
  if (path.pointCount() == 0) return eDegenerateGeometry;
  point = path.point(0);
  return eOk;
}

KvResult KvDb2dPolyline::pointOfEnd(KvGePoint3d& point) const {
  const KvDbPolylinePath path = curvePath();
  const size_t n = path.pointCount();
  if (n == 0) return eDegenerateGeometry;
  point = path.point((polylineImpl()->flags_ & kClosed) ? 0 : n - 1);
  return eOk;
}

KvResult KvDb2dPolyline::pointFromParam(double param, KvGePoint3d& point) const {
  return curvePath().pointAt(param, point);
}

KvResult KvDb2dPolyline::paramFromPoint(const KvGePoint3d& point, double& param) const {
  return curvePath().paramAt(point, 1e-10, param);
}

KvResult KvDb2dPolyline::distFromParam(double param, double& dist) const {
  return curvePath().distanceAt(param, dist);
}

KvResult KvDb2dPolyline::paramFromDist(double dist, double& param) const {
  return curvePath().paramAtDistance(dist, true, param);
}

namespace {

// The segment and the fraction within it where a derivative is taken: the last vertex of an
// open polyline is the end of the last segment. The first derivative also holds the parameter
// to the end parameter, taking the end itself as the end of the last segment.
KvResult derivativeSegment(const KvDbPolylinePath& path, bool closed, double param, bool toEnd,
                           size_t& segment, double& fraction) {
  if (!(param >= -1e-10)) return eInvalidInput;
  const size_t n = path.pointCount();
  if (n == 0 || param >= double(n) + 1.0) return eInvalidInput;
  const double at = std::max(param, 0.0);
  segment = size_t(at);
  fraction = at - double(segment);
  if (toEnd && segment > 0) {
    const double end = double(path.segmentCount());
    if (end == 0.0) return eDegenerateGeometry;
    if (param > end + 1e-10) return eInvalidInput;
    if (double(segment) == end) {
      --segment;
      fraction = 1.0;
    }
  }
  if (segment == n) {
    if (!closed) return eInvalidInput;
    segment = 0;
  }
  if (segment + 1 == n && !closed) {
    if (segment == 0) return eInvalidInput;
    --segment;
    fraction = 1.0;
  }
  return eOk;
}

}  // namespace

KvResult KvDb2dPolyline::firstDerivAtParam(double param, KvGeVector3d& deriv) const {
  const KvDbPolylinePath path = curvePath();
  size_t segment = 0;
  double fraction = 0.0;
  const bool closed = (polylineImpl()->flags_ & kClosed) != 0;
  const KvResult r = derivativeSegment(path, closed, param, true, segment, fraction);
  if (r == eOk) deriv = path.firstDerivative(segment, fraction);
  return r;
}

KvResult KvDb2dPolyline::secondDerivAtParam(double param, KvGeVector3d& deriv) const {
  const KvDbPolylinePath path = curvePath();
  size_t segment = 0;
  double fraction = 0.0;
  const bool closed = (polylineImpl()->flags_ & kClosed) != 0;
  const KvResult r = derivativeSegment(path, closed, param, false, segment, fraction);
  if (r == eOk) deriv = path.secondDerivative(segment, fraction);
  return r;
}

// --- filing ------------------------------------------------------------------------------------

void KvDb2dPolyline::beforeClose() {
  KvDbCurve::beforeClose();
  kvdbPolylineBeforeClose(*this);
}

void KvDb2dPolyline::assignOwnerId(KvDbObjectId owner) {
  KvDbCurve::assignOwnerId(owner);
  kvdbPolylineJoinedDatabase(*this);
}

void KvDb2dPolyline::writeDxf(KvDbDxfFiler& filer) const {
  KvDbCurve::writeDxf(filer);
  kvdbPolylineWriteDxfVertices(*this, filer);
}

KvResult KvDb2dPolyline::readDxf(KvDbDxfFiler& filer) {
  const KvResult record = KvDbCurve::readDxf(filer);
  if (record != eOk) return record;
  KvDb2dPolylineImpl* impl = polylineImpl();
  const KvResult vertices = impl->readDxfVertices(*this, filer);
  if (vertices != eOk) return vertices;
  impl->applyDefaultWidths();
  return eOk;
}

void KvDb2dPolyline::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  KvDb2dPolylineImpl* impl = polylineImpl();
  filer.writeInt16(int16_t(impl->flags_));
  filer.writeInt16(impl->smoothType_);
  filer.writeDouble(impl->defaultStartWidth_);
  filer.writeDouble(impl->defaultEndWidth_);
  filer.writeThickness(impl->thickness_);
  filer.writeDouble(impl->elevation_);
  filer.writeExtrusion(impl->normal_);
  impl->writeDwgEntityList(filer);
}

void KvDb2dPolyline::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDb2dPolylineImpl* impl = polylineImpl();
  impl->flags_ = uint16_t(filer.readInt16());
  impl->smoothType_ = filer.readInt16();
  impl->defaultStartWidth_ = filer.readDouble();
  impl->defaultEndWidth_ = filer.readDouble();
  impl->thickness_ = filer.readThickness();
  impl->elevation_ = filer.readDouble();
  impl->normal_ = kvdbReadValidatedNormal(filer, impl->id_);
  impl->readDwgEntityList(filer);
}

void KvDb2dPolyline::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDb2dPolylineImpl* impl = polylineImpl();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writeSubclassMarker(KvString(u"AcDb2dPolyline"));
  filer.writeInt16(66, 1);
  filer.writePoint3d(10, KvGePoint3d(0.0, 0.0, impl->elevation_));
  filer.writeDoubleIfNotDefault(39, impl->thickness_, 0.0);
  if (bag) {
    filer.writeInt16(70, int16_t(impl->flags_));
    filer.writeDouble(40, impl->defaultStartWidth_);
    filer.writeDouble(41, impl->defaultEndWidth_);
    for (int code = 71; code <= 74; ++code)
      filer.writeInt16(code, 0);
    filer.writeVector3d(210, impl->normal_, 16);
    filer.writeInt16(75, impl->smoothType_);
    return;
  }
  filer.writeInt16IfNotDefault(70, int16_t(impl->flags_), 0);
  filer.writeDoubleIfNotDefault(40, impl->defaultStartWidth_, 0.0);
  filer.writeDoubleIfNotDefault(41, impl->defaultEndWidth_, 0.0);
  if (filer.includesDefaults())
    for (int code = 71; code <= 74; ++code)
      filer.writeInt16(code, 0);
  if (filer.includesDefaults() || !kvdbIsDefaultNormal(impl->normal_))
    filer.writeVector3d(210, impl->normal_, 16);
  filer.writeInt16IfNotDefault(75, impl->smoothType_, 0);
}

KvResult KvDb2dPolyline::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDb2dPolyline"))) return eOk;
  KvDb2dPolylineImpl* impl = polylineImpl();
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10: {
        KvGePoint3d p;
        filer.readPoint3d(p);
        impl->elevation_ = p.z;
        break;
      }
      case 39:
        impl->thickness_ = filer.readDouble();
        break;
      case 40:
        impl->defaultStartWidth_ = filer.readDouble();
        break;
      case 41:
        impl->defaultEndWidth_ = filer.readDouble();
        break;
      case 66:
        filer.readInt16();
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal_ = kvdbValidateNormalOf(normal, filer, impl->id_);
        break;
      }
      default:
        if (!impl->readPolylineGroup(filer, code)) impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  return eOk;
}

void KvDb2dPolyline::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeR12DxfFields(filer);
  const KvDb2dPolylineImpl* impl = polylineImpl();
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeInt16(66, 1);
  if (version > KvDb::kDwgAC1004) filer.writePoint3d(10, KvGePoint3d(0.0, 0.0, impl->elevation_));
  if (version > KvDb::kDwgAC1006) filer.writeDoubleIfNotDefault(39, impl->thickness_, 0.0);
  filer.writeInt16IfNotDefault(70, int16_t(impl->flags_), 0);
  filer.writeDoubleIfNotDefault(40, impl->defaultStartWidth_, 0.0);
  filer.writeDoubleIfNotDefault(41, impl->defaultEndWidth_, 0.0);
  if (version < KvDb::kDwgAC1005) return;
  if (filer.includesDefaults())
    for (int code = 71; code <= 74; ++code)
      filer.writeInt16(code, 0);
  if (filer.includesDefaults() || !kvdbIsDefaultNormal(impl->normal_))
    filer.writeVector3d(210, impl->normal_, 16);
  filer.writeInt16IfNotDefault(75, impl->smoothType_, 0);
}

KvResult KvDb2dPolyline::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDb2dPolylineImpl* impl = polylineImpl();
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  KvGeVector3d normal(0.0, 0.0, 0.0);
  double legacyElevation = 0.0;
  bool elevationSeen = false;
  if (!filer.atEndOfObject()) {
    while (!filer.atExtendedData() && !filer.atEndOfObject()) {
      const int32_t code = filer.nextGroupCode();
      switch (code) {
        case 10:
          if (bag) {
            KvGePoint3d p;
            filer.readPoint3d(p);
            if (std::fabs(p.z) > 1e-10) {
              impl->elevation_ = p.z;
              elevationSeen = true;
            }
          } else {
            filer.readDouble();
          }
          break;
        case 20:
          filer.readDouble();
          break;
        case 30:
          impl->elevation_ = filer.readDouble();
          elevationSeen = true;
          break;
        case 38:
          legacyElevation = filer.readDouble();
          break;
        case 40:
          impl->defaultStartWidth_ = filer.readDouble();
          break;
        case 41:
          impl->defaultEndWidth_ = filer.readDouble();
          break;
        case 210:
          if (bag)
            filer.readVector3d(normal);
          else
            normal.x = filer.readDouble();
          break;
        case 220:
          normal.y = filer.readDouble();
          break;
        case 230:
          normal.z = filer.readDouble();
          break;
        default:
          if (!impl->readPolylineGroup(filer, code)) impl->readDxfCommonGroup(filer, *this, code);
          break;
      }
    }
  }
  if (normal.x != 0.0 || normal.y != 0.0 || normal.z != 0.0)
    impl->normal_ = kvdbValidateNormalOf(normal, filer, impl->id_);
  if (std::fabs(legacyElevation) > 1e-10 && !elevationSeen) impl->elevation_ = legacyElevation;
  return eOk;
}
