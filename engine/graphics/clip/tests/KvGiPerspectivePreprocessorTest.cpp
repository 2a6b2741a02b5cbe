// The node in front of a perspective transform: straight geometry passes as it came (polylines and
// polygons without their normal), curved and extruded geometry arrives as polylines and polygons,
// and a disabled node changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiPerspectivePreprocessorImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiPolyline.h"

namespace kvgiperspectivepreprocessortest {

using P2 = KvGePoint2d;
using P3 = KvGePoint3d;
using kvgi_pipeline_test::Primitive;

// Records, besides what the common sink records, the primitives a perspective passes whole.
class Sink : public kvgi_pipeline_test::Sink {
 public:
  void plineProc(const KvGiPolyline&, const KvGeMatrix3d*, uint32_t first, uint32_t end) override {
    Primitive p;
    p.kind = "pline";
    p.rows = int32_t(first);
    p.columns = int32_t(end);
    out.push_back(p);
  }
  void nurbsProc(const KvGeNurbCurve3d&) override { out.push_back(kind("nurbs")); }
  void xlineProc(const KvGePoint3d&, const KvGePoint3d&) override { out.push_back(kind("xline")); }
  void rayProc(const KvGePoint3d&, const KvGePoint3d&) override { out.push_back(kind("ray")); }
  void rasterImageProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                       const KvGiRasterImage* image, int32_t, const KvGePoint2d*, bool, double,
                       double, double) override {
    out.push_back(kind("image"));
    images.push_back(image);
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> k;
    for (const Primitive& p : out) k.push_back(p.kind);
    return k;
  }
  std::vector<const KvGiRasterImage*> images;

 private:
  static Primitive kind(const char* k) {
    Primitive p;
    p.kind = k;
    return p;
  }
};

// A lightweight polyline over vertex, bulge and width tables in the plane z = 0.
class Polyline : public KvStaticRxObject<KvGiPolyline> {
 public:
  std::vector<P2> v;
  std::vector<double> bulge, startWidth;
  double width = 0.0, thick = 0.0;

  int32_t vertexCount() const override { return int32_t(v.size()); }
  bool isClosedChain() const override { return false; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return thick; }
  double constantWidth() const override { return width; }
  bool hasVertexWidths() const override { return !startWidth.empty(); }
  bool hasLinetypeGeneration() const override { return false; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t i) const override {
    if (i >= vertexCount() - 1) return kPoint;
    return bulgeAt(i) != 0.0 ? kArc : kLine;
  }
  void lineSegment3dAt(int32_t i, KvGeLineSeg3d& s) const override {
    s.set(P3(v[size_t(i)].x, v[size_t(i)].y, 0), P3(v[size_t(i) + 1].x, v[size_t(i) + 1].y, 0));
  }
  void lineSegment2dAt(int32_t i, KvGeLineSeg2d& s) const override {
    s.set(v[size_t(i)], v[size_t(i) + 1]);
  }
  void arcSegment3dAt(int32_t i, KvGeCircArc3d& arc) const override {
    const KvGePoint2d a = v[size_t(i)], b = v[size_t(i) + 1];
    const double theta = 4.0 * std::atan(std::fabs(bulgeAt(i)));
    const KvGeVector2d chord = b - a;
    const double d = chord.length();
    const double r = d / (2.0 * std::sin(theta / 2.0));
    const KvGeVector2d left(-chord.y / d, chord.x / d);
    const double side = bulgeAt(i) > 0 ? 1.0 : -1.0;
    const KvGePoint2d mid(0.5 * (a.x + b.x), 0.5 * (a.y + b.y));
    const KvGePoint2d c = mid + left * (side * r * std::cos(theta / 2.0));
    const KvGePoint2d s = bulgeAt(i) > 0 ? a : b;
    arc.set(P3(c.x, c.y, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(s.x - c.x, s.y - c.y, 0), r, 0.0,
            theta);
  }
  void arcSegment2dAt(int32_t i, KvGeCircArc2d& arc) const override {
    arc.setFromBulge(v[size_t(i)], v[size_t(i) + 1], bulgeAt(i));
  }
  void point2dAt(int32_t i, KvGePoint2d& p) const override { p = v[size_t(i)]; }
  double bulgeAt(int32_t i) const override { return bulge.empty() ? 0.0 : bulge[size_t(i)]; }
  void widthsAt(int32_t i, double& s, double& e) const override {
    s = e = startWidth.empty() ? width : startWidth[size_t(i)];
  }
};

class PerspectivePreprocessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    node_ = KvRxObjectImpl<KvGiPerspectivePreprocessorImpl>::createObject();
    KvArray<double> deviations;
    deviations.resize(5, 0.01);
    node_->setDeviation(deviations);
    node_->setDrawContext(&context_);
    node_->outputSide().attachDestination(sink_);
    node_->inputSide().attachSource(entry_);
  }
  void TearDown() override {
    if (!node_) return;
    node_->inputSide().detachSource(entry_);
    node_->setDrawContext(nullptr);
  }
  KvGiConveyorGeometry& in() { return entry_.destination(); }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  Sink sink_;
  KvGiConveyorEntryPoint entry_;
  KvSmartPtr<KvGiPerspectivePreprocessorImpl> node_;
};

