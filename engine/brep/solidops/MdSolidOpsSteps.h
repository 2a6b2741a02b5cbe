// The steps the profile operations and the sweep share: a region's contours and plane, the
// contours as the modeller reads them, and a modeller body turned into the result geometry.
#ifndef MD_SOLID_OPS_STEPS_H
#define MD_SOLID_OPS_STEPS_H

#include "KvArray.h"
#include "KvResult.h"
#include "MdSolidOps.h"

class KvGeCurve3d;
class KvMdBody;
class KvModelerGeometry;

// The region's loops as contours and its plane, unbounded; eInvalidInput for a region without
// solid-model data or usable loops, eNonPlanarEntity for one neither planar nor linear.
KvResult mdContoursFromRegion(MdSolidOps& record, const MdSolidOps::ProfileEntity& region);
// The modeller reads contours as lists of plain pointers; the record keeps owning them.
KvArray<KvArray<KvGeCurve3d*>> mdContourPointers(const MdSolidOps& record);
// The modeller's body made solid-model data; the body is the caller's and deleted here.
KvResult mdBodyToGeometry(const MdSolidOps& record, KvResult made, KvMdBody* body,
                          KvSmartPtr<KvModelerGeometry>& result);

#endif  // MD_SOLID_OPS_STEPS_H
