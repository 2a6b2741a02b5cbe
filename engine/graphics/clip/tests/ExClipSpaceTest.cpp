// The clip space with plane and polygon shapes: line-like sources in parameter space, cut lists,
// polygon chains, classification and the clip log, against hand-computed results.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "ExClipPolyClip.h"
#include "ExClipSpace.h"
#include "KvGeCircArc3d.h"
#include "KvFlatMemStream.h"

namespace exclipspacetest {

using ExClip::ClipIntervalList;
using ExClip::ClipSpace;

struct Piece {
  int32_t s0;
  double p0;
  int32_t s1;
  double p1;
};

// The intervals as (segment, parameter) pairs; a missing start or end reads as segment -1.
std::vector<Piece> pieces(const ClipIntervalList& list) {
  std::vector<Piece> out;
  for (const ExClip::ClipInterval* i = list.first; i; i = i->next)
    out.push_back({i->start ? i->start->segment : -1, i->start ? i->start->parameter : 0.0,
                   i->end ? i->end->segment : -1, i->end ? i->end->parameter : 0.0});
  return out;
}

void expectPieces(const ClipIntervalList& list, const std::vector<Piece>& expected,
                  const char* what) {
  const std::vector<Piece> got = pieces(list);
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].s0, expected[i].s0) << what << " piece " << i;
    EXPECT_NEAR(got[i].p0, expected[i].p0, 1e-12) << what << " piece " << i;
    EXPECT_EQ(got[i].s1, expected[i].s1) << what << " piece " << i;
    EXPECT_NEAR(got[i].p1, expected[i].p1, 1e-12) << what << " piece " << i;
  }
}

// A space with half-spaces given as (normal, offset): kept where normal·p + offset >= 0.
struct Planes {
  explicit Planes(std::initializer_list<std::array<double, 4>> planes) {
    for (const auto& p : planes) {
      ExClip::ClipPlane* plane = space.createPlane();
      ExClip::ShapePlane record;
      record.normal = KvGeVector3d(p[0], p[1], p[2]);
      record.offset = p[3];
      space.setPlane(plane, record);
      space.attachShape(plane);
      shapes.push_back(plane);
    }
  }
  ~Planes() { space.reset(true); }
  ClipSpace space;
  std::vector<ExClip::ClipShape*> shapes;
};

