// The perspective preprocessor: straight geometry passes as it is, curves and extruded geometry
// come out tessellated, images come out wrapped with the shared context, and a disabled node
// changes nothing at all.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvGeNurbCurve3d.h"
#include "KvGiPerspectivePreprocessorImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRPlPlineProc.h"
#include "KvGiRasterImage.h"

namespace kvgiperspectivepreprocessortest {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;

// The common sink, and the primitives it does not record.
class Sink : public kvgi_pipeline_test::Sink {
 public:
  void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d*, uint32_t, uint32_t) override {
    kvgi_pipeline_test::Primitive p;
    p.kind = "pline";
    p.rows = polyline.vertexCount();
    out.push_back(p);
  }
  void nurbsProc(const KvGeNurbCurve3d& curve) override {
    kvgi_pipeline_test::Primitive p;
    p.kind = "nurbs";
    p.rows = curve.numControlPoints();
    out.push_back(p);
  }
  void rasterImageProc(const P3& origin, const V3&, const V3&, const KvGiRasterImage* image,
                       int32_t, const KvGePoint2d*, bool, double, double, double) override {
    kvgi_pipeline_test::Primitive p;
    p.kind = "image";
    p.points = {origin};
    out.push_back(p);
    // Kept past the call, as a device that draws later would.
    images.push_back(KvSmartPtr<KvGiRasterImage>(const_cast<KvGiRasterImage*>(image)));
  }
  std::vector<KvSmartPtr<KvGiRasterImage>> images;
};

class PerspectivePreprocessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    made_ = KvGiPerspectivePreprocessor::staticClass()->newInstance();
    node_ = dynamic_cast<KvGiPerspectivePreprocessorImpl*>(made_.get());
    ASSERT_NE(node_, nullptr);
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
  std::vector<std::string> kinds() const {
    std::vector<std::string> k;
    for (const auto& p : sink_.out) k.push_back(p.kind);
    return k;
  }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  Sink sink_;
  KvGiConveyorEntryPoint entry_;
  KvRxObjectPtr made_;
  KvGiPerspectivePreprocessorImpl* node_ = nullptr;
};

KvGiRPlPlineProc straightPolyline() {
  KvGiRPlPlineProc p;
  p.entries.resize(3);
  p.entries[0].start = {0, 0}, p.entries[0].end = {4, 0};
  p.entries[1].start = {4, 0}, p.entries[1].end = {4, 3};
  p.entries[2].start = {4, 3}, p.entries[2].end = {0, 0};
  p.entries[2].type = KvGiPolyline::kPoint;
  return p;
}

