// The selector and the rectangle-intersection detector in front of it: a drawable is reported
// once whatever reaches the selector; the detector's segment table, the segments it settles
// itself and those it leaves to its prism intersector, filled polygons and faces with holes,
// polygons seen edge-on, the bypass of a point rectangle, and no more tests once the drawable is
// decided.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawableDesc.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"
#include "KvGiRectIntersDetectorImpl.h"
#include "KvGiSelectionReactor.h"
#include "KvGiSelectorImpl.h"

namespace kvgiselectionnodestest {

using P2 = KvGePoint2d;
using P3 = KvGePoint3d;
using kvgi_pipeline_test::Sink;

class CountingReactor : public KvGiSelectionReactor {
 public:
  bool selected(const KvGiDrawableDesc& desc) override {
    reported.push_back(&desc);
    return true;
  }
  std::vector<const KvGiDrawableDesc*> reported;
};

// The detector in front of a recording sink: a hit is an empty polyline there, and what the
// prism intersector lets through arrives as the pieces it cut.
class DetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    context_.desc = &desc_;
    detector_ = KvRxObjectImpl<KvGiRectIntersDetectorImpl>::createObject();
    detector_->setDrawContext(&context_);
    detector_->outputSide().attachDestination(sink_);
    detector_->inputSide().attachSource(entry_);
    detector_->setRectangle(KvArray<P2>{{10, 10}, {0, 0}}, false, 0, false, 0);
  }
  void TearDown() override {
    if (!detector_) return;
    detector_->inputSide().detachSource(entry_);
    detector_->setDrawContext(nullptr);
  }
  KvGiConveyorGeometry& in() { return entry_.destination(); }
  int hits() const {
    return int(std::count_if(sink_.out.begin(), sink_.out.end(), [](const auto& p) {
      return p.kind == "polyline" && p.points.empty();
    }));
  }
  int pieces() const { return int(sink_.out.size()) - hits(); }
  void polyline(std::vector<P3> points) {
    in().polylineProc(int32_t(points.size()), points.data(), nullptr, nullptr, 0);
  }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  KvGiDrawableDesc desc_;
  Sink sink_;
  KvGiConveyorEntryPoint entry_;
  KvSmartPtr<KvGiRectIntersDetectorImpl> detector_;
};

// The verdicts of every pair of end codes, counted by an independent reading of the rule: a
// shared outside side misses, an inside end or a straight crossing of one axis hits.
TEST_F(DetectorTest, TheSegmentTableHoldsEveryPairOfEndCodes) {
  const std::array<uint8_t, 729>& table = detector_->segmentTable();
  int counts[3] = {0, 0, 0};
  for (uint8_t verdict : table) {
    ASSERT_LE(verdict, 2);
    ++counts[verdict];
  }
  EXPECT_EQ(counts[0], 386);
  EXPECT_EQ(counts[2], 59);
  EXPECT_EQ(counts[1], 284);
  // Spot checks through real points: both ends left; one inside; across in x with y and z in;
  // across a corner (x and y both change sides).
  using V = KvGiRectIntersDetectorImpl;
  EXPECT_EQ(detector_->segmentVerdict(P3(-5, 2, 0), P3(-1, 8, 0)), V::kMisses);
  EXPECT_EQ(detector_->segmentVerdict(P3(5, 5, 0), P3(50, 50, 0)), V::kHits);
  EXPECT_EQ(detector_->segmentVerdict(P3(-5, 5, 0), P3(15, 5, 0)), V::kHits);
  EXPECT_EQ(detector_->segmentVerdict(P3(-5, 5, 0), P3(5, 15, 0)), V::kUndecided);
  // A point on the rectangle's edge is inside: the comparisons are strict.
  EXPECT_EQ(detector_->segmentVerdict(P3(10, 10, 0), P3(20, 20, 0)), V::kHits);
}