TEST(ClipSpace, WithoutActiveShapesTheSourceStaysWhole) {
  Planes planes({{-1, 0, 0, 4.5}});
  planes.space.disableShape(planes.shapes[0]);
  const KvGePoint3d pts[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  ClipIntervalList in;
  EXPECT_FALSE(planes.space.clipPolyline(2, pts, in));
  expectPieces(in, {{0, 0.0, 1, 1.0}}, "seeded");
  EXPECT_EQ(planes.space.checkPoint(KvGePoint3d(100, 0, 0), false), 1);
  planes.space.releaseIntervals(in);
}

TEST(ClipSpace, PlanesNarrowLineLikeSources) {
  const KvGePoint3d pts[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  {
    Planes planes({{-1, 0, 0, 4.5}});  // x <= 4.5
    ClipIntervalList in;
    EXPECT_TRUE(planes.space.clipPolyline(2, pts, in));
    expectPieces(in, {{0, 0.0, 0, 0.45}}, "one crossing");
    EXPECT_EQ(ClipSpace::polylinePoint(pts, *in.first->end).x, 4.5);
    planes.space.releaseIntervals(in);
  }
  {
    // An infinite line across two parallel planes keeps one piece with both ends.
    Planes planes({{1, 0, 0, -1}, {-1, 0, 0, 3}});
    ClipIntervalList in;
    EXPECT_TRUE(planes.space.clipXline(KvGePoint3d(0, 5, 0), KvGeVector3d(2, 0, 0), in));
    expectPieces(in, {{0, 0.5, 0, 1.5}}, "line");
    planes.space.releaseIntervals(in);
    EXPECT_TRUE(planes.space.clipRay(KvGePoint3d(2, 5, 0), KvGeVector3d(1, 0, 0), in));
    expectPieces(in, {{0, 0.0, 0, 1.0}}, "ray from inside");
    planes.space.releaseIntervals(in);
    EXPECT_FALSE(planes.space.clipRay(KvGePoint3d(5, 5, 0), KvGeVector3d(1, 0, 0), in));
    EXPECT_TRUE(in.isEmpty());
  }
  {
    // Wholly on the hidden side of one plane: nothing left, and no pieces made.
    Planes planes({{0, 1, 0, -20}});
    ClipIntervalList in;
    EXPECT_FALSE(planes.space.clipPolyline(2, pts, in));
    EXPECT_TRUE(in.isEmpty());
  }
}

TEST(ClipSpace, CuttingShapesMoveWhatTheyRemoveIntoTheCutList) {
  const KvGePoint3d pts[] = {{0, 0, 0}, {10, 0, 0}};
  Planes planes({{-1, 0, 0, 5}, {-1, 0, 0, 3}, {0, 1, 0, 1}});  // x <= 5, x <= 3, y >= -1
  planes.space.setShapeCutting(planes.shapes[0], true);
  planes.space.setShapeCutting(planes.shapes[1], true);
  planes.space.setCutting(true);
  ClipIntervalList in, cut;
  EXPECT_TRUE(planes.space.clipPolyline(1, pts, in, &cut));
  expectPieces(in, {{0, 0.0, 0, 0.3}}, "visible");
  // [0.3, 0.5] touches [0.5, 1]: one interval.
  expectPieces(cut, {{0, 0.3, 0, 1.0}}, "cut");
  planes.space.releaseIntervals(in);
  planes.space.releaseIntervals(cut);
  // A non-cutting plane clips both lists.
  Planes more({{-1, 0, 0, 5}, {1, 0, 0, -2}, {-1, 0, 0, 8}});  // cut x > 5; keep x >= 2; x <= 8
  more.space.setShapeCutting(more.shapes[0], true);
  more.space.setCutting(true);
  EXPECT_TRUE(more.space.clipPolyline(1, pts, in, &cut));
  expectPieces(in, {{0, 0.2, 0, 0.5}}, "visible");
  expectPieces(cut, {{0, 0.5, 0, 0.8}}, "cut clipped too");
  more.space.releaseIntervals(in);
  more.space.releaseIntervals(cut);
}

TEST(ClipSpace, PointClassificationCountsWhatStaysVisible) {
  Planes planes({{-1, 0, 0, 4.5}});
  std::vector<KvGePoint3d> dots;
  for (int i = 0; i < 11; ++i)
    dots.emplace_back(i, 0, 0);
  std::vector<uint8_t> states(dots.size(), 0);
  EXPECT_EQ(planes.space.checkPoints(11, dots.data(), states.data(), false), -1);
  int visible = 0;
  for (uint8_t s : states)
    visible += s == 1;
  EXPECT_EQ(visible, 5);
  EXPECT_EQ(planes.space.checkExtents(KvGeExtents3d({0, 0, 0}, {4, 1, 1}), 0), 1);
  EXPECT_EQ(planes.space.checkExtents(KvGeExtents3d({5, 0, 0}, {6, 1, 1}), 0), 0);
  EXPECT_EQ(planes.space.checkExtents(KvGeExtents3d({4, 0, 0}, {6, 1, 1}), 0), -1);
  EXPECT_EQ(planes.space.checkSphere({KvGePoint3d(4, 0, 0), 1.0}, 0), -1);
  EXPECT_EQ(planes.space.checkPoint(KvGePoint3d(4.5 + 1e-17, 0, 0), false), 1);
  planes.space.setShapeCutting(planes.shapes[0], true);
  EXPECT_EQ(planes.space.checkPoint(KvGePoint3d(6, 0, 0), true), 2);
  EXPECT_EQ(planes.space.checkPoint(KvGePoint3d(6, 0, 0), false), 0);
}

// An L-shaped (concave) prism along z.
struct Prism {
  explicit Prism(bool inverted = false) {
    const KvGePoint3d l[] = {{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {4, 4, 0}, {4, 10, 0}, {0, 10, 0}};
    poly = space.createPoly();
    ExClip::PolygonDefinition def;
    def.count = 6;
    def.points = l;
    EXPECT_TRUE(space.setPoly(poly, def, inverted ? 1 : 0));
    space.attachShape(poly);
  }
  ~Prism() { space.reset(true); }
  ClipSpace space;
  ExClip::ClipPoly* poly;
};

TEST(ClipSpace, PolygonPrismClipsLinesAtItsBoundary) {
  {
    Prism prism;
    // Along y = 7 from x = -2 to 12: inside for x in [0, 4].
    const KvGePoint3d pts[] = {{-2, 7, 3}, {12, 7, 3}};
    ClipIntervalList in;
    EXPECT_TRUE(prism.space.clipPolyline(1, pts, in));
    expectPieces(in, {{0, 2.0 / 14, 0, 6.0 / 14}}, "across the arm");
    prism.space.releaseIntervals(in);
    // Through the reflex vertex (4, 4) diagonally: from (2, 2) inside to (6, 6) outside.
    const KvGePoint3d diagonal[] = {{2, 2, 0}, {6, 6, 0}};
    EXPECT_TRUE(prism.space.clipPolyline(1, diagonal, in));
    expectPieces(in, {{0, 0.0, 0, 0.5}}, "through a vertex");
    prism.space.releaseIntervals(in);
    // Along the edge y = 4 from x = 6 to 8: the boundary is kept.
    const KvGePoint3d along[] = {{6, 4, 0}, {8, 4, 0}};
    EXPECT_FALSE(prism.space.clipPolyline(1, along, in));
    expectPieces(in, {{0, 0.0, 0, 1.0}}, "along an edge");
    prism.space.releaseIntervals(in);
    // A ray from inside leaves once; one parallel to the axis takes the side of its origin.
    EXPECT_TRUE(prism.space.clipRay(KvGePoint3d(2, 2, 0), KvGeVector3d(1, 0, 0), in));
    expectPieces(in, {{0, 0.0, 0, 8.0}}, "ray");
    prism.space.releaseIntervals(in);
    EXPECT_FALSE(prism.space.clipRay(KvGePoint3d(2, 2, 0), KvGeVector3d(0, 0, 1), in));
    EXPECT_EQ(pieces(in).size(), 1u);
    prism.space.releaseIntervals(in);
  }
  {
    Prism inverted(true);
    const KvGePoint3d pts[] = {{-2, 7, 3}, {12, 7, 3}};
    ClipIntervalList in;
    EXPECT_TRUE(inverted.space.clipPolyline(1, pts, in));
    expectPieces(in, {{0, 0.0, 0, 2.0 / 14}, {0, 6.0 / 14, 0, 1.0}}, "inverted");
    inverted.space.releaseIntervals(in);
    EXPECT_TRUE(inverted.space.clipXline(KvGePoint3d(20, 20, 0), KvGeVector3d(1, 0, 0), in) ||
                !in.isEmpty());
    inverted.space.releaseIntervals(in);
  }
}

double chainArea(const ExClip::ClipChain& c) {
  double twice = 0;
  for (const ExClip::ClipVertex* v = c.first; v; v = v->next) {
    const ExClip::ClipVertex* w = v->next ? v->next : c.first;
    twice += v->x * w->y - w->x * v->y;
  }
  return twice / 2;
}

TEST(ClipSpace, PolygonChainsAreCutByPrismsAndPlanes) {
  {
    Prism prism;
    // A square over the whole L on the plane z = x / 2: the L's area, heights on the plane.
    ExClip::ClipChainList list;
    const double sq[] = {-1, -1, -0.5, 11, -1, 5.5, 11, 11, 5.5, -1, 11, -0.5};
    prism.space.appendChain(list, sq, 4, 3,
                            ExClip::ClipChain::kClosednessKnown | ExClip::ClipChain::kClosed);
    EXPECT_TRUE(prism.space.clipPolygons(list));
    ASSERT_EQ(list.size(), 1);
    EXPECT_NEAR(std::fabs(chainArea(*list.first)), 64.0, 1e-9);
    for (const ExClip::ClipVertex* v = list.first->first; v; v = v->next)
      EXPECT_NEAR(v->z, v->x / 2, 1e-12);
    // A triangle well inside passes unchanged.
    list.clear();
    const double tri[] = {1, 1, 0, 3, 1, 0, 1, 3, 0};
    ExClip::ClipChain* original = prism.space.appendChain(list, tri, 3, 3);
    EXPECT_FALSE(prism.space.clipPolygons(list));
    EXPECT_EQ(list.first, original);
    list.clear();
  }
  {
    // A square with a hole cut by the plane x <= 5: the hole lies wholly on the kept side.
    Planes planes({{-1, 0, 0, 5}});
    ExClip::ClipChainList list;
    const double outer[] = {0, 0, 10, 0, 10, 10, 0, 10};
    const double hole[] = {1, 1, 1, 3, 3, 3, 3, 1};
    planes.space.appendChain(list, outer, 4, 2);
    planes.space.appendChain(list, hole, 4, 2, ExClip::ClipChain::kContinuation);
    EXPECT_TRUE(planes.space.clipPolygons(list));
    ASSERT_EQ(list.size(), 2);
    EXPECT_DOUBLE_EQ(chainArea(*list.first), 50.0);
    EXPECT_TRUE(list.last->flags & ExClip::ClipChain::kContinuation);
    EXPECT_DOUBLE_EQ(chainArea(*list.last), -4.0);
    list.clear();
  }
}

// Two planes cut a comb with three teeth: the teeth come out as separate contours, each with its
// own area, and the part the planes keep is covered exactly once.
TEST(ClipSpace, PlanesCutConcaveChainsIntoSeparateContours) {
  struct Case {
    std::array<double, 4> first, second;
    std::vector<double> areas;  // by the x of each piece's first vertex
  };
  const Case cases[] = {
      {{0, 1, 0, -2}, {0, -1, 0, 10}, {1, 1, 1}},       // y >= 2: the three tips
      {{0, 1, 0, -2}, {-1, 0, 0, 2.5}, {1, 0.5}},       // y >= 2 and x <= 2.5: a tip and a half
      {{0, -1, 0, 2}, {1, 0, 0, 0}, {8}},               // y <= 2: one piece
  };
  const double comb[] = {0, 0, 5, 0, 5, 3, 4, 3, 4, 1, 3, 1, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3};
  for (const Case& k : cases) {
    Planes planes({k.first, k.second});
    ExClip::ClipChainList list;
    planes.space.appendChain(list, comb, 12, 2);
    EXPECT_TRUE(planes.space.clipPolygons(list));
    std::vector<std::pair<double, double>> pieces;
    for (const ExClip::ClipChain* c = list.first; c; c = c->next) {
      double minX = HUGE_VAL;
      for (const ExClip::ClipVertex* v = c->first; v; v = v->next)
        minX = std::min(minX, v->x);
      pieces.emplace_back(minX, chainArea(*c));
      EXPECT_FALSE(c->flags & ExClip::ClipChain::kContinuation);
    }
    std::sort(pieces.begin(), pieces.end());
    ASSERT_EQ(pieces.size(), k.areas.size());
    for (size_t i = 0; i < pieces.size(); ++i)
      EXPECT_NEAR(pieces[i].second, k.areas[i], 1e-12) << i;
    list.clear();
  }
}

bool insideEll(double x, double y) {
  return (x >= 0 && x <= 10 && y >= 0 && y <= 4) || (x >= 0 && x <= 4 && y >= 0 && y <= 10);
}

// Oriented boxes against a plane and the L prism: a definite answer must hold for every point of
// the box, and a box with points on both sides must be answered as crossing.
TEST(ClipSpace, OrientedBoxesAreClassifiedAsAWhole) {
  {
    Planes planes({{-1, 0, 0, 4.5}});  // x <= 4.5
    struct Case {
      KvGePoint3d corner;
      KvGeVector3d a, b, h;
      int want;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 3}, 1},
        {{4, 0, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 3}, -1},  // reaches x = 5
        {{5, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, 0},
        {{4.4, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.05, 0, 0}, 1},
    };
    for (const Case& k : cases) {
      const ExClip::OrientedBox box{k.corner, {k.a, k.b, k.h}};
      EXPECT_EQ(planes.space.checkOrientedBox(box, 1), k.want) << k.corner.x;
    }
  }
  for (bool inverted : {false, true}) {
    Prism prism(inverted);
    std::mt19937 rng(6903);
    std::uniform_real_distribution<double> pos(-3, 13), size(0.1, 4), angle(0, 2 * M_PI);
    int definite = 0, crossing = 0;
    for (int round = 0; round < 400; ++round) {
      const double t = angle(rng);
      const KvGeVector3d a(std::cos(t) * size(rng), std::sin(t) * size(rng), 0);
      const KvGeVector3d b(-a.y * 0.7, a.x * 0.7, 0.3);
      const ExClip::OrientedBox box{KvGePoint3d(pos(rng), pos(rng), 0), {a, b, {0, 0, 2}}};
      const int answer = prism.space.checkOrientedBox(box, 1);
      int in = 0, out = 0;
      for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 12; ++j) {
          const KvGePoint3d p = box.corner + a * (i / 12.0) + b * (j / 12.0);
          ++((insideEll(p.x, p.y) != inverted) ? in : out);
        }
      if (in && out) {
        EXPECT_EQ(answer, -1) << round;
        ++crossing;
      } else if (answer != -1) {
        EXPECT_EQ(answer, in ? 1 : 0) << round;
        ++definite;
      }
    }
    EXPECT_GT(definite, 100);
    EXPECT_GT(crossing, 50);
  }
}

TEST(ClipSpace, LogRecordsCallsInTheHostByteOrder) {
  std::vector<uint8_t> block(4096, 0xEE);
  auto stream = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  {
    ClipSpace space;
    space.startLogging(stream.get());
  }
  const uint8_t expected[] = {0x45, 0x43, 0x4C, 0x30, 0xDD, 0xCC, 0xBB, 0xAA, 41, 0, 0,
                              0,    1,    0,    0,    0,    0,    40,   0,    0,  0};
  ASSERT_EQ(stream->position(), sizeof(expected));
  EXPECT_EQ(std::memcmp(block.data(), expected, sizeof(expected)), 0);

  // A plane set with a tolerance of mode 2 writes record 7 before record 11.
  auto second = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  ClipSpace space;
  ExClip::ClipPlane* plane = space.createPlane();
  space.startLogging(second.get());
  const ExClip::ToleranceSetting setting{3.0, 2};
  space.setPlane(plane, ExClip::ShapePlane{}, &setting);
  int32_t op7 = 0, op11 = 0;
  std::memcpy(&op7, block.data() + 12, 4);
  std::memcpy(&op11, block.data() + 12 + 4 + 8 + 12 + 12, 4);
  EXPECT_EQ(op7, 7);
  EXPECT_EQ(op11, 11);
  space.stopLogging();
  delete plane;
}

// A clipped curve is logged by its kind and the values it was made from; an unsupported kind is
// logged too, though nothing else happens to it.
TEST(ClipSpace, LogRecordsCurvesByTheirDefiningValues) {
  std::vector<uint8_t> block(4096, 0xEE);
  auto stream = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  ClipSpace space;
  space.startLogging(stream.get());
  const size_t start = static_cast<size_t>(stream->position());
  const KvGeCircArc3d arc(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0), 2.0,
                          0.5, 4.0);
  ClipIntervalList in;
  space.clipCurve(arc, in, nullptr, true);
  size_t at = start;
  auto i32 = [&]() {
    int32_t v;
    std::memcpy(&v, block.data() + at, 4);
    at += 4;
    return v;
  };
  auto f64 = [&]() {
    double v;
    std::memcpy(&v, block.data() + at, 8);
    at += 8;
    return v;
  };
  EXPECT_EQ(i32(), 22);
  EXPECT_EQ(i32(), 11);  // the circular arc's kind
  const double expected[] = {1, 2, 3, 0, 0, 1, 2.0, 0, 1, 0, 0.5, 4.0};
  for (double e : expected)
    EXPECT_NEAR(f64(), e, 1e-12);
  EXPECT_EQ(block[at++], 1);  // the seam is joined
  EXPECT_EQ(block[at++], 0);  // an empty in-list
  EXPECT_EQ(static_cast<size_t>(stream->position()), at);
  space.releaseIntervals(in);
  space.stopLogging();
}

