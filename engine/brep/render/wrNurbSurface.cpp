#include "wrNurbSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "wrDrawContext.h"
#include "wrSurfaceRules.h"

namespace {

constexpr double kZero = 1e-10;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kKnotTolerance = 1e-9;
// Beyond this distance of the first control point from the origin the inversion loses digits.
constexpr double kShiftDistance = 1000.0;
// Samples along each side in the pole analysis.
constexpr int32_t kSideSamples = 16;
// Intervals per direction over which speeds and normal turns are sampled for the step limits.
constexpr int32_t kLimitSamples = 32;
// The step limits never split a direction into more cells than this, whatever the surface.
constexpr double kMostLimitCells = 2048.0;

// 0.75 of the period in a closed direction (-0.75 when the range is not bounded on both sides),
// +infinity elsewhere; both +infinity when neither direction is closed.
void closedSeamJumps(const KvGeSurface& surface, double* jumpU, double* jumpV) {
  const bool closedU = surface.isClosedInU();
  const bool closedV = surface.isClosedInV();
  *jumpU = *jumpV = kInfinity;
  if (!closedU && !closedV) return;
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  auto period = [](const KvGeParamInterval& range) {
    return range.isBounded() ? range.upperBound - range.lowerBound : -1.0;
  };
  if (closedU) *jumpU = 0.75 * period(u);
  if (closedV) *jumpV = 0.75 * period(v);
}

// The side bits of the pole bits of the two directions.
int32_t sidesOfProperties(int32_t propertiesU, int32_t propertiesV) {
  int32_t sides = 0;
  if (!(propertiesU & KvGe::kNoPoles)) {
    if (propertiesU & (KvGe::kPoleAtMin | KvGe::kPoleAtBoth)) sides |= wrSurface::kLowerU;
    if (propertiesU & (KvGe::kPoleAtMax | KvGe::kPoleAtBoth)) sides |= wrSurface::kUpperU;
  }
  if (!(propertiesV & KvGe::kNoPoles)) {
    if (propertiesV & (KvGe::kPoleAtMin | KvGe::kPoleAtBoth)) sides |= wrSurface::kLowerV;
    if (propertiesV & (KvGe::kPoleAtMax | KvGe::kPoleAtBoth)) sides |= wrSurface::kUpperV;
  }
  return sides;
}

double distinctSpacing(const KvGeKnotSequence& knots) {
  KvArray<double> distinct;
  knots.getDistinctKnots(distinct);
  if (distinct.isEmpty()) return 0.0;
  return (distinct.last() - distinct[0]) / distinct.length();
}

}  // namespace

// wrNurbSurface

wrNurbSurface::wrNurbSurface(KvGeNurbSurface* surface) : wrGeSurfaceImpl<KvGeNurbSurface>(surface) {
  closedSeamJumps(*surface, &cachedSeamJumpU, &cachedSeamJumpV);
}

wrNurbSurface::~wrNurbSurface() { delete shiftedCopy; }

bool wrNurbSurface::isDegenerateSide(uint32_t mask) {
  if (degenerateSides == -1) {
    int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    KvGeKnotSequence knotsU(kKnotTolerance), knotsV(kKnotTolerance);
    surface()->getDefinition(du, dv, pu, pv, nu, nv, points, weights, knotsU, knotsV);
    degenerateSides = sidesOfProperties(pu, pv);
  }
  return (mask & static_cast<uint32_t>(degenerateSides)) != 0;
}

int32_t wrNurbSurface::isolineCountU(wrRenderSettings settings) {
  const wrIsolineSettings* wire = wrIsolineSettingsOf(*this, settings);
  if (!wire) return 0;
  if (wire->explicitCounts) return wrGivenIsolineCount(wire->countU, geSurface()->isClosedInU());
  // Two control points make a straight direction: its isolines would only repeat the edges.
  return surface()->numControlPointsInU() == 2 ? 0 : wire->countU;
}

int32_t wrNurbSurface::isolineCountV(wrRenderSettings settings) {
  const wrIsolineSettings* wire = wrIsolineSettingsOf(*this, settings);
  if (!wire) return 0;
  if (wire->explicitCounts) return wrGivenIsolineCount(wire->countV, geSurface()->isClosedInV());
  return surface()->numControlPointsInV() == 2 ? 0 : wire->countV;
}

