// The shaded render as a whole: selection markers in face order, a cache that fits the context
// drawn without rendering the body again, an aborted draw leaving nothing drawn and an empty
// cache, the face filter, and the silhouettes of the cached faces.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrepBuilderShapes.h"
#include "KvBrepRenderCache.h"
#include "KvBrepRendererImpl.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGiContext.h"
#include "KvGiMapper.h"
#include "KvRxVoidStore.h"
#include "wrDrawContext.h"
#include "wrRenderBrep.h"
#include "wrMeshChecks.h"
#include "wrRenderCacheElement.h"
#include "wrShellRecorder.h"

namespace wrrenderbreptest {

namespace {

using Describe = std::function<void(KvIBrepBuilder&)>;

struct DriverBody {
  explicit DriverBody(const Describe& describe) {
    AcisBrepBuilderRX builder(1);
    describe(builder);
    try {
      const KvRxObjectPtr result = builder.build();
      auto* store = static_cast<KvRxVoidStore*>(result.get());
      file.reset(static_cast<ACIS::File*>(store ? store->data() : nullptr));
    } catch (const KvError& e) {
      ADD_FAILURE() << "the builder refused the body: " << int(e.resultCode());
    }
    if (file) brep.setImplementation(file->brepFile());
  }
  std::unique_ptr<ACIS::File> file;
  KvBrBrep brep;
};

class AbortingDraw : public wrtest::RecordingDraw {
 public:
  bool regenAborted() const override { return true; }
};

// Counts how often it is asked and leaves out every second face it meets.
class CountingFilter : public wrFaceFilter {
 public:
  bool skipFace(const KvBrFace& face) override {
    ++asked;
    const auto [it, added] = order.emplace(face.identityKey(), int32_t(order.size()));
    return it->second % 2 == 1;
  }
  int32_t asked = 0;
  std::map<uint64_t, int32_t> order;
};

std::vector<intptr_t> markersOf(const wrtest::RecordingDraw& draw) {
  std::vector<intptr_t> markers;
  for (const wrtest::RecordedShell& shell : draw.geometry.shells)
    markers.push_back(shell.traits.marker);
  return markers;
}

}  // namespace

class WrRenderBrep : public ::testing::Test {
 protected:
  kvbrepshapes::AcisBuilderBox boxShape{2.0, 3.0, 4.0};
  kvbrepshapes::AcisBuilderShapes shapes;
};

TEST_F(WrRenderBrep, FacesWithoutMarkersOfTheirOwnTakeFourKPlusFiveInFaceOrder) {
  DriverBody box([&](KvIBrepBuilder& b) { boxShape.describe(b); });
  ASSERT_TRUE(box.file);
  for (const uint8_t viewDependent : {uint8_t(0), uint8_t(1)}) {
    wrDrawContext context;
    context.viewDependent = viewDependent;
    context.deviation = 0.05;
    wrtest::RecordingDraw draw;
    wrRenderBrep render(context, nullptr, nullptr, nullptr);
    render.render(box.brep, &draw, false);
    EXPECT_EQ(markersOf(draw), (std::vector<intptr_t>{5, 9, 13, 17, 21, 25}))
        << "path " << int(viewDependent);
  }
}

TEST_F(WrRenderBrep, ACacheThatFitsTheContextIsDrawnWithoutRenderingTheBodyAgain) {
  DriverBody box([&](KvIBrepBuilder& b) { boxShape.describe(b); });
  ASSERT_TRUE(box.file);
  wrDrawContext context;
  context.deviation = 0.05;
  std::unique_ptr<wrRenderCache> cache;
  CountingFilter filter;
  wrtest::RecordingDraw first;
  {
    wrRenderBrep render(context, nullptr, &cache, &filter);
    EXPECT_FALSE(render.render(box.brep, &first, false));
  }
  ASSERT_TRUE(cache);
  // The topology reading and the faces' turn each ask about every face.
  const int32_t asked = filter.asked;
  EXPECT_EQ(filter.order.size(), 6u);
  EXPECT_GE(asked, 6);
  // Every second face was filtered out: three meshes, kept with the context they were made with.
  EXPECT_EQ(first.geometry.shells.size(), 3u);
  EXPECT_EQ(cache->count(), 3);
  EXPECT_TRUE(cache->context == context);

  wrtest::RecordingDraw again;
  wrRenderBrep redraw(context, nullptr, &cache, &filter);
  EXPECT_TRUE(redraw.render(box.brep, &again, false));
  EXPECT_EQ(filter.asked, asked) << "the faces were read again";
  EXPECT_EQ(markersOf(again), markersOf(first));
}

TEST_F(WrRenderBrep, AnAbortBeforeTheFirstShellDrawsNothingAndLeavesTheCacheEmpty) {
  DriverBody box([&](KvIBrepBuilder& b) { boxShape.describe(b); });
  ASSERT_TRUE(box.file);
  // Placed, so that a placement taken into the cache would show in its matrix.
  ACIS::TransformData shift;
  shift.axes[3][0] = 10;
  ASSERT_TRUE(box.file->transformFirstBody(shift));
  for (const uint8_t viewDependent : {uint8_t(0), uint8_t(1)}) {
    wrDrawContext context;
    context.viewDependent = viewDependent;
    context.deviation = 0.05;
    std::unique_ptr<wrRenderCache> cache;
    AbortingDraw draw;
    wrRenderBrep render(context, nullptr, &cache, nullptr);
    render.render(box.brep, &draw, false);
    EXPECT_TRUE(draw.geometry.shells.empty());
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->isEmpty());
    EXPECT_TRUE(cache->matrix == KvGeMatrix3d());
    EXPECT_TRUE(cache->context == wrDrawContext()) << "an aborted render stores no context";
  }
}

