// A spline turned into a polyline: points sampled along the curve, as fine as the precision
// asks, with the fit points kept where they lie.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb3dPolyline.h"
#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbSplineImpl.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePoint2d.h"
#include "KvGeTolerance.h"

namespace {

constexpr int32_t kFinestPrecision = 99;

// The curve's measures that every sampling at some precision shares.
struct SplineSampling {
  const KvGeNurbCurve3d& curve;
  double start;
  double end;
  double length;
  double curvature;  // the largest length of the second derivative over uniform samples
  int32_t spans;     // control points less 2

  // Chords within 1 / (k (precision + 1)^2) of the curve, where k is the curvature bound but
  // at most 10000 over the length; a straight curve has no bound and takes uniform samples.
  bool byDeviation(int32_t precision, KvArray<KvGePoint3d>& points, KvArray<double>& params) const {
    const double bound = std::min(curvature, length > 0.0 ? 10000.0 / length : curvature);
    const double denominator = bound * double(precision + 1) * double(precision + 1);
    points.clear();
    params.clear();
    if (!(denominator > 0.0) || !std::isfinite(denominator)) return false;
    curve.getSamplePoints(start, end, 1.0 / denominator, points, &params);
    return true;
  }
  int32_t uniformCount(int32_t precision) const { return spans * ((precision + 2) / 2); }

  void sample(int32_t precision, KvArray<KvGePoint3d>& points, KvArray<double>& params) const {
    byDeviation(precision, points, params);
    const int32_t uniform = uniformCount(precision);
    if (points.length() < uniform) {
      points.clear();
      params.clear();
      curve.getSamplePoints(uniform, points, &params);
    }
  }

  // -1 when the sampling at the precision stays within the limit; else the finest precision
  // found by halving 0 to 99 whose sampling stays below it.
  int32_t precisionWithin(int32_t samples, uint32_t limit) const {
    if (uint32_t(samples) <= limit) return -1;
    int32_t low = 0, high = kFinestPrecision;
    KvArray<KvGePoint3d> points;
    KvArray<double> params;
    // Each turn halves high - low, so at most seven turns run.
    while (low <= high && high - low != 1) {
      const int32_t mid = (low + high) / 2;
      byDeviation(mid, points, params);
      const bool tooMany =
          uint32_t(points.length()) >= limit || int64_t((mid + 2) / 2) * spans >= int64_t(limit);
      if (tooMany) {
        high = mid;
      } else {
        low = mid;
      }
    }
    return low;
  }
};

// The angle from a to b about the Z axis, in (-pi, pi].
double turnAboutZ(const KvGeVector3d& a, const KvGeVector3d& b) {
  return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
}

}  // namespace

