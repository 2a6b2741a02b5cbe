#ifndef KV_MD_REVOLUTION_H
#define KV_MD_REVOLUTION_H

// The public face of a revolution: planar contours turned about an axis in their plane between
// two angles, giving a solid (with plane caps for a partial turn) or a sheet. One object serves
// one run: construct, run, take the body the run hands out, destroy.

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;
class KvMdRevolutionImpl;

class KvMdRevolution {
 public:
  // The surface (the contours' plane) is copied; the contours (one curve list each) are the
  // caller's and must outlive the run. Angles in radians; options are the bits of
  // KvMdRevolutionImpl::Option: kSheet builds no caps; with any bit set an open contour is
  // accepted as a sheet, while without one only closed contours are (as a solid).
  KvMdRevolution(const KvGeSurface& surface, const KvArray<KvArray<KvGeCurve3d*>>& contours,
                 const KvGePoint3d& axisPoint, const KvGeVector3d& axisVector, double startAngle,
                 double endAngle, int32_t options, const KvGeTolerance& tolerance);
  ~KvMdRevolution();
  KvMdRevolution(const KvMdRevolution&) = delete;
  KvMdRevolution& operator=(const KvMdRevolution&) = delete;

  // 0 with the new body in out, which the caller owns; otherwise the failure's code and a null
  // body. A second run answers eInvalidInput.
  KvResult run(KvMdBody*& out);

 private:
  KvMdRevolutionImpl* impl_;
};

#endif  // KV_MD_REVOLUTION_H
