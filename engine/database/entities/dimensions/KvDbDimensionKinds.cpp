#include "KvDbDimensionKinds.h"

#include <cmath>
#include <numbers>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDimensionContextPoint.h"
#include "KvDbDimensionKindsImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbDimensionXData.h"
#include "KvDbDxfFiler.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr double kZero = 1e-10;
constexpr double kHalfPi = std::numbers::pi / 2.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

template <class Impl>
Impl* implOf(const KvDbDimension* dimension) {
  return static_cast<Impl*>(KvDbDimensionImpl::of(dimension));
}

void moveToElevation(KvGePoint3d& point, double elevation, const KvGeMatrix3d& toPlane,
                     const KvGeMatrix3d& toWorld) {
  point.applyMatrix(toPlane);
  point.z = elevation;
  point.applyMatrix(toWorld);
}

}  // namespace

// --- implementations --------------------------------------------------------------------------

KvResult KvDbAlignedDimensionImpl::transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontal) {
  const KvResult base = KvDbDimensionImpl::transformImpl(matrix, alsoHorizontal);
  if (base != eOk) return base;
  xLine1Point_.applyMatrix(matrix);
  xLine2Point_.applyMatrix(matrix);
  return eOk;
}

void KvDbAlignedDimensionImpl::applyElevation(double elevation, const KvGeMatrix3d& toPlane,
                                              const KvGeMatrix3d& toWorld) {
  KvDbDimensionImpl::applyElevation(elevation, toPlane, toWorld);
  moveToElevation(xLine1Point_, elevation, toPlane, toWorld);
  moveToElevation(xLine2Point_, elevation, toPlane, toWorld);
}

KvGePoint3d* KvDbAlignedDimensionImpl::r12Point(int32_t index) {
  if (index == 3) return &xLine1Point_;
  if (index == 4) return &xLine2Point_;
  return nullptr;
}

bool KvDbAlignedDimensionImpl::readR12KindValue(KvDbDxfFiler& filer, int32_t code) {
  if (code == 50) {
    filer.readAngle();
    return true;
  }
  if (code == 52) {
    obliqueAngle_ = filer.readAngle();
    return true;
  }
  return false;
}

KvResult KvDbRotatedDimensionImpl::transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontal) {
  const KvGeVector3d savedNormal = normal_;
  const KvResult base = KvDbAlignedDimensionImpl::transformImpl(matrix, alsoHorizontal);
  if (base != eOk) return base;
  const KvGeMatrix3d planeMap =
      kvdbDimWorldToPlane(normal_) * matrix * kvdbDimPlaneToWorld(savedNormal);
  const double b = std::fabs(obliqueAngle_) <= kZero ? kHalfPi : obliqueAngle_;
  KvGeVector3d d(std::cos(rotation_), std::sin(rotation_), 0.0);
  KvGeVector3d e(std::cos(rotation_ + b), std::sin(rotation_ + b), 0.0);
  d.applyMatrix(planeMap);
  e.applyMatrix(planeMap);
  rotation_ = std::atan2(d.y, d.x);
  double oblique = std::atan2(e.y, e.x) - rotation_;
  if (alsoHorizontal && std::fabs(rotation_ - horizontalRotation_) <= kZero)
    horizontalRotation_ = 0.0;
  if (std::fabs(std::fabs(oblique) - kHalfPi) <= kZero ||
      std::fabs(oblique + kTwoPi - kHalfPi) <= kZero)
    oblique = 0.0;
  obliqueAngle_ = oblique;
  return eOk;
}

bool KvDbRotatedDimensionImpl::readR12KindValue(KvDbDxfFiler& filer, int32_t code) {
  if (code == 50) {
    rotation_ = filer.readAngle();
    return true;
  }
  return KvDbAlignedDimensionImpl::readR12KindValue(filer, code);
}

KvResult KvDb3PointAngularDimensionImpl::transformImpl(const KvGeMatrix3d& matrix,
                                                       bool alsoHorizontal) {
  const KvResult base = KvDbDimensionImpl::transformImpl(matrix, alsoHorizontal);
  if (base != eOk) return base;
  xLine1Point_.applyMatrix(matrix);
  xLine2Point_.applyMatrix(matrix);
  centerPoint_.applyMatrix(matrix);
  return eOk;
}

void KvDb3PointAngularDimensionImpl::applyElevation(double elevation, const KvGeMatrix3d& toPlane,
                                                    const KvGeMatrix3d& toWorld) {
  KvDbDimensionImpl::applyElevation(elevation, toPlane, toWorld);
  moveToElevation(xLine1Point_, elevation, toPlane, toWorld);
  moveToElevation(xLine2Point_, elevation, toPlane, toWorld);
  moveToElevation(centerPoint_, elevation, toPlane, toWorld);
}

