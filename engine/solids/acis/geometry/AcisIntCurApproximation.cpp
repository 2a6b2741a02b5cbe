// The 3D B-spline of an intersection curve made again from one of its 2D curves on its surface,
// for the files that store only a summary or a range of it, and the audit that holds the
// B-spline against those curves.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "AcisCurveGeometry.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisSubtypeCores.h"
#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeTolerance.h"

namespace ACIS {

namespace {

// A fit tolerance of (nearly) 0 asks for the library's own.
double fitToleranceOf(double fitTolerance) {
  return std::fabs(fitTolerance) <= 1e-10 ? 1e-6 : std::fabs(fitTolerance);
}

// All control points of the 2D curve share u (isU) or v within 1e-6.
bool isoParametric(const KvGeNurbCurve2d& curve, bool isU) {
  KvGePoint2d first, p;
  curve.controlPointAt(0, first);
  for (int32_t i = 1; i < curve.numControlPoints(); ++i) {
    curve.controlPointAt(i, p);
    if (std::fabs((isU ? p.x - first.x : p.y - first.y)) > 1e-6) return false;
  }
  return true;
}

// The curve defined again with its knots compared within tolerance.
template <class Curve, class Point>
void setKnotTolerance(Curve& curve, double tolerance) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<Point> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  knots.setTolerance(tolerance);
  curve.set(degree, points, knots, weights, periodic);
}

double knotToleranceOf(const KvGeNurbCurve2d& curve) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint2d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  return knots.tolerance();
}

// A knot tolerance coarser than the curve's own spans would merge its knots: it is lowered to a
// third of the smallest non-zero span.
void lowerKnotTolerance(KvGeNurbCurve2d& curve) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint2d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  double smallest = 0.0;
  for (int32_t i = 1; i < knots.length(); ++i) {
    const double span = knots[i] - knots[i - 1];
    if (span > 0.0 && (smallest == 0.0 || span < smallest)) smallest = span;
  }
  if (smallest > 0.0 && smallest / 3 < knots.tolerance())
    setKnotTolerance<KvGeNurbCurve2d, KvGePoint2d>(curve, smallest / 3);
}

// The closed curve over [start - period, end + period]: its points three times round (the
// closing point once, at the far end) and its knots repeated a period down and a period up.
// False for a curve that does not close, which no repetition continues.
bool unrollPeriodic(KvGeNurbCurve3d& curve, double period) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  const int32_t n = points.length();
  if (degree < 1 || n < 2 || knots.length() != n + degree + 1 ||
      points[0].distanceTo(points[n - 1]) > 1e-9 ||
      (rational && std::fabs(weights[0] - weights[n - 1]) > 1e-12))
    return false;
  KvArray<KvGePoint3d> unrolledPoints;
  KvArray<double> unrolledWeights;
  for (int turn = 0; turn < 3; ++turn)
    for (int32_t i = 0; i + 1 < n; ++i) {
      unrolledPoints.append(points[i]);
      if (rational) unrolledWeights.append(weights[i]);
    }
  unrolledPoints.append(points[n - 1]);
  if (rational) unrolledWeights.append(weights[n - 1]);
  // Clamped ends of multiplicity degree + 1; each join of two turns keeps degree copies of the
  // end knot, so the curve passes through the closing point there as it does at its ends.
  KvGeKnotSequence unrolled(knots.tolerance());
  const double first = knots[0], last = knots[knots.length() - 1];
  for (int32_t i = 0; i <= degree; ++i) unrolled.append(first - period);
  for (int turn = -1; turn <= 1; ++turn) {
    for (int32_t i = degree + 1; i < n; ++i) unrolled.append(knots[i] + turn * period);
    if (turn < 1)
      for (int32_t i = 0; i < degree; ++i) unrolled.append(last + turn * period);
  }
  for (int32_t i = 0; i <= degree; ++i) unrolled.append(last + period);
  curve.set(degree, unrolledPoints, unrolled, unrolledWeights, false);
  return true;
}

