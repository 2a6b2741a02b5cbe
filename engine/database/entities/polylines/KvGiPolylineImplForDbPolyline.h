// The graphics interface's read-only view of a lightweight polyline, over the entity itself: the
// drawing hands it to the lightweight-polyline primitive, and the pipeline turns bulges, widths
// and thickness into lines, arcs and filled outlines.
#ifndef KV_GI_POLYLINE_IMPL_FOR_DB_POLYLINE_H
#define KV_GI_POLYLINE_IMPL_FOR_DB_POLYLINE_H

#include "KvDbPolyline.h"
#include "KvGiPolyline.h"

class KvGiPolylineImplForDbPolyline : public KvGiPolyline {
 public:
  // Holds a reference to the entity for its life.
  explicit KvGiPolylineImplForDbPolyline(const KvDbPolyline* polyline);

  int32_t vertexCount() const override;
  bool isClosedChain() const override;
  KvGeVector3d normal() const override;
  double thickness() const override;
  double constantWidth() const override;
  bool hasVertexWidths() const override;
  bool hasLinetypeGeneration() const override;
  double elevation() const override;
  SegmentType segmentType(int32_t index) const override;
  void lineSegment3dAt(int32_t index, KvGeLineSeg3d& segment) const override;
  void lineSegment2dAt(int32_t index, KvGeLineSeg2d& segment) const override;
  void arcSegment3dAt(int32_t index, KvGeCircArc3d& arc) const override;
  void arcSegment2dAt(int32_t index, KvGeCircArc2d& arc) const override;
  void point2dAt(int32_t index, KvGePoint2d& point) const override;
  double bulgeAt(int32_t index) const override;
  // KvError eInvalidIndex for an index not below the vertex count.
  void widthsAt(int32_t index, double& startWidth, double& endWidth) const override;
  // The entity, with a new reference.
  KvRxObjectPtr sourceObject() const override;

 private:
  KvSmartPtr<KvDbPolyline> polyline_;
};

#endif  // KV_GI_POLYLINE_IMPL_FOR_DB_POLYLINE_H
