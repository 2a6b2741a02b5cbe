#include "KvMdIntersectionGraphValidator.h"

#include <limits>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGeParamOf.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesCommonPoint.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdTopology.h"

namespace {

// One seed of the common-point search: parameters on the side-0 face and on the side-1 face,
// and the surface point the seed was made from.
struct KvMdInnerParamPair {
  KvGePoint2d uvA;
  KvGePoint2d uvB;
  KvGePoint3d point;
};

struct FaceSamples {
  KvArray<KvGePoint2d> uv;
  KvArray<KvGePoint3d> points;
};

// The inner nodes of a 5 x 5 subdivision of the face's parameter box, then one inner point.
FaceSamples sampleFace(KvMdFace& face) {
  FaceSamples samples;
  KvGeExtents2d box = KvMdFaceRegionAssembler(&face).computeBox();
  // A face without loops covers its surface's whole envelope, which no loop's box shows (a
  // whole sphere would give no sample at all): its face box spans that envelope.
  if (face.loops.isEmpty()) {
    const KvGeUvBox& whole = face.getUvBox();
    if (whole.isBounded())
      box = KvGeExtents2d(KvGePoint2d(whole.u.lowerBound, whole.v.lowerBound),
                          KvGePoint2d(whole.u.upperBound, whole.v.upperBound));
  }
  const double du = std::fabs(box.maxPoint.x - box.minPoint.x) / 5;
  const double dv = std::fabs(box.maxPoint.y - box.minPoint.y) / 5;
  for (int32_t i = 1; i <= 4; ++i)
    for (int32_t j = 1; j <= 4; ++j) {
      const KvGePoint2d uv(box.minPoint.x + i * du, box.minPoint.y + j * dv);
      samples.uv.pushBack(uv);
      samples.points.pushBack(face.surface->evalPoint(uv));
    }
  KvGePoint2d inner(0, 0);
  if (!face.generateInnerUvPoint(inner))
    throw KvError(eGeneralModelingFailure, "Inner params generation failed");
  samples.uv.pushBack(inner);
  samples.points.pushBack(face.surface->evalPoint(inner));
  return samples;
}

// Every sample of one face paired with the nearest sample of the other (the first of equal
// distances): the seeds of a's samples first, then those of b's.
KvArray<KvMdInnerParamPair> kvmdGenerateInnerParams(KvMdFace& a, KvMdFace& b) {
  const FaceSamples samples[2] = {sampleFace(a), sampleFace(b)};
  KvArray<KvMdInnerParamPair> seeds;
  for (int32_t k = 0; k < 2; ++k) {
    const FaceSamples& own = samples[k];
    const FaceSamples& other = samples[1 - k];
    for (int32_t i = 0; i < own.points.length(); ++i) {
      double best = std::numeric_limits<double>::infinity();
      int32_t nearest = 0;
      for (int32_t j = 0; j < other.points.length(); ++j) {
        const double d = own.points[i].distanceTo(other.points[j]);
        if (d < best) {
          best = d;
          nearest = j;
        }
      }
      KvMdInnerParamPair seed;
      seed.uvA = k == 0 ? own.uv[i] : other.uv[nearest];
      seed.uvB = k == 0 ? other.uv[nearest] : own.uv[i];
      seed.point = own.points[i];
      seeds.pushBack(seed);
    }
  }
  return seeds;
}

bool kvmdIsCoveredByIntersection(const KvMdIntersectionGraph& graph, const KvGePoint3d& x,
                                 const KvMdFace* a, const KvMdFace* b, const KvGeTolerance& tol) {
  for (const KvMdIntersectionElement* element : graph.intersectionsFor(a, b, false)) {
    switch (element->kind()) {
      case 'p':
        if (!(static_cast<const KvMdIntersectionPoint*>(element)->position.distanceTo(x) >
              tol.equalPoint))
          return true;
        break;
      case 'c': {
        const auto* curve = static_cast<const KvMdIntersectionCurve*>(element);
        if (!curve->curve3d) break;
        const KvGeParamInterval range = kvgeIntervalFromBounds(curve->range);
        const KvGeParamOfOptions options{0, &range};
        const double s = kvgeCurveParamOf(*curve->curve3d, x, tol, &options);
        if (!(curve->curve3d->evalPoint(s).distanceTo(x) > tol.equalPoint)) return true;
        break;
      }
      case 's':
        return true;
      default:
        break;
    }
  }
  return false;
}

bool holdsSurface(const KvArray<KvMdIntersectionElement*>& elements) {
  for (const KvMdIntersectionElement* element : elements)
    if (element->kind() == 's') return true;
  return false;
}

}  // namespace

void KvMdIntersectionGraphValidator::checkMissedFaceIntersections() {
  if (topologies1_.isEmpty() || topologies2_.isEmpty()) return;
  const uint32_t faceBit = 1u << kMdFace;
  const KvArray<KvMdTopology*> faces0 =
      KvMdTopology::getDescendantsByTypeMask(topologies1_, faceBit);
  const KvArray<KvMdTopology*> faces1 =
      KvMdTopology::getDescendantsByTypeMask(topologies2_, faceBit);
  const KvGeTolerance& tol = options_.tol3d;
  for (KvMdTopology* topologyA : faces0) {
    auto* a = static_cast<KvMdFace*>(topologyA);
    if (!a->surface) continue;
    const KvGeExtents3d boxA = a->getExtents();
    for (KvMdTopology* topologyB : faces1) {
      auto* b = static_cast<KvMdFace*>(topologyB);
      if (!b->surface) continue;
      if (boxA.intersectBox(b->getExtents()) == KvGeExtents2d::kApart) continue;
      if (holdsSurface(graph_->intersectionsFor(a, b, false))) continue;
      for (const KvMdInnerParamPair& seed : kvmdGenerateInnerParams(*a, *b)) {
        KvGePoint3d x(0, 0, 0);
        kvgeSurfacesCommonPoint(*a->surface, *b->surface, seed.uvA, seed.uvB, x,
                                KvGeTolerance{tol.equalPoint, tol.equalPoint});
        if (a->containsPoint(x, kvgeDefaultTolerance) != kMdInside ||
            b->containsPoint(x, kvgeDefaultTolerance) != kMdInside)
          continue;
        if (kvmdIsCoveredByIntersection(*graph_, x, a, b, tol)) continue;
        report({},
               "Missed intersection of Face %d and Face %d, common point [%0.3lf %0.3lf %0.3lf]",
               a->id % kMdIdStride, b->id % kMdIdStride, x.x, x.y, x.z);
        break;
      }
    }
  }
}
