// The records the modeller operations fill from their profile entities before they run, and the
// conversion of a body's boundary into such a record's contours.
#ifndef MD_SOLID_OPS_H
#define MD_SOLID_OPS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

class KvBrBrep;
class KvGeCurve3d;
class KvGePlane;

// What a profile turned out to be.
enum MdProfileKind : int32_t {
  kMdNoProfile = 0,
  kMdClosedPlanarContours = 1,
  kMdStraightCurve = 2,
};

// The common head of every operation record. The record owns its plane and every curve of its
// contours; the profile entities it was filled from are never owned.
struct MdSolidOps {
  struct ExtrudeParams;

  MdSolidOps() = default;
  MdSolidOps(const MdSolidOps&) = delete;
  MdSolidOps& operator=(const MdSolidOps&) = delete;
  ~MdSolidOps();

  // Every check and the modeller operation measure with this one.
  KvGeTolerance tolerance{1e-10, 1e-6};
  // Builder input validation while the result is converted back.
  bool validate = true;
  // A solid (true) or a sheet.
  bool solid = true;
  // The profile's plane; none until a profile conversion finds one.
  std::unique_ptr<KvGePlane> plane;
  // Each contour is a chain of curves in the order its loop walks them.
  std::vector<std::vector<std::unique_ptr<KvGeCurve3d>>> contours;
  int32_t profileKind = kMdClosedPlanarContours;

  // The curves of the edges of every loop of every face, one contour per loop at the end of the
  // record's contours, each curve oriented as its coedge runs and placed by the body's
  // transformation when it has one. eInvalidInput for an empty handle, an edge without a
  // curve, or a traversal that cannot start or advance (a body whose rings never close counts
  // as one); eDegenerateGeometry when no contour was made. On failure the contours keep what
  // was collected before the failing edge.
  static KvResult collectProfileFromBrep(MdSolidOps& record, const KvBrBrep& brep);
};

struct MdSolidOps::ExtrudeParams : MdSolidOps {
  // Zero until a check stores the plane's normal or the given direction.
  KvGeVector3d direction{0.0, 0.0, 0.0};
  double distance = 0.0;
  double taper = 0.0;
};

#endif  // MD_SOLID_OPS_H
