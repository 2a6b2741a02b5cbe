#include "wrAnalyticSurfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "KvError.h"
#include "KvGeAngle.h"
#include "KvGeExtents2d.h"
#include "KvGeParamInterval.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "wrDrawContext.h"
#include "wrSurfaceRules.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr double kZero = 1e-10;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The largest jump between neighbouring samples of a closed angle that is no seam crossing.
constexpr double kAngleSeamJump = 4.71238898038469;
// The step of a vertex loop whose maximal step is no usable number (0, -infinity or NaN from
// the settings, a tiny value from a hostile surface): the wire mode's step of a closed turn.
constexpr double kFallbackLoopStep = 0.9 * std::numbers::pi / 2.0;
// A vertex loop never holds more interior points than this, whatever step it is handed.
constexpr int32_t kVertexLoopPointCap = 4096;

bool isSet(double value) { return std::fabs(value) > kZero; }

// The angle step of the draw context's maximal angle (degrees), clamped to one turn.
double angleStep(const wrDrawContext& context) {
  if (!isSet(context.maxAngle)) return kInfinity;
  return std::clamp(context.maxAngle / 360.0 * kTurn, 0.0, kTurn);
}

// The angle whose chord on a circle of the radius is the maximal edge length, over sqrt 2.
// The radius counts by its magnitude: a reversed surface carries a negative one.
double chordAngle(const wrDrawContext& context, double radius) {
  if (!isSet(context.maxEdgeLength)) return kInfinity;
  const double h = context.maxEdgeLength * 0.5 / std::fabs(radius);
  if (!(std::fabs(h) <= 1.0)) return kInfinity;
  return 2.0 * std::asin(h) / std::numbers::sqrt2;
}

// The first operand on a tie.
double minKeepFirst(double a, double b) { return b < a ? b : a; }

double angleSeamJump(bool closed) { return closed ? kAngleSeamJump : kInfinity; }

// The along-axis count of the axial kinds: only given counts draw such lines.
int32_t axialCountU(wrSurface& surface, const wrIsolineSettings* wire) {
  if (!wire || !wire->explicitCounts) return 0;
  return wrGivenIsolineCount(wire->countU, surface.geSurface()->isClosedInU());
}

// The count around a turn: the drawing's count as it is, a given one as over an open range.
int32_t turnCountV(wrSurface& surface, const wrIsolineSettings* wire) {
  if (!wire) return 0;
  if (wire->explicitCounts && !surface.geSurface()->isClosedInV()) return wire->countV + 1;
  return wire->countV;
}

KvGePoint3d pointAt(wrSurface& surface, double u, double v) {
  return surface.geSurface()->evalPoint(KvGePoint2d(u, v));
}

KvGePoint3d midpoint(const KvGePoint3d& a, const KvGePoint3d& b) { return a + (b - a) * 0.5; }

void emitPoints(KvGiWorldDraw* draw, const KvGePoint3d* points, int32_t count) {
  draw->anyGeometry().emitPolyline(count, points, nullptr, -1);
}

// Sets the arc through the three points; false, the arc unusable, when they define none.
bool setArcThrough(KvGeCircArc3d& arc, const KvGePoint3d& a, const KvGePoint3d& b,
                   const KvGePoint3d& c) {
  try {
    arc.set(a, b, c);
  } catch (const KvError&) {
    return false;
  }
  return true;
}

// The arc through the three points, or the three points themselves when they are collinear.
void emitArcThrough(KvGeCircArc3d& arc, KvGiWorldDraw* draw, const KvGePoint3d& a,
                    const KvGePoint3d& b, const KvGePoint3d& c) {
  if (!setArcThrough(arc, a, b, c)) {
    const KvGePoint3d points[3] = {a, b, c};
    emitPoints(draw, points, 3);
    return;
  }
  const KvGePoint3d centre = arc.center();
  draw->anyGeometry().emitArc(centre, arc.radius(), arc.normal(), a - centre,
                              arc.endAngle() - arc.startAngle(), 0);
}

void emitStraight(wrSurface& surface, KvGiWorldDraw* draw, const KvGePoint2d& from,
                  const KvGePoint2d& to) {
  const KvGePoint3d points[2] = {pointAt(surface, from.x, from.y), pointAt(surface, to.x, to.y)};
  emitPoints(draw, points, 2);
}

