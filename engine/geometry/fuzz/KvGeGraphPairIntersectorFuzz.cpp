// libFuzzer target for the graph pair intersector: the bytes become an edge/edge, edge/face or
// face/face pair of lines, arcs, planes, spheres and cylinders (often through a common point so
// that crossings, touches and coincidences come about; NaN, infinities, huge and zero values
// among their numbers), a tolerance, and known graph elements near the pair: points with up to
// five parameter sets a side, edges between them with coedges and material flags, now and then a
// surface. run may refuse the pair or raise KvError (a known point with too many parameters);
// it must not crash or hang, and every element it reports must be one the graph made, with a
// finite position for a point and a curve for a curve.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeFuzzInput.h"
#include "KvGeGraphPairIntersector.h"
#include "KvGeIntersectionGraph.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"

namespace kvgegraphpairintersectorfuzz {

constexpr size_t kPaddedSize = 768;
constexpr double kPi = std::numbers::pi;

struct Element : KvGeGraphElement {
  int32_t kind = 0;
  KvGePoint3d position;
  double tolerance = 0.0;
  std::vector<KvGePoint2d> params[2];
  std::shared_ptr<const KvGeCurve3d> curve;
  KvGeRange interval{1e100, -1e100};
  bool reversed = false;
  struct Coedge {
    std::shared_ptr<const KvGeCurve2d> curve;
    KvGeRange range{0, 1};
    bool reversed = false;
    KvGeVector2d shift;
  };
  std::vector<Coedge> coedges[2];
  KvGeGraphElement* ends[2] = {nullptr, nullptr};
  uint8_t material[2][2] = {{0, 0}, {0, 0}};
};

Element* el(const KvGeGraphElement* e) {
  return static_cast<Element*>(const_cast<KvGeGraphElement*>(e));
}

class Graph : public KvGeIntersectionGraph {
 public:
  std::vector<std::unique_ptr<Element>> elements;

