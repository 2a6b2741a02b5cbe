#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "SurfaceEmbeddedGraph.h"

namespace {

// The curves of a face on the XY plane, made once; each iteration builds a graph over them.
struct SegBenchFace {
  struct Edge {
    int32_t a, b;
    bool interior;
    std::unique_ptr<KvGeCurve3d> c3;
    std::unique_ptr<KvGeCurve2d> c2;
  };
  KvGePlane plane{KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)};
  std::vector<KvGePoint2d> points;
  std::vector<Edge> edges;
  std::vector<int32_t> boundary;  // edge indices of the outer loop, in order

  int32_t vertex(double x, double y) {
    points.emplace_back(x, y);
    return int32_t(points.size()) - 1;
  }
  void segment(int32_t a, int32_t b, bool interior) {
    const KvGePoint2d p = points[size_t(a)], q = points[size_t(b)];
    edges.push_back(
        {a, b, interior,
         std::make_unique<KvGeLineSeg3d>(KvGePoint3d(p.x, p.y, 0), KvGePoint3d(q.x, q.y, 0)),
         std::make_unique<KvGeLineSeg2d>(p, q)});
    if (!interior) boundary.push_back(int32_t(edges.size()) - 1);
  }
  void circle(int32_t v, KvGePoint2d centre, double r) {
    edges.push_back(
        {v, v, true,
         std::make_unique<KvGeCircArc3d>(KvGePoint3d(centre.x, centre.y, 0), KvGeVector3d(0, 0, 1),
                                         KvGeVector3d(1, 0, 0), r, 0.0, 2 * std::numbers::pi),
         std::make_unique<KvGeCircArc2d>(centre, r)});
  }

  int32_t build() const {
    SurfaceEmbeddedGraph g;
    g.setTolerance(1e-10, 1e-7);
    g.setFace(&plane, false);
    g.reserve(int32_t(points.size()), int32_t(edges.size()), int32_t(2 * edges.size()));
    for (size_t i = 0; i < points.size(); ++i)
      g.addVertex(KvGePoint3d(points[i].x, points[i].y, 0), 1e-9, int32_t(i));
    std::vector<int32_t> firstCoedge;
    for (size_t i = 0; i < edges.size(); ++i) {
      const Edge& e = edges[i];
      KvGeParamInterval i3, i2;
      e.c3->getInterval(i3);
      e.c2->getInterval(i2);
      const double r3[2] = {i3.lowerBound, i3.upperBound}, r2[2] = {i2.lowerBound, i2.upperBound};
      const int32_t index = g.addEdge(e.c3.get(), 0, r3, 1e-9, e.a, e.b, int32_t(i));
      firstCoedge.push_back(g.addCoedge(index, 0, e.c2.get(), 0, r2, int32_t(2 * i)));
      if (e.interior)
        g.addCoedge(index, 1, e.c2.get(), SurfaceEmbeddedGraph::kCurveReversed, r2,
                    int32_t(2 * i + 1));
    }
    for (size_t k = 0; k < boundary.size(); ++k)
      g.addSector(firstCoedge[size_t(boundary[k])],
                  firstCoedge[size_t(boundary[(k + 1) % boundary.size()])]);
    g.build();
    return g.faceCount();
  }
};

// A 21 by 10 rectangle cut by 20 edges from its bottom side to its top side: 21 faces.
SegBenchFace splitByTwentyEdges() {
  SegBenchFace f;
  std::vector<int32_t> bottom, top;
  for (int32_t i = 0; i <= 21; ++i)
    bottom.push_back(f.vertex(i, 0));
  for (int32_t i = 21; i >= 0; --i)
    top.push_back(f.vertex(i, 10));
  std::vector<int32_t> ring = bottom;
  ring.insert(ring.end(), top.begin(), top.end());
  for (size_t k = 0; k < ring.size(); ++k)
    f.segment(ring[k], ring[(k + 1) % ring.size()], false);
  for (int32_t i = 1; i <= 20; ++i)
    f.segment(bottom[size_t(i)], top[size_t(21 - i)], true);
  return f;
}

// The same rectangle with 20 islands: 21 components that the random probes relate.
SegBenchFace twentyIslands() {
  SegBenchFace f;
  const int32_t a = f.vertex(0, 0), b = f.vertex(21, 0), c = f.vertex(21, 10), d = f.vertex(0, 10);
  f.segment(a, b, false), f.segment(b, c, false), f.segment(c, d, false), f.segment(d, a, false);
  for (int32_t i = 0; i < 20; ++i) {
    const KvGePoint2d centre(1.5 + (i % 10) * 2.0, i < 10 ? 3.0 : 7.0);
    f.circle(f.vertex(centre.x + 0.6, centre.y), centre, 0.6);
  }
  return f;
}

void BM_SurfaceEmbeddedGraph_FaceSplitByTwentyEdges(benchmark::State& state) {
  const SegBenchFace face = splitByTwentyEdges();
  for (auto _ : state)
    benchmark::DoNotOptimize(face.build());
  state.counters["faces"] = face.build();
}
BENCHMARK(BM_SurfaceEmbeddedGraph_FaceSplitByTwentyEdges)->Unit(benchmark::kMillisecond);

void BM_SurfaceEmbeddedGraph_TwentyIslands(benchmark::State& state) {
  const SegBenchFace face = twentyIslands();
  for (auto _ : state)
    benchmark::DoNotOptimize(face.build());
  state.counters["faces"] = face.build();
}
BENCHMARK(BM_SurfaceEmbeddedGraph_TwentyIslands)->Unit(benchmark::kMillisecond);

}  // namespace