KvGePoint3d* KvDb3PointAngularDimensionImpl::r12Point(int32_t index) {
  if (index == 3) return &xLine1Point_;
  if (index == 4) return &xLine2Point_;
  if (index == 5) return &centerPoint_;
  return nullptr;
}

KvResult KvDb2LineAngularDimensionImpl::transformImpl(const KvGeMatrix3d& matrix,
                                                      bool alsoHorizontal) {
  const KvResult base = KvDb3PointAngularDimensionImpl::transformImpl(matrix, alsoHorizontal);
  if (base != eOk) return base;
  arcPoint_.applyMatrix(matrix);
  return eOk;
}

KvGePoint3d* KvDb2LineAngularDimensionImpl::r12Point(int32_t index) {
  if (index == 6) return &arcPoint_;
  return KvDb3PointAngularDimensionImpl::r12Point(index);
}

KvGePoint3d KvDb2LineAngularDimensionImpl::arcPointToPlane() const {
  KvGePoint3d point = arcPoint_;
  return point.applyMatrix(kvdbDimWorldToPlane(normal_));
}

void KvDb2LineAngularDimensionImpl::arcPointFromPlane() {
  arcPoint_.applyMatrix(kvdbDimPlaneToWorld(normal_));
}

KvResult KvDbRadialDimensionImpl::transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontal) {
  KvGeVector3d direction = definitionPoint_ - chordPoint_;
  const double length = direction.length();
  if (length <= kvgeDefaultTolerance.equalPoint)
    direction = KvGeVector3d(std::cos(-horizontalRotation_), std::sin(-horizontalRotation_), 0.0);
  else
    direction = direction * (1.0 / length);
  KvGePoint3d leaderEnd = chordPoint_ + direction * leaderLength_;
  const bool negative = leaderLength_ < 0.0;
  const KvResult base = KvDbDimensionImpl::transformImpl(matrix, alsoHorizontal);
  if (base != eOk) return base;
  chordPoint_.applyMatrix(matrix);
  leaderEnd.applyMatrix(matrix);
  const double moved = (leaderEnd - chordPoint_).length();
  leaderLength_ = negative ? -moved : moved;
  return eOk;
}

void KvDbRadialDimensionImpl::applyElevation(double elevation, const KvGeMatrix3d& toPlane,
                                             const KvGeMatrix3d& toWorld) {
  KvDbDimensionImpl::applyElevation(elevation, toPlane, toWorld);
  moveToElevation(chordPoint_, elevation, toPlane, toWorld);
}

KvGePoint3d* KvDbRadialDimensionImpl::r12Point(int32_t index) {
  return index == 5 ? &chordPoint_ : nullptr;
}

bool KvDbRadialDimensionImpl::readR12KindValue(KvDbDxfFiler& filer, int32_t code) {
  if (code != 40) return false;
  leaderLength_ = filer.readDouble();
  return true;
}

KvResult KvDbOrdinateDimensionImpl::transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontal) {
  const KvResult base = KvDbDimensionImpl::transformImpl(matrix, alsoHorizontal);
  if (base != eOk) return base;
  definingPoint_.applyMatrix(matrix);
  leaderEndPoint_.applyMatrix(matrix);
  return eOk;
}

void KvDbOrdinateDimensionImpl::applyElevation(double elevation, const KvGeMatrix3d& toPlane,
                                               const KvGeMatrix3d& toWorld) {
  KvDbDimensionImpl::applyElevation(elevation, toPlane, toWorld);
  moveToElevation(definingPoint_, elevation, toPlane, toWorld);
  moveToElevation(leaderEndPoint_, elevation, toPlane, toWorld);
}

KvGePoint3d* KvDbOrdinateDimensionImpl::r12Point(int32_t index) {
  if (index == 3) return &definingPoint_;
  if (index == 4) return &leaderEndPoint_;
  return nullptr;
}

// --- per-scale points ----------------------------------------------------------------------------

namespace {

KvGePoint3d contextPoint(const KvDbDimensionObjectContextData& context, int32_t index) {
  return index < context.pointCount() ? context.dimensionDataImpl()->points[index]
                                      : KvGePoint3d::kOrigin;
}

}  // namespace

void KvDbAlignedDimensionImpl::copyFromContextData(const KvDbDimensionObjectContextData& context) {
  KvDbDimensionImpl::copyFromContextData(context);
  if (context.pointCount() > 0) definitionPoint_ = contextPoint(context, 0);
}

