#ifndef KV_GE_OFFSET_CURVE3D_H
#define KV_GE_OFFSET_CURVE3D_H

#include "KvGeCurve3d.h"
#include "KvGeMatrix3d.h"

// A curve offset by a distance in the plane of the given normal.
class KvGeOffsetCurve3d : public KvGeCurve3d {
 public:
  // No base curve yet: evaluation, extents and transformation report eNullObjectPointer until
  // setBase gives it one.
  KvGeOffsetCurve3d();
  // makeCopy: the offset curve owns a copy of the base curve; otherwise it refers to it, and the
  // base curve must outlive it.
  KvGeOffsetCurve3d(const KvGeCurve3d& baseCurve, const KvGeVector3d& planeNormal,
                    double offsetDistance, bool makeCopy = true);
  KvGeOffsetCurve3d(const KvGeOffsetCurve3d& other);
  KvGeOffsetCurve3d& operator=(const KvGeOffsetCurve3d& other);

  KvGeVector3d offsetNormal() const;
  double offsetDistance() const;
  // The curve it offsets (a copy it owns, or the caller's curve).
  const KvGeEntity3d* baseCurve() const;
  bool isParamReversed() const;
  // The product of the transformations applied so far (compared by isEqualTo, handed to the
  // plane form; evaluation does not read it).
  KvGeMatrix3d transformMatrix() const;
  KvGeOffsetCurve3d& setParamReversed(bool reversed);
  KvGeOffsetCurve3d& setTransformMatrix(const KvGeMatrix3d& m);
  // Stored as given (not made unit): the distance scales with its length.
  KvGeOffsetCurve3d& setNormal(const KvGeVector3d& normal);
  KvGeOffsetCurve3d& setOffset(double distance);
  // makeCopy: own a copy of the curve; otherwise it must outlive this one.
  KvGeOffsetCurve3d& setBase(const KvGeCurve3d& curve, bool makeCopy = true);
};

#endif  // KV_GE_OFFSET_CURVE3D_H
