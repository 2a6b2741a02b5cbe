#include "KvMdBoxPairSearch.h"

#include <algorithm>
#include <cmath>

#include "KvGeTolerance.h"

namespace {

// Coordinates beyond this are not binned: such boxes (unbounded geometry, empty boxes at 1e20)
// go on the list that every query looks at.
constexpr double kGridLimit = 1e15;
// A box reaching more cells than this is cheaper to test every time than to bin.
constexpr int64_t kMaxCellsPerBox = 512;
constexpr int32_t kMaxCellsPerAxis = 64;

bool binnable(const KvGeExtents3d& box) { return box.isValidExtents() && box.isWithin(kGridLimit); }

}  // namespace

KvMdBoxPairSearch::KvMdBoxPairSearch(std::vector<KvGeExtents3d> boxes, double tol)
    : boxes_(std::move(boxes)), tol_(tol), stamp_(boxes_.size(), 0) {
  int32_t placed = 0;
  for (const KvGeExtents3d& box : boxes_)
    if (binnable(box)) {
      grid_.includeExtents(box);
      ++placed;
    }
  if (placed > 0) {
    // About one box per cell; a flat axis gets one cell.
    const int32_t perAxis =
        std::clamp(int32_t(std::cbrt(double(placed))), int32_t(1), kMaxCellsPerAxis);
    for (int32_t axis = 0; axis < 3; ++axis) {
      const double extent = grid_.maxPoint[axis] - grid_.minPoint[axis];
      cells_[axis] = extent > 0.0 ? perAxis : 1;
      size_[axis] = extent > 0.0 ? extent / cells_[axis] : 1.0;
    }
  }
  bins_.resize(size_t(cells_[0]) * size_t(cells_[1]) * size_t(cells_[2]));
  for (int32_t i = 0; i < int32_t(boxes_.size()); ++i) {
    const KvGeExtents3d& box = boxes_[size_t(i)];
    if (!binnable(box)) {
      everywhere_.push_back(i);
      continue;
    }
    int32_t lo[3], hi[3];
    int64_t reach = 1;
    for (int32_t axis = 0; axis < 3; ++axis) {
      lo[axis] = cellOf(box.minPoint[axis] - tol_, axis);
      hi[axis] = cellOf(box.maxPoint[axis] + tol_, axis);
      reach *= hi[axis] - lo[axis] + 1;
    }
    if (reach > kMaxCellsPerBox) {
      everywhere_.push_back(i);
      continue;
    }
    for (int32_t x = lo[0]; x <= hi[0]; ++x)
      for (int32_t y = lo[1]; y <= hi[1]; ++y)
        for (int32_t z = lo[2]; z <= hi[2]; ++z)
          bins_[(size_t(x) * size_t(cells_[1]) + size_t(y)) * size_t(cells_[2]) + size_t(z)]
              .push_back(i);
  }
}

int32_t KvMdBoxPairSearch::cellOf(double value, int32_t axis) const {
  const double at = std::floor((value - grid_.minPoint[axis]) / size_[axis]);
  if (!(at > 0.0)) return 0;
  return at >= double(cells_[axis] - 1) ? cells_[axis] - 1 : int32_t(at);
}

void KvMdBoxPairSearch::near(const KvGeExtents3d& box, std::vector<int32_t>& out) const {
  out.clear();
  visited_ = 0;
  if (boxes_.empty()) return;
  if (++query_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0u);
    query_ = 1;
  }
  const KvGeTolerance tol{kvgeDefaultTolerance.equalVector, tol_};
  const auto consider = [&](int32_t i) {
    if (stamp_[size_t(i)] == query_) return;
    stamp_[size_t(i)] = query_;
    ++visited_;
    if (!box.isSeparatedFrom(boxes_[size_t(i)], tol)) out.push_back(i);
  };
  for (int32_t i : everywhere_)
    consider(i);
  if (!box.isValidExtents() || !box.isWithin(kGridLimit)) {
    // A box the grid cannot place (NaN or huge coordinates): every binned box is tested.
    for (int32_t i = 0; i < int32_t(boxes_.size()); ++i)
      consider(i);
  } else {
    bool outside = false;
    int32_t lo[3], hi[3];
    for (int32_t axis = 0; axis < 3; ++axis) {
      // Binned boxes were widened by tol when placed, so the query box is not.
      if (box.maxPoint[axis] < grid_.minPoint[axis] - tol_ ||
          box.minPoint[axis] > grid_.maxPoint[axis] + tol_)
        outside = true;
      lo[axis] = cellOf(box.minPoint[axis], axis);
      hi[axis] = cellOf(box.maxPoint[axis], axis);
    }
    if (!outside)
      for (int32_t x = lo[0]; x <= hi[0]; ++x)
        for (int32_t y = lo[1]; y <= hi[1]; ++y)
          for (int32_t z = lo[2]; z <= hi[2]; ++z)
            for (int32_t i :
                 bins_[(size_t(x) * size_t(cells_[1]) + size_t(y)) * size_t(cells_[2]) + size_t(z)])
              consider(i);
  }
  std::sort(out.begin(), out.end());
}
