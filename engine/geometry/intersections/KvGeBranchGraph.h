#ifndef KV_GE_BRANCH_GRAPH_H
#define KV_GE_BRANCH_GRAPH_H

// A planar graph of curve branches meeting at nodes, kept only to order the branches that leave
// one node by their angle in a plane. Its nodes and branches are the piece graph's vertices and
// edges, so that a branch departs from its node the way a piece does: a node's number is its
// index and its branches its edges; a branch's bounds are its lower and upper, its first and
// second node its start and end, and reversed tells that it leaves its first node from upper.
// The graph owns its nodes and branches, never the curves.

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGePieceGraph.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGePlane;

using KvGeBranchNode = KvGePieceGraphVertex;
using KvGeBranch = KvGePieceGraphEdge;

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
inline double kvgeAngleAboutAxis(const KvGeVector3d& a, const KvGeVector3d& b,
                                 const KvGeVector3d& axis) {
  return kvgeSignedAngleAbout(a, b, axis);
}

// One branch of a node in its angular order: its number, the value it was sorted by and its
// direction in the plane (not unit).
struct KvGeOrderedBranch {
  int32_t number = -1;
  double value = 0.0;
  KvGeVector3d direction;
};

// Each branch of the node gets its departure direction in the plane (the piece graph's: the
// chord to the branch's point where it has cleared the node's other branches by the tolerance,
// less its part along the plane's normal); the first branch the value 0 and every other 2 pi
// minus its angle about the normal from the first, so that ascending values follow the branches
// clockwise about the normal and a branch leaving the way the first does comes last. The sort
// is stable (equal values keep the node's order, so the order repeats from run to run); the
// node's branch list is rewritten in the answer's order.
std::vector<KvGeOrderedBranch> kvgeOrderBranchesAroundNode(const KvGeTolerance& tol,
                                                           KvGeBranchNode& node,
                                                           const KvGePlane& plane);

#endif  // KV_GE_BRANCH_GRAPH_H
