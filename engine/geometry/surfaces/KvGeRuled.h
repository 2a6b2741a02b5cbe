#ifndef KV_GE_RULED_H
#define KV_GE_RULED_H

#include "KvGeSurface.h"

class KvGeCurve3d;
class KvGeRuledImpl;

// The surface of the segments between two curves, or between a curve and a point (see
// KvGeRuledImpl).
class KvGeRuled : public KvGeSurface {
 public:
  // No sides: nothing is evaluated until a set.
  KvGeRuled();
  KvGeRuled(const KvGeCurve3d& first, const KvGeCurve3d& second);
  KvGeRuled(const KvGeRuled& other);
  KvGeRuled& operator=(const KvGeRuled& other);

  KvGeRuled& set(const KvGeCurve3d& first, const KvGeCurve3d& second);
  KvGeRuled& set(const KvGeCurve3d& first, const KvGePoint3d& second);
  KvGeRuled& set(const KvGePoint3d& first, const KvGeCurve3d& second);
  // side 0 or 1; the curve held (null for a point side), not owned by the caller.
  KvResult getCurve(int32_t side, const KvGeCurve3d*& curve) const;
  KvResult getPoint(int32_t side, KvGePoint3d& point) const;

 private:
  KvGeRuledImpl& ruled() const;
};

#endif  // KV_GE_RULED_H
