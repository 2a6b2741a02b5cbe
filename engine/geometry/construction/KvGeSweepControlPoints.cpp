#include "KvGeSweepControlPoints.h"

#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents3d.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLoftSurface.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeRuledSurfaces.h"
#include "KvGeSweepSources.h"
#include "KvGeSweptSurfaceBuilder.h"
#include "KvGeSweptSurfaceSettings.h"

namespace {

KvGeVector3d vectorAt(const double* p) { return {p[0], p[1], p[2]}; }

void checkIndex(const ISamples& samples, int32_t i) {
  if (i < 0 || i >= samples.count()) throw KvError_InvalidIndex();
}

// A below-tolerance parameter span of the samples stands for a unit one, not a division by 0.
double sampleSpan(const ISamples& samples) {
  const double span = samples.parameter(samples.count() - 1) - samples.parameter(0);
  return std::fabs(span) <= 1e-10 ? 1.0 : span;
}

// The surface moved by a rigid matrix, through its control net (weights are unchanged by an
// affine map).
void placeInFrame(KvGeNurbSurface& surface, const KvGeMatrix3d& m) {
  int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
  KvArray<KvGePoint3d> net;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  surface.getDefinition(du, dv, pu, pv, nu, nv, net, weights, ku, kv);
  KvGePoint3d* p = net.writableData();
  for (int32_t k = 0; k < net.length(); ++k) p[k].assignProduct(m, KvGePoint3d(p[k]));
  surface = KvGeNurbSurface(du, dv, pu, pv, nu, nv, net, weights, ku, kv);
}

}  // namespace

KvGeSweepFrame KvGeSweepFrame::ofValues(const double* values) {
  KvGeSweepFrame f;
  f.origin = KvGePoint3d(values[0], values[1], values[2]);
  f.xAxis = vectorAt(values + 3);
  f.yAxis = vectorAt(values + 6);
  f.tangent = f.xAxis.cross(f.yAxis);
  return f;
}

const KvGeHermiteCurveInterpolation::Sample<9>& HermiteSamples::at(int32_t i) const {
  if (i < 0 || i >= count()) throw KvError_InvalidIndex();
  return interpolator_->samples()[i];
}

int32_t HermiteSamples::count() const { return interpolator_->samples().length(); }
double HermiteSamples::parameter(int32_t i) const { return at(i).parameter; }
const double* HermiteSamples::values(int32_t i) const { return at(i).values; }
const double* HermiteSamples::derivatives(int32_t i) const { return at(i).derivatives; }

KvGeMatrix3d kvgeContourFrameMatrix(const KvGeCurve3d& contour, const KvGeSweepFrame& frame,
                                    const KvGeSweptSurfaceSettings& settings,
                                    const KvGePoint3d* origin, const KvGeVector3d* xDirection) {
  KvGeParamInterval interval;
  contour.getInterval(interval);
  KvGeVector3d d[2];
  const KvGePoint3d c0 = contour.evaluate(interval.isBounded() || interval.boundedBelow
                                              ? interval.lowerBound
                                              : 0.0,
                                          2, d);
  // A frame whose tangent vanishes still has its axes; their cross product stands in.
  const KvGeVector3d z =
      kvgeSweepUnitTangent(frame.tangent, KvGeVector3d(), frame.xAxis.cross(frame.yAxis), nullptr);
  const KvGeVector3d x =
      kvgeSweepAxisAcross(xDirection ? *xDirection : frame.xAxis, z, settings.tolerance.equalVector);
  const KvGeVector3d y = z.cross(x);
  const KvGePoint3d o =
      origin ? *origin : frame.origin - z * (frame.origin - c0).dotProduct(z);
  return KvGeMatrix3d::alignmentMatrix(o, x, y, z, KvGePoint3d::kOrigin, KvGeVector3d(1, 0, 0),
                                       KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1));
}

ContourCoordSystem::ContourCoordSystem(const KvGeNurbCurve3d& contour, const KvGeSweepFrame& frame,
                                       const KvGeSweptSurfaceSettings& settings,
                                       const KvGePoint3d* origin, const KvGeVector3d* xDirection)
    : contour_(contour) {
  const KvGeMatrix3d m = kvgeContourFrameMatrix(contour, frame, settings, origin, xDirection);
  const int32_t n = contour.numControlPoints();
  for (int32_t j = 0; j < n; ++j) {
    KvGePoint3d p = contour.controlPointAt(j);
    p.assignProduct(m, KvGePoint3d(p));
    localX_.pushBack(p.x);
    localY_.pushBack(p.y);
    localZ_.pushBack(p.z);
    maxAbsX_ = std::fmax(maxAbsX_, std::fabs(p.x));
    maxAbsY_ = std::fmax(maxAbsY_, std::fabs(p.y));
  }
}

