#include "KvMdInnerPointGenerator.h"

#include <deque>
#include <memory>

#include "KvError.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeLine3d.h"
#include "KvGeRayCasting.h"
#include "KvGeSurface.h"
#include "KvMdCoedgePeriodShifts.h"
#include "KvMdFaceRegion.h"
#include "KvMdPointContainmentHook.h"
#include "KvMdTopology.h"
#include "KvRandomGen.h"

namespace {

KvGeRange rangeOf(const KvGeParamInterval& interval) {
  return {interval.boundedBelow ? interval.lowerBound : -1e100,
          interval.boundedAbove ? interval.upperBound : 1e100};
}

// The intersections of the segment P + t D, t in [0, 1], with one face inside its region.
struct RayCut {
  bool ran = false;
  bool overlap = false;
  KvArray<KvGeCurveSurfaceIntersection> points;
};

// The face's grown box must meet the segment's line first; a face it misses gives an empty cut
// that ran. A face without a surface, or whose region cannot be read, did not run.
bool cutFace(KvMdFace& face, const KvGePoint3d& start, const KvGeVector3d& direction,
             const KvGeTolerance& tol, RayCut& cut) {
  const double t = tol.equalPoint;
  const KvGeExtents3d faceBox = face.getExtents();
  if (!faceBox.isValidExtents() ||
      !kvgeLineMeetsBox(start, direction, faceBox.minPoint - KvGeVector3d(t, t, t),
                        faceBox.maxPoint + KvGeVector3d(t, t, t)))
    return false;
  cut.ran = false;
  cut.overlap = false;
  cut.points.clear();
  if (!face.surface) return true;
  try {
    const KvMdFaceRegion region(&face);
    // A face wrapping a closed direction trims its crossings in model space: its loops may be
    // open in the parameter plane.
    const std::unique_ptr<KvGeRegion> modelSpace = kvmdModelSpaceRegion(&face);
    const KvGeRegionInterface* trim = &region;
    if (modelSpace) trim = modelSpace.get();
    const KvGeUvBox& uv = face.getUvBox();
    KvGeGeometryIntersector intersector;
    intersector.setTolerance(tol);
    intersector.setSurface(face.surface, rangeOf(uv.u), rangeOf(uv.v), trim);
    const KvGeLine3d line(start, direction);
    intersector.setCurve(&line, KvGeRange{0.0, 1.0}, true);
    cut.ran = intersector.run();
    for (const KvGeCurveSurfaceIntersection& r : intersector.results()) {
      if (r.isOverlap())
        cut.overlap = true;
      else
        cut.points.pushBack(r);
    }
  } catch (const KvError&) {
    cut.ran = false;
  }
  return true;
}

KvRandomSource freshSource() { return KvRandomSource(std::make_unique<KvRandomGenMinstd>(1)); }

[[noreturn]] void tooManyRejectedRays() {
  throw KvError(eGeneralModelingFailure, "every ray was rejected");
}

int32_t classifyThroughGenerator(const KvArray<KvMdFace*>& faces, const KvGePoint3d& point,
                                 const KvGeTolerance& tol) {
  KvMdInnerPointGenerator generator;
  generator.tolerance = tol;
  generator.setFaces(faces);
  return generator.classifyPoint(point);
}

}  // namespace

KvMdInnerPointGenerator::KvMdInnerPointGenerator(const KvMdInnerPointGenerator& other)
    : tolerance(other.tolerance),
      rayLength(other.rayLength),
      faces(other.faces),
      box(other.box),
      rayCount(other.rayCount.load()) {}

KvMdInnerPointGenerator& KvMdInnerPointGenerator::operator=(const KvMdInnerPointGenerator& other) {
  tolerance = other.tolerance;
  rayLength = other.rayLength;
  faces = other.faces;
  box = other.box;
  rayCount = other.rayCount.load();
  return *this;
}

void KvMdInnerPointGenerator::setFaces(const KvArray<KvMdFace*>& list) {
  faces = list;
  for (KvMdFace* f : faces) {
    if (!f) continue;
    KvMdPeriodShiftSolver solver;
    kvmdUpdateCoedgePeriodShifts(f, solver);
    const KvGeExtents3d faceBox = f->getExtents();
    if (faceBox.isValidExtents()) box.includeExtents(faceBox);
  }
  rayLength = (box.maxPoint - box.minPoint).length();
}

void KvMdInnerPointGenerator::setFaces(const KvMdTopology* element) {
  if (!element) throw KvError(eNullPtr, "element is null");
  if (element->type() == kMdShell) {
    // Shared until either side writes, so later edits of the shell leave this set alone.
    setFaces(static_cast<const KvMdShell*>(element)->faces);
    return;
  }
  if (element->type() != kMdComplex)
    throw KvError(eInvalidInput, "element holds neither faces nor shells");
  setFaces(static_cast<const KvMdComplex*>(element)->shells);
}

void KvMdInnerPointGenerator::setFaces(const KvArray<KvMdShell*>& shells) {
  KvArray<KvMdFace*> list;
  for (const KvMdShell* s : shells)
    if (s) list.appendArray(s->faces);
  setFaces(list);
}

namespace {

void appendComponentFaces(const KvMdFaceComponent& component, KvArray<KvMdFace*>& list) {
  if (!component.faces.isEmpty()) {
    list.appendArray(component.faces);
    return;
  }
  const KvMdUniquePtrArray& set = component.faceSet;
  if (set.length() != set.distinctCount())
    throw KvError(eDeletedEntry, "face set holds removed entries");
  for (const void* face : set.values())
    list.pushBack(static_cast<KvMdFace*>(const_cast<void*>(face)));
}

}  // namespace

