// Bodies described through the neutral builder interface as a caller would: a box, a box with a
// round through hole, a capped cylinder, a cone with its apex loop, a sphere, a hemisphere, a
// torus, a planar region with a hole and a bicubic NURBS sheet trimmed to a parameter rectangle.
// The description keeps its geometry alive until the build has run.
#ifndef KV_BREP_BUILDER_SHAPES_H
#define KV_BREP_BUILDER_SHAPES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvIBrepBuilder.h"

namespace kvbrepshapes {

using Id = KvBrepBuilderId;

// A box of planar faces, each loop counter-clockwise seen from outside, described as a caller
// would: vertices, edges keyed by their corner pair, then complex, shell, faces, loops, coedges.
struct AcisBuilderBox {
  std::array<KvGePoint3d, 8> corners;
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  std::vector<std::unique_ptr<KvGePlane>> planes;

  explicit AcisBuilderBox(double a, double b, double c) {
    for (int32_t i = 0; i < 8; ++i)
      corners[size_t(i)] = KvGePoint3d((i & 1) ? a : 0, (i & 2) ? b : 0, (i & 4) ? c : 0);
  }

  void describe(KvIBrepBuilder& builder) {
    static const int32_t kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<Id> vertices;
    for (const KvGePoint3d& p : corners)
      vertices.push_back(builder.addVertex(p));
    std::map<std::pair<int32_t, int32_t>, Id> edges;
    for (const auto& face : kFaces) {
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t p = face[k];
        const int32_t q = face[(k + 1) % 4];
        const auto key = std::make_pair(std::min(p, q), std::max(p, q));
        if (edges.count(key)) continue;
        lines.push_back(std::make_unique<KvGeLineSeg3d>(corners[size_t(key.first)],
                                                        corners[size_t(key.second)]));
        edges[key] = builder.addEdge(lines.back().get(), vertices[size_t(key.first)],
                                     vertices[size_t(key.second)]);
      }
    }
    const Id complex = builder.addComplex();
    const Id shell = builder.addShell(complex);
    for (const auto& face : kFaces) {
      const KvGePoint3d& o = corners[size_t(face[0])];
      const KvGeVector3d u = corners[size_t(face[1])] - o;
      const KvGeVector3d v = corners[size_t(face[3])] - o;
      planes.push_back(std::make_unique<KvGePlane>(o, u, v));
      const Id f = builder.addFace(planes.back().get(), false, shell);
      const Id loop = builder.addLoop(f);
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t p = face[k];
        const int32_t q = face[(k + 1) % 4];
        builder.addCoedge(loop, edges[{std::min(p, q), std::max(p, q)}], p > q, nullptr);
      }
      builder.endLoop(loop);
      builder.endFace(f);
    }
    builder.endShell(shell);
    builder.endComplex(complex);
  }
};

// A box [0, a] x [0, b] x [0, c] with a vertical round hole of radius r about (hx, hy) through
// its top and bottom: the bore is a cylinder face whose normal points to the axis, each plane
// cap holds a hole loop running against its outer loop. The hole must lie inside the square.
struct AcisBuilderBoxWithHole {
  AcisBuilderBox box;
  double hx, hy, r, height;
  std::vector<std::unique_ptr<KvGeEntity3d>> keep;

  AcisBuilderBoxWithHole(double a, double b, double c, double holeX, double holeY, double radius)
      : box(a, b, c), hx(holeX), hy(holeY), r(radius), height(c) {}

