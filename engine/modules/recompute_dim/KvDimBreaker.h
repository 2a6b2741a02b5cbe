// Dimension breaks: the lines and arcs of a rebuilt dimension block are cut where other drawing
// entities cross them (lines, arcs, circles, texts, lightweight polylines, other dimensions and
// block references) and between the points of static breaks. Every other block entity is kept
// as it is. One breaker serves one rebuild.
#pragma once

#include <cstdint>
#include <vector>

#include "KvDimRecomputor.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"

class KvDbBreakData;
class KvDbBreakPointRef;

struct KvDimBreakGap {
  // 1 one crossing, 2 the two crossings of a text box, 3 a static break.
  int32_t kind = 1;
  KvGePoint3d point1, point2;
  // Lines: the distance of point1 from the start (the sort key). Arcs: the angles.
  double distance = 0.0;
  double startParam = 0.0, endParam = 0.0;
};

// The angle under a chord of length h on a circle of the radius; pi for a zero radius.
double kvHalfGapAngle(double halfSize, double radius);

class KvDimBreaker {
 public:
  explicit KvDimBreaker(double breakSize);

  // The block's entities (block coordinates) and the block's placement in the drawing.
  void setUp(KvDbEntityArray& blockEntities, const KvGeMatrix3d& blockTransform);
  // Fills result; selfId is the dimension whose block is broken: it never breaks itself.
  void applyBreaks(const KvDbBreakData& breakData, const KvDbObjectId& selfId = KvDbObjectId());

  void clearGaps() { gaps.clear(); }
  void addGap(KvDimBreakGap gap);
  bool applyGaps();
  void addStaticBreak(const KvGePoint3d& point1, const KvGePoint3d& point2);

  double halfBreakSize = 0.0;
  KvGeMatrix3d transform;
  double tolerance = 1e-10;
  KvSmartPtr<KvDbEntity> currentEntity;
  std::vector<KvDimBreakGap> gaps;
  KvDbEntityArray* entities = nullptr;
  KvDbEntityArray result;

 private:
  void computeBreaks(const std::vector<KvSmartPtr<KvDbBreakPointRef>>& refs);
  // The crossings of the breaking entity (drawing coordinates, carried by placement) with the
  // current entity; depth bounds nested blocks.
  void addEntityGaps(const KvDbEntity* breaking, const KvGeMatrix3d& placement, int depth);
  void addSegmentGaps(const KvGePoint3d& a, const KvGePoint3d& b, bool infinite);
  void addCircleGaps(const KvGePoint3d& centre, double radius, double start, double end,
                     bool whole);
  void addBoxGaps(const KvGePoint3d (&corners)[4]);

  KvGeMatrix3d toBlock_;
  std::vector<KvDbObjectId> visited_;
  KvDbObjectId self_;
};
