#include "KvGiDgOffsetCurves.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeOffsetCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePolyline3d.h"
#include "KvGiDgCurveOps.h"

namespace {

using DgCurvePtr = std::shared_ptr<KvGeCurve3d>;

bool dgIsStraightKind(int32_t kind) { return kind == kPolyline3d || kind == kLineSeg3d; }
bool dgIsArcKind(int32_t kind) { return kind == kCircArc3d || kind == kEllipArc3d; }

KvGeParamInterval dgRange(const KvGeCurve3d& c) {
  KvGeParamInterval r(0.0, 0.0, 1e-12);
  c.getInterval(r);
  return r;
}

bool dgDegenerateRange(const KvGeCurve3d& c) {
  const KvGeParamInterval r = dgRange(c);
  return !(r.upperBound - r.lowerBound > r.tolerance);
}

KvGeVector3d dgDerivative(const KvGeCurve3d& c, double t) {
  KvGeVector3d d[1];
  c.evaluate(t, 1, d);
  return d[0];
}

KvGePoint3d dgStart(const KvGeCurve3d& c) { return c.evalPoint(dgRange(c).lowerBound); }
KvGePoint3d dgEnd(const KvGeCurve3d& c) { return c.evalPoint(dgRange(c).upperBound); }

// For every piece the index of the nearest piece after it and before it whose interval is not
// degenerate (-1 when none), found in one pass each way: a search per piece would make long runs
// of degenerate pieces (from a file) cost the square of their count.
void dgLiveNeighbours(const KvGeCurve3dList& pieces, std::vector<int32_t>& next,
                      std::vector<int32_t>& prev) {
  const int32_t count = static_cast<int32_t>(pieces.size());
  std::vector<bool> live(pieces.size());
  for (int32_t i = 0; i < count; ++i)
    live[size_t(i)] = pieces[size_t(i)] && !dgDegenerateRange(*pieces[size_t(i)]);
  next.assign(pieces.size(), -1);
  prev.assign(pieces.size(), -1);
  for (int32_t i = count - 2; i >= 0; --i)
    next[size_t(i)] = live[size_t(i) + 1] ? i + 1 : next[size_t(i) + 1];
  for (int32_t i = 1; i < count; ++i)
    prev[size_t(i)] = live[size_t(i) - 1] ? i - 1 : prev[size_t(i) - 1];
}

// The crossing of the infinite line p0 p1 with the full circle or ellipse of an arc nearest to
// near; false for other curves or when they miss. The line is taken in the arc's plane, where
// the offsets that meet here lie.
bool dgLineCircleHit(const KvGeCurve3d& arc, const KvGePoint3d& p0, const KvGePoint3d& p1,
                     const KvGePoint3d& near, KvGePoint3d& hit) {
  double t1 = 0.0, t2 = 0.0;
  const KvGeVector3d d = p1 - p0;
  if (arc.kind() == kCircArc3d) {
    const auto& c = static_cast<const KvGeCircArc3d&>(arc);
    KvGeVector3d unused;
    if (!kvgiDgSphereLineRoots(c.center(), c.radius(), p0, p1, unused, t1, t2)) return false;
  } else if (arc.kind() == kEllipArc3d) {
    // In the ellipse's own axes, scaled so that it is the unit circle.
    const auto& e = static_cast<const KvGeEllipArc3d&>(arc);
    const double a = e.majorRadius(), b = e.minorRadius();
    if (!(a > 1e-10) || !(b > 1e-10)) return false;
    const KvGeVector3d major = e.majorAxis(), minor = e.minorAxis();
    const KvGeVector3d w = p0 - e.center();
    const KvGePoint3d q0(w.dotProduct(major) / a, w.dotProduct(minor) / b, 0.0);
    const KvGePoint3d q1(q0.x + d.dotProduct(major) / a, q0.y + d.dotProduct(minor) / b, 0.0);
    KvGeVector3d unused;
    if (!kvgiDgSphereLineRoots(KvGePoint3d(0, 0, 0), 1.0, q0, q1, unused, t1, t2)) return false;
  } else {
    return false;
  }
  const KvGePoint3d a = p0 + d * t1, b = p0 + d * t2;
  hit = (a - near).length() <= (b - near).length() ? a : b;
  return true;
}

// The crossing of two full circles nearest to near.
bool dgCircleCircleHit(const KvGeCurve3d& first, const KvGeCurve3d& second, const KvGePoint3d& near,
                       KvGePoint3d& hit) {
  if (first.kind() != kCircArc3d || second.kind() != kCircArc3d) return false;
  const auto& a = static_cast<const KvGeCircArc3d&>(first);
  const auto& b = static_cast<const KvGeCircArc3d&>(second);
  const KvGeVector3d axis = b.center() - a.center();
  const double dist = axis.length();
  if (dist <= 1e-10) return false;
  const double ra = a.radius(), rb = b.radius();
  const double along = (dist * dist + ra * ra - rb * rb) / (2.0 * dist);
  double h2 = ra * ra - along * along;
  if (h2 < -1e-10) return false;
  if (h2 < 0.0) h2 = 0.0;
  const KvGeVector3d u = axis * (1.0 / dist);
  KvGeVector3d side = a.normal().cross(u);
  if (side.length() <= 1e-12) return false;
  side = side * (1.0 / side.length());
  const KvGePoint3d foot = a.center() + u * along;
  const KvGePoint3d p = foot + side * std::sqrt(h2), q = foot - side * std::sqrt(h2);
  hit = (p - near).length() <= (q - near).length() ? p : q;
  return true;
}

// Moves the end of a straight offset piece to x.
void dgSetStraightEnd(DgCurvePtr& piece, const KvGePoint3d& x) {
  if (piece->kind() == kLineSeg3d) {
    piece = std::make_shared<KvGeLineSeg3d>(dgStart(*piece), x);
    return;
  }
  const auto& pl = static_cast<const KvGePolyline3d&>(*piece);
  KvArray<KvGePoint3d> pts;
  for (int32_t v = 0; v < pl.numFitPoints(); ++v)
    pts.append(pl.vertexAtIndex(v));
  if (pts.length() > 0) pts.lastWritable() = x;
  piece = std::make_shared<KvGePolyline3d>(pts);
}

void dgSetArcBound(KvGeCurve3d& arc, const KvGePoint3d& x, bool upper) {
  KvGeParamInterval r = dgRange(arc);
  const double t = arc.paramOf(x, KvGeParamInterval(r.lowerBound - 2.0 * std::numbers::pi,
                                                    r.upperBound + 2.0 * std::numbers::pi));
  KvGeParamInterval next = r;
  if (upper) {
    next.upperBound = t;
  } else {
    next.lowerBound = t;
  }
  if (next.upperBound > next.lowerBound) arc.setInterval(next);
}

// The last segment of a straight offset piece.
bool dgLastSegment(const KvGeCurve3d& piece, KvGePoint3d& p0, KvGePoint3d& p1) {
  if (piece.kind() == kLineSeg3d) {
    p0 = dgStart(piece);
    p1 = dgEnd(piece);
    return true;
  }
  const auto& pl = static_cast<const KvGePolyline3d&>(piece);
  const int32_t count = pl.numFitPoints();
  if (count < 2) return false;
  p0 = pl.vertexAtIndex(count - 2);
  p1 = pl.vertexAtIndex(count - 1);
  return true;
}

}  // namespace

