// The hatch's drawing: the fill (solid, gradient, background colour, or the fill shown for a
// pattern given up as too dense) and the pattern pieces, each a two-point polyline under its own
// marker, drawn in the hatch plane; the evaluation is redone only for a finer deviation. The
// explode draws into a variant of the explode engine that makes 2D solids of the fill's faces.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbSolid.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvError.h"
#include "KvCmEntityColor.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePointInPolygon.h"
#include "KvGiClipBoundary.h"
#include "KvGiCommonDraw.h"
#include "KvGiPathNode.h"
#include "KvGiContext.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiPolygonRoutines.h"
#include "KvGeHatchStrokes.h"
#include "KvGeTolerance.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvMutexPool.h"

void kvdbHatchPoolLock(const KvDbHatchImpl* impl, std::optional<KvMutexPoolLock>& lock);

namespace {

// The database's drawing context asks for exact deviations while it generates a plot: its
// option bit 0x1 (the bits that also hold the hatch fill mode). The graphics interface's own
// flag 0x1 says silhouettes are drawn, which has nothing to do with deviations.
bool exactDeviationRequested(const KvGiContext* context) {
  const auto* dbContext = dynamic_cast<const KvGiContextForDbDatabase*>(context);
  return dbContext && (dbContext->optionFlags() & KvGiContextForDbDatabase::kPlotGeneration) != 0;
}

constexpr int32_t kExtentsKind = 7;
constexpr uint32_t kPatternLinesFlag = 0x2;
constexpr uint32_t kFillFlags = 0x1000010;
constexpr uint32_t kGradientFillFlags = 0x1000018;
// The clip-box test: asked for, running, and its answer.
constexpr uint32_t kClipBoxTest = 0x20000;
constexpr uint32_t kClipBoxTesting = 0x40000;
constexpr uint32_t kClippedAway = 0x80000;

// --- gradient ----------------------------------------------------------------------------------

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb rgbOf(const KvCmColor& c) {
  if (c.isRgb()) return {double(c.redValue()), double(c.greenValue()), double(c.blueValue())};
  if (c.isIndexed()) {
    const uint32_t packed = kvcmLookupRgb(c.indexValue());
    return {double((packed >> 16) & 0xFF), double((packed >> 8) & 0xFF), double(packed & 0xFF)};
  }
  return {};
}

uint8_t channel(double t, double a, double b) {
  const double v = (1.0 - t) * a + t * b;
  const double f = std::floor(v);
  return uint8_t(std::clamp(v - f >= 0.5 ? f + 1.0 : f, 0.0, 255.0));
}

struct GradientBox {
  double minX = 1e20, minY = 1e20, maxX = -1e20, maxY = -1e20;
  double width() const { return maxX - minX; }
  double height() const { return maxY - minY; }
  KvGePoint2d centre() const { return KvGePoint2d((minX + maxX) / 2.0, (minY + maxY) / 2.0); }
};

KvGeVector2d turned(const KvGeVector2d& v, double a) {
  return KvGeVector2d(v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a));
}

// The parameter of a point in the gradient's box by its kind (1 spherical, 2 hemispherical,
// 3 curved, 4 linear, 5 cylinder), clamped to [0, 1] and inverted on request.
double gradientParameterAt(const GradientBox& box, const KvGePoint2d& p, int32_t kind,
                           bool invert, double angle, double shift);

uint8_t byteOf(double v) { return channel(0.0, v, v); }

}  // namespace

// The colour between the two at t: each channel rounded half up, as a true colour.
uint32_t kvdbInterpolateGradientColor(double t, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2,
                                      uint8_t g2, uint8_t b2) {
  return 0xC2000000u | uint32_t(channel(t, r1, r2)) << 16 | uint32_t(channel(t, g1, g2)) << 8 |
         uint32_t(channel(t, b1, b2));
}

namespace {

double gradientParameterAt(const GradientBox& box, const KvGePoint2d& p, int32_t kind,
                           bool invert, double angle, double shift) {
  constexpr double kPi = std::numbers::pi;
  const double w = box.width(), h = box.height();
  const KvGePoint2d c = box.centre();
  double t = 0.0;
  switch (kind) {
    case 1: {
      const double r = std::max(w, h) / 2.0;
      const KvGePoint2d centre = c - turned(KvGeVector2d(shift / 2.0, -shift / 2.0), angle) * r;
      const double d = p.distanceTo(centre);
      t = r <= 0.0 || d > r ? 0.0 : (std::sqrt(2.0 * r * r - d * d) - r) / r / (std::numbers::sqrt2 - 1.0);
      break;
    }
    case 2: {
      const double r = std::hypot(w, h);
      const KvGeVector2d move = std::fabs(shift) > 1e-10
                                    ? turned(KvGeVector2d(1.0, 0.0), angle - 3.0 * kPi / 4.0) * (r / 2.0)
                                    : turned(KvGeVector2d(0.0, -r / 2.0), angle);
      const double d = p.distanceTo(c + move);
      t = r <= 0.0 ? 0.0 : std::sin((r - d) / r * kPi / 2.0);
      break;
    }
    case 3: {
      const double k = h <= 0.0 ? 0.0 : 1.5 * (h >= w ? h : w * w / h);
      const KvGePoint2d f = c - turned(KvGeVector2d(0.0, 1.0), angle) * k -
                            turned(KvGeVector2d(shift / 2.0 * h, -shift / 2.0 * h), angle);
      const KvGePoint2d a(std::clamp(f.x, box.minX, box.maxX), std::clamp(f.y, box.minY, box.maxY));
      const KvGePoint2d b(f.x < c.x ? box.maxX : box.minX, f.y < c.y ? box.maxY : box.minY);
      const double r0 = a.distanceTo(f), span = b.distanceTo(f) - r0;
      t = span <= 0.0 ? 0.0 : std::cos(kPi / 2.0 * (p.distanceTo(f) - r0) / span);
      break;
    }
    case 5: {
      const KvGePoint2d q = c + turned(p - c, -angle);
      const double o = w / 2.0, m = shift / 2.0;
      const double side = c.x > q.x + o * m ? 1.0 - m : 1.0 + m;
      const double u = o * side == 0.0 ? 0.0 : 1.0 - std::fabs(q.x + o * m - box.minX - o) / (o * side);
      t = (std::sin(u * 3.0 * kPi / 4.0 - kPi / 4.0) + std::numbers::sqrt2 / 2.0) /
          (std::numbers::sqrt2 / 2.0 + 1.0);
      break;
    }
    default: {
      const KvGePoint2d q = c + turned(p - c, -angle);
      t = w <= 0.0 ? 0.0 : (w * shift / 4.0 + q.x - box.minX) / w;
      break;
    }
  }
  if (!std::isfinite(t)) t = 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return invert ? 1.0 - t : t;
}

}  // namespace

