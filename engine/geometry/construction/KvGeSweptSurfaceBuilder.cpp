#include "KvGeSweptSurfaceBuilder.h"

#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeLine3d.h"
#include "KvGeModerate.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplaySweptSurface.h"
#include "KvGeSweepSources.h"

namespace {

// Every coordinate of the control polygon finite and below 1e300 (weights too): a path or
// contour that is not would carry inf or NaN into every frame and control point.
bool isModerateNurbs(const KvGeNurbCurve3d& curve) {
  for (int32_t i = 0; i < curve.numControlPoints(); ++i)
    if (!kvgeIsModerate(curve.controlPointAt(i))) return false;
  for (int32_t i = 0; i < curve.numWeights(); ++i) {
    const double w = curve.weightAt(i);
    if (!kvgeIsModerate(w) || !(w > 0.0)) return false;
  }
  for (int32_t i = 0; i < curve.numKnots(); ++i)
    if (!kvgeIsModerate(curve.knotAt(i))) return false;
  return curve.numControlPoints() > 0;
}

// The path as the sweep follows it: a straight path as the NURBS of its chord, whatever its own
// parametrisation, any other one as its NURBS form.
std::unique_ptr<KvGeNurbCurve3d> pathNurbs(const KvGeCurve3d& path, const KvGeTolerance& tol) {
  KvGeParamInterval interval;
  path.getInterval(interval);
  if (!interval.isBounded() || !kvgeIsModerate(interval.lowerBound) ||
      !kvgeIsModerate(interval.upperBound))
    throw KvError(eInvalidInput, "Sweep: the path is not bounded");
  std::unique_ptr<KvGeNurbCurve3d> nurbs;
  KvGeLine3d line;
  if (path.isStraight(line, tol)) {
    const KvGeLineSeg3d chord(path.evalPoint(interval.lowerBound),
                              path.evalPoint(interval.upperBound));
    nurbs.reset(kvgeCurveToNurbs(&chord, tol, false));
  } else {
    nurbs.reset(kvgeCurveToNurbs(&path, tol, false));
  }
  if (!nurbs || !isModerateNurbs(*nurbs))
    throw KvError(eInvalidInput, "Sweep: the path is not a finite curve");
  // A path whose control points all coincide stays at one point: no tangent, no sweep.
  const KvGePoint3d first = nurbs->controlPointAt(0);
  bool moves = false;
  for (int32_t i = 1; i < nurbs->numControlPoints() && !moves; ++i)
    moves = nurbs->controlPointAt(i).distanceTo(first) > tol.equalPoint;
  if (!moves) throw KvError(eInvalidInput, "Sweep: the path has no length");
  return nurbs;
}

}  // namespace

KvGeSweptSurfaceBuilder::KvGeSweptSurfaceBuilder(const KvArray<const KvGeCurve3d*>& contours,
                                                 const KvGeCurve3d* path,
                                                 const KvGeSweptSurfaceSettings& settings)
    : contours_(contours), path_(path), settings_(&settings) {
  KvGeReplayScope<KvGeReplaySweptSurface> scope("Sweptsurface", nullptr, [&] {
    return KvGeReplaySweptSurface::create(contours, path, false, settings);
  });
  build();
  if (KvGeReplaySweptSurface* op = scope.op()) op->surface.reset(resultSurface_.get(), false);
  scope.end();
}

KvGeSweptSurfaceBuilder::~KvGeSweptSurfaceBuilder() = default;