void wrNurbSurface::sampleVertexLoop(const KvGePoint3d& point, KvArray<KvGePoint2d>* out,
                                     wrRenderSettings) {
  if (!out) return;
  KvGeParamInterval uRange, vRange;
  surface()->getEnvelope(uRange, vRange);
  const double uLower = uRange.lowerBound, uUpper = uRange.upperBound;
  const double vLower = vRange.lowerBound, vUpper = vRange.upperBound;
  KvGePoint2d uv;
  paramOf(uv, point, 0.0);
  if (uv.x == -kInfinity) return;
  const bool sameSense = faceSameSense != 0;
  if (isDegenerateSide(kUpperU) || isDegenerateSide(kLowerU)) {
    const bool atUpper = std::fabs(uv.x - uUpper) <= kZero;
    const bool atLower = std::fabs(uv.x - uLower) <= kZero;
    if (atUpper || atLower) {
      const double s = atUpper ? uUpper : uLower;
      if ((sameSense && atLower) || (!sameSense && atUpper)) {
        out->append(KvGePoint2d(s, vUpper));
        out->append(KvGePoint2d(s, vLower));
      } else {
        out->append(KvGePoint2d(s, vLower));
        out->append(KvGePoint2d(s, vUpper));
      }
    }
  }
  if (isDegenerateSide(kUpperV) || isDegenerateSide(kLowerV)) {
    const bool atUpper = std::fabs(uv.y - vUpper) <= kZero;
    const bool atLower = std::fabs(uv.y - vLower) <= kZero;
    if (atUpper || atLower) {
      const double s = atUpper ? vUpper : vLower;
      if ((sameSense && atUpper) || (!sameSense && atLower)) {
        out->append(KvGePoint2d(uUpper, s));
        out->append(KvGePoint2d(uLower, s));
      } else {
        out->append(KvGePoint2d(uLower, s));
        out->append(KvGePoint2d(uUpper, s));
      }
    }
  }
}

void wrNurbSurface::drawIso(bool constantU, double at, double from, double to,
                            KvGiWorldDraw* draw) {
  if (!std::isfinite(from) || !std::isfinite(to)) return;
  KvGeKnotSequence knots(kKnotTolerance);
  if (constantU)
    surface()->getKnotsInU(knots);
  else
    surface()->getKnotsInV(knots);
  if (knots.isEmpty()) return;
  const double first = knots.firstKnot(), last = knots.lastKnot();
  if (!(at >= first && at <= last)) {
    if (std::fabs(at - last) <= kZero)
      at = last;
    else if (std::fabs(at - first) <= kZero)
      at = first;
    else
      return;
  }
  KvGeNurbCurve3d curve;
  if (constantU)
    surface()->computeUIsoLine(at, curve);
  else
    surface()->computeVIsoLine(at, curve);
  if (curve.numControlPoints() == 0) return;
  const KvGePoint3d origin = curve.controlPointAt(0);
  double tolerance =
      draw->deviationFor(1, origin) / draw->anyGeometry().modelToWorldMatrix().largestAxisScale();
  // A deviation that is no positive number leaves the curve its own sampling measure; a
  // negative one would be taken as an exact request.
  if (!(tolerance > 0.0) || !std::isfinite(tolerance)) tolerance = 0.0;
  KvArray<KvGePoint3d> points;
  curve.getSamplePoints(from, to, tolerance, points);
  if (points.length() > 0)
    draw->anyGeometry().emitPolyline(points.length(), points.data(), nullptr, -1);
}

void wrNurbSurface::drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) {
  drawIso(false, v, uFrom, uTo, draw);
}

void wrNurbSurface::drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) {
  drawIso(true, u, vFrom, vTo, draw);
}

