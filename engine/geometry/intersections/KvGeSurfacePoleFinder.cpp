#include "KvGeSurfacePoleFinder.h"

#include <cmath>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "KvRxObject.h"

namespace {

// Where along the other parameter a second point is taken to see whether a line collapses: a
// fraction that no regular pattern of the parameterisation is likely to repeat.
constexpr double kProbeShift = 0.46793;
// The fractions of the other range at which a candidate line is sampled.
constexpr double kLineFractions[5] = {0.0, 0.3395766778, 0.5, 0.694827501, 1.0};
// Values of the other parameter summed for the limit normal.
constexpr int32_t kNormalSamples = 25;

bool hasOwnPoles(int32_t kind) {
  switch (kind) {
    case kBoundedPlane: case kPlane: case kSphere: case kCylinder: case kTorus: case kCone:
    case kEllipCone: case kEllipCylinder:
      return true;
    default:
      return false;
  }
}

// A range whose probing stays within finite evaluation.
bool isSearchable(const double range[2]) {
  return range[0] > -1e99 && range[1] < 1e99 && range[1] > range[0];
}

// An error of a given code with a message of its own (the code's own text would say less).
class PoleErrorContext : public KvErrorContext {
 public:
  KvString messageText() const override { return KvString(u"surface with 2 poles"); }
  KvResult resultCode() const override { return eGeneralModelingFailure; }
};

KvGePoint2d uvOf(int32_t d, double fixed, double other) {
  return d == 0 ? KvGePoint2d(fixed, other) : KvGePoint2d(other, fixed);
}

}  // namespace

void KvGeSurfacePoleFinder::attach(const KvGeSurface* surface, KvGeSurfacePoles* poles) {
  surface_ = surface;
  poles_ = poles;
  if (poles_) *poles_ = KvGeSurfacePoles();
  range_[0][0] = range_[1][0] = -1e100;
  range_[0][1] = range_[1][1] = 1e100;
  if (!surface_) return;
  if (poles_ && hasOwnPoles(surface_->kind())) {
    KvArray<double> uParams, vParams;
    KvArray<KvGePoint3d> uPoints, vPoints;
    surface_->getDegenerateBoundaries(&uParams, &vParams, &uPoints, &vPoints,
                                      KvGeTolerance{1e-13, 1e-13});
    // A surface reporting more than the cache holds keeps its first ones.
    for (int32_t i = 0; i < uParams.length() && i < uPoints.length() &&
                        poles_->uCount < KvGeSurfacePoles::kCapacity;
         ++i)
      poles_->uPoles[poles_->uCount++] = {uParams[i], uPoints[i], 0.0};
    for (int32_t i = 0; i < vParams.length() && i < vPoints.length() &&
                        poles_->vCount < KvGeSurfacePoles::kCapacity;
         ++i)
      poles_->vPoles[poles_->vCount++] = {vParams[i], vPoints[i], 0.0};
    poles_->complete = true;
  }
  KvGeParamInterval u, v;
  surface_->getEnvelope(u, v);
  const KvGeParamInterval* ranges[2] = {&u, &v};
  for (int32_t d = 0; d < 2; ++d) {
    range_[d][0] = ranges[d]->boundedBelow ? ranges[d]->lowerBound : -1e100;
    range_[d][1] = ranges[d]->boundedAbove ? ranges[d]->upperBound : 1e100;
  }
}

int32_t KvGeSurfacePoleFinder::testDirection(int32_t d, const KvGePoint2d& uv,
                                             const KvGePoint3d& point, double tol) {
  const int32_t shift = d == 0 ? 0 : 4;
  int32_t& count = d == 0 ? poles_->uCount : poles_->vCount;
  KvGeSurfacePole* entries = d == 0 ? poles_->uPoles : poles_->vPoles;
  for (int32_t j = 0; j < count; ++j) {
    const KvGeSurfacePole& pole = entries[j];
    if (pole.radius <= tol && point.distanceTo(pole.centre) <= tol + pole.radius)
      return 1 << (j + shift);
  }
  if (poles_->complete) return 0;
  // The line through uv at the fixed parameter of direction d runs over the other range.
  const double fixed = d == 0 ? uv.x : uv.y;
  const double w = d == 0 ? uv.y : uv.x;
  const double* other = range_[1 - d];
  if (!isSearchable(other) || !std::isfinite(fixed) || !std::isfinite(w)) return 0;
  const double a = other[0], b = other[1];
  double f = (w - a) / (b - a) + kProbeShift;
  if (f >= 1.0) f -= 1.0;
  const KvGePoint3d probe = surface_->evalPoint(uvOf(d, fixed, (1.0 - f) * a + f * b));
  if (!(probe.distanceTo(point) <= 2.0 * tol)) return 0;
  KvGePoint3d samples[5];
  KvGeVector3d sum;
  for (int32_t i = 0; i < 5; ++i) {
    const double t = kLineFractions[i];
    samples[i] = surface_->evalPoint(uvOf(d, fixed, (1.0 - t) * a + t * b));
    sum = sum + samples[i].asVector();
  }
  const KvGePoint3d centre = KvGePoint3d::kOrigin + sum * 0.2;
  double radius = 0.0;
  for (const KvGePoint3d& s : samples) radius = std::max(radius, s.distanceTo(centre));
  if (!(radius <= tol)) return 0;
  // A full direction reports its last bit, never one of the other direction's.
  const int32_t index = count < KvGeSurfacePoles::kCapacity ? count : count - 1;
  if (count < KvGeSurfacePoles::kCapacity) entries[count++] = {fixed, centre, radius};
  return 1 << (index + shift);
}

