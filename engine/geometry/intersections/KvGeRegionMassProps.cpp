#include "KvGeRegionMassProps.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeCircArc2d.h"
#include "KvGeContourNesting.h"
#include "KvGeCurve2d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"

namespace {

// Samples per curve of the polygons that decide which loops lie inside which.
constexpr int32_t kNestingSamples = 32;

// The plane's origin and unit normal: how far a boundary point lies off the plane.
struct PlaneFrame {
  KvGePoint3d origin;
  KvGeVector3d n;

  double height(const KvGePoint3d& p) const { return (p - origin).dotProduct(n); }
};

bool boundedInterval(const KvGeCurve3d& curve, KvGeParamInterval& interval) {
  curve.getInterval(interval);
  return interval.isBounded() && std::isfinite(interval.lowerBound) &&
         std::isfinite(interval.upperBound);
}

bool isFinite(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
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

// A loop's curves as curves of the plane's parameters, with their intervals.
struct PlaneLoop {
  KvArray<const KvGeCurve2d*> curves;
  KvArray<KvGeParamInterval> intervals;
  std::vector<std::unique_ptr<KvGeCurve2d>> owned;
};

// The curve in the plane's parameters. eOk; eInvalidInput for a curve that is not bounded or not
// finite; eGeneralModelingFailure for one off the plane or that does not project.
KvResult projectCurve(const KvGeCurve3d& curve, const KvGePlane& plane, const PlaneFrame& frame,
                      const KvGeTolerance& tol, PlaneLoop& loop) {
  KvGeParamInterval interval;
  if (!boundedInterval(curve, interval)) return eInvalidInput;
  const double lo = interval.lowerBound, hi = interval.upperBound;
  for (int32_t i = 0; i <= kNestingSamples; ++i) {
    const KvGePoint3d p = curve.evalPoint(lo + (hi - lo) * i / kNestingSamples);
    if (!isFinite(p)) return eInvalidInput;
    // A region is measured in its plane; a boundary that leaves it has no planar area.
    if (!(std::fabs(frame.height(p)) <= tol.equalPoint)) return eGeneralModelingFailure;
  }
  std::unique_ptr<KvGeCurve2d> image;
  KvGeParamInterval imageInterval;
  if (!kvgeProjectCurveOnSurface(curve, interval, plane, image, imageInterval, tol, kParametrize) ||
      !image)
    return eGeneralModelingFailure;
  loop.curves.pushBack(image.get());
  loop.intervals.pushBack(imageInterval);
  loop.owned.push_back(std::move(image));
  return eOk;
}

// The code an error stands for: a message error carries it as its previous one.
KvResult codeOf(const KvError& error) {
  if (error.resultCode() == eExtendedError && error.context()->previous())
    return error.context()->previous()->resultCode();
  return error.resultCode();
}

}  // namespace

KvResult KvGeRegionMassProps::addLoop(double& area, KvGeVector2d& moments,
                                      const KvArray<const KvGeCurve2d*>& curves,
                                      const KvArray<KvGeParamInterval>& intervals) const {
  area = 0.0;
  moments = KvGeVector2d(0.0, 0.0);
  for (int32_t i = 0; i < curves.length(); ++i) {
    const KvGeCurve2d& curve = *curves[i];
    const double a = intervals[i].lowerBound, b = intervals[i].upperBound;
    switch (curve.kind()) {
      case kLineSeg2d:
        addLineSeg(area, moments, curve.evalPoint(a), curve.evalPoint(b));
        break;
      case kCircArc2d: {
        // The arc's parameter is its angle from the reference vector, turning the arc's way.
        const KvGeCircArc2d& arc = static_cast<const KvGeCircArc2d&>(curve);
        const KvGeVector2d major = arc.refVec() * arc.radius();
        const KvGeVector2d minor = arc.isClockwise() ? KvGeVector2d(major.y, -major.x)
                                                     : KvGeVector2d(-major.y, major.x);
        addEllipticalSector(area, moments, arc.center(), major, minor, a, b);
        break;
      }
      case kEllipArc2d: {
        const KvGeEllipArc2d& arc = static_cast<const KvGeEllipArc2d&>(curve);
        addEllipticalSector(area, moments, arc.center(), arc.majorAxis() * arc.majorRadius(),
                            arc.minorAxis() * arc.minorRadius(), a, b);
        break;
      }
      case kNurbCurve2d: {
        // The trapezoid rule on x y' - y x' over evenly spaced parameters.
        const double h = (b - a) / (sampleCount - 1);
        double areaSum = 0.0, xSum = 0.0, ySum = 0.0;
        for (int32_t k = 0; k < sampleCount; ++k) {
          KvGeVector2d derivative[1];
          KvGePoint2d p;
          curve.evaluate(p, a + k * h, 1, derivative);
          double f = (p.x * derivative[0].y - p.y * derivative[0].x) * h;
          if (k == 0 || k == sampleCount - 1) f /= 2.0;
          areaSum += f;
          xSum += p.x * f;
          ySum += p.y * f;
        }
        area += areaSum / 2.0;
        moments.x += xSum / 3.0;
        moments.y += ySum / 3.0;
        break;
      }
      default:
        return eNotImplementedYet;
    }
  }
  return eOk;
}

namespace {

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
  KvGeVector3d normal = kvgeNewellSum(samples.data(), int32_t(samples.size())), sum;
  for (const KvGePoint3d& a : samples) sum += a - KvGePoint3d::kOrigin;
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
  KvGeVector3d uAxis, vAxis;
  plane->getOriginAndAxes(frame.origin, uAxis, vAxis);
  frame.n = uAxis.cross(vAxis);
  // Areas in the plane's parameters scale by the axes' parallelogram; the centroid maps as is.
  const double jacobian = frame.n.normalizeGetLength(1e-300);
  if (!(jacobian > 0.0) || !std::isfinite(jacobian)) return eInvalidInput;
  std::vector<PlaneLoop> planeLoops(size_t(loops->length()));
  std::vector<double> areas(planeLoops.size(), 0.0);
  std::vector<KvGeVector2d> moments(planeLoops.size());
  double area = 0.0;
  KvGeVector2d totalMoments;
  try {
    for (int32_t i = 0; i < loops->length(); ++i) {
      for (const KvGeCurve3d* curve : (*loops)[i]) {
        if (!curve) return eInvalidInput;
        const KvResult projected = projectCurve(*curve, *plane, frame, tolerance,
                                                planeLoops[size_t(i)]);
        if (projected != eOk) return projected;
      }
    }
    double scale = 0.0;
    for (size_t i = 0; i < planeLoops.size(); ++i) {
      const KvResult added = addLoop(areas[i], moments[i], planeLoops[i].curves,
                                     planeLoops[i].intervals);
      if (added != eOk) return added;
      if (!std::isfinite(areas[i]) || !std::isfinite(moments[i].x) ||
          !std::isfinite(moments[i].y))
        return eDegenerateGeometry;
      scale = std::max(scale, std::fabs(areas[i]));
    }
    // A loop that encloses nothing has no inside to nest by, and adds nothing either way.
    KvGeContourNesting::Contours contours;
    KvGeContourNesting::Intervals intervals;
    std::vector<size_t> measured;
    for (size_t i = 0; i < planeLoops.size(); ++i) {
      if (!(std::fabs(areas[i]) > 1e-12 * scale)) continue;
      contours.pushBack(planeLoops[i].curves);
      intervals.pushBack(planeLoops[i].intervals);
      measured.push_back(i);
    }
    if (measured.empty()) return eDegenerateGeometry;
    KvGeContourNesting nesting;
    nesting.setContours(contours);
    nesting.setIntervals(intervals);
    nesting.setTolerance(tolerance.equalVector);
    nesting.run();
    // Equal flags add the loop and unequal ones subtract it: outer loops add and holes
    // subtract, whichever way each runs.
    for (size_t k = 0; k < measured.size(); ++k) {
      const int32_t c = int32_t(k);
      const double sign = nesting.innerPointInside(c) == nesting.isOuter(c) ? 1.0 : -1.0;
      area += sign * areas[measured[k]];
      totalMoments += moments[measured[k]] * sign;
    }
  } catch (const KvError& error) {
    return codeOf(error);
  } catch (...) {
    return eGeneralModelingFailure;
  }
  // No area leaves the centroid 0/0: the answer is the degenerate region, not NaN.
  if (!(std::fabs(area) > 0.0) || !std::isfinite(area)) return eDegenerateGeometry;
  output->area = area * jacobian;
  output->centroid =
      frame.origin + uAxis * (totalMoments.x / area) + vAxis * (totalMoments.y / area);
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
