#ifndef KV_MD_EXTRUSION_H
#define KV_MD_EXTRUSION_H

// The public face of an extrusion: contours on a surface moved along a straight direction
// between two distances, giving a solid with caps or a sheet of side faces. One object serves
// one run: construct, run, take the body the run hands out, destroy.

#include <cstdint>

#include "KvArray.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;
class KvMdExtrusionImpl;

class KvMdExtrusion {
 public:
  // The surface is copied; the contours (one curve list each) are the caller's and must outlive
  // the run. The profiles lie at startOffset * direction and endOffset * direction from the
  // contours (the direction is not normalised); a non-zero option gives elliptical arcs and
  // NURBS curves ruled side surfaces.
  KvMdExtrusion(const KvGeSurface& surface, const KvArray<KvArray<KvGeCurve3d*>>& contours,
                const KvGeVector3d& direction, double startOffset, double endOffset,
                bool createSolid, int32_t option, const KvGeTolerance& tolerance);
  ~KvMdExtrusion();
  KvMdExtrusion(const KvMdExtrusion&) = delete;
  KvMdExtrusion& operator=(const KvMdExtrusion&) = delete;

  // 0 with the new body in out, which the caller owns; otherwise the failure's code and a null
  // body. A second run answers eInvalidInput.
  KvResult run(KvMdBody*& out);

 private:
  KvMdExtrusionImpl* impl_;
};

#endif  // KV_MD_EXTRUSION_H
