// The extents accumulator's rules for points, meshes with visibility, rows of dots, point sets
// with extrusions, images, empty text and the arc-segment flag of lightweight polylines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeExtents3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLine3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiContext.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiConveyorNodes.h"
#include "KvGiExtAccumImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiPolyline.h"
#include "KvGiRasterImage.h"
#include "KvGiTextStyle.h"
#include "KvRxObject.h"

namespace kvgiextaccumrulestest {
namespace {

// Two vertices in the plane z = 0, joined by a half circle when the bulge is 1.
class TwoVertexPolyline : public KvStaticRxObject<KvGiPolyline> {
 public:
  double bulge = 0.0;
  int32_t vertexCount() const override { return 2; }
  bool isClosedChain() const override { return false; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return 0.0; }
  bool hasVertexWidths() const override { return false; }
  bool hasLinetypeGeneration() const override { return false; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t i) const override {
    if (i == 0) return bulge != 0.0 ? kArc : kLine;
    return i == 1 ? kPoint : kEmpty;
  }
  void lineSegment3dAt(int32_t, KvGeLineSeg3d& s) const override {
    s.set(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  }
  void lineSegment2dAt(int32_t, KvGeLineSeg2d& s) const override {
    s.set(KvGePoint2d(0, 0), KvGePoint2d(2, 0));
  }
  void arcSegment3dAt(int32_t, KvGeCircArc3d& arc) const override {
    arc.set(KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(-1, 0, 0), 1.0, 0.0,
            3.141592653589793);
  }
  void arcSegment2dAt(int32_t, KvGeCircArc2d& arc) const override {
    arc.setFromBulge(KvGePoint2d(0, 0), KvGePoint2d(2, 0), bulge);
  }
  void point2dAt(int32_t i, KvGePoint2d& p) const override {
    p = i == 0 ? KvGePoint2d(0, 0) : KvGePoint2d(2, 0);
  }
  double bulgeAt(int32_t i) const override { return i == 0 ? bulge : 0.0; }
  void widthsAt(int32_t, double& s, double& e) const override { s = e = 0.0; }
};

class ExtAccumRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    acc_ = KvSmartPtr<KvGiExtAccum>::fromObject(KvGiExtAccum::staticClass()->newInstance().get());
    ASSERT_TRUE(acc_.get());
    acc_->setDrawContext(&context_);
    KvArray<double> d;
    d.resize(5, 0.0);
    acc_->setDeviationValues(d);
  }
  void expectBox(const KvGePoint3d& mn, const KvGePoint3d& mx) const {
    KvGeExtents3d e;
    ASSERT_TRUE(acc_->getExtents(e));
    EXPECT_TRUE(e.minPoint.isEqualTo(mn, KvGeTolerance{1e-9, 1e-9}))
        << e.minPoint.x << " " << e.minPoint.y << " " << e.minPoint.z;
    EXPECT_TRUE(e.maxPoint.isEqualTo(mx, KvGeTolerance{1e-9, 1e-9}))
        << e.maxPoint.x << " " << e.maxPoint.y << " " << e.maxPoint.z;
  }
  void reset() { acc_->setExtents(KvGeExtents3d()); }
  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  KvSmartPtr<KvGiExtAccum> acc_;
};

TEST_F(ExtAccumRulesTest, PointsMeshesDotsAndPointSets) {
  KvGiConveyorGeometry& g = acc_->geometry();
  const KvGePoint3d one(3, 4, 5);
  g.polylineProc(1, &one, nullptr, nullptr, -1);
  expectBox(one, one);

  // Render mode 0: only the ends of visible edges count; with all edges hidden, nothing.
  reset();
  const KvGePoint3d grid[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}};
  const uint8_t hidden[4] = {0, 0, 0, 0};
  KvGiEdgeData edges;
  edges.setVisibility(hidden);
  g.meshProc(2, 2, grid, &edges, nullptr, nullptr);
  KvGeExtents3d none;
  EXPECT_FALSE(acc_->getExtents(none));
  const uint8_t rowsOnly[4] = {1, 0, 0, 0};  // the edge (0, 0)-(0, 1) along the first row
  edges.setVisibility(rowsOnly);
  g.meshProc(2, 2, grid, &edges, nullptr, nullptr);
  expectBox({0, 0, 0}, {1, 0, 0});

