#include "KvSiIndexImpl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "KvThreadRegistry.h"

namespace {

// Beyond this an entity's box is taken as unbounded: it would blow the root box up until every
// other entity shared a node.
constexpr double kUnbounded = 1e10;
// Room the pending list takes on first use, so that a typical batch grows it rarely.
constexpr size_t kFirstPendingRoom = 1000;

double& coord(KvGePoint3d& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

double coord(const KvGePoint3d& p, int axis) { return p[axis]; }

double sizeOn(const KvGeExtents3d& box, int axis) {
  return coord(box.maxPoint, axis) - coord(box.minPoint, axis);
}

bool usableBox(const KvSiEntity* entity, KvGeExtents3d& box) {
  box = KvGeExtents3d();
  if (!entity->boundingBox(box)) return false;
  return box.minPoint.x > -kUnbounded && box.minPoint.y > -kUnbounded &&
         box.minPoint.z > -kUnbounded && box.maxPoint.x < kUnbounded &&
         box.maxPoint.y < kUnbounded && box.maxPoint.z < kUnbounded;
}

// The box the entity reports now, whether or not it says it has one: entities already placed
// were placed by such a box.
KvGeExtents3d placedBox(const KvSiEntity* entity) {
  KvGeExtents3d box;
  entity->boundingBox(box);
  return box;
}

bool removeFirst(std::vector<KvSiEntity*>& list, KvSiEntity* entity) {
  auto found = std::find(list.begin(), list.end(), entity);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

KvGeExtents3d lowHalf(KvGeExtents3d box, int axis, double mid) {
  coord(box.maxPoint, axis) = mid;
  return box;
}

KvGeExtents3d highHalf(KvGeExtents3d box, int axis, double mid) {
  coord(box.minPoint, axis) = mid;
  return box;
}

bool isEmptyLeaf(const KvSiTreeNode& node) { return node.isLeaf() && node.entries.empty(); }

void collapseChildren(KvSiTreeNode& node) {
  if (!node.isLeaf() && isEmptyLeaf(*node.low) && isEmptyLeaf(*node.high)) {
    node.low.reset();
    node.high.reset();
  }
}

void reportAll(const KvSiTreeNode& node, KvSiVisitor& visitor) {
  for (KvSiEntity* entity : node.entries)
    visitor.acceptEntity(entity, true);
  if (!node.isLeaf()) {
    reportAll(*node.low, visitor);
    reportAll(*node.high, visitor);
  }
}

}  // namespace

namespace KvSi {

IndexImpl::IndexImpl(uint32_t flags, int32_t pendingCapacity, uint32_t depthLimit,
                     uint32_t leafCapacity, double tolerance)
    : depthLimit_(depthLimit),
      leafCapacity_(leafCapacity),
      planar_((flags & kPlanar) != 0),
      tol_{tolerance, tolerance},
      root_(std::make_unique<KvSiTreeNode>()),
      flags_(flags) {
  if (pendingCapacity > 0) pending_.reserve(static_cast<size_t>(pendingCapacity));
  // The section is made while no other thread can see the index: queries running side by side
  // lock it for the build step and must not each make one of their own.
  lock_.createIfMissing();
}

int IndexImpl::nextAxis(int axis) const { return axis >= (planar_ ? 1 : 2) ? 0 : axis + 1; }

int IndexImpl::previousAxis(int axis) const { return axis == 0 ? (planar_ ? 1 : 2) : axis - 1; }

double IndexImpl::midpoint(const KvGeExtents3d& box, int axis) const {
  return (coord(box.minPoint, axis) + coord(box.maxPoint, axis)) * 0.5;
}

int IndexImpl::classify(const KvGeExtents3d& entityBox, const KvGeExtents3d& nodeBox,
                        int axis) const {
  const double mid = midpoint(nodeBox, axis);
  const double t = tol_.equalVector;
  if (coord(entityBox.minPoint, axis) > mid + t) return 1;
  if (coord(entityBox.maxPoint, axis) < mid - t) return -1;
  return 0;
}

// A root box without extent on the axes the tree splits cannot be doubled toward anything; it is
// rebuilt around the next entity instead. Planar trees never split z, so z does not count.
bool IndexImpl::isRootPoint() const {
  if (!planar_) return box_.minPoint.isEqualTo(box_.maxPoint, tol_);
  const KvGePoint3d mn(box_.minPoint.x, box_.minPoint.y, 0.0);
  const KvGePoint3d mx(box_.maxPoint.x, box_.maxPoint.y, 0.0);
  return mn.isEqualTo(mx, tol_);
}

void IndexImpl::makeCubic() {
  // The same test as isRootPoint: a box that one calls a point and the other not would be left
  // flat and then never grow on its flat axis.
  if (box_.minPoint.isEqualTo(box_.maxPoint, tol_)) return;
  double side = std::max(sizeOn(box_, 0), sizeOn(box_, 1));
  if (!planar_) side = std::max(side, sizeOn(box_, 2));
  box_.maxPoint.x = box_.minPoint.x + side;
  box_.maxPoint.y = box_.minPoint.y + side;
  if (!planar_) box_.maxPoint.z = box_.minPoint.z + side;
}

void IndexImpl::recomputeTolerance() {
  if (!box_.isValidExtents()) {
    tol_.equalVector = tol_.equalPoint;
    return;
  }
  const double largest =
      std::max({std::fabs(box_.minPoint.x), std::fabs(box_.minPoint.y), std::fabs(box_.minPoint.z),
                box_.maxPoint.x, box_.maxPoint.y, box_.maxPoint.z});
  tol_.equalVector = tol_.equalPoint * largest;
}

// Doubles the root box on the axis before the root's, toward the entity, with the old root as one
// half of the new one.
void IndexImpl::growToward(const KvGeExtents3d& entityBox) {
  const int axis = previousAxis(rootAxis_);
  rootAxis_ = static_cast<int8_t>(axis);
  auto grown = std::make_unique<KvSiTreeNode>();
  double size = sizeOn(box_, axis);
  // A root flat on this axis would double to nothing: it takes the entity's reach instead, which
  // the new half then covers.
  if (size <= 0)
    size = std::max({coord(entityBox.maxPoint, axis) - coord(box_.maxPoint, axis),
                     coord(box_.minPoint, axis) - coord(entityBox.minPoint, axis),
                     sizeOn(entityBox, axis), 0.0});
  if (coord(box_.maxPoint, axis) < coord(entityBox.maxPoint, axis)) {
    grown->low = std::move(root_);
    grown->high = std::make_unique<KvSiTreeNode>();
    coord(box_.maxPoint, axis) += size;
  } else {
    grown->high = std::move(root_);
    grown->low = std::make_unique<KvSiTreeNode>();
    coord(box_.minPoint, axis) -= size;
  }
  root_ = std::move(grown);
  recomputeTolerance();
}

std::recursive_mutex* IndexImpl::writeLock() {
  if (!(flags_ & kLockWrites) || kvrxActiveThreads().activeCount.load() < 2) return nullptr;
  return lock_.createIfMissing();
}

// Every reading entry point may build the pending tree first, and queries may run side by side
// whatever the flags and the count of active threads: the first builds what the others read, so
// reads always lock. A query on a built tree holds the lock only to see that it is built.
std::recursive_mutex* IndexImpl::readLock() { return lock_.createIfMissing(); }

void IndexImpl::addEntity(KvSiEntity* entity) {
  KvMutexGuard guard(writeLock());
  KvGeExtents3d box;
  if (!usableBox(entity, box)) {
    outside_.push_back(entity);
    return;
  }
  if (isPending_) {
    if (pending_.capacity() == 0) pending_.reserve(kFirstPendingRoom);
    pending_.push_back(entity);
    box_.includeExtents(box);
    return;
  }
  if (!box_.isValidExtents()) {
    static_cast<KvGeExtents3d&>(box_) = box;
    makeCubic();
    recomputeTolerance();
  } else if (isRootPoint()) {
    box_.includeExtents(box);
    makeCubic();
    recomputeTolerance();
  } else {
    // Each pass doubles the root on one of the axes the box is tested on, and the entity's box
    // is bounded, so the root reaches it. The bound is a guard: a double doubles about 2100
    // times from its smallest value to infinity; an entity not reached by then is kept outside
    // the tree, where every query still reports it.
    constexpr int kGrowthLimit = 3 * 2200;
    int passes = 0;
    while (!box_.enclosesBox(box, planar_, tol_)) {
      if (++passes > kGrowthLimit) {
        outside_.push_back(entity);
        return;
      }
      growToward(box);
    }
  }
  insert(entity, box, root_.get(), box_, rootAxis_, 0);
}

void IndexImpl::insert(KvSiEntity* entity, const KvGeExtents3d& entityBox, KvSiTreeNode* node,
                       KvGeExtents3d nodeBox, int axis, uint32_t depth) {
  for (;;) {
    if (node->isLeaf() && (node->entries.size() < leafCapacity_ || depth >= depthLimit_)) {
      node->entries.push_back(entity);
      return;
    }
    const int side = classify(entityBox, nodeBox, axis);
    if (side == 0) {
      node->entries.push_back(entity);
      return;
    }
    if (node->isLeaf()) {
      split(node, nodeBox, axis, depth);
      if (node->isLeaf()) {
        node->low = std::make_unique<KvSiTreeNode>();
        node->high = std::make_unique<KvSiTreeNode>();
      }
    }
    const double mid = midpoint(nodeBox, axis);
    if (side > 0) {
      node = node->high.get();
      nodeBox = highHalf(nodeBox, axis, mid);
    } else {
      node = node->low.get();
      nodeBox = lowHalf(nodeBox, axis, mid);
    }
    axis = nextAxis(axis);
    ++depth;
  }
}

void IndexImpl::split(KvSiTreeNode* node, const KvGeExtents3d& nodeBox, int axis, uint32_t depth) {
  std::vector<KvSiEntity*> entries = std::move(node->entries);
  node->entries.clear();
  std::vector<KvSiEntity*> staying;
  const double mid = midpoint(nodeBox, axis);
  for (KvSiEntity* entity : entries) {
    const KvGeExtents3d box = placedBox(entity);
    const int side = classify(box, nodeBox, axis);
    if (side == 0) {
      staying.push_back(entity);
      continue;
    }
    if (node->isLeaf()) {
      node->low = std::make_unique<KvSiTreeNode>();
      node->high = std::make_unique<KvSiTreeNode>();
    }
    if (side > 0) {
      insert(entity, box, node->high.get(), highHalf(nodeBox, axis, mid), nextAxis(axis),
             depth + 1);
    } else {
      insert(entity, box, node->low.get(), lowHalf(nodeBox, axis, mid), nextAxis(axis), depth + 1);
    }
  }
  node->entries = std::move(staying);
}

void IndexImpl::buildIfPending() {
  if (!isPending_) return;
  makeCubic();
  isPending_ = false;
  recomputeTolerance();
  if (box_.isValidExtents()) {
    const double diagonal = (box_.maxPoint - box_.minPoint).length();
    for (int axis = 0; axis < (planar_ ? 2 : 3); ++axis) {
      if (kvgeWithinTol(sizeOn(box_, axis), tol_.equalVector)) {
        coord(box_.minPoint, axis) -= diagonal / 2;
        coord(box_.maxPoint, axis) += diagonal / 2;
      }
    }
  }
  for (KvSiEntity* entity : pending_)
    insert(entity, placedBox(entity), root_.get(), box_, rootAxis_, 0);
  std::vector<KvSiEntity*>().swap(pending_);
}

bool IndexImpl::removeEntity(KvSiEntity* entity) {
  KvMutexGuard guard(writeLock());
  KvGeExtents3d box;
  const bool usable = usableBox(entity, box);
  if (isPending_) {
    if (usable) return removeFirst(pending_, entity) || removeFirst(outside_, entity);
    return removeFirst(outside_, entity) || removeFirst(pending_, entity);
  }
  if (!usable) return removeFirst(outside_, entity);
  if (box_.isValidExtents() && removeAlong(root_.get(), entity, box, box_, rootAxis_)) {
    while (shrinkRootAt(0) || shrinkRootAt(1)) {
    }
    if (isEmptyLeaf(*root_)) {
      static_cast<KvGeExtents3d&>(box_) = KvGeExtents3d();
      recomputeTolerance();
    }
    return true;
  }
  // The entity's box has changed since it was placed, or its node is unknown: look everywhere,
  // then among the entities the tree could not reach. The answer says whether it was found, not
  // false whatever the search did: a caller told "not removed" would keep a gone entity's place.
  return removeBySearch(root_.get(), entity) || removeFirst(outside_, entity);
}

bool IndexImpl::removeAlong(KvSiTreeNode* node, KvSiEntity* entity, const KvGeExtents3d& entityBox,
                            KvGeExtents3d nodeBox, int axis) {
  if (node->isLeaf()) return removeBySearch(node, entity);
  const int side = classify(entityBox, nodeBox, axis);
  if (side == 0) return removeBySearch(node, entity);
  const double mid = midpoint(nodeBox, axis);
  const bool found = side > 0 ? removeAlong(node->high.get(), entity, entityBox,
                                            highHalf(nodeBox, axis, mid), nextAxis(axis))
                              : removeAlong(node->low.get(), entity, entityBox,
                                            lowHalf(nodeBox, axis, mid), nextAxis(axis));
  collapseChildren(*node);
  return found;
}

bool IndexImpl::removeBySearch(KvSiTreeNode* node, KvSiEntity* entity) {
  if (removeFirst(node->entries, entity)) return true;
  if (node->isLeaf()) return false;
  const bool found =
      removeBySearch(node->low.get(), entity) || removeBySearch(node->high.get(), entity);
  if (found) collapseChildren(*node);
  return found;
}

// Drops an empty half of the root when the other half holds everything.
bool IndexImpl::shrinkRootAt(int child) {
  KvSiTreeNode& root = *root_;
  if (!root.entries.empty() || root.isLeaf()) return false;
  KvSiTreeNode& dropped = child == 0 ? *root.low : *root.high;
  KvSiTreeNode& kept = child == 0 ? *root.high : *root.low;
  if (!isEmptyLeaf(dropped) || isEmptyLeaf(kept)) return false;
  const double mid = midpoint(box_, rootAxis_);
  if (child == 1)
    coord(box_.maxPoint, rootAxis_) = mid;
  else
    coord(box_.minPoint, rootAxis_) = mid;
  std::unique_ptr<KvSiTreeNode> next = std::move(child == 0 ? root.high : root.low);
  root_ = std::move(next);
  rootAxis_ = static_cast<int8_t>(nextAxis(rootAxis_));
  recomputeTolerance();
  return true;
}

void IndexImpl::visitEntities(const KvSiShape& shape, KvSiVisitor& visitor) {
  {
    KvMutexGuard guard(readLock());
    buildIfPending();
  }
  if (box_.isValidExtents()) visit(*root_, shape, visitor, box_, rootAxis_);
  for (KvSiEntity* entity : outside_)
    visitor.acceptEntity(entity, false);
}

void IndexImpl::visit(const KvSiTreeNode& node, const KvSiShape& shape, KvSiVisitor& visitor,
                      KvGeExtents3d nodeBox, int axis) const {
  if (!shape.touchesBox(nodeBox, planar_, tol_)) return;
  if (shape.enclosesBox(nodeBox, planar_, tol_)) {
    reportAll(node, visitor);
    return;
  }
  for (KvSiEntity* entity : node.entries) {
    KvGeExtents3d box;
    if (!entity->boundingBox(box) || shape.touchesBox(box, planar_, tol_)) {
      visitor.acceptEntity(entity, false);
    }
  }
  if (!node.isLeaf()) {
    const double mid = midpoint(nodeBox, axis);
    visit(*node.low, shape, visitor, lowHalf(nodeBox, axis, mid), nextAxis(axis));
    visit(*node.high, shape, visitor, highHalf(nodeBox, axis, mid), nextAxis(axis));
  }
}

void IndexImpl::resetIndex() {
  KvMutexGuard guard(writeLock());
  root_ = std::make_unique<KvSiTreeNode>();
  rootAxis_ = 0;
  static_cast<KvGeExtents3d&>(box_) = KvGeExtents3d();
  outside_.clear();
  pending_.clear();
  isPending_ = true;
}

bool IndexImpl::fetchExtents(KvGeExtents3d& extents) {
  KvMutexGuard guard(readLock());
  const bool wasPending = isPending_;
  buildIfPending();
  if (box_.isValidExtents()) {
    extents = box_;
    return true;
  }
  if (wasPending) isPending_ = true;
  return false;
}

const KvGeTolerance& IndexImpl::toleranceRecord() {
  KvMutexGuard guard(readLock());
  buildIfPending();
  return tol_;
}

void IndexImpl::assignTolerance(const KvGeTolerance& tol) {
  KvMutexGuard guard(readLock());
  buildIfPending();
  tol_ = tol;
}

}  // namespace KvSi

KvSiSpatialIndexPtr kvsiCreateIndex(uint32_t flags, int32_t pendingCapacity, uint32_t depthLimit,
                                    uint32_t leafCapacity, double tolerance) {
  return KvRxObjectImpl<KvSi::IndexImpl>::createObject(flags, pendingCapacity, depthLimit,
                                                       leafCapacity, tolerance);
}
