#ifndef KV_GE_OFFSET_CURVE2D_H
#define KV_GE_OFFSET_CURVE2D_H

#include "KvGeCurve2d.h"
#include "KvGeMatrix2d.h"

// A curve at a signed distance beside a base curve: to the left of its direction for a positive
// distance, to the right for a negative one.
class KvGeOffsetCurve2d : public KvGeCurve2d {
 public:
  // makeCopy: the offset curve owns a copy of the base curve; otherwise it refers to it, and the
  // base curve must outlive it.
  KvGeOffsetCurve2d(const KvGeCurve2d& baseCurve, double offsetDistance, bool makeCopy = true);
  KvGeOffsetCurve2d(const KvGeOffsetCurve2d& other);
  KvGeOffsetCurve2d& operator=(const KvGeOffsetCurve2d& other);

  double offsetDistance() const;
  // The curve it offsets (a copy it owns, or the caller's curve).
  const KvGeCurve2d* baseCurve() const;
  bool isParamReversed() const;
  // The flag reverseParam toggles (recorded and handed to the form in space).
  bool paramReversed() const;
  KvGeOffsetCurve2d& setParamReversed(bool reversed);
  // The interval stays as it was (see KvGeOffsetCurve2d's constructor for makeCopy).
  KvGeOffsetCurve2d& setBaseCurve(const KvGeCurve2d& baseCurve, bool makeCopy = true);
  KvGeOffsetCurve2d& setOffsetDistance(double offsetDistance);
  // The matrix the curve carries along (compared by isEqualTo, handed to its form in space).
  KvGeMatrix2d getTransformation() const;
  KvGeOffsetCurve2d& setTransformation(const KvGeMatrix2d& m);
};

#endif  // KV_GE_OFFSET_CURVE2D_H