KvGePoint2d& wrNurbSurface::paramOfWithTol(KvGePoint2d& out, const KvGePoint3d& point,
                                           const KvGeTolerance& tolerance) {
  if (exactParamsFlag()) return wrSurfaceImpl::paramOfWithTol(out, point, tolerance);
  if (!shiftedCopyBuilt) {
    shiftedCopyBuilt = true;
    int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    KvGeKnotSequence knotsU(kKnotTolerance), knotsV(kKnotTolerance);
    surface()->getDefinition(du, dv, pu, pv, nu, nv, points, weights, knotsU, knotsV);
    if (!points.isEmpty()) {
      shiftOrigin = points[0];
      if (shiftOrigin.asVector().length() > kShiftDistance) {
        KvGePoint3d* p = points.writableData();
        for (int32_t i = 0; i < points.length(); ++i)
          p[i] = p[i] - shiftOrigin.asVector();
        auto copy = std::make_unique<KvGeNurbSurface>();
        try {
          copy->set(du, dv, pu, pv, nu, nv, points, weights, knotsU, knotsV);
          shiftedCopy = copy.release();
        } catch (const KvError&) {
          // A definition the kit refuses to move: the surface is inverted where it is.
        }
      }
    }
  }
  if (!shiftedCopy) {
    out = surface()->paramOf(point, tolerance);
    return out;
  }
  KvArray<KvGePoint3d> points;
  shiftedCopy->getControlPointArray(points);
  KvGePoint3d low = points.isEmpty() ? KvGePoint3d() : points[0], high = low;
  for (int32_t i = 1; i < points.length(); ++i) {
    low = KvGePoint3d(std::min(low.x, points[i].x), std::min(low.y, points[i].y),
                      std::min(low.z, points[i].z));
    high = KvGePoint3d(std::max(high.x, points[i].x), std::max(high.y, points[i].y),
                       std::max(high.z, points[i].z));
  }
  const double width = 0.01 * (low.distanceTo(high) / 2.0);
  KvGeTolerance t = tolerance;
  // A small vector tolerance is handed on negated: the copy's own measure of small.
  if (t.equalVector >= 0.0 && t.equalVector < width / 100.0) t.equalVector = -t.equalVector;
  out = shiftedCopy->paramOf(point - shiftOrigin.asVector(), t);
  return out;
}

void wrNurbSurface::computeMaxSteps(double* stepU, double* stepV) {
  const wrDrawContext* context = drawContext();
  *stepU = *stepV = 0.0;
  if (!context) return;
  KvGeKnotSequence knotsU(kKnotTolerance), knotsV(kKnotTolerance);
  surface()->getKnotsInU(knotsU);
  surface()->getKnotsInV(knotsV);
  if (context->viewDependent) {
    *stepU = wrUsableStep(knotsU.lastKnot() - knotsU.firstKnot());
    *stepV = wrUsableStep(knotsV.lastKnot() - knotsV.firstKnot());
    return;
  }
  if (std::fabs(knotSpacingU - unsetSpacing) <= kZero ||
      std::fabs(knotSpacingV - unsetSpacing) <= kZero) {
    knotSpacingU = distinctSpacing(knotsU);
    knotSpacingV = distinctSpacing(knotsV);
  }
  const double divisions = double(context->splineSubdivisions) + 1.0;
  // Beyond the knot rule: a face of few knots would otherwise be cut into cells far longer than
  // the maximal edge length and bending past the maximal angle, which every other kind keeps to.
  double limitU = kInfinity, limitV = kInfinity;
  surfaceLimitSteps(&limitU, &limitV);
  *stepU = wrUsableStep(std::min(minKnotSpan(knotsU, knotSpacingU, nullptr) / divisions, limitU));
  *stepV = wrUsableStep(std::min(minKnotSpan(knotsV, knotSpacingV, nullptr) / divisions, limitV));
}

