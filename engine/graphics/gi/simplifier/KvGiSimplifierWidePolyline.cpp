// Lightweight polylines: thin runs, wide segments as quadrilaterals with mitred joins, bow-ties
// where the width changes sign, wide arcs as rings of quadrilaterals, and thickness.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGiArcWidthEval.h"
#include "KvGiContext.h"
#include "KvGiFaceData.h"
#include "KvGiConveyorContext.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiPolyline.h"
#include "KvRaise.h"
#include "KvResult.h"

namespace {

constexpr double kTol = 1e-10;
constexpr double kHairpinAngle = 0.50536052;

// The point where the line through a0, a1 meets the line through b0, b1; false when parallel.
bool intersectLines(const KvGePoint2d& a0, const KvGePoint2d& a1, const KvGePoint2d& b0,
                    const KvGePoint2d& b1, KvGePoint2d& x) {
  const KvGeVector2d da = a1 - a0, db = b1 - b0;
  const double den = da.crossProduct(db);
  const double scale = da.length() * db.length();
  if (scale <= 0.0 || std::fabs(den) <= 1e-10 * scale) return false;
  const double t = (b0 - a0).crossProduct(db) / den;
  x = a0 + da * t;
  return true;
}

struct Quad {
  KvGePoint2d q[4];
};

Quad plainQuad(const KvGePoint2d& s, const KvGePoint2d& e, double ws, double we) {
  KvGeVector2d d = e - s;
  const double len = d.length();
  const KvGeVector2d n = len > 0.0 ? KvGeVector2d(-d.y / len, d.x / len) : KvGeVector2d(0.0, 0.0);
  return Quad{{s - n * (ws / 2), s + n * (ws / 2), e + n * (we / 2), e - n * (we / 2)}};
}

// Along x, or along y when the two points share their x: p lies between a and b, ends included.
bool withinSpan(const KvGePoint2d& p, const KvGePoint2d& a, const KvGePoint2d& b) {
  if (std::fabs(a.x - b.x) > kTol) return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x);
  return p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y);
}

// A wide line and a wide arc meet on the arc's radial line through their shared end, so their
// outlines close without a gap or an overlap. R and L are the crossings of that radial line with
// the line's right and left edges; they are used only when they lie near the joint J.
bool radialCorners(const Quad& line, const KvGePoint2d& center, const KvGePoint2d& onArc,
                   const KvGePoint2d& j, double w, KvGePoint2d& right, KvGePoint2d& left) {
  if (!intersectLines(center, onArc, line.q[0], line.q[3], right)) return false;
  if (!intersectLines(center, onArc, line.q[1], line.q[2], left)) return false;
  const KvGePoint2d mid((left.x + right.x) / 2, (left.y + right.y) / 2);
  const double t = KvGeVector2d(mid.x, mid.y).length() * 1e-16;
  if ((j - right).length() + t > 2 * w || (j - left).length() + t > 2 * w ||
      (j - mid).length() + t > w / 4)
    return false;
  return withinSpan(right, line.q[0], line.q[3]) || withinSpan(left, line.q[1], line.q[2]);
}

class WidePolyline {
 public:
  WidePolyline(KvGiGeometrySimplifier& s, const KvGiPolyline& pl, const KvGeMatrix3d* transform)
      : s_(s), pl_(pl), transform_(transform), saver_(s.drawContext(), s.simplifierTraits(), 0, 2) {}

  void draw(uint32_t first, uint32_t end);

