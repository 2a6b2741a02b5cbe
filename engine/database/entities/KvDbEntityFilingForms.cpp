#include "KvDbEntityFilingForms.h"

#include <cmath>

#include "KvDb2dEntityImpl.h"
#include "KvDbDwgCompactFields.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbValidateNormal.h"
#include "KvGeMatrix3d.h"

KvDbDwgCompactFields* kvdbCompactPointStream(KvDbDwgFiler& filer) {
  if (filer.filerKind() != KvDb::kFileFiler || filer.dwgVersion() <= KvDb::kDwgAC1014)
    return nullptr;
  return filer.compactFields();
}

KvGeVector3d kvdbReadValidatedNormal(KvDbDwgFiler& filer, KvDbObjectId holder) {
  return kvdbValidateNormal(filer.readExtrusion(), filer.auditInfo(), holder);
}

bool KvDbR12PointGroups::take(KvDbDxfFiler& filer, int32_t code) {
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  if (code >= 10 && code <= 13) {
    const int32_t i = code - 10;
    if (bag) {
      filer.readPoint3d(points[i]);
      hasZ[i] = true;
    } else {
      points[i].x = filer.readDouble();
    }
    return true;
  }
  if (code >= 20 && code <= 23) {
    points[code - 20].y = filer.readDouble();
    return true;
  }
  if (code >= 30 && code <= 33) {
    points[code - 30].z = filer.readDouble();
    hasZ[code - 30] = true;
    return true;
  }
  switch (code) {
    case 38:
      elevation = filer.readDouble();
      hasElevation = true;
      return true;
    case 210:
      if (bag)
        filer.readVector3d(extrusion);
      else
        extrusion.x = filer.readDouble();
      return true;
    case 220:
      extrusion.y = filer.readDouble();
      return true;
    case 230:
      extrusion.z = filer.readDouble();
      return true;
    default:
      return false;
  }
}

KvGeVector3d KvDbR12PointGroups::normalOr(const KvGeVector3d& current, KvDbDxfFiler& filer,
                                          KvDbObjectId holder) const {
  if (extrusion.x == 0.0 && extrusion.y == 0.0 && extrusion.z == 0.0) return current;
  return kvdbValidateNormal(extrusion, filer.auditInfo(), holder);
}

bool KvDbR12PointGroups::elevationApplies() const {
  return hasElevation && std::fabs(elevation) > 1e-10;
}

KvGePoint3d kvdbOcsToWcs(const KvGePoint3d& point, const KvGeVector3d& normal) {
  if (kvdbIsWorldNormal(normal)) return point;
  return KvGeMatrix3d::ocsToWcsMatrix(normal) * point;
}

KvGePoint3d kvdbWcsToOcs(const KvGePoint3d& point, const KvGeVector3d& normal) {
  if (kvdbIsWorldNormal(normal)) return point;
  return KvGeMatrix3d::wcsToOcsMatrix(normal) * point;
}

KvGeVector3d kvdbValidateNormalOf(const KvGeVector3d& normal, KvDbFiler& filer,
                                  KvDbObjectId holder) {
  return kvdbValidateNormal(normal, filer.auditInfo(), holder);
}
