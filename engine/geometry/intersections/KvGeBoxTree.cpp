#include "KvGeBoxTree.h"

#include <algorithm>
#include <cmath>

namespace {

// The union of the corners, componentwise: an empty box added changes nothing, and an empty
// union becomes the other box whole.
void includeBox(KvGeExtents3d& into, const KvGeExtents3d& box) {
  if (!into.isValidExtents()) {
    into = box;
    return;
  }
  into.minPoint = {std::min(into.minPoint.x, box.minPoint.x),
                   std::min(into.minPoint.y, box.minPoint.y),
                   std::min(into.minPoint.z, box.minPoint.z)};
  into.maxPoint = {std::max(into.maxPoint.x, box.maxPoint.x),
                   std::max(into.maxPoint.y, box.maxPoint.y),
                   std::max(into.maxPoint.z, box.maxPoint.z)};
}

// The ordering key of a box along an axis. NaN would break the strict weak order that the
// selection relies on (and may run it past the slice), so it sorts last, as infinity.
double centreOf(const KvGeExtents3d& box, int axis) {
  const double c = 0.5 * box.minPoint[axis] + 0.5 * box.maxPoint[axis];
  return std::isnan(c) ? HUGE_VAL : c;
}

}  // namespace

KvGeBoxTree::KvGeBoxTree(const KvArray<KvGeExtents3d>& boxesIn) : boxes(boxesIn) {
  const int32_t n = boxes.length();
  nodes.pushBack(Node());
  indices_.setCapacity(n);
  for (int32_t i = 0; i < n; ++i) indices_.pushBack(i);
  build(0, n, 0);
}

void KvGeBoxTree::build(int32_t first, int32_t end, int32_t node) {
  int32_t* list = indices_.writableData();
  const KvGeExtents3d* all = boxes.data();
  // The right half continues in this loop, the left half recurses: the depth stays that of the
  // tree, which halving the slice bounds by log2 of the box count.
  for (;;) {
    const int32_t n = end - first;
    KvGeExtents3d box;
    for (int32_t i = first; i < end; ++i) includeBox(box, all[list[i]]);
    nodes.writableAt(node).box = box;
    if (n <= 3) {
      Leaf leaf;
      for (int32_t i = 0; i < n; ++i) leaf.slots[i] = list[first + i];
      leaves.pushBack(leaf);
      Node& done = nodes.writableAt(node);
      done.leaf = leaves.length() - 1;
      done.left = done.right = -1;
      return;
    }
    const KvGeVector3d diagonal = box.maxPoint - box.minPoint;
    int axis = 0;
    double widest = std::fabs(diagonal.x);
    for (int i = 1; i < 3; ++i) {
      // A later axis wins a tie; a NaN extent never wins.
      if (std::fabs(diagonal[i]) >= widest) {
        widest = std::fabs(diagonal[i]);
        axis = i;
      }
    }
    const int32_t mid = n / 2;
    const auto below = [&](int32_t a, int32_t b) {
      return centreOf(all[a], axis) < centreOf(all[b], axis);
    };
    std::nth_element(list + first, list + first + mid, list + end, below);
    double split = centreOf(all[list[first + mid]], axis);
    if (n % 2 == 1) split = 0.5 * split + 0.5 * centreOf(all[list[first + mid + 1]], axis);
    std::partition(list + first, list + end,
                   [&](int32_t i) { return centreOf(all[i], axis) < split; });
    // The split stays at mid whatever the partition gave, so equal centres still halve the
    // slice and the build ends.
    const int32_t k = nodes.length();
    Node child;
    child.parent = node;
    nodes.pushBack(child);
    nodes.pushBack(child);
    Node& inner = nodes.writableAt(node);
    inner.leaf = -1;
    inner.left = k;
    inner.right = k + 1;
    build(first, first + mid, k);
    list = indices_.writableData();
    first += mid;
    node = k + 1;
  }
}

void KvGeBoxTree::collectOverlaps(int32_t node, const KvGeBoxTree& other, int32_t otherNode,
                                  KvArray<KvGeBoxPair>& result, double tolerance) const {
  const KvGeTolerance tol{tolerance, tolerance};
  for (;;) {
    const Node& a = nodes.checkedAt(node);
    const Node& b = other.nodes.checkedAt(otherNode);
    if (b.box.isSeparatedFrom(a.box, tol)) return;
    const bool aInner = a.leaf < 0, bInner = b.leaf < 0;
    if (aInner && bInner) {
      collectOverlaps(a.left, other, b.left, result, tolerance);
      collectOverlaps(a.right, other, b.left, result, tolerance);
      collectOverlaps(a.left, other, b.right, result, tolerance);
      node = a.right;
      otherNode = b.right;
    } else if (aInner) {
      collectOverlaps(a.left, other, otherNode, result, tolerance);
      node = a.right;
    } else if (bInner) {
      collectOverlaps(node, other, b.left, result, tolerance);
      otherNode = b.right;
    } else {
      const Leaf& la = leaves.checkedAt(a.leaf);
      const Leaf& lb = other.leaves.checkedAt(b.leaf);
      for (int32_t i : la.slots) {
        if (i < 0) break;
        const KvGeExtents3d& boxA = boxes.checkedAt(i);
        for (int32_t j : lb.slots) {
          if (j < 0) continue;
          if (!other.boxes.checkedAt(j).isSeparatedFrom(boxA, tol)) result.pushBack({i, j});
        }
      }
      return;
    }
  }
}

bool kvgeFindOverlappingBoxPairs(const KvArray<KvGeExtents3d>& first,
                                 const KvArray<KvGeExtents3d>& second,
                                 KvArray<KvGeBoxPair>& result, double tolerance) {
  if (first.isEmpty() || second.isEmpty()) {
    result.setCapacity(0);
    return false;
  }
  const KvGeBoxTree secondTree(second);
  const KvGeBoxTree firstTree(first);
  result.setCapacity(0);
  firstTree.collectOverlaps(0, secondTree, 0, result, tolerance);
  return !result.isEmpty();
}
