#include "KvBrepRendererImpl.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "KvBrepRenderCache.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiCommonDraw.h"
#include "KvGiPipelineTestSupport.h"
#include "KvRxObject.h"

namespace kvbreprenderertest {

namespace {

// A body with a known point and box; no box means it draws nothing.
class Body : public KvBrepRenderBody {
 public:
  bool empty = false;
  KvGePoint3d point;
  std::optional<KvGeExtents3d> box;
  mutable int isolinesAsked = -1;

  bool isEmpty() const override { return empty; }
  KvGePoint3d representativePoint() const override { return point; }
  void addWireExtents(KvGeExtents3d& b, uint32_t isolines) const override {
    isolinesAsked = static_cast<int>(isolines);
    if (box) b.includeExtents(*box);
  }
};

class Filter : public KvBrepFaceFilter {
 public:
  bool skips(const KvBrFace*) override { return true; }
};

class Item : public KvRxObject {};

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
  uint32_t isolineCount() const override { return 4; }
  KvGiContext* drawContext() const override { return nullptr; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }

  double deviation = 0.0;
  mutable std::vector<KvGePoint3d> askedAt;

 private:
  KvGiBaseVectorizer& v_;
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

}  // namespace

TEST(KvBrepRendererTest, AFreshRendererHasNoFilterCacheOrResolution) {
  const KvBrepRendererImpl renderer;
  EXPECT_EQ(renderer.faceFilter(), nullptr);
  EXPECT_EQ(renderer.drawCache(), nullptr);
  EXPECT_EQ(renderer.facetResolution, 0.0);
  EXPECT_EQ(renderer.drawContext().surfaceDeviation, 0.0);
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

TEST(KvBrepRendererTest, WithoutADrawCacheTransformingChangesNothing) {
  KvBrepRendererImpl renderer;
  renderer.transformCache(translation(1, 2, 3));
  EXPECT_EQ(renderer.drawCache(), nullptr) << "no cache is made by moving one";
}

TEST(KvBrepRendererTest, TheDrawCacheAndItsItemsFollowTheMatrix) {
  KvBrepRendererImpl renderer;
  wrRenderCache& cache = renderer.useDrawCache();
  EXPECT_EQ(&renderer.useDrawCache(), &cache) << "made once";
  const KvGeMatrix3d start = translation(5, 0, 0);
  cache.transform = start;
  const KvGeMatrix3d itemStart = scaling(3.0);
  cache.elements.push_back({itemStart, KvRxObjectPtr(KvRxObjectImpl<Item>::createObject())});
  cache.elements.push_back({itemStart, KvRxObjectPtr()});  // dropped drawing

  // Scale then translate: the product is not commutative, so a wrong order shows.
  const KvGeMatrix3d m = translation(1, 2, 3) * scaling(2.0);
  renderer.transformCache(m);
  EXPECT_EQ(cache.transform, m * start);
  EXPECT_NE(cache.transform, start * m);
  EXPECT_EQ(cache.elements[0].transform, m * itemStart);
  EXPECT_EQ(cache.elements[1].transform, itemStart) << "an element without an item stays";

  // Composing: a second move multiplies onto the first.
  const KvGeMatrix3d n = translation(0, -4, 0);
  renderer.transformCache(n);
  EXPECT_EQ(cache.transform, n * m * start);
  EXPECT_EQ(cache.elements[0].transform, n * m * itemStart);
}

TEST(KvBrepRendererTest, TheCacheAloneMovesWhenOnlyItsOwnTransformIsAsked) {
  wrRenderCache cache;
  const KvGeMatrix3d itemStart = scaling(3.0);
  cache.elements.push_back({itemStart, KvRxObjectPtr(KvRxObjectImpl<Item>::createObject())});
  const KvGeMatrix3d m = translation(1, 2, 3);
  cache.transformBy(m, true);
  EXPECT_EQ(cache.transform, m);
  EXPECT_EQ(cache.elements[0].transform, itemStart);
}

TEST(KvBrepRendererTest, TheRepresentativePointNeedsABodyWithContent) {
  KvBrepRendererImpl renderer;
  const KvGePoint3d untouched(7, 7, 7);
  KvGePoint3d p = untouched;
  EXPECT_FALSE(renderer.representativePoint(p));
  EXPECT_EQ(p, untouched);
  Body body;
  body.point = KvGePoint3d(1, 2, 3);
  body.empty = true;
  renderer.setBody(&body);
  EXPECT_FALSE(renderer.representativePoint(p));
  EXPECT_EQ(p, untouched);
  body.empty = false;
  EXPECT_TRUE(renderer.representativePoint(p));
  EXPECT_EQ(p, body.point);
}

// The renderer's own settings and body reach the deviation rule.
TEST(KvBrepRendererTest, TheSurfaceDeviationReadsTheRendererAndItsBody) {
  const KvGeExtents3d box345(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 4, 0));
  const KvGeExtents3d point111(KvGePoint3d(1, 1, 1), KvGePoint3d(1, 1, 1));
  const struct {
    const char* name;
    double contextDeviation;
    std::optional<KvGeExtents3d> box;
    double expected;
  } cases[] = {
      {"a distance", 0.5, box345, 0.5},
      {"zero: 2.5 % of the diagonal", 0.0, box345, 0.125},
      {"negative: that share of the diagonal", -0.1, box345, 0.5},
      {"a body that draws nothing", 0.0, std::nullopt, 1.0},
      {"a body that is one point", 0.0, point111, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Body body;
    body.box = c.box;
    KvBrepRendererImpl renderer;
    renderer.setBody(&body);
    renderer.drawContext().surfaceDeviation = c.contextDeviation;
    double d = -42.0;
    EXPECT_TRUE(renderer.surfaceDeviation(nullptr, d));
    EXPECT_DOUBLE_EQ(d, c.expected);
    if (c.contextDeviation <= 0.0) EXPECT_EQ(body.isolinesAsked, 6);
  }
}

TEST(KvBrepRendererTest, ASetFacetResolutionWithoutADrawAnswersFalse) {
  Body body;
  body.box = KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 4, 0));
  KvBrepRendererImpl renderer;
  renderer.setBody(&body);
  renderer.facetResolution = 2.0;
  renderer.drawContext().surfaceDeviation = 0.5;
  double d = -42.0;
  EXPECT_FALSE(renderer.surfaceDeviation(nullptr, d));
  EXPECT_EQ(d, -42.0);
}