void kvgiOffsetCompositeCurve(const KvGeCompositeCurve3d& curve, std::vector<DgCurvePtr>& out,
                              const KvGeVector3d& n, double distance) {
  const KvGeCurve3dList& pieces = curve.curveList();
  const int32_t count = static_cast<int32_t>(pieces.size());
  std::vector<int32_t> nextLive, previousLive;
  dgLiveNeighbours(pieces, nextLive, previousLive);
  for (int32_t i = 0; i < count; ++i) {
    if (!pieces[i]) continue;
    const KvGeCurve3d& piece = *pieces[i];
    const int32_t kind = piece.kind();
    const bool degenerate = dgDegenerateRange(piece);
    const int32_t next = nextLive[size_t(i)];
    const int32_t prevLive = previousLive[size_t(i)];
    if (dgIsStraightKind(kind)) {
      if (degenerate) continue;
      KvArray<KvGePoint3d> pts;
      if (kind == kLineSeg3d) {
        pts.append(dgStart(piece));
        pts.append(dgEnd(piece));
      } else {
        const auto& pl = static_cast<const KvGePolyline3d&>(piece);
        for (int32_t v = 0; v < pl.numFitPoints(); ++v)
          pts.append(pl.vertexAtIndex(v));
      }
      if (pts.length() == 0) continue;
      // The neighbours' tangents make the ends mitre with them.
      KvArray<KvGePoint3d> ext;
      const bool before = prevLive >= 0;
      if (before) {
        const KvGeCurve3d& p = *pieces[prevLive];
        ext.append(pts[0] - dgDerivative(p, dgRange(p).upperBound));
      }
      for (const KvGePoint3d& p : pts)
        ext.append(p);
      if (next >= 0) {
        const KvGeCurve3d& q = *pieces[next];
        ext.append(pts[pts.length() - 1] + dgDerivative(q, dgRange(q).lowerBound));
      }
      KvArray<KvGePoint3d> offs;
      kvgiDgOffsetPolylineVertices(ext, offs, n, distance);
      if (offs.length() != ext.length()) continue;
      KvArray<KvGePoint3d> real;
      for (int32_t v = before ? 1 : 0; v < (before ? 1 : 0) + pts.length(); ++v)
        real.append(offs[v]);
      if (!out.empty() && out.back() && dgIsArcKind(out.back()->kind()) && real.length() > 0)
        real.writableAt(0) = dgEnd(*out.back());
      if (real.length() == 1) {
        // A lone point joins the following offset point.
        const int32_t after = (before ? 1 : 0) + 1;
        if (after < offs.length())
          out.push_back(std::make_shared<KvGeLineSeg3d>(real[0], offs[after]));
      } else {
        out.push_back(std::make_shared<KvGePolyline3d>(real));
      }
      continue;
    }
    DgCurvePtr offset;
    bool joinable = false;
    if (dgIsArcKind(kind)) {
      joinable = kvgiDgOffsetArc(piece, offset, n, distance) && offset != nullptr;
    }
    if (!joinable) offset = std::make_shared<KvGeOffsetCurve3d>(piece, n, distance);
    DgCurvePtr front, rear;
    if (count > 1) {
      const KvGeTolerance tol = kvgeDefaultTolerance;
      if (i > 0 && joinable && !out.empty() && out.back()) {
        DgCurvePtr& prev = out.back();
        const KvGePoint3d e = dgEnd(*prev), s = dgStart(*offset);
        KvGePoint3d x;
        bool hit = false;
        if (dgIsStraightKind(prev->kind())) {
          KvGePoint3d p0, p1;
          if (dgLastSegment(*prev, p0, p1)) hit = dgLineCircleHit(*offset, p0, p1, e, x);
        } else if (prev->kind() == kCircArc3d) {
          hit = dgCircleCircleHit(*prev, *offset, e, x);
        }
        if (hit && (e - x).length() < 0.5 * (e - s).length()) {
          if (dgIsStraightKind(prev->kind())) {
            dgSetStraightEnd(prev, x);
          } else {
            dgSetArcBound(*prev, x, true);
          }
          dgSetArcBound(*offset, x, false);
        } else if (!e.isEqualTo(s, tol)) {
          front = std::make_shared<KvGeLineSeg3d>(e, s);
        }
      }
      if (next >= 0) {
        const KvGePoint3d v = dgEnd(piece);
        const KvGeVector3d t = dgDerivative(piece, dgRange(piece).upperBound);
        const KvGeCurve3d& q = *pieces[next];
        const KvGeVector3d u = dgDerivative(q, dgRange(q).lowerBound);
        KvArray<KvGePoint3d> corner;
        corner.append(v - t);
        corner.append(v);
        corner.append(v + u);
        KvArray<KvGePoint3d> oc;
        kvgiDgOffsetPolylineVertices(corner, oc, n, distance);
        if (oc.length() == 3) {
          const KvGePoint3d c = oc[1];
          const KvGePoint3d end = dgEnd(*offset);
          const int32_t nextKind = q.kind();
          if (joinable && dgIsArcKind(nextKind)) {
            // The next arc's start side joins the two.
          } else {
            KvGePoint3d x;
            if (joinable && dgIsStraightKind(nextKind) &&
                dgLineCircleHit(*offset, c, oc[2], c, x) &&
                (c - x).length() < 0.5 * (c - end).length()) {
              dgSetArcBound(*offset, x, true);
            } else if (!end.isEqualTo(c, tol)) {
              rear = std::make_shared<KvGeLineSeg3d>(end, c);
            }
          }
        }
      }
    }
    if (front || rear) {
      KvGeCurve3dList parts;
      if (front) parts.push_back(front);
      parts.push_back(offset);
      if (rear) parts.push_back(rear);
      out.push_back(std::make_shared<KvGeCompositeCurve3d>(parts));
    } else {
      out.push_back(offset);
    }
  }
}