// The surface's iso-curve at the 2D curve's constant, over the 2D curve's extent in the other
// parameter, running its way. Round a periodic direction the extent may cross the seam or lie
// whole periods away: it is moved into the range and the curve unrolled to reach it. False where
// the extent leaves a range that does not repeat.
bool isoCurveOf(const KvGeNurbCurve2d& curve, const KvGeNurbSurface& surface, bool isU,
                KvGeNurbCurve3d& out) {
  KvGePoint2d first, last;
  curve.controlPointAt(0, first);
  curve.controlPointAt(curve.numControlPoints() - 1, last);
  KvGeParamInterval uRange, vRange;
  surface.getEnvelope(uRange, vRange);
  const KvGeParamInterval& fixed = isU ? uRange : vRange;
  const KvGeParamInterval& along = isU ? vRange : uRange;
  // Whole periods into the range, in one step so that a far value cannot spin.
  const auto intoRange = [](double value, double period, const KvGeParamInterval& range) {
    const double turns = std::floor((value - range.lowerBound + 1e-10) / period);
    return std::isfinite(turns) && std::fabs(turns) < 1e9 ? turns * period : 0.0;
  };
  double constant = isU ? first.x : first.y;
  double period = 0.0;
  if ((isU ? surface.periodInU(period) : surface.periodInV(period)) && period > 0.0 &&
      fixed.isBounded())
    constant -= intoRange(constant, period, fixed);
  double start = isU ? first.y : first.x, end = isU ? last.y : last.x;
  const bool downwards = end < start;
  if (downwards) std::swap(start, end);
  if (!(end - start > 1e-10)) return false;
  double alongPeriod = 0.0;
  const bool repeats = (isU ? surface.periodInV(alongPeriod) : surface.periodInU(alongPeriod)) &&
                       alongPeriod > 0.0 && along.isBounded();
  if (repeats) {
    const double shift = intoRange(start, alongPeriod, along);
    start -= shift;
    end -= shift;
    // More than a turn round is no curve on the surface.
    if (end - start > alongPeriod + 1e-10) return false;
  } else if (along.isBounded() &&
             (start < along.lowerBound - 1e-10 || end > along.upperBound + 1e-10)) {
    return false;
  }
  if (isU)
    surface.computeUIsoLine(constant, out);
  else
    surface.computeVIsoLine(constant, out);
  if (out.numControlPoints() < 2) return false;
  setKnotTolerance<KvGeNurbCurve3d, KvGePoint3d>(out, knotToleranceOf(curve));
  if (repeats && (start < out.startParam() - 1e-10 || end > out.endParam() + 1e-10) &&
      !unrollPeriodic(out, alongPeriod))
    return false;
  if (start > out.startParam() + 1e-10 || end < out.endParam() - 1e-10)
    out.hardTrimByParams(std::max(start, out.startParam()), std::min(end, out.endParam()));
  if (downwards) out.reverseParam();
  return true;
}

// The 3D B-spline of the 2D curve on the NURBS surface: its iso-curve where the 2D curve is
// one, else the library's fit within the tolerance.
bool approximateFromNurbs(const KvGeNurbCurve2d& curve, const KvGeNurbSurface& surface,
                          double tolerance, KvGeNurbCurve3d& out) {
  for (const bool isU : {true, false})
    if (isoParametric(curve, isU)) return isoCurveOf(curve, surface, isU, out);
  return surface.curveOnSurfaceToNurbs(curve, out, tolerance);
}

// The knots laid linearly onto [lower, upper], the parameters the edges on the curve use.
void mapKnots(BS3_Curve& curve, double lower, double upper) {
  if (curve.knots.size() < 2) return;
  const double a = curve.knots.front(), b = curve.knots.back();
  if (!(b - a > 0.0) || !(upper - lower > 0.0)) return;
  if (std::fabs(a - lower) <= 1e-10 && std::fabs(b - upper) <= 1e-10) return;
  for (double& k : curve.knots)
    k = lower + (k - a) * (upper - lower) / (b - a);
}

}  // namespace