namespace {

// A gradient mesh: 3D vertices (the height only shapes the dome) and triangles.
struct GradientMesh {
  std::vector<KvGePoint3d> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
  int32_t add(const KvGePoint3d& p) {
    vertices.push_back(p);
    return int32_t(vertices.size()) - 1;
  }
  void rectangle(double x0, double y0, double x1, double y1) {
    const int32_t a = add({x0, y0, 0}), b = add({x1, y0, 0}), c = add({x1, y1, 0}),
                  d = add({x0, y1, 0});
    triangles.push_back({a, b, c});
    triangles.push_back({a, c, d});
  }
};

double planDistance(const KvGePoint3d& p, const KvGePoint2d& c) { return std::hypot(p.x - c.x, p.y - c.y); }

// The dome over c: three subdivisions pushed out onto the sphere of radius h, trimmed to the
// disk of radius r, its rim completed to the square of corners c ± r·x ± r·y.
void dome(GradientMesh& m, const KvGePoint2d& c, double r, const KvGeVector2d& x,
          const KvGeVector2d& y) {
  const double h = std::numbers::sqrt2 * r;
  const KvGePoint3d centre(c.x, c.y, 0.0);
  for (int32_t pass = 0; pass < 3; ++pass) {
    std::vector<std::array<int32_t, 3>> next;
    for (const auto& t : m.triangles) {
      int32_t mid[3];
      for (int32_t k = 0; k < 3; ++k) {
        const KvGeVector3d sum = (m.vertices[size_t(t[size_t(k)])] - centre) +
                                 (m.vertices[size_t(t[size_t((k + 1) % 3)])] - centre);
        mid[k] = m.add(centre + sum.unitCopy() * h);
      }
      next.push_back({t[0], mid[0], mid[2]});
      next.push_back({mid[0], t[1], mid[1]});
      next.push_back({mid[2], mid[1], t[2]});
      next.push_back({mid[0], mid[1], mid[2]});
    }
    m.triangles.swap(next);
  }
  std::vector<std::array<int32_t, 3>> kept;
  for (const auto& t : m.triangles) {
    bool inside = false;
    for (int32_t k : t) inside = inside || planDistance(m.vertices[size_t(k)], c) < r;
    if (inside) kept.push_back(t);
  }
  for (KvGePoint3d& v : m.vertices) {
    const double d = planDistance(v, c);
    if (d >= r && d > 0.0) v = KvGePoint3d(c.x + (v.x - c.x) * r / d, c.y + (v.y - c.y) * r / d, 0.0);
  }
  m.triangles.clear();
  for (const auto& t : kept) {
    m.triangles.push_back(t);
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t i = t[size_t(k)], j = t[size_t((k + 1) % 3)];
      if (std::fabs(m.vertices[size_t(i)].z) > 1e-10 || std::fabs(m.vertices[size_t(j)].z) > 1e-10) continue;
      KvGeVector2d centroid(0, 0);
      for (int32_t q : t) centroid += KvGeVector2d(m.vertices[size_t(q)].x - c.x, m.vertices[size_t(q)].y - c.y) * (1.0 / 3.0);
      const double sx = centroid.dotProduct(x) < 0.0 ? -r : r;
      const double sy = centroid.dotProduct(y) < 0.0 ? -r : r;
      const KvGePoint2d corner = c + x * sx + y * sy;
      m.triangles.push_back({i, j, m.add({corner.x, corner.y, 0.0})});
      break;
    }
  }
  for (KvGePoint3d& v : m.vertices) v.z = 0.0;
}

GradientMesh gradientMesh(const GradientBox& box, int32_t kind, double a, double s,
                          const KvDbHatchFillData& fill) {
  constexpr double kPi = std::numbers::pi;
  GradientMesh m;
  const double w = box.width(), h = box.height();
  const KvGePoint2d c = box.centre();
  const KvGeVector2d xAxis = turned(KvGeVector2d(1, 0), a), yAxis = turned(KvGeVector2d(0, 1), a);
  switch (kind) {
    case 1: {
      const double r = std::max(w, h) / 2.0;
      const KvGePoint2d o = c - turned(KvGeVector2d(s / 2.0, -s / 2.0), a) * r;
      const double d = std::numbers::sqrt2 * r;
      m.add({o.x, o.y, d});
      for (const KvGeVector2d& v : {KvGeVector2d(-d, 0), KvGeVector2d(0, d), KvGeVector2d(d, 0),
                                    KvGeVector2d(0, -d)})
        m.add({o.x + v.x, o.y + v.y, 0.0});
      m.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
      dome(m, o, r, KvGeVector2d(1, 0), KvGeVector2d(0, 1));
      // Where the box reaches beyond the square of the dome.
      if (box.maxY > o.y + r + 1e-10) m.rectangle(box.minX, o.y + r, box.maxX, box.maxY);
      if (box.minY < o.y - r - 1e-10) m.rectangle(box.minX, box.minY, box.maxX, o.y - r);
      const double y0 = std::max(box.minY, o.y - r), y1 = std::min(box.maxY, o.y + r);
      if (box.maxX > o.x + r + 1e-10 && y1 > y0) m.rectangle(o.x + r, y0, box.maxX, y1);
      if (box.minX < o.x - r - 1e-10 && y1 > y0) m.rectangle(box.minX, y0, o.x - r, y1);
      break;
    }
    case 2: {
      const double r = std::hypot(w, h);
      const KvGePoint2d o = c + (std::fabs(s) > 1e-10 ? turned(KvGeVector2d(1, 0), a - 3.0 * kPi / 4.0) * (r / 2.0)
                                                      : turned(KvGeVector2d(0, -r / 2.0), a));
      const double d = std::numbers::sqrt2 * r;
      const KvGeVector2d wAxis = turned(yAxis, kPi / 2.0);
      m.add({o.x, o.y, d});
      for (const KvGeVector2d& v : {yAxis * d, wAxis * d, wAxis * -d}) m.add({o.x + v.x, o.y + v.y, 0.0});
      m.triangles = {{0, 2, 1}, {0, 1, 3}};
      dome(m, o, r, xAxis, yAxis);
      break;
    }
    case 3: {
      const double k = h <= 0.0 ? 0.0 : 1.5 * (h >= w ? h : w * w / h);
      const KvGePoint2d f = c - yAxis * k - turned(KvGeVector2d(s / 2.0 * h, -s / 2.0 * h), a);
      const KvGePoint2d nearest(std::clamp(f.x, box.minX, box.maxX), std::clamp(f.y, box.minY, box.maxY));
      const KvGePoint2d far(f.x < c.x ? box.maxX : box.minX, f.y < c.y ? box.maxY : box.minY);
      const double r0 = nearest.distanceTo(f), band = (far.distanceTo(f) - r0) / 8.0;
      // The angles under which the corners are seen from the focus, about the direction to the
      // centre so that they never wrap.
      const double toCentre = std::atan2(c.y - f.y, c.x - f.x);
      double lo = 0.0, hi = 0.0;
      for (const KvGePoint2d& q : {KvGePoint2d(box.minX, box.minY), KvGePoint2d(box.maxX, box.minY),
                                   KvGePoint2d(box.maxX, box.maxY), KvGePoint2d(box.minX, box.maxY)}) {
        double t = std::atan2(q.y - f.y, q.x - f.x) - toCentre;
        t = std::remainder(t, 2.0 * kPi);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
      }
      if (!(band > 0.0)) break;
      for (int32_t i = 0; i < 8; ++i)
        for (int32_t j = 0; j < 9; ++j) {
          const double t0 = toCentre + lo + (hi - lo) * i / 8.0, t1 = toCentre + lo + (hi - lo) * (i + 1) / 8.0;
          const double q0 = r0 + band * j, q1 = q0 + band;
          const auto at = [&](double t, double q) {
            return m.add({f.x + q * std::cos(t), f.y + q * std::sin(t), 0.0});
          };
          const int32_t p00 = at(t0, q0), p10 = at(t1, q0), p11 = at(t1, q1), p01 = at(t0, q1);
          m.triangles.push_back({p00, p10, p11});
          m.triangles.push_back({p00, p11, p01});
        }
      break;
    }
    case 5: {
      // The strips run across the fill along the turned x axis.
      double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
      for (const KvGePoint3d& p : fill.vertices) {
        const KvGeVector2d q(p.x, p.y);
        u0 = std::min(u0, q.dotProduct(xAxis));
        u1 = std::max(u1, q.dotProduct(xAxis));
        v0 = std::min(v0, q.dotProduct(yAxis));
        v1 = std::max(v1, q.dotProduct(yAxis));
      }
      if (!(u1 > u0)) break;
      const KvGePoint2d bottom = KvGePoint2d(0, 0) + xAxis * u0 + yAxis * v0;
      const KvGePoint2d top = KvGePoint2d(0, 0) + xAxis * u0 + yAxis * v1;
      const KvGeVector2d step = xAxis * ((u1 - u0) / 32.0);
      for (int32_t i = 0; i <= 32; ++i) {
        const KvGePoint2d b = bottom + step * double(i), t = top + step * double(i);
        m.add({b.x, b.y, 0.0});
        m.add({t.x, t.y, 0.0});
      }
      for (int32_t i = 0; i < 32; ++i) {
        m.triangles.push_back({2 * i, 2 * i + 1, 2 * i + 3});
        m.triangles.push_back({2 * i, 2 * i + 3, 2 * i + 2});
      }
      break;
    }
    default:
      break;
  }
  return m;
}

