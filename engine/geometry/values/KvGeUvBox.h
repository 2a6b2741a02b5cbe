#ifndef KV_GE_UV_BOX_H
#define KV_GE_UV_BOX_H

#include <algorithm>
#include <cmath>

#include "KvGeExtents2d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"

// A box of surface parameters: a u range and a v range.
struct KvGeUvBox {
  KvGeParamInterval u;
  KvGeParamInterval v;

  bool isBounded() const { return u.isBounded() && v.isBounded(); }
  // Each bounded side holds within its interval's tolerance.
  bool contains(double uValue, double vValue) const {
    return u.contains(uValue) && v.contains(vValue);
  }
  bool contains(const KvGePoint2d& point) const { return contains(point.x, point.y); }
  // Both intervals overlap; out receives both overlaps.
  bool overlapWith(const KvGeUvBox& other, KvGeUvBox& out) const {
    return u.overlapWith(other.u, out.u) && v.overlapWith(other.v, out.v);
  }
  // The same boundedness on every side and bounds within the larger of the two tolerances.
  bool isEqualTo(const KvGeUvBox& other) const {
    return sameEnds(u, other.u) && sameEnds(v, other.v);
  }
  // Bounded on every side; the tolerances stay.
  KvGeUvBox& set(const KvGePoint2d& minPoint, const KvGePoint2d& maxPoint) {
    u.set(minPoint.x, maxPoint.x);
    v.set(minPoint.y, maxPoint.y);
    return *this;
  }
  // Unbounded sides as -1e100 / 1e100.
  KvGeExtents2d toExtents() const {
    return KvGeExtents2d(KvGePoint2d(u.boundedBelow ? u.lowerBound : -1e100,
                                     v.boundedBelow ? v.lowerBound : -1e100),
                         KvGePoint2d(u.boundedAbove ? u.upperBound : 1e100,
                                     v.boundedAbove ? v.upperBound : 1e100));
  }

  static KvGeUvBox& fillUnbounded(KvGeUvBox& box, const KvGeUvBox& source, double uLower,
                                  double uUpper, double vLower, double vUpper) {
    KvGeParamInterval::fillUnbounded(box.u, source.u, uLower, uUpper);
    KvGeParamInterval::fillUnbounded(box.v, source.v, vLower, vUpper);
    return box;
  }
  static void clampInto(KvGeUvBox& out, const KvGeUvBox& box, const KvGeUvBox& limit) {
    KvGeParamInterval::clampInto(out.u, box.u, limit.u);
    KvGeParamInterval::clampInto(out.v, box.v, limit.v);
  }
  // Per range ensureMinLength when the box is bounded; otherwise a copy.
  static void ensureMinSize(KvGeUvBox& out, const KvGeUvBox& box, const KvGeUvBox& limit,
                            double uLength, double vLength) {
    if (!box.isBounded()) {
      out = box;
      return;
    }
    KvGeParamInterval::ensureMinLength(out.u, box.u, limit.u, uLength);
    KvGeParamInterval::ensureMinLength(out.v, box.v, limit.v, vLength);
  }

 private:
  static bool sameEnds(const KvGeParamInterval& a, const KvGeParamInterval& b) {
    const double tol = std::max(a.tolerance, b.tolerance);
    if (a.boundedBelow != b.boundedBelow || a.boundedAbove != b.boundedAbove) return false;
    if (a.boundedBelow && !(std::fabs(a.lowerBound - b.lowerBound) <= tol)) return false;
    return !a.boundedAbove || std::fabs(a.upperBound - b.upperBound) <= tol;
  }
};

#endif  // KV_GE_UV_BOX_H