ABAuditInfo* IntCurCore::auditSinkOf(const File* document) {
  return document ? document->auditSink() : nullptr;
}

bool IntCurCore::strictSink(const File* document) {
  const ABAuditInfo* sink = auditSinkOf(document);
  return sink && sink->strict;
}

void IntCurCore::reportMissingApproximation(const File* document) {
  ABAuditInfo* sink = auditSinkOf(document);
  if (!sink) return;
  sink->note("Int_cur: Approximation curve is nullbs but approximation level is full: "
             "Object discarded");
  if (sink->strict && !sink->fixErrors)
    throw ABException(11, "intersection curve without its approximation at level full");
  if (sink->strict) discarded = true;
}

bool IntCurCore::hasSide(int which) const {
  const BS2_Curve& pcurve = which == 1 ? pcurve1 : pcurve2;
  const NamedDefinition& surface = which == 1 ? surface1 : surface2;
  return !pcurve.isNull() && surface.fields() && surface.word() != "null_surface";
}

const BS3_Curve* IntCurCore::ensureApproximation(File* document) const {
  if (!approx.isNull()) return &approx;
  if (rebuilt_) return rebuilt_.get();
  if (rebuildTried_) return nullptr;
  rebuildTried_ = true;
  const double tolerance = fitToleranceOf(fitTolerance);
  // The second side is tried also where the first fails, not only where it is missing; and no
  // plane or cone is bounded by the 2D curve's control box, as analytic surfaces are followed on
  // themselves rather than converted to NURBS over such a box.
  for (const int which : {1, 2}) {
    if (!hasSide(which)) continue;
    try {
      const std::unique_ptr<KvGeNurbCurve2d> curve =
          nurbsOfBs2(which == 1 ? pcurve1 : pcurve2);
      const NamedDefinition& definition = which == 1 ? surface1 : surface2;
      if (!curve || curve->numControlPoints() < 2) continue;
      // The second side is followed with the tolerance it was read with.
      if (which == 1) lowerKnotTolerance(*curve);
      KvGeNurbCurve3d made;
      bool ok = false;
      // An analytic surface is NURBS only in another parameterisation than its own, which the
      // 2D curve is in: it is followed on the surface itself below.
      if (const std::unique_ptr<KvGeNurbSurface> nurbs =
              splineNurbsOfDefinition(document, definition))
        ok = approximateFromNurbs(*curve, *nurbs, tolerance, made);
      const std::unique_ptr<KvGeSurface> surface =
          ok ? nullptr : surfaceOfDefinition(document, definition);
      if (!ok && !surface) continue;
      // The curve on the surface is fitted here, not held as such: the core answers only through
      // a B-spline, and its knots are laid on the summary's below rather than refused.
      if (!ok) {
        const KvGeSurfaceCurve2dTo3d onSurface(*curve, *surface);
        const std::unique_ptr<KvGeNurbCurve3d> fitted(
            kvgeCurveToNurbs(&onSurface, KvGeTolerance{tolerance, tolerance}, true));
        if (!fitted || fitted->numControlPoints() < 2) continue;
        made = *fitted;
      }
      auto bspline = std::make_shared<BS3_Curve>();
      bsplineOfNurbs(made, *bspline);
      if (bspline->isNull() || bspline->knots.size() < 2) continue;
      bspline->form = closure;
      // The edges on the curve run on the parameters the file gave it.
      if (!summary.knots.empty())
        mapKnots(*bspline, summary.knots.front(), summary.knots.back());
      else if (range.boundedBelow && range.boundedAbove)
        mapKnots(*bspline, range.lower, range.upper);
      rebuilt_ = std::move(bspline);
      return rebuilt_.get();
    } catch (const KvError&) {
      // This side gives no curve; the other may.
    } catch (const ABException&) {
    }
  }
  return nullptr;
}

void IntCurCore::newApproxCurve(BS3_Curve** out) {
  if (!out) throw ABException(6, "no place for the new approximation");
  approx = BS3_Curve();
  rebuilt_.reset();
  rebuildTried_ = false;
  *out = &approx;
}