// Straight geometry: the same points, polylines and polygons without normal or extrusion.
TEST_F(PerspectivePreprocessorTest, StraightGeometryPassesAsItCame) {
  const P3 points[3] = {{0, 0, 0}, {4, 0, 1}, {4, 3, 2}};
  const KvGeVector3d normal(0, 0, 1);
  in().polylineProc(3, points, &normal, nullptr, 7);
  in().polygonProc(3, points, &normal, nullptr);
  const P3 grid[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  in().meshProc(2, 2, grid, nullptr, nullptr, nullptr);
  const int32_t faces[4] = {3, 0, 1, 2};
  in().shellProc(3, points, 4, faces, nullptr, nullptr, nullptr);
  in().xlineProc(points[0], points[1]);
  in().rayProc(points[0], points[1]);
  in().nurbsProc(KvGeNurbCurve3d());
  in().rasterImageProc(points[0], KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), nullptr, 0,
                       nullptr, false, 50, 50, 0);
  ASSERT_EQ(sink_.kinds(), (std::vector<std::string>{"polyline", "polygon", "mesh", "shell",
                                                     "xline", "ray", "nurbs", "image"}));
  for (int k : {0, 1, 3}) {
    SCOPED_TRACE(k);
    ASSERT_EQ(sink_.out[size_t(k)].points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sink_.out[size_t(k)].points[i], points[i]);
    EXPECT_FALSE(sink_.out[size_t(k)].hasExtrusion);
  }
  EXPECT_EQ(sink_.out[0].marker, 7);
  EXPECT_EQ(sink_.out[2].rows, 2);
}

// Curves and extruded geometry come out as polylines and polygons whose points lie on the curve.
TEST_F(PerspectivePreprocessorTest, CurvedGeometryIsTessellatedFirst) {
  in().circleProc(P3(1, 2, 0), 3, KvGeVector3d(0, 0, 1), nullptr);
  ASSERT_FALSE(sink_.out.empty());
  for (const Primitive& p : sink_.out) {
    EXPECT_TRUE(p.kind == "polyline" || p.kind == "polygon") << p.kind;
    EXPECT_FALSE(p.hasExtrusion);
    for (const P3& q : p.points) EXPECT_NEAR(q.distanceTo(P3(1, 2, 0)), 3.0, 1e-9);
  }
  EXPECT_GT(sink_.out.front().points.size(), 8u);
  sink_.out.clear();
  const P3 line[2] = {{0, 0, 0}, {5, 0, 0}};
  const KvGeVector3d up(0, 0, 2);
  in().polylineProc(2, line, nullptr, &up, 0);
  ASSERT_FALSE(sink_.out.empty());
  bool top = false;
  for (const Primitive& p : sink_.out) {
    // An extruded line becomes a band of faces, which passes on as a mesh.
    EXPECT_TRUE(p.kind == "polyline" || p.kind == "polygon" || p.kind == "mesh") << p.kind;
    EXPECT_FALSE(p.hasExtrusion);
    for (const P3& q : p.points) top = top || std::fabs(q.z - 2) < 1e-12;
  }
  EXPECT_TRUE(top) << "the extrusion is drawn as geometry";
}

// A lightweight polyline passes whole only when no segment in the drawn range bends and it has
// neither width nor thickness.
TEST_F(PerspectivePreprocessorTest, LightweightPolylinesPassWhenStraight) {
  struct Case {
    const char* what;
    std::vector<double> bulge;
    double width, thick;
    uint32_t first, end;
    bool passes;
  };
  const Case cases[] = {
      {"straight", {}, 0, 0, 0, 0, true},
      {"an arc", {0, 0.5, 0}, 0, 0, 0, 0, false},
      {"an arc outside the range", {0, 0.5, 0}, 0, 0, 0, 1, true},
      {"an arc inside the range", {0, 0.5, 0}, 0, 0, 1, 2, false},
      {"wide", {}, 0.2, 0, 0, 0, false},
      {"thick", {}, 0, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_.out.clear();
    Polyline pline;
    pline.v = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    pline.bulge = c.bulge;
    pline.width = c.width;
    pline.thick = c.thick;
    in().plineProc(pline, nullptr, c.first, c.end);
    ASSERT_FALSE(sink_.out.empty());
    const bool passed = sink_.out.size() == 1 && sink_.out[0].kind == "pline";
    EXPECT_EQ(passed, c.passes);
    if (passed) {
      EXPECT_EQ(sink_.out[0].rows, int32_t(c.first));
      EXPECT_EQ(sink_.out[0].columns, int32_t(c.end));
    } else {
      for (const Primitive& p : sink_.out) EXPECT_NE(p.kind, "pline");
    }
  }
}

// Disabled, the node is transparent: a circle reaches the destination as a circle, and enabling
// it again re-routes the source through the tessellation.
TEST_F(PerspectivePreprocessorTest, DisabledTheNodeChangesNothing) {
  EXPECT_TRUE(node_->isEnabled());
  node_->enable(false);
  EXPECT_FALSE(node_->isEnabled());
  const P3 line[2] = {{0, 0, 0}, {5, 0, 0}};
  const KvGeVector3d up(0, 0, 2), normal(0, 0, 1);
  in().circleProc(P3(1, 2, 0), 3, normal, nullptr);
  in().polylineProc(2, line, &normal, &up, 0);
  ASSERT_EQ(sink_.kinds(), (std::vector<std::string>{"circle", "polyline"}));
  EXPECT_TRUE(sink_.out[1].hasExtrusion);
  node_->enable(true);
  sink_.out.clear();
  in().circleProc(P3(1, 2, 0), 3, normal, nullptr);
  ASSERT_FALSE(sink_.out.empty());
  EXPECT_NE(sink_.out[0].kind, "circle");
  // The class factory builds the node under its registered name.
  const KvRxObjectPtr made = KvGiPerspectivePreprocessor::staticClass()->newInstance();
  EXPECT_NE(dynamic_cast<KvGiPerspectivePreprocessorImpl*>(made.get()), nullptr);
}

}  // namespace kvgiperspectivepreprocessortest