void KvDb3PointAngularDimensionImpl::copyFromContextData(
    const KvDbDimensionObjectContextData& context) {
  KvDbDimensionImpl::copyFromContextData(context);
  if (context.pointCount() > 0) definitionPoint_ = contextPoint(context, 0);
}

void KvDb2LineAngularDimensionImpl::copyFromContextData(
    const KvDbDimensionObjectContextData& context) {
  KvDbDimensionImpl::copyFromContextData(context);
  if (context.pointCount() > 0) arcPoint_ = contextPoint(context, 0);
}

void KvDbRadialDimensionImpl::copyFromContextData(const KvDbDimensionObjectContextData& context) {
  KvDbDimensionImpl::copyFromContextData(context);
  if (context.pointCount() > 0) chordPoint_ = contextPoint(context, 0);
}

void KvDbDiametricDimensionImpl::copyFromContextData(
    const KvDbDimensionObjectContextData& context) {
  KvDbDimensionImpl::copyFromContextData(context);
  if (context.pointCount() > 1) {
    chordPoint_ = contextPoint(context, 0);
    definitionPoint_ = contextPoint(context, 1);
  }
}

// --- public classes ---------------------------------------------------------------------------

KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDbOrdinateDimension, KvDbBuiltinType::kOrdinateDimension,
                                  KvDbDimension, nullptr)
KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDbRotatedDimension, KvDbBuiltinType::kRotatedDimension,
                                  KvDbDimension, nullptr)
KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDbAlignedDimension, KvDbBuiltinType::kAlignedDimension,
                                  KvDbDimension, nullptr)
KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDb3PointAngularDimension,
                                  KvDbBuiltinType::k3PointAngularDimension, KvDbDimension, nullptr)
KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDb2LineAngularDimension,
                                  KvDbBuiltinType::k2LineAngularDimension, KvDbDimension, nullptr)
KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDbRadialDimension, KvDbBuiltinType::kRadialDimension,
                                  KvDbDimension, nullptr)
KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDbDiametricDimension, KvDbBuiltinType::kDiametricDimension,
                                  KvDbDimension, nullptr)

// Getter and setter of one point field of a kind's implementation.
#define KV_DIM_POINT_ACCESSORS(Class, Impl, Suffix, field) \
  KvGePoint3d Class::fetch##Suffix() const {               \
    requireOpenForRead();                                  \
    return implOf<Impl>(this)->field;                      \
  }                                                        \
  void Class::put##Suffix(const KvGePoint3d& point) {      \
    requireOpenForWrite();                                 \
    implOf<Impl>(this)->field = point;                     \
  }

// A point that annotative dimensions keep per scale, as the index-th point of the kind's
// representation class, by the rule.
#define KV_DIM_CONTEXT_POINT_ACCESSORS(Class, Impl, Suffix, field, DataClass, index, rule) \
  KvGePoint3d Class::fetch##Suffix() const {                                               \
    requireOpenForRead();                                                                  \
    return kvdbDimensionContextPoint(*this, DataClass::staticClass(), index,               \
                                     KvDbContextPointRule::rule, implOf<Impl>(this)->field); \
  }                                                                                        \
  void Class::put##Suffix(const KvGePoint3d& point) {                                      \
    requireOpenForWrite();                                                                 \
    kvdbPutDimensionContextPoint(*this, DataClass::staticClass(), index,                   \
                                 implOf<Impl>(this)->field, point);                        \
  }

#define KV_DIM_DOUBLE_ACCESSORS(Class, Impl, Suffix, field) \
  double Class::fetch##Suffix() const {                     \
    requireOpenForRead();                                   \
    return implOf<Impl>(this)->field;                       \
  }                                                         \
  void Class::put##Suffix(double value) {                   \
    requireOpenForWrite();                                  \
    implOf<Impl>(this)->field = value;                      \
  }

KvDbAlignedDimension::KvDbAlignedDimension() : KvDbDimension(new KvDbAlignedDimensionImpl()) {}
KV_DIM_POINT_ACCESSORS(KvDbAlignedDimension, KvDbAlignedDimensionImpl, XLine1Point, xLine1Point_)
KV_DIM_POINT_ACCESSORS(KvDbAlignedDimension, KvDbAlignedDimensionImpl, XLine2Point, xLine2Point_)
KV_DIM_CONTEXT_POINT_ACCESSORS(KvDbAlignedDimension, KvDbAlignedDimensionImpl, DimLinePoint,
                               definitionPoint_, KvDbAlignedDimensionObjectContextData, 0,
                               kNonDefault)
