#include "KvMdInnerPointGenerator.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeCurveSurfInt.h"
#include "KvGeLine3d.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvMdTopology.h"
#include "KvRandomGen.h"

namespace {

KvGeExtents3d grown(KvGeExtents3d box, double t) {
  box.minPoint = box.minPoint - KvGeVector3d(t, t, t);
  box.maxPoint = box.maxPoint + KvGeVector3d(t, t, t);
  return box;
}

bool boxHolds(const KvGeExtents3d& box, const KvGePoint3d& p) {
  return box.isValidExtents() && p.x >= box.minPoint.x && p.x <= box.maxPoint.x &&
         p.y >= box.minPoint.y && p.y <= box.maxPoint.y && p.z >= box.minPoint.z &&
         p.z <= box.maxPoint.z;
}

// Slab test of the infinite line p + t d: axes whose direction component is shorter than 1e-10
// take no part; no qualifying axis meets nothing.
bool lineMeetsBox(const KvGePoint3d& p, const KvGeVector3d& d, const KvGeExtents3d& box) {
  if (!box.isValidExtents()) return false;
  double lo = -1e300, hi = 1e300;
  bool any = false;
  const double start[3] = {p.x, p.y, p.z};
  const double dir[3] = {d.x, d.y, d.z};
  const double mins[3] = {box.minPoint.x, box.minPoint.y, box.minPoint.z};
  const double maxs[3] = {box.maxPoint.x, box.maxPoint.y, box.maxPoint.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(dir[axis]) < 1e-10) continue;
    any = true;
    double a = (mins[axis] - start[axis]) / dir[axis];
    double b = (maxs[axis] - start[axis]) / dir[axis];
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
  }
  return any && lo <= hi;
}

// Three coordinates uniform in [0, 1), drawn again until the length lies in [0.1, 1].
KvGeVector3d randomDirection(KvRandomSource& source) {
  for (;;) {
    const KvGeVector3d v(source.uniformReal(0, 1), source.uniformReal(0, 1),
                         source.uniformReal(0, 1));
    const double length = v.length();
    if (length >= 0.1 && length <= 1.0) return v;
  }
}

// The parameter moved by whole periods into the face's range where the surface is periodic.
KvGePoint2d intoFaceRange(KvMdFace& face, KvGePoint2d uv) {
  const KvGeUvBox& range = face.getUvBox();
  const double uPeriod = face.period(0), vPeriod = face.period(1);
  if (uPeriod > 0 && range.u.isBounded())
    uv.x = kvgeWrapIntoRange(uv.x, range.u.lowerBound, range.u.upperBound, uPeriod);
  if (vPeriod > 0 && range.v.isBounded())
    uv.y = kvgeWrapIntoRange(uv.y, range.v.lowerBound, range.v.upperBound, vPeriod);
  return uv;
}

enum class RayFace { kMissed, kCounted, kRejected };

// The crossings of the segment with one face, added to count; rejected when the segment lies on
// the face along a stretch, passes through the face's boundary, or cannot be cut.
RayFace cutFace(KvMdFace& face, const KvGeLineSeg3d& ray, const KvGeTolerance& tol,
                int64_t& count) {
  if (!face.surface) return RayFace::kRejected;
  KvGeCurveSurfInt cut(ray, *face.surface, tol);
  int32_t status = 0;
  if (cut.overlapCount(status) > 0 || status != 0) return RayFace::kRejected;
  const int32_t points = cut.pointCount(status);
  if (status != 0) return RayFace::kRejected;
  for (int32_t i = 0; i < points; ++i) {
    double t = 0;
    KvGePoint2d uv;
    cut.paramsAt(i, t, uv, status);
    if (status != 0) return RayFace::kRejected;
    const int32_t where = face.classifyUvPoint(intoFaceRange(face, uv), tol.equalPoint);
    if (where == kMdOnBoundary) return RayFace::kRejected;
    if (where == kMdInside) ++count;
  }
  return RayFace::kCounted;
}

}  // namespace

