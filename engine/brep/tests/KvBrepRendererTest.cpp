#include "KvBrepRendererImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AcisColors.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvCmEntityColor.h"
#include "KvBrepRenderCache.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvGiMapper.h"
#include "KvGiPipelineTestSupport.h"
#include "KvRxObject.h"
#include "wrDrawContext.h"
#include "wrRenderCacheElement.h"
#include "wrRenderDrivers.h"
#include "wrShellRecorder.h"

namespace kvbreprenderertest {

namespace {

class Filter : public wrFaceFilter {
 public:
  bool skipFace(const KvBrFace&) override { return true; }
};

// A draw that answers one deviation for kind 4 and notes where it was asked; its geometry is a
// vectorizer's, whose world-to-model matrix is the identity until a transform is pushed.
class Draw : public KvGiCommonDraw {
 public:
  explicit Draw(KvGiBaseVectorizer& v) : v_(v) {}
  int32_t regenKind() const override { return 0; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { throw KvError(eNotApplicable); }
  KvGiGeometry& anyGeometry() const override { return v_.worldGeometry(); }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t kind, const KvGePoint3d& p) const override {
    askedAt.push_back(p);
    return kind == 4 ? deviation : 99.0;
  }
  uint32_t isolineCount() const override { return isolines; }
  KvGiContext* drawContext() const override { return nullptr; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }

  double deviation = 0.0;
  uint32_t isolines = 4;
  mutable std::vector<KvGePoint3d> askedAt;

 private:
  KvGiBaseVectorizer& v_;
};

// Notes every call the renderer makes of its drivers, in order, with what it handed over. The
// isoline driver draws the diagonal of a known box, so extents can be told from what it drew; the
// shaded driver makes a cache of one element in the slot it is given when asked to.
class RecordingDrivers : public wrRenderDrivers {
 public:
  std::vector<std::string> calls;
  std::vector<wrShadedRequest> shaded;
  std::vector<wrDrawContext> shadedContexts;
  std::vector<wrIsolineRequest> isolines;
  KvGePoint3d diagonal[2] = {{-1, -2, -3}, {4, 5, 6}};
  bool drawsIsolines = true;
  bool makesCache = false;
  // Fills a cache it makes; one element of marker 5 without it.
  std::function<void(wrRenderCache&)> cacheContent;

  void renderShaded(const wrShadedRequest& request) override {
    calls.push_back("shaded");
    shaded.push_back(request);
    shadedContexts.push_back(*request.context);
    if (makesCache && request.cacheSlot && !*request.cacheSlot) {
      *request.cacheSlot = std::make_unique<wrRenderCache>();
      if (cacheContent) {
        cacheContent(**request.cacheSlot);
      } else {
        wrRenderCacheElement element;
        element.faceMarker = 5;
        (*request.cacheSlot)->append(element);
      }
    }
  }
  void drawIsolines(const KvBrBrep&, KvGiCommonDraw& draw,
                    const wrIsolineRequest& request) override {
    calls.push_back("isolines");
    isolines.push_back(request);
    if (drawsIsolines) draw.anyGeometry().emitPolyline(2, diagonal, nullptr, -1);
  }
  void drawFreeEdges(const KvBrBrep&, KvGiCommonDraw&) override { calls.push_back("free"); }
  void drawLoopEdges(const KvBrBrep&, KvGiCommonDraw&) override { calls.push_back("loops"); }
  void drawAllEdges(const KvBrBrep&, KvGiCommonDraw&) override { calls.push_back("edges"); }
};

KvGeMatrix3d translation(double x, double y, double z) {
  KvGeMatrix3d m;
  m.entry[0][3] = x;
  m.entry[1][3] = y;
  m.entry[2][3] = z;
  return m;
}

KvGeMatrix3d scaling(double s) {
  KvGeMatrix3d m;
  m.entry[0][0] = m.entry[1][1] = m.entry[2][2] = s;
  return m;
}

// A renderer on a 2 x 4 x 6 box with recording drivers, drawing into a vectorizer.
class BrepRenderer : public ::testing::Test {
 protected:
  BrepRenderer() : draw_(vectorizer_) {
    box_.buildBox(2.0, 4.0, 6.0);
    EXPECT_TRUE(runtime_.started());
    brep_.setImplementation(box_.brepFile());
    renderer_.setBrep(&brep_);
  }

