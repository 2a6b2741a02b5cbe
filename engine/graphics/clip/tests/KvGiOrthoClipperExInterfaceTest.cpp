// The extended ortho clipper's interface: how it routes its sources, how its queries classify,
// what it tells of its stages and how whole stacks are replaced.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeExtents3d.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvGiConveyorContext.h"
#include "KvGiOrthoClipperExImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgiorthoclipperexinterfacetest {

// An output that counts how often it is re-pointed.
struct CountingEntry : KvGiConveyorOutput {
  void attachDestination(KvGiConveyorGeometry& destination) override {
    to = &destination;
    ++repoints;
  }
  KvGiConveyorGeometry& destination() const override { return *to; }
  KvGiConveyorGeometry* to = &kvgiEmptyGeometry();
  int repoints = 0;
};

struct InterfaceNode {
  InterfaceNode() : clipper(KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject()) {
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
  }
  ~InterfaceNode() { clipper->inputSide().detachSource(entry); }
  // An L: [0, 10] x [0, 4] and [0, 4] x [0, 10].
  static std::vector<KvGePoint2d> ell() {
    return {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  }
  void pushL(bool inverted = false) {
    clipper->pushPolygonStage({ell()}, inverted, nullptr, false, 0, false, 0);
  }
  void pushSquare(double x0, double y0, double x1, double y1) {
    clipper->pushPolygonStage({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, false, nullptr, false, 0,
                              false, 0);
  }
  KvGiConveyorGeometry* route() const { return entry.to; }
  KvGiConveyorGeometry* self() { return static_cast<KvGiConveyorGeometry*>(clipper.get()); }
  KvGiConveyorGeometry* direct() { return &sink; }
  kvgi_pipeline_test::Context context;
  kvgi_pipeline_test::Sink sink;
  CountingEntry entry;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper;
};

bool interfaceInsideEll(double x, double y) {
  return x >= 0 && y >= 0 && ((x <= 10 && y <= 4) || (x <= 4 && y <= 10));
}

// The empty geometry takes the sources whenever the stack leaves nothing visible, switched off
// or not; switching off otherwise takes the node out of the chain.
TEST(OrthoClipperExInterface, AllClippedStackFeedsTheEmptyGeometryEvenWhenSwitchedOff) {
  InterfaceNode node;
  enum Route { kSelf, kDirect, kEmpty };
  struct Step {
    std::function<void(KvGiOrthoClipperExImpl&)> act;
    Route route;
    bool allClipped;
    const char* what;
  };
  const Step steps[] = {
      {[](KvGiOrthoClipperExImpl&) {}, kDirect, false, "no stage"},
      {[](KvGiOrthoClipperExImpl& c) { c.disable(); }, kDirect, false, "off, no stage"},
      {[](KvGiOrthoClipperExImpl& c) { c.enable(); }, kDirect, false, "on, no stage"},
      {[&](KvGiOrthoClipperExImpl&) { node.pushL(); }, kSelf, false, "L"},
      {[](KvGiOrthoClipperExImpl& c) { c.disable(); }, kDirect, false, "off with L"},
      {[&](KvGiOrthoClipperExImpl&) { node.pushSquare(20, 20, 30, 30); }, kEmpty, true,
       "off, square beyond L"},
      {[](KvGiOrthoClipperExImpl& c) { c.enable(); }, kEmpty, true, "on, square beyond L"},
      {[](KvGiOrthoClipperExImpl& c) { c.disable(); }, kEmpty, true, "off again"},
      {[](KvGiOrthoClipperExImpl& c) { c.popClipStage(); }, kDirect, false, "off, square gone"},
      {[](KvGiOrthoClipperExImpl& c) { c.enable(); }, kSelf, false, "on, L"},
  };
  for (const Step& s : steps) {
    s.act(*node.clipper);
    KvGiConveyorGeometry* const want = s.route == kSelf     ? node.self()
                                       : s.route == kDirect ? node.direct()
                                                            : &kvgiEmptyGeometry();
    EXPECT_EQ(node.route(), want) << s.what;
    EXPECT_EQ(node.clipper->isAllClipped(), s.allClipped) << s.what;
  }
  // Drawn into the disabled all-clipped node, a segment inside the L reaches nothing.
  node.pushSquare(20, 20, 30, 30);
  node.clipper->disable();
  const KvGePoint3d inside[] = {{1, 1, 0}, {2, 1, 0}};
  node.route()->polylineProc(2, inside, nullptr, nullptr, 0);
  EXPECT_TRUE(node.sink.out.empty());
}

// Boxes classified against an L by sampling them: a box in the notch of the L lies in the L's
// bounding rectangle, yet it is wholly outside and must be answered so.
TEST(OrthoClipperExInterface, ExtentsVisibilityIsPreciseAgainstTheBoundary) {
  InterfaceNode node;
  EXPECT_EQ(node.clipper->checkExtentsVisibility(KvGeExtents3d({6, 6, 0}, {9, 9, 1})), 1)
      << "no stage: everything visible";
  node.pushL();
  struct Case {
    KvGePoint3d lo, hi;
    int32_t want;
  };
  const Case cases[] = {
      {{6, 6, 0}, {9, 9, 1}, -1},           // in the notch
      {{4.5, 4.5, -1}, {9.5, 9.5, 1}, -1},  // the whole notch but its edges
      {{1, 1, 0}, {3, 3, 1}, 1},            // in the corner of the L
      {{5, 1, 0}, {9, 3, 2}, 1},            // in the lower arm
      {{3, 3, 0}, {6, 6, 0}, 0},            // over the reflex corner
      {{20, 0, 0}, {30, 5, 0}, -1},         // far away
  };
  for (const Case& k : cases)
    EXPECT_EQ(node.clipper->checkExtentsVisibility(KvGeExtents3d(k.lo, k.hi)), k.want)
        << k.lo.x << "," << k.lo.y;

  // Seeded boxes: an answer never contradicts the samples, and boxes of the notch are outside.
  std::mt19937 rng(9113);
  std::uniform_real_distribution<double> pos(-3, 13), size(0.05, 3);
  int definite = 0;
  for (int round = 0; round < 300; ++round) {
    const double x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    int in = 0, out = 0;
    for (int i = 0; i <= 10; ++i)
      for (int j = 0; j <= 10; ++j)
        ++(interfaceInsideEll(x + w * i / 10.0, y + h * j / 10.0) ? in : out);
    const int32_t answer =
        node.clipper->checkExtentsVisibility(KvGeExtents3d({x, y, 0}, {x + w, y + h, 1}));
    if (answer == 1) EXPECT_EQ(out, 0) << round;
    if (answer == -1) EXPECT_EQ(in, 0) << round;
    if (in && out) EXPECT_EQ(answer, 0) << round;
    // Beyond x = 4 and y = 4 nothing of the L is left.
    if (x > 4.01 && y > 4.01) {
      EXPECT_EQ(answer, -1) << round;
      ++definite;
    }
  }
  EXPECT_GT(definite, 20);
}

// A cutting plane's removed side is hidden to the queries, like the outside of a boundary.
TEST(OrthoClipperExInterface, QueriesTakeWhatACuttingPlaneRemovesAsHidden) {
  InterfaceNode node;
  kvgi_pipeline_test::Sink cut;
  node.clipper->cuttingOutput().attachDestination(cut);
  KvGiClipPlaneDesc d;
  d.point = KvGePoint3d(4, 0, 0);
  d.normal = KvGeVector3d(-1, 0, 0);  // keeps x <= 4
  node.clipper->pushPlanesStage({d}, nullptr, KvGiOrthoClipperExImpl::kStageCutting);
  ASSERT_TRUE(node.clipper->isStageCutting(0));
  struct Case {
    double x0, x1;
    int32_t want;
  };
  const Case cases[] = {{0, 3, 1}, {5, 9, -1}, {3, 5, 0}};
  for (const Case& k : cases) {
    EXPECT_EQ(node.clipper->checkExtentsVisibility(KvGeExtents3d({k.x0, 0, 0}, {k.x1, 1, 1})),
              k.want)
        << k.x0;
    if (k.want != 0) {
      EXPECT_EQ(node.clipper->checkPointVisibility({(k.x0 + k.x1) / 2, 0.5, 0.5}), k.want);
      EXPECT_EQ(node.clipper->checkSphereVisibility({(k.x0 + k.x1) / 2, 0.5, 0.5}, 0.25), k.want);
    }
  }
}

// Each query asks the clip space with its own flags: extents precisely, and allowing cut answers
// while the cutting output is wanted; the clip log shows what was asked.
TEST(OrthoClipperExInterface, QueriesAskTheClipSpaceWithTheirFlags) {
  for (bool cutting : {false, true}) {
    InterfaceNode node;
    kvgi_pipeline_test::Sink cut;
    if (cutting) node.clipper->cuttingOutput().attachDestination(cut);
    node.pushL();
    std::vector<uint8_t> block(4096, 0xEE);
    auto stream = KvFlatMemStream::createNew(block.data(), block.size(), 0);
    node.clipper->startClipLog(stream.get());
    ASSERT_TRUE(node.clipper->isClipLogActive());
    struct Query {
      std::function<void()> ask;
      int32_t opcode;
      size_t payload;  // bytes before the flags
      int flags;       // int16 flags, or the allow-cut byte of a point
    };
    const Query queries[] = {
        {[&] {
           node.clipper->checkExtentsVisibility(KvGeExtents3d({1, 1, 0}, {2, 2, 1}));
         },
         28, 48, cutting ? 5 : 1},
        {[&] {
           node.clipper->checkPointVisibility({1, 1, 0});
         },
         26, 24, cutting ? 1 : 0},
        {[&] {
           node.clipper->checkSphereVisibility({1, 1, 0}, 0.5);
         },
         30, 32, 1},
        {[&] {
           node.clipper->checkBoundBlockVisibility(
               KvGeBoundBlock3d(KvGePoint3d(1, 1, 0), KvGePoint3d(2, 2, 1)));
         },
         29, 96, 1},
    };
    for (const Query& q : queries) {
      const size_t at = static_cast<size_t>(stream->position());
      q.ask();
      int32_t opcode = 0;
      std::memcpy(&opcode, block.data() + at, 4);
      EXPECT_EQ(opcode, q.opcode) << cutting;
      int flags = 0;
      if (q.opcode == 26) {
        flags = block[at + 4 + q.payload];
        EXPECT_EQ(static_cast<size_t>(stream->position()), at + 4 + q.payload + 1);
      } else {
        int16_t f = 0;
        std::memcpy(&f, block.data() + at + 4 + q.payload, 2);
        flags = f;
        EXPECT_EQ(static_cast<size_t>(stream->position()), at + 4 + q.payload + 2);
      }
      EXPECT_EQ(flags, q.flags) << q.opcode << (cutting ? " cutting" : "");
    }
    node.clipper->stopClipLog();
    EXPECT_FALSE(node.clipper->isClipLogActive());
  }
}

TEST(OrthoClipperExInterface, StageInfoTellsPlanesLoopsAndInversionAndRefusesBadIndexes) {
  InterfaceNode node;
  node.pushL();
  node.pushL(true);
  KvGiClipPlaneDesc d;
  d.point = KvGePoint3d(4, 0, 0);
  d.normal = KvGeVector3d(-1, 0, 0);
  node.clipper->pushPlanesStage({d, d}, nullptr, 0);
  node.clipper->pushPolygonStage({InterfaceNode::ell()}, true, nullptr, true, -1, true, 1);
  struct Want {
    int32_t planes, loops;
    bool inverted;
  };
  const Want wants[] = {{0, 1, false}, {0, 1, true}, {2, 0, false}, {2, 1, true}};
  ASSERT_EQ(node.clipper->numClipStages(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    int32_t planes = -1, loops = -1;
    bool inverted = !wants[i].inverted;
    EXPECT_TRUE(node.clipper->clipStageInfo(i, &planes, &loops, &inverted));
    EXPECT_EQ(planes, wants[i].planes) << i;
    EXPECT_EQ(loops, wants[i].loops) << i;
    EXPECT_EQ(inverted, wants[i].inverted) << i;
  }
  for (int32_t bad : {4, 5, -1}) {
    try {
      node.clipper->clipStageInfo(bad, nullptr, nullptr, nullptr);
      ADD_FAILURE() << "index " << bad << " accepted";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex) << bad;
    }
  }
}

// Each replacing operation leaves one stage and relinks once, not once per stage it drops and
// once for the one it pushes.
TEST(OrthoClipperExInterface, ReplacingTheStackRelinksOnce) {
  KvGiClipBoundary boundary;
  boundary.points.pushBack(KvGePoint2d(0, 0));
  boundary.points.pushBack(KvGePoint2d(4, 4));
  const KvGiClipZLimits limits{true, -1, true, 2};
  struct Case {
    const char* what;
    std::function<void(KvGiOrthoClipperExImpl&)> replace;
    int32_t loops;
  };
  const Case cases[] = {
      {"clip boundary",
       [&](KvGiOrthoClipperExImpl& c) { c.setClipBoundary(&boundary, nullptr, nullptr); }, 1},
      {"extended",
       [&](KvGiOrthoClipperExImpl& c) {
         c.setExtendedBoundary(false, {4, 4},
                               {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {2, 2}, {2, 3}, {3, 3}, {3, 2}},
                               limits);
       },
       2},
      {"inverted",
       [&](KvGiOrthoClipperExImpl& c) {
         c.setInvertedBoundary(true, InterfaceNode::ell(), limits);
       },
       1},
      {"plain", [&](KvGiOrthoClipperExImpl& c) { c.setBoundary(InterfaceNode::ell(), limits); }, 1},
  };
  for (const Case& k : cases) {
    InterfaceNode node;
    node.pushL();
    node.pushSquare(1, 1, 3, 3);
    node.pushSquare(0, 0, 2, 2);
    ASSERT_EQ(node.route(), node.self());
    const int before = node.entry.repoints;
    k.replace(*node.clipper);
    // Relinked once, at the end, onto the route the sources already take: the stages cleared
    // in between never took the node out of the chain.
    EXPECT_EQ(node.entry.repoints - before, 0) << k.what;
    EXPECT_EQ(node.route(), node.self()) << k.what;
    ASSERT_EQ(node.clipper->numClipStages(), 1) << k.what;
    int32_t loops = 0;
    node.clipper->clipStageInfo(0, nullptr, &loops);
    EXPECT_EQ(loops, k.loops) << k.what;
  }
  // Without a boundary the stack is just emptied, and the node leaves the chain.
  InterfaceNode node;
  node.pushL();
  node.clipper->setClipBoundary(nullptr, nullptr, nullptr);
  EXPECT_EQ(node.clipper->numClipStages(), 0);
  EXPECT_EQ(node.route(), node.direct());
}

// The plain boundary of the older interface reads back as it was set, limits included.
TEST(OrthoClipperExInterface, PlainBoundaryReadsBackWithItsLimits) {
  InterfaceNode node;
  struct Case {
    KvGiClipZLimits limits;
  };
  const Case cases[] = {{{false, 0, false, 0}},
                        {{true, -2, false, 0}},
                        {{false, 0, true, 3}},
                        {{true, -1.5, true, 7.25}}};
  for (const Case& k : cases) {
    node.clipper->setBoundary(InterfaceNode::ell(), k.limits);
    EXPECT_FALSE(node.clipper->isInverted());
    std::vector<KvGePoint2d> points;
    KvGiClipZLimits read{!k.limits.clipLower, 99, !k.limits.clipUpper, 99};
    node.clipper->boundary(points, read);
    ASSERT_EQ(points.size(), InterfaceNode::ell().size());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(points[i].x, InterfaceNode::ell()[i].x);
      EXPECT_EQ(points[i].y, InterfaceNode::ell()[i].y);
    }
    EXPECT_EQ(read.clipLower, k.limits.clipLower);
    EXPECT_EQ(read.clipUpper, k.limits.clipUpper);
    EXPECT_EQ(read.lower, k.limits.clipLower ? k.limits.lower : 0.0);
    EXPECT_EQ(read.upper, k.limits.clipUpper ? k.limits.upper : 0.0);
  }
}

// Storing a destination leaves the sources where they are until the node next relinks.
TEST(OrthoClipperExInterface, StoredDestinationIsTakenAtTheNextRelink) {
  InterfaceNode node;
  kvgi_pipeline_test::Sink other;
  ASSERT_EQ(node.route(), node.direct());
  const int before = node.entry.repoints;
  node.clipper->storeDestination(other);
  EXPECT_EQ(&node.clipper->outputSide().destination(), &other);
  EXPECT_EQ(node.route(), node.direct());
  EXPECT_EQ(node.entry.repoints, before);
  node.pushL();
  node.clipper->popClipStage();
  EXPECT_EQ(node.route(), &other);
}

// Fixed deviations replace a deviation object for the tessellation the node runs.
TEST(OrthoClipperExInterface, DeviationValuesReplaceTheDeviationObject) {
  struct Fixed : KvGiDeviation {
    double deviation(int32_t, const KvGePoint3d&) const override { return 0.5; }
  } fixed;
  InterfaceNode node;
  node.clipper->setDeviation(&fixed);
  EXPECT_EQ(node.clipper->deviationFor(1, KvGePoint3d()), 0.5);
  KvArray<double> values;
  for (double v : {0.01, 0.02, 0.04})
    values.pushBack(v);
  node.clipper->setDeviation(values);
  for (int32_t type = 0; type < 3; ++type)
    EXPECT_EQ(node.clipper->deviationFor(type, KvGePoint3d()), values[type]) << type;
  EXPECT_THROW(node.clipper->deviationFor(3, KvGePoint3d()), KvError);
}

// Records the three-point curves, arcs and the notifications besides what the shared sink keeps.
struct CurveSink : kvgi_pipeline_test::Sink {
  void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                     const KvGeVector3d*) override {
    add("circle3pt", {p1, p2, p3});
  }
  void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                      int32_t arcType, const KvGeVector3d*) override {
    add("arc3pt", {p1, p2, p3}).arcType = arcType;
  }
  void circArcProc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                   double sweep, int32_t arcType, const KvGeVector3d*) override {
    // The centre, then the start and end points of the arc.
    const KvGeVector3d u = s * (1.0 / s.length()), w = n.cross(u) * (1.0 / n.length());
    kvgi_pipeline_test::Primitive& p =
        add("arc", {c, c + u * r, c + (u * std::cos(sweep) + w * std::sin(sweep)) * r});
    p.radius = r;
    p.arcType = arcType;
  }
  void metafileProc(const KvGePoint3d& origin, const KvGeVector3d&, const KvGeVector3d&,
                    const KvGiMetafile*, bool, bool) override {
    add("metafile", {origin});
  }
  void extentsProc(const KvGePoint3d* corners, bool) override {
    add("extents", {corners[0], corners[1]});
  }
  kvgi_pipeline_test::Primitive& add(const char* kind, std::vector<KvGePoint3d> points) {
    kvgi_pipeline_test::Primitive p;
    p.kind = kind;
    p.points = std::move(points);
    out.push_back(p);
    return out.back();
  }
};

