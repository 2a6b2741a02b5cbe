#include "KvDbPolylinePath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvGeTolerance.h"

namespace {

constexpr double kSlack = 1e-10;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

struct KvDbPolylinePath::Arc {
  KvGePoint3d center;
  KvGeVector3d start;  // from the centre to the segment's start
  double radius = 0.0;
  double sweep = 0.0;  // signed about the normal

  KvGeVector3d radial(const KvGeVector3d& normal, double fraction) const {
    const double turn = sweep * fraction;
    return start * std::cos(turn) + normal.cross(start) * std::sin(turn);
  }
};

KvDbPolylinePath::KvDbPolylinePath(std::vector<KvGePoint3d> points, std::vector<double> bulges,
                                   bool closed, const KvGeVector3d& normal)
    : points_(std::move(points)), bulges_(std::move(bulges)), closed_(closed), normal_(normal) {
  bulges_.resize(points_.size(), 0.0);
}

size_t KvDbPolylinePath::segmentCount() const {
  if (points_.empty()) return 0;
  return closed_ ? points_.size() : points_.size() - 1;
}

bool KvDbPolylinePath::arcOf(size_t segment, Arc& arc) const {
  const double bulge = bulges_[segment];
  const KvGePoint3d& a = points_[segment];
  const KvGePoint3d& b = points_[endOf(segment)];
  if (!(std::fabs(bulge) > kSlack) || a.isEqualTo(b)) return false;
  // The centre lies on the chord's perpendicular bisector in the plane, half the chord times the
  // cotangent of half the sweep away from it.
  const KvGeVector3d chord = b - a;
  const double half = chord.length() / 2.0;
  arc.sweep = 4.0 * std::atan(bulge);
  const double signedRadius = half / std::sin(arc.sweep / 2.0);
  const KvGeVector3d across = normal_.cross(chord).unitCopy();
  arc.center = a + chord * 0.5 + across * (signedRadius * std::cos(arc.sweep / 2.0));
  arc.start = a - arc.center;
  arc.radius = std::fabs(signedRadius);
  return true;
}

double KvDbPolylinePath::segmentLength(size_t segment) const {
  Arc arc;
  if (arcOf(segment, arc)) return std::fabs(arc.sweep) * arc.radius;
  return points_[segment].distanceTo(points_[endOf(segment)]);
}

KvGePoint3d KvDbPolylinePath::pointOnSegment(size_t segment, double fraction) const {
  Arc arc;
  if (arcOf(segment, arc)) return arc.center + arc.radial(normal_, fraction);
  const KvGePoint3d& a = points_[segment];
  return a + (points_[endOf(segment)] - a) * fraction;
}

KvResult KvDbPolylinePath::pointAt(double param, KvGePoint3d& point) const {
  if (!(param >= -kSlack) || points_.empty()) return eInvalidInput;
  if (param >= double(points_.size()) + 1.0) return eInvalidInput;
  size_t k = size_t(std::max(param, 0.0));
  const double fraction = param - double(k);
  if (k == points_.size()) {
    if (!closed_) return eInvalidInput;
    k = 0;
  }
  if (!(fraction > kSlack)) {
    point = points_[k];
    return eOk;
  }
  if (k + 1 == points_.size() && !closed_) return eInvalidInput;
  point = pointOnSegment(k, fraction);
  return eOk;
}

KvResult KvDbPolylinePath::paramAt(const KvGePoint3d& point, double tolerance,
                                   double& param) const {
  const size_t segments = segmentCount();
  for (size_t k = 0; k < segments; ++k) {
    const KvGePoint3d& a = points_[k];
    const KvGePoint3d& b = points_[endOf(k)];
    Arc arc;
    if (!arcOf(k, arc)) {
      const KvGeVector3d chord = b - a;
      const double length = chord.length();
      if (!(length > tolerance)) {
        if (!point.isEqualTo(a, KvGeTolerance{tolerance, tolerance})) continue;
        param = double(k);
        return eOk;
      }
      const double along = chord.dotProduct(point - a) / length;
      if (along < -tolerance || along > length + tolerance) continue;
      const KvGePoint3d foot = a + chord * (along / length);
      if (foot.distanceTo(point) > tolerance) continue;
      param = double(k) + std::clamp(along / length, 0.0, 1.0);
      return eOk;
    }
    const KvGeVector3d v = point - arc.center;
    if (std::fabs(v.dotProduct(normal_)) > tolerance) continue;
    if (std::fabs(v.length() - arc.radius) > tolerance) continue;
    // The signed turn from the start to the point, in the arc's own direction.
    double turn = std::atan2(arc.start.cross(v).dotProduct(normal_), arc.start.dotProduct(v));
    if (arc.sweep < 0.0) turn = -turn;
    if (turn < 0.0) turn += kTwoPi;
    const double span = std::fabs(arc.sweep);
    const double angularSlack = tolerance / arc.radius;
    if (turn > span + angularSlack) {
      // Just before the start counts as the start.
      if (kTwoPi - turn > angularSlack) continue;
      turn = 0.0;
    }
    param = double(k) + std::min(turn / span, 1.0);
    return eOk;
  }
  return eInvalidInput;
}

KvResult KvDbPolylinePath::distanceAt(double param, double& distance) const {
  distance = 0.0;
  if (!(param >= -kSlack)) return eInvalidInput;
  if (points_.empty()) return eDegenerateGeometry;
  double left = param;
  const size_t segments = segmentCount();
  for (size_t k = 0; k < segments; ++k) {
    const double length = segmentLength(k);
    if (left <= 1.0 + kSlack) {
      distance += length * left;
      return eOk;
    }
    distance += length;
    left -= 1.0;
  }
  return std::fabs(left) > kSlack ? eInvalidInput : eOk;
}

KvResult KvDbPolylinePath::paramAtDistance(double distance, bool endIsInvalid,
                                           double& param) const {
  param = 0.0;
  if (!(distance >= -kSlack)) return eInvalidInput;
  if (points_.empty()) return eDegenerateGeometry;
  double left = distance;
  const size_t segments = segmentCount();
  for (size_t k = 0; k < segments; ++k) {
    const double length = segmentLength(k);
    if (left <= length + kSlack) {
      // A segment of no length holds no parameter: dividing by it would give no number.
      if (length > kSlack) param += std::max(left, 0.0) / length;
      return eOk;
    }
    param += 1.0;
    left -= length;
  }
  if (endIsInvalid) return eInvalidInput;
  return std::fabs(left) > kSlack ? eInvalidInput : eOk;
}

KvGeVector3d KvDbPolylinePath::firstDerivative(size_t segment, double fraction) const {
  Arc arc;
  if (!arcOf(segment, arc)) return points_[endOf(segment)] - points_[segment];
  const KvGeVector3d turned = normal_.cross(arc.radial(normal_, fraction));
  return arc.sweep < 0.0 ? -turned : turned;
}

KvGeVector3d KvDbPolylinePath::secondDerivative(size_t segment, double fraction) const {
  Arc arc;
  if (!arcOf(segment, arc)) return KvGeVector3d(0.0, 0.0, 0.0);
  return -arc.radial(normal_, fraction);
}