  kvgi_pipeline_test::Runtime runtime_;
  ACIS::File box_;
  KvBrBrep brep_;
  RecordingDrivers drivers_;
  KvBrepRendererImpl renderer_{&drivers_};
  KvGiBaseVectorizer vectorizer_;
  KvStaticRxObject<Draw> draw_;
};

}  // namespace

TEST(KvBrepRendererTest, TheMeshResetEmptiesEveryArrayAndKeepsItsStorage) {
  KvBrepMeshOutput mesh;
  const int marker = 0;
  for (int i = 0; i < 40; ++i) {
    mesh.vertices.pushBack(KvGePoint3d(i, 0, 0));
    mesh.objects.pushBack(&marker);
    mesh.extraValues.pushBack(i * 0.5);
    mesh.values.pushBack(i);
  }
  const int32_t capacities[4] = {mesh.vertices.physicalLength(), mesh.objects.physicalLength(),
                                 mesh.extraValues.physicalLength(), mesh.values.physicalLength()};
  const void* storage[4] = {mesh.vertices.data(), mesh.objects.data(), mesh.extraValues.data(),
                            mesh.values.data()};
  mesh.reset();
  const int32_t lengths[4] = {mesh.vertices.length(), mesh.objects.length(),
                              mesh.extraValues.length(), mesh.values.length()};
  const int32_t after[4] = {mesh.vertices.physicalLength(), mesh.objects.physicalLength(),
                            mesh.extraValues.physicalLength(), mesh.values.physicalLength()};
  const void* storageAfter[4] = {mesh.vertices.data(), mesh.objects.data(),
                                 mesh.extraValues.data(), mesh.values.data()};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(lengths[k], 0) << k;
    EXPECT_GE(capacities[k], 40) << k;
    EXPECT_EQ(after[k], capacities[k]) << k;
    EXPECT_EQ(storageAfter[k], storage[k]) << k;
  }
  // The next face fills the same storage.
  mesh.values.pushBack(7);
  EXPECT_EQ(mesh.values.data(), storage[3]);
}

// The two records of the settings: the renderer's own and the one the modeller installs.
TEST(KvBrepRendererTest, TheDrawContextsStartAsTheirTablesSay) {
  const KvBrepRendererImpl renderer;
  const wrDrawContext& own = renderer.context();
  const wrDrawContext modeller = wrDrawContext::modelerDefaults();
  const struct {
    const char* field;
    double own, modeller;
  } rows[] = {
      {"countLimit", 10000, 10000},
      {"maxEdgeLength", 0.0, 100000.0},
      {"maxAngle", 15.0, 360.0},
      {"deviation", 0.0, 0.0},
      {"reservedValue", 0.0, 0.0},
      {"splineSubdivisions", 2, 0},
      {"edgeSegmentCount", 0, 0},
      {"useFacetRes", 0, 1},
      {"exactParams", 0, 0},
      {"viewDependent", 0, 1},
  };
  const double ownValues[] = {double(own.countLimit),        own.maxEdgeLength,
                              own.maxAngle,                  own.deviation,
                              own.reservedValue,             double(own.splineSubdivisions),
                              double(own.edgeSegmentCount),  double(own.useFacetRes),
                              double(own.exactParams),       double(own.viewDependent)};
  const double modellerValues[] = {
      double(modeller.countLimit),       modeller.maxEdgeLength,
      modeller.maxAngle,                 modeller.deviation,
      modeller.reservedValue,            double(modeller.splineSubdivisions),
      double(modeller.edgeSegmentCount), double(modeller.useFacetRes),
      double(modeller.exactParams),      double(modeller.viewDependent)};
  for (size_t k = 0; k < std::size(rows); ++k) {
    EXPECT_EQ(ownValues[k], rows[k].own) << rows[k].field;
    EXPECT_EQ(modellerValues[k], rows[k].modeller) << rows[k].field;
  }
  EXPECT_EQ(renderer.faceFilter(), nullptr);
  EXPECT_EQ(renderer.viewCache(), nullptr);
  EXPECT_EQ(renderer.meshCache(), nullptr);
  EXPECT_EQ(renderer.facetResolution(), 0.0);
  EXPECT_EQ(renderer.driverOption(), 0);
  EXPECT_EQ(renderer.materialSource(), nullptr);
  EXPECT_FALSE(renderer.isCacheEnabled());
  EXPECT_EQ(renderer.brep(), nullptr);
}