  Element* make(int32_t kind) {
    // A run makes a bounded number of elements; far more means a runaway loop.
    if (elements.size() > 100000) std::abort();
    elements.push_back(std::make_unique<Element>());
    elements.back()->kind = kind;
    return elements.back().get();
  }
  bool owns(const KvGeGraphElement* e) const {
    for (const auto& held : elements)
      if (held.get() == e) return true;
    return false;
  }
  KvGeGraphElement* createPoint() override { return make(kPoint); }
  KvGeGraphElement* createCurve() override { return make(kCurve); }
  KvGeGraphElement* createSurface() override { return make(kSurface); }
  void setPointPosition(KvGeGraphElement* p, const KvGePoint3d& at) override {
    el(p)->position = at;
  }
  void addPointParameter(KvGeGraphElement* p, int32_t side, const KvGePoint2d& uv) override {
    el(p)->params[side & 1].push_back(uv);
  }
  void registerCurveAtPoint(KvGeGraphElement* p, KvGeGraphElement* c) override {
    if (!owns(p) || !owns(c)) std::abort();
  }
  void setCurve3d(KvGeGraphElement* c, std::shared_ptr<const KvGeCurve3d> g, const KvGeRange& i,
                  bool r) override {
    el(c)->curve = std::move(g);
    el(c)->interval = i;
    el(c)->reversed = r;
  }
  void setParamCurve(KvGeGraphElement* c, int32_t side, std::shared_ptr<const KvGeCurve2d> g,
                     const KvGeRange& i, bool r) override {
    auto& list = el(c)->coedges[side & 1];
    Element::Coedge coedge{std::move(g), i, r, KvGeVector2d(0, 0)};
    if (list.empty())
      list.push_back(coedge);
    else
      list[0] = coedge;
  }
  void setCurveEnd(KvGeGraphElement* c, int32_t end, KvGeGraphElement* p) override {
    if (!owns(p)) std::abort();
    el(c)->ends[end & 1] = p;
  }
  void addCurveToSurface(KvGeGraphElement*, KvGeGraphElement*) override {}
  void setPointTolerance(KvGeGraphElement* p, double t) override { el(p)->tolerance = t; }
  int32_t kind(const KvGeGraphElement* e) const override { return el(e)->kind; }
  double pointTolerance(const KvGeGraphElement* e) const override { return el(e)->tolerance; }
  KvGePoint3d pointPosition(const KvGeGraphElement* e) const override { return el(e)->position; }
  int32_t pointParameterCount(const KvGeGraphElement* e, int32_t side) const override {
    return int32_t(el(e)->params[side & 1].size());
  }
  KvGePoint2d pointParameter(const KvGeGraphElement* e, int32_t side, int32_t i) const override {
    return el(e)->params[side & 1].at(size_t(i));
  }
  const KvGeCurve3d* curve3d(const KvGeGraphElement* e, KvGeRange& i, bool& r) const override {
    i = el(e)->interval;
    r = el(e)->reversed;
    return el(e)->curve.get();
  }
  int32_t coedgeCount(const KvGeGraphElement* e, int32_t side) const override {
    return int32_t(el(e)->coedges[side & 1].size());
  }
  const KvGeCurve2d* coedge(const KvGeGraphElement* e, int32_t side, int32_t i, KvGeRange& range,
                            bool& r, KvGeVector2d& shift) const override {
    const Element::Coedge& c = el(e)->coedges[side & 1].at(size_t(i));
    range = c.range;
    r = c.reversed;
    shift = c.shift;
    return c.curve.get();
  }
  KvGeGraphElement* curveEnd(const KvGeGraphElement* e, int32_t end) const override {
    return el(e)->ends[end & 1];
  }
  void materialSides(const KvGeGraphElement* e, int32_t side, uint8_t flags[2]) const override {
    flags[0] = el(e)->material[side & 1][0];
    flags[1] = el(e)->material[side & 1][1];
  }
};

KvGePoint3d placePoint(KvGeFuzzInput& in, const KvGePoint3d& anchor) {
  return in.byte() % 3 == 0 ? anchor : in.point();
}

KvGeVector3d placeAxis(KvGeFuzzInput& in) {
  switch (in.byte() % 4) {
    case 0:
      return KvGeVector3d(0, 0, 1);
    case 1:
      return KvGeVector3d(1, 0, 0);
    default:
      return in.vector();
  }
}

double radius(KvGeFuzzInput& in) { return in.byte() % 2 ? 0.5 + in.byte() % 6 : in.value(); }

KvGeRange orderedRange(KvGeFuzzInput& in) {
  const double a = in.value(), b = in.value();
  return {std::fmin(a, b), std::fmax(a, b)};
}

std::unique_ptr<KvGeCurve3d> makeCurve(KvGeFuzzInput& in, const KvGePoint3d& anchor,
                                       KvGeRange& range) {
  const KvGePoint3d p = placePoint(in, anchor);
  const KvGeVector3d axis = placeAxis(in);
  std::unique_ptr<KvGeCurve3d> curve;
  if (in.byte() % 2)
    curve = std::make_unique<KvGeLineSeg3d>(p, placePoint(in, anchor));
  else
    curve = std::make_unique<KvGeCircArc3d>(p, axis, radius(in));
  KvGeParamInterval own;
  curve->getInterval(own);
  range = in.byte() % 4 ? KvGeRange{own.lowerBound, own.upperBound} : orderedRange(in);
  return curve;
}

std::unique_ptr<KvGeSurface> makeSurface(KvGeFuzzInput& in, const KvGePoint3d& anchor) {
  const KvGePoint3d p = placePoint(in, anchor);
  const KvGeVector3d axis = placeAxis(in);
  const KvGeVector3d ref = in.byte() % 2 ? axis.anyPerpendicular() : in.vector();
  switch (in.byte() % 3) {
    case 0:
      return std::make_unique<KvGePlane>(p, ref, axis.cross(ref));
    case 1:
      return std::make_unique<KvGeSphere>(radius(in), p, axis, ref, -kPi / 2, kPi / 2, -kPi, kPi);
    default: {
      const KvGeRange h = orderedRange(in);
      return std::make_unique<KvGeCylinder>(
          radius(in), p, axis, ref, KvGeParamInterval(h.lowerBound, h.upperBound), -kPi, kPi);
    }
  }
}

// A face over a uv box of the surface: a rectangle of 2d edges with their iso curves in space.
std::unique_ptr<KvGeRegion> makeFace(const KvGeSurface& surface, const KvGeRange& u,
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
    if (!iso) return nullptr;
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

struct Side {
  std::unique_ptr<KvGeCurve3d> curve;
  std::unique_ptr<KvGeSurface> surface;
  KvGeRange range[2];
  std::unique_ptr<KvGeRegion> region;
};

bool makeSide(KvGeFuzzInput& in, bool face, const KvGePoint3d& anchor, Side& side) {
  if (!face) {
    side.curve = makeCurve(in, anchor, side.range[0]);
    return true;
  }
  side.surface = makeSurface(in, anchor);
  KvGeParamInterval u, v;
  side.surface->getEnvelope(u, v);
  // A box within the envelope (or a fuzzed one), never open: a face is bounded by its edges.
  for (int32_t k = 0; k < 2; ++k) {
    const KvGeParamInterval& e = k == 0 ? u : v;
    const double lo = e.boundedBelow ? e.lowerBound : -5.0;
    const double hi = e.boundedAbove ? e.upperBound : 5.0;
    side.range[k] = in.byte() % 4 ? KvGeRange{lo, hi} : orderedRange(in);
  }
  side.region = makeFace(*side.surface, side.range[0], side.range[1]);
  return side.region != nullptr;
}

void addKnown(KvGeFuzzInput& in, Graph& graph, KvArray<KvGeGraphElement*>& known,
              const KvGePoint3d& anchor) {
  const int32_t points = in.byte() % 5;
  std::vector<Element*> made;
  for (int32_t k = 0; k < points; ++k) {
    Element* p = graph.make(KvGeIntersectionGraph::kPoint);
    p->position = in.byte() % 2 ? anchor : in.point();
    p->tolerance = in.byte() % 2 ? 0.0 : std::fabs(in.value());
    for (int32_t side = 0; side < 2; ++side) {
      const int32_t count = in.byte() % 6;
      for (int32_t j = 0; j < count; ++j)
        p->params[side].push_back(KvGePoint2d(in.value(), in.value()));
    }
    made.push_back(p);
    known.append(p);
  }
  const int32_t edges = made.size() >= 2 ? in.byte() % 3 : 0;
  for (int32_t k = 0; k < edges; ++k) {
    Element* e = graph.make(KvGeIntersectionGraph::kCurve);
    Element* a = made[in.byte() % made.size()];
    Element* b = made[in.byte() % made.size()];
    e->curve = std::make_shared<KvGeLineSeg3d>(a->position, b->position);
    e->interval = {0, 1};
    e->ends[0] = a;
    e->ends[1] = b;
    for (int32_t side = 0; side < 2; ++side) {
      const int32_t count = in.byte() % 4;
      for (int32_t j = 0; j < count; ++j)
        e->coedges[side].push_back(
            {std::make_shared<KvGeLineSeg2d>(KvGePoint2d(in.value(), in.value()),
                                             KvGePoint2d(in.value(), in.value())),
             KvGeRange{0, 1}, bool(in.byte() % 2), KvGeVector2d(0, 0)});
      e->material[side][0] = in.byte() % 2;
      e->material[side][1] = in.byte() % 2;
    }
    known.append(e);
  }
  if (in.byte() % 16 == 0) known.append(graph.make(KvGeIntersectionGraph::kSurface));
}

void check(const Graph& graph, const KvGeGraphPairIntersector& x) {
  for (KvGeGraphElement* e : x.results()) {
    if (!graph.owns(e)) std::abort();
    const Element* element = el(e);
    if (element->kind == KvGeIntersectionGraph::kPoint &&
        !(std::isfinite(element->position.x) && std::isfinite(element->position.y) &&
          std::isfinite(element->position.z)))
      std::abort();
    if (element->kind == KvGeIntersectionGraph::kCurve && !element->curve) std::abort();
  }
}

}  // namespace kvgegraphpairintersectorfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgegraphpairintersectorfuzz;
  // A pair with its known elements takes a few hundred bytes: a short input goes on with bytes
  // drawn from a generator seeded by the input, so that every input builds whole operands.
  std::vector<uint8_t> bytes(data, data + size);
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i)
    seed = (seed ^ data[i]) * 1099511628211ull;
  std::mt19937_64 generator(seed);
  while (bytes.size() < kPaddedSize)
    bytes.push_back(uint8_t(generator()));
  KvGeFuzzInput in(bytes.data(), bytes.size());
  const uint8_t shape = in.byte();
  const bool faces[2] = {shape % 3 == 2 || shape % 7 == 0, shape % 3 != 0};
  const KvGePoint3d anchor = in.point();
  Side sides[2];
  try {
    for (int32_t i = 0; i < 2; ++i)
      if (!makeSide(in, faces[i], anchor, sides[i])) return 0;
  } catch (const KvError&) {
    return 0;
  }
  Graph graph;
  KvArray<KvGeGraphElement*> known;
  addKnown(in, graph, known, anchor);
  KvGeGraphPairIntersector x;
  KvGeTolerance tol{1e-10, 1e-10};
  if (in.byte() % 2) tol = {std::fabs(in.value()), std::fabs(in.value())};
  x.setTolerance(tol);
  for (int32_t i = 0; i < 2; ++i) {
    if (sides[i].surface)
      x.setSurfaceElement(
          i, sides[i].surface.get(),
          KvGeParamInterval(sides[i].range[0].lowerBound, sides[i].range[0].upperBound),
          KvGeParamInterval(sides[i].range[1].lowerBound, sides[i].range[1].upperBound),
          in.byte() % 16 ? sides[i].region.get() : nullptr);
    else
      x.setCurveElement(i, sides[i].curve.get(), sides[i].range[0]);
  }
  x.setGraph(&graph, known);
  try {
    x.run();
  } catch (const KvError&) {
    // Too many parameters on a known point, or a sub-intersector's refusal: errors pass through.
  }
  check(graph, x);
  return 0;
}