// A constant-u isoline over v of a surface of revolution about the axis: the whole turn is one
// circle about the axis, a part of it the arc through its ends and middle.
void emitTurnIsoline(wrSurface& surface, KvGeCircArc3d& arc, const KvGeVector3d& axis, double u,
                     double vFrom, double vTo, KvGiWorldDraw* draw) {
  if (std::fabs(vFrom + kPi) <= kZero && std::fabs(vTo - kPi) <= kZero) {
    const KvGePoint3d p0 = pointAt(surface, u, 0.0);
    const KvGePoint3d p1 = pointAt(surface, u, kPi);
    draw->anyGeometry().emitCircle(midpoint(p0, p1), p0.distanceTo(p1) / 2.0, axis);
    return;
  }
  emitArcThrough(arc, draw, pointAt(surface, u, vFrom), pointAt(surface, u, (vFrom + vTo) / 2.0),
                 pointAt(surface, u, vTo));
}

// Lines of constant u at whole multiples of the box's width over the count from u = 0, lines of
// constant v at whole fractions of the turn from v = 0.
bool turnGrid(int32_t countU, int32_t countV, const KvGeExtents2d* box, wrGridLines* grid) {
  if (countU != 0 && !box) return true;
  grid->uStart = 0.0;
  grid->vStart = 0.0;
  grid->uStep = countU != 0 ? (box->maxPoint.x - box->minPoint.x) / countU : 0.0;
  grid->vStep = countV != 0 ? kTurn / countV : 0.0;
  return false;
}

// The side mask of an apex at the parameter u: 4 on the lower bound, else 1 on the upper.
int32_t apexSides(const KvGeSurface& surface, const KvGePoint3d& apex) {
  const double u = surface.parameterOf(apex).x;
  KvGeParamInterval uRange, vRange;
  surface.getEnvelope(uRange, vRange);
  if (uRange.boundedBelow && std::fabs(u - uRange.lowerBound) <= kZero) return wrSurface::kLowerU;
  if (uRange.boundedAbove && std::fabs(u - uRange.upperBound) <= kZero) return wrSurface::kUpperU;
  return 0;
}

// The loop a singular point stands for: the whole turn of v at the point's u, from -pi up to pi
// or from pi down to -pi, with points 0.1 step inside both ends, closed by its first point. The
// first interior point is always taken unless testFirst asks to test it like the others. A step
// that is no usable positive number takes the fallback, and the point cap bounds the loop
// whatever the step is.
void appendTurnLoop(KvArray<KvGePoint2d>& out, double u, double step, bool downward,
                    bool testFirst) {
  if (!(std::isfinite(step) && step > kZero)) step = kFallbackLoopStep;
  step = std::max(step, kTurn / kVertexLoopPointCap);
  const double sign = downward ? -1.0 : 1.0;
  const double start = -sign * kPi;
  const double end = sign * kPi;
  const int32_t first = out.length();
  out.append(KvGePoint2d(u, start));
  out.append(KvGePoint2d(u, start + sign * 0.1 * step));
  double v = start + sign * step;
  const double last = end - sign * 0.1 * step;
  auto before = [&](double value) { return downward ? value > last : value < last; };
  if (!testFirst) {
    out.append(KvGePoint2d(u, v));
    v += sign * step;
  }
  for (int32_t n = 0; n < kVertexLoopPointCap + 2 && before(v); ++n) {
    out.append(KvGePoint2d(u, v));
    v += sign * step;
  }
  out.append(KvGePoint2d(u, last));
  out.append(KvGePoint2d(u, end));
  out.append(KvGePoint2d(out[first]));
}

}  // namespace

// wrPlane

double wrPlane::seamJumpU() { return kInfinity; }
double wrPlane::seamJumpV() { return kInfinity; }

int32_t wrPlane::isolineCountU(wrRenderSettings settings) {
  const wrIsolineSettings* wire = wrIsolineSettingsOf(*this, settings);
  return wire && wire->explicitCounts ? wire->countU + 1 : 0;
}

int32_t wrPlane::isolineCountV(wrRenderSettings settings) {
  const wrIsolineSettings* wire = wrIsolineSettingsOf(*this, settings);
  return wire && wire->explicitCounts ? wire->countV + 1 : 0;
}

void wrPlane::drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) {
  emitStraight(*this, draw, KvGePoint2d(uFrom, v), KvGePoint2d(uTo, v));
}

void wrPlane::drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) {
  emitStraight(*this, draw, KvGePoint2d(u, vFrom), KvGePoint2d(u, vTo));
}