TEST(KvBrepRendererTest, TheFaceFilterIsStoredWithoutAReference) {
  KvBrepRendererImpl renderer;
  Filter first, second;
  renderer.setFaceFilter(&first);
  EXPECT_EQ(renderer.faceFilter(), &first);
  renderer.setFaceFilter(&second);
  EXPECT_EQ(renderer.faceFilter(), &second);
  renderer.setFaceFilter(nullptr);
  EXPECT_EQ(renderer.faceFilter(), nullptr);
}

// The first set bit in the order 0x4, 0x20, 0x10, 0x1, 0x8, 0x2 decides; the other bits of the
// word are ignored, and a word with none of them draws nothing and answers false.
TEST_F(BrepRenderer, TheModeFlagsDispatchByPrecedence) {
  const struct {
    uint32_t flags;
    bool answer;
    std::vector<std::string> calls;
    bool edgeColors;
  } rows[] = {
      {0x4, true, {"shaded", "free"}, false},
      {0x24, true, {"shaded", "free"}, false},
      {0x64, true, {"shaded", "free"}, false},
      {0x20, true, {"shaded"}, false},
      {0x60, true, {"shaded"}, true},
      {0x40, false, {}, false},
      {0x80, false, {}, false},
      {0x11, true, {"isolines"}, false},
      {0x1B, true, {"isolines"}, false},
      {0x1, true, {"isolines"}, false},
      {0xA, true, {"loops"}, false},
      {0x8, true, {"loops"}, false},
      {0x2, true, {"edges"}, false},
      {0x3A, true, {"shaded"}, false},
      {0x3E, true, {"shaded", "free"}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.flags);
    drivers_.calls.clear();
    drivers_.shaded.clear();
    EXPECT_EQ(renderer_.draw(draw_, row.flags, nullptr), row.answer);
    EXPECT_EQ(drivers_.calls, row.calls);
    if (!drivers_.shaded.empty()) {
      const wrShadedRequest& r = drivers_.shaded.front();
      EXPECT_EQ(r.edgeColors, row.edgeColors);
      EXPECT_EQ(r.brep, &brep_);
      EXPECT_EQ(r.draw, &draw_);
      EXPECT_EQ(r.renderer, &renderer_) << "the render asks this renderer for the deviation";
      EXPECT_EQ(r.cacheSlot, nullptr) << "no cache while caching is off";
    }
  }
}

// Nothing to draw is no failure.
TEST_F(BrepRenderer, NoFlagsNoBodyOrAnEmptyBodyDrawNothingAndAnswerTrue) {
  EXPECT_TRUE(renderer_.draw(draw_, 0, nullptr));
  KvBrBrep empty;
  renderer_.setBrep(&empty);
  EXPECT_TRUE(renderer_.draw(draw_, KvBrepRenderer::kEdges, nullptr));
  renderer_.setBrep(nullptr);
  EXPECT_TRUE(renderer_.draw(draw_, KvBrepRenderer::kShaded, nullptr));
  EXPECT_TRUE(drivers_.calls.empty());
}

