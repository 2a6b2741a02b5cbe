// libFuzzer target for the surface-embedded graph: the bytes become vertices on the XY plane
// (NaN, infinities and huge values among them), edges between any of them as segments or arcs
// (whose curves need not meet their vertices), one or both coedges of each, and sectors between
// any coedges. Adding and building raise a KvError or end with every coedge in at most one loop
// of the faces read back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeFuzzInput.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "SurfaceEmbeddedGraph.h"

namespace surfaceembeddedgraphfuzz {

KvGePoint2d point2d(KvGeFuzzInput& in) {
  // Mostly small whole coordinates, so that edges meet at their vertices and cross each other.
  if (in.byte() % 4 != 0) return KvGePoint2d(in.byte() % 7, in.byte() % 7);
  const double x = in.value();
  return KvGePoint2d(x, in.value());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvGeFuzzInput in(data, size);
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  std::vector<std::unique_ptr<KvGeCurve3d>> curves3d;
  std::vector<std::unique_ptr<KvGeCurve2d>> curves2d;
  SurfaceEmbeddedGraph graph;
  int32_t coedgeCount = 0;
  kvgeFuzzAttempt([&] {
    graph.setFace(&plane, in.byte() % 2 == 1);
    graph.setRestrictSectors(in.byte() % 4 == 0);
    graph.setTolerance(1e-10, in.byte() % 8 == 0 ? in.value() : 1e-7);
    // Half the inputs start from a face the splitter could hand over: a convex boundary loop
    // with its sectors, to which the bytes add chords, dangling edges and islands.
    const bool framed = in.byte() % 2 == 0;
    const int32_t vertexCount = framed ? 3 + in.byte() % 6 : 1 + in.byte() % 10;
    std::vector<KvGePoint2d> points;
    for (int32_t i = 0; i < vertexCount; ++i) {
      if (framed) {
        const double a = 6.283185307179586 * i / vertexCount;
        points.emplace_back(8 * std::cos(a), 8 * std::sin(a));
      } else {
        points.push_back(point2d(in));
      }
      graph.addVertex(KvGePoint3d(points.back().x, points.back().y, 0), 1e-9, i);
    }
    std::vector<int32_t> coedges;
    auto addEdge = [&](int32_t a, int32_t b, uint8_t shape, uint8_t sides, int32_t id) {
      // One curve in five runs elsewhere than between its vertices.
      const KvGePoint2d p = shape % 5 == 0 ? point2d(in) : points[size_t(a)];
      const KvGePoint2d q = shape % 5 == 0 ? point2d(in) : points[size_t(b)];
      std::unique_ptr<KvGeCurve3d> c3;
      std::unique_ptr<KvGeCurve2d> c2;
      if (a == b) {
        // A closed edge: a full circle through the vertex.
        const double r = 0.25 + in.byte() % 8 / 4.0;
        const KvGePoint2d centre(p.x - r, p.y);
        c3 = std::make_unique<KvGeCircArc3d>(KvGePoint3d(centre.x, centre.y, 0),
                                             KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), r, 0.0,
                                             6.283185307179586);
        c2 = std::make_unique<KvGeCircArc2d>(centre, r);
      } else if (shape / 5 % 2 == 0) {
        c3 = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(p.x, p.y, 0), KvGePoint3d(q.x, q.y, 0));
        c2 = std::make_unique<KvGeLineSeg2d>(p, q);
      } else {
        const KvGePoint2d m = point2d(in);
        c3 = std::make_unique<KvGeCircArc3d>(KvGePoint3d(p.x, p.y, 0), KvGePoint3d(m.x, m.y, 0),
                                             KvGePoint3d(q.x, q.y, 0));
        c2 = std::make_unique<KvGeCircArc2d>(p, m, q);
      }
      KvGeParamInterval i3, i2;
      c3->getInterval(i3);
      c2->getInterval(i2);
      const double r3[2] = {i3.lowerBound, i3.upperBound};
      const double r2[2] = {i2.lowerBound, i2.upperBound};
      const KvGeCurve3d* curve3 = c3.get();
      const KvGeCurve2d* curve2 = c2.get();
      curves3d.push_back(std::move(c3));
      curves2d.push_back(std::move(c2));
      const int32_t e = graph.addEdge(curve3, shape / 10 % 2, r3, 1e-9, a, b, id);
      int32_t first = -1;
      if (sides != 1)
        first = coedges.emplace_back(graph.addCoedge(e, 0, curve2, 0, r2, int32_t(coedges.size())));
      if (sides != 0)
        coedges.push_back(graph.addCoedge(e, 1, curve2, SurfaceEmbeddedGraph::kCurveReversed, r2,
                                          int32_t(coedges.size())));
      if (in.byte() % 16 == 0) graph.setEdgeVoid(e, true);
      return first;
    };
    if (framed) {
      std::vector<int32_t> ring;
      for (int32_t i = 0; i < vertexCount; ++i)
        ring.push_back(addEdge(i, (i + 1) % vertexCount, 1, 0, i));
      for (size_t i = 0; i < ring.size(); ++i)
        graph.addSector(ring[i], ring[(i + 1) % ring.size()]);
    }
    const int32_t edgeCount = in.byte() % 14;
    for (int32_t i = 0; i < edgeCount && !in.empty(); ++i) {
      int32_t a = in.byte() % vertexCount, b = in.byte() % vertexCount;
      if (framed && in.byte() % 3 == 0) {
        // A new vertex inside the face: a dangling end, or with a = b an island.
        const KvGePoint2d inside(in.byte() % 9 - 4, in.byte() % 9 - 4);
        points.push_back(inside);
        const int32_t v =
            graph.addVertex(KvGePoint3d(inside.x, inside.y, 0), 1e-9, int32_t(points.size()) - 1);
        b = v;
        if (in.byte() % 2 == 0) a = v;
      }
      addEdge(a, b, framed ? uint8_t(in.byte() % 10) : in.byte(), framed ? 2 : in.byte() % 3,
              100 + i);
    }
    coedgeCount = int32_t(coedges.size());
    const int32_t sectorCount = coedges.empty() ? 0 : in.byte() % 10;
    for (int32_t i = 0; i < sectorCount; ++i) {
      const int32_t from = coedges[size_t(in.byte() % coedges.size())];
      const int32_t to = coedges[size_t(in.byte() % coedges.size())];
      kvgeFuzzAttempt([&] { graph.addSector(from, to); });
    }
    graph.build();
    std::vector<int32_t> seen(size_t(coedgeCount), 0);
    for (int32_t f = 0; f < graph.faceCount(); ++f)
      for (int32_t l = 0; l < graph.loopCount(f); ++l)
        for (int32_t k = 0; k < graph.coedgeCount(f, l); ++k) {
          const int32_t c = graph.coedgeIndex(f, l, k);
          if (c < 0 || c >= coedgeCount || ++seen[size_t(c)] > 1) std::abort();
        }
  });
  return 0;
}

}  // namespace surfaceembeddedgraphfuzz