  void describe(KvIBrepBuilder& builder) {
    static const int32_t kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const KvGeVector3d z(0, 0, 1);
    auto bottomCircle = std::make_unique<KvGeCircArc3d>(KvGePoint3d(hx, hy, 0), z, r);
    auto topCircle = std::make_unique<KvGeCircArc3d>(KvGePoint3d(hx, hy, height), z, r);
    auto bore = std::make_unique<KvGeCylinder>(r, KvGePoint3d(hx, hy, 0), z, KvGeVector3d(1, 0, 0),
                                               KvGeParamInterval(0.0, height), -M_PI, M_PI);
    const Id bottomEdge = builder.addEdge(bottomCircle.get());
    const Id topEdge = builder.addEdge(topCircle.get());
    std::vector<Id> vertices;
    for (const KvGePoint3d& p : box.corners)
      vertices.push_back(builder.addVertex(p));
    std::map<std::pair<int32_t, int32_t>, Id> edges;
    for (const auto& face : kFaces) {
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t p = face[k];
        const int32_t q = face[(k + 1) % 4];
        const auto key = std::make_pair(std::min(p, q), std::max(p, q));
        if (edges.count(key)) continue;
        box.lines.push_back(std::make_unique<KvGeLineSeg3d>(box.corners[size_t(key.first)],
                                                            box.corners[size_t(key.second)]));
        edges[key] = builder.addEdge(box.lines.back().get(), vertices[size_t(key.first)],
                                     vertices[size_t(key.second)]);
      }
    }
    const Id complex = builder.addComplex();
    const Id shell = builder.addShell(complex);
    for (int32_t f = 0; f < 6; ++f) {
      const auto& face = kFaces[f];
      const KvGePoint3d& o = box.corners[size_t(face[0])];
      const KvGeVector3d u = box.corners[size_t(face[1])] - o;
      const KvGeVector3d v = box.corners[size_t(face[3])] - o;
      box.planes.push_back(std::make_unique<KvGePlane>(o, u, v));
      const Id id = builder.addFace(box.planes.back().get(), false, shell);
      const Id loop = builder.addLoop(id);
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t p = face[k];
        const int32_t q = face[(k + 1) % 4];
        builder.addCoedge(loop, edges[{std::min(p, q), std::max(p, q)}], p > q, nullptr);
      }
      builder.endLoop(loop);
      // The circles run counter-clockwise seen from above: with the material outside the hole
      // on its left, the bottom (normal down) takes its circle forwards, the top backwards.
      if (f < 2) {
        const Id hole = builder.addLoop(id);
        builder.addCoedge(hole, f == 0 ? bottomEdge : topEdge, f == 1, nullptr);
        builder.endLoop(hole);
      }
      builder.endFace(id);
    }
    const Id boreFace = builder.addFace(bore.get(), true, shell);
    const Id low = builder.addLoop(boreFace);
    builder.addCoedge(low, bottomEdge, true, nullptr);
    builder.endLoop(low);
    const Id high = builder.addLoop(boreFace);
    builder.addCoedge(high, topEdge, false, nullptr);
    builder.endLoop(high);
    builder.endFace(boreFace);
    builder.endShell(shell);
    builder.endComplex(complex);
    keep.push_back(std::move(bottomCircle));
    keep.push_back(std::move(topCircle));
    keep.push_back(std::move(bore));
  }
};

// A bicubic Bezier patch over [0, 1] x [0, 1] (control point (i, j) at (i, j, height(i, j))), as
// an open sheet trimmed to [u0, u1] x [v0, v1]. Its four edges are the exact iso-curves of the
// patch along the rectangle, each a cubic Bezier of its own, so the trimmed region's area is the
// integral of |Su x Sv| over the rectangle.
struct AcisBuilderTrimmedNurbs {
  double u0 = 0.2, u1 = 0.85, v0 = 0.1, v1 = 0.7;
  bool reversed = false;  // the face's sense against its surface
  std::array<std::array<KvGePoint3d, 4>, 4> net;
  std::unique_ptr<KvGeNurbSurface> surface;
  std::vector<std::unique_ptr<KvGeNurbCurve3d>> curves;
  std::vector<std::unique_ptr<KvGeNurbCurve2d>> parameterCurves;