// Given counts up to 2047 are taken, each on its own; others, or none, take the drawing's count.
// Only the drawing's own isolines set the render mode.
TEST_F(BrepRenderer, IsolineCountsComeFromTheCallerUpTo2047) {
  draw_.isolines = 7;
  const struct {
    uint32_t flags;
    std::vector<uint32_t> given;
    uint32_t first, second;
    bool explicitCounts, setsMode;
  } rows[] = {
      {0x10, {3000, 5}, 7, 5, true, false},  {0x10, {2047, 2048}, 2047, 7, true, false},
      {0x10, {0, 12}, 0, 12, true, false},   {0x10, {}, 7, 7, true, false},
      {0x1, {3, 3}, 7, 7, false, true},      {0x1, {}, 7, 7, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.flags << " " << row.given.size());
    drivers_.isolines.clear();
    ASSERT_TRUE(renderer_.draw(draw_, row.flags, row.given.empty() ? nullptr : row.given.data()));
    ASSERT_EQ(drivers_.isolines.size(), 1u);
    const wrIsolineRequest& r = drivers_.isolines.front();
    EXPECT_EQ(r.first, row.first);
    EXPECT_EQ(r.second, row.second);
    EXPECT_EQ(r.explicitCounts, row.explicitCounts);
    EXPECT_EQ(r.setsRenderMode, row.setsMode);
    if (row.setsMode) EXPECT_EQ(r.renderMode, renderer_.driverOption());
    EXPECT_FALSE(r.exactParams);
  }
  renderer_.drawContext()->viewDependent = 1;
  renderer_.drawContext()->exactParams = 1;
  ASSERT_TRUE(renderer_.draw(draw_, KvBrepRenderer::kIsolines, nullptr));
  EXPECT_TRUE(drivers_.isolines.back().exactParams);
}

// While the renderer's settings are not view-dependent, each draw starts from the record last
// installed; a change made in place is then lost. A view-dependent record is kept as changed.
// The installed record is a copy: the caller may free its own at once.
TEST_F(BrepRenderer, TheInstalledRecordIsReadAgainOnEveryDrawUnlessViewDependent) {
  auto installed = std::make_unique<wrDrawContext>();
  installed->maxAngle = 30.0;
  renderer_.setDrawContext(*installed);
  installed.reset();
  renderer_.drawContext()->maxAngle = 45.0;
  ASSERT_TRUE(renderer_.draw(draw_, KvBrepRenderer::kShaded, nullptr));
  EXPECT_EQ(drivers_.shadedContexts.back().maxAngle, 30.0);

  wrDrawContext viewDependent;
  viewDependent.viewDependent = 1;
  viewDependent.maxAngle = 20.0;
  renderer_.setDrawContext(viewDependent);
  renderer_.drawContext()->maxAngle = 50.0;
  ASSERT_TRUE(renderer_.draw(draw_, KvBrepRenderer::kShaded, nullptr));
  EXPECT_EQ(drivers_.shadedContexts.back().maxAngle, 50.0);

  KvBrepRendererImpl fresh(&drivers_);
  fresh.setBrep(&brep_);
  fresh.drawContext()->maxAngle = 60.0;
  ASSERT_TRUE(fresh.draw(draw_, KvBrepRenderer::kShaded, nullptr));
  EXPECT_EQ(drivers_.shadedContexts.back().maxAngle, 60.0) << "nothing installed: kept";
}

// With caching on the shaded render fills the view cache; transforming moves it and the mappers
// of its elements; disabling keeps it unless it is to be dropped.
TEST_F(BrepRenderer, TheViewCacheIsFilledMovedAndDropped) {
  drivers_.makesCache = true;
  renderer_.transformCache(translation(1, 2, 3));
  EXPECT_EQ(renderer_.viewCache(), nullptr) << "no cache is made by moving one";
  renderer_.enableCache();
  ASSERT_TRUE(renderer_.draw(draw_, KvBrepRenderer::kShaded, nullptr));
  ASSERT_NE(renderer_.viewCache(), nullptr);
  wrRenderCache& cache = *renderer_.viewCache();
  const KvGeMatrix3d start = translation(5, 0, 0);
  cache.matrix = start;
  const KvGeMatrix3d mapperStart = scaling(3.0);
  cache.elements.clear();
  wrRenderCacheElement mapped;
  mapped.mapper = std::make_shared<KvGiMapper>();
  mapped.mapper->transform = mapperStart;
  cache.append(mapped);
  cache.append(wrRenderCacheElement());
  // Scale then translate: the product is not commutative, so a wrong order shows.
  const KvGeMatrix3d m = translation(1, 2, 3) * scaling(2.0);
  renderer_.transformCache(m);
  EXPECT_EQ(cache.matrix, m * start);
  EXPECT_NE(cache.matrix, start * m);
  EXPECT_EQ(cache.elements.front().mapper->transform, m * mapperStart);
  EXPECT_EQ(mapped.mapper->transform, m * mapperStart) << "copies share the mapper";
  EXPECT_EQ(cache.elements.back().mapper, nullptr) << "an element without a mapper stays so";

  renderer_.disableCache(false);
  EXPECT_FALSE(renderer_.isCacheEnabled());
  EXPECT_EQ(renderer_.viewCache(), &cache);
  renderer_.disableCache(true);
  EXPECT_EQ(renderer_.viewCache(), nullptr);
}

