#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeGraphPairIntersector.h"
#include "KvGeIntersectionGraph.h"
#include "KvGeLineSeg2d.h"
#include "KvGeRegion.h"

namespace {

constexpr double kGraphBenchPi = std::numbers::pi;

// The least graph a run needs: elements kept in records, nothing logged.
struct GraphBenchElement : KvGeGraphElement {
  int32_t kind = 0;
  KvGePoint3d position;
  double tolerance = 0.0;
  std::vector<KvGePoint2d> params[2];
  std::shared_ptr<const KvGeCurve3d> curve;
  KvGeRange interval{1e100, -1e100};
  std::shared_ptr<const KvGeCurve2d> paramCurves[2];
  KvGeRange paramRanges[2];
  KvGeGraphElement* ends[2] = {nullptr, nullptr};
};

GraphBenchElement* graphBenchEl(const KvGeGraphElement* e) {
  return static_cast<GraphBenchElement*>(const_cast<KvGeGraphElement*>(e));
}

class GraphBenchGraph : public KvGeIntersectionGraph {
 public:
  std::vector<std::unique_ptr<GraphBenchElement>> elements;
  GraphBenchElement* make(int32_t kind) {
    elements.push_back(std::make_unique<GraphBenchElement>());
    elements.back()->kind = kind;
    return elements.back().get();
  }
  KvGeGraphElement* createPoint() override { return make(kPoint); }
  KvGeGraphElement* createCurve() override { return make(kCurve); }
  KvGeGraphElement* createSurface() override { return make(kSurface); }
  void setPointPosition(KvGeGraphElement* p, const KvGePoint3d& at) override {
    graphBenchEl(p)->position = at;
  }
  void addPointParameter(KvGeGraphElement* p, int32_t side, const KvGePoint2d& uv) override {
    graphBenchEl(p)->params[side].push_back(uv);
  }
  void registerCurveAtPoint(KvGeGraphElement*, KvGeGraphElement*) override {}
  void setCurve3d(KvGeGraphElement* c, std::shared_ptr<const KvGeCurve3d> g, const KvGeRange& i,
                  bool) override {
    graphBenchEl(c)->curve = std::move(g);
    graphBenchEl(c)->interval = i;
  }
  void setParamCurve(KvGeGraphElement* c, int32_t side, std::shared_ptr<const KvGeCurve2d> g,
                     const KvGeRange& i, bool) override {
    graphBenchEl(c)->paramCurves[side] = std::move(g);
    graphBenchEl(c)->paramRanges[side] = i;
  }
  void setCurveEnd(KvGeGraphElement* c, int32_t end, KvGeGraphElement* p) override {
    graphBenchEl(c)->ends[end] = p;
  }
  void addCurveToSurface(KvGeGraphElement*, KvGeGraphElement*) override {}
  void setPointTolerance(KvGeGraphElement* p, double t) override { graphBenchEl(p)->tolerance = t; }
  int32_t kind(const KvGeGraphElement* e) const override { return graphBenchEl(e)->kind; }
  double pointTolerance(const KvGeGraphElement* e) const override {
    return graphBenchEl(e)->tolerance;
  }
  KvGePoint3d pointPosition(const KvGeGraphElement* e) const override {
    return graphBenchEl(e)->position;
  }
  int32_t pointParameterCount(const KvGeGraphElement* e, int32_t side) const override {
    return int32_t(graphBenchEl(e)->params[side].size());
  }
  KvGePoint2d pointParameter(const KvGeGraphElement* e, int32_t side, int32_t i) const override {
    return graphBenchEl(e)->params[side][size_t(i)];
  }
  const KvGeCurve3d* curve3d(const KvGeGraphElement* e, KvGeRange& i, bool& r) const override {
    i = graphBenchEl(e)->interval;
    r = false;
    return graphBenchEl(e)->curve.get();
  }
  int32_t coedgeCount(const KvGeGraphElement* e, int32_t side) const override {
    return graphBenchEl(e)->paramCurves[side] ? 1 : 0;
  }
  const KvGeCurve2d* coedge(const KvGeGraphElement* e, int32_t side, int32_t, KvGeRange& range,
                            bool& r, KvGeVector2d& shift) const override {
    range = graphBenchEl(e)->paramRanges[side];
    r = false;
    shift = KvGeVector2d(0, 0);
    return graphBenchEl(e)->paramCurves[side].get();
  }
  KvGeGraphElement* curveEnd(const KvGeGraphElement* e, int32_t end) const override {
    return graphBenchEl(e)->ends[end];
  }
  void materialSides(const KvGeGraphElement*, int32_t, uint8_t flags[2]) const override {
    flags[0] = flags[1] = 0;
  }
};

// The face of a cylinder over its whole box: a rectangle of 2d edges with its iso curves.
std::unique_ptr<KvGeRegion> graphBenchFace(const KvGeSurface& surface, const KvGeRange& u,
                                           const KvGeRange& v) {
  auto region = std::make_unique<KvGeRegion>();
  region->surface = &surface;
  const KvGePoint2d c[4] = {
      KvGePoint2d(u.lowerBound, v.lowerBound), KvGePoint2d(u.upperBound, v.lowerBound),
      KvGePoint2d(u.upperBound, v.upperBound), KvGePoint2d(u.lowerBound, v.upperBound)};
  KvArray<const KvGeCurve2d*> loop;
  KvArray<const KvGeCurve3d*> loop3d;
  KvArray<KvGeRange> ranges3d;
  KvArray<bool> reversed3d;
  for (int32_t i = 0; i < 4; ++i) {
    auto edge = std::make_unique<KvGeLineSeg2d>(c[i], c[(i + 1) % 4]);
    loop.pushBack(edge.get());
    region->ownedCurves2d.push_back(std::move(edge));
    const bool constantU = i % 2 == 1;
    const KvGeRange& along = constantU ? v : u;
    std::unique_ptr<KvGeCurve3d> iso(
        surface.makeIsoCurve(constantU, constantU ? c[i].x : c[i].y,
                             KvGeParamInterval(along.lowerBound, along.upperBound)));
    loop3d.pushBack(iso.get());
    ranges3d.pushBack(along);
    reversed3d.pushBack(i >= 2);
    region->ownedCurves3d.push_back(std::move(iso));
  }
  region->curves2d.pushBack(loop);
  region->curves3d.pushBack(loop3d);
  region->ranges3d.pushBack(ranges3d);
  region->reversed3d.pushBack(reversed3d);
  return region;
}

// The parameters of a point on a cylinder face, twice on the seam of its box.
std::vector<KvGePoint2d> graphBenchFaceParams(const KvGeSurface& surface, const KvGeRange box[2],
                                              const KvGePoint3d& p) {
  const KvGePoint2d uv = surface.paramOf(p);
  std::vector<KvGePoint2d> out{uv};
  for (int32_t k = 0; k < 2; ++k) {
    const double value = k == 0 ? uv.x : uv.y;
    for (const double bound : {box[k].lowerBound, box[k].upperBound}) {
      const double other = bound == box[k].lowerBound ? box[k].upperBound : box[k].lowerBound;
      const KvGePoint2d moved = k == 0 ? KvGePoint2d(other, uv.y) : KvGePoint2d(uv.x, other);
      if (std::fabs(value - bound) < 1e-9 && surface.evalPoint(moved).distanceTo(p) < 1e-9)
        out.push_back(moved);
    }
  }
  return out;
}

// Two cylinder faces crossing at right angles (radii 1 and 0.8), with the points where the
// edges of each face cross the other already known, as the graph builder hands them over: no
// closed form applies, so the seed search and the tracer give the two loops, ended on the known
// points.
void BM_GraphPairCylinderFaces(benchmark::State& state) {
  const KvGeCylinder a(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                       KvGeParamInterval(-3.0, 3.0), -kGraphBenchPi, kGraphBenchPi);
  const KvGeCylinder b(0.8, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1),
                       KvGeParamInterval(-3.0, 3.0), -kGraphBenchPi, kGraphBenchPi);
  const KvGeCylinder* cylinders[2] = {&a, &b};
  KvGeRange boxes[2][2];
  std::unique_ptr<KvGeRegion> faces[2];
  for (int32_t i = 0; i < 2; ++i) {
    KvGeParamInterval u, v;
    cylinders[i]->getEnvelope(u, v);
    boxes[i][0] = {u.lowerBound, u.upperBound};
    boxes[i][1] = {v.lowerBound, v.upperBound};
    faces[i] = graphBenchFace(*cylinders[i], boxes[i][0], boxes[i][1]);
  }
  GraphBenchGraph graph;
  KvArray<KvGeGraphElement*> known;
  for (int32_t f = 0; f < 2; ++f) {
    const KvGeRegion& region = *faces[f];
    for (int32_t e = 0; e < region.curves3d[0].length(); ++e) {
      KvGeGraphPairIntersector edge;
      edge.setTolerance({1e-10, 1e-8});
      edge.setCurveElement(0, region.curves3d[0][e], region.ranges3d[0][e]);
      const int32_t o = 1 - f;
      edge.setSurfaceElement(
          1, cylinders[o], KvGeParamInterval(boxes[o][0].lowerBound, boxes[o][0].upperBound),
          KvGeParamInterval(boxes[o][1].lowerBound, boxes[o][1].upperBound), faces[o].get());
      edge.setGraph(&graph, known);
      edge.run();
      for (KvGeGraphElement* r : edge.results())
        if (graphBenchEl(r)->kind == KvGeIntersectionGraph::kPoint) known.append(r);
    }
  }
  for (KvGeGraphElement* r : known)
    for (int32_t i = 0; i < 2; ++i)
      graphBenchEl(r)->params[i] =
          graphBenchFaceParams(*cylinders[i], boxes[i], graphBenchEl(r)->position);
  int64_t found = 0;
  for (auto _ : state) {
    KvGeGraphPairIntersector x;
    x.setTolerance({1e-10, 1e-8});
    for (int32_t i = 0; i < 2; ++i)
      x.setSurfaceElement(
          i, cylinders[i], KvGeParamInterval(boxes[i][0].lowerBound, boxes[i][0].upperBound),
          KvGeParamInterval(boxes[i][1].lowerBound, boxes[i][1].upperBound), faces[i].get());
    x.setGraph(&graph, known);
    benchmark::DoNotOptimize(x.run());
    found = x.results().length();
  }
  state.counters["known"] = double(known.length());
  state.counters["elements"] = double(found);
}
BENCHMARK(BM_GraphPairCylinderFaces)->Unit(benchmark::kMillisecond);

}  // namespace
