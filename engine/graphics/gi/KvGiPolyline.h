// The read-only face of a lightweight polyline: a planar chain of line and arc segments (arcs by
// bulges) with widths, an elevation, a normal and a thickness. Segment i runs from vertex i to
// vertex i + 1; on a closed chain the last one runs back to vertex 0.
#ifndef KV_GI_POLYLINE_H
#define KV_GI_POLYLINE_H

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGeVector3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGeCircArc2d;
class KvGeCircArc3d;
class KvGeLineSeg2d;
class KvGeLineSeg3d;

class KvGiPolyline : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiPolyline)
 public:
  enum SegmentType : int32_t { kLine = 0, kArc = 1, kCoincident = 2, kPoint = 3, kEmpty = 4 };

  virtual int32_t vertexCount() const = 0;
  virtual bool isClosedChain() const = 0;
  virtual KvGeVector3d normal() const = 0;
  virtual double thickness() const = 0;
  // 0 when the widths vary or are absent.
  virtual double constantWidth() const = 0;
  virtual bool hasVertexWidths() const = 0;
  virtual bool hasLinetypeGeneration() const = 0;
  virtual double elevation() const = 0;
  virtual SegmentType segmentType(int32_t index) const = 0;
  // The accessors raise KvError eInvalidIndex past the last segment.
  virtual void lineSegment3dAt(int32_t index, KvGeLineSeg3d& segment) const = 0;
  virtual void lineSegment2dAt(int32_t index, KvGeLineSeg2d& segment) const = 0;
  virtual void arcSegment3dAt(int32_t index, KvGeCircArc3d& arc) const = 0;
  virtual void arcSegment2dAt(int32_t index, KvGeCircArc2d& arc) const = 0;
  virtual void point2dAt(int32_t index, KvGePoint2d& point) const = 0;
  virtual double bulgeAt(int32_t index) const = 0;
  virtual void widthsAt(int32_t index, double& startWidth, double& endWidth) const = 0;
  virtual KvRxObjectPtr sourceObject() const { return KvRxObjectPtr(); }
};

#endif  // KV_GI_POLYLINE_H