TEST_F(PerspectivePreprocessorTest, StraightGeometryPassesAsItIs) {
  EXPECT_TRUE(node_->isEnabled());
  const P3 line[] = {{0, 0, 0}, {5, 1, 2}, {3, 3, 3}};
  const V3 up(0, 0, 1);
  in().polylineProc(3, line, &up, nullptr, 17);
  in().polygonProc(3, line, &up, nullptr);
  const P3 grid[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
  in().meshProc(2, 2, grid, nullptr, nullptr, nullptr);
  const int32_t faces[] = {3, 0, 1, 2};
  in().shellProc(4, grid, 4, faces, nullptr, nullptr, nullptr);
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P3 controls[] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
  const KvGeNurbCurve3d curve(3, 8, knots, 4, controls, nullptr);
  in().nurbsProc(curve);
  const KvGiRPlPlineProc pline = straightPolyline();
  in().plineProc(pline, nullptr, 0, 0);

  ASSERT_EQ(kinds(), (std::vector<std::string>{"polyline", "polygon", "mesh", "shell", "nurbs",
                                                "pline"}));
  const auto& polyline = sink_.out[0];
  ASSERT_EQ(polyline.points.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(polyline.points[i], line[i]);
  EXPECT_EQ(polyline.marker, 17);
  EXPECT_EQ(sink_.out[1].points.size(), 3u);
  EXPECT_EQ(sink_.out[2].rows, 2);
  EXPECT_EQ(sink_.out[3].faces, std::vector<int32_t>(faces, faces + 4));
  EXPECT_EQ(sink_.out[4].rows, 4);
  EXPECT_EQ(sink_.out[5].rows, 3);
}

TEST_F(PerspectivePreprocessorTest, CurvesAndExtrudedGeometryComeOutTessellated) {
  const V3 up(0, 0, 1);
  struct Case {
    const char* what;
    std::function<void(KvGiConveyorGeometry&)> draw;
  };
  KvGiRPlPlineProc bulged = straightPolyline();
  bulged.entries[0].type = KvGiPolyline::kArc;
  bulged.entries[0].bulge = 0.5;
  KvGiRPlPlineProc wide = straightPolyline();
  wide.constantWidthValue = 0.5;
  KvGiRPlPlineProc thick = straightPolyline();
  thick.thicknessValue = 2.0;
  const P3 segment[] = {{0, 0, 0}, {1, 0, 0}};
  const Case cases[] = {
      {"circle", [&](KvGiConveyorGeometry& g) { g.circleProc(P3(0, 0, 0), 2, up, nullptr); }},
      {"arc",
       [&](KvGiConveyorGeometry& g) {
         g.circArcProc(P3(0, 0, 0), 2, up, V3(1, 0, 0), 2.0, 0, nullptr);
       }},
      {"bulge", [&](KvGiConveyorGeometry& g) { g.plineProc(bulged, nullptr, 0, 0); }},
      {"width", [&](KvGiConveyorGeometry& g) { g.plineProc(wide, nullptr, 0, 0); }},
      {"thickness", [&](KvGiConveyorGeometry& g) { g.plineProc(thick, nullptr, 0, 0); }},
      {"extruded line",
       [&](KvGiConveyorGeometry& g) {
         const V3 height(0, 0, 3);
         g.polylineProc(2, segment, nullptr, &height, -1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_.out.clear();
    c.draw(in());
    ASSERT_FALSE(sink_.out.empty());
    for (const auto& p : sink_.out) {
      // Straight-edged output only (an extrusion's sides are a mesh of flat quadrilaterals).
      EXPECT_TRUE(p.kind == "polyline" || p.kind == "polygon" || p.kind == "shell" ||
                  p.kind == "mesh")
          << "\"" << p.kind << "\"";
      EXPECT_FALSE(p.hasExtrusion);
    }
  }
  // A circle comes out as points on it, away from its centre.
  sink_.out.clear();
  in().circleProc(P3(1, 1, 0), 2, up, nullptr);
  size_t points = 0;
  for (const auto& p : sink_.out)
    for (const P3& q : p.points) {
      EXPECT_NEAR(std::hypot(q.x - 1, q.y - 1), 2.0, 1e-9);
      ++points;
    }
  EXPECT_GT(points, 8u);
}

TEST_F(PerspectivePreprocessorTest, ImagesComeOutWrappedWithOneSharedContext) {
  KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(32);
  image->setSize(3, 2);
  image->setPixelColor(2, 1, 0x123456);
  EXPECT_EQ(node_->imageContext(), nullptr);
  for (int i = 0; i < 2; ++i)
    in().rasterImageProc(P3(i, 0, 0), V3(1, 0, 0), V3(0, 1, 0), image.get(), 0, nullptr, false,
                         50, 50, 0);
  ASSERT_EQ(sink_.images.size(), 2u);
  ASSERT_NE(node_->imageContext(), nullptr);
  EXPECT_NE(sink_.images[0], sink_.images[1]) << "a wrapper per image";
  for (const KvSmartPtr<KvGiRasterImage>& seen : sink_.images) {
    ASSERT_NE(seen.get(), image.get());
    EXPECT_EQ(seen->referenceCount(), 1) << "the node let go of it; the sink keeps it";
    auto* wrapper = dynamic_cast<KvGiPerspectivePreprocessorImage*>(seen.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->context(), node_->imageContext());
    // It answers as the image does.
    EXPECT_EQ(seen->widthPixels(), 3u);
    EXPECT_EQ(seen->heightPixels(), 2u);
    EXPECT_EQ(seen->bitDepth(), 32);
    EXPECT_EQ(seen->pixelColor(2, 1), image->pixelColor(2, 1));
  }
  // Each wrapper holds the image; when they go, it is the caller's alone again.
  EXPECT_EQ(image->referenceCount(), 3);
  sink_.images.clear();
  EXPECT_EQ(image->referenceCount(), 1);
}

TEST_F(PerspectivePreprocessorTest, AWrappedImageLeadsToTheContextAndItsThreads) {
  KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setSize(1, 1);
  KvSmartPtr<KvGiPerspectivePreprocessorImage> wrapper =
      KvRxObjectImpl<KvGiPerspectivePreprocessorImage>::createObject();
  wrapper->assignWrapped(image.get());
  EXPECT_EQ(KvRxObjectPtr(wrapper->extensionFor(KvGiPerspectivePreprocessor::staticClass()),
                          kvAdopt)
                .get(),
            nullptr)
      << "no context, no answer";
  KvSmartPtr<KvGiPerspectivePreprocessorContext> context =
      KvRxObjectImpl<KvGiPerspectivePreprocessorContext>::createObject();
  wrapper->assignContext(context.get());
  EXPECT_EQ(context->threadCount(), 0);
  {
    KvRxObjectPtr answer(wrapper->extensionFor(KvGiPerspectivePreprocessor::staticClass()),
                         kvAdopt);
    EXPECT_EQ(answer.get(), context.get());
  }
  // No "ThreadPool" module is linked here: one thread, the caller's.
  EXPECT_EQ(context->threadCount(), 1);
  EXPECT_EQ(context->threadPool(), nullptr);
  EXPECT_EQ(context->referenceCount(), 2) << "ours and the wrapper's";
}

TEST_F(PerspectivePreprocessorTest, DisabledItChangesNothing) {
  node_->enable(false);
  EXPECT_FALSE(node_->isEnabled());
  EXPECT_EQ(&in(), static_cast<KvGiConveyorGeometry*>(&sink_)) << "sources feed the destination";
  const V3 up(0, 0, 1);
  in().circleProc(P3(0, 0, 0), 2, up, nullptr);
  const P3 line[] = {{0, 0, 0}, {1, 1, 1}};
  in().polylineProc(2, line, &up, nullptr, 4);
  ASSERT_EQ(kinds(), (std::vector<std::string>{"circle", "polyline"}));
  node_->enable(true);
  EXPECT_EQ(&in(), static_cast<KvGiConveyorGeometry*>(node_));
}

// What passes goes on in the form it came: lines and rays as they are, extents as they are,
// polylines, polygons and points without their normals (and points without extrusions when none
// were given); the transform further down maps positions only.
TEST_F(PerspectivePreprocessorTest, WhatPassesLosesOnlyItsNormals) {
  struct Seen : kvgi_pipeline_test::Sink {
    void add(const char* kind, bool normal) {
      kinds.push_back(kind);
      normals.push_back(normal);
    }
    void polylineProc(int32_t, const P3*, const V3* n, const V3*, intptr_t) override {
      add("polyline", n != nullptr);
    }
    void polygonProc(int32_t, const P3*, const V3* n, const V3*) override {
      add("polygon", n != nullptr);
    }
    void polypointProc(int32_t, const P3*, const KvCmEntityColor*, const KvCmTransparency*,
                       const V3* n, const V3*, const intptr_t*, int32_t) override {
      add("points", n != nullptr);
    }
    void xlineProc(const P3&, const P3&) override { add("xline", false); }
    void rayProc(const P3&, const P3&) override { add("ray", false); }
    void xlineProc2(const P3&, const V3&) override { add("xline2", false); }
    void rayProc2(const P3&, const V3&) override { add("ray2", false); }
    void extentsProc(const P3*, bool) override { add("extents", false); }
    std::vector<std::string> kinds;
    std::vector<bool> normals;
  } seen;
  node_->outputSide().attachDestination(seen);
  const P3 pts[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  const V3 up(0, 0, 1);
  const V3 normals[] = {up, up, up};
  in().polylineProc(3, pts, &up, nullptr, -1);
  in().polygonProc(3, pts, &up, nullptr);
  in().polypointProc(3, pts, nullptr, nullptr, normals, nullptr, nullptr, 0);
  in().xlineProc(pts[0], pts[1]);
  in().rayProc(pts[0], pts[1]);
  in().xlineProc2(pts[0], up);
  in().rayProc2(pts[0], up);
  const P3 box[] = {{0, 0, 0}, {1, 1, 1}};
  in().extentsProc(box, true);
  EXPECT_EQ(seen.kinds, (std::vector<std::string>{"polyline", "polygon", "points", "xline", "ray",
                                                   "xline2", "ray2", "extents"}));
  for (size_t i = 0; i < seen.normals.size(); ++i) EXPECT_FALSE(seen.normals[i]) << seen.kinds[i];
  node_->outputSide().attachDestination(sink_);
}

}  // namespace kvgiperspectivepreprocessortest