// Silhouettes need the view cache: made when missing, dropped after when caching is off.
TEST_F(BrepRenderer, SilhouettesRenderTheViewCacheWhenItIsMissing) {
  KvGiViewportDraw& viewport = vectorizer_.viewportDraw();
  EXPECT_FALSE(renderer_.drawSilhouettes(viewport)) << "the driver made no cache";
  ASSERT_EQ(drivers_.shaded.size(), 1u);
  EXPECT_EQ(drivers_.shaded[0].draw, nullptr);
  EXPECT_NE(drivers_.shaded[0].cacheSlot, nullptr) << "rendered into the view cache";
  drivers_.makesCache = true;
  EXPECT_TRUE(renderer_.drawSilhouettes(viewport));
  EXPECT_EQ(renderer_.viewCache(), nullptr) << "caching off: the cache goes after the call";
  renderer_.enableCache();
  EXPECT_TRUE(renderer_.drawSilhouettes(viewport));
  ASSERT_NE(renderer_.viewCache(), nullptr);
  const size_t renders = drivers_.shaded.size();
  EXPECT_TRUE(renderer_.drawSilhouettes(viewport));
  EXPECT_EQ(drivers_.shaded.size(), renders) << "an existing cache is not rendered again";
}

// The mesh operations render into the mesh cache with the context they are given; without
// anything cached they answer false, the mesh record cleared.
TEST_F(BrepRenderer, TheMeshOperationsRenderWithTheirOwnContext) {
  wrDrawContext asked;
  asked.maxAngle = 5.0;
  KvBrepMeshOutput out;
  out.values.pushBack(3);
  EXPECT_FALSE(renderer_.extractFaceMesh(out, 5, asked));
  EXPECT_EQ(out.values.length(), 0);
  EXPECT_FALSE(renderer_.drawShaded(draw_, 0, asked));
  ASSERT_EQ(drivers_.shaded.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(drivers_.shadedContexts[k].maxAngle, 5.0);
    EXPECT_EQ(drivers_.shaded[k].draw, nullptr) << "rendered into the cache only";
  }
  EXPECT_EQ(drivers_.shaded[0].renderer, nullptr) << "a face mesh has no back pointer";
  EXPECT_EQ(drivers_.shaded[1].renderer, nullptr)
      << "a shaded replay works with its own context, not the renderer's deviation";
  drivers_.makesCache = true;
  wrtest::RecordingDraw recording;
  EXPECT_TRUE(renderer_.drawShaded(recording, 0, asked));
  ASSERT_NE(renderer_.meshCache(), nullptr);
  EXPECT_EQ(renderer_.viewCache(), nullptr) << "the view cache is not the mesh cache";
}

// Extents are what the body draws as isolines with the count asked, both ways, and as edges.
TEST_F(BrepRenderer, ExtentsAreTheBoxOfTheBodyDrawnAsIsolinesAndEdges) {
  KvGeExtents3d box;
  ASSERT_TRUE(renderer_.extents(box, 6));
  EXPECT_EQ(box.minPoint, KvGePoint3d(-1, -2, -3));
  EXPECT_EQ(box.maxPoint, KvGePoint3d(4, 5, 6));
  EXPECT_EQ(drivers_.calls, (std::vector<std::string>{"isolines", "edges"}));
  ASSERT_EQ(drivers_.isolines.size(), 1u);
  EXPECT_EQ(drivers_.isolines[0].first, 6u);
  EXPECT_EQ(drivers_.isolines[0].second, 6u);
  EXPECT_TRUE(drivers_.isolines[0].explicitCounts);
}