// Asks about each face as often as a plain render does and throws a standard error, not the
// engine's, on the last time it is asked about the third face: when that face's turn comes.
class ThrowingFilter : public wrFaceFilter {
 public:
  explicit ThrowingFilter(std::map<int32_t, int32_t> timesAsked) : limit(std::move(timesAsked)) {}
  bool skipFace(const KvBrFace& face) override {
    const auto [it, added] = order.emplace(face.identityKey(), int32_t(order.size()));
    const int32_t ordinal = it->second;
    if (ordinal == 2 && ++asked[ordinal] == limit[ordinal]) throw std::runtime_error("filter");
    return false;
  }
  std::map<int32_t, int32_t> limit, asked;
  std::map<uint64_t, int32_t> order;
};

class TallyFilter : public wrFaceFilter {
 public:
  bool skipFace(const KvBrFace& face) override {
    const auto [it, added] = order.emplace(face.identityKey(), int32_t(order.size()));
    ++asked[it->second];
    return false;
  }
  std::map<int32_t, int32_t> asked;
  std::map<uint64_t, int32_t> order;
};

// Any other error ends the render where it stands: the faces drawn stay drawn, their meshes stay
// in the cache, and the cache keeps the context it had, so that it is not taken for a whole one.
TEST_F(WrRenderBrep, AStandardErrorEndsTheRenderKeepingWhatWasDrawnAndTheCacheContext) {
  DriverBody box([&](KvIBrepBuilder& b) { boxShape.describe(b); });
  ASSERT_TRUE(box.file);
  wrDrawContext context;
  context.deviation = 0.05;
  TallyFilter tally;
  {
    wrtest::RecordingDraw draw;
    wrRenderBrep render(context, nullptr, nullptr, &tally);
    render.render(box.brep, &draw, false);
    ASSERT_EQ(draw.geometry.shells.size(), 6u);
  }
  ThrowingFilter filter(tally.asked);
  std::unique_ptr<wrRenderCache> cache;
  wrtest::RecordingDraw draw;
  wrRenderBrep render(context, nullptr, &cache, &filter);
  EXPECT_NO_THROW(render.render(box.brep, &draw, false));
  EXPECT_EQ(markersOf(draw), (std::vector<intptr_t>{5, 9}));
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->count(), 2u);
  EXPECT_TRUE(cache->context == wrDrawContext()) << "the cache's context is not the render's";
}