KV_DIM_DOUBLE_ACCESSORS(KvDbAlignedDimension, KvDbAlignedDimensionImpl, Oblique, obliqueAngle_)

KvDbRotatedDimension::KvDbRotatedDimension() : KvDbDimension(new KvDbRotatedDimensionImpl()) {}
KV_DIM_POINT_ACCESSORS(KvDbRotatedDimension, KvDbRotatedDimensionImpl, XLine1Point, xLine1Point_)
KV_DIM_POINT_ACCESSORS(KvDbRotatedDimension, KvDbRotatedDimensionImpl, XLine2Point, xLine2Point_)
KV_DIM_CONTEXT_POINT_ACCESSORS(KvDbRotatedDimension, KvDbRotatedDimensionImpl, DimLinePoint,
                               definitionPoint_, KvDbAlignedDimensionObjectContextData, 0,
                               kNonDefault)
KV_DIM_DOUBLE_ACCESSORS(KvDbRotatedDimension, KvDbRotatedDimensionImpl, Oblique, obliqueAngle_)
KV_DIM_DOUBLE_ACCESSORS(KvDbRotatedDimension, KvDbRotatedDimensionImpl, Rotation, rotation_)

KvDb3PointAngularDimension::KvDb3PointAngularDimension()
    : KvDbDimension(new KvDb3PointAngularDimensionImpl()) {}
KV_DIM_POINT_ACCESSORS(KvDb3PointAngularDimension, KvDb3PointAngularDimensionImpl, XLine1Point,
                       xLine1Point_)
KV_DIM_POINT_ACCESSORS(KvDb3PointAngularDimension, KvDb3PointAngularDimensionImpl, XLine2Point,
                       xLine2Point_)
KV_DIM_POINT_ACCESSORS(KvDb3PointAngularDimension, KvDb3PointAngularDimensionImpl, CenterPoint,
                       centerPoint_)
KV_DIM_CONTEXT_POINT_ACCESSORS(KvDb3PointAngularDimension, KvDb3PointAngularDimensionImpl,
                               ArcPoint, definitionPoint_,
                               KvDbAngularDimensionObjectContextData, 0, kNonDefault)

KvDb2LineAngularDimension::KvDb2LineAngularDimension()
    : KvDbDimension(new KvDb2LineAngularDimensionImpl()) {}
KV_DIM_POINT_ACCESSORS(KvDb2LineAngularDimension, KvDb2LineAngularDimensionImpl, XLine1Start,
                       xLine1Point_)
KV_DIM_POINT_ACCESSORS(KvDb2LineAngularDimension, KvDb2LineAngularDimensionImpl, XLine1End,
                       xLine2Point_)
KV_DIM_POINT_ACCESSORS(KvDb2LineAngularDimension, KvDb2LineAngularDimensionImpl, XLine2Start,
                       centerPoint_)
KV_DIM_POINT_ACCESSORS(KvDb2LineAngularDimension, KvDb2LineAngularDimensionImpl, XLine2End,
                       definitionPoint_)
KV_DIM_CONTEXT_POINT_ACCESSORS(KvDb2LineAngularDimension, KvDb2LineAngularDimensionImpl,
                               ArcPoint, arcPoint_, KvDbAngularDimensionObjectContextData, 0,
                               kNonDefault)

KvDbRadialDimension::KvDbRadialDimension() : KvDbDimension(new KvDbRadialDimensionImpl()) {}
KV_DIM_POINT_ACCESSORS(KvDbRadialDimension, KvDbRadialDimensionImpl, Center, definitionPoint_)
KV_DIM_CONTEXT_POINT_ACCESSORS(KvDbRadialDimension, KvDbRadialDimensionImpl, ChordPoint,
                               chordPoint_, KvDbRadialDimensionObjectContextData, 0, kAny)
KV_DIM_DOUBLE_ACCESSORS(KvDbRadialDimension, KvDbRadialDimensionImpl, LeaderLength, leaderLength_)

KvDbDiametricDimension::KvDbDiametricDimension()
    : KvDbDimension(new KvDbDiametricDimensionImpl()) {}
KV_DIM_CONTEXT_POINT_ACCESSORS(KvDbDiametricDimension, KvDbDiametricDimensionImpl, ChordPoint,
                               chordPoint_, KvDbDiametricDimensionObjectContextData, 0,
                               kNonDefault)
KV_DIM_CONTEXT_POINT_ACCESSORS(KvDbDiametricDimension, KvDbDiametricDimensionImpl,
                               FarChordPoint, definitionPoint_,
                               KvDbDiametricDimensionObjectContextData, 1, kNonDefault)
