#include "KvGiCollisionDetector.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "KvError.h"
#include "KvGiTriangleTests.h"

void KvGiIntersectionsCalculator::initialize(const KvGeExtents3d& box, int32_t drawableCount) {
  tree_.callback = this;
  tree_.initialize(box, drawableCount, 3);
  tree_.splitFlag = true;
  tree_.leafCapacity = 100;
  tree_.fixedFlag = 0;
  sets_.reserve(size_t(std::max(drawableCount, 0)) + 1);
  candidates_.reserve(size_t(std::max(drawableCount, 0)) + 1);
  offsets_.reserve(size_t(std::max(drawableCount, 0)) + 1);
}

int32_t KvGiIntersectionsCalculator::addObject(TriangleSet* set) {
  sets_.push_back(set);
  return int32_t(sets_.size() - 1);
}

int32_t KvGiIntersectionsCalculator::addCandidate(int64_t drawable) {
  candidates_.push_back(drawable);
  return int32_t(candidates_.size() - 1);
}

const KvGiIntersectionsCalculator::TriangleSet* KvGiIntersectionsCalculator::setOf(
    int64_t drawable) const {
  if (drawable < 0 || drawable >= int64_t(sets_.size())) throw KvError_InvalidIndex();
  return sets_[size_t(drawable)];
}

void KvGiIntersectionsCalculator::fileObject(int64_t drawable) {
  testing_ = false;
  TriangleSet* set = const_cast<TriangleSet*>(setOf(drawable));
  if (!set) return;
  for (KvGiTriangleForIntersectTest& t : *set)
    tree_.insertElement(&t, int32_t(drawable), false, kvgeDefaultTolerance);
}

void KvGiIntersectionsCalculator::testObject(int64_t drawable) {
  testing_ = true;
  offsets_.clear();
  int64_t total = 0;
  for (int64_t c : candidates_) {
    offsets_.push_back(total);
    const TriangleSet* set = setOf(c);
    total += set ? int64_t(set->size()) : 0;
  }
  tested_.assign(size_t(total), 0);
  TriangleSet* set = const_cast<TriangleSet*>(setOf(drawable));
  if (!set) return;
  for (KvGiTriangleForIntersectTest& t : *set) {
    std::fill(tested_.begin(), tested_.end(), 0);
    tree_.insertElement(&t, int32_t(drawable), false, kvgeDefaultTolerance);
  }
}

void KvGiIntersectionsCalculator::clear() {
  // The triangle sets are the caller's (addObject takes a pointer), so clearing never deletes
  // them, here as in the detector.
  tree_.clear();
  sets_.clear();
  tested_.clear();
  offsets_.clear();
  candidates_.clear();
}

bool KvGiIntersectionsCalculator::boxesApart(const KvGiTriangleForIntersectTest& t,
                                             const KvGiTriangleForIntersectTest& u) {
  const double tp = kvgeDefaultTolerance.equalPoint;
  const KvGeExtents3d& a = t.box;
  const KvGeExtents3d& b = u.box;
  return a.minPoint.x - tp > b.maxPoint.x || b.minPoint.x - tp > a.maxPoint.x ||
         a.minPoint.y - tp > b.maxPoint.y || b.minPoint.y - tp > a.maxPoint.y ||
         a.minPoint.z - tp > b.maxPoint.z || b.minPoint.z - tp > a.maxPoint.z;
}