// A placed body keeps its cached vertices where the unplaced body has them and the placement in
// the cache's matrix; the shells are drawn under it and a face mesh comes out placed.
TEST_F(WrRenderBrep, APlacedBodyIsCachedUnplacedWithItsPlacementAsTheCacheMatrix) {
  DriverBody plain([&](KvIBrepBuilder& b) { boxShape.describe(b); });
  DriverBody placed([&](KvIBrepBuilder& b) { boxShape.describe(b); });
  ASSERT_TRUE(plain.file && placed.file);
  ACIS::TransformData shift;
  shift.axes[3][0] = 10, shift.axes[3][1] = 20, shift.axes[3][2] = 30;
  ASSERT_TRUE(placed.file->transformFirstBody(shift));
  const KvGeMatrix3d placement = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 20, 30));
  wrDrawContext context;
  context.deviation = 0.05;
  auto render = [&](const KvBrBrep& brep, KvBrepRendererImpl& renderer,
                    wrtest::RecordingDraw& draw) {
    renderer.setBrep(&brep);
    renderer.setDrawContext(context);
    renderer.enableCache();
    EXPECT_TRUE(renderer.draw(draw, KvBrepRenderer::kShaded, nullptr));
    EXPECT_NE(renderer.viewCache(), nullptr);
  };
  KvBrepRendererImpl plainRenderer, placedRenderer;
  wrtest::RecordingDraw plainDraw, placedDraw;
  render(plain.brep, plainRenderer, plainDraw);
  render(placed.brep, placedRenderer, placedDraw);
  ASSERT_TRUE(plainRenderer.viewCache() && placedRenderer.viewCache());
  const wrRenderCache& a = *plainRenderer.viewCache();
  const wrRenderCache& b = *placedRenderer.viewCache();
  EXPECT_TRUE(a.matrix == KvGeMatrix3d());
  EXPECT_TRUE(b.matrix == placement);
  ASSERT_EQ(a.count(), 6u);
  ASSERT_EQ(b.count(), 6u);
  for (auto x = a.elements.begin(), y = b.elements.begin(); x != a.elements.end(); ++x, ++y) {
    ASSERT_EQ(x->vertices.length(), y->vertices.length());
    for (int32_t k = 0; k < x->vertices.length(); ++k)
      EXPECT_TRUE(x->vertices[k].isEqualTo(y->vertices[k])) << "cached where the plain body is";
  }
  ASSERT_EQ(placedDraw.geometry.shells.size(), 6u);
  EXPECT_TRUE(placedDraw.geometry.shells[0].modelToWorld == placement);

  KvBrepMeshOutput plainMesh, placedMesh;
  ASSERT_TRUE(plainRenderer.extractFaceMesh(plainMesh, 5, context));
  ASSERT_TRUE(placedRenderer.extractFaceMesh(placedMesh, 5, context));
  ASSERT_EQ(plainMesh.vertices.length(), placedMesh.vertices.length());
  ASSERT_GT(plainMesh.vertices.length(), 0);
  for (int32_t k = 0; k < plainMesh.vertices.length(); ++k)
    EXPECT_TRUE((placement * plainMesh.vertices[k]).isEqualTo(placedMesh.vertices[k])) << k;
}

namespace {

// Resolves one material handle, 0x2A, to an id of its own.
class OneMaterialContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvGiObjectId materialIdByHandle(const KvDbDatabase*, uint64_t handle) const override {
    return handle == 0x2A ? reinterpret_cast<KvGiObjectId>(const_cast<int*>(&resolved)) : nullptr;
  }
  int resolved = 0;
};

}  // namespace

