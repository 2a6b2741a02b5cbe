#include "KvGeSweepBreakCurveBuilder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurfaceDerivatives.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvePairNewton.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeModerate.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"

namespace {

using KvGeHermiteCurveInterpolation::Sample;

// A public curve over an isoline implementation, for the local intersection.
class IsolineCurve final : public KvGeCurve3d {
 public:
  explicit IsolineCurve(KvGeIsoparametricCurveImpl* impl) : KvGeCurve3d(impl) {}
};

// The point, Su and Sv of a surface at (u, v).
struct SurfaceJet {
  KvGePoint3d point;
  KvGeVector3d su;
  KvGeVector3d sv;
};

SurfaceJet surfaceJet(const KvGeSurface& surface, double u, double v) {
  KvGeDerivativeMatrix d(2, 2);
  kvgeSurfaceDerivativeMatrix(surface, KvGePoint2d(u, v), 1, d);
  return {KvGePoint3d::kOrigin + d.at(0, 0), d.at(1, 0), d.at(0, 1)};
}

// The ends of an interval as numbers: an open side as -1e100 / 1e100.
void boundsOf(const KvGeParamInterval& interval, double out[2]) {
  out[0] = interval.boundedBelow ? interval.lowerBound : -1e100;
  out[1] = interval.boundedAbove ? interval.upperBound : 1e100;
}

KvGeParamInterval intervalOf(const double bounds[2]) {
  KvGeParamInterval interval;
  if (bounds[0] > -KvGeParamInterval::kUnboundedParam) {
    interval.boundedBelow = true;
    interval.lowerBound = bounds[0];
  }
  if (bounds[1] < KvGeParamInterval::kUnboundedParam) {
    interval.boundedAbove = true;
    interval.upperBound = bounds[1];
  }
  return interval;
}

}  // namespace

void KvGeIsoparametricCurveImpl::evaluate(double param, int32_t count,
                                          KvGeVector3d* results) const {
  if (count > 2) KvGeCurve3dImpl::evaluate(param, count, results);
  const int32_t order = count < 1 ? 1 : count;
  KvGeDerivativeMatrix d(3, 3);
  kvgeSurfaceDerivativeMatrix(*surface_, KvGePoint2d(fixedU_, param), order, d);
  results[0] = d.at(0, 0);
  if (count >= 1) results[1] = d.at(0, 1);
  if (count >= 2) results[2] = d.at(0, 2);
}

KvGeSweepBreakCurveBuilder::KvGeSweepBreakCurveBuilder() = default;
KvGeSweepBreakCurveBuilder::~KvGeSweepBreakCurveBuilder() = default;

void KvGeSweepBreakCurveBuilder::setSurface(int32_t index, const KvGeSurface* surface,
                                            const KvGeUvBox* box) {
  if (index < 0 || index > 1) throw KvError_InvalidIndex();
  surfaces_[index] = surface;
  if (box)
    uvBoxes_[index] = *box;
  else if (surface)
    surface->getEnvelope(uvBoxes_[index]);
  else
    uvBoxes_[index] = KvGeUvBox();
}

void KvGeSweepBreakCurveBuilder::setEndPoint(int32_t index, const KvGePoint3d& point) {
  if (index < 0 || index > 1) throw KvError_InvalidIndex();
  endPoints_[index] = point;
}