// Every mesh triangle clipped to every fill triangle whose box overlaps its own: the pieces,
// as triangles, become the fill; a piece's side on a side of the fill keeps that side's
// visibility.
void clipMeshToFill(const GradientMesh& mesh, KvDbHatchFillData& fill) {
  struct Corner {
    KvGePoint2d p;
    int32_t mark;  // the fill side the edge from this corner lies on, -1 for none
  };
  const auto boxOf = [](const KvGePoint2d* p, int32_t n, double (&b)[4]) {
    b[0] = b[2] = p[0].x;
    b[1] = b[3] = p[0].y;
    for (int32_t i = 1; i < n; ++i) {
      b[0] = std::min(b[0], p[i].x);
      b[2] = std::max(b[2], p[i].x);
      b[1] = std::min(b[1], p[i].y);
      b[3] = std::max(b[3], p[i].y);
    }
  };
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvArray<uint8_t> visibility;
  const int32_t faceCount = fill.faces.length() / 4;
  for (int32_t f = 0; f < faceCount; ++f) {
    if (fill.faces[4 * f] != 3) continue;
    KvGePoint2d tri[3];
    uint8_t sideVisible[3];
    for (int32_t k = 0; k < 3; ++k) {
      const KvGePoint3d& v = fill.vertices[fill.faces[4 * f + 1 + k]];
      tri[k] = KvGePoint2d(v.x, v.y);
      const int32_t e = 3 * f + k;
      sideVisible[k] = e < fill.edgeVisibility.length() ? fill.edgeVisibility[e] : 0;
    }
    // Counter-clockwise, so that inside means to the left of every side; a triangle of no area
    // holds nothing (its three sides are one line, on which everything would seem inside).
    const double twice =
        (tri[1] - tri[0]).x * (tri[2] - tri[0]).y - (tri[1] - tri[0]).y * (tri[2] - tri[0]).x;
    const double size = std::max(tri[0].distanceTo(tri[1]),
                                 std::max(tri[1].distanceTo(tri[2]), tri[2].distanceTo(tri[0])));
    if (std::fabs(twice) <= 1e-12 * size * size) continue;
    if (twice < 0.0) {
      std::swap(tri[1], tri[2]);
      const uint8_t first = sideVisible[0];
      sideVisible[0] = sideVisible[2];
      sideVisible[2] = first;
    }
    double fb[4];
    boxOf(tri, 3, fb);
    for (const auto& t : mesh.triangles) {
      KvGePoint2d q[3];
      for (int32_t k = 0; k < 3; ++k) {
        const KvGePoint3d& v = mesh.vertices[size_t(t[size_t(k)])];
        q[k] = KvGePoint2d(v.x, v.y);
      }
      double mb[4];
      boxOf(q, 3, mb);
      // Boxes that only touch are apart.
      if (mb[0] >= fb[2] || mb[2] <= fb[0] || mb[1] >= fb[3] || mb[3] <= fb[1]) continue;
      std::vector<Corner> poly = {{q[0], -1}, {q[1], -1}, {q[2], -1}};
      for (int32_t side = 0; side < 3 && poly.size() >= 3; ++side) {
        const KvGePoint2d A = tri[side], B = tri[(side + 1) % 3];
        const auto value = [&](const KvGePoint2d& P) {
          return (P.x - A.x) * (B.y - A.y) - (B.x - A.x) * (P.y - A.y);
        };
        std::vector<Corner> out;
        for (size_t i = 0; i < poly.size(); ++i) {
          const Corner& P = poly[i];
          const Corner& Q = poly[(i + 1) % poly.size()];
          const double vp = value(P.p), vq = value(Q.p);
          const bool pin = vp < 1e-16, qin = vq < 1e-16;
          if (pin) out.push_back(P);
          if (pin != qin) {
            const double u = vp / (vp - vq);
            // Where the piece leaves the side, its next edge runs along it.
            out.push_back({P.p + (Q.p - P.p) * u, pin ? side : P.mark});
          }
          if (pin && !qin) out.back().mark = side;
        }
        poly.swap(out);
      }
      if (poly.size() < 3) continue;
      // A mesh triangle that only touches the fill triangle leaves a piece of no area along
      // the touching line: nothing to fill, and its sides are no boundary.
      double pieceArea = 0.0;
      for (size_t i = 0; i < poly.size(); ++i) {
        const KvGePoint2d& P = poly[i].p;
        const KvGePoint2d& Q = poly[(i + 1) % poly.size()].p;
        pieceArea += P.x * Q.y - Q.x * P.y;
      }
      if (std::fabs(pieceArea) <= 1e-12 * size * size) continue;
      // A side of the piece along a side of the fill triangle takes that side's mark, also where
      // the mesh already ran along it and no cut was made.
      const double reach = 1e-9 * (1.0 + std::max(fb[2] - fb[0], fb[3] - fb[1]));
      for (size_t i = 0; i < poly.size(); ++i) {
        const KvGePoint2d& P = poly[i].p;
        const KvGePoint2d& Q = poly[(i + 1) % poly.size()].p;
        for (int32_t side = 0; side < 3; ++side) {
          const KvGePoint2d A = tri[side], B = tri[(side + 1) % 3];
          const double length = A.distanceTo(B);
          if (length <= 0.0) continue;
          const auto off = [&](const KvGePoint2d& X) {
            return std::fabs((X.x - A.x) * (B.y - A.y) - (B.x - A.x) * (X.y - A.y)) / length;
          };
          if (off(P) <= reach && off(Q) <= reach) poly[i].mark = side;
        }
      }
      const int32_t base = vertices.length();
      for (const Corner& c : poly) vertices.pushBack(KvGePoint3d(c.p.x, c.p.y, 0.0));
      for (size_t i = 1; i + 1 < poly.size(); ++i) {
        faces.pushBack(3);
        faces.pushBack(base);
        faces.pushBack(base + int32_t(i));
        faces.pushBack(base + int32_t(i) + 1);
        const int32_t marks[3] = {i == 1 ? poly[0].mark : -1, poly[i].mark,
                                  i + 2 == poly.size() ? poly[i + 1].mark : -1};
        for (int32_t mk : marks) visibility.pushBack(mk >= 0 ? sideVisible[mk] : 0);
      }
    }
  }
  fill.vertices = vertices;
  fill.faces = faces;
  fill.edgeVisibility = visibility;
}

}  // namespace