  reset();
  g.rowOfDotsProc(0, KvGePoint3d(50, 50, 50), KvGeVector3d(1, 0, 0));
  EXPECT_FALSE(acc_->getExtents(none));
  g.rowOfDotsProc(4, KvGePoint3d(1, 1, 0), KvGeVector3d(2, 0, 1));
  expectBox({1, 1, 0}, {7, 1, 3});

  reset();
  const KvGePoint3d dots[2] = {{0, 0, 0}, {1, 1, 0}};
  const KvGeVector3d extrusions[2] = {{0, 0, 2}, {0, 0, -3}};
  g.polypointProc(2, dots, nullptr, nullptr, nullptr, extrusions, nullptr, 0);
  expectBox({0, 0, -3}, {1, 1, 2});
}

// An image of w by h pixels covers its whole picture: the pixel centres' half-pixel borders.
TEST_F(ExtAccumRulesTest, ImagesCoverTheirPicture) {
  const uint32_t pixels[6] = {};
  const KvGiPixelBlockBGRA32 block{pixels, 3, 2};
  const KvSmartPtr<KvGiRasterImage> image = KvGiRasterImageBGRA32::create(&block, 0);
  KvGiConveyorGeometry& g = acc_->geometry();
  g.rasterImageProc(KvGePoint3d(10, 20, 0), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 3, 0),
                    image.get(), 0, nullptr, false, 50, 50, 0);
  expectBox({10, 20, 0}, {16, 26, 0});
}

// Text that measures nothing adds nothing.
TEST_F(ExtAccumRulesTest, TextOfNoSizeAddsNothing) {
  KvGiTextStyle style;
  acc_->geometry().textProc(KvGePoint3d(1, 1, 1), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                            u"", 0, false, &style, nullptr);
  KvGeExtents3d none;
  EXPECT_FALSE(acc_->getExtents(none));
}

// A bulge sets the arc-segment flag and its half circle widens the box; a reset clears the flag.
TEST_F(ExtAccumRulesTest, ABulgeSetsTheArcFlagWhichAResetClears) {
  TwoVertexPolyline line, arc;
  arc.bulge = 1.0;
  acc_->geometry().plineProc(line, nullptr, 0, 0);
  EXPECT_FALSE(acc_->hasArcSegments());
  expectBox({0, 0, 0}, {2, 0, 0});
  reset();
  acc_->geometry().plineProc(arc, nullptr, 0, 0);
  EXPECT_TRUE(acc_->hasArcSegments());
  expectBox({0, -1, 0}, {2, 0, 0});
  reset();
  EXPECT_FALSE(acc_->hasArcSegments());
}

// Outside render mode 0 a mesh counts the corners of its visible faces only; boundary curves
// count their samples, moved by the transform given with them.
TEST_F(ExtAccumRulesTest, MeshFacesByVisibilityAndBoundaryCurves) {
  static_cast<KvGiExtAccumImpl*>(acc_.get())->setRenderMode(2);
  const KvGePoint3d grid[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 5}, {0, 1, 0}, {1, 1, 0}, {2, 1, 5}};
  const uint8_t visible[2] = {1, 0};
  KvGiFaceData faces;
  faces.visibility = visible;
  KvGiConveyorGeometry& g = acc_->geometry();
  g.meshProc(2, 3, grid, nullptr, &faces, nullptr);
  expectBox({0, 0, 0}, {1, 1, 0});

  reset();
  KvGeLineSeg2d segment(KvGePoint2d(0, 0), KvGePoint2d(3, 1));
  KvArray<KvGeCurve2d*> curves;
  curves.pushBack(&segment);
  const KvGeMatrix3d moved = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 2));
  g.edgeProc(curves, &moved);
  expectBox({10, 0, 2}, {13, 1, 2});
}

