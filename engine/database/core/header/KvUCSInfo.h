// The UCS block that layouts, viewport entities, view and viewport records and UCS records
// share.
#ifndef KV_UCSINFO_H
#define KV_UCSINFO_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvAuditInfo;
class KvDbObject;

// Plain data. The axes are unit vectors and perpendicular to each other when the block is sound;
// checkAxes repairs blocks read from outside.
class KvUCSInfo {
 public:
  // Brings the axes back to unit length and perpendicular. Fixing happens without audit
  // information or when it fixes. With an object each problem is reported: to the audit
  // information (counted found, and fixed when fixing) or, without one, as a host warning of the
  // object's database. True when nothing was wrong.
  bool checkAxes(KvAuditInfo* audit, const KvDbObject* object);

  KvGePoint3d ucsOrigin;
  KvGeVector3d ucsXAxis{1.0, 0.0, 0.0};
  KvGeVector3d ucsYAxis{0.0, 1.0, 0.0};
  // 0 not orthographic, 1 top, 2 bottom, 3 front, 4 back, 5 left, 6 right.
  int32_t ucsOrthoType = 0;
  double elevation = 0.0;
  KvDbObjectId ucsBaseId;
  KvDbObjectId namedUcsId;
};

#endif  // KV_UCSINFO_H