 private:
  KvGePoint3d map(const KvGePoint2d& p) const {
    return m_ * KvGePoint3d(p.x, p.y, elevation_);
  }
  void widths(int32_t i, double& ws, double& we) const {
    if (constantMode_) {
      ws = we = constant_;
      return;
    }
    pl_.widthsAt(i, ws, we);
  }
  void segment2d(int32_t i, KvGePoint2d& a, KvGePoint2d& b) const {
    KvGeLineSeg2d seg;
    pl_.lineSegment2dAt(i, seg);
    seg.pointAtStart(a);
    seg.pointAtEnd(b);
  }
  bool aborted() const {
    KvGiConveyorContext* c = s_.drawContext();
    return c && c->regenAborted();
  }
  void setMarker(intptr_t marker) {
    KvGiConveyorContext* c = s_.drawContext();
    kvgiSetSegmentMarker(c, marker, c && (c->drawContextFlags() & 0x80));
  }
  // Answers whether drawing goes on. The flush that makes way for an arc handed on as an arc
  // does not ask about an abort: the arc goes out, and the next flush stops the polyline.
  bool flushRun(bool askAbort = true) {
    if (run_.empty()) return true;
    s_.polylineProc(int32_t(run_.size()), run_.data(), normalPtr(), extrusionPtr(), baseMarker_);
    run_.clear();
    return !askAbort || !aborted();
  }
  // Thick polylines drawn shaded with their markers go out as strips of faces, a marker per
  // face: the running points and their copies along the extrusion. Answers whether drawing
  // goes on.
  bool flushStrip() {
    if (run_.empty()) return true;
    std::vector<KvGePoint3d> v{run_[0], run_[0] + extrusion_};
    std::vector<intptr_t> markers;
    for (size_t k = 1; k < run_.size(); ++k) {
      if (skipDuplicates_ && run_[k].isEqualTo(v[v.size() - 2])) continue;
      v.push_back(run_[k]);
      v.push_back(run_[k] + extrusion_);
      markers.push_back(intptr_t(k) + baseMarker_ - 1);
    }
    if (v.size() > 2) {
      KvGiFaceData faces;
      faces.selectionMarkers = markers.data();
      s_.meshProc(int32_t(v.size() / 2), 2, v.data(), nullptr, &faces, nullptr);
    }
    run_.clear();
    skipDuplicates_ = false;
    return !aborted();
  }
  const KvGeVector3d* normalPtr() const { return hasNormal_ ? &outNormal_ : nullptr; }
  const KvGeVector3d* extrusionPtr() const { return hasExtrusion_ ? &extrusion_ : nullptr; }
  bool lineLineJoin(int32_t a, int32_t b, Quad& quadA) const;
  bool lineArcJoin(int32_t a, int32_t b, Quad& quadA) const;
  bool arcLineJoin(int32_t a, int32_t b);
  // The segment after segment u of the call, wrapping to the first when the chain is closed.
  bool nextSegment(uint32_t u, int32_t& next) const {
    next = int32_t(u) + 1;
    if (u + 1 >= end_) {
      if (!closed_) return false;
      next = int32_t(first_);
    }
    return next < segmentCount_ && next != int32_t(u);
  }
  void quadOut(const Quad& q, double ws, double we);
  void thinFill() {
    KvGiSubEntityTraits* t = s_.simplifierTraits();
    if (t && saver_.savedFillType() == 1 && (s_.renderMode() < 2 || !hasExtrusion_))
      saver_.apply(t->getLineWeight(), 2, nullptr);
  }
  void wideFill() {
    KvGiSubEntityTraits* t = s_.simplifierTraits();
    if (t && saver_.savedFillType() == 1) saver_.apply(t->getLineWeight(), 1, saver_.savedPlane());
  }
  bool arcSegment(int32_t i);

  KvGiGeometrySimplifier& s_;
  const KvGiPolyline& pl_;
  const KvGeMatrix3d* transform_;
  KvGiFillTraitsSaver saver_;
  KvGeMatrix3d m_;
  double elevation_ = 0.0;
  bool constantMode_ = true;
  double constant_ = 0.0;
  bool markerMode_ = false;
  bool strip_ = false;
  bool skipDuplicates_ = false;
  KvGeVector3d extrusion_, outNormal_;
  bool hasExtrusion_ = false, hasNormal_ = false;
  std::vector<KvGePoint3d> run_;
  intptr_t baseMarker_ = -1;
  bool pending_ = false;
  KvGePoint2d pendingRight_, pendingLeft_;
  int32_t segmentCount_ = 0;
  bool closed_ = false;
  uint32_t first_ = 0, end_ = 0;
};

