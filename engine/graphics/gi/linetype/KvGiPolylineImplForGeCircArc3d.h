// A piece of a wide arc as a lightweight polyline of one arc segment with a constant width, so
// that the destination draws the piece at its width itself.
#ifndef KV_GI_POLYLINE_IMPL_FOR_GE_CIRC_ARC3D_H
#define KV_GI_POLYLINE_IMPL_FOR_GE_CIRC_ARC3D_H

#include "KvGeCircArc3d.h"
#include "KvGiPolyline.h"

class KvGiPolylineImplForGeCircArc3d : public KvGiPolyline {
 public:
  // The arc is copied and the copy runs from the start to the end parameter.
  KvGiPolylineImplForGeCircArc3d(const KvGeCircArc3d& arc, double startParam, double endParam,
                                 double width);

  int32_t vertexCount() const override { return 2; }
  bool isClosedChain() const override { return false; }
  KvGeVector3d normal() const override { return arc_.normal(); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return width_; }
  bool hasVertexWidths() const override { return false; }
  bool hasLinetypeGeneration() const override { return false; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t) const override { return kArc; }
  void lineSegment3dAt(int32_t, KvGeLineSeg3d&) const override {}
  void lineSegment2dAt(int32_t, KvGeLineSeg2d&) const override {}
  void arcSegment3dAt(int32_t, KvGeCircArc3d& arc) const override { arc = arc_; }
  void arcSegment2dAt(int32_t, KvGeCircArc2d& arc) const override;
  void point2dAt(int32_t, KvGePoint2d& point) const override { point = KvGePoint2d(0.0, 0.0); }
  double bulgeAt(int32_t) const override { return 0.0; }
  void widthsAt(int32_t, double&, double&) const override {}
  KvRxObjectPtr sourceObject() const override { return KvRxObjectPtr(); }

  double startParam() const { return startParam_; }
  double endParam() const { return endParam_; }

 private:
  KvGeCircArc3d arc_;
  double startParam_;
  double endParam_;
  double width_;
};

#endif  // KV_GI_POLYLINE_IMPL_FOR_GE_CIRC_ARC3D_H
