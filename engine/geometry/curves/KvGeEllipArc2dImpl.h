#ifndef KV_GE_ELLIP_ARC2D_IMPL_H
#define KV_GE_ELLIP_ARC2D_IMPL_H

#include "KvGeArc2dImpl.h"
#include "KvGeHeapPool.h"

class KvGeCircArc2dImpl;

// The 2D elliptical arc: KvGeArc2dImpl with a major radius of its own.
class KvGeEllipArc2dImpl : public KvGeArc2dImpl, public KvGePooledObject<KvGeEllipArc2dImpl> {
 public:
  using KvGePooledObject<KvGeEllipArc2dImpl>::operator new;
  using KvGePooledObject<KvGeEllipArc2dImpl>::operator delete;

  // The unit circle.
  KvGeEllipArc2dImpl() = default;
  KvGeEllipArc2dImpl(const KvGeEllipArc2dImpl&) = default;
  KvGeEllipArc2dImpl& operator=(const KvGeEllipArc2dImpl&) = default;
  // The circular arc's fields as they stand: the same points, parameters and offset.
  explicit KvGeEllipArc2dImpl(const KvGeCircArc2dImpl& arc);

  bool isOfKind(int32_t kind) const override {
    return kind == kEllipArc2d || kind == kConic2d || KvGeArc2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kEllipArc2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeEllipArc2dImpl(*this); }
  // The arc's points on a line, ray or segment (intersectWithLinear): p1 has the smaller x, or of
  // equal x the larger y.
  bool intersectWith(const KvGeLinearEnt2dImpl& line, int32_t& count, KvGePoint2d& p1,
                     KvGePoint2d& p2, const KvGeTolerance& tol) const {
    return intersectWithLinear(line, count, p1, p2, tol);
  }
  double majorRadius() const override { return majorRadius_; }
  void setMajorRadius(double radius) override { majorRadius_ = radius; }

  // Axes made unit; a negative radius stored positive with its axis turned around; offset 0.
  KvGeEllipArc2dImpl& set(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                          const KvGeVector2d& minorAxis, double majorRadius, double minorRadius,
                          double startAngle, double endAngle);
  // The circular arc's points with the world axes as axes ((0, -1) the minor one of a clockwise
  // arc), its angles measured from the x axis; this object's offset is kept.
  KvGeEllipArc2dImpl& set(const KvGeCircArc2dImpl& arc);
  // The full ellipse [0, 2 pi]: a negative radius turns its axis around; axes made unit
  // (1e-10).
  KvGeEllipArc2dImpl& set(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                          const KvGeVector2d& minorAxis, double majorRadius, double minorRadius);

 private:
  double majorRadius_ = 1.0;
};

#endif  // KV_GE_ELLIP_ARC2D_IMPL_H