KV_DIM_DOUBLE_ACCESSORS(KvDbDiametricDimension, KvDbDiametricDimensionImpl, LeaderLength,
                        leaderLength_)

KvDbOrdinateDimension::KvDbOrdinateDimension() : KvDbDimension(new KvDbOrdinateDimensionImpl()) {}
KV_DIM_CONTEXT_POINT_ACCESSORS(KvDbOrdinateDimension, KvDbOrdinateDimensionImpl, Origin,
                               definitionPoint_, KvDbOrdinateDimensionObjectContextData, 0, kAny)
KV_DIM_POINT_ACCESSORS(KvDbOrdinateDimension, KvDbOrdinateDimensionImpl, DefiningPoint,
                       definingPoint_)
KV_DIM_CONTEXT_POINT_ACCESSORS(KvDbOrdinateDimension, KvDbOrdinateDimensionImpl,
                               LeaderEndPoint, leaderEndPoint_,
                               KvDbOrdinateDimensionObjectContextData, 1, kAny)

// --- jog symbol and extension arcs -------------------------------------------------------------

#define KV_DIM_JOG_ACCESSORS(Class)                                  \
  bool Class::isJogSymbolOn() const {                                \
    requireOpenForRead();                                            \
    return kvdbDstyleXdataJogSymbolOn(*this);                        \
  }                                                                  \
  KvGePoint3d Class::fetchJogSymbolPosition() const {                \
    requireOpenForRead();                                            \
    return kvdbDstyleXdataJogPosition(*this);                        \
  }                                                                  \
  void Class::putJogSymbolPosition(const KvGePoint3d& position) {    \
    requireOpenForWrite();                                           \
    kvdbPutDstyleXdataJogPosition(*this, position);                  \
  }                                                                  \
  double Class::jogSymbolHeight() const {                            \
    requireOpenForRead();                                            \
    return kvdbJogSymbolHeight(*this);                               \
  }
KV_DIM_JOG_ACCESSORS(KvDbAlignedDimension)
KV_DIM_JOG_ACCESSORS(KvDbRotatedDimension)

bool KvDb3PointAngularDimension::isExtArcOn() const {
  requireOpenForRead();
  return kvdbDstyleXdataAngularExtensionOn(*this);
}
bool KvDb2LineAngularDimension::isExtArcOn() const {
  requireOpenForRead();
  return kvdbDstyleXdataAngularExtensionOn(*this);
}

#define KV_DIM_RADIAL_ARC_ACCESSORS(Class)              \
  bool Class::isExtArcOn() const {                      \
    requireOpenForRead();                               \
    return kvdbDstyleXdataRadialExtensionOn(*this);     \
  }                                                     \
  double Class::extArcStartAngle() const {              \
    requireOpenForRead();                               \
    return kvdbDstyleXdataRadialExtensionStart(*this);  \
  }
KV_DIM_RADIAL_ARC_ACCESSORS(KvDbRadialDimension)
KV_DIM_RADIAL_ARC_ACCESSORS(KvDbDiametricDimension)

double KvDbDiametricDimension::extArcEndAngle() const {
  requireOpenForRead();
  return kvdbDstyleXdataRadialExtensionEnd(*this);
}

bool KvDbOrdinateDimension::isUsingXAxis() const {
  requireOpenForRead();
  return dimensionImpl()->ordinateXType_;
}

void KvDbOrdinateDimension::useXAxis() {
  requireOpenForWrite();
  dimensionImpl()->ordinateXType_ = true;
}

void KvDbOrdinateDimension::useYAxis() {
  requireOpenForWrite();
  dimensionImpl()->ordinateXType_ = false;
}

#undef KV_DIM_POINT_ACCESSORS
#undef KV_DIM_DOUBLE_ACCESSORS

// --- Release 12 block names -------------------------------------------------------------------

std::unique_ptr<DxfLoadResolver> DxfLoadResolverForDimension::create(KvDbObjectId dimension,
                                                                     const KvString& name) {
  return std::make_unique<DxfLoadResolverForDimension>(dimension, name);
}

void DxfLoadResolverForDimension::resolve(KvDbDatabase*) {
  if (dimension_.isNull() || dimension_.objectErased()) return;
  const KvSmartPtr<KvDbObject> object = dimension_.openOrThrow(KvDb::openForWriting);
  const KvDbDimensionPtr dimension = KvDbDimension::cast(object.get());
  if (!dimension) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbDimension::staticClass());
  dimension->putDimBlockId(kvdbFindBlockIdByName(blockName_, dimension->owningDatabase()), true);
}