void KvDbHatchImpl::computeGradientColors(KvDbHatchFillData& fill) const {
  bool invert = false;
  int32_t kind = kvdbDecodeGradientName(gradientName_, invert);
  // A name this system does not know draws as the linear kind rather than failing the drawing.
  if (kind == 0) kind = 4;
  GradientBox box;
  for (const KvGePoint3d& v : fill.vertices) {
    box.minX = std::min(box.minX, v.x);
    box.minY = std::min(box.minY, v.y);
    box.maxX = std::max(box.maxX, v.x);
    box.maxY = std::max(box.maxY, v.y);
  }
  if (kind == 4 || kind == 5) {
    // The box of the box turned by the angle about its centre.
    const KvGePoint2d c = box.centre();
    GradientBox turnedBox;
    for (const KvGeVector2d& corner : {KvGeVector2d(-box.width() / 2, -box.height() / 2),
                                       KvGeVector2d(box.width() / 2, -box.height() / 2),
                                       KvGeVector2d(box.width() / 2, box.height() / 2),
                                       KvGeVector2d(-box.width() / 2, box.height() / 2)}) {
      const KvGePoint2d p = c + turned(corner, patternAngle_);
      turnedBox.minX = std::min(turnedBox.minX, p.x);
      turnedBox.minY = std::min(turnedBox.minY, p.y);
      turnedBox.maxX = std::max(turnedBox.maxX, p.x);
      turnedBox.maxY = std::max(turnedBox.maxY, p.y);
    }
    box = turnedBox;
  }
  Rgb first{0, 0, 255}, second{255, 255, 255};
  if (gradientColors_.length() >= 2) {
    first = rgbOf(gradientColors_[0]);
    second = rgbOf(gradientColors_[1]);
  } else if (gradientColors_.length() == 1) {
    // One colour runs to its own tint: towards black below 0.5, towards white above. A one-colour
    // gradient is a drawing's own setting, so it draws rather than failing with an index error.
    first = rgbOf(gradientColors_[0]);
    const double tint = std::clamp(gradientTint_, 0.0, 1.0);
    const auto shade = [tint](double v) {
      return tint < 0.5 ? v * tint * 2.0 : v + (255.0 - v) * (tint - 0.5) * 2.0;
    };
    second = {shade(first.r), shade(first.g), shade(first.b)};
  }
  if (kind != 4) {
    // The colour varies along curves: a mesh made for the kind (fine where the colour bends)
    // is clipped to the fill's triangles, and the pieces become the fill.
    const GradientMesh mesh = gradientMesh(box, kind, patternAngle_, gradientShift_, fill);
    clipMeshToFill(mesh, fill);
  }
  fill.vertexColors.clear();
  for (const KvGePoint3d& v : fill.vertices) {
    const double t = gradientParameterAt(box, KvGePoint2d(v.x, v.y), kind, invert,
                                             patternAngle_, gradientShift_);
    fill.vertexColors.pushBack(kvdbInterpolateGradientColor(
        t, byteOf(first.r), byteOf(first.g), byteOf(first.b), byteOf(second.r), byteOf(second.g),
        byteOf(second.b)));
  }
}

// --- drawing -----------------------------------------------------------------------------------

bool KvDbHatchImpl::isEvaluationEmpty(const KvDbHatchScaleContextData* context) const {
  if (context && !context->isDefaultRepresentation()) return false;
  const KvDbHatchEvaluationCache& c = evaluationCache_;
  if (!isSolidFill_ && !c.shellRequested) return c.hatchLineStarts.isEmpty();
  return !c.fillShell || c.fillShell->vertices.isEmpty();
}

void KvDbHatchImpl::dropEvaluation(KvDbHatchScaleContextData* context) {
  if (!context || context->isDefaultRepresentation()) {
    evaluationCache_.hatchLineStarts.clear();
    evaluationCache_.hatchLineEnds.clear();
    evaluationCache_.fillShell.reset();
    evaluationCache_.cacheValid = false;
  }
  if (context) {
    context->putStrokes({}, {});
    context->invalidateStrokes(true);
  }
}