void KvMdInnerPointGenerator::setFaces(const KvMdFaceComponent& component) {
  if (!component.faces.isEmpty()) {
    setFaces(component.faces);
    return;
  }
  KvArray<KvMdFace*> list;
  appendComponentFaces(component, list);
  setFaces(list);
}

void KvMdInnerPointGenerator::setFaces(const KvArray<KvMdFaceComponent>& components) {
  KvArray<KvMdFace*> list;
  for (const KvMdFaceComponent& c : components)
    appendComponentFaces(c, list);
  setFaces(list);
}

int32_t KvMdInnerPointGenerator::classifyPoint(const KvGePoint3d& point) const {
  if (!kvgeBoxContainsPoint(box, point, tolerance)) return kMdOutside;
  const double t = tolerance.equalPoint;
  for (KvMdFace* f : faces)
    if (f && kvgeBoxContainsPoint(f->getExtents(), point, tolerance) &&
        f->closestPointTo(point, tolerance).distanceTo(point) < t)
      return kMdOnBoundary;

  KvRandomSource source = freshSource();
  int32_t inside = 0, outside = 0, rejected = 0;
  RayCut cut;
  while (inside + outside < 7) {
    const KvGeVector3d direction = kvgeRandomVector(source, rayLength);
    ++rayCount;
    int64_t crossings = 0;
    bool accepted = true;
    for (KvMdFace* f : faces) {
      if (!f || !cutFace(*f, point, direction, tolerance, cut)) continue;
      if (!cut.ran || cut.overlap) {
        accepted = false;
        break;
      }
      crossings += cut.points.length();
    }
    if (!accepted) {
      if (++rejected >= kMaxRejectedRays) tooManyRejectedRays();
      continue;
    }
    ++((crossings % 2) ? inside : outside);
  }
  return outside >= inside ? kMdOutside : kMdInside;
}

void KvMdInnerPointGenerator::findOutermostFace(KvMdFace*& face, bool* outward) const {
  if (faces.isEmpty()) throw KvError(eGeneralModelingFailure, "no faces are given");
  KvMdFace* first = faces[0];
  KvGePoint3d start;
  if (!first || !first->generateInnerPoint(start))
    throw KvError(eGeneralModelingFailure, "can not generate inner point");

  KvRandomSource source = freshSource();
  RayCut cut;
  KvGeVector3d direction;
  KvMdFace* best = first;
  KvGePoint2d bestUv;
  bool met = false;
  for (int32_t rejected = 0;;) {
    direction = kvgeRandomVector(source, rayLength);
    ++rayCount;
    best = first;
    met = false;
    double bestParam = -1.0;
    bool overlap = false;
    for (KvMdFace* f : faces) {
      if (!f || !cutFace(*f, start, direction, tolerance, cut)) continue;
      // A cut that did not finish still tells what it found.
      if (cut.overlap) {
        overlap = true;
        break;
      }
      for (const KvGeCurveSurfaceIntersection& r : cut.points)
        if (r.param > bestParam) {
          bestParam = r.param;
          best = f;
          bestUv = r.uv;
          met = true;
        }
    }
    if (!overlap) break;
    if (++rejected >= kMaxRejectedRays) tooManyRejectedRays();
  }
  face = best;
  if (!outward) return;
  if (!met) throw KvError(eGeneralModelingFailure, "the ray meets no face");
  KvGePoint3d at;
  KvGeVector3d normal;
  kvmdFaceNormalAt(best, bestUv, 0, at, normal);
  *outward = direction.dotProduct(normal) > 0.0;
}

// Level by level within a cell budget rather than depth first to twenty halvings: a set with no
// inside centre would classify up to 8^20 centres, and a deep first corner is tried before its
// coarser neighbours.
KvGePoint3d KvMdInnerPointGenerator::innerPoint() const {
  struct Cell {
    KvGePoint3d lo, hi;
  };
  std::deque<Cell> queue;
  if (box.isValidExtents()) queue.push_back({box.minPoint, box.maxPoint});
  for (int32_t visited = 0; !queue.empty() && visited < kMaxInnerPointCells; ++visited) {
    const Cell cell = queue.front();
    queue.pop_front();
    const KvGePoint3d centre = cell.lo + (cell.hi - cell.lo) * 0.5;
    if (classifyPoint(centre) == kMdInside) return centre;
    // Cells past the budget are never classified: stop queueing them.
    if (int32_t(queue.size()) + visited + 1 >= kMaxInnerPointCells) continue;
    for (int ix = 0; ix < 2; ++ix)
      for (int iy = 0; iy < 2; ++iy)
        for (int iz = 0; iz < 2; ++iz)
          queue.push_back({KvGePoint3d(ix ? centre.x : cell.lo.x, iy ? centre.y : cell.lo.y,
                                       iz ? centre.z : cell.lo.z),
                           KvGePoint3d(ix ? cell.hi.x : centre.x, iy ? cell.hi.y : centre.y,
                                       iz ? cell.hi.z : centre.z)});
  }
  throw KvError_InvalidIndex();
}

KvGePoint3d kvmdFacePointAt(const KvMdFace* face, const KvGePoint2d& uv) {
  if (!face || !face->surface) throw KvError(eNullPtr, "face surface is null");
  return face->surface->evalPoint(uv);
}

KvGePoint3d kvmdFaceNormalAt(const KvMdFace* face, const KvGePoint2d& uv, int32_t order,
                             KvGePoint3d& point, KvGeVector3d& normal) {
  if (!face || !face->surface) throw KvError(eNullPtr, "face surface is null");
  KvArray<KvGeVector3d> derivatives;
  point = face->surface->evalPoint(uv, order, derivatives, normal);
  if (face->reversed) normal = -normal;
  return point;
}

void kvmdInstallPointContainment() { kvmdSetPointContainmentFunction(&classifyThroughGenerator); }