// On both paths the face with a material and a mapping draws its shell with the material resolved
// and the mapper {projection, tiling, tiling, auto-transform, matrix}; every other face keeps the
// traits' own, and the traits are put back after each face.
TEST_F(WrRenderBrep, AFaceDrawsWithItsMaterialAndMapperAndTheTraitsArePutBack) {
  DriverBody box([&](KvIBrepBuilder& b) { boxShape.describe(b); });
  ASSERT_TRUE(box.file);
  const double rows[16] = {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1};
  ASSERT_TRUE(box.file->applyMaterialToFace(1, 1, 0x2A));
  ASSERT_TRUE(box.file->applyMappingToFace(1, 1, rows, 2, 3, 0));
  KvGiMapper expected;
  expected.projection = 2;
  expected.uTiling = 3;
  expected.vTiling = 3;
  expected.autoTransform = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      expected.transform.entry[r][c] = rows[4 * r + c];
  for (const uint8_t viewDependent : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(viewDependent));
    wrDrawContext context;
    context.viewDependent = viewDependent;
    context.deviation = 0.05;
    OneMaterialContext materials;
    wrtest::RecordingDraw draw;
    draw.context = &materials;
    int before = 0;
    const KvGiObjectId previousMaterial = reinterpret_cast<KvGiObjectId>(&before);
    draw.traitsRecord.material = previousMaterial;
    KvGiMapper previousMapper;
    previousMapper.vTiling = 7;
    draw.traitsRecord.mapper = previousMapper;
    wrRenderBrep render(context, nullptr, nullptr, nullptr);
    render.render(box.brep, &draw, false);
    const std::vector<wrtest::RecordedShell>& shells = draw.geometry.shells;
    ASSERT_EQ(shells.size(), 6u);
    int32_t mapped = 0;
    for (const wrtest::RecordedShell& shell : shells) {
      ASSERT_TRUE(shell.traits.mapper.has_value());
      if (shell.traits.material == reinterpret_cast<KvGiObjectId>(&materials.resolved)) {
        ++mapped;
        EXPECT_EQ(*shell.traits.mapper, expected);
      } else {
        EXPECT_EQ(shell.traits.material, previousMaterial);
        EXPECT_EQ(*shell.traits.mapper, previousMapper);
      }
    }
    EXPECT_EQ(mapped, 1);
    EXPECT_EQ(draw.traitsRecord.material, previousMaterial);
    ASSERT_TRUE(draw.traitsRecord.mapper.has_value());
    EXPECT_EQ(*draw.traitsRecord.mapper, previousMapper);
    EXPECT_EQ(draw.traitsRecord.fill, nullptr);
  }
}

// The view-dependent deviation of a render, as the cache keeps it: without a renderer the
// record's own in world units, made model units by the draw's scale; with one, the renderer's,
// unless the facet resolution governs it and nothing is cached yet; then divided by the body's
// own scale. The standard path leaves it as given.
TEST_F(WrRenderBrep, TheViewDependentDeviationIsTakenToTheBodysModelUnits) {
  const struct {
    const char* name;
    uint8_t viewDependent;
    bool withRenderer;
    uint8_t useFacetRes;
    bool cached;
    double drawScale;
    double bodyScale;
    double expected;
  } rows[] = {
      {"as given", 1, false, 0, false, 1.0, 1.0, 0.1},
      {"draw scaled", 1, false, 0, false, 2.0, 1.0, 0.05},
      {"body scaled", 1, false, 0, false, 1.0, 2.0, 0.05},
      {"the renderer's", 1, true, 0, false, 1.0, 1.0, 0.3},
      {"the renderer's, body scaled", 1, true, 0, false, 1.0, 2.0, 0.15},
      {"facet resolution, nothing cached", 1, true, 1, false, 1.0, 2.0, 0.1},
      {"facet resolution, cached", 1, true, 1, true, 1.0, 2.0, 0.15},
      {"standard path", 0, true, 0, false, 2.0, 2.0, 0.1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DriverBody box([&](KvIBrepBuilder& b) { boxShape.describe(b); });
    ASSERT_TRUE(box.file);
    if (row.bodyScale != 1.0) {
      ACIS::TransformData scale;
      for (int k = 0; k < 3; ++k)
        scale.axes[k][k] = row.bodyScale;
      ASSERT_TRUE(box.file->transformFirstBody(scale));
    }
    KvBrepRendererImpl renderer;
    renderer.setBrep(&box.brep);
    wrDrawContext own;
    own.deviation = 0.3;
    renderer.setDrawContext(own);
    wrDrawContext context;
    context.viewDependent = row.viewDependent;
    context.useFacetRes = row.useFacetRes;
    context.deviation = 0.1;
    std::unique_ptr<wrRenderCache> cache = std::make_unique<wrRenderCache>();
    // An element made with other settings: the cache is not empty, yet is not reused.
    if (row.cached) cache->append(wrRenderCacheElement());
    wrtest::RecordingDraw draw;
    KvGeMatrix3d scaling;
    scaling.entry[0][0] = scaling.entry[1][1] = scaling.entry[2][2] = row.drawScale;
    draw.geometry.pushTransformMatrix(scaling);
    wrRenderBrep render(context, nullptr, &cache, nullptr);
    if (row.withRenderer) render.renderer = &renderer;
    render.render(box.brep, &draw, false);
    ASSERT_TRUE(cache);
    EXPECT_FALSE(cache->isEmpty());
    EXPECT_NEAR(cache->context.deviation, row.expected, 1e-12);
  }
}

namespace {

// A cylinder of radius 1 about z whose two rims both lie at z = -1: its side face spans no
// height and gives no mesh, while its two discs are faces like any other.
const char* const kFlatBandSat = R"sat(700 25 1 0
16 Autodesk AutoCAD 17 ASM 6.0.4.7009 NT 24 Wed May 05 14:46:44 2004
1 9.9999999999999995e-007 1e-010
body $-1 -1 $-1 $1 $-1 $-1 #
lump $-1 -1 $-1 $-1 $2 $0 #
shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
face $-1 -1 $-1 $4 $5 $2 $-1 $6 forward single #
face $-1 -1 $-1 $7 $8 $2 $-1 $9 forward single #
loop $-1 -1 $-1 $10 $11 $3 #
cone-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 1 I I 0 1 1 forward I I I I #
face $-1 -1 $-1 $-1 $12 $2 $-1 $13 forward single #
loop $-1 -1 $-1 $-1 $14 $4 #
plane-surface $-1 -1 $-1 0 0 -1 0 0 -1 -1 0 0 forward_v I I I I #
loop $-1 -1 $-1 $-1 $15 $3 #
coedge $-1 -1 $-1 $11 $11 $14 $16 reversed $5 $-1 #
loop $-1 -1 $-1 $-1 $17 $7 #
plane-surface $-1 -1 $-1 0 0 -1 0 0 1 1 0 0 forward_v I I I I #
coedge $-1 -1 $-1 $14 $14 $11 $16 forward $8 $-1 #
coedge $-1 -1 $-1 $15 $15 $17 $18 reversed $10 $-1 #
edge $-1 -1 $-1 $19 0 $19 6.2831853071795862 $14 $20 forward @7 unknown #
coedge $-1 -1 $-1 $17 $17 $15 $18 forward $12 $-1 #
edge $-1 -1 $-1 $21 0 $21 6.2831853071795862 $17 $22 forward @7 unknown #
vertex $-1 -1 $-1 $16 $23 #
ellipse-curve $-1 -1 $-1 0 0 -1 0 0 -1 1 0 0 1 I I #
vertex $-1 -1 $-1 $18 $24 #
ellipse-curve $-1 -1 $-1 0 0 -1 0 0 1 1 0 0 1 I I #
point $-1 -1 $-1 1 0 -1 #
point $-1 -1 $-1 1 0 -1 #
)sat";

}  // namespace