namespace {

// A loop's outline in the plane at the deviation (the finest sampling by default); an edge that
// cannot be sampled is left out, the rest still outline the loop.
std::vector<KvGePoint2d> loopOutline(const KvDbHatchLoop& loop, double deviation = 0.0) {
  if (loop.isPolyline()) return kvdbHatchChainPoints(loop, deviation);
  std::vector<KvGePoint2d> points;
  for (const KvDbHatchEdge& e : loop.edges) {
    try {
      const std::vector<KvGePoint2d> more = kvdbHatchEdgePoints(e, deviation);
      points.insert(points.end(), more.begin(), more.end());
    } catch (const KvError&) {
    }
  }
  return points;
}

// Every point equal to its successor goes (from the end backwards), then points at the end equal
// to the first while more than two remain: the loop as a ring without repeated corners.
void removeDuplicatePoints(std::vector<KvGePoint2d>& points, double tolerance) {
  if (points.empty()) return;
  // Kept from the end, each against the successor that stays, in one pass.
  std::vector<KvGePoint2d> kept = {points.back()};
  for (size_t i = points.size() - 1; i-- > 0;)
    if (points[i].distanceTo(kept.back()) > tolerance) kept.push_back(points[i]);
  std::reverse(kept.begin(), kept.end());
  while (kept.size() > 2 && kept.back().distanceTo(kept.front()) <= tolerance) kept.pop_back();
  points.swap(kept);
}

bool finiteRing(const std::vector<KvGePoint2d>& points) {
  for (const KvGePoint2d& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

// The fill modes other than 0 draw the boundary itself as filled polygons: one loop as a polygon,
// several triangulated together as an area with holes under the island style. False (nothing
// drawn) when the loops do not allow it: text boxes, external loops of a style that is not the
// normal one, a loop that crosses itself, a triangulation that fails, or more boundary points
// than the host's fill point limit (whose fill is made from a coarsened boundary): the test for
// crossings takes time in the square of the points.
bool drawBoundaryPolygons(const KvDbHatchImpl& impl, KvGiGeometry& geometry, uint32_t pointLimit) {
  constexpr double kSameVertex = 1e-10;
  const double deviation = impl.evaluationCache_.cacheDeviation;
  const KvGeTolerance tolerance = kvgeDefaultTolerance;
  size_t total = 0;
  const auto tooMany = [&](const std::vector<KvGePoint2d>& points) {
    total += points.size();
    return total > pointLimit;
  };
  if (impl.loops_.size() == 1) {
    std::vector<KvGePoint2d> points = loopOutline(impl.loops_[0], deviation);
    removeDuplicatePoints(points, kSameVertex);
    if (points.empty() || tooMany(points) || !finiteRing(points) ||
        kvgiPolygonSelfIntersects2d(points.data(), int32_t(points.size()), tolerance))
      return false;
    std::vector<KvGePoint3d> polygon;
    for (const KvGePoint2d& p : points) polygon.push_back(KvGePoint3d(p.x, p.y, 0.0));
    geometry.emitPolygon(int32_t(polygon.size()), polygon.data());
    return true;
  }
  for (const KvDbHatchLoop& loop : impl.loops_) {
    if (loop.typeFlags & KvDbHatchLoop::kTextbox) return false;
    if (impl.hatchStyle_ != KvDbHatch::kStyleNormal && (loop.typeFlags & KvDbHatchLoop::kExternal))
      return false;
  }
  std::vector<std::vector<KvGePoint2d>> rings;
  GradientBox box;
  for (const KvDbHatchLoop& loop : impl.loops_) {
    if (loop.typeFlags & (KvDbHatchLoop::kNotClosed | KvDbHatchLoop::kDuplicate)) continue;
    std::vector<KvGePoint2d> points = loopOutline(loop, deviation);
    removeDuplicatePoints(points, kSameVertex);
    if (tooMany(points) || !finiteRing(points)) return false;
    if (points.size() >= 3 &&
        kvgiPolygonSelfIntersects2d(points.data(), int32_t(points.size()), tolerance))
      return false;
    for (const KvGePoint2d& p : points) {
      box.minX = std::min(box.minX, p.x);
      box.minY = std::min(box.minY, p.y);
      box.maxX = std::max(box.maxX, p.x);
      box.maxY = std::max(box.maxY, p.y);
    }
    rings.push_back(std::move(points));
  }
  if (rings.empty() || box.minX > box.maxX || box.minY > box.maxY) return false;
  // No loop here is flagged external (see above): under the outer and ignore styles the nesting
  // depth tells which loops bound, as those flags would.
  KvGeHatchBoundary boundary;
  for (size_t i = 0; i < rings.size(); ++i) {
    const std::vector<KvGePoint2d>& points = rings[i];
    if (points.size() < 3) continue;
    int32_t depth = 0;
    for (size_t j = 0; j < rings.size(); ++j)
      if (j != i && rings[j].size() >= 3 &&
          kvgePointInPolygon2d(points[0], rings[j].data(), int32_t(rings[j].size())))
        ++depth;
    int32_t flags = 0;
    if (impl.hatchStyle_ == KvDbHatch::kStyleOuter)
      flags = depth == 0 ? (kvgeLoopExternal | kvgeLoopOutermost) : depth == 1 ? kvgeLoopOutermost : 0;
    if (impl.hatchStyle_ == KvDbHatch::kStyleIgnore) flags = depth == 0 ? kvgeLoopExternal : 0;
    const int32_t loop = int32_t(boundary.loopFlags.size());
    boundary.loopFlags.push_back(flags);
    for (size_t k = 0; k < points.size(); ++k) {
      boundary.segments.push_back({points[k], points[(k + 1) % points.size()]});
      boundary.loopOfSegment.push_back(loop);
    }
  }
  // The loops are triangulated together by the region cutter's fill, the one the evaluation's
  // fill uses, at its default tolerance: there is no separate triangulator of polygons with holes.
  KvGeHatchFillShell fill;
  if (boundary.segments.empty() || !kvdbHatchFillShell(boundary, impl.hatchStyle_, fill) ||
      fill.faces.isEmpty())
    return false;
  geometry.emitShell(fill.vertices.length(), fill.vertices.data(), fill.faces.length(),
                     fill.faces.data(), nullptr, nullptr, nullptr);
  return true;
}

void include(GradientBox& box, const KvGePoint2d& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  box.minX = std::min(box.minX, p.x);
  box.minY = std::min(box.minY, p.y);
  box.maxX = std::max(box.maxX, p.x);
  box.maxY = std::max(box.maxY, p.y);
}

// Whether the angle lies on the sweep from the start (either sense), whole turns aside.
bool onSweep(double angle, double start, double sweep) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  double along = sweep >= 0.0 ? angle - start : start - angle;
  along -= kTwoPi * std::floor(along / kTwoPi);
  return along <= std::fabs(sweep);
}

// The extents of an arc c + p cos a + q sin a for a from the start over the sweep: its ends and
// the angles where x or y turns.
void includeArc(GradientBox& box, const KvGePoint2d& c, const KvGeVector2d& p, const KvGeVector2d& q,
                double start, double sweep) {
  const auto at = [&](double a) { return c + p * std::cos(a) + q * std::sin(a); };
  include(box, at(start));
  include(box, at(start + sweep));
  for (const double turn : {std::atan2(q.x, p.x), std::atan2(q.y, p.y)})
    for (const double a : {turn, turn + std::numbers::pi})
      if (onSweep(a, start, sweep)) include(box, at(a));
}

// The 2D extents of every loop in the plane, arcs by their true extremes; empty (1e20/-1e20)
// without loops.
GradientBox boundaryExtents(const KvDbHatchImpl& impl) {
  GradientBox box;
  for (const KvDbHatchLoop& loop : impl.loops_) {
    if (loop.isPolyline()) {
      const int32_t n = loop.vertices.length();
      for (int32_t j = 0; j < n; ++j) {
        const KvGePoint2d& a = loop.vertices[j];
        include(box, a);
        const double bulge = j < loop.bulges.length() ? loop.bulges[j] : 0.0;
        const KvGePoint2d& b = loop.vertices[(j + 1) % n];
        if (n < 2 || !std::isfinite(bulge) || std::fabs(bulge) <= 1e-10 || a == b) continue;
        const KvDbHatchBulgeArc arc = kvdbHatchBulgeArc(a, b, bulge);
        includeArc(box, arc.center, KvGeVector2d(arc.radius, 0.0), KvGeVector2d(0.0, arc.radius),
                   arc.start, arc.sweep);
      }
      continue;
    }
    for (const KvDbHatchEdge& e : loop.edges) {
      switch (e.kind) {
        case KvDbHatchEdge::kLine:
          include(box, e.start);
          include(box, e.end);
          break;
        case KvDbHatchEdge::kCircArc:
        case KvDbHatchEdge::kEllipArc: {
          // The edge's own point function is c + p cos a + q sin a.
          const KvGePoint2d c = e.center;
          const KvGeVector2d p = kvdbHatchArcPoint(e, 0.0) - c;
          const KvGeVector2d q = kvdbHatchArcPoint(e, std::numbers::pi / 2.0) - c;
          includeArc(box, c, p, q, e.startAngle, kvdbHatchArcSweep(e));
          break;
        }
        default:
          try {
            for (const KvGePoint2d& p : kvdbHatchEdgePoints(e, 0.0)) include(box, p);
          } catch (const KvError&) {
          }
          break;
      }
    }
  }
  return box;
}

// How deep the hatch drawn now lies: 1 drawn directly, 2 inside one block reference; 3 when
// the drawable drawn is not the hatch.
int32_t drawDepth(const KvGiCommonDraw& draw, const KvDbHatch* hatch) {
  const KvGiPathNode* node = draw.currentPath();
  if (!node) return 1;
  const KvGiDrawable* drawn = node->transientDrawable();
  const bool isHatch = drawn ? drawn == hatch : node->persistentDrawableId() == hatch->id().stub();
  if (!isHatch) return 3;
  int32_t depth = 0;
  for (; node; node = node->parent()) ++depth;
  return depth;
}

void declareBoundaryExtents(const KvDbHatchImpl& impl, KvGiCommonDraw& draw, const KvDbHatch* hatch,
                            int32_t deepest) {
  KvGiWorldDraw* world = dynamic_cast<KvGiWorldDraw*>(&draw);
  if (!world || drawDepth(draw, hatch) > deepest) return;
  const GradientBox box = boundaryExtents(impl);
  if (box.minX > box.maxX || box.minY > box.maxY) return;
  // In the hatch plane: the drawing has the plane pushed as its model transform.
  const KvGePoint3d corners[2] = {KvGePoint3d(box.minX, box.minY, 0.0),
                                  KvGePoint3d(box.maxX, box.maxY, 0.0)};
  world->worldGeometry().declareExtents(corners);
}

// Holds a gradient's fill aside while it is exploded as a plain solid fill, and puts back the
// fill, the kind and the evaluation state on every way out.
class ExplodeFillGuard {
 public:
  ExplodeFillGuard(KvDbHatchImpl& impl, bool active) : impl_(impl), active_(active) {
    if (!active_) return;
    KvDbHatchEvaluationCache& c = impl_.evaluationCache_;
    shell_ = c.fillShell;
    deviation_ = c.cacheDeviation;
    valid_ = c.cacheValid;
    c.fillShell.reset();
    c.cacheValid = false;
    impl_.hatchObjectType_ = KvDbHatch::kPatternHatch;
  }
  ~ExplodeFillGuard() {
    if (!active_) return;
    KvDbHatchEvaluationCache& c = impl_.evaluationCache_;
    c.fillShell = shell_;
    c.cacheDeviation = deviation_;
    c.cacheValid = valid_ && shell_ != nullptr;
    impl_.hatchObjectType_ = KvDbHatch::kGradientHatch;
  }
  ExplodeFillGuard(const ExplodeFillGuard&) = delete;
  ExplodeFillGuard& operator=(const ExplodeFillGuard&) = delete;

 private:
  KvDbHatchImpl& impl_;
  bool active_;
  std::shared_ptr<const KvDbHatchFillData> shell_;
  double deviation_ = 0.0;
  bool valid_ = false;
};

}  // namespace

// In a paper-space viewport the pattern of a scale representation keeps its direction on the
// paper: the turn that the viewport gives the representation's direction, less the pattern
// angle already in the lines. 0 in model space, for user patterns and for views not along the
// normal.
double KvDbHatchImpl::paperPatternAngle(const KvGiViewportDraw* draw, const KvDbDatabase* db,
                                        const KvDbHatchScaleContextData* context) const {
  if (!draw || !db || db->fetchTILEMODE() || !context || patternType_ == KvDbHatch::kUserPattern)
    return 0.0;
  const KvGiViewport& viewport = draw->viewportInfo();
  const KvGeVector3d view = viewport.viewDirection().unitCopy();
  const KvGeMatrix3d m = viewport.modelToEyeTransform();
  KvGeVector3d direction = context->fetchPatternDirection();
  double sign = 1.0;
  if (view.equalsComponentwiseByDefault(normal_.unitCopy())) {
  } else if (view.equalsComponentwiseByDefault(-normal_.unitCopy())) {
    direction = -direction;
    sign = -1.0;
  } else {
    return 0.0;
  }
  const KvGeVector3d turned = KvGeMatrix3d::transformVector(m, direction);
  if (turned.length() <= 1e-10) return 0.0;
  double a = KvGeVector3d(1.0, 0.0, 0.0).angleAroundReference(turned, view);
  a -= 2.0 * std::numbers::pi * std::floor(a / (2.0 * std::numbers::pi));
  return sign * a - patternAngle_;
}

void KvDbHatchImpl::drawHatch(const KvDbHatch* hatch, KvGiCommonDraw& draw, KvGiGeometry& geometry,
                              bool perViewport) {
  KvGiSubEntityTraits& traits = draw.traits();
  // A viewport draws the representation of its own annotation scale, or nothing when the hatch
  // is not shown at that scale.
  KvSmartPtr<KvDbObjectContextData> held;
  KvDbHatchScaleContextData* context = nullptr;
  const KvGiViewportDraw* viewportDraw =
      perViewport ? dynamic_cast<const KvGiViewportDraw*>(&draw) : nullptr;
  if (viewportDraw) {
    if (!kvdbViewportAnnotationContext(hatch, viewportDraw, held)) return;
    context = KvDbHatchScaleContextData::query(held.get()).get();
  } else {
    context = contextForEvaluation(held);
  }

  // A drawing that clips asks first whether the boundary's box survives the clip at all.
  if (traits.getDrawFlags() & kClipBoxTest) {
    const GradientBox box = boundaryExtents(*this);
    if (box.minX <= box.maxX && box.minY <= box.maxY) {
      KvGiClipBoundary test;
      test.normal = normal_;
      test.origin = KvGePoint3d(0.0, 0.0, elevation_);
      test.points.pushBack(KvGePoint2d(box.minX, box.minY));
      test.points.pushBack(KvGePoint2d(box.maxX, box.maxY));
      test.clipSpaceTransform = planeToWorld().inverted();
      bool clippedAway = false;
      try {
        const uint32_t flags = traits.getDrawFlags();
        traits.assignDrawFlags(flags | kClipBoxTesting);
        geometry.pushClipRegion(&test);
        const KvGiClipScope popped(geometry, true);
        traits.assignDrawFlags(traits.getDrawFlags() & ~kClipBoxTesting);
        clippedAway = (traits.getDrawFlags() & kClippedAway) != 0;
      } catch (const KvError&) {
        clippedAway = true;
      }
      if (clippedAway) return;
    }
  }
  const KvCmEntityColor entityColor = hatch->fetchEntityColor();
  traits.assignTrueColor(entityColor);
  const KvGiContext* gc = draw.drawContext();
  // A context without a drawing of its own draws with the settings of the hatch's drawing.
  KvDbDatabase* db = gc && gc->database() ? gc->database() : database_;
  // Pattern lines and fills are drawn continuous unless the host lets them take the entity's
  // linetype.
  if (db && kvdbHatchLimits(db).linetypeFromEntity == 0) {
    const KvDbObjectId continuous = db->continuousLinetypeId();
    if (!continuous.isNull()) traits.assignLineType(continuous.stub());
  }
  const KvGeMatrix3d toWorld = planeToWorld();
  std::optional<KvGiTransformScope> transform;
  if (!toWorld.isEqualTo(KvGeMatrix3d())) transform.emplace(geometry, toWorld);
  const KvGiDrawFlagsRestorer flagsAtEnd(&traits);
  const ExplodeFillGuard guard(*this, isSolidFill_ && hatchObjectType_ == KvDbHatch::kGradientHatch &&
                                          draw.regenKind() == KvGiDrawObjectForExplode::kExplodeKind);

  // The deviation of this view in plane units; a finer view than the cache's evaluates again.
  double d = 0.0;
  {
    const uint32_t flags = traits.getDrawFlags();
    traits.assignDrawFlags(flags | kPatternLinesFlag);
    d = draw.deviationFor(1, KvGePoint3d::kOrigin + normal_ * elevation_);
    traits.assignDrawFlags(flags);
    const double scale = geometry.modelToWorldMatrix().largestAxisScale();
    if (scale > 1e-10 && std::isfinite(scale)) d /= scale;
    if (!std::isfinite(d)) d = 0.0;
  }
  KvDbHatchEvaluationCache& cache = evaluationCache_;
  if (std::fabs(d) > 1e-10) {
    // A coarser view reuses the cache, except the fill of a gradient given up for a pattern.
    // A plot asks for the evaluation at its own deviation: what it prints must not depend on
    // which views drew the hatch before (a cache made for a closer view has other pieces).
    const bool gradientGivenUp =
        hatchObjectType_ == KvDbHatch::kGradientHatch && cache.shellRequested;
    const bool stale = std::fabs(cache.cacheDeviation - d) > 1e-10 && exactDeviationRequested(gc);
    const bool keep = cache.cacheDeviation <= d && std::fabs(cache.cacheDeviation) > 1e-10 &&
                      (d <= cache.cacheDeviation || !gradientGivenUp) && !stale &&
                      !isEvaluationEmpty(context);
    if (!keep) {
      cache.cacheDeviation = d;
      dropEvaluation(context);
    }
  }
  if (context || !cache.cacheValid) {
    cache.shellRequested = false;
    try {
      evaluateHatch(hatch, kvdbHatchLimits(db).elementLimit, context,
                    paperPatternAngle(viewportDraw, db, context), false);
    } catch (const KvError&) {
      // A fill that cannot be coloured draws as what the evaluation left.
    }
  }
  const KvCmColor background = hatch->fetchBackgroundColor();
  const bool hasBackground = background.methodCode() != KvCmEntityColor::kNone;

  if (isSolidFill_ || hasBackground || cache.shellRequested) {
    const std::shared_ptr<const KvDbHatchFillData> shell = cache.fillShell;
    if (!shell || shell->faces.isEmpty()) {
      bool outermostOnly = false;
      for (const KvDbHatchLoop& loop : loops_) outermostOnly = outermostOnly || (loop.typeFlags & 0x10);
      if (!(hatchStyle_ == KvDbHatch::kStyleIgnore && outermostOnly))
        declareBoundaryExtents(*this, draw, hatch, 2);
      return;
    }
    const int32_t fillType = traits.getFillType();
    const uint32_t flags = traits.getDrawFlags();
    const bool gradient = hatchObjectType_ == KvDbHatch::kGradientHatch;
    traits.assignFillType(1);
    traits.assignDrawFlags(flags | (gradient ? kGradientFillFlags : kFillFlags));
    std::vector<KvCmEntityColor> colors;
    KvGiVertexData vertexData;
    if (gradient) {
      KvCmEntityColor first(0xC2000000u);
      if (!gradientColors_.isEmpty()) first = KvCmEntityColor(gradientColors_[0].packedColor());
      traits.assignTrueColor(first);
      for (uint32_t c : shell->vertexColors) colors.push_back(KvCmEntityColor(c));
      if (int32_t(colors.size()) == shell->vertices.length()) vertexData.trueColors = colors.data();
    } else if (!isSolidFill_ && hasBackground) {
      traits.assignTrueColor(KvCmEntityColor(background.packedColor()));
    }
    const KvGiContextForDbDatabase* dbContext = dynamic_cast<const KvGiContextForDbDatabase*>(gc);
    const int32_t fillMode = dbContext ? dbContext->hatchFillMode() : 0;
    bool shellToo = true;
    if (fillMode != 0) {
      const uint32_t limit = kvdbHatchLimits(db).fillPointLimit;
      if (drawBoundaryPolygons(*this, geometry, limit != 0 ? limit : KvDbHatchLimits().fillPointLimit))
        shellToo = fillMode == 2;
    }
    if (shellToo) {
      KvGiEdgeData edges;
      if (!shell->edgeVisibility.isEmpty()) edges.setVisibility(shell->edgeVisibility.data());
      geometry.emitShell(shell->vertices.length(), shell->vertices.data(), shell->faces.length(),
                         shell->faces.data(), &edges, nullptr,
                         vertexData.trueColors ? &vertexData : nullptr);
    }
    traits.assignFillType(fillType);
    traits.assignDrawFlags(flags);
    traits.assignTrueColor(entityColor);
  }

  if (isSolidFill_ || cache.shellRequested) return;
  KvArray<KvGePoint2d> starts = cache.hatchLineStarts, ends = cache.hatchLineEnds;
  if (context && !context->isDefaultRepresentation()) {
    starts = context->hatchDataImpl()->strokeStarts;
    ends = context->hatchDataImpl()->strokeEnds;
  }
  traits.assignTrueColor(entityColor);
  traits.assignDrawFlags(traits.getDrawFlags() | kPatternLinesFlag);
  const int32_t count = std::min(starts.length(), ends.length());
  if (count == 0) {
    for (const KvDbHatchLoop& loop : loops_)
      if (!(loop.typeFlags & KvDbHatchLoop::kTextbox)) {
        declareBoundaryExtents(*this, draw, hatch, 2);
        break;
      }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    traits.assignSelectionMarker(intptr_t(i) + 1);
    const KvGePoint3d piece[2] = {KvGePoint3d(starts[i].x, starts[i].y, 0.0),
                                  KvGePoint3d(ends[i].x, ends[i].y, 0.0)};
    geometry.emitPolyline(2, piece, nullptr, -1);
  }
}

bool KvDbHatch::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  if (worldDraw->regenKind() == kExtentsKind) {
    KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
    const KvGeMatrix3d toWorld = impl->planeToWorld();
    std::optional<KvGiTransformScope> transform;
    if (!toWorld.isEqualTo(KvGeMatrix3d())) transform.emplace(geometry, toWorld);
    for (const KvDbHatchLoop& loop : impl->loops_) {
      std::vector<KvGePoint3d> polygon;
      for (const KvGePoint2d& p : loopOutline(loop))
        if (std::isfinite(p.x) && std::isfinite(p.y)) polygon.push_back(KvGePoint3d(p.x, p.y, 0.0));
      if (!polygon.empty()) geometry.emitPolygon(int32_t(polygon.size()), polygon.data());
    }
    return true;
  }
  const KvGiContext* context = worldDraw->drawContext();
  const KvDbDatabase* db = context ? context->database() : nullptr;
  if (db && !db->fetchFILLMODE()) return true;
  // Annotative hatches draw per viewport with the representation of its scale, in a display
  // pass: an explode or the proxy graphics draw the current scale's here.
  if (worldDraw->regenKind() < KvGiDrawObjectForExplode::kExplodeKind &&
      kvdbIsAnnotativeByContextData(this))
    return false;
  std::optional<KvMutexPoolLock> lock;
  kvdbHatchPoolLock(impl, lock);
  impl->drawHatch(this, *worldDraw, worldDraw->worldGeometry(), false);
  return true;
}