bool KvGiIntersectionsCalculator::visitLeaf(
    KvGiTriangleForIntersectTest* t, int32_t,
    KvGiExtentsSpaceNode<KvGiTriangleForIntersectTest>* leaf) {
  if (!testing_ || !t) return true;
  for (size_t k = 0; k < candidates_.size(); ++k) {
    const int64_t c = candidates_[k];
    if (c < 0 || c >= int64_t(sets_.size())) continue;
    const std::vector<KvGiTriangleForIntersectTest*>* list = leaf->groupList(int32_t(c));
    const TriangleSet* set = sets_[size_t(c)];
    if (!list || !set) continue;
    for (const KvGiTriangleForIntersectTest* u : *list) {
      if (u->index < 0 || size_t(u->index) >= set->size()) continue;
      const size_t flag = size_t(offsets_[k]) + size_t(u->index);
      if (tested_[flag] || boxesApart(*t, *u)) continue;
      tested_[flag] = 1;
      KvGePoint3d p1, p2;
      const KvGeVector3d& tn = t->planeNormal();
      const KvGeVector3d& un = u->planeNormal();
      const double td = t->planeOffset(), ud = u->planeOffset();
      const int r = kvgiIntersectTrianglesByEdges(t->points, u->points, tolerance, p1, p2, &tn,
                                                  &td, &un, &ud);
      if (r != 2 && r != 3) continue;
      if (!pointArrays || !edgeArrays || k >= pointArrays->size() || k >= edgeArrays->size())
        continue;
      bool existedA = false, existedB = false;
      KvGiExtents3dSpacePoint* a = mergePoint(k, p1, existedA);
      KvGiExtents3dSpacePoint* b = mergePoint(k, p2, existedB);
      if (!a || !b || a == b) continue;
      if (existedA && existedB) {
        const EdgeArray& edges = (*edgeArrays)[k];
        const auto joins = [&](const KvGiSpaceId& id) {
          if (id.first < 0 || size_t(id.first) >= edges.size()) return false;
          const KvGiEdgeForIntersectTest& e = *edges[size_t(id.first)];
          return (e.points[0] == a->identifier() && e.points[1] == b->identifier()) ||
                 (e.points[0] == b->identifier() && e.points[1] == a->identifier());
        };
        bool known = false;
        for (const KvGiSpaceId& id : a->edgeSets[0]) known = known || joins(id);
        if (known) continue;
        std::optional<KvGiSpaceId> touchingId;
        for (const KvGiSpaceId& id : a->edgeSets[1])
          if (!touchingId && joins(id)) touchingId = id;
        if (touchingId) {
          // Seen touching before and crossing now, the edge crosses; a second touch changes
          // nothing.
          if (r == 2) {
            KvGiEdgeForIntersectTest& e = *(*edgeArrays)[k][size_t(touchingId->first)];
            e.touching = false;
            e.crossing = true;
            for (KvGiExtents3dSpacePoint* p : {a, b}) {
              p->edgeSets[1].erase(*touchingId);
              p->edgeSets[0].insert(*touchingId);
            }
          }
          continue;
        }
      }
      recordEdge(k, *a, *b, r == 3);
    }
  }
  return true;
}

KvGiExtents3dSpacePoint* KvGiIntersectionsCalculator::mergePoint(size_t k, const KvGePoint3d& p,
                                                                 bool& existed) {
  PointArray& points = (*pointArrays)[k];
  auto made = std::make_unique<KvGiExtents3dSpacePoint>(p, int32_t(points.size()), int32_t(k));
  KvGiExtentsSpaceObject* equal =
      elementTree_.insertElement(made.get(), int32_t(k), true, kvgeDefaultTolerance);
  existed = equal != nullptr;
  if (existed) return dynamic_cast<KvGiExtents3dSpacePoint*>(equal);
  points.push_back(std::move(made));
  return points.back().get();
}

void KvGiIntersectionsCalculator::recordEdge(size_t k, KvGiExtents3dSpacePoint& a,
                                             KvGiExtents3dSpacePoint& b, bool touching) {
  EdgeArray& edges = (*edgeArrays)[k];
  const int32_t position = int32_t(edges.size());
  // A crossing edge enters both points' crossing sets as it is made; a touching one is made
  // unregistered and enters their touching sets.
  auto edge = std::make_unique<KvGiEdgeForIntersectTest>(
      a, b, KvGiSpaceId{position, touching ? -1 : int32_t(k)});
  if (touching) {
    edge->id.second = int32_t(k);
    edge->touching = true;
    edge->crossing = false;
    a.edgeSets[1].insert(edge->id);
    b.edgeSets[1].insert(edge->id);
  }
  edges.push_back(std::move(edge));
}

