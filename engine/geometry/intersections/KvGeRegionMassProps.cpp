#include "KvGeRegionMassProps.h"

#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipImpl.h"
#include "KvGeEntityKind.h"
#include "KvGeLoopNesting.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"

namespace {

// Samples per curve of the polygons that decide which loops lie inside which.
constexpr int32_t kNestingSamples = 32;

// An orthonormal frame of the plane: areas and moments are measured in it.
struct PlaneFrame {
  KvGePoint3d origin;
  KvGeVector3d u, v, n;

  KvGePoint2d map(const KvGePoint3d& p) const {
    const KvGeVector3d w = p - origin;
    return {w.dotProduct(u), w.dotProduct(v)};
  }
  KvGeVector2d map(const KvGeVector3d& w) const { return {w.dotProduct(u), w.dotProduct(v)}; }
  double height(const KvGePoint3d& p) const { return (p - origin).dotProduct(n); }
};

struct LoopSums {
  double area = 0.0;
  KvGeVector2d moments;
  std::vector<KvGePoint2d> polygon;
};

bool boundedInterval(const KvGeCurve3d& curve, KvGeParamInterval& interval) {
  curve.getInterval(interval);
  return interval.isBounded() && std::isfinite(interval.lowerBound) &&
         std::isfinite(interval.upperBound);
}

bool isFinite(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
bool isFinite(const KvGeVector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double cross(const KvGeVector2d& a, const KvGeVector2d& b) { return a.x * b.y - a.y * b.x; }

}  // namespace

void KvGeRegionMassProps::addLineSeg(double& area, KvGeVector2d& moments, const KvGePoint2d& s,
                                     const KvGePoint2d& e) {
  const double k = s.x * e.y - s.y * e.x;
  area += k / 2.0;
  moments.x += k * (s.x + e.x) / 6.0;
  moments.y += k * (s.y + e.y) / 6.0;
}

void KvGeRegionMassProps::addEllipticalSector(double& area, KvGeVector2d& moments,
                                              const KvGePoint2d& c, const KvGeVector2d& major,
                                              const KvGeVector2d& minor, double a, double b) {
  // p x p' = K - A sin(theta) + B cos(theta), integrated against 1, cos and sin exactly.
  const KvGeVector2d centre(c.x, c.y);
  const double k = cross(major, minor), ca = cross(centre, major), cb = cross(centre, minor);
  const double dCos = std::cos(b) - std::cos(a), dSin = std::sin(b) - std::sin(a);
  const double sinCos = (std::sin(b) * std::sin(b) - std::sin(a) * std::sin(a)) / 2.0;
  const double cosSquared = (b - a) / 2.0 + (std::sin(2.0 * b) - std::sin(2.0 * a)) / 4.0;
  const double sinSquared = (b - a) / 2.0 - (std::sin(2.0 * b) - std::sin(2.0 * a)) / 4.0;
  const double plain = k * (b - a) + ca * dCos + cb * dSin;
  const double withCos = k * dSin - ca * sinCos + cb * cosSquared;
  const double withSin = -k * dCos - ca * sinSquared + cb * sinCos;
  area += plain / 2.0;
  moments.x += (c.x * plain + major.x * withCos + minor.x * withSin) / 3.0;
  moments.y += (c.y * plain + major.y * withCos + minor.y * withSin) / 3.0;
}

namespace {

// The terms of one curve in the frame, and its samples for the nesting polygon. eOk, or the
// result that ends the computation.
KvResult addCurve(const KvGeCurve3d& curve, const PlaneFrame& frame, double tol,
                  int32_t sampleCount, LoopSums& sums) {
  KvGeParamInterval interval;
  if (!boundedInterval(curve, interval)) return eInvalidInput;
  const double lo = interval.lowerBound, hi = interval.upperBound;
  for (int32_t i = 0; i < kNestingSamples; ++i)
    sums.polygon.push_back(frame.map(curve.evalPoint(lo + (hi - lo) * i / kNestingSamples)));
  const int32_t kind = curve.kind();
  if (kind == kLineSeg3d) {
    const KvGePoint3d s = curve.evalPoint(lo), e = curve.evalPoint(hi);
    if (!isFinite(s) || !isFinite(e)) return eInvalidInput;
    if (std::fabs(frame.height(s)) > tol || std::fabs(frame.height(e)) > tol)
      return eGeneralModelingFailure;
    KvGeRegionMassProps::addLineSeg(sums.area, sums.moments, frame.map(s), frame.map(e));
    return eOk;
  }
  if (const EllipImpl* arc = kind == kCircArc3d   ? curve.implOfKind<EllipImpl>(kind)
                             : kind == kEllipArc3d ? curve.implOfKind<EllipImpl>(kind)
                                                         : nullptr) {
    const double major = arc->majorRadius();
    const double minor = kind == kCircArc3d ? major : arc->minorRadius();
    const KvGeVector3d m = arc->majorAxis() * major, w = arc->minorAxis() * minor;
    if (!isFinite(arc->center()) || !isFinite(m) || !isFinite(w) ||
        !std::isfinite(arc->startAngle()) || !std::isfinite(arc->endAngle()))
      return eInvalidInput;
    if (std::fabs(frame.height(arc->center())) > tol || std::fabs(m.dotProduct(frame.n)) > tol ||
        std::fabs(w.dotProduct(frame.n)) > tol)
      return eGeneralModelingFailure;
    // A clockwise arc (normal against the plane's) maps its minor axis to the other side, which
    // turns the sector's sign by itself.
    KvGeRegionMassProps::addEllipticalSector(sums.area, sums.moments, frame.map(arc->center()),
                                             frame.map(m), frame.map(w), arc->startAngle(),
                                             arc->endAngle());
    return eOk;
  }
  // Every other curve: the trapezoid rule on x y' - y x' over evenly spaced parameters.
  const double h = (hi - lo) / (sampleCount - 1);
  double areaSum = 0.0, xSum = 0.0, ySum = 0.0;
  for (int32_t i = 0; i < sampleCount; ++i) {
    KvGeVector3d derivative[1];
    const KvGePoint3d p3 = curve.evaluate(lo + i * h, 1, derivative);
    if (!isFinite(p3) || !isFinite(derivative[0])) return eInvalidInput;
    if (!(std::fabs(frame.height(p3)) <= tol)) return eGeneralModelingFailure;
    const KvGePoint2d p = frame.map(p3);
    const KvGeVector2d d = frame.map(derivative[0]);
    double f = (p.x * d.y - p.y * d.x) * h;
    if (i == 0 || i == sampleCount - 1) f /= 2.0;
    areaSum += f;
    xSum += p.x * f;
    ySum += p.y * f;
  }
  sums.area += areaSum / 2.0;
  sums.moments.x += xSum / 3.0;
  sums.moments.y += ySum / 3.0;
  return eOk;
}

// The plane of the first loop's samples: Newell's normal through their centre.
bool fitPlane(const KvGeRegionLoop& loop, const KvGeTolerance& tol, KvGePlane& plane) {
  std::vector<KvGePoint3d> samples;
  for (const KvGeCurve3d* curve : loop) {
    KvGeParamInterval interval;
    if (!curve || !boundedInterval(*curve, interval)) return false;
    for (int32_t i = 0; i < kNestingSamples; ++i)
      samples.push_back(curve->evalPoint(interval.lowerBound + (interval.upperBound -
                                                                interval.lowerBound) *
                                                                   i / kNestingSamples));
  }
  if (samples.size() < 3) return false;
  KvGeVector3d normal, sum;
  for (size_t i = 0; i < samples.size(); ++i) {
    const KvGePoint3d& a = samples[i];
    const KvGePoint3d& b = samples[(i + 1) % samples.size()];
    normal += KvGeVector3d((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x),
                           (a.x - b.x) * (a.y + b.y));
    sum += a - KvGePoint3d::kOrigin;
  }
  if (normal.normalizeGetLength(1e-300) == 0.0 || !std::isfinite(normal.x)) return false;
  const KvGePoint3d centre = KvGePoint3d::kOrigin + sum * (1.0 / double(samples.size()));
  for (const KvGePoint3d& p : samples)
    if (!(std::fabs((p - centre).dotProduct(normal)) <= tol.equalPoint)) return false;
  plane = KvGePlane(centre, normal);
  return true;
}

}  // namespace

KvResult KvGeRegionMassProps::compute() {
  if (!loops || loops->isEmpty() || !output) return eInvalidInput;
  std::unique_ptr<KvGePlane> fitted;
  if (!plane) {
    fitted = std::make_unique<KvGePlane>();
    if (!fitPlane((*loops)[0], tolerance, *fitted)) return eInvalidInput;
    plane = fitted.get();
  }
  PlaneFrame frame;
  KvGeVector3d vAxis;
  plane->getUnitAxes(frame.origin, frame.u, vAxis);
  frame.n = frame.u.cross(vAxis);
  if (frame.n.normalizeGetLength(1e-300) == 0.0) return eInvalidInput;
  frame.v = frame.n.cross(frame.u);
  KvResult result = eOk;
  std::vector<LoopSums> sums(loops->length());
  try {
    for (int32_t i = 0; i < loops->length() && result == eOk; ++i) {
      for (const KvGeCurve3d* curve : (*loops)[i]) {
        if (!curve) return eInvalidInput;
        result = addCurve(*curve, frame, tolerance.equalPoint, sampleCount, sums[i]);
        if (result != eOk) break;
      }
    }
  } catch (const KvError& error) {
    return error.resultCode();
  } catch (...) {
    return eGeneralModelingFailure;
  }
  if (result != eOk) return result;
  // Two flags per loop: counter-clockwise, and lying inside an even number of the other loops.
  // Equal flags add the loop and unequal ones subtract it, so that outer loops add and holes
  // subtract whichever way each loop runs.
  KvArray<KvGePoint2d> points;
  std::vector<KvArray<int32_t>> polygons(sums.size());
  for (size_t i = 0; i < sums.size(); ++i)
    for (const KvGePoint2d& p : sums[i].polygon) {
      polygons[i].pushBack(points.length());
      points.pushBack(p);
    }
  const KvGeTolerance nestingTol{tolerance.equalVector, tolerance.equalPoint};
  double area = 0.0;
  KvGeVector2d moments;
  for (size_t i = 0; i < sums.size(); ++i) {
    int32_t depth = 0;
    for (size_t j = 0; j < sums.size(); ++j) {
      if (j == i) continue;
      // The first sample of loop i that is not on loop j's boundary decides.
      for (const KvGePoint2d& p : sums[i].polygon) {
        const int32_t where = kvgeClassifyPointInLoop(p, polygons[j], points, nestingTol);
        if (where == 2) continue;
        depth += where;
        break;
      }
    }
    const bool counterClockwise = sums[i].area > 0.0, outer = depth % 2 == 0;
    const double sign = counterClockwise == outer ? 1.0 : -1.0;
    area += sign * sums[i].area;
    moments += sums[i].moments * sign;
  }
  // No area leaves the centroid 0/0: the answer is the degenerate region, not NaN.
  if (!(std::fabs(area) > 0.0) || !std::isfinite(area) || !std::isfinite(moments.x) ||
      !std::isfinite(moments.y))
    return eDegenerateGeometry;
  output->area = area;
  output->centroid = frame.origin + frame.u * (moments.x / area) + frame.v * (moments.y / area);
  return eOk;
}

KvResult kvgeRegionAreaAndCentroid(const KvArray<KvGeRegionLoop>& loops,
                                   KvGeRegionAreaCentroid& output, const KvGePlane* plane,
                                   const KvGeTolerance& tol) {
  KvGeRegionMassProps props;
  props.plane = plane;
  props.loops = &loops;
  props.output = &output;
  props.tolerance = tol;
  return props.compute();
}