void KvDbHatch::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  // A hatch that is not annotative drew all of itself in its world draw, which answered true.
  if (!kvdbIsAnnotativeByContextData(this)) return;
  const KvGiContext* context = viewportDraw->drawContext();
  const KvDbDatabase* db = context ? context->database() : nullptr;
  if (db && !db->fetchFILLMODE()) return;
  std::optional<KvMutexPoolLock> lock;
  kvdbHatchPoolLock(impl, lock);
  impl->drawHatch(this, *viewportDraw, viewportDraw->viewportGeometry(), true);
}

// --- explode -----------------------------------------------------------------------------------

// The shell's vertices are kept while the engine splits its faces: each face comes back by its
// indices. A shell nested in another's drawing puts the outer one back when it ends.
void KvGiDrawObjectForExplodeHatch::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                              int32_t faceListSize, const int32_t* faceList,
                                              const KvGiEdgeData*, const KvGiFaceData* faces,
                                              const KvGiVertexData*) {
  if (vertexCount <= 0 || faceListSize <= 0 || !vertices || !faceList) return;
  if (!kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList)) return;
  struct Restore {
    KvGiDrawObjectForExplodeHatch& e;
    int32_t count;
    const KvGePoint3d* vertices;
    ~Restore() {
      e.shellVertexCount_ = count;
      e.shellVertices_ = vertices;
    }
  } restore{*this, shellVertexCount_, shellVertices_};
  shellVertexCount_ = vertexCount;
  shellVertices_ = vertices;
  splitShellFaces(vertexCount, vertices, faceListSize, faceList, faces);
}

