#ifndef KV_MD_SHELL_ORIENTATION_H
#define KV_MD_SHELL_ORIENTATION_H

// Questions about sets of faces and pairs of curves that the topology validator, the body
// processor's shell steps and the booleans share: how many connected pieces a face set forms,
// whether a closed face set points out of the volume it bounds, and whether two bounded curves
// meet. A shell's closure is KvMdShell::isClosed (kvmdIsShellClosed).

#include <cstdint>
#include <map>
#include <memory>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvMdFace;
class KvMdShell;

// Component labels by face; -1 while a face is not reached.
using KvMdFaceLabels = std::map<const KvMdFace*, int32_t>;

// Labels every face of the array by its component (faces joined through the coedges of shared
// edges) and returns the number of components; null entries and repeated faces add none.
int32_t kvmdLabelFaceComponents(const KvArray<KvMdFace*>& faces, KvMdFaceLabels& labels);
// Gives label to the face and to every face reachable from it whose label is -1; a face missing
// from the map is entered with 0 and so never reached. Walks on an explicit stack.
void kvmdFloodFaceComponent(KvMdFace* face, int32_t label, KvMdFaceLabels& labels);
// One component exactly; an empty array is not connected.
bool kvmdAreFacesConnected(const KvArray<KvMdFace*>& faces);

// One crossing of an orientation ray with a face.
struct KvMdRayHit {
  KvGePoint2d uv;
  // A point's parameter on the ray; for an overlap the ray range lying on the face.
  double param = 0.0;
  KvGeRange range{1e100, -1e100};
  // Non-null only for an overlap: its parameter-space curve, owned by the hit.
  std::unique_ptr<KvGeCurve2d> overlap;
  KvMdFace* face = nullptr;

  bool isOverlap() const { return overlap != nullptr; }
};

// By the hit's place along the ray: its parameter, or the start of an overlap's range.
bool kvmdRayHitLess(const KvMdRayHit& a, const KvMdRayHit& b);
// The surface normal at the hit, turned over for a reversed face.
KvGeVector3d kvmdRayHitNormal(const KvMdRayHit& hit);

// Whether the faces point out of (outward 1) or into (0) the volume they bound, by rays through
// seeds: the centre of the faces' box, then the inner points of the first eight faces, up to 50
// rays each, from a source seeded with 1 on every call. The first ray that enters and leaves
// through face interiors without grazing decides; when its two normals disagree the answer is false
// at once. False, outward untouched, when no ray decides. A face whose inner point is needed and
// cannot be made raises eGeneralModelingFailure "Inner point generation failed".
bool kvmdFacesOrientation(const KvArray<KvMdFace*>& faces, uint8_t& outward,
                          const KvGeTolerance& tol);
// The same over the shell's faces; eInvalidInput "shell is null" for null.
bool kvmdShellOrientation(const KvMdShell* shell, uint8_t& outward, const KvGeTolerance& tol);

// Whether two curves meet within their intervals (unbounded sides as far as the curves go); the
// meeting points of the first curve are in points. Overlaps count only through their points.
// With ignoreEnds a point at an end of either curve, or whose stretch on the first curve
// reaches an end of it, is dropped.
bool kvmdCurvesIntersect(const KvGeCurve3d& curve1, const KvGeParamInterval& interval1,
                         const KvGeCurve3d& curve2, const KvGeParamInterval& interval2,
                         const KvGeTolerance& tol, KvArray<KvGePoint3d>& points, bool ignoreEnds);

#endif  // KV_MD_SHELL_ORIENTATION_H
