#include "KvMdShellOrientation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveDeviation.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeExtents3d.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeLine3d.h"
#include "KvGeRayCasting.h"
#include "KvGeRegion.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"
#include "KvMdFaceRegion.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdTopology.h"
#include "KvRandomGen.h"

// --- face components -------------------------------------------------------------------------

void kvmdFloodFaceComponent(KvMdFace* face, int32_t label, KvMdFaceLabels& labels) {
  if (!face) return;
  labels[face] = label;
  std::vector<KvMdFace*> stack{face};
  while (!stack.empty()) {
    KvMdFace* f = stack.back();
    stack.pop_back();
    for (const KvMdLoop* loop : f->loops) {
      if (!loop) continue;
      for (const KvMdCoedge* coedge : loop->coedges) {
        if (!coedge || !coedge->edge) continue;
        for (const KvMdCopair& pair : coedge->edge->copairs)
          for (const KvMdCoedge* other : pair.coedges) {
            if (!other || other == coedge || !other->loop) continue;
            KvMdFace* g = other->loop->face;
            if (!g || g == f) continue;
            // A face outside the labelled set enters with 0 and is never reached.
            int32_t& mark = labels[g];
            if (mark != -1) continue;
            mark = label;
            stack.push_back(g);
          }
      }
    }
  }
}

int32_t kvmdLabelFaceComponents(const KvArray<KvMdFace*>& faces, KvMdFaceLabels& labels) {
  for (const KvMdFace* f : faces)
    if (f) labels[f] = -1;
  int32_t next = 0;
  for (KvMdFace* f : faces)
    if (f && labels[f] == -1) kvmdFloodFaceComponent(f, next++, labels);
  return next;
}

bool kvmdAreFacesConnected(const KvArray<KvMdFace*>& faces) {
  KvMdFaceLabels labels;
  return kvmdLabelFaceComponents(faces, labels) == 1;
}

// --- orientation -----------------------------------------------------------------------------

bool kvmdRayHitLess(const KvMdRayHit& a, const KvMdRayHit& b) {
  const double pa = a.isOverlap() ? a.range.lowerBound : a.param;
  const double pb = b.isOverlap() ? b.range.lowerBound : b.param;
  return pa < pb;
}

KvGeVector3d kvmdRayHitNormal(const KvMdRayHit& hit) {
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  hit.face->surface->evalPoint(hit.uv, 1, derivatives, normal);
  return hit.face->reversed ? -normal : normal;
}

namespace {

constexpr int32_t kRaysPerSeed = 50;
// Seeds tried at most: the box centre and eight inner points. Every ray is cut with the faces
// near it, so an open set of n faces from a damaged drawing would otherwise cost 50 (n + 1)
// rays and n inner points before it gives up; a closed set decides on its first rays.
constexpr int32_t kMaxSeeds = 9;

KvGeRange rangeOf(const KvGeParamInterval& interval) {
  return {interval.boundedBelow ? interval.lowerBound : -1e100,
          interval.boundedAbove ? interval.upperBound : 1e100};
}

// Slab test of the segment from p to p + d against the box: a ray whose segment misses a face's
// box by more than the tolerance cannot cross the face.
bool segmentMeetsBox(const KvGePoint3d& p, const KvGeVector3d& d, const KvGeExtents3d& box,
                     double margin) {
  if (!box.isValidExtents()) return false;
  double lo = 0.0, hi = 1.0;
  const double start[3] = {p.x, p.y, p.z};
  const double dir[3] = {d.x, d.y, d.z};
  const double mins[3] = {box.minPoint.x - margin, box.minPoint.y - margin,
                          box.minPoint.z - margin};
  const double maxs[3] = {box.maxPoint.x + margin, box.maxPoint.y + margin,
                          box.maxPoint.z + margin};
  for (int axis = 0; axis < 3; ++axis) {
    if (dir[axis] == 0.0) {
      if (start[axis] < mins[axis] || start[axis] > maxs[axis]) return false;
      continue;
    }
    double a = (mins[axis] - start[axis]) / dir[axis];
    double b = (maxs[axis] - start[axis]) / dir[axis];
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
    if (lo > hi) return false;
  }
  return true;
}

// What one face needs for every ray of a call, made when a ray first comes near the face.
struct FaceTarget {
  KvMdFace* face = nullptr;
  KvGeExtents3d box;
  bool prepared = false;
  std::unique_ptr<KvGeRegion> region;
  KvGeRange u{0.0, 0.0};
  KvGeRange v{0.0, 0.0};