bool WidePolyline::lineLineJoin(int32_t a, int32_t b, Quad& quadA) const {
  double sa, ea, sb, eb;
  widths(a, sa, ea);
  widths(b, sb, eb);
  KvGePoint2d a0, a1, b0, b1;
  segment2d(a, a0, a1);
  segment2d(b, b0, b1);
  quadA = plainQuad(a0, a1, sa, ea);
  const Quad quadB = plainQuad(b0, b1, sb, eb);
  if ((std::fabs(sa) <= kTol && std::fabs(ea) <= kTol) ||
      (std::fabs(sb) <= kTol && std::fabs(eb) <= kTol) || std::fabs(sb) <= kTol)
    return false;
  KvGeVector2d da = a1 - a0, db = b1 - b0;
  if (da.length() <= kTol || db.length() <= kTol) return false;
  da = da * (1.0 / da.length());
  db = db * (1.0 / db.length());
  const double phi = std::acos(std::clamp(da.dotProduct(-db), -1.0, 1.0));
  if (std::fabs(phi - std::numbers::pi) <= 0.01) return false;
  const KvGePoint2d j = a1;
  KvGePoint2d left, right;
  if (constantMode_) {
    if (phi <= kHairpinAngle) return false;
    double turn = std::acos(std::clamp(da.dotProduct(db), -1.0, 1.0));
    if (da.crossProduct(db) < 0.0) turn = -turn;
    const KvGeVector2d n(-da.y, da.x);
    const double h = turn / 2.0;
    const KvGeVector2d m(n.x * std::cos(h) - n.y * std::sin(h), n.x * std::sin(h) + n.y * std::cos(h));
    const double c = da.crossProduct(m);
    if (std::fabs(c) <= kTol) return false;
    const KvGeVector2d mitre = m * ((constant_ / 2.0) / c);
    left = j + mitre;
    right = j - mitre;
  } else {
    if (!intersectLines(quadA.q[0], quadA.q[3], quadB.q[0], quadB.q[3], right)) return false;
    if (!intersectLines(quadA.q[1], quadA.q[2], quadB.q[1], quadB.q[2], left)) return false;
    const double reach = std::max((left - j).length(), (right - j).length());
    if (!(reach < 2.0 * std::max(ea, sb))) return false;
  }
  quadA.q[2] = left;
  quadA.q[3] = right;
  return true;
}

bool WidePolyline::lineArcJoin(int32_t a, int32_t b, Quad& quadA) const {
  double sa, ea, sb, eb;
  widths(a, sa, ea);
  widths(b, sb, eb);
  sb = std::max(sb, 0.0);
  KvGePoint2d a0, a1;
  segment2d(a, a0, a1);
  quadA = plainQuad(a0, a1, sa, ea);
  if (std::fabs(ea) <= kTol) return false;
  KvGeCircArc2d arc;
  pl_.arcSegment2dAt(b, arc);
  KvGePoint2d arcStart;
  pl_.point2dAt(b, arcStart);
  KvGePoint2d right, left;
  if (!radialCorners(quadA, arc.center(), arcStart, a1, std::max(ea, sb), right, left))
    return false;
  quadA.q[2] = left;
  quadA.q[3] = right;
  return true;
}

bool WidePolyline::arcLineJoin(int32_t a, int32_t b) {
  double sa, ea, sb, eb;
  widths(a, sa, ea);
  widths(b, sb, eb);
  sa = std::max(sa, 0.0);
  ea = std::max(ea, 0.0);
  if (std::fabs(sb) <= kTol || std::fabs(sb - eb) > kTol || std::fabs(sa - ea) > kTol) return false;
  KvGePoint2d b0, b1;
  segment2d(b, b0, b1);
  const Quad quadB = plainQuad(b0, b1, sb, eb);
  KvGeCircArc2d arc;
  pl_.arcSegment2dAt(a, arc);
  // The arc ends where the line starts.
  KvGePoint2d right, left;
  if (!radialCorners(quadB, arc.center(), b0, b0, std::max(ea, sb), right, left)) return false;
  pending_ = true;
  pendingRight_ = right;
  pendingLeft_ = left;
  return true;
}