  AcisBuilderTrimmedNurbs() {
    static const double kHeights[4][4] = {
        {0.0, 0.4, -0.2, 0.1}, {0.3, 1.2, 0.8, -0.1}, {-0.2, 0.9, 1.1, 0.4}, {0.1, -0.3, 0.5, 0.0}};
    KvArray<KvGePoint3d> points;
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t j = 0; j < 4; ++j) {
        net[size_t(i)][size_t(j)] = KvGePoint3d(i, j, kHeights[i][j]);
        points.pushBack(net[size_t(i)][size_t(j)]);
      }
    surface = std::make_unique<KvGeNurbSurface>(3, 3, 0, 0, 4, 4, points, KvArray<double>(),
                                                bezierKnots(), bezierKnots());
  }

  static KvGeKnotSequence bezierKnots() {
    static const double kKnots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    return KvGeKnotSequence(8, kKnots, 1e-9);
  }

  // The blossom of a cubic Bezier curve at (a, b, c): a de Casteljau step per argument.
  static KvGePoint3d blossom(std::array<KvGePoint3d, 4> p, double a, double b, double c) {
    const double t[3] = {a, b, c};
    for (int32_t level = 0; level < 3; ++level)
      for (int32_t k = 0; k + level < 3; ++k)
        p[size_t(k)] = p[size_t(k)] + (p[size_t(k) + 1] - p[size_t(k)]) * t[level];
    return p[0];
  }

  // The patch's cubic along u at fixed v (alongU) or along v at fixed u, from s to e.
  KvGeNurbCurve3d* isoCurve(bool alongU, double fixed, double s, double e) {
    std::array<KvGePoint3d, 4> row;
    for (int32_t k = 0; k < 4; ++k) {
      std::array<KvGePoint3d, 4> column;
      for (int32_t m = 0; m < 4; ++m)
        column[size_t(m)] = alongU ? net[size_t(k)][size_t(m)] : net[size_t(m)][size_t(k)];
      row[size_t(k)] = blossom(column, fixed, fixed, fixed);
    }
    KvArray<KvGePoint3d> control;
    control.pushBack(blossom(row, s, s, s));
    control.pushBack(blossom(row, s, s, e));
    control.pushBack(blossom(row, s, e, e));
    control.pushBack(blossom(row, e, e, e));
    curves.push_back(std::make_unique<KvGeNurbCurve3d>(3, bezierKnots(), control, false));
    return curves.back().get();
  }

  void describe(KvIBrepBuilder& b) {
    const KvGePoint3d corners[4] = {surface->evalPoint(KvGePoint2d(u0, v0)),
                                    surface->evalPoint(KvGePoint2d(u1, v0)),
                                    surface->evalPoint(KvGePoint2d(u1, v1)),
                                    surface->evalPoint(KvGePoint2d(u0, v1))};
    std::vector<Id> vertices;
    for (const KvGePoint3d& p : corners)
      vertices.push_back(b.addVertex(p));
    // Counter-clockwise in (u, v), the patch's normal Su x Sv on the left.
    KvGeNurbCurve3d* sides[4] = {isoCurve(true, v0, u0, u1), isoCurve(false, u1, v0, v1),
                                 isoCurve(true, v1, u1, u0), isoCurve(false, u0, v1, v0)};
    // A NURBS face needs its parameter curves: straight from corner to corner, on the same
    // parameter range as the side they follow, which its iso-curve runs at a constant speed.
    const KvGePoint2d uv[4] = {KvGePoint2d(u0, v0), KvGePoint2d(u1, v0), KvGePoint2d(u1, v1),
                               KvGePoint2d(u0, v1)};
    static const double kLinearKnots[4] = {0, 0, 1, 1};
    const Id face = b.addFace(surface.get(), reversed, b.addShell(b.addComplex()));
    const Id loop = b.addLoop(face);
    for (int32_t i = 0; i < 4; ++i) {
      KvArray<KvGePoint2d> ends;
      ends.pushBack(uv[i]);
      ends.pushBack(uv[(i + 1) % 4]);
      parameterCurves.push_back(std::make_unique<KvGeNurbCurve2d>(
          1, KvGeKnotSequence(4, kLinearKnots, 1e-9), ends, false));
      b.addCoedge(loop, b.addEdge(sides[i], vertices[size_t(i)], vertices[size_t((i + 1) % 4)]),
                  false, parameterCurves.back().get());
    }
  }
};

// The other bodies of the round trip, each described as a caller would: geometry kept alive by
// the description until the build has run.
struct AcisBuilderShapes {
  std::vector<std::unique_ptr<KvGeEntity3d>> keep;
  KvGePoint3d apex;

  template <class T, class... Args>
  T* make(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    keep.push_back(std::move(owned));
    return raw;
  }