void wrPlane::computeMaxSteps(double* stepU, double* stepV) {
  const wrDrawContext* context = drawContext();
  double step = context ? context->maxEdgeLength / std::numbers::sqrt2 : 0.0;
  if (!isSet(step)) step = 0.0;
  *stepU = *stepV = wrUsableStep(step);
}

// The axial kinds share the steps of the cylinder rule: along the axis the edge length over the
// radius, around it the chord angle limited by the maximal angle.

namespace {

void cylinderSteps(const wrDrawContext* context, double radius, double* stepU, double* stepV) {
  if (!context) {
    *stepU = *stepV = 0.0;
    return;
  }
  *stepU = isSet(context->maxEdgeLength)
               ? wrUsableStep(std::fabs(context->maxEdgeLength / radius) / std::numbers::sqrt2)
               : 0.0;
  *stepV = wrUsableStep(minKeepFirst(chordAngle(*context, radius), angleStep(*context)));
}

// c is the cosine of the half angle, which stretches the axial step along the slanted side.
void coneSteps(const wrDrawContext* context, double radius, double c, double* stepU,
               double* stepV) {
  if (!context) {
    *stepU = *stepV = 0.0;
    return;
  }
  const double length = context->maxEdgeLength;
  *stepU = isSet(length) ? wrUsableStep(std::fabs(length / radius / c) / std::numbers::sqrt2) : 0.0;
  double chord = kInfinity;
  const double h = length * 0.5 / radius;
  if (isSet(length) && std::fabs(h) <= 1.0)
    chord = std::fabs(2.0 * std::asin(h)) / std::numbers::sqrt2;
  *stepV = wrUsableStep(minKeepFirst(chord, angleStep(*context)));
}

}  // namespace

// wrCylinder

double wrCylinder::seamJumpU() { return kInfinity; }
double wrCylinder::seamJumpV() { return angleSeamJump(surface()->isClosedInV()); }

int32_t wrCylinder::isolineCountU(wrRenderSettings settings) {
  return axialCountU(*this, wrIsolineSettingsOf(*this, settings));
}

int32_t wrCylinder::isolineCountV(wrRenderSettings settings) {
  return turnCountV(*this, wrIsolineSettingsOf(*this, settings));
}

void wrCylinder::drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) {
  emitStraight(*this, draw, KvGePoint2d(uFrom, v), KvGePoint2d(uTo, v));
}

void wrCylinder::drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) {
  emitTurnIsoline(*this, isolineArc, surface()->axisOfSymmetry(), u, vFrom, vTo, draw);
}

bool wrCylinder::isolineGrid(const KvGeExtents2d* box, wrGridLines* grid,
                             wrRenderSettings settings) {
  return turnGrid(isolineCountU(settings), isolineCountV(settings), box, grid);
}

void wrCylinder::computeMaxSteps(double* stepU, double* stepV) {
  cylinderSteps(drawContext(), surface()->radius(), stepU, stepV);
}

// wrEllipCylinder

double wrEllipCylinder::seamJumpU() { return kInfinity; }
double wrEllipCylinder::seamJumpV() { return angleSeamJump(surface()->isClosedInV()); }

int32_t wrEllipCylinder::isolineCountU(wrRenderSettings settings) {
  return axialCountU(*this, wrIsolineSettingsOf(*this, settings));
}

int32_t wrEllipCylinder::isolineCountV(wrRenderSettings settings) {
  return turnCountV(*this, wrIsolineSettingsOf(*this, settings));
}

void wrEllipCylinder::drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) {
  emitStraight(*this, draw, KvGePoint2d(uFrom, v), KvGePoint2d(uTo, v));
}

bool wrEllipCylinder::isolineGrid(const KvGeExtents2d* box, wrGridLines* grid,
                                  wrRenderSettings settings) {
  return turnGrid(isolineCountU(settings), isolineCountV(settings), box, grid);
}

void wrEllipCylinder::computeMaxSteps(double* stepU, double* stepV) {
  cylinderSteps(drawContext(), surface()->radiusRatio(), stepU, stepV);
}

// wrCone

bool wrCone::isDegenerateSide(uint32_t mask) {
  if (degenerateSides == -1) degenerateSides = apexSides(*surface(), surface()->apex());
  return (mask & static_cast<uint32_t>(degenerateSides)) != 0;
}