void KvGeSweptSurfaceBuilder::build() {
  const KvGeSweptSurfaceSettings& settings = *settings_;
  if (!path_) throw KvError(eInvalidInput, "Sweep: the path is missing");
  if (!(settings.tolerance.equalPoint > 0.0) || !kvgeIsModerate(settings.tolerance.equalPoint) ||
      !(settings.tolerance.equalVector >= 0.0) || !kvgeIsModerate(settings.tolerance.equalVector))
    throw KvError(eInvalidInput, "Sweep: invalid tolerance");
  for (int32_t k = 0; k < contours_.length(); ++k)
    if (!contours_[k]) throw KvError(eInvalidInput, "Sweep: a contour is missing");
  std::unique_ptr<KvGeNurbCurve3d> contour;
  if (!contours_.isEmpty()) {
    contour.reset(kvgeCurveToNurbs(contours_[0], settings.tolerance, false));
    if (!contour || !isModerateNurbs(*contour))
      throw KvError(eInvalidInput, "Sweep: the contour is not a finite curve");
  }
  const std::unique_ptr<KvGeNurbCurve3d> path = pathNurbs(*path_, settings.tolerance);
  const double size = kvgeSweepContourSize(contour.get(), *path, settings, settings.contourOrigin,
                                           settings.contourXDirection);

  auto driver = std::make_unique<KvGeHermiteCurveInterpolation::Interpolator<9>>();
  KvGeHermiteCurveInterpolation::Interpolator<9>& interpolator = *driver;
  sampleView_ = std::make_unique<HermiteSamples>(std::move(driver));
  if (settings.frameMode == kSweepFrameRefVector) {
    KvGeInterpSourceCurve_SweepRefVec source(*path, size, size, settings);
    interpolator.setSource(&source);
    status_ = interpolator.run();
  } else if (settings.frameMode == kSweepFrameRefSurface) {
    KvGeInterpSourceCurve_SweepRefSurf source(*path, size, size, settings);
    interpolator.setSource(&source);
    status_ = interpolator.run();
  } else {
    KvGeInterpSourceCurve_SweepRMF source(*path, size, size, settings);
    interpolator.setSource(&source);
    status_ = interpolator.run();
  }
  if (status_ != 0 || !contour) return;

  const KvGeSweepFrame f0 = KvGeSweepFrame::ofValues(sampleView_->values(0));
  KvGePoint3d start = KvGePoint3d::kOrigin;
  path->hasStartPoint(start);
  std::unique_ptr<ISurfaceControlPoints> provider;
  if (contours_.length() == 1)
    provider = std::make_unique<ContourCoordSystem>(*contour, f0, settings, &start,
                                                    settings.contourXDirection);
  else if (contours_.length() == 2)
    provider = std::make_unique<SweptLoft>(*this, KvArray<double>(), f0, settings);
  else
    provider = std::make_unique<SweptLoft>(*this, settings.sectionParams, f0, settings);
  resultSurface_.reset(kvgeAssembleSweptSurface(*contour, *path, settings, *sampleView_, *provider));
}

KvGeMatrix3d KvGeSweptSurfaceBuilder::startToEndTransform() const {
  if (!sampleView_ || sampleView_->count() == 0) throw KvError_InvalidIndex();
  const KvGeSweepFrame a = KvGeSweepFrame::ofValues(sampleView_->values(0));
  const KvGeSweepFrame b = KvGeSweepFrame::ofValues(sampleView_->values(sampleView_->count() - 1));
  return KvGeMatrix3d::alignmentMatrix(a.origin, a.xAxis, a.yAxis, a.tangent, b.origin, b.xAxis,
                                       b.yAxis, b.tangent);
}

KvGeMatrix3d kvgeSweepEndTransform(const KvGeCurve3d* path, const KvGeTolerance& tol) {
  if (!path) return KvGeMatrix3d::kIdentity;
  KvGeParamInterval interval;
  path->getInterval(interval);
  return kvgeSweepEndTransformOver(path, interval, tol);
}

KvGeMatrix3d kvgeSweepEndTransformOver(const KvGeCurve3d* path, const KvGeParamInterval& interval,
                                       const KvGeTolerance& tol) {
  if (!path) return KvGeMatrix3d::kIdentity;
  KvGeSweptSurfaceSettings settings;
  settings.tolerance = tol;
  const std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeCurveRangeToNurbs(path, interval, tol, false));
  if (!nurbs) throw KvError(eInvalidInput, "Sweep: the path has no bounded interval");
  const KvGeSweptSurfaceBuilder builder(KvArray<const KvGeCurve3d*>(), nurbs.get(), settings);
  return builder.startToEndTransform();
}

