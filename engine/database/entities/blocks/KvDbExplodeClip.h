// Clipping of exploded geometry by closed contours in the x-y plane, taken together by the
// even-odd rule. Boxes are classified against the contours; point chains are cut where they cross
// a contour and only their pieces inside are kept. z plays no part in the test and is carried
// along linearly.
#pragma once

#include <vector>

#include "KvGeExtents3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvDbExplodeClip {
 public:
  enum class Side { kInside, kOutside, kCrossing };

  // Contours of fewer than three points bound nothing and are left out.
  void addContour(std::vector<KvGePoint2d> contour);
  bool isEmpty() const { return contours_.empty(); }

  bool contains(const KvGePoint2d& point) const;
  // kCrossing when a contour edge meets the box's outline or a contour point lies in it.
  Side classify(const KvGeExtents3d& box) const;

  // The pieces of the chain (closed: its last point joins its first) that lie inside. The chain
  // as it is when nothing crosses a contour: wholly inside gives it back (kInside), wholly
  // outside gives nothing (kOutside).
  Side clipChain(const std::vector<KvGePoint3d>& chain, bool closed,
                 std::vector<std::vector<KvGePoint3d>>& pieces) const;

 private:
  // Parameters in (0, 1) where a -> b crosses a contour edge, appended unsorted.
  void crossings(const KvGePoint2d& a, const KvGePoint2d& b, std::vector<double>& at) const;
  bool segmentMeetsContours(const KvGePoint2d& a, const KvGePoint2d& b) const;

  std::vector<std::vector<KvGePoint2d>> contours_;
};