double wrCone::seamJumpU() { return kInfinity; }
double wrCone::seamJumpV() { return angleSeamJump(surface()->isClosedInV()); }

int32_t wrCone::isolineCountU(wrRenderSettings settings) {
  return axialCountU(*this, wrIsolineSettingsOf(*this, settings));
}

int32_t wrCone::isolineCountV(wrRenderSettings settings) {
  return turnCountV(*this, wrIsolineSettingsOf(*this, settings));
}

void wrCone::sampleVertexLoop(const KvGePoint3d& point, KvArray<KvGePoint2d>* out,
                              wrRenderSettings settings) {
  if (!out) return;
  const KvGeCone& cone = *surface();
  const double u = cone.parameterOf(point).x;
  const double step = maxStepV(false, settings);
  // The half angle's sign follows whether the axis points from the base to the apex on the
  // side the normal faces.
  double x = cone.halfAngle();
  const KvGeVector3d towardApex = cone.apex() - cone.baseCenter();
  if ((cone.axisOfSymmetry().dotProduct(towardApex) > 0.0) == cone.hasOuterNormal()) x = -x;
  const bool downward = (faceSameSense == 0) != (x < 0.0);
  appendTurnLoop(*out, u, step, downward, true);
}

void wrCone::drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) {
  emitStraight(*this, draw, KvGePoint2d(uFrom, v), KvGePoint2d(uTo, v));
}

void wrCone::drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) {
  emitTurnIsoline(*this, isolineArc, surface()->axisOfSymmetry(), u, vFrom, vTo, draw);
}

KvGePoint2d& wrCone::paramOf(KvGePoint2d& out, const KvGePoint3d& point, double) {
  return paramOfWithTol(out, point, KvGeTolerance{kZero, kZero});
}

bool wrCone::isolineGrid(const KvGeExtents2d* box, wrGridLines* grid, wrRenderSettings settings) {
  return turnGrid(isolineCountU(settings), isolineCountV(settings), box, grid);
}

void wrCone::computeMaxSteps(double* stepU, double* stepV) {
  double c = 0.0, s = 0.0;
  surface()->halfAngleCosSin(c, s);
  coneSteps(drawContext(), surface()->baseRadius(), c, stepU, stepV);
}

// wrEllipCone

bool wrEllipCone::isDegenerateSide(uint32_t mask) {
  if (degenerateSides == -1) {
    KvGePoint3d apex;
    degenerateSides = apexSides(*surface(), surface()->apexPoint(apex));
  }
  return (mask & static_cast<uint32_t>(degenerateSides)) != 0;
}

double wrEllipCone::seamJumpU() { return kInfinity; }
double wrEllipCone::seamJumpV() { return angleSeamJump(surface()->isClosedInV()); }

int32_t wrEllipCone::isolineCountU(wrRenderSettings settings) {
  return axialCountU(*this, wrIsolineSettingsOf(*this, settings));
}

int32_t wrEllipCone::isolineCountV(wrRenderSettings settings) {
  return turnCountV(*this, wrIsolineSettingsOf(*this, settings));
}

void wrEllipCone::sampleVertexLoop(const KvGePoint3d& point, KvArray<KvGePoint2d>* out,
                                   wrRenderSettings settings) {
  if (!out) return;
  const double u = surface()->parameterOf(point).x;
  const double step = maxStepV(false, settings);
  const bool downward = (faceSameSense == 0) != (surface()->halfAngle() < 0.0);
  appendTurnLoop(*out, u, step, downward, false);
}

void wrEllipCone::drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) {
  emitStraight(*this, draw, KvGePoint2d(uFrom, v), KvGePoint2d(uTo, v));
}

bool wrEllipCone::isolineGrid(const KvGeExtents2d* box, wrGridLines* grid,
                              wrRenderSettings settings) {
  return turnGrid(isolineCountU(settings), isolineCountV(settings), box, grid);
}

void wrEllipCone::computeMaxSteps(double* stepU, double* stepV) {
  double c = 0.0, s = 0.0;
  surface()->getHalfAngle(c, s);
  coneSteps(drawContext(), surface()->radiusRatio(), c, stepU, stepV);
}

// wrSphere

bool wrSphere::isDegenerateSide(uint32_t mask) {
  if (degenerateSides == -1) {
    KvGeParamInterval u, v;
    surface()->getEnvelope(u, v);
    degenerateSides = 0;
    if (u.boundedBelow && std::fabs(u.lowerBound + kPi / 2) <= kZero) degenerateSides |= kLowerU;
    if (u.boundedAbove && std::fabs(u.upperBound - kPi / 2) <= kZero) degenerateSides |= kUpperU;
  }
  return (mask & static_cast<uint32_t>(degenerateSides)) != 0;
}