void WidePolyline::quadOut(const Quad& q2, double ws, double we) {
  KvGePoint3d q[4];
  for (int k = 0; k < 4; ++k) q[k] = map(q2.q[k]);
  if ((ws < 0.0 && we > 0.0) || (ws > 0.0 && we < 0.0)) {
    KvGePoint2d x2;
    if (intersectLines(q2.q[1], q2.q[2], q2.q[0], q2.q[3], x2)) {
      const KvGePoint3d x = map(x2);
      if (!hasExtrusion_) {
        const KvGePoint3d v[5] = {q[0], q[1], q[2], q[3], x};
        static const int32_t kBowTie[8] = {3, 0, 4, 1, 3, 4, 2, 3};
        s_.shellProc(5, v, 8, kBowTie, nullptr, nullptr, nullptr);
      } else {
        KvGePoint3d v[10] = {q[0], q[1], q[2], q[3], x};
        for (int k = 0; k < 5; ++k) v[5 + k] = v[k] + extrusion_;
        static const int32_t kExtrudedBowTie[46] = {3, 0, 4, 1, 3, 4, 2, 3, 4, 0, 1, 6, 5, 4, 1, 4,
                                                    9, 6, 4, 4, 0, 5, 9, 3, 5, 6, 9, 4, 4, 3, 8,
                                                    9, 4, 3, 2, 7, 8, 4, 2, 4, 9, 7, 3, 9, 7, 8};
        s_.shellProc(10, v, 46, kExtrudedBowTie, nullptr, nullptr, nullptr);
      }
      return;
    }
  }
  if (hasExtrusion_) {
    KvGePoint3d v[8] = {q[0], q[1], q[2], q[3]};
    for (int k = 0; k < 4; ++k) v[4 + k] = v[k] + extrusion_;
    static const int32_t kBox[30] = {4, 0, 1, 2, 3, 4, 0, 1, 5, 4, 4, 4, 5, 6, 7,
                                     4, 2, 3, 7, 6, 4, 0, 3, 7, 4, 4, 1, 2, 6, 5};
    s_.shellProc(8, v, 30, kBox, nullptr, nullptr, nullptr);
    return;
  }
  static const int32_t kQuad[5] = {4, 0, 1, 2, 3};
  s_.shellProc(4, q, 5, kQuad, nullptr, nullptr, nullptr);
}

bool WidePolyline::arcSegment(int32_t i) {
  KvGiConveyorContext* context = s_.drawContext();
  KvGeCircArc3d arc3;
  pl_.arcSegment3dAt(i, arc3);
  const double radius = arc3.radius();
  KvGeEllipArc3d arc(arc3);
  if (transform_) arc.transformBy(*transform_);
  KvArray<KvGePoint3d> points;
  KvGeParamInterval interval;
  arc.getInterval(interval);
  arc.getSamplePoints(interval.lowerBound, interval.upperBound, s_.deviationFor(0, arc.center()),
                      points);
  double ws, we;
  widths(i, ws, we);
  ws = std::max(ws, 0.0);
  we = std::max(we, 0.0);
  const bool wide = ws > kTol || we > kTol;
  // An arc of no radius, or sampled to a single point, has no width to spread.
  if (wide && radius > kTol && points.length() >= 2) {
    if (!markerMode_) {
      if (!flushRun()) return false;
      baseMarker_ = i + 2;
    }
    wideFill();
    ws = std::min(ws, 2.0 * radius);
    we = std::min(we, 2.0 * radius);
    const uint32_t dcFlags = context ? context->drawContextFlags() : 0;
    if (s_.wideSegmentHooksEnabled(dcFlags) && std::fabs(ws - we) <= kTol) {
      double width = ws;
      bool offered = true;
      if (transform_) {
        const KvGeVector3d x = KvGeMatrix3d::transformVector(*transform_, KvGeVector3d(1, 0, 0));
        const KvGeVector3d y = KvGeMatrix3d::transformVector(*transform_, KvGeVector3d(0, 1, 0));
        const KvGeVector3d z = KvGeMatrix3d::transformVector(*transform_, KvGeVector3d(0, 0, 1));
        KvGe::ErrorCondition status = KvGe::kOk;
        if (transform_->isUniformOrthogonal()) {
          width *= transform_->largestAxisScale();
        } else if (x.perpendicularWithin(y, kvgeDefaultTolerance, status) &&
                   std::fabs(x.length() - y.length()) <= kTol && z.isNotLongerThan(kTol) &&
                   x.cross(y).parallelWithin(arc.normal(), kvgeDefaultTolerance, status)) {
          // A projection onto the arc's own plane keeps it a circle of the scaled width.
          width *= x.length();
        } else {
          offered = false;
        }
      }
      if (offered && s_.wideArcOut(arc, width)) return true;
    }
    const int32_t n = points.length();
    kvgiOffsetArcPoints(points, ws, we, radius, arc.center());
    // Outer sample k is point k of the outline, inner sample k point 2n - 1 - k.
    for (int32_t k = 0; k + 1 < n; ++k) {
      const KvGePoint3d quad[4] = {points[k], points[k + 1], points[2 * n - 2 - k],
                                   points[2 * n - 1 - k]};
      s_.polygonProc(4, quad, normalPtr(), extrusionPtr());
    }
    return true;
  }
  thinFill();
  const uint32_t dcFlags = context ? context->drawContextFlags() : 0;
  if (s_.wideSegmentHooksEnabled(dcFlags)) {
    flushRun(false);
    if (arc.isCircleShaped()) {
      KvGePoint3d start;
      arc.pointAtStart(start);
      double sweep = arc.endAngle() - arc.startAngle();
      if (sweep < -1e-10) sweep += 2.0 * std::numbers::pi;
      const KvGeVector3d normal = arc.normal();
      s_.circArcProc(arc.center(), arc.majorRadius(), normal, start - arc.center(), sweep, 0,
                     extrusionPtr());
    } else {
      s_.ellipArcProc(arc, nullptr, 0, extrusionPtr());
    }
    return true;
  }
  // The arc's first point repeats the end of the line before it: it is not added again, so the
  // run holds no piece of zero length.
  for (const KvGePoint3d& p : points)
    if (run_.empty() || !run_.back().isEqualTo(p)) run_.push_back(p);
  return true;
}

