#ifndef KV_GE_BRANCH_GRAPH_H
#define KV_GE_BRANCH_GRAPH_H

// A planar graph of curve branches meeting at nodes, kept only to order the branches that leave
// one node by their angle in a plane. The graph owns its nodes and branches, never the curves.

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGePlane;
struct KvGeBranch;

struct KvGeBranchNode {
  int32_t number = -1;
  KvGePoint3d point;
  KvArray<KvGeBranch*> branches;
};

// reversed: the branch leaves its first node from the upper bound of the curve's range.
struct KvGeBranch {
  const KvGeCurve3d* curve = nullptr;
  double bounds[2] = {1e100, -1e100};
  int32_t number = -1;
  KvGeBranchNode* nodes[2] = {nullptr, nullptr};
  bool reversed = false;
};

class KvGeBranchGraph {
 public:
  // Numbered in creation order from 0.
  KvGeBranchNode* addNode(const KvGePoint3d& point);
  // Listed with both nodes (once when they are the same node). The curve is borrowed.
  KvGeBranch* addBranch(const KvGeCurve3d* curve, double lower, double upper, bool reversed,
                        KvGeBranchNode* from, KvGeBranchNode* to);
  int32_t nodeCount() const { return static_cast<int32_t>(nodes_.size()); }
  int32_t branchCount() const { return static_cast<int32_t>(branches_.size()); }

 private:
  std::vector<std::unique_ptr<KvGeBranchNode>> nodes_;
  std::vector<std::unique_ptr<KvGeBranch>> branches_;
};

// atan2(|a x b|, a . b), or 2 pi minus it when (a x b) . axis is negative: in [0, 2 pi).
double kvgeAngleAboutAxis(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeVector3d& axis);

// One branch of a node in its angular order: its number, the value it was sorted by and its
// direction in the plane (not unit).
struct KvGeOrderedBranch {
  int32_t number = -1;
  double value = 0.0;
  KvGeVector3d direction;
};

// Each branch of the node gets the chord from the node to its curve's point a hundredth of its
// range along it, less its part along the plane's normal; the first branch the value 0 and
// every other 2 pi minus its angle about the normal from the first, so that ascending values
// follow the branches clockwise about the normal. The sort is stable (equal values keep the
// node's order, so the order repeats from run to run); the node's branch list is rewritten in
// the answer's order.
std::vector<KvGeOrderedBranch> kvgeOrderBranchesAroundNode(const KvGeTolerance& tol,
                                                           KvGeBranchNode& node,
                                                           const KvGePlane& plane);

#endif  // KV_GE_BRANCH_GRAPH_H
