#include <cmath>
#include <memory>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeMatrix2d.h"
#include "KvGeParamOf.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvMdGraphCheckHelpers.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdTopology.h"

using namespace kvmdgraphcheck;

namespace {

// Sample k of the count + 1 evenly spaced parameters of range, both ends included. A count of 0
// would divide 0 by 0: the range is then sampled once, at its lower bound.
double sampleParameter(const double range[2], int32_t k, int32_t count) {
  if (count == 0) return range[0];
  const double f = double(k) / double(count);
  return (1.0 - f) * range[0] + f * range[1];
}

const char* endName(int32_t end) { return end == 0 ? "start" : "end"; }

}  // namespace

int32_t KvMdIntersectionGraphValidator::sampleCount() const {
  return options_.samplesPerCurve > kMaxSamplesPerCurve ? kMaxSamplesPerCurve
                                                        : options_.samplesPerCurve;
}

void KvMdIntersectionGraphValidator::checkDeviations() {
  const KvGeTolerance& tol = options_.tol3d;
  const double tolPt = tol.equalPoint;
  const int32_t samples = sampleCount();

  // Points against their generators. A missing generator is the header check's finding.
  for (int32_t i = 0; i < graph_->pointElementCount(); ++i) {
    KvMdIntersectionPoint* point = graph_->pointElement(i);
    for (int32_t side = 0; side < 2; ++side) {
      const KvMdTopology* generator = point->generatorOf(side);
      if (!generator) continue;
      const double d = point->position.distanceTo(generator->closestPointTo(point->position, tol));
      if (d > tolPt)
        report({point}, "%c%d: deviation in 3d from %c%d is %0.5g > %0.5g", point->kind(),
               point->elemId, letterOf(generator), numberOf(generator), d, tolPt);
    }
  }

  // Curves against their generators, sampled along their range.
  for (int32_t i = 0; i < graph_->curveElementCount(); ++i) {
    KvMdIntersectionCurve* curve = graph_->curveElement(i);
    const KvGeCurve3d* geometry = curve->curve3d;
    if (!geometry) continue;
    if (!options_.checkEdgeEdgeIntersectionCurves && curve->kind() == 'c' &&
        curve->typeLetterOf(0) == 'E' && curve->typeLetterOf(1) == 'E')
      continue;
    for (int32_t side = 0; side < 2; ++side) {
      const KvMdTopology* generator = curve->generatorOf(side);
      if (!generator) continue;
      double worst = -1e100, worstAt = 0.0;
      KvGePoint3d worstPoint;
      for (int32_t k = 0; k <= samples; ++k) {
        const double t = sampleParameter(curve->range, k, samples);
        const KvGePoint3d p = geometry->evalPoint(t);
        const double d = p.distanceTo(generator->closestPointTo(p, tol));
        if (d > worst) {
          worst = d;
          worstAt = t;
          worstPoint = p;
        }
      }
      if (worst > tolPt)
        report(
            {curve},
            "%c%d: deviation in 3d from %c%d is %0.5g > %0.5g (achieved at %0.5g: [%0.3lf %0.3lf "
            "%0.3lf])",
            curve->kind(), curve->elemId, letterOf(generator), numberOf(generator), worst, tolPt,
            worstAt, worstPoint.x, worstPoint.y, worstPoint.z);
    }
  }

  // Curve ends against their end points.
  for (int32_t i = 0; i < graph_->curveElementCount(); ++i) {
    KvMdIntersectionCurve* curve = graph_->curveElement(i);
    if (!curve->curve3d) continue;
    for (int32_t end = 0; end < 2; ++end) {
      KvMdIntersectionPoint* point = curve->endpoints[end];
      if (!point) continue;
      const int32_t bound = end ^ int32_t(curve->reversed);
      const double d = point->position.distanceTo(curve->curve3d->evalPoint(curve->range[bound]));
      if (d > tolPt)
        report({curve, point}, "%spoint p%d of curve c%d is not incident: %0.5g > %0.5g",
               endName(end), point->elemId, curve->elemId, d, tolPt);
    }
  }

  // Point representations against the point.
  for (int32_t i = 0; i < graph_->pointElementCount(); ++i) {
    KvMdIntersectionPoint* point = graph_->pointElement(i);
    if (!options_.checkEdgeIntersectionPoints && point->typeLetterOf(0) == 'E') continue;
    for (int32_t side = 0; side < 2; ++side)
      for (const KvMdPointParamRep& record : point->params(side)) {
        const KvMdTopology* base = record.base;
        KvGePoint3d x = point->position;
        // Parameters that are not finite are the structure check's finding; they would give no
        // distance to compare.
        if (const KvMdEdge* edge = asEdge(base)) {
          if (!edge->curve3d || !std::isfinite(record.params[0])) continue;
          x = edge->curve3d->evalPoint(record.params[0]);
        } else if (const KvMdFace* face = asFace(base)) {
          if (!face->surface || !std::isfinite(record.params[0]) ||
              !std::isfinite(record.params[1]))
            continue;
          x = face->surface->evalPoint(KvGePoint2d(record.params[0], record.params[1]));
        }
        const double d = point->position.distanceTo(x);
        if (d > tolPt)
          report({point}, "%c%d: deviation of parametric representation on %c%d is %0.5g > %0.5g",
                 point->kind(), point->elemId, letterOf(base), numberOf(base), d, tolPt);
      }
  }

  // Curve representations against the curve: their ends, then samples along them.
  for (int32_t i = 0; i < graph_->curveElementCount(); ++i) {
    KvMdIntersectionCurve* curve = graph_->curveElement(i);
    const KvGeCurve3d* geometry = curve->curve3d;
    if (!geometry) continue;
    const KvGeParamInterval interval = kvgeIntervalFromBounds(curve->range);
    KvGeParamOfOptions within;
    within.range = &interval;
    for (int32_t side = 0; side < 2; ++side)
      for (const KvMdCurveParamRep& record : curve->params(side)) {
        const KvMdTopology* base = record.base;
        bool compare = true;
        const KvGeCurve3d* image = nullptr;
        std::unique_ptr<KvGeEntity2d> displaced;
        std::unique_ptr<KvGeSurfaceCurve2dTo3d> onSurface;
        if (const KvMdEdge* edge = asEdge(base)) {
          image = edge->curve3d;
          compare = options_.checkIntersectionCurveRepresentationsIn3d;
        } else if (const KvMdFace* face = asFace(base)) {
          // Without a parameter-space curve there is nothing to map onto the surface; the
          // structure check reports it.
          if (!record.curve2d || !face->surface) continue;
          if (curve->typeLetterOf(side) == 'E')
            compare = options_.checkIntersectionCurveRepresentationsIn3d;
          const KvGeEntity2d* uv = record.curve2d;
          const KvGeVector2d shift = KvMdIntersectionGraph::displacementVector(record);
          if (shift.x != 0.0 || shift.y != 0.0) {
            displaced = record.curve2d->copy();
            displaced->transformBy(KvGeMatrix2d::translationMatrix(shift));
            uv = displaced.get();
          }
          // Both referred: the copy and the face's surface outlive the image, and neither is
          // changed through it.
          onSurface = std::make_unique<KvGeSurfaceCurve2dTo3d>(
              const_cast<KvGeEntity2d*>(uv), face->surface,
              KvGeSurfaceCurve2dTo3d::kReferCurve | KvGeSurfaceCurve2dTo3d::kReferSurface);
          image = onSurface.get();
        } else {
          continue;
        }
        if (!compare || !image) continue;
        const bool reversed = record.reversed != curve->reversed;
        for (int32_t end = 0; end < 2; ++end) {
          const KvGePoint3d p1 = image->evalPoint(record.range[end]);
          const KvGePoint3d p2 = geometry->evalPoint(curve->range[end ^ int32_t(reversed)]);
          const double d = p1.distanceTo(p2);
          // Written so that a distance that is not a number is a deviation.
          if (!(d <= tolPt))
            report({curve},
                   "%c%d: %spoint of parametric representation on %c%d deviates by %0.5g > %0.5g",
                   curve->kind(), curve->elemId, endName(end), letterOf(base), numberOf(base), d,
                   tolPt);
        }
        double worst = -1.0, worstAt = 0.0;
        KvGePoint3d worstPoint;
        for (int32_t k = 0; k <= samples; ++k) {
          const double t = sampleParameter(record.range, k, samples);
          const KvGePoint3d p = image->evalPoint(t);
          const double s = kvgeCurveParamOf(*geometry, p, tol, &within);
          const double d = p.distanceTo(geometry->evalPoint(s));
          if (d > worst) {
            worst = d;
            worstAt = t;
            worstPoint = p;
          }
        }
        if (worst > tolPt)
          report({curve},
                 "%c%d: deviation of parametric representation on %c%d is %0.5g > %0.5g (achieved "
                 "at %0.5g: [%0.3lf %0.3lf %0.3lf])",
                 curve->kind(), curve->elemId, letterOf(base), numberOf(base), worst, tolPt,
                 worstAt, worstPoint.x, worstPoint.y, worstPoint.z);
      }
  }
}