// A face left out after its material and mapper were set (its loops give nothing to mesh) puts
// them back before the next face, on both paths.
TEST_F(WrRenderBrep, AFaceLeftOutPutsItsMaterialAndMapperBackBeforeTheNextFace) {
  const double rows[16] = {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1};
  for (const uint8_t viewDependent : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(viewDependent));
    ACIS::File file;
    file.readFromText(kFlatBandSat);
    // Face 1 is the side, which spans no height.
    ASSERT_TRUE(file.applyMaterialToFace(1, 1, 0x2A));
    ASSERT_TRUE(file.applyMappingToFace(1, 1, rows, 2, 3, 0));
    KvBrBrep brep;
    brep.setImplementation(file.brepFile());
    wrDrawContext context;
    context.viewDependent = viewDependent;
    context.deviation = 0.05;
    OneMaterialContext materials;
    wrtest::RecordingDraw draw;
    draw.context = &materials;
    int before = 0;
    const KvGiObjectId previousMaterial = reinterpret_cast<KvGiObjectId>(&before);
    draw.traitsRecord.material = previousMaterial;
    KvGiMapper previousMapper;
    previousMapper.vTiling = 7;
    draw.traitsRecord.mapper = previousMapper;
    wrRenderBrep render(context, nullptr, nullptr, nullptr);
    render.render(brep, &draw, false);
    EXPECT_EQ(markersOf(draw), (std::vector<intptr_t>{9, 13})) << "the side, face 5, is left out";
    for (const wrtest::RecordedShell& shell : draw.geometry.shells) {
      EXPECT_EQ(shell.traits.material, previousMaterial);
      ASSERT_TRUE(shell.traits.mapper.has_value());
      EXPECT_EQ(*shell.traits.mapper, previousMapper);
    }
    EXPECT_EQ(draw.traitsRecord.material, previousMaterial);
    ASSERT_TRUE(draw.traitsRecord.mapper.has_value());
    EXPECT_EQ(*draw.traitsRecord.mapper, previousMapper);
  }
}