KvResult KvGiDrawObjectForExplodeHatch::collectEntities(const KvDbEntity* entity,
                                                        KvArray<KvDbObjectPtr>& out) {
  facing_ = KvGeVector3d();
  if (const KvSmartPtr<KvDbHatch> hatch = KvSmartPtr<KvDbHatch>::queryFrom(entity))
    facing_ = hatch->fetchNormal();
  return KvGiDrawObjectForExplode::collectEntities(entity, out);
}

void KvGiDrawObjectForExplodeHatch::shellFaceOut(int32_t count, const int32_t* face,
                                                 const int32_t*, const KvGeVector3d* normal) {
  if (!shellVertices_ || !face || count < 3 || count > 4) return;
  KvGePoint3d corners[4];
  for (int32_t i = 0; i < count; ++i) {
    if (face[i] < 0 || face[i] >= shellVertexCount_) return;
    corners[i] = shellVertices_[face[i]];
  }
  // The triangulation keeps the turning sense of the loops: a face of a clockwise loop would
  // give a solid upside down against its hatch (its corners written in the mirrored plane
  // system, its thickness the other way). It is turned round instead.
  const KvGeVector3d own = normal ? *normal
                                  : (corners[1] - corners[0]).cross(corners[count - 1] - corners[0]);
  KvGeVector3d turned;
  if (own.dotProduct(facing_) < 0.0) {
    std::reverse(corners + 1, corners + count);
    if (normal) {
      turned = -*normal;
      normal = &turned;
    }
  }
  const KvSmartPtr<KvDbEntity> solid = kvdbSolidFromFace(count, corners, normal);
  if (solid) addEntity(solid, false);
}