// Curves by three points, elliptical arcs with their ends and centres, polygons, extents boxes,
// shapes and image boundaries, each against its box computed by hand.
TEST_F(ExtAccumRulesTest, EachPrimitiveAddsItsOwnBox) {
  struct Shaped : KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
    void shapeExtentsBox(const KvGiTextStyle&, int32_t, KvGePoint3d& mn, KvGePoint3d& mx) override {
      mn = KvGePoint3d(-1, 0, 0);
      mx = KvGePoint3d(2, 3, 0);
    }
  } shaped;
  context_.drawContext_ = &shaped;
  const uint32_t pixels[6] = {};
  const KvGiPixelBlockBGRA32 block{pixels, 3, 2};
  const KvSmartPtr<KvGiRasterImage> image = KvGiRasterImageBGRA32::create(&block, 0);
  const KvGePoint2d corners[2] = {{0, 0}, {1, 1}};
  const KvGePoint2d triangle[3] = {{0, 0}, {2, 0}, {0, 1}};
  const KvGePoint3d square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
  const KvGePoint3d ends[2] = {{5, 0, 0}, {-7, 0, 0}};
  const KvGePoint3d box[2] = {{1, 2, 3}, {-1, -2, -3}};
  const KvGeVector3d up(0, 0, 2);
  const KvGeEllipArc3d quarter(KvGePoint3d(1, 1, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                               3.0, 1.0, 0.0, std::acos(-1.0) / 2);
  const double h = std::sqrt(0.5), c30 = std::sqrt(0.75);
  const struct {
    const char* what;
    std::function<void(KvGiConveyorGeometry&)> draw;
    bool counts;
    KvGePoint3d mn, mx;
  } cases[] = {
      {"circle by three points",
       [&](auto& g) { g.circle3ptProc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, nullptr); }, true,
       {-1, -1, 0}, {1, 1, 0}},
      {"three points in a line give their own box",
       [&](auto& g) { g.circle3ptProc({0, 0, 0}, {1, 1, 0}, {3, 3, 0}, nullptr); }, true,
       {0, 0, 0}, {3, 3, 0}},
      {"arc by three points",
       [&](auto& g) { g.circArc3ptProc({1, 0, 0}, {h, h, 0}, {0, 1, 0}, 0, nullptr); }, true,
       {0, 0, 0}, {1, 1, 0}},
      {"sector by three points takes its centre",
       [&](auto& g) { g.circArc3ptProc({c30, 0.5, 0}, {h, h, 0}, {0.5, c30, 0}, 1, nullptr); },
       true, {0, 0, 0}, {c30, c30, 0}},
      {"arc by three points without its centre",
       [&](auto& g) { g.circArc3ptProc({c30, 0.5, 0}, {h, h, 0}, {0.5, c30, 0}, 0, nullptr); },
       true, {0.5, 0.5, 0}, {c30, c30, 0}},
      {"arc by three points in a line",
       [&](auto& g) { g.circArc3ptProc({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1, &up); }, true,
       {0, 0, 0}, {2, 0, 2}},
      {"elliptical arc", [&](auto& g) { g.ellipArcProc(quarter, nullptr, 0, nullptr); }, true,
       {1, 1, 0}, {4, 2, 0}},
      {"elliptical sector takes its centre and ends",
       [&](auto& g) { g.ellipArcProc(quarter, ends, 1, &up); }, true, {-7, 0, 0}, {5, 2, 2}},
      {"polygon extruded", [&](auto& g) { g.polygonProc(4, square, nullptr, &up); }, true,
       {0, 0, 0}, {2, 1, 2}},
      {"polygon of no points", [&](auto& g) { g.polygonProc(0, square, nullptr, &up); }, false,
       {}, {}},
      {"extents box, whatever its flag", [&](auto& g) { g.extentsProc(box, false); }, true,
       {-1, -2, -3}, {1, 2, 3}},
      {"shape in its frame",
       [&](auto& g) { g.shapeProc({10, 0, 0}, {2, 0, 0}, {0, 1, 0}, 7, nullptr, nullptr); }, false,
       {}, {}},
      {"image inside two corners, a turned rectangle",
       [&](auto& g) { g.rasterImageProc({0, 0, 0}, {1, 1, 0}, {-1, 1, 0}, image.get(), 2, corners,
                                        false, 50, 50, 0); },
       true, {-1, 1, 0}, {1, 3, 0}},
      {"image inside a triangle",
       [&](auto& g) { g.rasterImageProc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, image.get(), 3, triangle,
                                        false, 50, 50, 0); },
       true, {0.5, 0.5, 0}, {2.5, 1.5, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    c.draw(acc_->geometry());
    KvGeExtents3d e;
    ASSERT_EQ(acc_->getExtents(e), c.counts);
    if (c.counts) expectBox(c.mn, c.mx);
  }

  // Curves without a rule of their own come back tessellated.
  const double knots[] = {0, 0, 1, 1};
  const KvGePoint3d control[2] = {{0, 0, 0}, {3, 4, -1}};
  const KvGeNurbCurve3d line(1, 4, knots, 2, control, nullptr);
  reset();
  acc_->geometry().nurbsProc(line);
  expectBox({0, 0, -1}, {3, 4, 0});

  KvGiTextStyle style;
  reset();
  acc_->geometry().shapeProc({10, 0, 0}, {2, 0, 0}, {0, 1, 0}, 7, &style, &up);
  expectBox({8, 0, 0}, {14, 3, 2});
}

// The text's box is asked with flags 0x40, plus 4 for raw text; a box handed with the text is
// used as it stands, without asking the font.
TEST_F(ExtAccumRulesTest, TextBoxesAreAskedWithTheirFlagsOrTakenAsGiven) {
  struct Measured : KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
    void textBox(const KvGiTextStyle&, const KvChar*, int32_t, uint32_t flags, KvGePoint3d& mn,
                 KvGePoint3d& mx, KvGePoint3d*) override {
      asked.push_back(flags);
      mn = KvGePoint3d(0, 0, 0);
      mx = KvGePoint3d(4, 1, 0);
    }
    std::vector<uint32_t> asked;
  } measured;
  context_.drawContext_ = &measured;
  KvGiTextStyle style;
  KvGiConveyorGeometry& g = acc_->geometry();
  g.textProc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, u"ABCD", 4, false, &style, nullptr);
  g.textProc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, u"ABCD", 4, true, &style, nullptr);
  EXPECT_EQ(measured.asked, (std::vector<uint32_t>{0x40u, 0x44u}));
  expectBox({0, 0, 0}, {4, 1, 0});

  reset();
  const KvGePoint3d given[2] = {{0, 0, 0}, {2, 3, 0}};
  g.textProc2({1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, u"AB", 2, false, &style, nullptr, given);
  EXPECT_EQ(measured.asked.size(), 2u) << "no font query";
  expectBox({-2, 1, 0}, {1, 3, 0});
  const KvGePoint3d invalid[2] = {{1, 1, 1}, {0, 0, 0}};
  g.textProc2({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, u"AB", 2, false, &style, nullptr, invalid);
  EXPECT_EQ(measured.asked.size(), 3u) << "an invalid box is measured again";
}

// Boxes set and added: an invalid box resets, a union never shrinks a valid box, and a failed
// read leaves the caller's box alone. The output side is remembered but fed nothing, and the
// simplifier sees the context without the two marker bits.
TEST_F(ExtAccumRulesTest, BoxesSetAndAddedAndTheContextTheSimplifierSees) {
  KvGeExtents3d mine(KvGePoint3d(7, 7, 7), KvGePoint3d(8, 8, 8));
  EXPECT_FALSE(acc_->getExtents(mine));
  EXPECT_TRUE(mine.minPoint.isEqualTo(KvGePoint3d(7, 7, 7)));
  acc_->addExtents(KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1)));
  acc_->addExtents(KvGeExtents3d());
  expectBox({0, 0, 0}, {1, 1, 1});
  acc_->addExtents(KvGeExtents3d(KvGePoint3d(-1, 0, 0), KvGePoint3d(0, 2, 0)));
  expectBox({-1, 0, 0}, {1, 2, 1});
  acc_->setExtents(KvGeExtents3d(KvGePoint3d(5, 5, 5), KvGePoint3d(6, 6, 6)));
  expectBox({5, 5, 5}, {6, 6, 6});

  kvgi_pipeline_test::Sink sink;
  acc_->outputSide().attachDestination(sink);
  EXPECT_EQ(&acc_->outputSide().destination(), &sink);
  KvGiConveyorEntryPoint entry;
  acc_->inputSide().attachSource(entry);
  EXPECT_EQ(&entry.destination(), &acc_->geometry());
  const KvGePoint3d two[2] = {{0, 0, 0}, {1, 0, 0}};
  entry.destination().polylineProc(2, two, nullptr, nullptr, -1);
  EXPECT_TRUE(sink.out.empty());

  context_.flags = 0x1ff;
  auto& impl = *static_cast<KvGiExtAccumImpl*>(acc_.get());
  ASSERT_TRUE(impl.drawContext());
  EXPECT_EQ(impl.drawContext()->drawContextFlags(), 0x0bfu);
  EXPECT_EQ(impl.drawContext()->scaleFactor(), 1.0);
}