void KvMdInnerPointGenerator::setFaces(const KvArray<KvMdFace*>& list) {
  faces = list;
  for (KvMdFace* f : faces)
    if (f) {
      const KvGeExtents3d b = f->getExtents();
      if (b.isValidExtents()) box.includeExtents(b);
    }
  rayLength = box.isValidExtents() ? (box.maxPoint - box.minPoint).length() : 1e300;
}

void KvMdInnerPointGenerator::setFaces(const KvMdTopology* element) {
  KvArray<KvMdFace*> list;
  if (element && element->type() == kMdShell) {
    for (KvMdFace* f : static_cast<const KvMdShell*>(element)->faces)
      list.pushBack(f);
  } else if (element && element->type() == kMdComplex) {
    for (const KvMdShell* s : static_cast<const KvMdComplex*>(element)->shells)
      if (s)
        for (KvMdFace* f : s->faces)
          list.pushBack(f);
  }
  setFaces(list);
}

int32_t KvMdInnerPointGenerator::classifyPoint(const KvGePoint3d& point) const {
  const double t = tolerance.equalPoint;
  if (!boxHolds(grown(box, t), point)) return kMdOutside;
  for (KvMdFace* f : faces)
    if (f && boxHolds(grown(f->getExtents(), t), point) &&
        f->closestPointTo(point, tolerance).distanceTo(point) < t)
      return kMdOnBoundary;
  KvRandomSource source(std::make_unique<KvRandomGenMinstd>(1));
  int32_t inside = 0, outside = 0, rejected = 0;
  // A flat or tiny set still gets rays long enough to leave its box.
  const double length = std::max(rayLength, 1.0);
  while (inside + outside < 7) {
    const KvGeVector3d direction = randomDirection(source);
    const KvGeVector3d d = direction * (length / direction.length());
    const KvGeLineSeg3d ray(point, point + d);
    int64_t crossings = 0;
    bool accepted = true;
    for (KvMdFace* f : faces) {
      if (!f || !lineMeetsBox(point, d, grown(f->getExtents(), t))) continue;
      if (cutFace(*f, ray, tolerance, crossings) == RayFace::kRejected) {
        accepted = false;
        break;
      }
    }
    if (!accepted) {
      if (++rejected > kMaxRejectedRays)
        throw KvError(eGeneralModelingFailure, "no ray classifies the point");
      continue;
    }
    ((crossings % 2) ? inside : outside) += 1;
  }
  return outside >= inside ? kMdOutside : kMdInside;
}

KvGePoint3d KvMdInnerPointGenerator::innerPoint() const {
  struct Search {
    const KvMdInnerPointGenerator& generator;
    bool found = false;
    int32_t budget = kMaxInnerPointCells;
    KvGePoint3d result;
    void cell(int depth, const KvGePoint3d& lo, const KvGePoint3d& hi) {
      if (depth > 20 || found || budget <= 0) return;
      --budget;
      const KvGePoint3d centre(0.5 * (lo.x + hi.x), 0.5 * (lo.y + hi.y), 0.5 * (lo.z + hi.z));
      if (generator.classifyPoint(centre) == kMdInside) {
        found = true;
        result = centre;
        return;
      }
      for (int ix = 0; ix < 2 && !found; ++ix)
        for (int iy = 0; iy < 2 && !found; ++iy)
          for (int iz = 0; iz < 2 && !found; ++iz)
            cell(depth + 1,
                 KvGePoint3d(ix ? centre.x : lo.x, iy ? centre.y : lo.y, iz ? centre.z : lo.z),
                 KvGePoint3d(ix ? hi.x : centre.x, iy ? hi.y : centre.y, iz ? hi.z : centre.z));
    }
  };
  Search search{*this};
  if (box.isValidExtents()) search.cell(0, box.minPoint, box.maxPoint);
  if (!search.found) throw KvError_InvalidIndex();
  return search.result;
}
