#include "KvGeEllipArc2dImpl.h"

#include "KvGeCircArc2dImpl.h"

KvGeEllipArc2dImpl::KvGeEllipArc2dImpl(const KvGeCircArc2dImpl& arc) { set(arc); }

KvGeEllipArc2dImpl& KvGeEllipArc2dImpl::set(const KvGePoint2d& center,
                                            const KvGeVector2d& majorAxis,
                                            const KvGeVector2d& minorAxis, double majorRadius,
                                            double minorRadius, double startAngle,
                                            double endAngle) {
  setEllipse(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
  return *this;
}

KvGeEllipArc2dImpl& KvGeEllipArc2dImpl::set(const KvGeCircArc2dImpl& arc) {
  copyFields(arc);
  return *this;
}