TEST_F(WrRenderBrep, SilhouettesOfACylinderSeenFromTheSideAreItsTwoOutlinesAndABoxHasNone) {
  DriverBody cylinder([&](KvIBrepBuilder& b) { shapes.cappedCylinder(b); });
  DriverBody box([&](KvIBrepBuilder& b) { boxShape.describe(b); });
  ASSERT_TRUE(cylinder.file && box.file);
  auto silhouettes = [](const KvBrBrep& brep) {
    KvBrepRendererImpl renderer;
    renderer.setBrep(&brep);
    wrDrawContext context;
    context.viewDependent = 1;
    context.deviation = 0.002;
    renderer.setDrawContext(context);
    wrtest::RecordingDraw draw;
    // Seen along y: the cylinder about z shows its outlines at x = -1 and x = 1.
    draw.viewport.direction = KvGeVector3d(0, 1, 0);
    EXPECT_TRUE(renderer.drawSilhouettes(draw));
    return draw.geometry.lines;
  };
  const std::vector<wrtest::RecordedLine> outline = silhouettes(cylinder.brep);
  ASSERT_FALSE(outline.empty());
  std::set<int> sides;
  double length = 0.0;
  for (const wrtest::RecordedLine& line : outline) {
    // Every piece runs along z on one of the two outlines; the facets' corners lie on the circle,
    // so an outline stands at most the deviation inside it.
    EXPECT_NEAR(std::fabs(line.from.x), 1.0, 0.002 + 1e-9);
    EXPECT_NEAR(line.from.x, line.to.x, 1e-9);
    EXPECT_NEAR(line.from.y, line.to.y, 1e-9);
    sides.insert(line.from.x > 0 ? 1 : -1);
    length += std::fabs(line.to.z - line.from.z);
  }
  EXPECT_EQ(sides, (std::set<int>{-1, 1}));
  EXPECT_NEAR(length, 2 * 2.0, 1e-9);
  EXPECT_TRUE(silhouettes(box.brep).empty());
}

}  // namespace wrrenderbreptest

namespace wrrenderbreptest {

TEST_F(WrRenderBrep, ARedrawFromTheCacheLeavesOutTheTrianglesMeetingAtAPole) {
  DriverBody sphere([&](KvIBrepBuilder& b) { shapes.sphere(b); });
  ASSERT_TRUE(sphere.file);
  wrDrawContext context;
  context.maxAngle = 20.0;
  std::unique_ptr<wrRenderCache> cache;
  auto collapsedDrawn = [](const wrtest::RecordingDraw& draw) {
    size_t count = 0, triangles = 0;
    for (const wrtest::RecordedShell& shell : draw.geometry.shells) {
      wrmeshcheck::Mesh mesh;
      EXPECT_TRUE(wrmeshcheck::fromShellFaceList(shell.vertices.data(),
                                                 int32_t(shell.vertices.size()),
                                                 shell.faceList.data(),
                                                 int32_t(shell.faceList.size()), mesh));
      count += wrmeshcheck::degenerateTriangles(mesh, 1e-14).size();
      triangles += mesh.triangles.size();
    }
    return std::make_pair(count, triangles);
  };
  wrtest::RecordingDraw first;
  {
    wrRenderBrep render(context, nullptr, &cache, nullptr);
    render.render(sphere.brep, &first, false);
  }
  ASSERT_TRUE(cache && !cache->isEmpty());
  // The cached mesh keeps its pole triangles; neither drawing shows them.
  EXPECT_FALSE(wrCollapsedTriangles(cache->lastElement()).isEmpty());
  const auto drawn = collapsedDrawn(first);
  wrtest::RecordingDraw again;
  wrRenderBrep redraw(context, nullptr, &cache, nullptr);
  EXPECT_TRUE(redraw.render(sphere.brep, &again, false));
  const auto redrawn = collapsedDrawn(again);
  EXPECT_EQ(drawn.first, 0u);
  EXPECT_EQ(redrawn.first, 0u);
  EXPECT_EQ(redrawn.second, drawn.second);
  EXPECT_GT(drawn.second, 0u);
}

}  // namespace wrrenderbreptest