KvSmartPtr<KvDbEntity> kvdbSolidFromFace(int32_t count, const KvGePoint3d* corners,
                                         const KvGeVector3d* normal) {
  if (count != 3 && count != 4) return {};
  KvGeVector3d n;
  if (normal) {
    n = *normal;
  } else {
    n = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
    if (count == 4 && n.length() <= 1e-10) n = (corners[2] - corners[1]).cross(corners[3] - corners[1]);
  }
  // Corners in a line give no solid rather than an invalid-input error: one degenerate face of
  // a fill must not end the explode of the whole hatch. The face is flat, so two of its edges
  // give the normal a plane fit would.
  if (n.length() <= 1e-10) return {};
  n = n.unitCopy();
  if (n.equalsComponentwiseByDefault(KvGeVector3d(0.0, 0.0, 1.0))) n = KvGeVector3d(0.0, 0.0, 1.0);
  const KvSmartPtr<KvDbSolid> solid = KvDbSolid::createInstance();
  solid->putNormal(n);
  const auto at = [&](int32_t i) { return corners[i]; };
  solid->putPointAt(0, at(0));
  solid->putPointAt(1, at(1));
  solid->putPointAt(3, at(2));
  solid->putPointAt(2, count == 4 ? at(3) : at(2));
  return solid;
}

KvResult KvDbHatch::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  KvGiDrawObjectForExplodeHatch engine;
  return engine.collectEntities(this, pieces);
}
