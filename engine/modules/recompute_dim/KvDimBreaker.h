// Dimension breaks: the lines and arcs of a rebuilt dimension block are cut where other drawing
// entities cross them (lines, rays and construction lines, arcs, circles, ellipses, splines,
// texts, polylines, leaders, multileaders, other dimensions and block references) and between
// the points of static breaks. Every other block entity is kept
// as it is. One breaker serves one rebuild.
#ifndef KV_DIM_BREAKER_H
#define KV_DIM_BREAKER_H

#include <cstdint>
#include <vector>

#include "KvDimRecomputor.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"

class KvDbBreakData;
struct KvDimPlaneArc;
class KvGeCurve3d;
class KvDbEllipse;
class KvDbSpline;
class KvDbPolyline;
class KvDb2dPolyline;
class KvDbDimension;
class KvDbBlockReference;
class KvDbLeader;
class KvDbMLeader;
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
// The crossings of a segment (or an arc) of the plane with the four edges of a text box, corners
// in walking order, edges taken first to second, second to third, third to fourth and fourth to
// first: the number of crossings an edge reported (a corner met counts on each of its two
// edges). For a segment with two crossings p1 and p2 are those; with four (through two corners)
// p1 is the first and p2 the second, or the third when the second repeats the first. For an arc
// p1 and p2 are the first two. Other counts leave p2 (and, with none, p1) as they were.
int kvTextBoxLineCrossings(const KvGePoint3d& start, const KvGePoint3d& end,
                           const KvGePoint3d (&corners)[4], KvGePoint3d& p1, KvGePoint3d& p2);
int kvTextBoxCurveCrossings(const KvDimPlaneArc& arc, const KvGePoint3d (&corners)[4],
                            KvGePoint3d& p1, KvGePoint3d& p2);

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
  // One straight breaking piece through a and b: reach 0 the segment, 1 the ray from a, 2 the
  // whole line.
  void addCrossingGaps(const KvGePoint3d& a, const KvGePoint3d& b, int reach);
  // Per kind of breaking entity, m carrying it into block coordinates: lines, rays and
  // construction lines; arcs and circles; the box of a text or MText; a spline's chords at a
  // thousandth of its extents' diagonal; a lightweight polyline's segments; a 2D polyline as
  // its lightweight twin (spline-fit ones break nothing); another dimension's block (rebuilt
  // first when it has none); a block's entities and the reference's attributes.
  void addLineGaps(const KvDbEntity& breaking, const KvGeMatrix3d& m);
  void addArcGaps(const KvDbEntity& breaking, const KvGeMatrix3d& m);
  void addTextGaps(const KvDbEntity& breaking, const KvGeMatrix3d& m);
  void addSplineGaps(const KvDbSpline& spline, const KvGeMatrix3d& m);
  void addPolylineGaps(const KvDbPolyline& polyline, const KvGeMatrix3d& m);
  void add2dPolylineGaps(const KvDb2dPolyline& polyline, const KvGeMatrix3d& placement,
                         int depth);
  void addDimensionGaps(const KvDbDimension& dimension, const KvGeMatrix3d& placement, int depth);
  void addBlockReferenceGaps(const KvDbBlockReference& reference, const KvGeMatrix3d& placement,
                             int depth);
  // Consecutive points (block coordinates) as segments.
  void addPathGaps(const std::vector<KvGePoint3d>& points);
  void addEllipseGaps(const KvDbEllipse& ellipse, const KvGeMatrix3d& placement);
  // The curve's chords within the tolerance.
  void addSampledCurveGaps(const KvGeCurve3d& curve, const KvGeMatrix3d& placement,
                           double chordTolerance);
  void addLeaderGaps(const KvDbLeader& leader, const KvGeMatrix3d& placement);
  void addMLeaderGaps(const KvDbMLeader& mleader, const KvGeMatrix3d& placement);
  void addCircleGaps(const KvGePoint3d& centre, double radius, double start, double end,
                     bool whole);
  void addBoxGaps(const KvGePoint3d (&corners)[4]);

  KvGeMatrix3d toBlock_;
  std::vector<KvDbObjectId> visited_;
  KvDbObjectId self_;
};

#endif  // KV_DIM_BREAKER_H