void wrNurbSurface::surfaceLimitSteps(double* stepU, double* stepV) {
  if (limitStepU < 0.0 || limitStepV < 0.0) {
    limitStepU = limitStepV = kInfinity;
    const wrDrawContext* context = drawContext();
    KvGeParamInterval u, v;
    surface()->getEnvelope(u, v);
    const bool lengthSet = context && std::fabs(context->maxEdgeLength) > kZero &&
                           std::isfinite(context->maxEdgeLength);
    const bool angleSet =
        context && std::fabs(context->maxAngle) > kZero && std::isfinite(context->maxAngle);
    if ((lengthSet || angleSet) && u.isBounded() && v.isBounded()) {
      const double u0 = u.lowerBound, du = (u.upperBound - u.lowerBound) / kLimitSamples;
      const double v0 = v.lowerBound, dv = (v.upperBound - v.lowerBound) / kLimitSamples;
      if (du > 0.0 && dv > 0.0 && std::isfinite(du) && std::isfinite(dv)) {
        // Speeds and normals on a grid of (n + 1)^2 points; turns between neighbours.
        constexpr int32_t n = kLimitSamples;
        std::vector<KvGeVector3d> normals(size_t((n + 1) * (n + 1)));
        double speedU = 0.0, speedV = 0.0, turnU = 0.0, turnV = 0.0;
        KvArray<KvGeVector3d> derivatives;
        for (int32_t i = 0; i <= n; ++i) {
          for (int32_t j = 0; j <= n; ++j) {
            KvGeVector3d normal;
            surface()->evalPoint(KvGePoint2d(u0 + i * du, v0 + j * dv), 1, derivatives, normal);
            if (derivatives.length() >= 2) {
              const double a = derivatives[0].length(), b = derivatives[1].length();
              if (std::isfinite(a)) speedU = std::max(speedU, a);
              if (std::isfinite(b)) speedV = std::max(speedV, b);
            }
            const double length = normal.length();
            normals[size_t(i * (n + 1) + j)] =
                length > kZero && std::isfinite(length) ? normal * (1.0 / length) : KvGeVector3d();
          }
        }
        const auto turn = [](const KvGeVector3d& a, const KvGeVector3d& b) {
          if (a.length() == 0.0 || b.length() == 0.0) return 0.0;
          return std::acos(std::clamp(a.dotProduct(b), -1.0, 1.0));
        };
        for (int32_t i = 0; i <= n; ++i) {
          for (int32_t j = 0; j <= n; ++j) {
            const KvGeVector3d& here = normals[size_t(i * (n + 1) + j)];
            if (i < n) turnU = std::max(turnU, turn(here, normals[size_t((i + 1) * (n + 1) + j)]));
            if (j < n) turnV = std::max(turnV, turn(here, normals[size_t(i * (n + 1) + j + 1)]));
          }
        }
        turnU /= du;
        turnV /= dv;
        if (lengthSet) {
          const double length = std::fabs(context->maxEdgeLength) / std::numbers::sqrt2;
          if (speedU > 0.0) limitStepU = std::min(limitStepU, length / speedU);
          if (speedV > 0.0) limitStepV = std::min(limitStepV, length / speedV);
        }
        if (angleSet) {
          const double angle = std::clamp(context->maxAngle / 360.0 * 2.0 * std::numbers::pi, 0.0,
                                          2.0 * std::numbers::pi);
          if (turnU > 0.0 && angle > 0.0) limitStepU = std::min(limitStepU, angle / turnU);
          if (turnV > 0.0 && angle > 0.0) limitStepV = std::min(limitStepV, angle / turnV);
        }
        // No step finer than the count limit allows across the envelope.
        limitStepU = std::max(limitStepU, (u.upperBound - u.lowerBound) / kMostLimitCells);
        limitStepV = std::max(limitStepV, (v.upperBound - v.lowerBound) / kMostLimitCells);
      }
    }
  }
  *stepU = limitStepU;
  *stepV = limitStepV;
}

double wrNurbSurface::minKnotSpan(const KvGeKnotSequence& knots, double threshold,
                                  KvArray<double>* kept) {
  KvArray<double> list;
  knots.getDistinctKnots(list);
  if (!list.isEmpty()) std::sort(list.beginWritable(), list.endWritable());
  double result = kInfinity;
  int32_t i = 0;
  // Each pass removes a knot or moves on, so twice the knots bound it.
  const int32_t passes = 2 * list.length() + 2;
  for (int32_t pass = 0; pass < passes && i < list.length() - 1; ++pass) {
    const double d = list[i + 1] - list[i];
    if (i == 0) result = d;
    if (d < threshold) {
      if (i == 0)
        list.removeAt(1);
      else if (i + 1 == list.length() - 1)
        list.removeAt(i);
      else
        list.removeAt(i + 1);
      continue;
    }
    result = std::min(result, d);
    ++i;
  }
  if (kept) *kept = list;
  return result;
}

// wrUnkSurface

wrUnkSurface::wrUnkSurface(KvGeSurface* faceSurface, KvGeNurbSurface* nurbsForm)
    : wrNurbSurface(nurbsForm), faceSurface(faceSurface) {}

wrUnkSurface::~wrUnkSurface() { delete faceSurface; }

void wrUnkSurface::drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) {
  wrSurfaceImpl::drawIsolineAtV(v, uFrom, uTo, draw);
}

void wrUnkSurface::drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) {
  wrSurfaceImpl::drawIsolineAtU(u, vFrom, vTo, draw);
}

KvGePoint2d& wrUnkSurface::paramOfWithTol(KvGePoint2d& out, const KvGePoint3d& point,
                                          const KvGeTolerance& tolerance) {
  return wrSurfaceImpl::paramOfWithTol(out, point, tolerance);
}

// wrUnkGeSurface