// Circles and arcs through three points are curves like their centre forms: passed on as they
// came when nothing of them is clipped, cut as arcs when analytic clipping is on, tessellated
// and clipped otherwise.
TEST(OrthoClipperExInterface, ThreePointCurvesAreClippedAsCurves) {
  using P = KvGePoint3d;
  struct Case {
    const char* what;
    bool arc;  // the arc through the three points, else the whole circle
    P p1, p2, p3;
    bool analytic;
    const char* kind;  // of everything that comes out; nullptr: nothing comes out
    int32_t status;
  };
  const Case cases[] = {
      {"circle inside", false, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, false, "circle3pt", 0},
      {"circle inside, analytic", false, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, true, "circle3pt", 0},
      {"circle across", false, {4, 1, 0}, {5, 0, 0}, {4, -1, 0}, false, "polyline", 8},
      {"circle across, analytic", false, {4, 1, 0}, {5, 0, 0}, {4, -1, 0}, true, "arc", 8},
      {"circle outside", false, {10, 1, 0}, {11, 0, 0}, {10, -1, 0}, true, nullptr, 16},
      {"arc inside", true, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, false, "arc3pt", 0},
      {"arc inside, analytic", true, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, true, "arc3pt", 0},
      {"arc across, analytic", true, {3, 0, 0}, {4, 1, 0}, {5, 0, 0}, true, "arc", 8},
      {"arc across", true, {3, 0, 0}, {4, 1, 0}, {5, 0, 0}, false, "polyline", 8},
      {"arc outside", true, {6, 0, 0}, {7, 1, 0}, {8, 0, 0}, false, nullptr, 16},
      {"collinear", true, {0, 0, 0}, {3, 0, 0}, {6, 0, 0}, true, "polyline", 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    InterfaceNode node;
    CurveSink sink;
    node.clipper->outputSide().attachDestination(sink);
    KvGiClipPlaneDesc d;
    d.point = KvGePoint3d(4, 0, 0);
    d.normal = KvGeVector3d(-1, 0, 0);  // keeps x <= 4
    node.clipper->pushPlanesStage({d}, nullptr, 0);
    node.clipper->setAnalyticClipping(k.analytic);
    node.clipper->setExtentsTestOff(false);
    if (k.arc)
      node.route()->circArc3ptProc(k.p1, k.p2, k.p3, 0, nullptr);
    else
      node.route()->circle3ptProc(k.p1, k.p2, k.p3, nullptr);
    EXPECT_EQ(node.clipper->clipStatus(), k.status);
    if (!k.kind) {
      EXPECT_TRUE(sink.out.empty());
      continue;
    }
    ASSERT_FALSE(sink.out.empty());
    for (const kvgi_pipeline_test::Primitive& p : sink.out) {
      EXPECT_EQ(p.kind, k.kind);
      if (p.kind == "circle3pt" || p.kind == "arc3pt") {
        ASSERT_EQ(p.points.size(), 3u);
        EXPECT_EQ(p.points[0], k.p1);
        EXPECT_EQ(p.points[1], k.p2);
        EXPECT_EQ(p.points[2], k.p3);
        continue;
      }
      for (const KvGePoint3d& q : p.points)
        EXPECT_LE(q.x, 4 + 1e-9) << p.kind;
      if (p.kind == "arc") {
        // A piece of the circle through the three points, ending on the plane.
        KvGeCircArc3d through;
        through.set(k.p1, k.p2, k.p3);
        EXPECT_NEAR(p.radius, through.radius(), 1e-9);
        EXPECT_NEAR(p.points[0].distanceTo(through.center()), 0.0, 1e-9);
        EXPECT_EQ(p.arcType, 0);
        const bool endsOnPlane =
            std::fabs(p.points[1].x - 4) < 1e-9 || std::fabs(p.points[2].x - 4) < 1e-9;
        EXPECT_TRUE(endsOnPlane);
      }
    }
  }
}

TEST(OrthoClipperExInterface, MetafilesAndExtentsNotificationsPassUnchanged) {
  InterfaceNode node;
  CurveSink sink;
  node.clipper->outputSide().attachDestination(sink);
  node.pushL();
  ASSERT_EQ(node.route(), node.self());
  // Far outside the boundary: notifications are not geometry to clip.
  const KvGePoint3d corners[] = {{50, 50, 0}, {60, 70, 1}};
  node.route()->extentsProc(corners, true);
  node.route()->metafileProc(KvGePoint3d(50, 50, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                             nullptr, false, false);
  ASSERT_EQ(sink.out.size(), 2u);
  EXPECT_EQ(sink.out[0].kind, "extents");
  EXPECT_EQ(sink.out[0].points[0], corners[0]);
  EXPECT_EQ(sink.out[0].points[1], corners[1]);
  EXPECT_EQ(sink.out[1].kind, "metafile");
  EXPECT_EQ(sink.out[1].points[0], KvGePoint3d(50, 50, 0));
}

// A stage whose loops all vanish (none given, or none of two points or more) is just its Z
// limits: it clips by them and nothing else, whether asked to be inverted or not.
TEST(OrthoClipperExInterface, StageWithoutLoopsIsItsLimitPlanes) {
  struct Case {
    const char* what;
    std::vector<std::vector<KvGePoint2d>> loops;
    bool inverted;
  };
  const Case cases[] = {
      {"no loop", {}, false},
      {"no loop, inverted", {}, true},
      {"one point", {{{3, 3}}}, false},
      {"empty and one point, inverted", {{}, {{3, 3}}}, true},
  };
  struct Probe {
    KvGePoint3d p;
    int32_t visible;
  };
  const Probe probes[] = {{{0, 0, 1}, 1},    {{500, -7, 4.5}, 1}, {{0, 0, -0.5}, -1},
                          {{0, 0, 5.5}, -1}, {{-80, 3, 0}, 1},    {{2, 2, 6}, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    InterfaceNode node;
    node.clipper->pushPolygonStage(k.loops, k.inverted, nullptr, true, 0, true, 5);
    EXPECT_FALSE(node.clipper->isAllClipped());
    EXPECT_EQ(node.route(), node.self());
    int32_t planes = -1, loops = -1;
    bool inverted = true;
    node.clipper->clipStageInfo(0, &planes, &loops, &inverted);
    EXPECT_EQ(planes, 2);
    EXPECT_EQ(loops, 0);
    EXPECT_FALSE(inverted);
    EXPECT_FALSE(node.clipper->isInverted());
    EXPECT_EQ(node.clipper->boundaryKind(), 4);
    for (const Probe& q : probes)
      EXPECT_EQ(node.clipper->checkPointVisibility(q.p), q.visible) << q.p.x << "," << q.p.z;
    // A segment standing across both limits keeps the part between them.
    const KvGePoint3d upright[] = {{1, 1, -2}, {1, 1, 8}};
    node.route()->polylineProc(2, upright, nullptr, nullptr, 0);
    ASSERT_EQ(node.sink.out.size(), 1u);
    ASSERT_EQ(node.sink.out[0].points.size(), 2u);
    EXPECT_NEAR(std::fmin(node.sink.out[0].points[0].z, node.sink.out[0].points[1].z), 0, 1e-9);
    EXPECT_NEAR(std::fmax(node.sink.out[0].points[0].z, node.sink.out[0].points[1].z), 5, 1e-9);
  }
}

// Loops of an extended boundary: a loop of one point is skipped with its point, two points are
// the corners of a rectangle in either order, and nesting decides holes and islands.
TEST(OrthoClipperExInterface, ExtendedBoundaryLoopsFollowCountsCornersAndNesting) {
  auto square = [](double a, double b) {
    return std::vector<KvGePoint2d>{{a, a}, {b, a}, {b, b}, {a, b}};
  };
  struct Case {
    const char* what;
    std::vector<int32_t> counts;
    std::vector<KvGePoint2d> points;
    // Sample points x = y = t with their visibility.
    std::vector<std::pair<double, int32_t>> samples;
  };
  std::vector<Case> cases = {
      {"point then corners",
       {1, 2},
       {{50, 50}, {4, 4}, {1, 1}},
       {{0.5, -1}, {2, 1}, {3.9, 1}, {4.5, -1}, {50, -1}}},
      {"corners reversed", {2}, {{6, 2}, {2, 6}}, {{1, -1}, {3, 1}, {5, 1}, {7, -1}}},
  };
  {
    Case nested{"three nested squares",
                {4, 4, 4},
                {},
                {{1, 1}, {3, -1}, {5, 1}, {7, -1}, {9, 1}, {11, -1}}};
    for (auto sq : {square(0, 10), square(2, 8), square(4, 6)})
      nested.points.insert(nested.points.end(), sq.begin(), sq.end());
    cases.push_back(nested);
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    InterfaceNode node;
    node.clipper->setExtendedBoundary(false, k.counts, k.points, KvGiClipZLimits{});
    EXPECT_FALSE(node.clipper->isAllClipped());
    for (const auto& sample : k.samples)
      EXPECT_EQ(node.clipper->checkPointVisibility({sample.first, sample.first, 0}), sample.second)
          << sample.first;
  }
}

// A caller that holds the node's geometry face (or a source not yet re-pointed) may still draw
// into it while the stack leaves nothing visible: every primitive is dropped at the door and
// counted as removed, whatever the clip space's own shapes would have kept.
TEST(OrthoClipperExInterface, AllClippedNodeDropsWhatIsDrawnIntoIt) {
  struct Case {
    const char* what;
    std::function<void(KvGiConveyorGeometry&)> draw;
  };
  const KvGePoint3d tri[] = {{1, 1, 0}, {3, 1, 0}, {2, 3, 0}};
  const int32_t faces[] = {3, 0, 1, 2};
  const Case cases[] = {
      {"polyline", [&](KvGiConveyorGeometry& g) { g.polylineProc(2, tri, nullptr, nullptr, -1); }},
      {"polygon", [&](KvGiConveyorGeometry& g) { g.polygonProc(3, tri, nullptr, nullptr); }},
      {"shell",
       [&](KvGiConveyorGeometry& g) { g.shellProc(3, tri, 4, faces, nullptr, nullptr, nullptr); }},
      {"circle",
       [&](KvGiConveyorGeometry& g) {
         g.circleProc(KvGePoint3d(2, 2, 0), 0.5, KvGeVector3d(0, 0, 1), nullptr);
       }},
      {"ray", [&](KvGiConveyorGeometry& g) { g.rayProc(tri[0], tri[1]); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    InterfaceNode node;
    // A boundary without area: the clip space is given no shape of it at all.
    node.clipper->pushPolygonStage({{{0, 0}, {10, 0}, {5, 0}}}, false, nullptr, false, 0, false,
                                   0);
    ASSERT_TRUE(node.clipper->isAllClipped());
    node.clipper->resetClipStatus();
    k.draw(*node.self());
    EXPECT_TRUE(node.sink.out.empty());
    EXPECT_EQ(node.clipper->clipStatus(), 16);
  }
  // A primitive without data is nothing to drop: the status stays as it was.
  const Case empty[] = {
      {"polyline", [&](KvGiConveyorGeometry& g) { g.polylineProc(0, tri, nullptr, nullptr, -1); }},
      {"polygon", [&](KvGiConveyorGeometry& g) { g.polygonProc(3, nullptr, nullptr, nullptr); }},
      {"shell",
       [&](KvGiConveyorGeometry& g) { g.shellProc(3, tri, 0, faces, nullptr, nullptr, nullptr); }},
      {"mesh", [&](KvGiConveyorGeometry& g) { g.meshProc(0, 2, tri, nullptr, nullptr, nullptr); }},
      {"points",
       [&](KvGiConveyorGeometry& g) {
         g.polypointProc(0, tri, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
       }},
      {"dots", [&](KvGiConveyorGeometry& g) { g.rowOfDotsProc(0, tri[0], KvGeVector3d(1, 0, 0)); }},
  };
  for (const Case& k : empty) {
    SCOPED_TRACE(std::string("no data: ") + k.what);
    InterfaceNode node;
    node.clipper->pushPolygonStage({{{0, 0}, {10, 0}, {5, 0}}}, false, nullptr, false, 0, false,
                                   0);
    ASSERT_TRUE(node.clipper->isAllClipped());
    node.clipper->resetClipStatus();
    k.draw(*node.self());
    EXPECT_EQ(node.clipper->clipStatus(), 0);
  }
}

// Clearing the stack with release also resets the clip space, which its log shows as the last
// thing recorded; the node clips as before with stages pushed afterwards.
TEST(OrthoClipperExInterface, ClearingWithReleaseResetsTheClipSpace) {
  std::vector<uint8_t> block(1 << 16, 0xEE);
  auto stream = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  InterfaceNode node;
  node.clipper->startClipLog(stream.get());
  const uint8_t reset[] = {1, 0, 0, 0, 0};  // the reset opcode, shapes kept
  auto lastRecordIsReset = [&] {
    const size_t written = static_cast<size_t>(stream->position());
    return written >= sizeof reset &&
           std::memcmp(block.data() + written - sizeof reset, reset, sizeof reset) == 0;
  };
  node.pushSquare(0, 0, 10, 10);
  node.clipper->clearClipStages(false);
  EXPECT_FALSE(lastRecordIsReset());
  node.pushSquare(0, 0, 10, 10);
  node.clipper->clearClipStages(true);
  EXPECT_TRUE(lastRecordIsReset());
  node.clipper->stopClipLog();
  EXPECT_EQ(node.clipper->numClipStages(), 0);
  node.pushSquare(0, 0, 10, 10);
  const KvGePoint3d line[] = {{5, 5, 0}, {15, 5, 0}};
  node.route()->polylineProc(2, line, nullptr, nullptr, -1);
  ASSERT_EQ(node.sink.out.size(), 1u);
  ASSERT_EQ(node.sink.out[0].points.size(), 2u);
  EXPECT_NEAR(node.sink.out[0].points[1].x, 10.0, 1e-9);
}

// The sources are re-pointed only when the route changes: a stage pushed or popped above
// others that already keep the node in the chain leaves them as they are.
TEST(OrthoClipperExInterface, SourcesAreRepointedOnlyWhenTheRouteChanges) {
  InterfaceNode node;
  const int start = node.entry.repoints;
  node.pushL();
  EXPECT_EQ(node.route(), node.self());
  EXPECT_EQ(node.entry.repoints, start + 1);
  node.pushSquare(1, 1, 3, 3);
  node.clipper->popClipStage();
  node.clipper->setStageEnabled(0, true);
  EXPECT_EQ(node.route(), node.self());
  EXPECT_EQ(node.entry.repoints, start + 1);
  node.pushSquare(20, 20, 30, 30);  // leaves nothing visible
  EXPECT_EQ(node.route(), &kvgiEmptyGeometry());
  EXPECT_EQ(node.entry.repoints, start + 2);
  node.clipper->popClipStage();
  node.clipper->popClipStage();
  EXPECT_EQ(node.route(), node.direct());
  EXPECT_EQ(node.entry.repoints, start + 4);
}

// Without a stage nothing is clipped: a primitive drawn into the node itself goes on whole, in
// the form it came in.
TEST(OrthoClipperExInterface, WithoutStagesWhatIsDrawnIntoTheNodePassesWhole) {
  struct Case {
    const char* what;
    std::function<void(KvGiConveyorGeometry&)> draw;
    const char* kind;
    size_t points;
  };
  const KvGePoint3d tri[] = {{1, 1, 0}, {3, 1, 0}, {2, 3, 0}};
  const int32_t faces[] = {3, 0, 1, 2};
  const KvGePoint3d grid[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const Case cases[] = {
      {"polyline", [&](KvGiConveyorGeometry& g) { g.polylineProc(3, tri, nullptr, nullptr, 4); },
       "polyline", 3},
      {"polygon", [&](KvGiConveyorGeometry& g) { g.polygonProc(3, tri, nullptr, nullptr); },
       "polygon", 3},
      {"shell",
       [&](KvGiConveyorGeometry& g) { g.shellProc(3, tri, 4, faces, nullptr, nullptr, nullptr); },
       "shell", 3},
      {"mesh",
       [&](KvGiConveyorGeometry& g) { g.meshProc(2, 2, grid, nullptr, nullptr, nullptr); },
       "mesh", 4},
      {"circle",
       [&](KvGiConveyorGeometry& g) {
         g.circleProc(KvGePoint3d(2, 2, 0), 0.5, KvGeVector3d(0, 0, 1), nullptr);
       },
       "circle", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    InterfaceNode node;
    ASSERT_TRUE(node.clipper->isEmpty());
    k.draw(*node.self());
    ASSERT_EQ(node.sink.out.size(), 1u);
    EXPECT_EQ(node.sink.out[0].kind, k.kind);
    EXPECT_EQ(node.sink.out[0].points.size(), k.points);
    EXPECT_EQ(node.clipper->clipStatus(), 0);
  }
}

// The counted-array forms set the same boundaries as the array forms: the loops, the inversion
// and the limits read back alike.
TEST(OrthoClipperExInterface, CountedArrayFormsSetTheSameBoundaries) {
  const std::vector<KvGePoint2d> pts = {{0, 0}, {9, 0}, {9, 9}, {0, 9},
                                        {2, 2}, {2, 3}, {3, 3}, {3, 2}};
  const std::vector<KvGePoint2d> first(pts.begin(), pts.begin() + 4);
  const int32_t counts[] = {4, -4};
  // Two squares that overlap: merged by the even-odd rule they leave two L-shaped loops.
  const std::vector<KvGePoint2d> overlapping = {{0, 0}, {6, 0}, {6, 6}, {0, 6},
                                                {3, 3}, {9, 3}, {9, 9}, {3, 9}};
  const int32_t overlapCounts[] = {4, 4};
  const KvGiClipZLimits limits{true, -1, true, 2};
  using Set = std::function<void(KvGiOrthoClipperExImpl&)>;
  struct Case {
    const char* what;
    Set raw, array;
    size_t loops;
    bool inverted;
  };
  const Case cases[] = {
      {"extended",
       [&](KvGiOrthoClipperExImpl& c) {
         c.setExtendedBoundaryRaw(false, 2, counts, int32_t(pts.size()), pts.data(), limits);
       },
       [&](KvGiOrthoClipperExImpl& c) { c.setExtendedBoundary(false, {4, -4}, pts, limits); }, 2,
       false},
      {"normalised",
       [&](KvGiOrthoClipperExImpl& c) {
         c.setExtendedBoundaryRaw(true, 2, overlapCounts, 8, overlapping.data(), limits);
       },
       [&](KvGiOrthoClipperExImpl& c) { c.setExtendedBoundary(true, {4, 4}, overlapping, limits); },
       2, false},
      {"inverted",
       [&](KvGiOrthoClipperExImpl& c) { c.setInvertedBoundaryRaw(true, 4, pts.data(), limits); },
       [&](KvGiOrthoClipperExImpl& c) { c.setInvertedBoundary(true, first, limits); }, 1, true},
      {"plain", [&](KvGiOrthoClipperExImpl& c) { c.setBoundary(4, pts.data(), limits); },
       [&](KvGiOrthoClipperExImpl& c) { c.setBoundary(first, limits); }, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    InterfaceNode raw, array;
    raw.pushL();
    k.raw(*raw.clipper);
    k.array(*array.clipper);
    ASSERT_EQ(raw.clipper->numClipStages(), 1);
    EXPECT_EQ(raw.clipper->isInverted(), k.inverted);
    std::vector<int32_t> rawCounts, arrayCounts;
    std::vector<KvGePoint2d> rawPoints, arrayPoints;
    KvGiClipZLimits rawLimits, arrayLimits;
    raw.clipper->extendedBoundary(rawCounts, rawPoints, rawLimits);
    array.clipper->extendedBoundary(arrayCounts, arrayPoints, arrayLimits);
    EXPECT_EQ(rawCounts.size(), k.loops);
    EXPECT_EQ(rawCounts, arrayCounts);
    ASSERT_EQ(rawPoints.size(), arrayPoints.size());
    for (size_t i = 0; i < rawPoints.size(); ++i) {
      EXPECT_EQ(rawPoints[i].x, arrayPoints[i].x);
      EXPECT_EQ(rawPoints[i].y, arrayPoints[i].y);
    }
    EXPECT_TRUE(rawLimits.clipLower && rawLimits.clipUpper);
    EXPECT_EQ(rawLimits.lower, -1.0);
    EXPECT_EQ(rawLimits.upper, 2.0);
  }
}

// Lines and rays leave in the form they came in: the two-point forms as two points one
// direction apart, the others with their direction; whole when nothing of them is cut.
TEST(OrthoClipperExInterface, LinesAndRaysKeepTheFormTheyCameIn) {
  struct Forms : kvgi_pipeline_test::Sink {
    void add(const char* kind, const KvGePoint3d& a, const KvGeVector3d& d) {
      kvgi_pipeline_test::Primitive p;
      p.kind = kind;
      p.points = {a};
      p.normal = d;
      out.push_back(p);
    }
    void xlineProc(const KvGePoint3d& a, const KvGePoint3d& b) override { add("xline", a, b - a); }
    void rayProc(const KvGePoint3d& a, const KvGePoint3d& b) override { add("ray", a, b - a); }
    void xlineProc2(const KvGePoint3d& a, const KvGeVector3d& d) override { add("xline2", a, d); }
    void rayProc2(const KvGePoint3d& a, const KvGeVector3d& d) override { add("ray2", a, d); }
  };
  const KvGePoint3d base(0, 5, 0);
  const KvGeVector3d along(1, 0, 0), up(0, 1, 0);
  struct Case {
    const char* what;
    bool cut;  // along x the plane at x = 4 cuts it; along y it passes whole
    std::function<void(KvGiConveyorGeometry&, const KvGeVector3d&)> draw;
    const char* kind;
  };
  const Case cases[] = {
      {"xline cut", true,
       [&](KvGiConveyorGeometry& g, const KvGeVector3d& d) { g.xlineProc(base, base + d); },
       "ray"},
      {"ray cut", true,
       [&](KvGiConveyorGeometry& g, const KvGeVector3d& d) {
         g.rayProc(base + d * 6.0, base + d * 5.0);
       },
       "ray"},
      {"xline2 cut", true,
       [&](KvGiConveyorGeometry& g, const KvGeVector3d& d) { g.xlineProc2(base, d); }, "ray2"},
      {"ray2 cut", true,
       [&](KvGiConveyorGeometry& g, const KvGeVector3d& d) { g.rayProc2(base + d * 6.0, -d); },
       "ray2"},
      {"xline whole", false,
       [&](KvGiConveyorGeometry& g, const KvGeVector3d& d) { g.xlineProc(base, base + d); },
       "xline"},
      {"ray whole", false,
       [&](KvGiConveyorGeometry& g, const KvGeVector3d& d) { g.rayProc(base, base + d); }, "ray"},
      {"xline2 whole", false,
       [&](KvGiConveyorGeometry& g, const KvGeVector3d& d) { g.xlineProc2(base, d); }, "xline2"},
      {"ray2 whole", false,
       [&](KvGiConveyorGeometry& g, const KvGeVector3d& d) { g.rayProc2(base, d); }, "ray2"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    InterfaceNode node;
    Forms forms;
    node.clipper->outputSide().attachDestination(forms);
    KvGiClipPlaneDesc d;
    d.point = KvGePoint3d(4, 0, 0);
    d.normal = KvGeVector3d(-1, 0, 0);  // keeps x <= 4
    node.clipper->pushPlanesStage({d}, nullptr, 0);
    const KvGeVector3d& direction = k.cut ? along : up;
    k.draw(*node.route(), direction);
    ASSERT_EQ(forms.out.size(), 1u);
    EXPECT_EQ(forms.out[0].kind, k.kind);
    EXPECT_EQ(node.clipper->clipStatus(), k.cut ? 8 : 0);
    if (k.cut) {
      // What is left runs back from the plane.
      EXPECT_NEAR(forms.out[0].points[0].x, 4.0, 1e-12);
      EXPECT_LT((forms.out[0].normal + along).length(), 1e-12);
    } else {
      EXPECT_LT((forms.out[0].normal - up).length(), 1e-12);
    }
  }
}

// With analytic clipping an elliptical arc is cut as a curve when it is open, or closed with
// its end at its start (a chord of no length adds nothing); any other closed arc is an area
// clipped by its tessellation.
TEST(OrthoClipperExInterface, ClosedEllipticalArcsWithoutAChordAreCutAsCurves) {
  struct Arcs : kvgi_pipeline_test::Sink {
    void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d*, int32_t arcType,
                      const KvGeVector3d*) override {
      types.push_back(arcType);
      sweeps.push_back(arc.endAng() - arc.startAng());
    }
    std::vector<int32_t> types;
    std::vector<double> sweeps;
  };
  struct Case {
    const char* what;
    int32_t arcType;
    double start, end;
    bool analytic;
  };
  const Case cases[] = {
      {"open ellipse", 0, 0, 2 * M_PI, true},
      {"closed ellipse, type 2", 2, 0, 2 * M_PI, true},
      {"half ellipse, type 2", 2, M_PI / 2, 3 * M_PI / 2, false},
      {"closed ellipse, type 1", 1, 0, 2 * M_PI, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    InterfaceNode node;
    Arcs arcs;
    node.clipper->outputSide().attachDestination(arcs);
    KvGiClipPlaneDesc d;
    d.point = KvGePoint3d(4, 0, 0);
    d.normal = KvGeVector3d(-1, 0, 0);  // keeps x <= 4
    node.clipper->pushPlanesStage({d}, nullptr, 0);
    node.clipper->setAnalyticClipping(true);
    // Centred on the plane, its major axis along it: the half towards -x is kept.
    const KvGeEllipArc3d arc(KvGePoint3d(4, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(1, 0, 0),
                             3, 1, k.start, k.end);
    node.route()->ellipArcProc(arc, nullptr, k.arcType, nullptr);
    EXPECT_EQ(node.clipper->clipStatus(), 8);
    if (!k.analytic) {
      EXPECT_TRUE(arcs.types.empty());
      EXPECT_FALSE(arcs.out.empty());
      continue;
    }
    ASSERT_EQ(arcs.types.size(), 1u);
    EXPECT_EQ(arcs.types[0], 0);
    EXPECT_NEAR(arcs.sweeps[0], M_PI, 1e-9);
    EXPECT_TRUE(arcs.out.empty());
  }
}

// A stage of planes reports its limits as a polygon stage does: a boundary of planes with both
// limits reads them back, a stage of plain planes none.
TEST(OrthoClipperExInterface, PlaneStagesReportTheLimitsTheyWereGiven) {
  InterfaceNode node;
  KvGiClipBoundary boundary;
  boundary.points.pushBack(KvGePoint2d(1, 1));
  boundary.clipBack = true;
  boundary.backClipZ = -1.5;
  boundary.clipFront = true;
  boundary.frontClipZ = 2.25;
  KvGiPlanesClipBoundary planes;
  planes.planePoints.pushBack(KvGePoint3d(4, 0, 0));
  planes.planeNormals.pushBack(KvGeVector3d(-1, 0, 0));
  node.clipper->pushClipBoundary(boundary, &planes, nullptr);
  std::vector<int32_t> counts;
  std::vector<KvGePoint2d> points;
  KvGiClipZLimits limits;
  node.clipper->extendedBoundary(counts, points, limits);
  EXPECT_TRUE(counts.empty());
  EXPECT_TRUE(limits.clipLower);
  EXPECT_EQ(limits.lower, -1.5);
  EXPECT_TRUE(limits.clipUpper);
  EXPECT_EQ(limits.upper, 2.25);

  InterfaceNode plain;
  KvGiClipPlaneDesc d;
  d.point = KvGePoint3d(0, 0, 3);
  d.normal = KvGeVector3d(0, 0, -1);
  plain.clipper->pushPlanesStage({d}, nullptr, 0);
  limits = KvGiClipZLimits{true, 9, true, 9};
  plain.clipper->extendedBoundary(counts, points, limits);
  EXPECT_FALSE(limits.clipLower || limits.clipUpper);
  EXPECT_EQ(limits.lower, 0.0);
  EXPECT_EQ(limits.upper, 0.0);
}

// A stage that gives the clip space no shape (no planes, or only planes it cannot make) leaves
// the node out of the chain, as no stage at all would.
TEST(OrthoClipperExInterface, StageWithoutShapesLeavesTheNodeOutOfTheChain) {
  InterfaceNode node;
  node.clipper->pushPlanesStage({}, nullptr, 0);
  EXPECT_EQ(node.clipper->numClipStages(), 1);
  EXPECT_EQ(node.route(), node.direct());
  KvGiClipPlaneDesc broken;
  broken.point = KvGePoint3d(0, 0, 0);
  broken.normal = KvGeVector3d(0, 0, 0);
  node.clipper->pushPlanesStage({broken}, nullptr, 0);
  EXPECT_EQ(node.route(), node.direct());
  node.pushL();
  EXPECT_EQ(node.route(), node.self());
  node.clipper->popClipStage();
  EXPECT_EQ(node.route(), node.direct());
}

// A polygon stage may carry stage flags and planes of its own: one stage clipped by its
// polygon and its planes together, popped as one; pushed disabled it takes no part until it is
// enabled; inverted it keeps the outside of its polygon.
TEST(OrthoClipperExInterface, PolygonStagesCarryTheirFlagsAndPlanes) {
  const std::vector<std::vector<KvGePoint2d>> square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  KvGiClipPlaneDesc d;
  d.point = KvGePoint3d(4, 0, 0);
  d.normal = KvGeVector3d(-1, 0, 0);  // keeps x <= 4
  const KvGePoint3d line[] = {{-5, 5, 0}, {15, 5, 0}};
  struct Case {
    const char* what;
    uint32_t flags;
    std::vector<std::pair<double, double>> kept;  // x ranges of what is left of the line
  };
  const Case cases[] = {
      {"plain", 0, {{0, 4}}},
      {"inverted", KvGiOrthoClipperExImpl::kStageInverted, {{-5, 0}}},
      {"disabled", KvGiOrthoClipperExImpl::kStageDisabled, {{-5, 15}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    InterfaceNode node;
    node.clipper->pushPolygonStage(square, {}, KvGiOrthoClipperExImpl::kLoopsOuter, k.flags,
                                   nullptr, {d});
    ASSERT_EQ(node.clipper->numClipStages(), 1);
    int32_t planes = 0, loops = 0;
    bool inverted = false;
    node.clipper->clipStageInfo(0, &planes, &loops, &inverted);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(inverted, (k.flags & KvGiOrthoClipperExImpl::kStageInverted) != 0);
    EXPECT_EQ(node.clipper->isStageEnabled(0),
              (k.flags & KvGiOrthoClipperExImpl::kStageDisabled) == 0);
    node.route()->polylineProc(2, line, nullptr, nullptr, -1);
    ASSERT_EQ(node.sink.out.size(), k.kept.size());
    for (size_t i = 0; i < k.kept.size(); ++i) {
      ASSERT_EQ(node.sink.out[i].points.size(), 2u);
      EXPECT_NEAR(node.sink.out[i].points[0].x, k.kept[i].first, 1e-9);
      EXPECT_NEAR(node.sink.out[i].points[1].x, k.kept[i].second, 1e-9);
    }
    EXPECT_TRUE(node.clipper->popClipStage());
    EXPECT_TRUE(node.clipper->isEmpty());
    EXPECT_EQ(node.route(), node.direct());
  }
}

// The general push takes loops in space on the plane of the boundary normal, or of the loops'
// own normal when none is given: a rectangle upright in the plane x = 0, swept along x, keeps
// of a line along y what lies over the rectangle.
TEST(OrthoClipperExInterface, GeneralPushTakesLoopsInSpace) {
  const std::vector<std::vector<KvGePoint3d>> upright = {
      {{0, 0, 0}, {0, 10, 0}, {0, 10, 6}, {0, 0, 6}}};
  const KvGeVector3d alongX(1, 0, 0);
  const KvGePoint3d across[] = {{3, -5, 5}, {3, 15, 5}};
  const KvGePoint3d above[] = {{3, -5, 8}, {3, 15, 8}};
  for (const KvGeVector3d* normal : {&alongX, static_cast<const KvGeVector3d*>(nullptr)}) {
    SCOPED_TRACE(normal ? "with a normal" : "without a normal");
    InterfaceNode node;
    node.clipper->pushClipStage(upright, {}, normal, 0, KvGiOrthoClipperExImpl::kLoopsOuter,
                                nullptr, {});
    ASSERT_EQ(node.clipper->numClipStages(), 1);
    node.route()->polylineProc(2, across, nullptr, nullptr, -1);
    ASSERT_EQ(node.sink.out.size(), 1u);
    ASSERT_EQ(node.sink.out[0].points.size(), 2u);
    EXPECT_NEAR(node.sink.out[0].points[0].y, 0.0, 1e-9);
    EXPECT_NEAR(node.sink.out[0].points[1].y, 10.0, 1e-9);
    EXPECT_NEAR(node.sink.out[0].points[0].z, 5.0, 1e-9);
    node.route()->polylineProc(2, above, nullptr, nullptr, -1);
    EXPECT_EQ(node.sink.out.size(), 1u);
  }
}

}  // namespace kvgiorthoclipperexinterfacetest