  // Radius 1 about z from 0 to 2: the side bounded by both circles, each cap by one.
  void cappedCylinder(KvIBrepBuilder& b) {
    const KvGeVector3d z(0, 0, 1);
    auto* side = make<KvGeCylinder>(1.0, KvGePoint3d(0, 0, 0), z, KvGeVector3d(1, 0, 0),
                                    KvGeParamInterval(0.0, 2.0), -M_PI, M_PI);
    auto* bottom = make<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), z, 1.0);
    auto* top = make<KvGeCircArc3d>(KvGePoint3d(0, 0, 2), z, 1.0);
    auto* bottomCap = make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, -1));
    auto* topCap = make<KvGePlane>(KvGePoint3d(0, 0, 2), z);
    const Id eb = b.addEdge(bottom);
    const Id et = b.addEdge(top);
    const Id shell = b.addShell(b.addComplex());
    const Id fs = b.addFace(side, false, shell);
    b.addCoedge(b.addLoop(fs), eb, false, nullptr);
    b.addCoedge(b.addLoop(fs), et, true, nullptr);
    b.addCoedge(b.addLoop(b.addFace(bottomCap, false, shell)), eb, true, nullptr);
    b.addCoedge(b.addLoop(b.addFace(topCap, false, shell)), et, false, nullptr);
  }

  // A cone on a base circle of radius 1 with its apex below the base, the apex a loop of one
  // collapsed edge. The cone's normal points out and down, so with the face on the left its base
  // circle runs clockwise seen from above; the cap closes the solid at the top.
  void coneWithApex(KvIBrepBuilder& b) {
    const KvGeVector3d z(0, 0, 1);
    auto* cone = make<KvGeCone>(std::sqrt(0.5), std::sqrt(0.5), KvGePoint3d(0, 0, 0), 1.0, z,
                                KvGeVector3d(1, 0, 0), KvGeParamInterval(), -M_PI, M_PI);
    apex = cone->evalPoint(KvGePoint2d(cone->apexParam(), 0.0));
    auto* base = make<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), z, 1.0);
    auto* pole = make<KvGeLineSeg3d>(apex, apex);
    auto* cap = make<KvGePlane>(KvGePoint3d(0, 0, 0), z);
    const Id eBase = b.addEdge(base);
    const Id ePole = b.addEdge(pole);
    const Id shell = b.addShell(b.addComplex());
    const Id fc = b.addFace(cone, false, shell);
    b.addCoedge(b.addLoop(fc), eBase, true, nullptr);
    b.addCoedge(b.addLoop(fc), ePole, false, nullptr);
    b.addCoedge(b.addLoop(b.addFace(cap, false, shell)), eBase, false, nullptr);
  }

  // The whole sphere of radius 1.5 about (1, 2, 3): latitude from pole to pole, longitude the
  // full turn.
  void sphere(KvIBrepBuilder& b) {
    auto* s = make<KvGeSphere>(1.5, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1),
                               KvGeVector3d(1, 0, 0), -M_PI / 2, M_PI / 2, -M_PI, M_PI);
    b.addFace(s, false, b.addShell(b.addComplex()));
  }

  // The upper half of the sphere of radius 1.5 about (1, 2, 3), closed by a disc on its
  // equator: the curved face holds the pole and meets its seam at the equator.
  void hemisphere(KvIBrepBuilder& b) {
    const KvGePoint3d centre(1, 2, 3);
    const KvGeVector3d z(0, 0, 1);
    auto* s =
        make<KvGeSphere>(1.5, centre, z, KvGeVector3d(1, 0, 0), -M_PI / 2, M_PI / 2, -M_PI, M_PI);
    auto* equator = make<KvGeCircArc3d>(centre, z, 1.5);
    auto* disc = make<KvGePlane>(centre, KvGeVector3d(0, 0, -1));
    const Id e = b.addEdge(equator);
    const Id shell = b.addShell(b.addComplex());
    // Counter-clockwise seen from above, the equator has the upper half on its left.
    b.addCoedge(b.addLoop(b.addFace(s, false, shell)), e, false, nullptr);
    b.addCoedge(b.addLoop(b.addFace(disc, false, shell)), e, true, nullptr);
  }

  void torus(KvIBrepBuilder& b) { torusOfRadii(b, 3.0, 1.0); }
  void torusOfRadii(KvIBrepBuilder& b, double major, double minor) {
    auto* t = make<KvGeTorus>(major, minor, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
    b.addFace(t, false, b.addShell(b.addComplex()));
  }

  // A square with a round hole, as an open sheet.
  void regionWithHole(KvIBrepBuilder& b) {
    const KvGePoint3d p[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), KvGePoint3d(4, 4, 0),
                              KvGePoint3d(0, 4, 0)};
    auto* plane = make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
    std::vector<Id> vertices;
    for (const KvGePoint3d& q : p)
      vertices.push_back(b.addVertex(q));
    const Id face = b.addFace(plane, false, b.addShell(b.addComplex()));
    const Id outer = b.addLoop(face);
    for (int32_t i = 0; i < 4; ++i)
      b.addCoedge(outer,
                  b.addEdge(make<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]), vertices[size_t(i)],
                            vertices[size_t((i + 1) % 4)]),
                  false, nullptr);
    auto* hole = make<KvGeCircArc3d>(KvGePoint3d(2, 2, 0), KvGeVector3d(0, 0, 1), 1.0);
    b.addCoedge(b.addLoop(face), b.addEdge(hole), true, nullptr);
  }
};

}  // namespace kvbrepshapes

#endif  // KV_BREP_BUILDER_SHAPES_H
