// Bodies described through the neutral builder interface as a caller would: a box, a capped
// cylinder, a cone with its apex loop, a sphere, a torus and a planar region with a hole. The
// description keeps its geometry alive until the build has run.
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
#include "KvGeLine3d.h"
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

  // A cone on a base circle of radius 1, its apex a loop of one collapsed edge.
  void coneWithApex(KvIBrepBuilder& b) {
    const KvGeVector3d z(0, 0, 1);
    auto* cone = make<KvGeCone>(std::sqrt(0.5), std::sqrt(0.5), KvGePoint3d(0, 0, 0), 1.0, z,
                                KvGeVector3d(1, 0, 0), KvGeParamInterval(), -M_PI, M_PI);
    apex = cone->evalPoint(KvGePoint2d(cone->apexParam(), 0.0));
    auto* base = make<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), z, 1.0);
    auto* pole = make<KvGeLineSeg3d>(apex, apex);
    auto* cap = make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, -1));
    const Id eBase = b.addEdge(base);
    const Id ePole = b.addEdge(pole);
    const Id shell = b.addShell(b.addComplex());
    const Id fc = b.addFace(cone, false, shell);
    b.addCoedge(b.addLoop(fc), eBase, false, nullptr);
    b.addCoedge(b.addLoop(fc), ePole, false, nullptr);
    b.addCoedge(b.addLoop(b.addFace(cap, false, shell)), eBase, true, nullptr);
  }

  void sphere(KvIBrepBuilder& b) {
    auto* s = make<KvGeSphere>(1.5, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1),
                               KvGeVector3d(1, 0, 0), 0.0, 2 * M_PI, -M_PI / 2, M_PI / 2);
    b.addFace(s, false, b.addShell(b.addComplex()));
  }

  void torus(KvIBrepBuilder& b) {
    auto* t = make<KvGeTorus>(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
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