namespace {

// The diagonal of the box around kSideSamples surface points along one parameter line.
double lineExtent(const KvGeSurface& surface, bool alongU, double fixed, double from, double to) {
  KvGePoint3d low, high;
  for (int32_t k = 0; k < kSideSamples; ++k) {
    const double t = from + k * (to - from) / (kSideSamples - 1);
    const KvGePoint3d p = surface.evalPoint(alongU ? KvGePoint2d(t, fixed) : KvGePoint2d(fixed, t));
    if (k == 0) {
      low = high = p;
      continue;
    }
    low = KvGePoint3d(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = KvGePoint3d(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  }
  return low.distanceTo(high);
}

}  // namespace

bool kvgeSurfaceProperties(const KvGeSurface& surface, int32_t* propertiesU, int32_t* propertiesV,
                           const KvGeTolerance& tolerance) {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  if (!u.isBounded() || !v.isBounded()) return false;
  const double bounds[4] = {u.lowerBound, u.upperBound, v.lowerBound, v.upperBound};
  for (double b : bounds)
    if (!std::isfinite(b)) return false;
  const double tol = tolerance.equalPoint;
  // A side collapses when the line along it stays within the tolerance.
  auto collapses = [&](bool fixedU, double at) {
    const double extent = fixedU ? lineExtent(surface, false, at, v.lowerBound, v.upperBound)
                                 : lineExtent(surface, true, at, u.lowerBound, u.upperBound);
    return extent <= tol;
  };
  auto bits = [](bool lower, bool upper) {
    if (lower && upper) return int32_t(KvGe::kPoleAtBoth);
    if (lower) return int32_t(KvGe::kPoleAtMin);
    if (upper) return int32_t(KvGe::kPoleAtMax);
    return int32_t(KvGe::kNoPoles);
  };
  *propertiesU = bits(collapses(true, u.lowerBound), collapses(true, u.upperBound));
  *propertiesV = bits(collapses(false, v.lowerBound), collapses(false, v.upperBound));
  return true;
}

wrUnkGeSurface::wrUnkGeSurface(KvGeSurface* surface) : wrGeSurfaceImpl<KvGeSurface>(surface) {
  // A surface the kit cannot evaluate over its envelope reports no collapsed side.
  try {
    analyseSides();
  } catch (const KvError&) {
    propertiesU = propertiesV = 0;
  }
}

void wrUnkGeSurface::analyseSides() {
  const KvGeSurface* surface = this->surface();
  KvGeParamInterval u, v;
  surface->getEnvelope(u, v);
  if (!u.isBounded() || !v.isBounded()) return;
  // The tolerance follows the surface's size across the middle of each direction.
  const double extentU =
      lineExtent(*surface, true, (v.lowerBound + v.upperBound) / 2, u.lowerBound, u.upperBound);
  const double extentV =
      lineExtent(*surface, false, (u.lowerBound + u.upperBound) / 2, v.lowerBound, v.upperBound);
  const double tol = std::min(extentU, extentV) * 0.0015;
  int32_t pu = 0, pv = 0;
  if (kvgeSurfaceProperties(*surface, &pu, &pv, KvGeTolerance{tol, tol})) {
    propertiesU = pu;
    propertiesV = pv;
  }
}

bool wrUnkGeSurface::isDegenerateSide(uint32_t mask) {
  if (degenerateSides == -1) degenerateSides = sidesOfProperties(propertiesU, propertiesV);
  return (mask & static_cast<uint32_t>(degenerateSides)) != 0;
}

double wrUnkGeSurface::seamJumpU() {
  double u = 0.0, v = 0.0;
  closedSeamJumps(*surface(), &u, &v);
  return u;
}

double wrUnkGeSurface::seamJumpV() {
  double u = 0.0, v = 0.0;
  closedSeamJumps(*surface(), &u, &v);
  return v;
}

int32_t wrUnkGeSurface::isolineCountU(wrRenderSettings settings) {
  const wrIsolineSettings* wire = wrIsolineSettingsOf(*this, settings);
  if (!wire) return 0;
  return wire->explicitCounts ? wrGivenIsolineCount(wire->countU, surface()->isClosedInU())
                              : wire->countU;
}

int32_t wrUnkGeSurface::isolineCountV(wrRenderSettings settings) {
  const wrIsolineSettings* wire = wrIsolineSettingsOf(*this, settings);
  if (!wire) return 0;
  return wire->explicitCounts ? wrGivenIsolineCount(wire->countV, surface()->isClosedInV())
                              : wire->countV;
}

void wrUnkGeSurface::computeMaxSteps(double* stepU, double* stepV) {
  KvGeParamInterval u, v;
  surface()->getEnvelope(u, v);
  *stepU = u.isBounded() ? wrUsableStep(u.upperBound - u.lowerBound) : 0.0;
  *stepV = v.isBounded() ? wrUsableStep(v.upperBound - v.lowerBound) : 0.0;
}