void KvGiCollisionDetector::testObject(int64_t drawable) {
  results_.assign(sets_.size(), Result());
  KvGiIntersectionsCalculator::testObject(drawable);
}

bool KvGiCollisionDetector::visitLeaf(KvGiTriangleForIntersectTest* t, int32_t,
                                      KvGiExtentsSpaceNode<KvGiTriangleForIntersectTest>* leaf) {
  if (!testing_ || !t) return true;
  for (size_t k = 0; k < candidates_.size(); ++k) {
    const int64_t c = candidates_[k];
    if (c < 0 || c >= int64_t(results_.size())) continue;
    if (results_[size_t(c)].hit && !(options & kEveryPair)) continue;
    const std::vector<KvGiTriangleForIntersectTest*>* list = leaf->groupList(int32_t(c));
    const TriangleSet* set = sets_[size_t(c)];
    if (!list || !set) continue;
    for (const KvGiTriangleForIntersectTest* u : *list) {
      // A record whose index is not its place in its set would name another drawable's flag.
      if (u->index < 0 || size_t(u->index) >= set->size()) continue;
      const size_t flag = size_t(offsets_[k]) + size_t(u->index);
      if (tested_[flag]) continue;
      if (boxesApart(*t, *u)) continue;
      if (testPair(*t, *u, c, flag) && !(options & kEveryPair)) break;
    }
  }
  return true;
}

bool KvGiCollisionDetector::testPair(const KvGiTriangleForIntersectTest& t,
                                     const KvGiTriangleForIntersectTest& u, int64_t candidate,
                                     size_t flag) {
  Result& r = results_[size_t(candidate)];
  if (r.hit && !(options & kEveryPair)) return true;
  tested_[flag] = 1;
  if (r.hit) {
    // No contact in this pair can go deeper than the overlap of their boxes.
    KvGeExtents3d overlap;
    overlap.minPoint = KvGePoint3d(std::max(t.box.minPoint.x, u.box.minPoint.x),
                                   std::max(t.box.minPoint.y, u.box.minPoint.y),
                                   std::max(t.box.minPoint.z, u.box.minPoint.z));
    overlap.maxPoint = KvGePoint3d(std::min(t.box.maxPoint.x, u.box.maxPoint.x),
                                   std::min(t.box.maxPoint.y, u.box.maxPoint.y),
                                   std::min(t.box.maxPoint.z, u.box.maxPoint.z));
    if (r.value * r.value > (overlap.maxPoint - overlap.minPoint).lengthSqrd()) return false;
  }
  const KvGeVector3d& un = u.planeNormal();
  const KvGeVector3d& tn = t.planeNormal();
  const double w =
      kvgiTrianglePenetrationDepth(u.points, t.points, &un, u.planeOffset(), &tn, t.planeOffset());
  bool hit = false;
  double value = 0;
  if (!(options & kClearance)) {
    hit = (options & kDeeperThanTolerance) ? w > tolerance.equalVector : w >= 0;
    value = -w;
  } else if (w >= 0) {
    hit = true;
    value = -w;
  } else {
    const double s = kvgiTriangleDistance(u.points, &un, t.points, &tn);
    hit = s >= 0 && s < clearance_;
    value = s;
  }
  if (!hit) return false;
  if ((options & kRecordValue) && (!r.hit || value < r.value)) r.value = value;
  r.hit = true;
  return true;
}

bool KvGiCollisionDetector::result(int64_t drawable, double& value) const {
  if (drawable < 0 || drawable >= int64_t(results_.size())) {
    value = 0;
    return false;
  }
  value = results_[size_t(drawable)].value;
  return results_[size_t(drawable)].hit;
}

void KvGiCollisionDetector::collectHits(std::vector<int64_t>& hits) const {
  hits.clear();
  for (size_t i = 0; i < results_.size(); ++i)
    if (results_[i].hit) hits.push_back(int64_t(i));
}

void KvGiCollisionDetector::setClearance(double distance) {
  clearance_ = distance;
  if (distance > 0)
    options |= kClearance;
  else
    options &= uint8_t(~kClearance);
}
