#ifndef KV_GE_CONTOUR_NESTING_H
#define KV_GE_CONTOUR_NESTING_H

// The nesting of closed contours of one parameter plane: per contour, whether it winds
// positively around its interior and whether it bounds material from outside or is a hole, and
// every outer contour grouped with its direct holes. Profiles are checked with it before they
// are swept, silhouettes before they become faces, planar regions before their areas are summed.

#include <cstdint>

#include "KvArray.h"
#include "KvGeParamInterval.h"

class KvGeCurve2d;
class KvGeRegionInterface;

class KvGeContourNesting {
 public:
  using Contours = KvArray<KvArray<const KvGeCurve2d*>>;
  using Intervals = KvArray<KvArray<KvGeParamInterval>>;
  using Groups = KvArray<KvArray<int32_t>>;

  // Each contour is a chain of curves, borrowed; the arrays are shared, not copied.
  void setContours(const Contours& contours) { contours_ = contours; }
  // Per contour one interval per curve; empty (the default) uses every curve's own range.
  void setIntervals(const Intervals& intervals) { intervals_ = intervals; }
  // The point classifier's tolerance.
  void setTolerance(double tolerance) { tolerance_ = tolerance; }

  // KvError eInvalidInput "Nb contours is different from nb intervals" (or "Contour %d has no
  // curves"), eGeneralModelingFailure "Inner point generation failed", eInfinite "No
  // start point" for a contour whose first curve has no start; the region services' errors
  // pass. What was computed before an error stays readable.
  void run();

  // One entry per outer contour: its index first, then its direct holes. An island inside a hole
  // starts a group of its own; a contour of odd depth with no container one level up joins none.
  const Groups& getGroups() const { return groups_; }
  // KvError eInvalidInput "Invalid contour index" outside the computed contours.
  bool innerPointInside(int32_t contour) const;
  bool isOuter(int32_t contour) const;

 private:
  Contours contours_;
  Intervals intervals_;
  double tolerance_ = 1e-10;
  KvArray<bool> innerPointInside_;
  KvArray<bool> outer_;
  Groups groups_;
};

// Whether the region's own inner point classifies as inside it under the signed winding rule:
// true for loops that wind positively around their interior. KvError eGeneralModelingFailure
// "Inner point generation failed" when no inner point is found.
bool kvGeRegionInnerPointInside(const KvGeRegionInterface* region);

#endif  // KV_GE_CONTOUR_NESTING_H