double wrSphere::seamJumpU() { return kInfinity; }
double wrSphere::seamJumpV() { return angleSeamJump(surface()->isClosedInV()); }

int32_t wrSphere::isolineCountU(wrRenderSettings settings) {
  const wrIsolineSettings* wire = wrIsolineSettingsOf(*this, settings);
  if (!wire) return 0;
  if (wire->explicitCounts) return wrGivenIsolineCount(wire->countU, surface()->isClosedInU());
  // The latitudes of the drawing's count: about half of it, fewer for many; unsigned as the
  // count is.
  const uint32_t n = static_cast<uint32_t>(wire->countV);
  return static_cast<int32_t>(n / 2 - n / 10 + 1);
}

int32_t wrSphere::isolineCountV(wrRenderSettings settings) {
  return turnCountV(*this, wrIsolineSettingsOf(*this, settings));
}

void wrSphere::drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) {
  emitArcThrough(isolineArc, draw, pointAt(*this, uFrom, v), pointAt(*this, (uFrom + uTo) / 2.0, v),
                 pointAt(*this, uTo, v));
}

void wrSphere::drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) {
  if (vTo - vFrom >= 6.283185307079586) {
    const KvGePoint3d p0 = pointAt(*this, u, 0.0);
    const KvGePoint3d p1 = pointAt(*this, u, kPi / 2);
    const KvGePoint3d p2 = pointAt(*this, u, kPi);
    // A latitude at a pole is a point: nothing to draw.
    if (p0.distanceTo(p2) / 2.0 > kZero) draw->anyGeometry().emitCircleThroughPoints(p0, p1, p2);
    return;
  }
  emitArcThrough(isolineArc, draw, pointAt(*this, u, vFrom), pointAt(*this, u, (vFrom + vTo) / 2.0),
                 pointAt(*this, u, vTo));
}

bool wrSphere::isolineGrid(const KvGeExtents2d*, wrGridLines* grid, wrRenderSettings settings) {
  const int32_t nU = isolineCountU(settings);
  const int32_t nV = isolineCountV(settings);
  // Latitudes strictly between the poles, longitudes at whole fractions of the turn from -pi.
  grid->uStart = nU != 0 ? -kPi / 2 : 0.0;
  grid->uStep = nU != 0 ? kPi / (double(nU) + 1.0) : 0.0;
  grid->vStart = nV != 0 ? -kPi : 0.0;
  grid->vStep = nV != 0 ? kTurn / nV : 0.0;
  return false;
}

void wrSphere::computeMaxSteps(double* stepU, double* stepV) {
  const wrDrawContext* context = drawContext();
  if (!context) {
    *stepU = *stepV = 0.0;
    return;
  }
  *stepU = *stepV =
      wrUsableStep(minKeepFirst(chordAngle(*context, surface()->radius()), angleStep(*context)));
}

// wrTorus

bool wrTorus::isDegenerateSide(uint32_t mask) {
  if (degenerateSides != -1) return (mask & static_cast<uint32_t>(degenerateSides)) != 0;
  const KvGeTorus& torus = *surface();
  double a = 0.0, b = 0.0;
  torus.getAnglesInU(a, b);
  int32_t sides = 0;
  if (torus.isTubeTouchingAxis()) {
    // The tube touches the axis at u = +-pi, whichever representative the range holds.
    a = kvgeShiftIntoPeriod(-kPi, kPi, a, kTurn);
    b = kvgeShiftIntoPeriod(-kPi, kPi, b, kTurn);
    auto atPi = [](double x) { return std::fabs(x + kPi) <= kZero || std::fabs(x - kPi) <= kZero; };
    if (atPi(a)) sides |= kLowerU;
    if (atPi(b)) sides |= kUpperU;
  } else if (torus.isSpindleOuter() || torus.isSpindleInner()) {
    const double major = torus.majorRadius();
    const double minor = torus.minorRadius();
    double lo = 0.0, hi = 0.0;
    if (torus.isSpindleOuter()) {
      const double t = std::acos(std::fabs(major) / minor);
      lo = minor < 0.0 ? -t : t - kPi;
      hi = minor < 0.0 ? t : kPi - t;
    } else {
      const double t = std::acos(std::fabs(major / minor));
      lo = -t;
      hi = t;
    }
    if (std::fabs(a - lo) <= kZero) sides |= kLowerU;
    if (std::fabs(b - hi) <= kZero) sides |= kUpperU;
  }
  degenerateSides = sides;
  return (mask & static_cast<uint32_t>(degenerateSides)) != 0;
}

