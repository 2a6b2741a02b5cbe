#include "KvGeEllipArc3d.h"

#include "KvGeCircArc3d.h"
#include "KvGeCircArc3dImpl.h"
#include "KvGeEllipArc3dImpl.h"

KvGeEllipArc3d::KvGeEllipArc3d() : KvGeCurve3d(new KvGeEllipArc3dImpl) {}

KvGeEllipArc3d::KvGeEllipArc3d(const KvGeEllipArc3d& other)
    : KvGeCurve3d(new KvGeEllipArc3dImpl(other.arcImpl())) {}

KvGeEllipArc3d::KvGeEllipArc3d(const KvGeCircArc3d& arc)
    : KvGeCurve3d(new KvGeEllipArc3dImpl(
          *static_cast<const KvGeCircArc3dImpl*>(implOfFamily(arc, kCircArc3d)))) {}

KvGeEllipArc3d::KvGeEllipArc3d(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
                               const KvGeVector3d& minorAxis, double majorRadius,
                               double minorRadius, double startAngle, double endAngle)
    : KvGeCurve3d(new KvGeEllipArc3dImpl) {
  set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
}

KvGeEllipArc3d::KvGeEllipArc3d(KvGeEllipArc3dImpl* adopted) : KvGeCurve3d(adopted) {}

KvGeEllipArc3dImpl& KvGeEllipArc3d::arcImpl() const {
  return *static_cast<KvGeEllipArc3dImpl*>(implOfFamily(*this, kEllipArc3d));
}

KvGePoint3d KvGeEllipArc3d::center() const { return arcImpl().center(); }

KvGeVector3d KvGeEllipArc3d::majorAxis() const { return arcImpl().majorAxis(); }

KvGeVector3d KvGeEllipArc3d::minorAxis() const { return arcImpl().minorAxis(); }

double KvGeEllipArc3d::majorRadius() const { return arcImpl().majorRadius(); }

double KvGeEllipArc3d::minorRadius() const { return arcImpl().minorRadius(); }

KvGeVector3d KvGeEllipArc3d::normal() const { return arcImpl().normal(); }

double KvGeEllipArc3d::startAng() const {
  return arcImpl().paramToAngle() + arcImpl().startParam();
}

double KvGeEllipArc3d::endAng() const { return arcImpl().paramToAngle() + arcImpl().endParam(); }

bool KvGeEllipArc3d::isCircleShaped(const KvGeTolerance& tol) const {
  return arcImpl().isCircleShaped(tol);
}

KvGeEllipArc3d& KvGeEllipArc3d::set(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
                                    const KvGeVector3d& minorAxis, double majorRadius,
                                    double minorRadius, double startAngle, double endAngle) {
  arcImpl().EllipImpl::set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle,
                           endAngle, false);
  return *this;
}

KvGeEllipArc3d& KvGeEllipArc3d::operator=(const KvGeEllipArc3d& other) {
  KvGeEntity3dImpl* mine = impl();
  if (mine->kind() == kEllipArc3d && other.impl()->kind() == kEllipArc3d) {
    static_cast<KvGeEllipArc3dImpl*>(mine)->assign(other.arcImpl());
  } else {
    KvGeEntity3d::operator=(other);
  }
  return *this;
}
