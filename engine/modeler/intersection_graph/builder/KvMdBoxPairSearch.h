#ifndef KV_MD_BOX_PAIR_SEARCH_H
#define KV_MD_BOX_PAIR_SEARCH_H

// The boxes of one side's topologies binned in a grid, so that the boxes near a box of the other
// side are found without looking at the far ones. A query answers, in ascending index order,
// exactly the boxes that a plain test of every box would keep (the two are not apart by more
// than the tolerance on any axis), so a caller that walks them sees the pairs in the order of a
// double loop over the two lists.

#include <cstdint>
#include <vector>

#include "KvGeExtents3d.h"

class KvMdBoxPairSearch {
 public:
  KvMdBoxPairSearch(std::vector<KvGeExtents3d> boxes, double tol);

  // The indices of the boxes not apart from box by more than tol, ascending.
  void near(const KvGeExtents3d& box, std::vector<int32_t>& out) const;
  // How many boxes the last query looked at (for the tests of the binning).
  int64_t visited() const { return visited_; }

 private:
  int32_t cellOf(double value, int32_t axis) const;

  std::vector<KvGeExtents3d> boxes_;
  double tol_;
  // Boxes too big for the grid, or with coordinates it cannot place, are looked at every time.
  std::vector<int32_t> everywhere_;
  KvGeExtents3d grid_;
  int32_t cells_[3] = {1, 1, 1};
  double size_[3] = {1.0, 1.0, 1.0};
  // Per cell the boxes that reach it, in ascending order.
  std::vector<std::vector<int32_t>> bins_;
  mutable std::vector<uint32_t> stamp_;
  mutable uint32_t query_ = 0;
  mutable int64_t visited_ = 0;
};

#endif  // KV_MD_BOX_PAIR_SEARCH_H
