#include "KvGeBranchGraph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvGeCurve3d.h"
#include "KvGePlane.h"

KvGeBranchNode* KvGeBranchGraph::addNode(const KvGePoint3d& point) {
  auto node = std::make_unique<KvGeBranchNode>();
  node->number = nodeCount();
  node->point = point;
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

KvGeBranch* KvGeBranchGraph::addBranch(const KvGeCurve3d* curve, double lower, double upper,
                                       bool reversed, KvGeBranchNode* from, KvGeBranchNode* to) {
  auto branch = std::make_unique<KvGeBranch>();
  branch->curve = curve;
  branch->bounds[0] = lower;
  branch->bounds[1] = upper;
  branch->number = branchCount();
  branch->nodes[0] = from;
  branch->nodes[1] = to;
  branch->reversed = reversed;
  if (from) from->branches.pushBack(branch.get());
  if (to && to != from) to->branches.pushBack(branch.get());
  branches_.push_back(std::move(branch));
  return branches_.back().get();
}

double kvgeAngleAboutAxis(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeVector3d& axis) {
  const KvGeVector3d c = a.cross(b);
  const double angle = std::atan2(c.length(), a.dotProduct(b));
  if (c.dotProduct(axis) < 0.0) return 2.0 * std::numbers::pi - angle;
  return angle;
}

namespace {

// The chord from the node a small way along the branch. A branch that ends at the node leaves
// it from the other end of its range.
KvGeVector3d branchChord(const KvGeBranch& branch, const KvGeBranchNode& node) {
  const double lower = branch.bounds[0], upper = branch.bounds[1];
  const bool fromUpper = (branch.nodes[0] == &node) ? branch.reversed : !branch.reversed;
  double step = 1e-2 * (upper - lower);
  // An open range has no length to take a part of.
  if (!std::isfinite(step) || step > 1e97) step = 1.0;
  const double at = fromUpper ? upper - step : lower + step;
  return branch.curve->evalPoint(at) - node.point;
}

}  // namespace

std::vector<KvGeOrderedBranch> kvgeOrderBranchesAroundNode(const KvGeTolerance& /*tol*/,
                                                           KvGeBranchNode& node,
                                                           const KvGePlane& plane) {
  const KvGeVector3d normal = plane.unitNormal();
  std::vector<KvGeOrderedBranch> order;
  order.reserve(static_cast<size_t>(node.branches.length()));
  for (int32_t i = 0; i < node.branches.length(); ++i) {
    const KvGeBranch* branch = node.branches[i];
    KvGeOrderedBranch entry;
    entry.number = branch->number;
    const KvGeVector3d chord = branch->curve ? branchChord(*branch, node) : KvGeVector3d();
    entry.direction = chord - normal * chord.dotProduct(normal);
    if (i > 0)
      entry.value =
          2.0 * std::numbers::pi - kvgeAngleAboutAxis(order[0].direction, entry.direction, normal);
    order.push_back(entry);
  }
  std::stable_sort(
      order.begin(), order.end(),
      [](const KvGeOrderedBranch& a, const KvGeOrderedBranch& b) { return a.value < b.value; });
  KvArray<KvGeBranch*> sorted;
  for (const KvGeOrderedBranch& entry : order)
    for (KvGeBranch* branch : node.branches)
      if (branch->number == entry.number) {
        sorted.pushBack(branch);
        break;
      }
  node.branches = sorted;
  return order;
}