double wrTorus::seamJumpU() { return angleSeamJump(surface()->isClosedInU()); }
double wrTorus::seamJumpV() { return angleSeamJump(surface()->isClosedInV()); }

int32_t wrTorus::isolineCountU(wrRenderSettings settings) {
  const wrIsolineSettings* wire = wrIsolineSettingsOf(*this, settings);
  if (!wire) return 0;
  if (wire->explicitCounts) return wrGivenIsolineCount(wire->countU, surface()->isClosedInU());
  return wire->countV;
}

int32_t wrTorus::isolineCountV(wrRenderSettings settings) {
  return turnCountV(*this, wrIsolineSettingsOf(*this, settings));
}

void wrTorus::sampleVertexLoop(const KvGePoint3d& point, KvArray<KvGePoint2d>* out,
                               wrRenderSettings settings) {
  if (!out) return;
  const double u = surface()->parameterOf(point).x;
  const double step = maxStepV(false, settings);
  appendTurnLoop(*out, u, step, surface()->hasReversedV(), false);
}

void wrTorus::drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) {
  if (std::fabs(uFrom + kPi) <= kZero && std::fabs(uTo - kPi) <= kZero) {
    // The whole tube circle never collapses: drawn without the three-point test.
    draw->anyGeometry().emitCircleThroughPoints(pointAt(*this, 0.0, v), pointAt(*this, kPi, v),
                                                pointAt(*this, -kPi / 2, v));
    return;
  }
  emitArcThrough(isolineArc, draw, pointAt(*this, uFrom, v), pointAt(*this, (uFrom + uTo) / 2.0, v),
                 pointAt(*this, uTo, v));
}

void wrTorus::drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) {
  if (!(std::fabs(vFrom - vTo) > 1e-6)) return;
  if (std::fabs(vFrom + kPi) <= kZero && std::fabs(vTo - kPi) <= kZero) {
    const KvGePoint3d p0 = pointAt(*this, u, 0.0);
    const KvGePoint3d p1 = pointAt(*this, u, kPi);
    const KvGePoint3d p2 = pointAt(*this, u, -kPi / 2);
    // Where the tube meets the axis the circle about it is a point.
    if (setArcThrough(isolineArc, p0, p1, p2)) {
      draw->anyGeometry().emitCircleThroughPoints(p0, p1, p2);
    } else {
      const KvGePoint3d points[3] = {p0, p1, p2};
      emitPoints(draw, points, 3);
    }
    return;
  }
  emitArcThrough(isolineArc, draw, pointAt(*this, u, vFrom), pointAt(*this, u, (vFrom + vTo) / 2.0),
                 pointAt(*this, u, vTo));
}

KvGePoint2d& wrTorus::paramOf(KvGePoint2d& out, const KvGePoint3d& point, double) {
  return paramOfWithTol(out, point, KvGeTolerance{0.0, 0.0});
}

bool wrTorus::isolineGrid(const KvGeExtents2d*, wrGridLines* grid, wrRenderSettings settings) {
  const int32_t nU = isolineCountU(settings);
  const int32_t nV = isolineCountV(settings);
  grid->uStart = 0.0;
  grid->vStart = 0.0;
  grid->uStep = nU != 0 ? kTurn / nU : 0.0;
  grid->vStep = nV != 0 ? kTurn / nV : 0.0;
  return false;
}

void wrTorus::computeMaxSteps(double* stepU, double* stepV) {
  const wrDrawContext* context = drawContext();
  if (!context) {
    *stepU = *stepV = 0.0;
    return;
  }
  // The tube and the outer circle by their magnitudes: a reversed torus reports a negative
  // minor radius, which would give a negative step and a step from R minus the tube.
  const double tube = std::fabs(surface()->minorRadius());
  const double outer = std::fabs(surface()->majorRadius()) + tube;
  *stepU = wrUsableStep(minKeepFirst(chordAngle(*context, tube), angleStep(*context)));
  *stepV = wrUsableStep(minKeepFirst(chordAngle(*context, outer), angleStep(*context)));
}
