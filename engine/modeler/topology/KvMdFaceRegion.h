#ifndef KV_MD_FACE_REGION_H
#define KV_MD_FACE_REGION_H

// A face seen by the kernel's region services: its loops in order, each coedge with its
// parameter-space curve and period shift and its edge's 3D curve. The face is borrowed and must
// outlive the region; nothing is copied.

#include "KvGeRegion.h"

class KvMdFace;

class KvMdFaceRegion : public KvGeRegionInterface {
 public:
  explicit KvMdFaceRegion(const KvMdFace* face) : face_(face) {}

  const KvGeSurface* getSurface(int32_t& loopCount) const override;
  KvGeLoopHandle getLoop(int32_t index) const override;
  void getLoopProps(const KvGeLoopHandle& loop, bool& reversed, int32_t& edgeCount) const override;
  void getCurveProps2d(const KvGeLoopHandle& loop, int32_t edge, const KvGeCurve2d*& curve,
                       KvGeRange& range, bool& reversed, KvGeVector2d& displacement) const override;
  void getCurveProps3d(const KvGeLoopHandle& loop, int32_t edge, const KvGeCurve3d*& curve,
                       KvGeRange& range, bool& reversed, double* tolerance) const override;
  // The shifts are the ones the coedges carry.
  void adjustDisplacements(const KvGeTolerance& tolerance) override;

 private:
  const KvMdFace* face_;
};

#endif  // KV_MD_FACE_REGION_H