bool KvGeSweepBreakCurveBuilder::run() {
  if (!surfaces_[0] || !surfaces_[1])
    throw KvError(eInvalidInput, "Sweep break curve: a surface is missing");
  if (!(tolerance_ > 0.0) || !kvgeIsModerate(tolerance_) || !kvgeIsModerate(endPoints_[0]) ||
      !kvgeIsModerate(endPoints_[1]))
    throw KvError(eInvalidInput, "Sweep break curve: invalid tolerance or end points");
  boundsOf(uvBoxes_[0].u, traceRange_);
  boundsOf(uvBoxes_[0].v, isoRanges_[0]);
  boundsOf(uvBoxes_[1].v, isoRanges_[1]);
  for (const double* r : {traceRange_, isoRanges_[0], isoRanges_[1]})
    if (std::isnan(r[0]) || std::isnan(r[1]))
      throw KvError(eInvalidInput, "Sweep break curve: invalid parameter box");

  // The sweep velocities of both surfaces at both ends; the end where they are further from
  // parallel fixes the direction the curve breaks across.
  const KvGeTolerance tol{tolerance_, tolerance_};
  KvGeVector3d sv[2][2];
  double w[2];
  for (int32_t k = 0; k < 2; ++k) {
    for (int32_t i = 0; i < 2; ++i) {
      const KvGePoint2d uv = surfaces_[i]->paramOf(endPoints_[k], tol);
      sv[k][i] = surfaceJet(*surfaces_[i], uv.x, uv.y).sv;
    }
    w[k] = sv[k][0].cross(sv[k][1]).length();
  }
  const int32_t k = w[0] > w[1] ? 0 : 1;
  KvGeVector3d a0 = sv[k][0], a1 = sv[k][1];
  if (!(a0.length() > 1e-10) || !(a1.length() > 1e-10))
    throw KvError(eInvalidInput, "zero sweep velocity at endpoint");
  a0 = a0 * (1.0 / a0.length());
  a1 = a1 * (1.0 / a1.length());
  const KvGeVector3d c = a0.cross(a1);
  const double eps = 2.220446049250313e-16 * std::fmax(1.0, endPoints_[0].asVector().length());
  if (!(c.length() > eps)) throw KvError(eInvalidInput, "sweep directions collinear at endpoint");
  breakDirection_ = c * (1.0 / c.length());

  KvGeInterpSourceCurve_SweepBreak source(*this);
  KvGeHermiteCurveInterpolation::Interpolator<5> driver;
  driver.setSource(&source);
  if (driver.run() != 0) return false;
  KvGeLightNurbCurve light;
  if (driver.getResult(light, 0, 1, 2) != 0) return false;
  result_.reset(light.makeNurbCurve3d(1e-9));
  return result_ != nullptr;
}

KvGeInterpSourceCurve_SweepBreak::KvGeInterpSourceCurve_SweepBreak(
    const KvGeSweepBreakCurveBuilder& builder)
    : builder_(&builder) {}

KvGeInterpSourceCurve_SweepBreak::~KvGeInterpSourceCurve_SweepBreak() = default;

void KvGeInterpSourceCurve_SweepBreak::getInterval(KvGeParamInterval& interval) const {
  const double bounds[2] = {builder_->traceLower(), builder_->traceUpper()};
  interval = intervalOf(bounds);
}

