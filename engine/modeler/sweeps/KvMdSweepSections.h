// The sweep's sections: one per path curve, holding the contours placed at that curve, the side
// surface every contour curve sweeps along it and the four boundary curves of each side face,
// and, once the topology is made, the section's vertices, edges and faces.
#ifndef KV_MD_SWEEP_SECTIONS_H
#define KV_MD_SWEEP_SECTIONS_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;
class KvGeSurface;
class KvMdCoedge;
class KvMdEdge;
class KvMdFace;
class KvMdVertex;

// The arrays indexed [contour][curve] unless said otherwise. A slot that owns geometry is nulled
// by whoever takes the geometry over; a replaced curve or surface is deleted by the one that
// replaces it. The owning slots are startSurface, endPlane, sideSurfaces, generalSurfaces and the
// four iLine arrays; startSectionCurves, endSectionCurves and startCurves only refer to curves
// owned elsewhere (iLine, or the contours for the first section).
// A plain record: the arrays holding sections copy it freely, so it deletes nothing by itself;
// the sweep's destructor calls deleteOwnedGeometry.
struct KvMdSweepSection {
  // Every per-curve array sized to the contours' curve counts, all null (false); the cap loops
  // are left to the topology.
  void size(const KvArray<int32_t>& curveCounts);
  // Deletes the side surfaces, general surfaces and the four boundary curves and nulls them
  // together with the slots that refer to those curves. Start surface and end plane stay.
  void deleteBuiltGeometry();
  // deleteBuiltGeometry, then the start surface and the end plane.
  void deleteOwnedGeometry();
  // The two mirrors pointed at iLine[0][0] and iLine[0][1] again, after those were replaced.
  void refreshSectionCurves();

  // The operation's surface moved by the section's placement.
  KvGeSurface* startSurface = nullptr;
  // The surface at the section's end.
  KvGeSurface* endPlane = nullptr;
  // The four coedges of each side face.
  KvArray<KvArray<KvArray<KvMdCoedge*>>> loopCoedges;
  // Per shell group, per contour.
  KvArray<KvArray<KvArray<KvMdCoedge*>>> startCapLoops;
  KvArray<KvArray<KvArray<KvMdCoedge*>>> endCapLoops;
  KvArray<KvArray<KvGeSurface*>> sideSurfaces;
  // The NURBS swept surface of the same contour curve, which the joints are resolved on.
  KvArray<KvArray<KvGeSurface*>> generalSurfaces;
  // The contour curves at the section's start.
  KvArray<KvArray<KvGeCurve3d*>> startCurves;
  // Mirrors of iLine[0][0] and iLine[0][1]; the end curves are the next section's startCurves.
  KvArray<KvArray<KvGeCurve3d*>> startSectionCurves;
  KvArray<KvArray<KvGeCurve3d*>> endSectionCurves;
  // The side face uses its surface reversed.
  KvArray<KvArray<bool>> faceReversed;
  // The side face's boundary curves [idxUV][idxUpDown]: [0][0] the section curve at the start,
  // [0][1] at the end, [1][0] the rail through the contour curve's start point, [1][1] through
  // its end point.
  KvArray<KvArray<KvGeCurve3d*>> iLine[2][2];
};

// The topology of one section, every member per contour; c is the contour's curve count. The
// factory owns the elements.
struct KvMdSweepSectionTopology {
  // c + 1 each; entry c stays null for a closed contour, whose last curve ends at vertex 0.
  KvArray<KvArray<KvMdVertex*>> startVertices;
  KvArray<KvArray<KvMdVertex*>> endVertices;
  KvArray<KvArray<KvMdEdge*>> lateralEdges;
  // c each: edges on iLine[0][0] and iLine[0][1].
  KvArray<KvArray<KvMdEdge*>> startEdges;
  KvArray<KvArray<KvMdEdge*>> endEdges;
  KvArray<KvArray<KvMdFace*>> sideFaces;
};

// Both arrays have the same shape and every pair of curves the same parameter interval; true for
// two empty arrays.
bool kvmdSameParamRangeLists(const KvArray<KvArray<KvGeCurve3d*>>& a,
                             const KvArray<KvArray<KvGeCurve3d*>>& b, const KvGeTolerance& tol);

#endif  // KV_MD_SWEEP_SECTIONS_H
