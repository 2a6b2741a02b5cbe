// Field forms the basic entities share in DWG and DXF files.
#ifndef KV_DB_ENTITY_FILING_FORMS_H
#define KV_DB_ENTITY_FILING_FORMS_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbDwgCompactFields;
class KvDbDwgFiler;
class KvDbDxfFiler;

// The compact field forms of a file filer of version above 21 (after "AC1014"), where lines and
// faces store their points in compact forms; null for older versions and other filers.
KvDbDwgCompactFields* kvdbCompactPointStream(KvDbDwgFiler& filer);

// The normal read in the stream's extrusion form and passed through the database's normal
// validation with the filer's audit information.
KvGeVector3d kvdbReadValidatedNormal(KvDbDwgFiler& filer, KvDbObjectId holder);

// The point groups of a Release 12 DXF entity, gathered while its reader walks the groups:
// corners 10 to 13 with their 20s and 30s, elevation 38 and extrusion 210, 220, 230.
struct KvDbR12PointGroups {
  KvGePoint3d points[4];
  bool hasZ[4] = {false, false, false, false};
  double elevation = 0.0;
  bool hasElevation = false;
  KvGeVector3d extrusion{0.0, 0.0, 0.0};

  // Takes the group whose code was just read when it is one of the above and answers true; a
  // bag filer delivers 10 to 13 and 210 as whole points.
  bool take(KvDbDxfFiler& filer, int32_t code);
  // An extrusion that is not the zero vector, validated; else the current normal.
  KvGeVector3d normalOr(const KvGeVector3d& current, KvDbDxfFiler& filer,
                        KvDbObjectId holder) const;
  // An elevation beyond 1e-10 that stands in for a Z the point lacks.
  bool elevationApplies() const;
};

// The world point of a point given in the object coordinate system of the normal; unchanged for
// the world Z axis.
KvGePoint3d kvdbOcsToWcs(const KvGePoint3d& point, const KvGeVector3d& normal);
KvGePoint3d kvdbWcsToOcs(const KvGePoint3d& point, const KvGeVector3d& normal);

class KvDbFiler;
// A normal read from a DXF group, passed through the database's normal validation with the
// filer's audit information.
KvGeVector3d kvdbValidateNormalOf(const KvGeVector3d& normal, KvDbFiler& filer,
                                  KvDbObjectId holder);

#endif  // KV_DB_ENTITY_FILING_FORMS_H