void WidePolyline::draw(uint32_t first, uint32_t end) {
  const int32_t vertices = pl_.vertexCount();
  closed_ = pl_.isClosedChain();
  bool singlePoint = false;
  if (end == 0) {
    if (vertices <= 0) return;
    singlePoint = vertices == 1;
    end = uint32_t(closed_ ? vertices : vertices - 1);
  }
  segmentCount_ = closed_ ? vertices : vertices - 1;
  first_ = first;
  end_ = end;
  const KvGeVector3d normal = pl_.normal();
  elevation_ = pl_.elevation();
  if (std::fabs(pl_.thickness()) > kTol) {
    extrusion_ = normal * pl_.thickness();
    if (transform_) extrusion_ = KvGeMatrix3d::transformVector(*transform_, extrusion_);
    hasExtrusion_ = !extrusion_.isNotLongerThan(kTol);
  }
  m_ = KvGeMatrix3d::ocsToWcsMatrix(normal);
  if (transform_) m_ = *transform_ * m_;
  outNormal_ = normal;
  hasNormal_ = true;
  if (transform_) {
    const KvGeVector3d x = KvGeMatrix3d::transformVector(*transform_, KvGeVector3d(1, 0, 0));
    const KvGeVector3d y = KvGeMatrix3d::transformVector(*transform_, KvGeVector3d(0, 1, 0));
    outNormal_ = x.cross(y);
    hasNormal_ = outNormal_.length() >= 1e-10;
    if (hasNormal_) outNormal_ = outNormal_ * (1.0 / outNormal_.length());
  }
  if (singlePoint) {
    KvGePoint2d p;
    pl_.point2dAt(0, p);
    // Mapped like every other point, transform included: the plane frame of the output normal
    // alone would leave out the transform's move.
    const KvGePoint3d point = m_ * KvGePoint3d(p.x, p.y, elevation_);
    s_.polylineProc(1, &point, normalPtr(), extrusionPtr(), -1);
    return;
  }
  constant_ = pl_.constantWidth();
  constantMode_ = std::fabs(constant_) > kTol || !pl_.hasVertexWidths();
  // A whole flat polyline of one width can go to a node that draws it in one piece; a part of
  // one, a transformed or an extruded one is outlined here.
  if (std::fabs(constant_) > kTol && first == 0 && end == uint32_t(segmentCount_) && !transform_ &&
      !hasExtrusion_ && s_.takeConstantWidthPolyline(pl_, constant_))
    return;
  KvGiConveyorContext* context = s_.drawContext();
  // Without a context every segment still goes out on its own; no marker can be set then.
  markerMode_ = !context ||
                (!context->drawContext().isPlotOutput() && (context->drawContextFlags() & 0x40));
  strip_ = markerMode_ && hasExtrusion_ && s_.renderMode() >= 3;
  baseMarker_ = intptr_t(first) + 1;
  run_.reserve(size_t(end - first) + 1);

  auto typeOf = [&](int32_t i) { return pl_.segmentType(i); };
  if (closed_ && end > first && typeOf(int32_t(first)) == KvGiPolyline::kLine) {
    const int32_t last = segmentCount_ - 1;
    Quad q;
    if (typeOf(last) == KvGiPolyline::kLine && last != int32_t(first) &&
        lineLineJoin(last, int32_t(first), q)) {
      pending_ = true;
      pendingRight_ = q.q[3];
      pendingLeft_ = q.q[2];
    } else if (typeOf(last) == KvGiPolyline::kArc && last != int32_t(first)) {
      arcLineJoin(last, int32_t(first));
    }
  }
  struct Restore {
    KvGiFillTraitsSaver& saver;
    ~Restore() { saver.restore(); }
  } restore{saver_};

  for (uint32_t u = first; u < end; ++u) {
    const int32_t i = int32_t(u);
    const KvGiPolyline::SegmentType type = typeOf(i);
    if (type == KvGiPolyline::kLine) {
      if (markerMode_ && !strip_) {
        if (!flushRun()) return;
        setMarker(i + 1);
      }
      KvGePoint2d a, b;
      segment2d(i, a, b);
      double ws, we;
      widths(i, ws, we);
      if (std::fabs(ws) > kTol || std::fabs(we) > kTol) {
        if (strip_) {
          if (!flushStrip()) return;
          baseMarker_ = i + 2;
          setMarker(i + 1);
        } else if (!markerMode_) {
          if (!flushRun()) return;
          baseMarker_ = i + 2;
        }
        wideFill();
        int32_t next = 0;
        const bool hasNext = nextSegment(u, next);
        const KvGiPolyline::SegmentType nextType = hasNext ? typeOf(next) : KvGiPolyline::kEmpty;
        Quad q = plainQuad(a, b, ws, we);
        bool joined = false;
        if (nextType == KvGiPolyline::kLine)
          joined = lineLineJoin(i, next, q);
        else if (nextType == KvGiPolyline::kArc)
          joined = lineArcJoin(i, next, q);
        if (pending_) {
          q.q[0] = pendingRight_;
          q.q[1] = pendingLeft_;
        }
        // The arc after it starts on its own radial line: nothing is left pending for it.
        pending_ = joined && nextType != KvGiPolyline::kArc;
        if (pending_) {
          pendingRight_ = q.q[3];
          pendingLeft_ = q.q[2];
        }
        quadOut(q, ws, we);
      } else {
        thinFill();
        if (run_.empty()) run_.push_back(map(a));
        run_.push_back(map(b));
        pending_ = false;
      }
    } else if (type == KvGiPolyline::kArc) {
      if (markerMode_) {
        if (strip_) {
          if (!flushStrip()) return;
          baseMarker_ = i + 2;
        } else if (!flushRun()) {
          return;
        }
        setMarker(i + 1);
      }
      if (!arcSegment(i)) return;
      if (strip_ && !run_.empty()) {
        s_.polylineProc(int32_t(run_.size()), run_.data(), normalPtr(), extrusionPtr(), -1);
        run_.clear();
        if (aborted()) return;
      }
      pending_ = false;
      int32_t next = 0;
      if (nextSegment(u, next) && typeOf(next) == KvGiPolyline::kLine) arcLineJoin(i, next);
    } else if (type == KvGiPolyline::kCoincident) {
      if (aborted()) return;
      KvGePoint2d p;
      pl_.point2dAt(i, p);
      const KvGePoint3d v = map(p);
      if (strip_) {
        setMarker(i + 1);
        if (run_.empty()) run_.push_back(v);
        run_.push_back(v);
        skipDuplicates_ = true;
      } else if (run_.empty() || !run_.back().isEqualTo(v)) {
        kvgiSetSegmentMarker(context, i + 1,
                             context && markerMode_ && (context->drawContextFlags() & 0x80));
        run_.push_back(v);
      }
    }
  }
  if (strip_)
    flushStrip();
  else
    flushRun();
}

}  // namespace

void KvGiGeometrySimplifier::plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                                       uint32_t firstSegment, uint32_t endSegment) {
  WidePolyline(*this, polyline, transform).draw(firstSegment, endSegment);
}