TEST_F(DetectorTest, SegmentsAreSettledByTheirEndsOrByThePrismIntersector) {
  struct Case {
    const char* name;
    std::vector<P3> points;
    int hits, pieces;
  };
  const std::vector<Case> cases = {
      {"one end inside", {{5, 5, 0}, {50, 50, 0}}, 1, 0},
      {"wholly left", {{-5, 2, 0}, {-1, 8, 0}}, 0, 0},
      {"straight across with y inside", {{-5, 5, 0}, {15, 5, 0}}, 1, 0},
      // Diagonal past the corner (0, 10) without touching: the prism intersector keeps nothing.
      {"past a corner", {{-5, 6, 0}, {6, 17, 0}}, 0, 0},
      // Diagonal across the corner: the prism intersector lets its inside part through.
      {"across a corner", {{-5, 4, 0}, {4, 13, 0}}, 0, 1},
      {"a point inside", {{3, 3, 0}}, 1, 0},
      {"a point outside", {{30, 3, 0}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.out.clear();
    polyline(c.points);
    EXPECT_EQ(hits(), c.hits);
    EXPECT_EQ(pieces(), c.pieces);
  }
}

TEST_F(DetectorTest, FilledAreasHitWhereTheyCoverTheRectangle) {
  // A square around the whole rectangle: none of its edges touches it.
  const std::vector<P3> around = {{-20, -20, 0}, {30, -20, 0}, {30, 30, 0}, {-20, 30, 0}};
  in().polygonProc(4, around.data(), nullptr, nullptr);
  EXPECT_EQ(hits(), 1);
  // The same outline drawn as a polyline is only its edges: no hit.
  sink_.out.clear();
  std::vector<P3> closed = around;
  closed.push_back(around[0]);
  polyline(closed);
  EXPECT_EQ(hits(), 0);

  // A filled face with a hole: the rectangle inside the hole is not covered, inside the face's
  // ring it is.
  context_.traits_.data.fillType = 1;
  const std::vector<P3> vertices = {{-20, -20, 1}, {30, -20, 1}, {30, 30, 1}, {-20, 30, 1},
                                    {-5, -5, 1},   {15, -5, 1},  {15, 15, 1}, {-5, 15, 1}};
  const std::vector<int32_t> faces = {4, 0, 1, 2, 3, -4, 7, 6, 5, 4};
  sink_.out.clear();
  in().shellProc(8, vertices.data(), int32_t(faces.size()), faces.data(), nullptr, nullptr,
                 nullptr);
  EXPECT_EQ(hits(), 0) << "the rectangle lies in the hole";
  detector_->setRectangle(std::pair<P2, P2>{{20, 20}, {25, 25}}, false, 0, false, 0);
  sink_.out.clear();
  in().shellProc(8, vertices.data(), int32_t(faces.size()), faces.data(), nullptr, nullptr,
                 nullptr);
  EXPECT_EQ(hits(), 1) << "the rectangle lies in the ring";
}

TEST_F(DetectorTest, APolygonSeenEdgeOnIsTheSegmentItProjectsTo) {
  // Upright in the plane y = 5, from x = -5 to 15: its projection crosses the rectangle.
  const std::vector<P3> wall = {{-5, 5, 0}, {15, 5, 0}, {15, 5, 8}, {-5, 5, 8}};
  in().polygonProc(4, wall.data(), nullptr, nullptr);
  EXPECT_EQ(hits(), 1);
  // The same wall at y = 20 projects beside it.
  sink_.out.clear();
  std::vector<P3> away = wall;
  for (P3& p : away)
    p.y = 20;
  in().polygonProc(4, away.data(), nullptr, nullptr);
  EXPECT_EQ(hits(), 0);
  // Under an upper z limit below the wall's foot, nothing of it is left.
  detector_->setRectangle(KvArray<P2>{{0, 0}, {10, 10}}, false, 0, true, -1);
  sink_.out.clear();
  in().polygonProc(4, wall.data(), nullptr, nullptr);
  EXPECT_EQ(hits(), 0);
}

// Seen edge-on under z limits, a wall is the segment of what lies between them, tested at a
// height the limits keep.
TEST_F(DetectorTest, AWallSeenEdgeOnIsTestedWithinTheLimits) {
  const std::vector<P3> wall = {{-5, 5, 0}, {15, 5, 0}, {15, 5, 8}, {-5, 5, 8}};
  struct Case {
    const char* name;
    bool lowOn;
    double low;
    bool highOn;
    double high;
  };
  const Case cases[] = {
      {"a lower limit", true, 3, false, 0},
      {"an upper limit", false, 0, true, 4},
      {"both", true, 2, true, 4},
  };
  for (const Case& c : cases) {
    detector_->setRectangle(KvArray<P2>{{0, 0}, {10, 10}}, c.lowOn, c.low, c.highOn, c.high);
    sink_.out.clear();
    in().polygonProc(4, wall.data(), nullptr, nullptr);
    EXPECT_EQ(hits(), 1) << c.name;
  }
}

// A filled face standing upright whose outline misses the rectangle's prism goes whole to the
// prism intersector, which lets through the part inside.
TEST_F(DetectorTest, AnUprightFaceIsLeftToThePrismIntersector) {
  detector_->setRectangle(KvArray<P2>{{0, 0}, {10, 10}}, true, 0, true, 5);
  context_.traits_.data.fillType = 1;
  const std::vector<P3> vertices = {{-5, 5, -10}, {15, 5, -10}, {15, 5, 10}, {-5, 5, 10}};
  const std::vector<int32_t> faces = {4, 0, 1, 2, 3};
  in().shellProc(4, vertices.data(), int32_t(faces.size()), faces.data(), nullptr, nullptr,
                 nullptr);
  EXPECT_EQ(hits(), 0);
  ASSERT_EQ(pieces(), 1);
  // The faces of the shell it sends name only corners within the prism.
  const kvgi_pipeline_test::Primitive& shell = sink_.out[0];
  ASSERT_EQ(shell.kind, "shell");
  ASSERT_FALSE(shell.faces.empty());
  for (size_t at = 0; at < shell.faces.size(); at += size_t(std::abs(shell.faces[at])) + 1)
    for (int32_t k = 1; k <= std::abs(shell.faces[at]); ++k) {
      const P3& p = shell.points[size_t(shell.faces[at + size_t(k)])];
      EXPECT_GE(p.x, -1e-9);
      EXPECT_LE(p.x, 10 + 1e-9);
      EXPECT_GE(p.z, -1e-9);
      EXPECT_LE(p.z, 5 + 1e-9);
    }
}

TEST_F(DetectorTest, ZLimitsCutTheRectanglesPrism) {
  detector_->setRectangle(KvArray<P2>{{0, 0}, {10, 10}}, true, 0, true, 5);
  polyline({{5, 5, 7}, {6, 6, 9}});
  EXPECT_EQ(hits(), 0) << "above the prism";
  sink_.out.clear();
  polyline({{5, 5, 2}, {6, 6, 9}});
  EXPECT_EQ(hits(), 1);
  // A tilted face crossing the prism only above z = 5 misses; lowered into it, it hits.
  const std::vector<P3> tilted = {{-20, -20, 6}, {30, -20, 6}, {30, 30, 16}, {-20, 30, 16}};
  sink_.out.clear();
  in().polygonProc(4, tilted.data(), nullptr, nullptr);
  EXPECT_EQ(hits(), 0);
  std::vector<P3> lowered = tilted;
  for (P3& p : lowered)
    p.z -= 10;
  sink_.out.clear();
  in().polygonProc(4, lowered.data(), nullptr, nullptr);
  EXPECT_EQ(hits(), 1);
  KvArray<P2> corners;
  bool lowOn = false, highOn = false;
  double low = -1, high = -1;
  detector_->rectangle(corners, lowOn, low, highOn, high);
  EXPECT_TRUE(lowOn && highOn);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 5);
}

// A bounds block goes to the prism intersector on the rectangle, which classifies it.
TEST_F(DetectorTest, BoundsBlocksAreClassifiedAgainstTheRectangle) {
  struct Case {
    P3 lo, hi;
    uint32_t expected;
  };
  const Case cases[] = {
      {{20, 20, 0}, {30, 30, 1}, 0x18},  // beside the rectangle: clipped and outside
      {{2, 2, 0}, {3, 3, 1}, 0},         // within it
      {{5, 5, 0}, {15, 6, 1}, 0x8},      // across its edge
  };
  for (const Case& c : cases) {
    KvGeBoundBlock3d block(c.lo, c.hi);
    uint32_t flags = 0;
    in().boundaryBlockProc(block, flags);
    EXPECT_EQ(flags, c.expected) << c.lo.x;
  }
}

TEST_F(DetectorTest, APointRectangleWithoutLimitsPassesEverythingOn) {
  detector_->setRectangle(KvArray<P2>{{3, 3}, {3, 3}}, false, 0, false, 0);
  EXPECT_FALSE(detector_->isActive());
  EXPECT_EQ(&entry_.destination(), &static_cast<KvGiConveyorGeometry&>(sink_));
  polyline({{-100, 0, 0}, {100, 0, 0}});
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].points.size(), 2u);
  detector_->setRectangle(KvArray<P2>{{0, 0}, {10, 10}}, false, 0, false, 0);
  EXPECT_TRUE(detector_->isActive());
  EXPECT_THROW(detector_->setRectangle(KvArray<P2>{{1, 1}}, false, 0, false, 0), KvError);
}