  void prepare() {
    if (prepared) return;
    KvMdFaceRegionAssembler(face).assembleFaceRegion();
    // A face wrapping a closed direction trims the ray in model space: its loops may be open in
    // the parameter plane.
    region = kvmdModelSpaceRegion(face);
    if (!region) {
      const KvMdFaceRegion faceRegion(face);
      region = std::make_unique<KvGeRegion>();
      region->setFrom(faceRegion, false);
    }
    const KvGeUvBox& uv = face->getUvBox();
    u = rangeOf(uv.u);
    v = rangeOf(uv.v);
    prepared = true;
  }
};

enum class RayAnswer { kDiscarded, kOutward, kInward, kDisagree };

RayAnswer castRay(std::vector<FaceTarget>& targets, const KvGePoint3d& seed, const KvGeVector3d& g,
                  double length, const KvGeTolerance& tol) {
  const KvGePoint3d from = seed - g * (2.0 * length);
  const KvGeVector3d span = g * (4.0 * length);
  const KvGeLineSeg3d ray(from, span);
  std::vector<KvMdRayHit> hits;
  for (FaceTarget& target : targets) {
    if (!segmentMeetsBox(from, span, target.box, tol.equalPoint)) continue;
    target.prepare();
    KvGeGeometryIntersector intersector;
    intersector.setTolerance(tol);
    intersector.setCurve(&ray, {0.0, 1.0}, true);
    intersector.setSurface(target.face->surface, target.u, target.v, target.region.get());
    // A crossing that could not be computed might be the one that decides: the ray says nothing.
    if (!intersector.run()) return RayAnswer::kDiscarded;
    for (const KvGeCurveSurfaceIntersection& result : intersector.results()) {
      KvMdRayHit hit;
      hit.uv = result.uv;
      hit.param = result.param;
      hit.range = result.range;
      hit.face = target.face;
      if (result.isOverlap()) {
        intersector.releaseUvCurve(result.uvCurve);
        hit.overlap.reset(result.uvCurve);
      }
      hits.push_back(std::move(hit));
    }
  }
  if (hits.size() < 2) return RayAnswer::kDiscarded;
  std::stable_sort(hits.begin(), hits.end(), kvmdRayHitLess);
  const KvMdRayHit& first = hits.front();
  const KvMdRayHit& last = hits.back();
  if (first.isOverlap() || last.isOverlap()) return RayAnswer::kDiscarded;
  if (first.face->classifyUvPoint(first.uv, tol.equalPoint) != kMdInside ||
      last.face->classifyUvPoint(last.uv, tol.equalPoint) != kMdInside)
    return RayAnswer::kDiscarded;
  const double d1 = kvmdRayHitNormal(first).dotProduct(g);
  const double d2 = kvmdRayHitNormal(last).dotProduct(g);
  const double graze = 100.0 * kvgeDefaultTolerance.equalVector;
  if (std::fabs(d1) < graze || std::fabs(d2) < graze) return RayAnswer::kDiscarded;
  if ((d1 < 0.0) != (d2 > 0.0)) return RayAnswer::kDisagree;
  return d1 < 0.0 ? RayAnswer::kOutward : RayAnswer::kInward;
}

}  // namespace

