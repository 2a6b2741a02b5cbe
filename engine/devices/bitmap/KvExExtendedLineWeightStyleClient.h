// Wide polylines as flat pieces: one quadrilateral per segment, a piece per join between
// segments and one per open end, after a cap style and a join style. The class knows nothing of
// pixels; a client receives every piece through its two emit operations.
#ifndef KV_EX_EXTENDED_LINE_WEIGHT_STYLE_CLIENT_H
#define KV_EX_EXTENDED_LINE_WEIGHT_STYLE_CLIENT_H

#include <cstdint>

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvExExtendedLineWeightStyleClient {
 public:
  enum CapStyle : int32_t { kCapButt = 0, kCapSquare = 1, kCapRound = 2, kCapDiamond = 3 };
  enum JoinStyle : int32_t { kJoinMiter = 0, kJoinBevel = 1, kJoinRound = 2, kJoinDiamond = 3 };

  // The pieces lie in the plane perpendicular to the normal, which must be a unit vector.
  KvExExtendedLineWeightStyleClient(const KvGeVector3d& normal, double width, int32_t capStyle,
                                    int32_t joinStyle);
  virtual ~KvExExtendedLineWeightStyleClient() = default;

  // Receives the work piece with 3 or 4 points; false stops the polyline.
  virtual bool emitPolygon(const KvGePoint3d* points, int32_t count) = 0;
  // Receives a point where a round cap or join is needed; false stops the polyline.
  virtual bool emitRoundJoin(const KvGePoint3d& point, const KvGeVector3d& normal,
                             double halfWidth) = 0;

  // False for fewer than two points or none, and as soon as an emit operation refuses; pieces
  // emitted before then stay emitted.
  bool drawWidePolyline(const KvGePoint3d* points, int32_t count);

  // Outward at the start: from the second point of the first segment with a direction back to
  // its first. False when no segment has one.
  bool firstDirection(const KvGePoint3d* points, int32_t count, KvGeVector3d& out) const;
  // Outward at the end: the forward direction of the last segment that has one.
  bool lastDirection(const KvGePoint3d* points, int32_t count, KvGeVector3d& out) const;
  // The unit direction from one point to the next within the plane; false when the segment's
  // length in the plane is within the default tolerance.
  bool segmentDirection(const KvGePoint3d& from, const KvGePoint3d& to, KvGeVector3d& out) const;

  const KvGeVector3d& normal() const { return normal_; }
  double width() const { return width_; }
  double halfWidth() const { return halfWidth_; }
  int32_t capStyle() const { return capStyle_; }
  int32_t joinStyle() const { return joinStyle_; }
  // For each point of the piece being emitted, the polyline vertex that produced it.
  const int32_t* sourceIndexes() const { return sourceIndexes_; }

 private:
  bool emitPiece(int32_t count);
  bool emitCap(const KvGePoint3d& at, const KvGeVector3d& outward, int32_t vertex);
  bool emitJoin(const KvGePoint3d& at, const KvGeVector3d& previous,
                const KvGeVector3d& previousSide, const KvGeVector3d& direction,
                const KvGeVector3d& side, int32_t vertex);
  // Any unit vector perpendicular to the normal, for caps of a polyline without a direction.
  KvGeVector3d inPlaneFallback() const;

  KvGeVector3d normal_;
  double width_;
  double halfWidth_;
  int32_t capStyle_;
  int32_t joinStyle_;
  KvGePoint3d piece_[4];
  int32_t sourceIndexes_[4];
};

#endif  // KV_EX_EXTENDED_LINE_WEIGHT_STYLE_CLIENT_H