KvResult KvDbSpline::toPolyline(KvSmartPtr<KvDbEntity>& polyline, bool arcsAllowed,
                                bool lightweight, int32_t precision, int32_t* outputPrecision,
                                uint32_t vertexLimit) const {
  requireOpenForRead();
  if (precision < 0) {
    // The finest precision within the limit does not depend on the kind of result, so the trial
    // asks this spline itself rather than through the host's settings. A limit that even the
    // coarsest sampling passes reports 0, which is then the precision nearest to it.
    KvSmartPtr<KvDbEntity> trial;
    int32_t found = -1;
    toPolyline(trial, arcsAllowed, true, kFinestPrecision, &found, vertexLimit);
    precision = found >= 0 ? found : kFinestPrecision;
  }
  precision = std::min(precision, kFinestPrecision);
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  const int32_t controlPoints = impl->numControlPoints();
  if (controlPoints < 3) return eNotImplementedYet;
  const int32_t spans = controlPoints - 2;
  if (uint32_t(spans) > vertexLimit) return eInvalidInput;

  const bool closed = impl->endsCoincide();
  std::unique_ptr<KvGeNurbCurve3d> copy;
  const KvResult made = toGeCurve(copy);
  if (made != eOk) return made;
  if (!copy) return eDegenerateGeometry;
  SplineSampling sampling{
      *copy, copy->startParam(), copy->endParam(), copy->length(KvGeTolerance{1e-10, 1e-10}), 0.0,
      spans};

  KvArray<KvGePoint3d> points;
  KvArray<double> params;
  copy->getSamplePoints(closed ? 20 * spans - 1 : 20 * spans, points, &params);
  for (int32_t i = 0; i < params.length(); ++i) {
    const KvArray<KvGeVector3d> d = copy->evaluate(params[i], 2);
    if (d.length() > 2) sampling.curvature = std::max(sampling.curvature, d[2].length());
  }
  sampling.sample(precision, points, params);
  const int32_t samples = points.length();

  // Interior fit points replace the sample nearest them in parameter.
  const int32_t fitPoints = impl->numFitPoints();
  if (fitPoints > 1) {
    for (int32_t i = 1; i + 1 < fitPoints; ++i) {
      KvGePoint3d fit;
      if (!impl->getFitPointAt(i, fit)) continue;
      const double at = copy->parameterOf(fit);
      int32_t after = 0;
      while (after < samples && params[after] < at)
        ++after;
      int32_t nearest = std::min(after, samples - 1);
      if (after > 0 && (after == samples || at - params[after - 1] < params[after] - at))
        nearest = after - 1;
      if (nearest >= 0) points.writableData()[nearest] = fit;
    }
  }

  bool flat = true;
  for (int32_t i = 1; i < controlPoints && flat; ++i)
    flat = std::fabs(impl->controlPointAt(i).z) <= 1e-10;
  if (!flat) {
    KvGeCurve3dList segments;
    for (int32_t i = 1; i < samples; ++i)
      segments.push_back(std::make_shared<KvGeLineSeg3d>(points[i - 1], points[i]));
    const KvSmartPtr<KvDb3dPolyline> result = KvDb3dPolyline::createInstance();
    const KvResult set =
        result->fromGeCurve(KvGeCompositeCurve3d(segments), nullptr, kvgeDefaultTolerance);
    if (set != eOk) return set;
    polyline = KvSmartPtr<KvDbEntity>(result.get());
  } else {
    const KvSmartPtr<KvDbPolyline> result = KvDbPolyline::createInstance();
    // A closed polyline does not repeat its first vertex: the closing segment stands for the
    // last chord, whose bulge the vertex before it carries.
    const bool repeatsStart = closed && samples > 1 && points[0].isEqualTo(points[samples - 1]);
    const int32_t vertices = repeatsStart ? samples - 1 : samples;
    for (int32_t i = 0; i < vertices; ++i) {
      double bulge = 0.0;
      if (arcsAllowed && i + 1 < samples) {
        const KvArray<KvGeVector3d> from = copy->evaluate(params[i], 1);
        const KvArray<KvGeVector3d> to = copy->evaluate(params[i + 1], 1);
        if (from.length() > 1 && to.length() > 1)
          bulge = std::tan(turnAboutZ(from[1], to[1]) / 4.0);
      }
      result->insertVertex(uint32_t(i), KvGePoint2d(points[i].x, points[i].y), bulge, -1.0, -1.0);
    }
    result->putElevation(0.0);
    result->putClosed(closed);
    if (lightweight) {
      polyline = KvSmartPtr<KvDbEntity>(result.get());
    } else {
      const KvSmartPtr<KvDb2dPolyline> twin = KvDb2dPolyline::createInstance();
      const KvResult converted = result->convertToPolyline2d(twin.get(), false);
      if (converted != eOk) return converted;
      polyline = KvSmartPtr<KvDbEntity>(twin.get());
    }
  }
  if (outputPrecision) *outputPrecision = sampling.precisionWithin(samples, vertexLimit);
  return eOk;
}

KvResult KvDbSpline::toPolylineWithDefaults(KvSmartPtr<KvDbEntity>& polyline, int32_t precision,
                                            int32_t* outputPrecision, uint32_t vertexLimit) const {
  requireOpenForRead();
  KvDbDatabase* database = KvDbSplineImpl::of(this)->database_;
  if (!database) return eNoDatabase;
  const KvDbHostAppServices* host = database->hostServices();
  // Without host services the settings keep their defaults: no arcs, lightweight polylines.
  const bool arcs = host && host->fetchPLINECONVERTMODE() != 0;
  const bool lightweight = !host || host->fetchPLINETYPE() != 0;
  return toPolyline(polyline, arcs, lightweight, precision, outputPrecision, vertexLimit);
}