// A lightweight polyline: closed chains take their closing segment, thickness extrudes along
// the normal, a transform moves both the points and the extrusion.
class SquarePolyline : public KvStaticRxObject<KvGiPolyline> {
 public:
  bool closed = false;
  double height = 0.0, width = 0.0;
  int32_t vertexCount() const override { return 3; }
  bool isClosedChain() const override { return closed; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return height; }
  double constantWidth() const override { return width; }
  bool hasVertexWidths() const override { return false; }
  bool hasLinetypeGeneration() const override { return false; }
  double elevation() const override { return 1.0; }
  SegmentType segmentType(int32_t i) const override {
    return i < 2 || (closed && i == 2) ? kLine : kEmpty;
  }
  void lineSegment3dAt(int32_t i, KvGeLineSeg3d& s) const override {
    s.set(at3(i), at3((i + 1) % 3));
  }
  void lineSegment2dAt(int32_t i, KvGeLineSeg2d& s) const override { s.set(at(i), at((i + 1) % 3)); }
  void arcSegment3dAt(int32_t, KvGeCircArc3d&) const override {}
  void arcSegment2dAt(int32_t, KvGeCircArc2d&) const override {}
  void point2dAt(int32_t i, KvGePoint2d& p) const override { p = at(i); }
  double bulgeAt(int32_t) const override { return 0.0; }
  void widthsAt(int32_t, double& s, double& e) const override { s = e = width; }

