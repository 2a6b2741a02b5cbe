#include "KvGiRPlPlineProc.h"

#include <cmath>

#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvRaise.h"

void KvGiRPlPlineProc::assignFrom(const KvGiPolyline& source) {
  closed = source.isClosedChain();
  normalVector = source.normal();
  thicknessValue = source.thickness();
  constantWidthValue = source.constantWidth();
  linetypeGeneration = source.hasLinetypeGeneration();
  elevationValue = source.elevation();
  hasWidth = source.hasVertexWidths();
  entries.clear();
  const int32_t n = source.vertexCount();
  if (n <= 0) return;
  entries.reserve(static_cast<size_t>(n));
  const int32_t segments = closed ? n : n - 1;
  Entry previous;
  for (int32_t i = 0; i < segments; ++i) {
    Entry e = previous;
    e.type = source.segmentType(i);
    if (e.type == kCoincident || e.type == kPoint) {
      source.point2dAt(i, e.start);
      e.end = e.start;
      e.bulge = 0.0;
    } else if (e.type == kLine || e.type == kArc) {
      KvGeLineSeg2d segment;
      source.lineSegment2dAt(i, segment);
      segment.pointAtStart(e.start);
      segment.pointAtEnd(e.end);
      e.bulge = e.type == kArc ? source.bulgeAt(i) : 0.0;
    }
    source.widthsAt(i, e.startWidth, e.endWidth);
    entries.push_back(e);
    previous = e;
  }
  if (!closed) {
    Entry last;
    last.type = kLine;
    source.point2dAt(n - 1, last.start);
    source.point2dAt(0, last.end);
    entries.push_back(last);
  }
}

bool KvGiRPlPlineProc::anyEntryHasWidth() const {
  for (const Entry& e : entries)
    if (e.startWidth != 0.0 || e.endWidth != 0.0) return true;
  return false;
}

const KvGiRPlPlineProc::Entry& KvGiRPlPlineProc::entryAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) kvrxThrowInvalidIndex();
  return entries[static_cast<size_t>(index)];
}

bool KvGiRPlPlineProc::needsFrame() const {
  return !normalVector.equalsComponentwise(KvGeVector3d(0.0, 0.0, 1.0), 1e-10);
}

KvGiPolyline::SegmentType KvGiRPlPlineProc::segmentType(int32_t index) const {
  return static_cast<SegmentType>(entryAt(index).type);
}

void KvGiRPlPlineProc::lineSegment3dAt(int32_t index, KvGeLineSeg3d& segment) const {
  const Entry& e = entryAt(index);
  KvGePoint3d start(e.start.x, e.start.y, elevationValue);
  KvGePoint3d end(e.end.x, e.end.y, elevationValue);
  if (needsFrame()) {
    const KvGeMatrix3d frame = KvGeMatrix3d::ocsToWcsMatrix(normalVector);
    start.applyMatrix(frame);
    end.applyMatrix(frame);
  }
  segment.set(start, end);
}

void KvGiRPlPlineProc::lineSegment2dAt(int32_t index, KvGeLineSeg2d& segment) const {
  const Entry& e = entryAt(index);
  segment.set(e.start, e.end);
}

void KvGiRPlPlineProc::arcSegment2dAt(int32_t index, KvGeCircArc2d& arc) const {
  const Entry& e = entryAt(index);
  arc.setFromBulge(e.start, e.end, e.bulge);
}

void KvGiRPlPlineProc::arcSegment3dAt(int32_t index, KvGeCircArc3d& arc) const {
  KvGeCircArc2d arc2d;
  arcSegment2dAt(index, arc2d);
  const KvGePoint2d c = arc2d.center();
  const KvGeVector2d r = arc2d.refVec();
  KvGePoint3d center(c.x, c.y, elevationValue);
  KvGeVector3d refVec(r.x, r.y, 0.0);
  if (needsFrame()) {
    const KvGeMatrix3d frame = KvGeMatrix3d::ocsToWcsMatrix(normalVector);
    center.applyMatrix(frame);
    refVec.applyMatrix(frame);
  }
  const KvGeVector3d n = arc2d.isClockwise() ? -normalVector : normalVector;
  arc.set(center, n, refVec, arc2d.radius(), arc2d.startAngle(), arc2d.endAngle());
}

void KvGiRPlPlineProc::point2dAt(int32_t index, KvGePoint2d& point) const {
  point = entryAt(index).start;
}

double KvGiRPlPlineProc::bulgeAt(int32_t index) const { return entryAt(index).bulge; }

void KvGiRPlPlineProc::widthsAt(int32_t index, double& startWidth, double& endWidth) const {
  const Entry& e = entryAt(index);
  startWidth = e.startWidth;
  endWidth = e.endWidth;
}