bool kvmdFacesOrientation(const KvArray<KvMdFace*>& faces, uint8_t& outward,
                          const KvGeTolerance& tol) {
  KvRandomSource source(std::make_unique<KvRandomGenMinstd>(1));
  std::vector<FaceTarget> targets;
  KvGeExtents3d box;
  for (KvMdFace* f : faces) {
    // A face without a surface can be crossed by no ray: it takes no part, not even in the box.
    if (!f || !f->surface) continue;
    FaceTarget target;
    target.face = f;
    target.box = f->getExtents();
    if (target.box.isValidExtents()) box.includeExtents(target.box);
    targets.push_back(std::move(target));
  }
  if (!box.isValidExtents()) return false;
  const double length = (box.maxPoint - box.minPoint).length();
  const KvGePoint3d centre = box.minPoint + (box.maxPoint - box.minPoint) * 0.5;
  // Seed -1 is the box centre; seed k the inner point of face k, made only when reached.
  int32_t seeds = 0;
  for (int32_t k = -1; k < int32_t(faces.length()) && seeds < kMaxSeeds; ++k) {
    KvGePoint3d seed = centre;
    if (k >= 0) {
      const KvMdFace* face = faces[k];
      if (!face) continue;
      if (!face->generateInnerPoint(seed))
        throw KvError(eGeneralModelingFailure, "Inner point generation failed");
    }
    ++seeds;
    for (int32_t ray = 0; ray < kRaysPerSeed; ++ray) {
      const KvGeVector3d g = kvgeRandomVector(source, 1.0);
      switch (castRay(targets, seed, g, length, tol)) {
        case RayAnswer::kDiscarded:
          continue;
        case RayAnswer::kDisagree:
          return false;
        case RayAnswer::kOutward:
          outward = 1;
          return true;
        case RayAnswer::kInward:
          outward = 0;
          return true;
      }
    }
  }
  return false;
}

bool kvmdShellOrientation(const KvMdShell* shell, uint8_t& outward, const KvGeTolerance& tol) {
  if (!shell) throw KvError(eInvalidInput, "shell is null");
  const KvArray<KvMdFace*> faces = shell->faces;
  return kvmdFacesOrientation(faces, outward, tol);
}

// --- curves meeting --------------------------------------------------------------------------

bool kvmdCurvesIntersect(const KvGeCurve3d& curve1, const KvGeParamInterval& interval1,
                         const KvGeCurve3d& curve2, const KvGeParamInterval& interval2,
                         const KvGeTolerance& tol, KvArray<KvGePoint3d>& points, bool ignoreEnds) {
  // The quick test may stop at its first point only when no point is dropped afterwards: with
  // ends ignored the first point it finds may be a shared end while the curves still cross.
  try {
    if (!kvgeIntersectCurvesRobust(curve1, interval1, curve2, interval2, tol, points, ignoreEnds,
                                   !ignoreEnds))
      return false;
  } catch (const KvError&) {
    // The exact intersection below decides.
  }
  points.clear();
  const KvGeRange range1 = rangeOf(interval1);
  const KvGeRange range2 = rangeOf(interval2);
  KvGeCurvePairIntersector intersector;
  intersector.setTolerance(tol);
  intersector.setCurve(0, &curve1, range1, true);
  intersector.setCurve(1, &curve2, range2, true);
  intersector.setGenericAlgorithm(true);
  // Each point result carries the stretch of the first curve that stays within tolerance of the
  // second, which tells a touch at an end from a crossing near it.
  intersector.setWidthOptions(true, false);
  if (!intersector.run()) return false;
  KvArray<KvGePoint3d> ends;
  if (interval1.boundedBelow) ends.pushBack(curve1.evalPoint(interval1.lowerBound));
  if (interval1.boundedAbove) ends.pushBack(curve1.evalPoint(interval1.upperBound));
  if (interval2.boundedBelow) ends.pushBack(curve2.evalPoint(interval2.lowerBound));
  if (interval2.boundedAbove) ends.pushBack(curve2.evalPoint(interval2.upperBound));
  auto stretchHolds = [](const KvGeRange& r, double t) {
    return r.lowerBound <= r.upperBound && r.lowerBound <= t && t <= r.upperBound;
  };
  for (const KvGeCurvesIntersection& result : intersector.results()) {
    if (result.isOverlap) continue;
    const KvGePoint3d p = curve1.evalPoint(result.param0);
    if (ignoreEnds) {
      bool atEnd = false;
      for (const KvGePoint3d& e : ends)
        atEnd = atEnd || p.isEqualTo(e, tol);
      atEnd = atEnd || (interval1.boundedBelow && stretchHolds(result.range0, range1.lowerBound)) ||
              (interval1.boundedAbove && stretchHolds(result.range0, range1.upperBound));
      if (atEnd) continue;
    }
    points.pushBack(p);
  }
  return !points.isEmpty();
}
