// The revolution of planar contours about an axis in their plane through a range of angles: a
// solid when the contours are closed and a solid is wanted (a partial turn gets two plane
// caps), a sheet otherwise. The input checks normalise the angles, cut the contour curves where
// they meet the axis, decide on which side of the axis the contours lie and find the runs of
// pieces between pieces on the axis; the construction steps build the body from that.
#ifndef KV_MD_REVOLUTION_IMPL_H
#define KV_MD_REVOLUTION_IMPL_H

#include <cstdint>
#include <map>
#include <memory>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvMdSweepBaseImpl.h"

class KvGeCurve3d;

// A copy of the curve turned by the angle about the axis, owned by the caller, with the interval
// of the piece's part of it in outInterval. A closed full circle is re-parametrised from its own
// start point, so that the interval starts at the turned position of the piece's start.
std::unique_ptr<KvGeCurve3d> kvmdRotatedCurveCopy(const KvGeCurve3d& curve,
                                                  const KvGeParamInterval& pieceInterval,
                                                  const KvGePoint3d& axisPoint,
                                                  const KvGeVector3d& axisVector, double angle,
                                                  const KvGeTolerance& tol,
                                                  KvGeParamInterval& outInterval);

// A stretch of one contour curve between two of its contacts with the axis (or its whole
// interval). The curve is the contour's own; several pieces can share it.
struct KvMdRevolutionPiece {
  const KvGeCurve3d* curve = nullptr;
  // Bounded at both ends, tolerance 1e-12.
  KvGeParamInterval interval;
};

class KvMdRevolutionImpl : public KvMdSweepBaseImpl {
 public:
  enum Option : int32_t {
    // No solid and no caps; pieces on the axis are refused.
    kSheet = 1,
    // A full turn is built as two spans of half a turn.
    kSplitFullTurn = 2,
    // Side surfaces come from the revolved-surface maker.
    kRevolvedSurfaces = 4,
    // A wide axis tolerance, and pieces that only lie near the axis are released from it.
    kWideAxisTolerance = 8,
  };

  // The angles are radians; a start above the end turns the other way about the reversed axis,
  // and a span above a full turn is cut to one.
  KvMdRevolutionImpl(const KvMdSweepBaseData& data, const KvGePoint3d& axisPoint,
                     const KvGeVector3d& axisVector, double startAngle, double endAngle,
                     int32_t options);
  ~KvMdRevolutionImpl() override;

  // The caller's input, unchanged, as the replay recording writes it.
  const KvGePoint3d& axisPoint() const { return m_axisPoint; }
  const KvGeVector3d& axisVector() const { return m_axisVector; }
  double startAngle() const { return m_startAngle; }
  double endAngle() const { return m_endAngle; }
  int32_t options() const { return m_options; }

 protected:
  // Runs once, before the shared validation: eInvalidInput for a surface that is no plane,
  // eNotImplementedYet for a sheet with a piece on the axis; refused input throws KvError.
  KvResult checkInput() override;

  // One span, or two half turns for a full turn with kSplitFullTurn.
  void initSpans() override;
  // A full turn gives every run of pieces of a contour a shell of its own; a partial one a
  // shell per contour group.
  KvResult createShells() override;
  // The vertices of every piece boundary at both ends of every span; points on the axis keep
  // one vertex, and a full turn of one span has one vertex per boundary, on the seam.
  // eDegenerateGeometry "Points too close" when a point off the axis does not move over a span.
  KvResult createVertices() override;
  // The profile edges (rotated copies of the pieces) and the lateral circles or arcs swept by
  // the piece boundaries; eDegenerateGeometry "Cannot rotate point close to axis" for a
  // boundary that lies next to the axis without being on it.
  KvResult createEdges() override;
  // The plane caps of a partial solid and one side face per piece off the axis and span.
  KvResult createFaces() override;
  // The loops of the caps and the side faces; a full turn of one span gives a segment
  // perpendicular to the axis a disc or an annulus without profile edges.
  KvResult createLoops() override;
  // A full turn gives each contour group one complex of all its shells; a partial turn one
  // complex per shell.
  KvMdBody* assembleBody() override;

  // The full circle the point sweeps about the working axis, starting and ending at the point;
  // false for a point within the equal-point tolerance of the axis.
  bool circleOfPoint(const KvGePoint3d& point, std::unique_ptr<KvGeCurve3d>& out) const;
  // The arc from start to end that the start point sweeps between the two angles (a full
  // circle for a full turn); false when the half-way point does not move away from the start.
  bool arcOfPoint(const KvGePoint3d& start, const KvGePoint3d& end, double angleFrom,
                  double angleTo, std::unique_ptr<KvGeCurve3d>& out) const;

  // The input checks, in the order checkInput calls them.
  void checkAngles();
  // The axis tolerance: 0.000524 with kWideAxisTolerance, else half the equal-point value.
  double axisTolerance() const;
  void classifyContours(double axisTol);
  bool hasPieceOnAxis() const;
  void markVerticesOnAxis(double axisTol);
  void releaseNearAxisPieces();
  void buildSideGroups();

  // The axis frame. N: the contour plane's unit normal; d: the working axis vector; u: d made
  // unit; m = d x N made unit points to the positive side of the axis.
  struct AxisFrame {
    KvGePoint3d origin;
    KvGeVector3d n;
    KvGeVector3d d;
    KvGeVector3d u;
    KvGeVector3d m;
    // Origin at the axis point, axes u, N, m.
    KvGeMatrix3d matrix;
    double side(const KvGePoint3d& p) const { return (p - origin).dotProduct(m); }
    double axial(const KvGePoint3d& p) const { return (p - origin).dotProduct(d); }
  };
  AxisFrame axisFrame() const;
  // The point turned by the angle about the working axis.
  KvGePoint3d rotated(const KvGePoint3d& point, double angle) const;

  KvGePoint3d m_axisPoint;
  KvGeVector3d m_axisVector;
  double m_startAngle = 0.0;
  double m_endAngle = 0.0;
  int32_t m_options = 0;

  KvGePoint3d m_workAxisPoint;
  KvGeVector3d m_workAxisVector;
  double m_workStartAngle = 0.0;
  double m_workEndAngle = 0.0;
  bool m_fullRevolution = false;
  // Per contour, one flag per piece boundary (pieces + 1).
  KvArray<KvArray<bool>> m_vertexOnAxis;
  // Per contour, one flag per piece.
  KvArray<KvArray<bool>> m_pieceOnAxis;
  // Per contour, one flag per piece: a line segment perpendicular to the axis.
  KvArray<KvArray<bool>> m_piecePerpendicular;
  bool m_contoursOnPositiveSide = true;
  // For each contour curve that meets the axis inside its interval, its sorted cut parameters.
  std::map<const KvGeCurve3d*, KvArray<double>> m_splitParams;
  KvArray<KvArray<KvMdRevolutionPiece>> m_pieces;
  // For each contour with pieces on the axis, the runs of piece indices off the axis.
  std::map<int32_t, KvArray<KvArray<int32_t>>> m_sideGroups;

 private:
  // The side of one curve (+1, -1, 0 on the axis), its pieces appended to contour c.
  int classifyCurve(int32_t c, const KvGeCurve3d& curve, const AxisFrame& frame, double axisTol);
};

#endif  // KV_MD_REVOLUTION_IMPL_H