double kvgeSweepContourSize(const KvGeNurbCurve3d* contour, const KvGeCurve3d& path,
                            const KvGeSweptSurfaceSettings& settings,
                            const KvGePoint3d* contourOrigin,
                            const KvGeVector3d* contourXDirection) {
  if (!contour) return 0.0;
  KvGeParamInterval interval;
  path.getInterval(interval);
  KvGeVector3d d[2];
  KvGeSweepFrame frame;
  frame.origin = path.evaluate(interval.boundedBelow ? interval.lowerBound : 0.0, 2, d);
  // The second derivative stands in only where the first vanishes at the start, which would
  // leave the frame without a tangent to measure across.
  frame.tangent = kvgeSweepUnitTangent(d[0], d[1], KvGeVector3d(0, 0, 1), nullptr);
  frame.xAxis = kvgeSweepAxisAcross(KvGeVector3d(1, 0, 0), frame.tangent,
                                    settings.tolerance.equalPoint);
  frame.yAxis = frame.tangent.cross(frame.xAxis);
  const ContourCoordSystem placed(*contour, frame, settings, contourOrigin, contourXDirection);
  return std::fmax(placed.maxAbsX(), placed.maxAbsY());
}

KvGeNurbSurface* kvgeAssembleSweptSurface(const KvGeNurbCurve3d& contour, const KvGeCurve3d& path,
                                          const KvGeSweptSurfaceSettings& settings,
                                          const ISamples& samples, ISurfaceControlPoints& provider) {
  const int32_t n = samples.count();
  if (n < 2) throw KvError_InvalidIndex();
  KvGeSweepSectionDefinition section;
  provider.getSectionDefinition(section);
  const int32_t m = section.numControlPoints;
  int32_t flagsU = contour.isClosed(settings.tolerance) ? 18 : 17;
  if (section.periodic) flagsU += 4;
  if (section.rational) flagsU += 8;
  const int32_t flagsV = 17;

  KvGeKnotSequence knotsV(2 * n + 4, -200, 1e-9);
  for (int32_t k = 0; k < 4; ++k) knotsV.append(samples.parameter(0));
  for (int32_t i = 1; i + 1 < n; ++i) {
    knotsV.append(samples.parameter(i));
    knotsV.append(samples.parameter(i));
  }
  for (int32_t k = 0; k < 4; ++k) knotsV.append(samples.parameter(n - 1));

  KvGeParamInterval interval;
  path.getInterval(interval);
  const double lower = interval.lowerBound;
  const double length = interval.upperBound - interval.lowerBound;
  // A point that belongs to parameter t is scaled about the path point there.
  auto scaled = [&](const KvGeVector3d& b, double t, double sigma) {
    const KvGePoint3d c = path.evalPoint(t);
    return c + (KvGePoint3d::kOrigin + b - c) * sigma;
  };
  auto sigmaAt = [&](double t) {
    return settings.startScale + (t - lower) * (settings.endScale - settings.startScale) / length;
  };

  KvArray<KvGePoint3d> points;
  points.setCapacity(m * 2 * n);
  KvArray<double> weights;
  for (int32_t j = 0; j < m; ++j) {
    KvGeVector3d q = provider.controlPoint(samples, 0, j).asVector();
    KvGeVector3d dq = provider.controlPointDerivative(samples, 0, j);
    points.pushBack(scaled(q, samples.parameter(0), settings.startScale));
    for (int32_t i = 1; i < n; ++i) {
      const double ta = samples.parameter(i - 1), tb = samples.parameter(i);
      const double h = (tb - ta) / 3.0;
      const KvGeVector3d qb = provider.controlPoint(samples, i, j).asVector();
      const KvGeVector3d dqb = provider.controlPointDerivative(samples, i, j);
      points.pushBack(scaled(q + dq * h, ta + h, sigmaAt(ta + h)));
      points.pushBack(scaled(qb - dqb * h, tb - h, sigmaAt(tb - h)));
      q = qb;
      dq = dqb;
    }
    points.pushBack(scaled(q, samples.parameter(n - 1), settings.endScale));
    if (section.rational)
      for (int32_t i = 0; i < 2 * n; ++i) weights.pushBack(section.weights.checkedAt(j));
  }
  // A NURBS surface here keeps no tolerance of its own: the settings' tolerance ends at the knots.
  return new KvGeNurbSurface(section.degree, 3, flagsU, flagsV, m, 2 * n, points, weights,
                             section.knots, knotsV);
}
