#include "KvGiPolylineImplForGeCircArc3d.h"

#include "KvGeCircArc2d.h"

KvGiPolylineImplForGeCircArc3d::KvGiPolylineImplForGeCircArc3d(const KvGeCircArc3d& arc,
                                                               double startParam, double endParam,
                                                               double width)
    : arc_(arc), startParam_(startParam), endParam_(endParam), width_(width) {
  arc_.setAngles(startParam, endParam);
}

void KvGiPolylineImplForGeCircArc3d::arcSegment2dAt(int32_t, KvGeCircArc2d& arc) const {
  arc = KvGeCircArc2d();
}