TEST_F(DetectorTest, FewerThanTwoCornersAreAnInvalidIndexAndLimitsOffReadBackUntouched) {
  for (const KvArray<P2>& corners : {KvArray<P2>(), KvArray<P2>{{1, 1}}}) {
    try {
      detector_->setRectangle(corners, false, 0, false, 0);
      ADD_FAILURE() << corners.length() << " corners accepted";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex) << corners.length();
    }
  }
  detector_->setRectangle(std::pair<P2, P2>{{8, 1}, {2, 6}}, false, 3, true, 9);
  KvArray<P2> corners;
  bool lowOn = true, highOn = false;
  double low = -7, high = -7;
  detector_->rectangle(corners, lowOn, low, highOn, high);
  ASSERT_EQ(corners.length(), 2);
  EXPECT_TRUE(corners[0].isEqualTo(P2(2, 1)));
  EXPECT_TRUE(corners[1].isEqualTo(P2(8, 6)));
  EXPECT_FALSE(lowOn);
  EXPECT_EQ(low, -7) << "a limit that does not apply leaves its value as it was";
  EXPECT_TRUE(highOn);
  EXPECT_EQ(high, 9);
}

// Images and metafiles are tested as the polygons their placement spans: an image's clip
// boundary (none: its pixels widened by half a pixel; two points: opposite corners) and a
// metafile's parallelogram. A covering outline hits although none of its edges touches.
TEST_F(DetectorTest, ImagesAndMetafilesAreTestedByTheOutlinesTheyArePlacedOn) {
  std::vector<uint32_t> pixels(32, 0xFFFFFFFFu);
  KvGiPixelBlockBGRA32 block{pixels.data(), 8, 4};
  const KvSmartPtr<KvGiRasterImage> image = KvGiRasterImageBGRA32Holder::create(block, 0);
  struct Case {
    const char* name;
    bool metafile;
    P3 origin;
    double step;
    std::vector<P2> boundary;
    int hits;
  };
  const std::vector<Case> cases = {
      {"image beside", false, {20, 20, 0}, 1, {}, 0},
      // Pixels -0.5 to 7.5 by -0.5 to 3.5, ten units each: (-25, -25) to (55, 15).
      {"image covering", false, {-20, -20, 0}, 10, {}, 1},
      // Its diagonal (-1, 100) to (100, -1) passes the rectangle by; the corners span it.
      {"two corners covering", false, {0, 0, 0}, 1, {{-1, 100}, {100, -1}}, 1},
      {"two corners beside", false, {0, 0, 0}, 1, {{20, 20}, {30, 30}}, 0},
      {"a triangle covering", false, {0, 0, 0}, 1, {{-50, -50}, {80, -50}, {-50, 80}}, 1},
      {"metafile covering", true, {-20, -20, 0}, 50, {}, 1},
      {"metafile beside", true, {20, 20, 0}, 50, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.out.clear();
    const KvGeVector3d u(c.step, 0, 0), v(0, c.step, 0);
    if (c.metafile)
      in().metafileProc(c.origin, u, v, nullptr, false, false);
    else
      in().rasterImageProc(c.origin, u, v, image.get(), int32_t(c.boundary.size()),
                           c.boundary.empty() ? nullptr : c.boundary.data(), false, 50, 50, 0);
    EXPECT_EQ(hits(), c.hits);
    EXPECT_EQ(pieces(), 0);
  }
}

// A thick polyline is tested as its extruded faces when the extrusion leaves the z axis or a z
// limit applies; otherwise as its plain outline.
TEST_F(DetectorTest, ExtrudedOutlinesAreTestedAsTheirFacesWhereTheExtrusionCounts) {
  struct Case {
    const char* name;
    bool zMinOn;
    std::vector<P3> points;
    KvGeVector3d extrusion;
    int hits;
  };
  const std::vector<Case> cases = {
      // Left of the rectangle, swept across it.
      {"swept sideways", false, {{-5, 2, 0}, {-1, 8, 0}}, {20, 0, 0}, 1},
      // Below the lower limit, raised into the prism.
      {"raised into the limits", true, {{5, 5, -3}, {6, 6, -3}}, {0, 0, 5}, 1},
      // Along z without limits only the outline counts: below nothing, beside nothing.
      {"upright without limits", false, {{-5, 2, 0}, {-1, 8, 0}}, {0, 0, 5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detector_->setRectangle(KvArray<P2>{{0, 0}, {10, 10}}, c.zMinOn, 0, false, 0);
    for (const bool filled : {false, true}) {
      sink_.out.clear();
      desc_.flags = 0;
      if (filled) {
        std::vector<P3> triangle = c.points;
        triangle.push_back(c.points[1] + KvGeVector3d(0.1, 0, 0));
        in().polygonProc(3, triangle.data(), nullptr, &c.extrusion);
      } else {
        in().polylineProc(int32_t(c.points.size()), c.points.data(), nullptr, &c.extrusion, 0);
      }
      EXPECT_EQ(hits() > 0 ? 1 : 0, c.hits) << (filled ? "polygon" : "polyline");
    }
  }
}

// Unbounded lines are the prism intersector's to decide: what it keeps of them arrives cut.
TEST_F(DetectorTest, ConstructionLinesAndRaysGoToThePrismIntersector) {
  in().xlineProc(P3(-5, 5, 0), P3(0, 5, 0));
  ASSERT_EQ(pieces(), 1);
  EXPECT_EQ(hits(), 0);
  ASSERT_EQ(sink_.out[0].points.size(), 2u);
  EXPECT_NEAR(std::fabs(sink_.out[0].points[1].x - sink_.out[0].points[0].x), 10.0, 1e-9);
  sink_.out.clear();
  in().rayProc2(P3(5, 20, 0), KvGeVector3d(0, 1, 0));
  EXPECT_TRUE(sink_.out.empty()) << "a ray pointing away from the rectangle";
}

// A destination that decides the drawable on the first thing it receives, as a selector does.
class DecidingSink : public Sink {
 public:
  explicit DecidingSink(const KvGiDrawableDesc& desc) : desc_(desc) {}
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    Sink::polylineProc(count, points, normal, extrusion, marker);
    desc_.flags |= KvGiDrawableDesc::kDecided;
  }

 private:
  const KvGiDrawableDesc& desc_;
};

TEST_F(DetectorTest, SegmentsOfADecidedDrawableAreNotSentOn) {
  DecidingSink deciding(desc_);
  detector_->outputSide().attachDestination(deciding);
  // Both segments cross the corner (0, 10) and are undecided by their ends: the first one's
  // piece decides the drawable, so the second is never cut.
  polyline({{-5, 4, 0}, {4, 13, 0}, {-5, 4.5, 0}});
  EXPECT_EQ(deciding.out.size(), 1u);
  ASSERT_EQ(deciding.out.empty() ? 0u : deciding.out[0].points.size(), 2u);
  // Undecided, both pieces come.
  desc_.flags = 0;
  detector_->outputSide().attachDestination(sink_);
  polyline({{-5, 4, 0}, {4, 13, 0}, {-5, 4.5, 0}});
  EXPECT_EQ(pieces(), 2);
}

// Behind the detector, a selector: every hit reports the drawable once, and the detector stops
// sending segments of a decided drawable.
TEST_F(DetectorTest, ADecidedDrawableIsReportedOnceAndTestedNoFurther) {
  const KvSmartPtr<KvGiSelectorImpl> selector = KvRxObjectImpl<KvGiSelectorImpl>::createObject();
  CountingReactor reactor;
  selector->setDrawContext(&context_);
  selector->setSelectionReactor(&reactor);
  detector_->outputSide().attachDestination(*selector);
  // Two undecided segments that both cross the corner (0, 10): the first one's piece decides.
  polyline({{-5, 4, 0}, {4, 13, 0}, {-5, 4.5, 0}});
  ASSERT_EQ(reactor.reported.size(), 1u);
  EXPECT_EQ(reactor.reported[0], &desc_);
  EXPECT_TRUE(desc_.flags & KvGiDrawableDesc::kDecided);
  // Further primitives of the decided drawable are passed over.
  polyline({{5, 5, 0}, {6, 6, 0}});
  EXPECT_EQ(reactor.reported.size(), 1u);
  // The next drawable starts undecided.
  KvGiDrawableDesc next;
  context_.desc = &next;
  polyline({{5, 5, 0}, {6, 6, 0}});
  EXPECT_EQ(reactor.reported.size(), 2u);
  detector_->outputSide().attachDestination(sink_);
  selector->setDrawContext(nullptr);
}

TEST_F(DetectorTest, TheSelectorReportsWhateverReachesIt) {
  const KvSmartPtr<KvGiSelectorImpl> selector = KvRxObjectImpl<KvGiSelectorImpl>::createObject();
  KvGiConveyorEntryPoint entry;
  selector->inputSide().attachSource(entry);
  EXPECT_EQ(&entry.destination(), &static_cast<KvGiConveyorGeometry&>(*selector));
  CountingReactor reactor;
  selector->setDrawContext(&context_);
  // Without a reactor it ignores what it receives.
  entry.destination().polylineProc(0, nullptr, nullptr, nullptr, -1);
  EXPECT_FALSE(desc_.flags & KvGiDrawableDesc::kDecided);
  selector->setSelectionReactor(&reactor);
  const P3 c(1, 1, 0);
  for (int i = 0; i < 10; ++i)
    entry.destination().circleProc(c, 2.0, KvGeVector3d(0, 0, 1), nullptr);
  entry.destination().polylineProc(0, nullptr, nullptr, nullptr, -1);
  EXPECT_EQ(reactor.reported.size(), 1u);
  // Its destination never hears of any of it.
  selector->outputSide().attachDestination(sink_);
  EXPECT_EQ(&entry.destination(), &static_cast<KvGiConveyorGeometry&>(*selector));
  entry.destination().polylineProc(0, nullptr, nullptr, nullptr, -1);
  EXPECT_TRUE(sink_.out.empty());
  selector->inputSide().detachSource(entry);
  selector->setDrawContext(nullptr);
}

// Behind the detector, the selector turns the detector's hit, an empty polyline, into the
// selection of the drawable: once, however many segments hit.
TEST_F(DetectorTest, TheSelectorBehindTheDetectorSelectsOnItsEmptyPolyline) {
  const KvSmartPtr<KvGiSelectorImpl> selector = KvRxObjectImpl<KvGiSelectorImpl>::createObject();
  CountingReactor reactor;
  selector->setDrawContext(&context_);
  selector->setSelectionReactor(&reactor);
  detector_->outputSide().attachDestination(*selector);
  // One end inside: the detector settles it itself, with its empty polyline.
  polyline({{5, 5, 0}, {20, 5, 0}});
  polyline({{-5, 5, 0}, {5, 5, 0}});
  EXPECT_EQ(reactor.reported.size(), 1u);
  EXPECT_TRUE(desc_.flags & KvGiDrawableDesc::kDecided);
  detector_->outputSide().attachDestination(sink_);
  selector->setDrawContext(nullptr);
}

TEST(SelectionNodes, TheModuleMakesBothNodesByName) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  for (KvRxClass* c : {KvGiSelector::staticClass(), KvGiRectIntersDetector::staticClass()}) {
    ASSERT_NE(c, nullptr);
    const KvRxObjectPtr made = c->newInstance();
    ASSERT_TRUE(made) << c->className().toAnsi();
    EXPECT_TRUE(made->isKindOf(c)) << c->className().toAnsi();
  }
}

}  // namespace kvgiselectionnodestest