// The box's first vertex; without vertices (a sphere) the middle of the first face's envelope;
// nothing without a body.
TEST_F(BrepRenderer, TheSamplePointIsTheFirstVertexElseTheMiddleOfTheFirstFace) {
  KvGePoint3d p(9, 9, 9);
  ASSERT_TRUE(renderer_.samplePoint(p));
  EXPECT_NEAR(std::fabs(p.x), 1.0, 1e-12);
  EXPECT_NEAR(std::fabs(p.y), 2.0, 1e-12);
  EXPECT_NEAR(std::fabs(p.z), 3.0, 1e-12);

  ACIS::File sphere;
  sphere.buildSphere(2.5);
  KvBrBrep ball;
  ball.setImplementation(sphere.brepFile());
  renderer_.setBrep(&ball);
  ASSERT_TRUE(renderer_.samplePoint(p));
  EXPECT_NEAR(p.asVector().length(), 2.5, 1e-9) << "a point of the sphere";

  KvBrBrep empty;
  renderer_.setBrep(&empty);
  p = KvGePoint3d(7, 7, 7);
  EXPECT_FALSE(renderer_.samplePoint(p));
  EXPECT_EQ(p, KvGePoint3d(7, 7, 7));
}

// The deviation: a relative record takes that share of the diagonal of the isoline box, zero
// takes 2.5 %, a body that draws nothing 1.0; with the facet resolution in use, the drawing's
// deviation at the sample point divided by it, scaled by the drawing's world-to-model matrix.
TEST_F(BrepRenderer, TheDeviationFollowsTheRecordOrTheFacetResolution) {
  const double diagonal = (KvGePoint3d(4, 5, 6) - KvGePoint3d(-1, -2, -3)).length();
  const struct {
    double recorded;
    bool drawsSomething;
    double expected;
  } rows[] = {{-0.1, true, 0.1 * diagonal},
              {0.0, true, 0.025 * diagonal},
              {1e-11, true, 0.025 * diagonal},
              {0.0, false, 1.0},
              {0.3, true, 0.3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.recorded);
    wrDrawContext context;
    context.deviation = row.recorded;
    renderer_.setDrawContext(context);
    drivers_.drawsIsolines = row.drawsSomething;
    double d = -5.0;
    ASSERT_TRUE(renderer_.computeDeviation(nullptr, d));
    EXPECT_NEAR(d, row.expected, 1e-12);
  }
  drivers_.drawsIsolines = true;
  renderer_.setFacetResolution(0.5);
  double d = -5.0;
  EXPECT_FALSE(renderer_.computeDeviation(nullptr, d));
  EXPECT_EQ(d, -5.0);
  draw_.deviation = 0.02;
  ASSERT_TRUE(renderer_.computeDeviation(&draw_, d));
  EXPECT_NEAR(d, 0.04, 1e-15);
  ASSERT_EQ(draw_.askedAt.size(), 1u);
  KvGePoint3d sample;
  ASSERT_TRUE(renderer_.samplePoint(sample));
  EXPECT_EQ(draw_.askedAt[0], sample) << "asked at the body's sample point";
  vectorizer_.worldGeometry().pushTransformMatrix(scaling(3.0));
  ASSERT_TRUE(renderer_.computeDeviation(&draw_, d));
  EXPECT_NEAR(d, 0.04 / 3.0, 1e-12) << "world deviation in model units";
  vectorizer_.worldGeometry().popTransform();
}

}  // namespace kvbreprenderertest