bool kvgiDgOffsetCurve(const KvGeCurve3d& curve, const KvGeVector3d& n, double distance,
                       std::shared_ptr<KvGeCurve3d>& out) {
  // A distance from a file that is no number, or that takes the copy out of the numbers, gives no
  // curve to walk: the component fails instead of walking a curve of no finite points.
  if (!std::isfinite(distance)) return false;
  switch (curve.kind()) {
    case kPolyline3d: {
      KvArray<KvGePoint3d> pts;
      kvgiDgOffsetPolylineVertices(curve, pts, n, distance);
      for (const KvGePoint3d& p : pts)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
      auto made = std::make_shared<KvGePolyline3d>(pts);
      KvGeParamInterval range;
      made->getInterval(range);
      if (!std::isfinite(range.lowerBound) || !std::isfinite(range.upperBound)) return false;
      out = std::move(made);
      return true;
    }
    case kCompositeCrv3d: {
      std::vector<DgCurvePtr> pieces;
      kvgiOffsetCompositeCurve(static_cast<const KvGeCompositeCurve3d&>(curve), pieces, n,
                               distance);
      out = std::make_shared<KvGeCompositeCurve3d>(KvGeCurve3dList(pieces.begin(), pieces.end()));
      return true;
    }
    case kExternalCurve3d: {
      KvGeCurve3d* native = nullptr;
      if (!static_cast<const KvGeExternalCurve3d&>(curve).getNativeCurve(native) || !native)
        return false;
      const std::unique_ptr<KvGeCurve3d> owned(native);
      // An external curve holding another external curve would never end.
      if (owned->kind() == kExternalCurve3d) return false;
      return kvgiDgOffsetCurve(*owned, n, distance, out);
    }
    default: {
      int32_t degenerateKind = 0;
      if (distance == 0.0 || curve.isDegenerate(degenerateKind)) return false;
      out = std::make_shared<KvGeOffsetCurve3d>(curve, n, distance);
      return true;
    }
  }
}
