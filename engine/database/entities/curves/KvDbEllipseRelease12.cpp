// The ellipse in a Release 12 save, which has no ellipse entity: a 2D polyline in the ellipse's
// plane through points sampled evenly along it.
#include <cmath>
#include <numbers>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbEllipse.h"
#include "KvGeMatrix3d.h"

namespace {

// Points per quarter turn: the converter's curve-segment setting.
constexpr int32_t kSegmentsPerQuarter = 8;
constexpr double kFullTurnTolerance = 1e-10;

}  // namespace

void KvDbEllipse::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                     KvSmartPtr<KvDbObject>& replacement,
                                     KvDbObjectId& replacementId, bool& keepData) const {
  KvDbCurve::replacementForSave(version, maintenanceRelease, replacement, replacementId, keepData);
  if (version > KvDb::kDwgAC1009 || !KvDb2dPolyline::staticClass()) return;
  double start = 0.0, end = 0.0;
  if (paramOfStart(start) != eOk || paramOfEnd(end) != eOk || !(end > start)) return;
  const double sweep = end - start;
  const int32_t count = std::max<int32_t>(
      2, int32_t(std::floor(kSegmentsPerQuarter * sweep / (std::numbers::pi / 2) + 1.5)));
  const bool whole = std::fabs(sweep - 2 * std::numbers::pi) <= kFullTurnTolerance;

  const KvGeVector3d normal = fetchNormal();
  const KvGeMatrix3d toOcs = KvGeMatrix3d::ocsToWcsMatrix(normal).inverted();
  KvGePoint3d centre = fetchCenter();
  centre.applyMatrix(toOcs);

  const KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::createInstance();
  polyline->copyPropertiesFrom(this);
  polyline->putNormal(normal);
  polyline->putElevation(centre.z);
  if (whole) polyline->makeClosed();
  // A whole ellipse's last point is its first: the closed polyline does not repeat it.
  const int32_t kept = whole ? count - 1 : count;
  for (int32_t i = 0; i < kept; ++i) {
    KvGePoint3d point;
    if (pointFromParam(start + sweep * i / (count - 1), point) != eOk) return;
    point.applyMatrix(toOcs);
    const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::createInstance();
    vertex->putPosition(KvGePoint3d(point.x, point.y, centre.z));
    polyline->appendVertex(vertex.get());
  }
  replacement = KvSmartPtr<KvDbObject>(polyline.get());
  keepData = true;
}