namespace kvbreprenderertest {
namespace {

// Two triangles over the square (0,0)-(1,1) split along its diagonal 0-2, folded along it when
// lifted: the first lies in z = 0, the second rises to z = lift at vertex 3.
wrRenderCacheElement foldedSquare(int32_t marker, double lift, uint8_t diagonalFlag) {
  wrRenderCacheElement e;
  e.faceMarker = marker;
  e.vertices = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0),
                KvGePoint3d(0, 1, lift)};
  e.triangles.setWidthAndCount(6, 4);
  e.triangles.assignFrom(KvArray<int32_t>{0, 1, 2, 0, 2, 3});
  // Edge 2 of triangle 0 (2 -> 0) and edge 0 of triangle 1 (0 -> 2) are the diagonal.
  e.edgeFlags.pack(KvArray<uint8_t>{1, 1, diagonalFlag, diagonalFlag, 1, 1});
  e.neighbours.setWidthAndCount(6, 6);
  e.neighbours.setAt(2, 2);
  e.neighbours.setAt(3, 1);
  return e;
}

KvGeMatrix3d placedAt(double x, double y, double z) {
  KvGeMatrix3d m;
  m.entry[0][3] = x;
  m.entry[1][3] = y;
  m.entry[2][3] = z;
  return m;
}

}  // namespace

// drawShaded renders into the mesh cache and replays it: the faces of markers 5 and 13 of the box
// (its first and third faces), under the cache's matrix; a marker picks one face.
TEST_F(BrepRenderer, DrawShadedReplaysTheCachedFacesByMarker) {
  drivers_.makesCache = true;
  const KvGeMatrix3d placement = placedAt(0, 0, 7);
  drivers_.cacheContent = [&](wrRenderCache& cache) {
    cache.append(foldedSquare(5, 0.0, 0));
    cache.append(foldedSquare(13, 0.0, 0));
    cache.matrix = placement;
  };
  wrDrawContext asked;
  wrtest::RecordingDraw all;
  ASSERT_TRUE(renderer_.drawShaded(all, 0, asked));
  ASSERT_EQ(all.geometry.shells.size(), 2u);
  EXPECT_EQ(all.geometry.shells[0].traits.marker, 5);
  EXPECT_EQ(all.geometry.shells[1].traits.marker, 13);
  EXPECT_EQ(all.geometry.shells[1].modelToWorld, placement);
  EXPECT_EQ(all.geometry.shells[0].faceList, (std::vector<int32_t>{3, 0, 1, 2, 3, 0, 2, 3}));

  wrtest::RecordingDraw one;
  ASSERT_TRUE(renderer_.drawShaded(one, 13, asked));
  ASSERT_EQ(one.geometry.shells.size(), 1u);
  EXPECT_EQ(one.geometry.shells[0].traits.marker, 13);
}

// The face's triangles become records of three indices and seven -1; its vertices are placed by
// the cache's matrix; the repair flag comes along.
TEST_F(BrepRenderer, ExtractFaceMeshCopiesTheTrianglesOfTheMarkedFace) {
  drivers_.makesCache = true;
  drivers_.cacheContent = [](wrRenderCache& cache) {
    cache.append(foldedSquare(5, 0.0, 0));
    wrRenderCacheElement second = foldedSquare(9, 2.0, 2);
    second.repaired = 1;
    cache.append(second);
    cache.matrix = placedAt(10, 20, 30);
  };
  KvBrepMeshOutput out;
  ASSERT_TRUE(renderer_.extractFaceMesh(out, 9, wrDrawContext()));
  const std::vector<int32_t> values(out.values.begin(), out.values.end());
  EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 2, -1, -1, -1, -1, -1, -1, -1,  //
                                          0, 2, 3, -1, -1, -1, -1, -1, -1, -1}));
  ASSERT_EQ(out.vertices.length(), 4);
  EXPECT_EQ(out.vertices[1], KvGePoint3d(11, 20, 30));
  EXPECT_EQ(out.vertices[3], KvGePoint3d(10, 21, 32));
  EXPECT_EQ(out.repaired, 1);

  EXPECT_FALSE(renderer_.extractFaceMesh(out, 77, wrDrawContext()));
  EXPECT_TRUE(out.values.isEmpty());
  EXPECT_TRUE(out.vertices.isEmpty());
  EXPECT_EQ(out.repaired, 0);
}