// With the facet resolution set, the draw is asked at the body's point, or at the origin when
// the body has none to give.
TEST(KvBrepRendererTest, TheDrawIsAskedAtThePointOfTheRenderersBody) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  KvGiBaseVectorizer vectorizer;
  KvStaticRxObject<Draw> draw(vectorizer);
  draw.deviation = 0.4;
  Body body;
  body.point = KvGePoint3d(5, 6, 7);
  KvBrepRendererImpl renderer;
  renderer.setBody(&body);
  renderer.facetResolution = 2.0;
  renderer.drawContext().surfaceDeviation = 0.5;  // not read while the resolution is set

  double d = -42.0;
  EXPECT_TRUE(renderer.surfaceDeviation(&draw, d));
  EXPECT_NEAR(d, 0.2, 1e-12);
  ASSERT_EQ(draw.askedAt.size(), 1u);
  EXPECT_TRUE(draw.askedAt[0].isEqualTo(body.point));

  body.empty = true;
  EXPECT_TRUE(renderer.surfaceDeviation(&draw, d));
  ASSERT_EQ(draw.askedAt.size(), 2u);
  EXPECT_TRUE(draw.askedAt[1].isEqualTo(KvGePoint3d(0, 0, 0)));
}

}  // namespace kvbreprenderertest
