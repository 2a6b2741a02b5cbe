// The ellipse in a Release 12 save, which has no ellipse entity: what the Release 12 explode makes
// of its drawing, a 2D polyline in the ellipse's plane through points sampled along it.
#include "KvDbEllipse.h"
#include "KvGiDrawObjectForExplode.h"

void KvDbEllipse::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                     KvSmartPtr<KvDbObject>& replacement,
                                     KvDbObjectId& replacementId, bool& keepData) const {
  KvDbCurve::replacementForSave(version, maintenanceRelease, replacement, replacementId, keepData);
  if (version > KvDb::kDwgAC1009) return;
  if (const KvDbObjectPtr piece = kvdbRelease12Replacement(*this)) {
    replacement = piece;
    keepData = true;
  }
}
