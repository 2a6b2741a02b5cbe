#include "KvGiExtentsSpaceTree.h"

#include "KvGiTriangleTests.h"

void KvGiTriangleForIntersectTest::setPoints(const KvGePoint3d& a, const KvGePoint3d& b,
                                             const KvGePoint3d& c) {
  points[0] = a;
  points[1] = b;
  points[2] = c;
  box = KvGeExtents3d();
  box.include(a);
  box.include(b);
  box.include(c);
  planeReady_ = false;
}

void KvGiTriangleForIntersectTest::computePlane() const {
  if (planeReady_) return;
  kvgiTrianglePlane(points, normal_, offset_);
  planeReady_ = true;
}

const KvGeVector3d& KvGiTriangleForIntersectTest::planeNormal() const {
  computePlane();
  return normal_;
}

double KvGiTriangleForIntersectTest::planeOffset() const {
  computePlane();
  return offset_;
}

bool KvGiExtents3dSpacePoint::overlapsExtents3d(const KvGeExtents3d& box) const {
  const double t = 1e-10;
  return point.x >= box.minPoint.x - t && point.x <= box.maxPoint.x + t &&
         point.y >= box.minPoint.y - t && point.y <= box.maxPoint.y + t &&
         point.z >= box.minPoint.z - t && point.z <= box.maxPoint.z + t;
}

bool KvGiExtents3dSpacePoint::isEqualTo(const KvGiExtentsSpaceObject* other,
                                        const KvGeTolerance& tol) const {
  const auto* p = dynamic_cast<const KvGiExtents3dSpacePoint*>(other);
  return p && point.isEqualTo(p->point, tol);
}

KvGiExtents3dSpaceEdge::KvGiExtents3dSpaceEdge(KvGiExtents3dSpacePoint& a,
                                               KvGiExtents3dSpacePoint& b, KvGiSpaceId id)
    : id(id), points{a.identifier(), b.identifier()} {
  if (id.second < 0) return;
  a.edgeSets[0].insert(id);
  b.edgeSets[0].insert(id);
}

bool kvgiElementTouches(const KvGiTriangleForIntersectTest& t, const KvGeExtents3d& box) {
  const double tp = kvgeDefaultTolerance.equalPoint;
  const KvGeExtents3d& b = t.box;
  return !(b.minPoint.x - tp > box.maxPoint.x || box.minPoint.x - tp > b.maxPoint.x ||
           b.minPoint.y - tp > box.maxPoint.y || box.minPoint.y - tp > b.maxPoint.y ||
           b.minPoint.z - tp > box.maxPoint.z || box.minPoint.z - tp > b.maxPoint.z);
}

bool kvgiElementTouches(const KvGiExtentsSpaceObject& o, const KvGeExtents3d& box) {
  return o.overlapsExtents3d(box);
}

KvGiExtents3dSpacePoint* kvgiFindFirstUnused(const std::vector<KvGiExtents3dSpacePoint*>& array,
                                             const std::vector<KvGiExtents3dSpacePoint*>& list) {
  for (KvGiExtents3dSpacePoint* p : list)
    if (p && !p->used) return p;
  for (KvGiExtents3dSpacePoint* p : array)
    if (p && !p->used) return p;
  return nullptr;
}
