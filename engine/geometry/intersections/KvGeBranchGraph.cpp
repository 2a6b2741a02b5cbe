#include "KvGeBranchGraph.h"

#include <algorithm>
#include <numbers>

#include "KvGeParamInterval.h"
#include "KvGePlane.h"

KvGeBranchNode* KvGeBranchGraph::addNode(const KvGePoint3d& point) {
  nodes_.push_back(std::make_unique<KvGeBranchNode>(nodeCount(), point));
  return nodes_.back().get();
}

KvGeBranch* KvGeBranchGraph::addBranch(const KvGeCurve3d* curve, double lower, double upper,
                                       bool reversed, KvGeBranchNode* from, KvGeBranchNode* to) {
  auto branch = std::make_unique<KvGeBranch>(branchCount(), 0, 0, curve, KvGeRange{lower, upper},
                                             reversed, false);
  branch->start = from;
  branch->end = to;
  if (from) from->edges.pushBack(branch.get());
  if (to && to != from) to->edges.pushBack(branch.get());
  branches_.push_back(std::move(branch));
  return branches_.back().get();
}

std::vector<KvGeOrderedBranch> kvgeOrderBranchesAroundNode(const KvGeTolerance& tol,
                                                           KvGeBranchNode& node,
                                                           const KvGePlane& plane) {
  const KvGeVector3d normal = plane.unitNormal();
  const std::vector<KvGeVector3d> directions = kvgeDepartureDirections(tol, node, normal);
  struct Entry {
    KvGeOrderedBranch ordered;
    KvGeBranch* branch;
  };
  std::vector<Entry> entries;
  entries.reserve(directions.size());
  for (int32_t i = 0; i < node.edges.length(); ++i) {
    Entry entry{{node.edges[i]->index, 0.0, directions[size_t(i)]}, node.edges[i]};
    if (i > 0)
      entry.ordered.value =
          2.0 * std::numbers::pi - kvgeAngleAboutAxis(directions[0], directions[size_t(i)], normal);
    entries.push_back(entry);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.ordered.value < b.ordered.value;
  });
  KvArray<KvGeBranch*> sorted;
  std::vector<KvGeOrderedBranch> order;
  for (const Entry& entry : entries) {
    sorted.pushBack(entry.branch);
    order.push_back(entry.ordered);
  }
  node.edges = sorted;
  return order;
}