void IntCurCore::setApproxCurve(const BS3_Curve* curve) {
  if (!curve) throw ABException(6, "no approximation to set");
  approx = *curve;
  level = Enum::kLevelFull;
  rebuilt_.reset();
  rebuildTried_ = false;
}

void IntCurCore::setSurface1(NamedDefinition definition) {
  surface1 = std::move(definition);
  rebuilt_.reset();
  rebuildTried_ = false;
}

void IntCurCore::setSurface2(NamedDefinition definition) {
  surface2 = std::move(definition);
  rebuilt_.reset();
  rebuildTried_ = false;
}

const BS3_Curve* IntCurCore::usableApprox(File* document) const {
  if (level == Enum::kLevelSummary) return ensureApproximation(document);
  return approx.isNull() ? nullptr : &approx;
}

namespace {

// The usable approximation as a library curve over its knots; code 6 without one.
std::unique_ptr<KvGeNurbCurve3d> usableNurbs(const BS3_Curve* usable) {
  std::unique_ptr<KvGeNurbCurve3d> nurbs = usable ? nurbsOfBspline(*usable) : nullptr;
  if (!nurbs || nurbs->knots().length() < 2)
    throw ABException(6, "intersection curve without a usable approximation");
  return nurbs;
}

}  // namespace

double IntCurCore::paramOf(const KvGePoint3d& point, File* document) const {
  return usableNurbs(usableApprox(document))->parameterOf(point, KvGeTolerance{1e-8, 1e-8});
}

bool IntCurCore::isClosedApprox(File* document) const {
  const std::unique_ptr<KvGeNurbCurve3d> nurbs = usableNurbs(usableApprox(document));
  const KvGeKnotSequence& knots = nurbs->knots();
  nurbs->setInterval(KvGeParamInterval(knots[0], knots[knots.length() - 1], 1e-12));
  return nurbs->isClosed(KvGeTolerance{1e-6, 1e-6});
}

void IntCurCore::audit(ABAuditInfo& sink, File* document) {
  ++sink.checked;
  if (!approx.isNull()) {
    if (!sink.spareFlag) return;
    const std::unique_ptr<KvGeNurbCurve3d> curve3d = nurbsOfBspline(approx);
    if (!curve3d) return;
    for (const int which : {1, 2}) {
      if (!hasSide(which)) continue;
      std::unique_ptr<KvGeNurbCurve2d> curve;
      std::unique_ptr<KvGeSurface> surface;
      try {
        curve = nurbsOfBs2(which == 1 ? pcurve1 : pcurve2);
        surface = surfaceOfDefinition(document, which == 1 ? surface1 : surface2);
      } catch (const ABException&) {
        continue;
      }
      if (!curve || !surface) continue;
      lowerKnotTolerance(*curve);
      int failures = 0;
      try {
        for (int j = 0; j <= 4; ++j) {
          const double t = curve->startParam() + j * (curve->endParam() - curve->startParam()) / 4;
          const KvGePoint3d p = surface->evalPoint(curve->evalPoint(t));
          const KvGePoint3d q = curve3d->closestPointTo(p);
          if (std::fabs(fitTolerance) > 1e-10 && p.distanceTo(q) > fitTolerance) ++failures;
        }
      } catch (const KvError&) {
        ++failures;
      }
      if (failures) sink.report("Int_cur: 3d curve failed tolerance check");
      return;
    }
    return;
  }
  if (level != Enum::kLevelFull) return;
  sink.report("Int_cur: The curve has no 3d nurbs approximation");
  if ((!hasSide(1) && !hasSide(2)) || (document && document->version < 500)) {
    sink.errorFlag = true;
    return;
  }
  if (!sink.fixErrors) return;
  if (const BS3_Curve* made = ensureApproximation(document)) {
    approx = *made;
    range = boundedInterval(approx.startParam(), approx.endParam());
    ++sink.repaired;
  }
}

}  // namespace ACIS