KvGePoint3d ContourCoordSystem::controlPoint(const ISamples& samples, int32_t i, int32_t j) {
  checkIndex(samples, i);
  const double* v = samples.values(i);
  const double x = localX_.checkedAt(j), y = localY_.checkedAt(j), z = localZ_.checkedAt(j);
  const KvGeVector3d ax = vectorAt(v + 3), ay = vectorAt(v + 6);
  return KvGePoint3d(v[0], v[1], v[2]) + ax * x + ay * y + ax.cross(ay) * z;
}

KvGeVector3d ContourCoordSystem::controlPointDerivative(const ISamples& samples, int32_t i,
                                                        int32_t j) {
  checkIndex(samples, i);
  const double* v = samples.values(i);
  const double* d = samples.derivatives(i);
  const double x = localX_.checkedAt(j), y = localY_.checkedAt(j), z = localZ_.checkedAt(j);
  const KvGeVector3d ax = vectorAt(v + 3), ay = vectorAt(v + 6);
  const KvGeVector3d dx = vectorAt(d + 3), dy = vectorAt(d + 6);
  return vectorAt(d) + dx * x + dy * y + (dx.cross(ay) + ax.cross(dy)) * z;
}

void ContourCoordSystem::getSectionDefinition(KvGeSweepSectionDefinition& definition) const {
  KvArray<KvGePoint3d> points;
  contour_.getDefinition(definition.degree, definition.rational, definition.periodic,
                         definition.knots, points, definition.weights);
  definition.knots.setTolerance(1e-9);
  definition.numControlPoints = points.length();
}

SweptLoft::SweptLoft(const KvGeSweptSurfaceBuilder& builder, const KvArray<double>& sectionParams,
                     const KvGeSweepFrame& frame, const KvGeSweptSurfaceSettings& settings)
    : loft_(new KvGeNurbSurface) {
  const KvArray<const KvGeCurve3d*>& contours = builder.contours();
  const int32_t count = contours.length();
  if (count < 2) throw KvError_InvalidIndex();
  twoSections_ = count < 3;
  const KvGeVector3d t0 = kvgeSweepUnitTangent(frame.tangent, KvGeVector3d(),
                                               frame.xAxis.cross(frame.yAxis), nullptr);
  bool built = false;
  if (twoSections_) {
    // Both contours in the same NURBS form: a rational and an interpolated circle would pair
    // points at different angles, and the rulings would cut across the sweep.
    std::unique_ptr<KvGeNurbCurve3d> first(kvgeCurveToNurbs(contours[0], settings.tolerance, false));
    std::unique_ptr<KvGeNurbCurve3d> moved(kvgeCurveToNurbs(contours[1], settings.tolerance, false));
    if (first && moved) {
      moved->moveBy(t0);
      built = kvgeRuledSurfaceFromCurves(first.get(), moved.get(), *loft_, settings.tolerance,
                                         nullptr, nullptr, nullptr, 0.0, 1.0);
    }
  } else {
    // The sections stand apart along the tangent so that the loft is not folded onto itself;
    // the offset drops out with the third local coordinate.
    double diagonal = 0.0;
    for (int32_t k = 0; k < count; ++k) {
      const KvGeExtents3d e = contours[k]->calcExtents();
      if (e.isValidExtents()) diagonal = std::fmax(diagonal, e.minPoint.distanceTo(e.maxPoint));
    }
    std::vector<std::unique_ptr<KvGeNurbCurve3d>> copies;
    std::vector<const KvGeCurve3d*> sections;
    for (int32_t k = 0; k < count; ++k) {
      copies.emplace_back(kvgeCurveToNurbs(contours[k], settings.tolerance, false));
      if (!copies.back()) break;
      copies.back()->moveBy(t0 * (k * diagonal / 2.0));
      sections.push_back(copies.back().get());
    }
    if (int32_t(sections.size()) == count)
      built = kvgeLoftNurbSurface(sections, sectionParams, *loft_, settings.tolerance);
  }
  if (!built)
    throw KvError(eGeneralModelingFailure, "Sweep: no surface through the contours");
  // Every section shares the surface's u definition; the start of its v domain gives it (v = 0
  // can lie outside a loft whose section parameters start later).
  KvGeKnotSequence vKnots;
  loft_->getKnotsInV(vKnots);
  KvGeNurbCurve3d first;
  loft_->computeVIsoLine(vKnots[loft_->degreeInV()], first);
  readSection(first);
  placeInFrame(*loft_, kvgeContourFrameMatrix(*contours[0], frame, settings, nullptr, nullptr));
}