int32_t KvGeInterpSourceCurve_SweepBreak::evaluateSample(Sample<5>& sample,
                                                         const double* prediction,
                                                         const Sample<5>* previous,
                                                         const Sample<5>*) {
  if (!sample.needsEvaluation) return 0;
  const double u = sample.parameter;
  const KvGeSurface* surfaces[2] = {builder_->surface(0), builder_->surface(1)};
  isolines_[0].reset();
  isolines_[1].reset();
  struct Candidate {
    double v0, v1;
  };
  std::vector<Candidate> candidates;
  if (builder_->usePrediction() && prediction) {
    // From the predicted parameters the isolines meet close by: a local solve finds the point
    // without a global intersection.
    IsolineCurve iso0(new KvGeIsoparametricCurveImpl(*surfaces[0], u,
                                                     intervalOf(builder_->isoRange(0))));
    IsolineCurve iso1(new KvGeIsoparametricCurveImpl(*surfaces[1], u,
                                                     intervalOf(builder_->isoRange(1))));
    KvGeCurvePairNewton newton;
    newton.setCurve(0, &iso0, {builder_->isoRange(0)[0], builder_->isoRange(0)[1]}, false);
    newton.setCurve(1, &iso1, {builder_->isoRange(1)[0], builder_->isoRange(1)[1]}, false);
    double v0 = prediction[3], v1 = prediction[4];
    if (std::isfinite(v0) && std::isfinite(v1) && newton.solvePoint(v0, v1, builder_->tolerance(), 10, 20))
      candidates.push_back({v0, v1});
  }
  if (candidates.empty()) {
    for (int32_t i = 0; i < 2; ++i) {
      isolines_[i].reset(surfaces[i]->makeIsoCurve(true, u, intervalOf(builder_->isoRange(i))));
      if (!isolines_[i]) throw KvError(eGeneralModelingFailure, "Could not build isoline");
    }
    KvGeCurvePairIntersector intersector;
    intersector.setCurve(0, isolines_[0].get(), {builder_->isoRange(0)[0], builder_->isoRange(0)[1]},
                         false);
    intersector.setCurve(1, isolines_[1].get(), {builder_->isoRange(1)[0], builder_->isoRange(1)[1]},
                         false);
    intersector.setTolerance(kvgeDefaultTolerance);
    intersector.run();
    for (const KvGeCurvesIntersection& r : intersector.results())
      if (!r.isOverlap) candidates.push_back({r.param0, r.param1});
  }

  const KvGeVector3d& d = builder_->breakDirection();
  const KvGePoint3d reference =
      previous ? KvGePoint3d(previous->values[0], previous->values[1], previous->values[2])
               : builder_->endPoint(0);
  double best = 1e300;
  double values[5], derivatives[5];
  bool found = false;
  for (const Candidate& c : candidates) {
    const SurfaceJet s0 = surfaceJet(*surfaces[0], u, c.v0);
    const SurfaceJet s1 = surfaceJet(*surfaces[1], u, c.v1);
    const KvGePoint3d point = s0.point + (s1.point - s0.point) * 0.5;
    const double distance = point.distanceTo(reference);
    if (!(distance < best)) continue;
    // Across the break direction the two sweeps' motions are averaged as unit directions
    // (their angle's bisector, scaled back); along it, as vectors.
    const KvGeVector3d b0 = d * s0.su.dotProduct(d), b1 = d * s1.su.dotProduct(d);
    const KvGeVector3d a0 = s0.su - b0, a1 = s1.su - b1;
    const double cosine = std::clamp(
        a0.dotProduct(a1) / std::fmax(a0.length() * a1.length(), std::sqrt(1e-50)),
        -0.999999999999, 1.0);
    const KvGeVector3d tangent = (a0 + a1) * (1.0 / (cosine + 1.0)) + (b0 + b1) * 0.5;
    KvGeVector3d ru, rv;
    kvgePseudoInverse3x2(s0.su, s0.sv, ru, rv);
    const double dv0 = rv.dotProduct(tangent);
    kvgePseudoInverse3x2(s1.su, s1.sv, ru, rv);
    const double dv1 = rv.dotProduct(tangent);
    best = distance;
    found = true;
    values[0] = point.x;
    values[1] = point.y;
    values[2] = point.z;
    values[3] = c.v0;
    values[4] = c.v1;
    derivatives[0] = tangent.x;
    derivatives[1] = tangent.y;
    derivatives[2] = tangent.z;
    derivatives[3] = dv0;
    derivatives[4] = dv1;
  }
  if (!found) return 2;
  // The ends of the curve are known exactly.
  const KvGePoint3d* end = u == builder_->traceLower()   ? &builder_->endPoint(0)
                           : u == builder_->traceUpper() ? &builder_->endPoint(1)
                                                         : nullptr;
  if (end) {
    values[0] = end->x;
    values[1] = end->y;
    values[2] = end->z;
  }
  sample.setEvaluated(values, derivatives);
  return 0;
}

int32_t KvGeInterpSourceCurve_SweepBreak::estimateSampleError(Sample<5>& sample, double& error,
                                                              const double* prediction,
                                                              const Sample<5>* previous,
                                                              const Sample<5>* next) {
  const int32_t status = evaluateSample(sample, prediction, previous, next);
  if (status != 0) return status;
  const KvGePoint3d predicted(prediction[0], prediction[1], prediction[2]);
  const KvGePoint3d point(sample.values[0], sample.values[1], sample.values[2]);
  const double tol = builder_->tolerance();
  error = predicted.distanceTo(point) / tol;
  const bool nearEnd = (previous && previous->parameter == builder_->traceLower()) ||
                       (next && next->parameter == builder_->traceUpper());
  if (builder_->checkSurfaceDistance() && nearEnd) {
    // Next to an end the exact end point stands in for the intersection; the prediction only
    // has to lie on both surfaces there.
    double e = 0.0;
    for (int32_t i = 0; i < 2; ++i)
      e = std::fmax(e, builder_->surface(i)->closestPointTo(predicted).distanceTo(predicted) / tol);
    error = std::fmin(error, e);
  }
  return 0;
}