// Bridging and splitting are logged with their chains and then the tolerance, vector value
// first.
TEST(ClipSpace, LogRecordsBridgesWithTheirTolerance) {
  for (int32_t opcode : {32, 33}) {
    std::vector<uint8_t> block(4096, 0xEE);
    auto stream = KvFlatMemStream::createNew(block.data(), block.size(), 0);
    ClipSpace space;
    space.startLogging(stream.get());
    const size_t start = static_cast<size_t>(stream->position());
    ExClip::ClipChainList list;
    const double square[] = {0, 0, 4, 0, 4, 4, 0, 4};
    const double hole[] = {1, 1, 1, 2, 2, 2, 2, 1};
    space.appendChain(list, square, 4, 2);
    space.appendChain(list, hole, 4, 2, ExClip::ChainBody::kContinuation);
    const KvGeTolerance tolerance{1e-3, 2e-4};
    if (opcode == 32)
      EXPECT_TRUE(space.bridgeHoles(list, tolerance));
    else
      EXPECT_TRUE(space.splitAtBridges(list, tolerance));
    const size_t end = static_cast<size_t>(stream->position());
    int32_t op = 0;
    std::memcpy(&op, block.data() + start, 4);
    EXPECT_EQ(op, opcode);
    double values[2];
    std::memcpy(values, block.data() + end - 16, 16);
    EXPECT_EQ(values[0], 1e-3);
    EXPECT_EQ(values[1], 2e-4);
    // Two chains of four vertices lie between the opcode and the tolerance.
    EXPECT_GT(end - start, 4u + 16u + 8u * 8u * 2u);
    list.clear();
    space.stopLogging();
  }
}

