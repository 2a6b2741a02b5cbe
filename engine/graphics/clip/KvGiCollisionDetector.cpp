#include "KvGiCollisionDetector.h"

#include <algorithm>
#include <cmath>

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
  tree_.clear();
  sets_.clear();
  tested_.clear();
  offsets_.clear();
  candidates_.clear();
}

void KvGiCollisionDetector::testObject(int64_t drawable) {
  results_.assign(sets_.size(), Result());
  KvGiIntersectionsCalculator::testObject(drawable);
}

bool KvGiCollisionDetector::visitLeaf(KvGiTriangleForIntersectTest* t, int32_t,
                                      KvGiExtentsSpaceNode<KvGiTriangleForIntersectTest>* leaf) {
  if (!testing_ || !t) return true;
  const double tp = kvgeDefaultTolerance.equalPoint;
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
      const KvGeExtents3d& a = t->box;
      const KvGeExtents3d& b = u->box;
      if (a.minPoint.x - tp > b.maxPoint.x || b.minPoint.x - tp > a.maxPoint.x ||
          a.minPoint.y - tp > b.maxPoint.y || b.minPoint.y - tp > a.maxPoint.y ||
          a.minPoint.z - tp > b.maxPoint.z || b.minPoint.z - tp > a.maxPoint.z)
        continue;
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
