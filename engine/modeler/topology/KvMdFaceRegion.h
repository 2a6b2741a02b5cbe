#ifndef KV_MD_FACE_REGION_H
#define KV_MD_FACE_REGION_H

// A face seen by the kernel's region services: its loops in order, each coedge with its
// parameter-space curve and period shift and its edge's 3D curve and start vertex. Everything is
// read live from the face, which is borrowed and must outlive the region; nothing is copied. A
// loop handle carries the KvMdLoop itself, so a handle naming anything else is refused.

#include <memory>

#include "KvGeRegion.h"

class KvMdFace;

class KvMdFaceRegion : public KvGeRegionInterface {
 public:
  // The periods are taken once, here, and stay 0 without a surface.
  explicit KvMdFaceRegion(const KvMdFace* face);

  const KvGeSurface* getSurface(int32_t& loopCount) const override;
  // eInvalidIndex outside the face's loops.
  KvGeLoopHandle getLoop(int32_t index) const override;
  // The face's parameter orientation, the same for every loop.
  void getLoopProps(const KvGeLoopHandle& loop, bool& reversed, int32_t& edgeCount) const override;
  // An unbounded side of a domain reads as -1e100 or +1e100; a missing curve answers null.
  void getCurveProps2d(const KvGeLoopHandle& loop, int32_t edge, const KvGeCurve2d*& curve,
                       KvGeRange& range, bool& reversed, KvGeVector2d& displacement) const override;
  // The edge's exact curve (or its tolerant curve), its domain, and whether the coedge runs
  // against it; tolerance receives the curve's deviation.
  void getCurveProps3d(const KvGeLoopHandle& loop, int32_t edge, const KvGeCurve3d*& curve,
                       KvGeRange& range, bool& reversed, double* tolerance) const override;
  // The coedge's start vertex (its edge's end for the second coedge of a pair); tolerance
  // receives the vertex's tolerance, 0 while it is unset.
  void getVertexProps(const KvGeLoopHandle& loop, int32_t vertex, KvGePoint3d& point,
                      double* tolerance) const override;
  bool isSeamless() const override;
  // A seamless face: all its loops; otherwise the outer loop alone. eGeneralModelingFailure
  // "Face with no loops" for a face that is neither seamless nor has loops.
  void getParamExtents(KvGeExtents2d& extents) const override;
  // The loops' own boxes; empty without loops.
  void getEdgeExtents(KvGeExtents3d& extents, const KvGeMatrix3d* transform) const override;
  // The face's cached boxes, so that each face computes them once.
  void getUvBox(KvGeUvBox& box, KvGeUvBox* tightBox) const override;
  void getExtents3d(KvGeExtents3d& extents, const KvGeMatrix3d* transform) const override;
  // Brings the coedges' period shifts up to date through the installed face assembler
  // (KvMdFaceRegionHook.h); without one the shifts stay as the coedges carry them.
  void adjustDisplacements(const KvGeTolerance& tolerance) override;

  const KvMdFace* face;
  // The surface's period in u and v, 0 where it is not periodic.
  double periods[2] = {0.0, 0.0};
};

// Whether the face is seamless on a surface closed in u or v. Its loops may then run once around
// the closed direction and stay open in the parameter plane (the rims of a band, the base circle
// of a cone whose apex loop has no parameter curve), so winding numbers say nothing about them.
bool kvmdFaceWrapsClosedDirection(const KvMdFace* face);

// A copy of the face region that decides parameter points by the nearest crossing of an
// iso-line with the face's edges in model space, for a face that wraps a closed direction; null
// for every other face, whose own region answers by winding numbers.
std::unique_ptr<KvGeRegion> kvmdModelSpaceRegion(const KvMdFace* face);

#endif  // KV_MD_FACE_REGION_H