int32_t KvGeSurfacePoleFinder::testPoles(const KvGePoint2d& uv, double tol, int32_t directions) {
  if (!surface_ || !poles_) return 0;
  if (poles_->complete && poles_->uCount == 0 && poles_->vCount == 0) return 0;
  const KvGePoint3d point = surface_->evalPoint(uv);
  int32_t mask = 0;
  for (int32_t d = 0; d < 2; ++d) {
    if (directions & (1 << d)) mask |= testDirection(d, uv, point, tol);
  }
  return mask;
}

bool KvGeSurfacePoleFinder::mirrorAcrossPole(const KvGePoint2d& uv, double tol, int32_t mask,
                                             KvGePoint2d* out) {
  if (kvgeClassifyPoleMask(mask) < 0) return false;
  const int32_t d = mask > 15 ? 1 : 0;
  const double c = d == 0 ? uv.x : uv.y;
  const double mirrored = range_[d][0] + range_[d][1] - c;
  const KvGePoint2d point = d == 0 ? KvGePoint2d(mirrored, uv.y) : KvGePoint2d(uv.x, mirrored);
  if (out) *out = point;
  return (testPoles(point, tol, d == 0 ? 1 : 2) & mask) != 0;
}

KvGeVector3d KvGeSurfacePoleFinder::normalAt(const KvGePoint2d& uv, double tol,
                                             int32_t* outMask) {
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  surface_->evalPoint(uv, 1, derivatives, normal);
  const int32_t mask = testPoles(uv, tol, 3);
  if (outMask) *outMask = mask;
  const int32_t kind = kvgeClassifyPoleMask(mask);
  if (kind == -2) return normal;
  if (kind == -1) throw KvError(KvSmartPtr<KvErrorContext>(
        KvRxObjectImpl<PoleErrorContext>::createObject().get()));
  const int32_t d = kind;
  const double fixed = d == 0 ? uv.x : uv.y;
  const bool upper = fixed > (range_[d][0] + range_[d][1]) / 2.0;
  if (surface_->kind() == kTorus) {
    const auto& torus = static_cast<const KvGeTorus&>(*surface_);
    if (std::fabs(torus.majorRadius() - torus.minorRadius()) <= kvgeDefaultTolerance.equalPoint) {
      KvGeVector3d axis = torus.axisOfSymmetry();
      if (upper) axis = -axis;
      return surface_->isNormalFlipped() ? axis : -axis;
    }
  }
  // The limit normal: the sum of the crossings of the derivatives across the pole, taken at
  // points spread over the other parameter.
  // Without a bounded range across the pole there is nothing to sum over.
  if (!isSearchable(range_[1 - d])) return normal;
  const double lo = range_[1 - d][0];
  const double hi = range_[1 - d][1];
  KvGeVector3d tangents[kNormalSamples];
  for (int32_t i = 0; i < kNormalSamples; ++i) {
    const double t = double(i) / (kNormalSamples - 1);
    surface_->evalPoint(uvOf(d, fixed, (1.0 - t) * lo + t * hi), 1, derivatives, normal);
    tangents[i] = derivatives[d];
    tangents[i].normalizeGetLength(1e-300);
  }
  KvGeVector3d sum;
  for (int32_t k = 0; k + 1 < kNormalSamples; ++k) sum = sum + tangents[k].cross(tangents[k + 1]);
  if (upper != (d == 1)) sum = -sum;
  sum.normalizeGetLength(1e-300);
  if (surface_->isLeftHanded()) sum = -sum;
  return sum;
}

int32_t kvgeClassifyPoleMask(int32_t mask) {
  if (mask == 0) return -2;
  if (mask <= 15) return 0;
  if ((mask & 15) == 0) return 1;
  return -1;
}
