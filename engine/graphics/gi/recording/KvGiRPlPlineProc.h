// The replay form of a lightweight polyline: a copy of every segment of a recorded polyline that
// answers the polyline interface by itself, after the polyline it came from is gone.
#ifndef KV_GI_RPL_PLINE_PROC_H
#define KV_GI_RPL_PLINE_PROC_H

#include <cstdint>
#include <vector>

#include "KvGePoint2d.h"
#include "KvGeVector3d.h"
#include "KvGiPolyline.h"
#include "KvRxObject.h"

class KvGiRPlPlineProc : public KvStaticRxObject<KvGiPolyline> {
 public:
  struct Entry {
    int32_t type = kLine;
    KvGePoint2d start;
    KvGePoint2d end;
    double bulge = 0.0;
    double startWidth = 0.0;
    double endWidth = 0.0;
  };

  std::vector<Entry> entries;
  bool closed = false;
  KvGeVector3d normalVector{0.0, 0.0, 1.0};
  double thicknessValue = 0.0;
  double constantWidthValue = 0.0;
  bool linetypeGeneration = false;
  double elevationValue = 0.0;
  bool hasWidth = false;

  // One entry per vertex of the source: its segments, and for an open chain a closing line from
  // the last vertex to the first that plays no part in drawing.
  void assignFrom(const KvGiPolyline& source);
  // True when an entry has a non-zero start or end width: how a database polyline answers it.
  bool anyEntryHasWidth() const;

  int32_t vertexCount() const override { return static_cast<int32_t>(entries.size()); }
  bool isClosedChain() const override { return closed; }
  KvGeVector3d normal() const override { return normalVector; }
  double thickness() const override { return thicknessValue; }
  double constantWidth() const override { return constantWidthValue; }
  bool hasVertexWidths() const override { return hasWidth; }
  bool hasLinetypeGeneration() const override { return linetypeGeneration; }
  double elevation() const override { return elevationValue; }
  // The accessors below raise eInvalidIndex for an index at or above the entry count.
  SegmentType segmentType(int32_t index) const override;
  void lineSegment3dAt(int32_t index, KvGeLineSeg3d& segment) const override;
  void lineSegment2dAt(int32_t index, KvGeLineSeg2d& segment) const override;
  void arcSegment3dAt(int32_t index, KvGeCircArc3d& arc) const override;
  void arcSegment2dAt(int32_t index, KvGeCircArc2d& arc) const override;
  void point2dAt(int32_t index, KvGePoint2d& point) const override;
  double bulgeAt(int32_t index) const override;
  void widthsAt(int32_t index, double& startWidth, double& endWidth) const override;

 private:
  const Entry& entryAt(int32_t index) const;
  // True when points of the polyline's plane need the plane's frame to reach world space.
  bool needsFrame() const;
};

#endif  // KV_GI_RPL_PLINE_PROC_H
