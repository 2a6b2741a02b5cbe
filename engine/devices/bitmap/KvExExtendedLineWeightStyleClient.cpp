#include "KvExExtendedLineWeightStyleClient.h"

#include <cmath>
#include <numbers>

#include "KvGeTolerance.h"

namespace {

// Turns of at most this many radians join collinear segments: no piece is needed.
constexpr double kCollinearTurn = 1e-10;
// Miters have no length limit: a near-reversal gives a spike of length h / m, far off the
// drawing. Only a sine m at or below this leaves the tip at half width, so it stays finite.
constexpr double kMiterMinimum = 1e-10;

}  // namespace

KvExExtendedLineWeightStyleClient::KvExExtendedLineWeightStyleClient(const KvGeVector3d& normal,
                                                                     double width, int32_t capStyle,
                                                                     int32_t joinStyle)
    : normal_(normal),
      width_(width),
      halfWidth_(width * 0.5),
      capStyle_(capStyle),
      joinStyle_(joinStyle),
      piece_{},
      sourceIndexes_{} {}

bool KvExExtendedLineWeightStyleClient::segmentDirection(const KvGePoint3d& from,
                                                         const KvGePoint3d& to,
                                                         KvGeVector3d& out) const {
  KvGeVector3d d = to - from;
  d -= normal_ * d.dotProduct(normal_);
  KvGe::ErrorCondition status = KvGe::kOk;
  d.normalizeChecked(kvgeDefaultTolerance, status);
  if (status != KvGe::kOk || !std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
    return false;
  out = d;
  return true;
}

bool KvExExtendedLineWeightStyleClient::firstDirection(const KvGePoint3d* points, int32_t count,
                                                       KvGeVector3d& out) const {
  if (!points) return false;
  for (int32_t i = 0; i + 1 < count; ++i) {
    KvGeVector3d d;
    if (segmentDirection(points[i], points[i + 1], d)) {
      out = -d;
      return true;
    }
  }
  return false;
}

bool KvExExtendedLineWeightStyleClient::lastDirection(const KvGePoint3d* points, int32_t count,
                                                      KvGeVector3d& out) const {
  if (!points) return false;
  for (int32_t i = count - 1; i > 0; --i)
    if (segmentDirection(points[i - 1], points[i], out)) return true;
  return false;
}

KvGeVector3d KvExExtendedLineWeightStyleClient::inPlaneFallback() const {
  KvGeVector3d v = normal_.anyPerpendicular();
  KvGe::ErrorCondition status = KvGe::kOk;
  v.normalizeChecked(kvgeDefaultTolerance, status);
  return status == KvGe::kOk ? v : KvGeVector3d::kXAxis;
}

bool KvExExtendedLineWeightStyleClient::emitPiece(int32_t count) {
  return emitPolygon(piece_, count);
}

bool KvExExtendedLineWeightStyleClient::emitCap(const KvGePoint3d& at, const KvGeVector3d& outward,
                                                int32_t vertex) {
  const double h = halfWidth_;
  const KvGeVector3d side = normal_.cross(outward);
  for (int32_t& index : sourceIndexes_)
    index = vertex;
  switch (capStyle_) {
    case kCapSquare:
      piece_[0] = at + outward * h + side * h;
      piece_[1] = at + side * h;
      piece_[2] = at - side * h;
      piece_[3] = at + outward * h - side * h;
      return emitPiece(4);
    case kCapRound:
      return emitRoundJoin(at, normal_, h);
    case kCapDiamond:
      piece_[0] = at + outward * h;
      piece_[1] = at + side * h;
      piece_[2] = at - side * h;
      return emitPiece(3);
    default:
      return true;
  }
}

bool KvExExtendedLineWeightStyleClient::emitJoin(const KvGePoint3d& at,
                                                 const KvGeVector3d& previous,
                                                 const KvGeVector3d& previousSide,
                                                 const KvGeVector3d& direction,
                                                 const KvGeVector3d& side, int32_t vertex) {
  const double h = halfWidth_;
  for (int32_t& index : sourceIndexes_)
    index = vertex;
  if (joinStyle_ == kJoinRound) return emitRoundJoin(at, normal_, h);
  if (joinStyle_ != kJoinMiter && joinStyle_ != kJoinBevel && joinStyle_ != kJoinDiamond)
    return true;
  double turn = std::atan2(-side.dotProduct(previous), side.dotProduct(previousSide));
  if (std::fabs(turn) <= kCollinearTurn) return true;
  // The outer side of the turn; a left turn measures its outer angle the long way round.
  double outer = 1.0;
  if (turn > 0) {
    outer = -1.0;
    turn -= 2.0 * std::numbers::pi;
  }
  piece_[0] = at;
  piece_[1] = at + previousSide * (outer * h);
  if (joinStyle_ == kJoinBevel) {
    piece_[2] = at + side * (outer * h);
    return emitPiece(3);
  }
  KvGeVector3d tip = previousSide * h;
  tip.turnBy(turn * 0.5, normal_);
  if (joinStyle_ == kJoinMiter && h != 0.0) {
    const double m = direction.cross(tip * (1.0 / h)).length();
    if (m > kMiterMinimum) tip = tip * (1.0 / m);
  }
  piece_[2] = at + tip;
  piece_[3] = at + side * (outer * h);
  return emitPiece(4);
}

bool KvExExtendedLineWeightStyleClient::drawWidePolyline(const KvGePoint3d* points, int32_t count) {
  if (!points || count < 2) return false;
  const int32_t last = count - 1;
  const bool closed = count > 3 && points[0].isEqualTo(points[last]);

  KvGeVector3d previous, previousSide;
  bool hasPrevious = false;
  if (closed) {
    hasPrevious = lastDirection(points, count, previous);
    if (hasPrevious) previousSide = normal_.cross(previous);
  } else {
    KvGeVector3d outward;
    if (!firstDirection(points, count, outward)) outward = inPlaneFallback();
    if (!emitCap(points[0], outward, 0)) return false;
  }

  for (int32_t i = 0; i < last; ++i) {
    KvGeVector3d direction;
    if (!segmentDirection(points[i], points[i + 1], direction)) continue;
    const KvGeVector3d side = normal_.cross(direction);
    if (hasPrevious && (i > 0 || closed) &&
        !emitJoin(points[i], previous, previousSide, direction, side, i))
      return false;
    const double h = halfWidth_;
    piece_[0] = points[i] + side * h;
    piece_[1] = points[i + 1] + side * h;
    piece_[2] = points[i + 1] - side * h;
    piece_[3] = points[i] - side * h;
    sourceIndexes_[0] = sourceIndexes_[3] = i;
    sourceIndexes_[1] = sourceIndexes_[2] = i + 1;
    if (!emitPiece(4)) return false;
    previous = direction;
    previousSide = side;
    hasPrevious = true;
  }

  if (!closed) {
    KvGeVector3d outward;
    if (!lastDirection(points, count, outward)) outward = inPlaneFallback();
    if (!emitCap(points[last], outward, last)) return false;
  }
  return true;
}