// A crease between a triangle that faces the viewer and one that turns away is a silhouette,
// drawn once with the face's marker under the cache's matrix; a flat fold, or one seen from where
// both triangles face the same way, draws nothing.
TEST_F(BrepRenderer, SilhouettesAreCreasesBetweenFrontAndBackTriangles) {
  struct Case {
    const char* name;
    double lift;
    uint8_t flag;
    KvGeVector3d view;
    size_t lines;
  };
  // Triangle 0 has normal +z; triangle 1, lifted by 1 at (0,1), has (1,-1,1)/sqrt(3): a view along
  // -z meets both from the front (dot products -1, -1/sqrt(3)); one along (0,-1,-0.2) meets the
  // first from the front (-0.2) and the second from behind (+0.8/sqrt(3)).
  const std::vector<Case> cases = {
      {"both face the viewer", 1.0, 2, KvGeVector3d(0, 0, -1), 0},
      {"one turns away", 1.0, 2, KvGeVector3d(0, -1, -0.2), 1},
      {"not a crease", 1.0, 0, KvGeVector3d(0, -1, -0.2), 0},
  };
  for (const Case& c : cases) {
    KvBrepRendererImpl renderer(&drivers_);
    renderer.setBrep(&brep_);
    drivers_.makesCache = true;
    drivers_.cacheContent = [&](wrRenderCache& cache) {
      cache.append(foldedSquare(5, c.lift, c.flag));
      cache.matrix = placedAt(0, 0, 3);
    };
    wrtest::RecordingDraw viewport;
    viewport.viewport.direction = c.view;
    ASSERT_TRUE(renderer.drawSilhouettes(viewport)) << c.name;
    ASSERT_EQ(viewport.geometry.lines.size(), c.lines) << c.name;
    if (c.lines == 0) continue;
    const wrtest::RecordedLine& line = viewport.geometry.lines[0];
    EXPECT_EQ(line.traits.marker, 5);
    EXPECT_EQ(line.modelToWorld, placedAt(0, 0, 3));
    const bool diagonal = (line.from == KvGePoint3d(1, 1, 0) && line.to == KvGePoint3d(0, 0, 0)) ||
                          (line.from == KvGePoint3d(0, 0, 0) && line.to == KvGePoint3d(1, 1, 0));
    EXPECT_TRUE(diagonal) << c.name;
    EXPECT_FALSE(viewport.geometry.polylineCalls[0].withNormal);
    EXPECT_EQ(viewport.geometry.polylineCalls[0].baseMarker, -1);
  }
}

// A silhouette edge takes its face's colour for as long as it is drawn; a face without a colour
// of its own leaves the traits' colour as it was.
TEST_F(BrepRenderer, SilhouettesTakeTheColourOfTheirFaceAndPutTheTraitsBack) {
  const KvCmEntityColor before(0xC3000005);
  const struct {
    const char* name;
    bool coloured;
    KvCmEntityColor drawn;
  } cases[] = {
      {"coloured face", true, KvCmEntityColor(0xC2112233)},
      {"face without a colour", false, before},
  };
  for (const auto& c : cases) {
    ACIS::File box;
    box.buildBox(2.0, 4.0, 6.0);
    if (c.coloured) {
      ACIS::ENTITY* face = box.entityOfSubentId(1, 1);
      ASSERT_NE(face, nullptr);
      ACIS::setColor(*face, 0xC2112233u, 0, false, true, ACIS::kColorTrue, ACIS::kColorTrue);
    }
    KvBrBrep body;
    body.setImplementation(box.brepFile());
    KvBrepRendererImpl renderer(&drivers_);
    renderer.setBrep(&body);
    drivers_.makesCache = true;
    drivers_.cacheContent = [&](wrRenderCache& cache) {
      cache.append(foldedSquare(5, 1.0, 2));
    };
    wrtest::RecordingDraw viewport;
    viewport.traitsRecord.color = before;
    viewport.viewport.direction = KvGeVector3d(0, -1, -0.2);
    ASSERT_TRUE(renderer.drawSilhouettes(viewport)) << c.name;
    ASSERT_EQ(viewport.geometry.lines.size(), 1u) << c.name;
    EXPECT_EQ(viewport.geometry.lines[0].traits.color, c.drawn) << c.name;
    EXPECT_EQ(viewport.traitsRecord.color, before) << c.name;
  }
}

}  // namespace kvbreprenderertest