 private:
  // (0, 0), (4, 0), (4, -3), and back to (0, 0) when closed.
  static KvGePoint2d at(int32_t i) {
    return i == 0 ? KvGePoint2d(0, 0) : i == 1 ? KvGePoint2d(4, 0) : KvGePoint2d(4, -3);
  }
  static KvGePoint3d at3(int32_t i) { return KvGePoint3d(at(i).x, at(i).y, 1.0); }
};

TEST_F(ExtAccumRulesTest, PolylinesTakeTheirSegmentsThicknessAndTransform) {
  SquarePolyline p;
  KvGiConveyorGeometry& g = acc_->geometry();
  g.plineProc(p, nullptr, 1, 2);
  expectBox({4, -3, 1}, {4, 0, 1});
  reset();
  g.plineProc(p, nullptr, 2, 0);
  KvGeExtents3d none;
  EXPECT_FALSE(acc_->getExtents(none)) << "an open chain has no segment 2";
  p.closed = true;
  g.plineProc(p, nullptr, 2, 0);
  expectBox({0, -3, 1}, {4, 0, 1});
  p.closed = false;
  reset();
  p.height = 2.0;
  g.plineProc(p, nullptr, 0, 0);
  expectBox({0, -3, 1}, {4, 0, 3});
  reset();
  const KvGeMatrix3d moved = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)) *
                             KvGeMatrix3d::uniformScaleMatrix(2.0);
  g.plineProc(p, &moved, 0, 0);
  expectBox({10, -6, 2}, {18, 0, 6});

  // Width 2 on the first segment alone: its outline reaches 1 to either side.
  reset();
  p.height = 0.0;
  p.width = 2.0;
  g.plineProc(p, nullptr, 0, 1);
  expectBox({0, -1, 1}, {4, 1, 1});
}

}  // namespace
}  // namespace kvgiextaccumrulestest
