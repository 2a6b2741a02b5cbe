#include "KvDbLeader.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvDbArrowheads.h"
#include "KvDbBlockReference.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDimOverrides.h"
#include "KvDbLeaderImpl.h"
#include "KvDbLeaderObjectContextData.h"
#include "KvDbMText.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbObjectImpl.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvResBuf.h"

namespace {

constexpr double kZero = 1e-10;
// The hook line is drawn when the last segment leaves the annotation's direction by more than
// 15 degrees and less than 165.
constexpr double kHookMinAngle = 0.2617993877991494;
constexpr double kHookMaxAngle = 2.8797932657906435;
// A remainder of a parameter up to this counts as a fraction of the next segment.
constexpr double kParamFraction = 1.0000000001;

const KvDbLeaderImpl* leaderOf(const KvDbLeader* leader) {
  leader->requireOpenForRead();
  return KvDbLeaderImpl::of(leader);
}

KvDbLeaderImpl* writableLeaderOf(KvDbLeader* leader) {
  leader->requireOpenForWrite();
  return KvDbLeaderImpl::of(leader);
}

// The annotation type of an object's class; kNone for any other class.
uint8_t annotationTypeOf(const KvDbObject* object) {
  if (!object) return KvDbLeader::kNone;
  if (KvDbMText::staticClass() && object->isKindOf(KvDbMText::staticClass()))
    return KvDbLeader::kMText;
  if (kvdbBuiltinClass(KvDbBuiltinType::kFcf) &&
      object->isKindOf(kvdbBuiltinClass(KvDbBuiltinType::kFcf)))
    return KvDbLeader::kFcf;
  if (KvDbBlockReference::staticClass() && object->isKindOf(KvDbBlockReference::staticClass()))
    return KvDbLeader::kBlockReference;
  return KvDbLeader::kNone;
}

// Removes the leader from the persistent reactors of its annotation, erased or not.
void releaseAnnotation(KvDbLeaderImpl* impl) {
  if (impl->annotationId_.isNull()) return;
  KvDbObjectPtr annotation;
  if (impl->annotationId_.openCore(annotation, KvDb::openForWriting, true) == eOk)
    annotation->detachPersistentReactor(impl->id_);
  impl->annotationType_ = KvDbLeader::kNone;
  impl->annotationId_ = KvDbObjectId();
}

bool isStraightParamOutside(double param, int32_t count) {
  return param < -kZero || param > (count - 1) + kZero;
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbLeader, KvDbBuiltinType::kLeader, KvDbCurve)

KvDbLeaderImpl* KvDbLeaderImpl::of(const KvDbLeader* leader) {
  return static_cast<KvDbLeaderImpl*>(KvDbEntityImpl::of(leader));
}

KvDbLeaderImpl* KvDbLeader::leaderImpl() const { return KvDbLeaderImpl::of(this); }

KvDbLeaderGeometry& KvDbLeaderImpl::currentGeometry() {
  if (!contextDataManager()) return geometry_;
  const KvDbLeaderObjectContextDataPtr data =
      KvDbLeaderObjectContextData::query(currentContextData().get());
  if (!data || data->isDefaultRepresentation()) return geometry_;
  // The manager keeps the representation alive past this smart pointer.
  return data->leaderDataImpl()->geometry;
}

const KvDbLeaderGeometry& KvDbLeaderImpl::currentGeometry() const {
  return const_cast<KvDbLeaderImpl*>(this)->currentGeometry();
}

void KvDbLeaderImpl::syncDefaultContextData(KvDbObject* self) {
  if (!kvdbIsAnnotativeByContextData(self)) return;
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(self);
  if (!extension) return;
  const KvDbLeaderObjectContextDataPtr data = KvDbLeaderObjectContextData::query(
      extension->defaultContextData(self, KvString(kvdbAnnotationScalesCollection)).get());
  if (!data) return;
  data->leaderDataImpl()->geometry = geometry_;
  // The working copy changed after the close stored the representations: store them again, so
  // that the file's copy says the same.
  if (!id_.isNull() && database_ && contextDataManager())
    contextDataManager()->saveToExtensionDictionary(self);
}

void KvDbLeaderImpl::updateHookLineFlag(const KvDbLeaderGeometry& geometry) {
  hasHookLine_ = false;
  if ((annotationType_ != KvDbLeader::kMText && annotationType_ != KvDbLeader::kFcf) || splined_)
    return;
  const int32_t n = int32_t(geometry.vertices.size());
  if (n < 2) return;
  const KvGeVector3d last = geometry.vertices[n - 2] - geometry.vertices[n - 1];
  if (last.isNotLongerThan(0.0) || geometry.xDirection.isNotLongerThan(0.0)) return;
  const double angle = last.angleBetween(geometry.xDirection);
  hasHookLine_ = angle > kHookMinAngle && angle < kHookMaxAngle;
}

KvGePoint3d KvDbLeaderImpl::projectOnPlane(const KvGePoint3d& point) const {
  const double lengthSquared = normal_.lengthSqrd();
  if (!(lengthSquared > 0.0)) return point;
  const double distance = (point - planeOrigin_).dotProduct(normal_) / lengthSquared;
  return point - normal_ * distance;
}

// --- construction and vertices ------------------------------------------------------------------

KvDbLeader::KvDbLeader() : KvDbCurve(new KvDbLeaderImpl()) {}

KvGeVector3d KvDbLeader::fetchNormal() const { return leaderOf(this)->normal_; }

int32_t KvDbLeader::vertexCount() const {
  return int32_t(leaderOf(this)->currentGeometry().vertices.size());
}

bool KvDbLeader::appendVertex(const KvGePoint3d& point) {
  KvDbLeaderImpl* impl = writableLeaderOf(this);
  std::vector<KvGePoint3d>& vertices = impl->currentGeometry().vertices;
  const KvGePoint3d projected = impl->projectOnPlane(point);
  if (!vertices.empty() && vertices.back().isEqualTo(projected)) return false;
  vertices.push_back(projected);
  return true;
}

void KvDbLeader::removeLastVertex() {
  std::vector<KvGePoint3d>& vertices = writableLeaderOf(this)->currentGeometry().vertices;
  if (!vertices.empty()) vertices.pop_back();
}

KvGePoint3d KvDbLeader::fetchFirstVertex() const {
  const std::vector<KvGePoint3d>& vertices = leaderOf(this)->currentGeometry().vertices;
  if (vertices.empty()) kvThrowError(eInvalidIndex);
  return vertices.front();
}

KvGePoint3d KvDbLeader::fetchLastVertex() const {
  const std::vector<KvGePoint3d>& vertices = leaderOf(this)->currentGeometry().vertices;
  if (vertices.empty()) kvThrowError(eInvalidIndex);
  return vertices.back();
}

KvGePoint3d KvDbLeader::fetchVertexAt(int32_t index) const {
  const std::vector<KvGePoint3d>& vertices = leaderOf(this)->currentGeometry().vertices;
  if (index < 0 || index >= int32_t(vertices.size())) kvThrowError(eInvalidIndex);
  return vertices[index];
}

bool KvDbLeader::putVertexAt(int32_t index, const KvGePoint3d& point) {
  KvDbLeaderImpl* impl = writableLeaderOf(this);
  std::vector<KvGePoint3d>& vertices = impl->currentGeometry().vertices;
  if (index < 0 || index >= int32_t(vertices.size())) kvThrowError(eInvalidIndex);
  const KvGePoint3d projected = impl->projectOnPlane(point);
  if (index > 0 && vertices[index - 1].isEqualTo(projected)) return false;
  if (index + 1 < int32_t(vertices.size()) && vertices[index + 1].isEqualTo(projected))
    return false;
  vertices[index] = projected;
  return true;
}

// --- flags
// -----------------------------------------------------------------------------------------

bool KvDbLeader::arrowheadFits() const {
  const KvDbLeaderImpl* impl = leaderOf(this);
  const std::vector<KvGePoint3d>& vertices = impl->currentGeometry().vertices;
  if (!impl->arrowhead_ || int32_t(vertices.size()) < 2) return false;
  double scale = dimscale();
  // An annotative leader's arrow is sized for the drawing's current annotation scale; a scale
  // without a usable factor (none, or 0) leaves it at DIMSCALE, 1 for none, not a division by 0.
  if (kvdbIsAnnotativeByContextData(this)) {
    if (std::fabs(scale) <= kZero) scale = 1.0;
    double factor = 0.0;
    if (impl->database_)
      if (const KvDbObjectContextPtr current = impl->database_->currentAnnotationScale();
          current && current->getScale(factor) == eOk && std::fabs(factor) > kZero)
        scale = 1.0 / factor;
  }
  const double size = dimasz();
  if (std::fabs(size) <= kZero) return false;
  return size * scale <= 0.5 * vertices[0].distanceTo(vertices[1]);
}

bool KvDbLeader::isArrowheadEnabled() const { return leaderOf(this)->arrowhead_; }
void KvDbLeader::enableArrowhead() { writableLeaderOf(this)->arrowhead_ = true; }
void KvDbLeader::disableArrowhead() { writableLeaderOf(this)->arrowhead_ = false; }
bool KvDbLeader::hasHookLine() const { return leaderOf(this)->hasHookLine_; }
bool KvDbLeader::hookLineOnXDirection() const {
  return leaderOf(this)->currentGeometry().hookLineOnXDirection;
}
bool KvDbLeader::isSplined() const { return leaderOf(this)->splined_; }
void KvDbLeader::makeSplined() { writableLeaderOf(this)->splined_ = true; }
void KvDbLeader::makeStraight() { writableLeaderOf(this)->splined_ = false; }

KvDbObjectId KvDbLeader::dimensionStyleId() const { return leaderOf(this)->dimensionStyleId(); }
void KvDbLeader::putDimensionStyleId(KvDbObjectId style) {
  writableLeaderOf(this)->dimStyleId_ = style;
}

// --- annotation
// ------------------------------------------------------------------------------------

void KvDbLeader::attachAnnotation(KvDbObjectId annotation) {
  KvDbLeaderImpl* impl = writableLeaderOf(this);
  releaseAnnotation(impl);
  if (annotation.isNull()) return;
  KvDbObjectPtr object;
  if (annotation.openCore(object, KvDb::openForReading) != eOk) kvThrowError(eInvalidInput);
  const uint8_t type = annotationTypeOf(object.get());
  if (type == kNone) kvThrowError(eInvalidInput);
  KvGePoint3d position;
  if (type == kBlockReference) position = KvDbBlockReference::cast(object.get())->fetchPosition();
  object = nullptr;
  // The link comes first: the annotation announces the change of its reactors when it closes,
  // and a leader that already named it would take that for a move to follow.
  annotation.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(impl->id_);
  impl->annotationType_ = type;
  impl->annotationId_ = annotation;
  if (type == kBlockReference) {
    KvDbLeaderGeometry& geometry = impl->currentGeometry();
    if (geometry.vertices.empty()) kvThrowError(eInvalidIndex);
    geometry.blockOffset = geometry.vertices.back() - position;
  }
}

void KvDbLeader::attachAnnotationWithFrame(KvDbObjectId annotation, const KvGeVector3d& xDirection,
                                           double width, double height, bool hookOnXDirection) {
  attachAnnotation(annotation);
  KvDbLeaderImpl* impl = KvDbLeaderImpl::of(this);
  KvDbLeaderGeometry& geometry = impl->currentGeometry();
  geometry.xDirection = xDirection;
  impl->textWidth_ = width;
  impl->textHeight_ = height;
  geometry.hookLineOnXDirection = hookOnXDirection;
}

void KvDbLeader::detachAnnotation() {
  if (leaderOf(this)->annotationId_.isNull()) return;
  releaseAnnotation(writableLeaderOf(this));
}

KvDbObjectId KvDbLeader::annotationId() const { return leaderOf(this)->annotationId_; }
KvDbLeader::AnnotationType KvDbLeader::annotationTypeCode() const {
  return AnnotationType(leaderOf(this)->annotationType_);
}
KvGeVector3d KvDbLeader::fetchAnnotationXDirection() const {
  return leaderOf(this)->currentGeometry().xDirection;
}
KvGeVector3d KvDbLeader::fetchAnnotationOffset() const {
  return leaderOf(this)->currentGeometry().annotationOffset;
}
void KvDbLeader::putAnnotationOffset(const KvGeVector3d& offset) {
  writableLeaderOf(this)->currentGeometry().annotationOffset = offset;
}
KvGeVector3d KvDbLeader::fetchBlockOffset() const {
  return leaderOf(this)->currentGeometry().blockOffset;
}
double KvDbLeader::fetchTextHeight() const { return leaderOf(this)->textHeight_; }
double KvDbLeader::fetchTextWidth() const { return leaderOf(this)->textWidth_; }
int16_t KvDbLeader::fetchByBlockColor() const { return leaderOf(this)->byBlockColor_; }

void KvDbLeader::reactToEraseChanged(const KvDbObject* object, bool erased) {
  if (!object || object->isBeingUndone()) return;
  requireOpenForNotify();
  KvDbLeaderImpl* impl = KvDbLeaderImpl::of(this);
  if (impl->database_ && impl->database_->isLoading()) return;
  const KvDbObjectId objectId = KvDbObjectImpl::of(object)->id_;
  if (erased) {
    if (objectId != impl->annotationId_) return;
    requireOpenForWrite(false, true);
    impl->annotationType_ = kNone;
    impl->annotationId_ = KvDbObjectId();
    return;
  }
  if (!impl->annotationId_.isNull() || impl->annotationType_ != kNone) return;
  if (!object->hasPersistentReactor(impl->id_)) return;
  const uint8_t type = annotationTypeOf(object);
  if (type == kNone) return;
  requireOpenForWrite(false, true);
  if (type == kBlockReference && !impl->currentGeometry().vertices.empty()) {
    const auto reference = KvDbBlockReference::cast(object);
    impl->currentGeometry().blockOffset =
        impl->currentGeometry().vertices.back() - reference->fetchPosition();
  }
  impl->annotationType_ = type;
  impl->annotationId_ = objectId;
}

// --- dimension variables
// ---------------------------------------------------------------------------

#define KV_DB_LEADER_DIMVAR(getter, setter, Suffix, Type)                \
  Type KvDbLeader::getter() const {                                      \
    return KvDbDimOverrides::getter(leaderOf(this)->dimStyleId_, *this); \
  }                                                                      \
  void KvDbLeader::setter(const Type& value) { KvDbDimOverrides::set##Suffix(*this, value, true); }
KV_DB_LEADER_DIMVAR(dimclrd, setDimclrd, Dimclrd, KvCmColor)
#undef KV_DB_LEADER_DIMVAR

#define KV_DB_LEADER_DIMVAR(getter, setter, Suffix, Type)                \
  Type KvDbLeader::getter() const {                                      \
    return KvDbDimOverrides::getter(leaderOf(this)->dimStyleId_, *this); \
  }                                                                      \
  void KvDbLeader::setter(Type value) { KvDbDimOverrides::set##Suffix(*this, value, true); }
KV_DB_LEADER_DIMVAR(dimasz, setDimasz, Dimasz, double)
KV_DB_LEADER_DIMVAR(dimgap, setDimgap, Dimgap, double)
KV_DB_LEADER_DIMVAR(dimlwd, setDimlwd, Dimlwd, int32_t)
KV_DB_LEADER_DIMVAR(dimldrblk, setDimldrblk, Dimldrblk, KvDbObjectId)
KV_DB_LEADER_DIMVAR(dimsah, setDimsah, Dimsah, bool)
KV_DB_LEADER_DIMVAR(dimscale, setDimscale, Dimscale, double)
KV_DB_LEADER_DIMVAR(dimtad, setDimtad, Dimtad, int16_t)
KV_DB_LEADER_DIMVAR(dimtxsty, setDimtxsty, Dimtxsty, KvDbObjectId)
KV_DB_LEADER_DIMVAR(dimtxt, setDimtxt, Dimtxt, double)
#undef KV_DB_LEADER_DIMVAR

void KvDbLeader::setDimldrblkByName(const KvString& name) {
  setDimldrblk(kvdbArrowBlockId(name, leaderOf(this)->database_));
}

// --- plane and transformation
// ----------------------------------------------------------------------

KvResult KvDbLeader::fetchPlane(KvGePlane& plane, int32_t& planarity) const {
  const KvDbLeaderImpl* impl = leaderOf(this);
  plane.set(impl->planeOrigin_, impl->normal_);
  planarity = 1;
  return eOk;
}

void KvDbLeader::putPlane(const KvGePlane& plane) {
  KvDbLeaderImpl* impl = writableLeaderOf(this);
  const KvGeVector3d oldX = impl->normal_.anyPerpendicular().unitCopy();
  const KvGeVector3d oldY = impl->normal_.cross(oldX);
  KvGePoint3d origin;
  KvGeVector3d u, v;
  plane.getUnitAxes(origin, u, v);
  const KvGeMatrix3d move = KvGeMatrix3d::alignmentMatrix(
      impl->planeOrigin_, oldX, oldY, impl->normal_, origin, u, v, plane.unitNormal());
  for (KvGePoint3d& vertex : impl->currentGeometry().vertices)
    vertex.applyMatrix(move);
  impl->planeOrigin_ = origin;
  impl->normal_ = plane.unitNormal();
}

KvResult KvDbLeader::transformBy(const KvGeMatrix3d& matrix) {
  KvDbLeaderImpl* impl = writableLeaderOf(this);
  KvDbLeaderGeometry& own = impl->geometry_;
  KvGeVector3d y = impl->normal_.cross(own.xDirection);
  own.annotationOffset.applyMatrix(matrix);
  own.blockOffset.applyMatrix(matrix);
  for (KvGePoint3d& vertex : own.vertices)
    vertex.applyMatrix(matrix);
  impl->planeOrigin_.applyMatrix(matrix);
  impl->normal_.applyMatrix(matrix);
  impl->normal_.makeUnit();
  own.xDirection.applyMatrix(matrix);
  const double g = own.xDirection.length();
  if (std::fabs(g) > kZero) own.xDirection *= 1.0 / g;
  impl->textWidth_ *= g;
  y.applyMatrix(matrix);
  impl->textHeight_ *= y.length();
  transformXData(matrix);
  // The representations at other annotation scales move with the leader.
  const KvDbObjectContextDataManager* manager = impl->contextDataManager();
  if (const KvDbContextDataSubManager* scales =
          manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr) {
    for (const KvDbContextDataEntry& entry : scales->entries()) {
      const KvDbLeaderObjectContextDataPtr data =
          KvDbLeaderObjectContextData::query(entry.data.get());
      if (!data) continue;
      KvDbLeaderGeometry& geometry = data->leaderDataImpl()->geometry;
      geometry.annotationOffset.applyMatrix(matrix);
      geometry.blockOffset.applyMatrix(matrix);
      for (KvGePoint3d& vertex : geometry.vertices)
        vertex.applyMatrix(matrix);
      geometry.xDirection.applyMatrix(matrix);
      if (geometry.xDirection.length() > kZero) geometry.xDirection.makeUnit();
    }
  }
  return eOk;
}

KvResult KvDbLeader::copyTransformedBy(const KvGeMatrix3d& matrix,
                                       KvSmartPtr<KvDbEntity>& copy) const {
  const KvDbLeaderImpl* impl = leaderOf(this);
  if (!matrix.isUniformOrthogonal()) return eExplodeBeforeTransform;
  const KvSmartPtr<KvDbLeader> twin = KvDbLeader::createInstance();
  twin->copyPropertiesFrom(this);
  KvDbLeaderImpl* twinImpl = KvDbLeaderImpl::of(twin.get());
  twinImpl->dimStyleId_ = impl->dimStyleId_;
  twinImpl->textHeight_ = impl->textHeight_;
  twinImpl->textWidth_ = impl->textWidth_;
  twinImpl->byBlockColor_ = impl->byBlockColor_;
  twinImpl->annotationId_ = impl->annotationId_;
  twinImpl->planeOrigin_ = impl->planeOrigin_;
  twinImpl->normal_ = impl->normal_;
  twinImpl->annotationType_ = impl->annotationType_;
  twinImpl->splined_ = impl->splined_;
  twinImpl->arrowhead_ = impl->arrowhead_;
  twinImpl->hasHookLine_ = impl->hasHookLine_;
  twinImpl->geometry_ = impl->geometry_;
  if (const KvSmartPtr<KvResBuf> data = xDataFor()) twin->setXData(data.get());
  const KvResult result = twin->transformBy(matrix);
  if (result == eOk) copy = KvSmartPtr<KvDbEntity>(twin.get());
  return result;
}

// --- curve
// -----------------------------------------------------------------------------------------

namespace {

// The spline through the points, or false when fewer than two distinct points remain. The end
// tangent follows the annotation's direction of the geometry the points were drawn from, so a
// representation of another scale ends along its own direction.
bool buildSpline(const KvDbLeaderImpl& impl, const KvDbLeaderGeometry& geometry,
                 const KvGePoint3d* begin, const KvGePoint3d* end, KvGeNurbCurve3d& curve) {
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d* p = begin; p != end; ++p)
    if (points.isEmpty() || !points.last().isEqualTo(*p)) points.append(*p);
  if (points.length() < 2) return false;
  // Taken after repeats are gone: a doubled last point gives no direction.
  KvGeVector3d endTangent;
  if (impl.annotationId_.isNull() || impl.annotationId_.objectErased()) {
    endTangent = points[points.length() - 1] - points[points.length() - 2];
  } else {
    endTangent = geometry.hookLineOnXDirection ? -geometry.xDirection : geometry.xDirection;
  }
  KvGeVector3d startTangent = points[1] - points[0];
  startTangent.makeUnit();
  if (!endTangent.isNotLongerThan(kZero)) endTangent.makeUnit();
  curve.setFitData(points, startTangent, endTangent, kvgeDefaultTolerance);
  return true;
}

bool buildSpline(const KvDbLeaderImpl& impl, KvGeNurbCurve3d& curve) {
  const KvDbLeaderGeometry& geometry = impl.currentGeometry();
  const std::vector<KvGePoint3d>& vertices = geometry.vertices;
  return buildSpline(impl, geometry, vertices.data(), vertices.data() + vertices.size(), curve);
}

}  // namespace

bool kvdbLeaderSpline(const KvDbLeader& leader, const std::vector<KvGePoint3d>& points,
                      KvGeNurbCurve3d& curve) {
  const KvDbLeaderImpl& impl = *leaderOf(&leader);
  return buildSpline(impl, impl.currentGeometry(), points.data(), points.data() + points.size(),
                     curve);
}

bool kvdbLeaderSpline(const KvDbLeader& leader, const KvDbLeaderGeometry& geometry,
                      const std::vector<KvGePoint3d>& points, KvGeNurbCurve3d& curve) {
  return buildSpline(*leaderOf(&leader), geometry, points.data(), points.data() + points.size(),
                     curve);
}

KvResult KvDbLeader::paramOfStart(double& param) const {
  leaderOf(this);
  param = 0.0;
  return eOk;
}

KvResult KvDbLeader::paramOfEnd(double& param) const {
  const KvDbLeaderImpl* impl = leaderOf(this);
  const std::vector<KvGePoint3d>& v = impl->currentGeometry().vertices;
  if (impl->splined_) {
    double length = 0.0;
    for (int32_t i = 1; i < int32_t(v.size()); ++i)
      length += v[i].distanceTo(v[i - 1]);
    param = length;
    return eOk;
  }
  if (int32_t(v.size()) - 1 <= 0) return eDegenerateGeometry;
  param = double(int32_t(v.size()) - 1);
  return eOk;
}

KvResult KvDbLeader::pointOfStart(KvGePoint3d& point) const {
  const std::vector<KvGePoint3d>& v = leaderOf(this)->currentGeometry().vertices;
  if (v.empty()) return eDegenerateGeometry;
  point = v.front();
  return eOk;
}

KvResult KvDbLeader::pointOfEnd(KvGePoint3d& point) const {
  const std::vector<KvGePoint3d>& v = leaderOf(this)->currentGeometry().vertices;
  if (v.empty()) return eDegenerateGeometry;
  point = v.back();
  return eOk;
}

KvResult KvDbLeader::pointFromParam(double param, KvGePoint3d& point) const {
  const KvDbLeaderImpl* impl = leaderOf(this);
  const std::vector<KvGePoint3d>& v = impl->currentGeometry().vertices;
  if (impl->splined_) {
    KvGeNurbCurve3d curve;
    if (!buildSpline(*impl, curve)) return eDegenerateGeometry;
    point = curve.evalPoint(param);
    return eOk;
  }
  const int32_t n = int32_t(v.size());
  const double whole = std::floor(param);
  if (whole < 0.0 || whole > double(n - 1) || n < 2) return eInvalidInput;
  int32_t i = int32_t(whole);
  if (i == n - 1) i = n - 2;
  point = v[i] + (v[i + 1] - v[i]) * (param - i);
  return eOk;
}

KvResult KvDbLeader::paramFromPoint(const KvGePoint3d& point, double& param) const {
  const KvDbLeaderImpl* impl = leaderOf(this);
  if (impl->splined_) {
    KvGeNurbCurve3d curve;
    if (!buildSpline(*impl, curve)) return eDegenerateGeometry;
    const double found = curve.parameterOf(point);
    // The nearest point of the curve answers only for a point on the path.
    if (found < curve.startParam() - kZero || found > curve.endParam() + kZero ||
        !curve.evalPoint(found).isEqualTo(point))
      return eInvalidInput;
    param = found;
    return eOk;
  }
  const std::vector<KvGePoint3d>& v = impl->currentGeometry().vertices;
  for (int32_t i = 0; i + 1 < int32_t(v.size()); ++i) {
    const KvGeVector3d segment = v[i + 1] - v[i];
    const double length = segment.length();
    if (!(length > kZero)) continue;
    const double along = (point - v[i]).dotProduct(segment) / length;
    if (along < -kZero || along > length + kZero) continue;
    if (!(v[i] + segment * (along / length)).isEqualTo(point)) continue;
    param = i + point.distanceTo(v[i]) / length;
    return eOk;
  }
  return eInvalidInput;
}

KvResult KvDbLeader::distFromParam(double param, double& dist) const {
  const KvDbLeaderImpl* impl = leaderOf(this);
  if (impl->splined_) {
    KvGeNurbCurve3d curve;
    if (!buildSpline(*impl, curve)) return eDegenerateGeometry;
    // Like the straight path: nothing before the start, the whole path past the end.
    const double start = curve.startParam();
    const double to = std::min(param, curve.endParam());
    try {
      dist = to > start ? curve.length(start, to) : 0.0;
    } catch (const KvError& error) {
      return error.resultCode();
    }
    return eOk;
  }
  const std::vector<KvGePoint3d>& v = impl->currentGeometry().vertices;
  const int32_t n = int32_t(v.size());
  if (n < 2) return eDegenerateGeometry;
  dist = 0.0;
  if (param < -kZero) return eOk;
  double left = std::min(param, double(n));
  for (int32_t i = 0; i + 1 < n && left > 0.0; ++i) {
    const double length = v[i + 1].distanceTo(v[i]);
    if (left <= kParamFraction) {
      dist += std::min(left, 1.0) * length;
      break;
    }
    dist += length;
    left -= 1.0;
  }
  return eOk;
}

KvResult KvDbLeader::paramFromDist(double dist, double& param) const {
  const KvDbLeaderImpl* impl = leaderOf(this);
  if (impl->splined_) {
    KvGeNurbCurve3d curve;
    if (!buildSpline(*impl, curve)) return eDegenerateGeometry;
    try {
      // A distance off either end of the path has no parameter on it.
      if (dist < -kZero || dist > curve.length(curve.startParam(), curve.endParam()) + kZero)
        return eInvalidInput;
      param = curve.paramAtLength(curve.startParam(), std::max(dist, 0.0), true);
    } catch (const KvError& error) {
      return error.resultCode();
    }
    return eOk;
  }
  const std::vector<KvGePoint3d>& v = impl->currentGeometry().vertices;
  if (int32_t(v.size()) < 2) return eDegenerateGeometry;
  if (dist < -kZero) return eInvalidInput;
  double left = dist;
  double passed = 0.0;
  for (int32_t i = 0; i + 1 < int32_t(v.size()); ++i) {
    const double length = v[i + 1].distanceTo(v[i]);
    if (left <= length + kZero) {
      param = passed + (length > 0.0 ? std::min(left / length, 1.0) : 0.0);
      return eOk;
    }
    left -= length;
    passed += 1.0;
  }
  if (left > kZero) return eInvalidInput;
  param = passed;
  return eOk;
}

KvResult KvDbLeader::firstDerivAtParam(double param, KvGeVector3d& deriv) const {
  const KvDbLeaderImpl* impl = leaderOf(this);
  const std::vector<KvGePoint3d>& v = impl->currentGeometry().vertices;
  const int32_t n = int32_t(v.size());
  if (impl->splined_) {
    KvGeNurbCurve3d curve;
    if (!buildSpline(*impl, curve)) return eDegenerateGeometry;
    const KvArray<KvGeVector3d> d = curve.evaluate(param, 1);
    if (d.length() < 2) return eDegenerateGeometry;
    deriv = d[1];
    return eOk;
  }
  if (n < 2) return eDegenerateGeometry;
  if (isStraightParamOutside(param, n)) return eInvalidInput;
  if (std::fabs(param - (n - 1)) <= kZero) {
    deriv = v[n - 1] - v[n - 2];
    return eOk;
  }
  const int32_t i = std::max(0, int32_t(param));
  deriv = v[i + 1] - v[i];
  return eOk;
}

KvResult KvDbLeader::secondDerivAtParam(double, KvGeVector3d&) const {
  leaderOf(this);
  return eNotApplicable;
}

// --- defaults and closing
// --------------------------------------------------------------------------

KvResult KvDbLeader::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult result = KvDbCurve::databaseDefaultsHook(database, subEntities);
  KvDbLeaderImpl* impl = KvDbLeaderImpl::of(this);
  if (database && impl->dimStyleId_.isNull()) impl->dimStyleId_ = database->fetchDIMSTYLE();
  return result;
}

void KvDbLeader::beforeClose() {
  KvDbCurve::beforeClose();
  KvDbLeaderImpl* impl = KvDbLeaderImpl::of(this);
  if (!impl->hasState(KvDbObjectState::kOpenForWrite) ||
      !impl->hasState(KvDbObjectState::kModified | KvDbObjectState::kGraphicsModified |
                      KvDbObjectState::kNew))
    return;
  if (!impl->database_ || impl->database_->isLoading() || impl->id_.isNull()) return;
  if (impl->hasState(KvDbObjectState::kBeingUndone) || impl->id_.objectErased()) return;
  if (impl->dimStyleId_.isNull()) impl->dimStyleId_ = impl->database_->fetchDIMSTYLE();
  // Without any style there is no scale to mend: the audit gives the leader a style first.
  if (!impl->dimStyleId_.isNull() && std::fabs(dimscale()) <= kZero) setDimscale(1.0);
  impl->updateHookLineFlag(impl->currentGeometry());
  impl->syncDefaultContextData(this);
}
