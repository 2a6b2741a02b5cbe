#include "wrSurface.h"

#include <cmath>
#include <limits>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeExtents2d.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "wrDrawContext.h"
#include "wrParamDomain.h"

namespace {

constexpr double kZero = 1e-10;
constexpr int kIsolinePoints = 16;

double snapToBounds(double value, const KvGeParamInterval& range) {
  if (range.boundedBelow && std::fabs(value - range.lowerBound) <= kZero) return range.lowerBound;
  if (range.boundedAbove && std::fabs(value - range.upperBound) <= kZero) return range.upperBound;
  return value;
}

// The grid step dividing the slightly widened width into whole cells, none wider than the
// maximal step by more than 1e-8. A step that is no positive number divides nothing.
double gridStep(double maxStep, double width) {
  double d = maxStep;
  if (!std::isfinite(d) || d <= kZero) d = width;
  const double cells = std::trunc(width / d);
  if (cells != 0.0 && std::isfinite(cells)) {
    const double widened = width + 2e-9;
    double n = cells;
    if (d < widened / n && std::fabs(widened / n - d) > 1e-8) n += 1.0;
    d = widened / n;
  }
  return d;
}

double rangeLength(const KvGeParamInterval& range) {
  return range.isBounded() ? range.upperBound - range.lowerBound : -1.0;
}

}  // namespace

bool wrSurface::exactParamsFlag() const {
  if (!settings) return false;
  return wireMode ? wireSettings()->exactParams != 0 : drawContext()->exactParams != 0;
}

void wrSurfaceImpl::ensureSteps() {
  if (cachedStepU != -1.0) return;
  if (wireMode)
    computeWireSteps(&cachedStepU, &cachedStepV);
  else
    computeMaxSteps(&cachedStepU, &cachedStepV);
}

double wrSurfaceImpl::maxStepU(bool shrink, wrRenderSettings) {
  ensureSteps();
  double r = cachedStepU;
  if (r != 0.0 && shrink) {
    r *= 0.9;
    if (r > 1e-9) r -= 1e-9;
  }
  return r;
}

double wrSurfaceImpl::maxStepV(bool shrink, wrRenderSettings) {
  ensureSteps();
  double r = cachedStepV;
  if (r != 0.0 && shrink) {
    r *= 0.9;
    if (r > 1e-9) r -= 1e-9;
  }
  return r;
}

void wrSurfaceImpl::computeWireSteps(double* stepU, double* stepV) {
  const KvGeSurface* surface = geSurface();
  KvGeParamInterval u, v;
  surface->getEnvelope(u, v);
  const bool closedU = surface->isClosedInU();
  const bool closedV = surface->isClosedInV();
  const double lenU = rangeLength(u);
  const double lenV = rangeLength(v);
  const wrIsolineSettings* wire = wireSettings();
  const bool given = wire && wire->explicitCounts;
  const double unlimited = -std::numeric_limits<double>::infinity();
  // A given count of 0 draws no isolines that way: no limit rather than a division by zero.
  auto openStep = [&](double length, int32_t count) {
    if (!given) return unlimited;
    return count != 0 ? length / count : 0.0;
  };
  *stepU = closedU ? 0.9 * (lenU - seamJumpU()) : openStep(lenU, isolineCountU(settings));
  *stepV = closedV ? 0.9 * (lenV - seamJumpV()) : openStep(lenV, isolineCountV(settings));
}

bool wrSurfaceImpl::subdivisionGrid(const KvGeExtents2d* box, wrGridLines* grid,
                                    wrRenderSettings settings) {
  if (!box) return true;
  grid->uStart = box->minPoint.x - 1e-9;
  grid->vStart = box->minPoint.y - 1e-9;
  grid->uStep = gridStep(maxStepU(false, settings), box->maxPoint.x - box->minPoint.x);
  grid->vStep = gridStep(maxStepV(false, settings), box->maxPoint.y - box->minPoint.y);
  return false;
}

bool wrSurfaceImpl::isolineGrid(const KvGeExtents2d* box, wrGridLines* grid,
                                wrRenderSettings settings) {
  const int32_t a = isolineCountU(settings);
  const int32_t b = isolineCountV(settings);
  if (!box) {
    if (a != 0 || b != 0) return true;
    *grid = wrGridLines();
    return false;
  }
  *grid = wrGridLines();
  if (a != 0) {
    grid->uStart = box->minPoint.x;
    grid->uStep = (box->maxPoint.x - box->minPoint.x) / a;
  }
  if (b != 0) {
    grid->vStart = box->minPoint.y;
    grid->vStep = (box->maxPoint.y - box->minPoint.y) / b;
  }
  return false;
}

void wrSurfaceImpl::drawIsoline(bool constantV, double fixed, double from, double to,
                                KvGiWorldDraw* draw) {
  KvArray<KvGePoint3d> points;
  try {
    points.reserve(kIsolinePoints);
  } catch (const std::bad_alloc&) {
    throw KvError(eOutOfMemory);
  }
  const double step = (to - from) / (kIsolinePoints - 1);
  const KvGeSurface* surface = geSurface();
  for (int k = 0; k < kIsolinePoints; ++k) {
    const double running = from + k * step;
    points.pushBack(
        surface->evalPoint(constantV ? KvGePoint2d(running, fixed) : KvGePoint2d(fixed, running)));
  }
  draw->anyGeometry().emitPolyline(kIsolinePoints, points.data(), nullptr, -1);
}

void wrSurfaceImpl::drawIsolineAtV(double v, double uFrom, double uTo, KvGiWorldDraw* draw) {
  drawIsoline(true, v, uFrom, uTo, draw);
}

void wrSurfaceImpl::drawIsolineAtU(double u, double vFrom, double vTo, KvGiWorldDraw* draw) {
  drawIsoline(false, u, vFrom, vTo, draw);
}

KvGePoint2d& wrSurfaceImpl::paramOf(KvGePoint2d& out, const KvGePoint3d& point, double tolerance) {
  double t = 1e-8;
  if (loopTolerance != 0.0)
    t = -loopTolerance;
  else if (tolerance > 0.0)
    t = -tolerance;
  return paramOfWithTol(out, point, KvGeTolerance{t, t});
}

KvGePoint2d& wrSurfaceImpl::paramOfWithTol(KvGePoint2d& out, const KvGePoint3d& point,
                                           const KvGeTolerance& tolerance) {
  out = geSurface()->parameterOf(point, tolerance);
  return out;
}

KvGePoint2d& wrSurfaceImpl::edgePointParam(KvGePoint2d& out, const KvGeCurve2d* parameterCurve,
                                           double t, const KvGePoint3d& point, double tolerance) {
  if (parameterCurve)
    out = parameterCurve->evalPoint(t);
  else
    paramOf(out, point, tolerance);
  if (!parameterCurve || out.x == -std::numeric_limits<double>::infinity()) return out;
  const KvGeSurface* surface = geSurface();
  KvGeParamInterval u, v;
  surface->getEnvelope(u, v);
  out.x = snapToBounds(out.x, u);
  out.y = snapToBounds(out.y, v);
  if (surface->isClosedInU() && u.isBounded())
    out.x = wrWrapIntoRange(out.x, u.lowerBound, u.upperBound, wrRangePeriod(u));
  if (surface->isClosedInV() && v.isBounded())
    out.y = wrWrapIntoRange(out.y, v.lowerBound, v.upperBound, wrRangePeriod(v));
  return out;
}