// A prism's sweep is narrowed shape by shape: planes along the sweep keep it when a corner lies
// on their inner side, planes across it bound its depth, and a polygon shape keeps it when the
// rectangle meets its contours where the sweep passes them.
TEST(ClipSpace, CheckPrismAsksEveryOtherShapeWhetherTheSweepSurvives) {
  auto plane = [](ClipSpace& space, KvGeVector3d n, double offset) {
    ExClip::ClipPlane* p = space.createPlane();
    ExClip::ShapePlane record;
    record.normal = n;
    record.offset = offset;
    record.origin = KvGePoint3d(0, 0, 0) - n * (offset / n.dotProduct(n));
    space.setPlane(p, record);
    space.attachShape(p);
    return p;
  };
  auto poly = [](ClipSpace& space, std::vector<std::vector<KvGePoint3d>> loops, KvGeVector3d axis,
                 int32_t mode) {
    ExClip::ClipPoly* p = space.createPoly();
    for (const auto& loop : loops) {
      ExClip::PolygonDefinition d;
      d.count = static_cast<int32_t>(loop.size());
      d.points = loop.data();
      d.extrusion = axis;
      EXPECT_TRUE(space.setPoly(p, d, mode));
    }
    space.attachShape(p);
    return p;
  };
  auto rect = [](double x0, double y0, double x1, double y1, double z = 0.0) {
    return std::vector<KvGePoint3d>{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
  };
  const KvGeVector3d z(0, 0, 1);
  struct Case {
    const char* what;
    int earlier;  // which shapes stand before the tested prism
    std::vector<KvGePoint3d> tested;
    KvGeVector3d axis;
    bool survives;
  };
  // Shapes: 0 x >= 20 (along the sweep); 1 x <= 3; 2 z >= 5 and z <= 5 (depths only touch);
  // 3 z >= 2 and z <= 8; 4 a square [0, 2]^2 swept along z; 5 [0, 10]^2 with a hole [2, 8]^2;
  // 6 the square inverted; 7 the square, disabled.
  const Case cases[] = {
      {"wholly outside a plane along the sweep", 0, rect(0, 0, 4, 4), z, false},
      {"reaching over a plane along the sweep", 1, rect(0, 0, 4, 4), z, true},
      {"between planes whose depths only touch", 2, rect(0, 0, 4, 4), z, false},
      {"between planes that leave a depth range", 3, rect(0, 0, 4, 4), z, true},
      {"beside another prism", 4, rect(5, 0, 6, 2), z, false},
      {"overlapping another prism", 4, rect(1, 1, 6, 2), z, true},
      // The prism test is the quick one: a ring of two contours cannot rule out what lies in its
      // hole without the precise projection, so the sweep is kept for the clipper to cut.
      {"inside the hole of another prism", 5, rect(3, 3, 7, 7), z, true},
      {"outside a ring of two contours", 5, rect(12, 0, 14, 2), z, false},
      {"across the hole onto the ring", 5, rect(3, 3, 9, 7), z, true},
      {"beside an inverted prism", 6, rect(5, 0, 6, 2), z, true},
      {"beside a disabled prism", 7, rect(5, 0, 6, 2), z, true},
      {"swept slantwise back over another prism", 4, rect(10, 0, 11, 2), KvGeVector3d(1, 0, 1),
       true},
      {"swept slantwise past another prism", 4, rect(10, 0, 11, 2), KvGeVector3d(0, 1, 1), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ClipSpace space;
    switch (k.earlier) {
      case 0: plane(space, {1, 0, 0}, -20); break;
      case 1: plane(space, {-1, 0, 0}, 3); break;
      case 2:
        plane(space, {0, 0, 1}, -5);
        plane(space, {0, 0, -1}, 5);
        break;
      case 3:
        plane(space, {0, 0, 1}, -2);
        plane(space, {0, 0, -1}, 8);
        break;
      case 4: poly(space, {rect(0, 0, 2, 2)}, z, 0); break;
      case 5: poly(space, {rect(0, 0, 10, 10), rect(2, 2, 8, 8)}, z, 0); break;
      case 6: poly(space, {rect(0, 0, 2, 2)}, z, 1); break;
      case 7: space.disableShape(poly(space, {rect(0, 0, 2, 2)}, z, 0)); break;
    }
    ExClip::ClipPoly* tested = poly(space, {k.tested}, k.axis, 0);
    EXPECT_EQ(space.checkPrism(tested), k.survives);
    // The tested shape itself never decides, even inverted.
    ClipSpace alone;
    ExClip::ClipPoly* inverted = poly(alone, {k.tested}, k.axis, 1);
    EXPECT_TRUE(alone.checkPrism(inverted));
    space.reset(true);
    alone.reset(true);
  }
}

// Facing planes narrow the record's depth range; a plane along the sweep decides it alone.
TEST(ClipSpace, PlanesNarrowTheDepthsOfASweptRectangle) {
  ClipSpace space;
  ExClip::ClipPlane* p = space.createPlane();
  auto set = [&](KvGeVector3d n, double offset) {
    ExClip::ShapePlane record;
    record.normal = n;
    record.offset = offset;
    space.setPlane(p, record);
  };
  ExClip::SweptRectangle r;
  r.centre = KvGePoint3d(1, 1, 0);
  r.direction = KvGeVector3d(0, 0, 2);
  r.halfAxisU = KvGeVector3d(1, 0, 0);
  r.halfAxisV = KvGeVector3d(0, 1, 0);
  set({0, 0, 1}, -3);  // z >= 3: the near end at z = 3, depth (3 - 0) * 2
  EXPECT_TRUE(p->checkPrism(r));
  EXPECT_TRUE(r.hasNear);
  EXPECT_FALSE(r.hasFar);
  EXPECT_DOUBLE_EQ(r.nearDepth, 6.0);
  set({0, 0, 1}, -1);  // a nearer lower bound does not widen it
  EXPECT_TRUE(p->checkPrism(r));
  EXPECT_DOUBLE_EQ(r.nearDepth, 6.0);
  set({0, 0, -1}, 7);  // z <= 7
  EXPECT_TRUE(p->checkPrism(r));
  EXPECT_DOUBLE_EQ(r.farDepth, 14.0);
  EXPECT_TRUE(r.visible);
  set({0, 0, -1}, 2);  // z <= 2: below the near end
  EXPECT_FALSE(p->checkPrism(r));
  EXPECT_FALSE(r.visible);
  // Slanted planes: the depth range covers every corner's meeting point.
  ExClip::SweptRectangle s = r;
  s.hasNear = s.hasFar = false;
  s.visible = true;
  set({1, 0, 1}, -4);  // x + z >= 4: corners x = 0 and 2 meet it at z = 4 and 2
  EXPECT_TRUE(p->checkPrism(s));
  EXPECT_DOUBLE_EQ(s.nearDepth, 4.0);
  delete p;
}

// The test of a prism is logged with the identity of its polygon shape.
TEST(ClipSpace, LogRecordsThePrismTestedByIdentity) {
  std::vector<uint8_t> block(4096, 0xEE);
  auto stream = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  ClipSpace space;
  ExClip::ClipPoly* p = space.createPoly();
  const KvGePoint3d pts[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  ExClip::PolygonDefinition d;
  d.count = 3;
  d.points = pts;
  ASSERT_TRUE(space.setPoly(p, d, 0));
  space.startLogging(stream.get());
  const size_t start = static_cast<size_t>(stream->position());
  EXPECT_TRUE(space.checkPrism(p));
  ASSERT_EQ(static_cast<size_t>(stream->position()), start + 12);
  int32_t op = 0;
  int64_t id = 0;
  std::memcpy(&op, block.data() + start, 4);
  std::memcpy(&id, block.data() + start + 4, 8);
  EXPECT_EQ(op, 31);
  EXPECT_EQ(id, static_cast<int64_t>(reinterpret_cast<intptr_t>(p)));
  space.stopLogging();
  delete p;
}


// Positions inserted from both ends at once stay in order, whatever their order of arrival (a
// position between the two middle ones included).
struct SpaceTestCrossingProbe : ExClip::ClipShape {
  static void insert(ExClip::ClipParamList& list, ExClip::ClipParam* c) { insertCrossing(list, c); }
};
TEST(ClipSpace, CrossingsInsertedFromBothEndsStayInPositionOrder) {
  std::mt19937 rng(1011);
  std::uniform_int_distribution<int> segment(0, 3), step(0, 4);
  for (int round = 0; round < 100; ++round) {
    ExClip::ClipContext ctx;
    ExClip::ClipParamList list;
    std::vector<std::pair<int, double>> sortedWant;
    for (int i = 0; i < 2 + round % 20; ++i) {
      ExClip::ClipParam* c = ctx.paramPool().acquire();
      c->segment = segment(rng);
      c->parameter = 0.25 * step(rng);
      sortedWant.push_back({c->segment, c->parameter});
      SpaceTestCrossingProbe::insert(list, c);
    }
    std::vector<std::pair<int, double>> got;
    for (const ExClip::ClipParam* c = list.first; c; c = c->next) {
      if (c->prev) ASSERT_EQ(c->prev->next, c);
      got.push_back({c->segment, c->parameter});
    }
    for (size_t i = 1; i < got.size(); ++i) ASSERT_LE(got[i - 1], got[i]) << "round " << round;
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_EQ(got, sortedWant) << "round " << round;
    for (ExClip::ClipParam* c = list.first; c;) {
      ExClip::ClipParam* n = c->next;
      ExClip::releaseRef(c);
      c = n;
    }
    EXPECT_FALSE(ctx.paramPool().hasRecordsInUse());
  }
}

}  // namespace exclipspacetest
