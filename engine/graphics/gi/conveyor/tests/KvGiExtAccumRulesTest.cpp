// The extents accumulator's rules for points, meshes with visibility, rows of dots, point sets
// with extrusions, images, empty text and the arc-segment flag of lightweight polylines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

}  // namespace
}  // namespace kvgiextaccumrulestest