SweptLoft::~SweptLoft() = default;

void SweptLoft::readSection(const KvGeNurbCurve3d& section) {
  KvArray<KvGePoint3d> points;
  KvGeKnotSequence knots;
  section.getDefinition(definition_.degree, definition_.rational, definition_.periodic, knots,
                        points, definition_.weights);
  knots.setTolerance(1e-9);
  definition_.knots = knots;
  definition_.numControlPoints = points.length();
}

void SweptLoft::ensureSection(const ISamples& samples, int32_t i) {
  checkIndex(samples, i);
  const int32_t n = samples.count();
  if (int32_t(sectionCache_.size()) < n) sectionCache_.resize(size_t(n));
  std::vector<KvGePoint3d>& entry = sectionCache_[size_t(i)];
  if (!entry.empty()) return;
  const double ti = samples.parameter(i);
  const double v = twoSections_ ? (ti - samples.parameter(0)) / sampleSpan(samples) : ti;
  KvGeNurbCurve3d section;
  loft_->computeVIsoLine(v, section);
  readSection(section);
  const int32_t m = section.numControlPoints();
  entry.reserve(size_t(m));
  for (int32_t j = 0; j < m; ++j) entry.push_back(section.controlPointAt(j));
}

const KvGePoint3d& SweptLoft::sectionPoint(int32_t i, int32_t j) const {
  const std::vector<KvGePoint3d>& entry = sectionCache_[size_t(i)];
  if (j < 0 || size_t(j) >= entry.size()) throw KvError_InvalidIndex();
  return entry[size_t(j)];
}

KvGePoint3d SweptLoft::controlPoint(const ISamples& samples, int32_t i, int32_t j) {
  ensureSection(samples, i);
  const KvGePoint3d& q = sectionPoint(i, j);
  const double* v = samples.values(i);
  return KvGePoint3d(v[0], v[1], v[2]) + vectorAt(v + 3) * q.x + vectorAt(v + 6) * q.y;
}

KvGeVector3d SweptLoft::controlPointDerivative(const ISamples& samples, int32_t i, int32_t j) {
  ensureSection(samples, i);
  const int32_t last = samples.count() - 1;
  ensureSection(samples, last);
  const KvGePoint3d& q = sectionPoint(i, j);
  double rx = 0.0, ry = 0.0;
  if (twoSections_) {
    // The ruled sections change linearly between the first sample and the last.
    ensureSection(samples, 0);
    const double span = sampleSpan(samples);
    rx = (sectionPoint(last, j).x - sectionPoint(0, j).x) / span;
    ry = (sectionPoint(last, j).y - sectionPoint(0, j).y) / span;
  } else {
    int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
    KvArray<KvGePoint3d> net;
    KvArray<double> weights;
    KvGeKnotSequence ku, kv;
    loft_->getDefinition(du, dv, pu, pv, nu, nv, net, weights, ku, kv);
    if (j < 0 || j >= nu) throw KvError_InvalidIndex();
    std::vector<KvGePoint3d> column(net.data() + size_t(j) * nv, net.data() + size_t(j + 1) * nv);
    std::vector<double> columnWeights;
    if (!weights.isEmpty())
      columnWeights.assign(weights.data() + size_t(j) * nv, weights.data() + size_t(j + 1) * nv);
    KvGeLightNurbCurve curve;
    curve.setView(kv.asArray().data(), kv.length(), column.data(), nv,
                  columnWeights.empty() ? nullptr : columnWeights.data(),
                  int32_t(columnWeights.size()));
    KvGeVector3d out[2];
    if (curve.evaluate(samples.parameter(i), 1, out)) {
      rx = out[1].x;
      ry = out[1].y;
    }
  }
  const double* v = samples.values(i);
  const double* d = samples.derivatives(i);
  return vectorAt(d) + vectorAt(d + 3) * q.x + vectorAt(d + 6) * q.y + vectorAt(v + 3) * rx +
         vectorAt(v + 6) * ry;
}

void SweptLoft::getSectionDefinition(KvGeSweepSectionDefinition& definition) const {
  definition = definition_;
}
