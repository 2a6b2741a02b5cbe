// The drawing modeller: primitives drawn through its renderer land on their bodies, the facet
// resolution becomes the module's deviation angle, meshes are collected, triangulated and welded,
// and the module settings survive a mesh made with parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvBrepRendererImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectId.h"
#include "KvDbObjectsModule.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiFaceData.h"
#include "KvGiModule.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "ModelerGeometryMeshCollector.h"
#include "wrShellRecorder.h"

namespace kvmodelergeometrydrawtest {

namespace {

using ModelerGeometryUtilsVZ::MeshCollector_Dummy;

const KvRxStaticModuleRecord kDrawModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

class DrawingModeller : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kDrawModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)).get(), nullptr);
    KvModelerGeometryModule::getDrawSettings(saved_);
  }
  void TearDown() override {
    KvModelerGeometryModule::setDrawSettings(&saved_);
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvFakeSystemServices services_;
  KvModelerGeometryDrawSettings saved_;
};

// The collector's triangulation runs through the graphics module's vectorizer classes.
class MeshCollector : public DrawingModeller {};

// A drawing whose host the draws reach through their context.
class SilhouetteHost : public DrawingModeller {
 protected:
  class DrawingContext : public KvGiDummyContext<KvStaticRxObject<KvGiContext>> {
   public:
    KvDbDatabase* database() const override { return database_; }
    KvDbDatabase* database_ = nullptr;
  };
  void SetUp() override {
    DrawingModeller::SetUp();
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    database_ = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    ASSERT_FALSE(database_.isNull());
    database_->databaseImpl()->hostServices_ = &host_;
    context_.database_ = database_.get();
  }
  void TearDown() override {
    context_.database_ = nullptr;
    database_ = nullptr;
    DrawingModeller::TearDown();
  }
  KvTestHostAppServices host_;
  KvSmartPtr<KvDbDatabase> database_;
  DrawingContext context_;
};

// A viewport draw that notes the points it is asked the deviation at, in a view that may be a
// perspective one.
class DeviationNotingDraw : public wrtest::RecordingDraw {
 public:
  class View : public wrtest::FixedViewport {
   public:
    bool isPerspective() const override { return perspective; }
    bool perspective = false;
  };
  double deviationFor(int32_t kind, const KvGePoint3d& at) const override {
    if (kind == 4) askedAt.push_back(at);
    return 0.01;
  }
  KvGiViewport& viewportInfo() const override { return view; }
  mutable View view;
  mutable std::vector<KvGePoint3d> askedAt;
};

double triangleArea(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c) {
  return 0.5 * (b - a).cross(c - a).length();
}

// Area of a face list's triangles; every face must be a triangle.
double meshArea(const KvArray<KvGePoint3d>& v, const KvArray<int32_t>& f, bool& onlyTriangles) {
  double area = 0.0;
  onlyTriangles = true;
  for (int32_t at = 0; at < f.length(); at += f[at] + 1) {
    if (f[at] != 3) {
      onlyTriangles = false;
      continue;
    }
    area += triangleArea(v[f[at + 1]], v[f[at + 2]], v[f[at + 3]]);
  }
  return area;
}

// The primitives drawn through the modeller, each centred on the origin, and the distance of a
// point from each one's surface.
struct BodyCase {
  const char* name;
  void (*make)(KvModelerGeometry&);
  double (*distance)(const KvGePoint3d&);
  // The draw modes that have nothing to draw: plane faces have no isolines, a whole sphere no
  // edges.
  uint32_t emptyModes;
};

// A 4 x 2 x 3 box: the distance to its nearest face.
double boxDistance(const KvGePoint3d& p) {
  const double dx = std::fabs(std::fabs(p.x) - 2), dy = std::fabs(std::fabs(p.y) - 1),
               dz = std::fabs(std::fabs(p.z) - 1.5);
  const bool inside =
      std::fabs(p.x) <= 2 + 1e-9 && std::fabs(p.y) <= 1 + 1e-9 && std::fabs(p.z) <= 1.5 + 1e-9;
  return inside ? std::min({dx, dy, dz}) : 1e9;
}

// A capped cylinder of radius 2 about the z axis, from z = -2.5 to 2.5.
double cylinderDistance(const KvGePoint3d& p) {
  const double radial = std::hypot(p.x, p.y);
  if (radial > 2 + 1e-9 || std::fabs(p.z) > 2.5 + 1e-9) return std::fabs(radial - 2) + 1e9;
  return std::min(std::fabs(radial - 2), std::fabs(std::fabs(p.z) - 2.5));
}

// A sphere of radius 3.
double sphereDistance(const KvGePoint3d& p) {
  return std::fabs(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) - 3);
}

const BodyCase kBodies[] = {
    {"box", [](KvModelerGeometry& m) { m.makeBox(4, 2, 3); }, boxDistance,
     KvBrepRenderer::kIsolines},
    {"cylinder", [](KvModelerGeometry& m) { m.makeFrustum(5, 2, 2, 2); }, cylinderDistance, 0},
    {"sphere", [](KvModelerGeometry& m) { m.makeSphere(3); }, sphereDistance,
     KvBrepRenderer::kEdges},
};

// A world draw that keeps every point its curves pass through (sampled) and every shell vertex.
class PointGeometry : public KvStaticRxObject<KvGiWorldGeometry> {
 public:
  KvGeMatrix3d modelToWorldMatrix() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d worldToModelMatrix() const override { return KvGeMatrix3d(); }
  void pushTransformMatrix(const KvGeMatrix3d&) override {}
  void pushTransformNormal(const KvGeVector3d&) override {}
  void popTransform() override {}
  void emitPolyline(int32_t count, const KvGePoint3d* p, const KvGeVector3d*, intptr_t) override {
    points.insert(points.end(), p, p + count);
  }
  void emitCircle(const KvGePoint3d& c, double r, const KvGeVector3d& n) override {
    const KvGeVector3d k = n * (1.0 / n.length());
    const KvGeVector3d any = k.anyPerpendicular();
    sweep(c, any * (r / any.length()), k, 2 * std::acos(-1.0));
  }
  void emitArc(const KvGePoint3d& c, double, const KvGeVector3d& n, const KvGeVector3d& s,
               double angle, int32_t) override {
    sweep(c, s, n * (1.0 / n.length()), angle);
  }
  void emitArcThroughPoints(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                            int32_t) override {
    points.insert(points.end(), {a, b, c});
  }
  void emitCircleThroughPoints(const KvGePoint3d& a, const KvGePoint3d& b,
                               const KvGePoint3d& c) override {
    points.insert(points.end(), {a, b, c});
  }
  void emitPolygon(int32_t count, const KvGePoint3d* p) override {
    points.insert(points.end(), p, p + count);
  }
  void emitLwPolyline(const KvGiPolyline&, uint32_t, uint32_t) override { ++unsampled; }
  void emitMesh(int32_t, int32_t, const KvGePoint3d*, const KvGiEdgeData*, const KvGiFaceData*,
                const KvGiVertexData*) override {
    ++unsampled;
  }
  void emitShell(int32_t count, const KvGePoint3d* v, int32_t, const int32_t*, const KvGiEdgeData*,
                 const KvGiFaceData*, const KvGiVertexData*) override {
    points.insert(points.end(), v, v + count);
    ++shells;
  }
  void emitText(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                int32_t, bool, const KvGiTextStyle*) override {}
  void emitTextScaled(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, double, double,
                      double, const KvChar*) override {}
  void emitXline(const KvGePoint3d&, const KvGePoint3d&) override { ++unsampled; }
  void emitRay(const KvGePoint3d&, const KvGePoint3d&) override { ++unsampled; }
  void emitNurbs(const KvGeNurbCurve3d&) override { ++unsampled; }
  void emitEllipticalArc(const KvGeEllipArc3d&, const KvGePoint3d*, int32_t) override {
    ++unsampled;
  }
  bool drawNested(const KvGiDrawable*) override { return false; }
  void pushClipRegion(KvGiClipBoundary*) override {}
  void popClipRegion() override {}
  void emitWorldLine(const KvGePoint3d p[2]) override { points.insert(points.end(), {p[0], p[1]}); }
  void emitImage(const KvGiPixelBlockBGRA32&, const KvGePoint3d&, const KvGeVector3d&,
                 const KvGeVector3d&, int32_t) override {}
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>&) override { ++unsampled; }
  void declareExtents(const KvGePoint3d[2]) override {}

  std::vector<KvGePoint3d> points;
  int shells = 0;
  int unsampled = 0;

 private:
  void sweep(const KvGePoint3d& c, const KvGeVector3d& s, const KvGeVector3d& k, double angle) {
    for (int i = 0; i <= 16; ++i) {
      const double t = angle * i / 16;
      points.push_back(c + s * std::cos(t) + k.cross(s) * std::sin(t));
    }
  }
};

class PointDraw : public KvStaticRxObject<KvGiWorldDraw> {
 public:
  int32_t regenKind() const override { return 0; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return traitsRecord; }
  KvGiGeometry& anyGeometry() const override { return geometry; }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.01; }
  uint32_t isolineCount() const override { return 4; }
  KvGiContext* drawContext() const override { return nullptr; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }
  KvGiWorldGeometry& worldGeometry() const override { return geometry; }

  mutable wrtest::RecordingTraits traitsRecord;
  mutable PointGeometry geometry;
};

}  // namespace

// A unit quad with a centred square hole of side 0.5: only triangles come out, covering the
// quad less the hole, and without colours or materials there is no face data.
TEST_F(MeshCollector, QuadWithHoleComesOutAsTrianglesOnly) {
  const KvGePoint3d v[8] = {{0, 0, 0},       {1, 0, 0},       {1, 1, 0},       {0, 1, 0},
                            {0.25, 0.25, 0}, {0.25, 0.75, 0}, {0.75, 0.75, 0}, {0.75, 0.25, 0}};
  const int32_t faces[] = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7};
  MeshCollector_Dummy collector(0);
  collector.collectShell(8, v, 10, faces);
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> out;
  KvGiFaceData* data = nullptr;
  collector.buildMesh(vertices, out, data);
  EXPECT_EQ(data, nullptr);
  ASSERT_GT(out.length(), 0);
  bool onlyTriangles = false;
  EXPECT_NEAR(meshArea(vertices, out, onlyTriangles), 1.0 - 0.25, 1e-12);
  EXPECT_TRUE(onlyTriangles);
  // Passed through, the face list stays as it came.
  MeshCollector_Dummy through(MeshCollector_Dummy::kPassFacesThrough);
  const int32_t quad[] = {4, 0, 1, 2, 3};
  through.collectShell(4, v, 5, quad);
  EXPECT_EQ(std::vector<int32_t>(through.collectedFaces().begin(), through.collectedFaces().end()),
            (std::vector<int32_t>{4, 0, 1, 2, 3}));
}

// Two shells sharing an edge weld into one vertex per place; points apart by more than the
// tolerance stay apart; a shell without faces keeps its vertex.
TEST_F(MeshCollector, WeldsWithinTheToleranceAndKeepsFirstAppearanceOrder) {
  struct Case {
    double shift;  // moves the second shell's shared points in y
    double dx;     // and in x: a neighbour a little below or above in x is still found
    int32_t expected;
  } cases[] = {{0.0, 0.0, 4},    {5e-11, 0.0, 4}, {1e-6, 0.0, 6},
               {0.0, -5e-11, 4}, {0.0, 5e-11, 4}, {0.0, 1e-6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dy " << c.shift << " dx " << c.dx);
    MeshCollector_Dummy collector(MeshCollector_Dummy::kPassFacesThrough);
    const KvGePoint3d a[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const KvGePoint3d b[3] = {{1 + c.dx, c.shift, 0}, {1, 1, 0}, {c.dx, 1 + c.shift, 0}};
    const int32_t tri[] = {3, 0, 1, 2};
    collector.collectShell(3, a, 4, tri);
    collector.collectShell(3, b, 4, tri);
    KvArray<KvGePoint3d> vertices;
    KvArray<int32_t> faces;
    KvGiFaceData* data = nullptr;
    collector.buildMesh(vertices, faces, data);
    EXPECT_EQ(vertices.length(), c.expected) << c.shift;
    ASSERT_EQ(faces.length(), 8);
    EXPECT_EQ(faces[1], 0);
    EXPECT_EQ(faces[3], 2);
    if (c.expected == 4) {
      EXPECT_EQ(faces[5], 1);  // the second shell's first point is the first shell's second
      EXPECT_EQ(faces[7], 2);
    }
  }
  MeshCollector_Dummy lone(0);
  const KvGePoint3d p[1] = {{3, 3, 3}};
  lone.collectShell(1, p, 0, nullptr);
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvGiFaceData* data = nullptr;
  lone.buildMesh(vertices, faces, data);
  EXPECT_EQ(vertices.length(), 1);
  EXPECT_EQ(faces.length(), 0);
}

// A colour set for one shell marks that shell's faces and no others, and goes back to none.
TEST_F(MeshCollector, ColourOfOneShellGivesFaceDataForEveryFace) {
  MeshCollector_Dummy collector(MeshCollector_Dummy::kPassFacesThrough);
  const KvGePoint3d a[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t tri[] = {3, 0, 1, 2};
  const KvCmEntityColor red(0xC2FF0000u);
  collector.worldDraw().traits().assignTrueColor(red);
  collector.collectShell(3, a, 4, tri);
  collector.collectShell(3, a, 4, tri);
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvGiFaceData* data = nullptr;
  collector.buildMesh(vertices, faces, data);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->trueColors, nullptr);
  EXPECT_EQ(data->materials, nullptr);
  EXPECT_EQ(data->mappers, nullptr);
  EXPECT_EQ(data->trueColors[0], red);
  EXPECT_EQ(data->trueColors[1].colorMethod(), KvCmEntityColor::kNone);
  ModelerGeometryUtilsVZ::releaseFaceData(data);
  // Faces that run past the list or name no vertex of their shell are not taken.
  MeshCollector_Dummy hostile(MeshCollector_Dummy::kPassFacesThrough);
  const int32_t bad[] = {3, 0, 1, 7, 9, 0};
  hostile.collectShell(3, a, 6, bad);
  EXPECT_EQ(hostile.collectedFaces().length(), 0);
  EXPECT_EQ(hostile.collectedVertices().length(), 3);
}

// One face with a material among faces without: every face gets an entry, null for the others,
// and a mapper given for a shell is copied for its faces while the others take the default.
TEST_F(MeshCollector, MaterialOfOneShellGivesEveryFaceAnEntry) {
  MeshCollector_Dummy collector(MeshCollector_Dummy::kPassFacesThrough);
  const KvGePoint3d a[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const int32_t two[] = {3, 0, 1, 2, 3, 0, 2, 3};
  const int32_t one[] = {3, 0, 1, 2};
  const KvSmartPtr<KvDbStubFactory> stubs = kvdbNewStubExtFactory();
  KvDbStub* const material = stubs->createStub(nullptr, KvDbHandle(0x2A));
  KvGiMapper mapper;
  mapper.projection = 3;
  mapper.uTiling = 2;
  mapper.vTiling = 4;
  mapper.autoTransform = 0;
  mapper.transform.makeTranslation(KvGeVector3d(7, 0, 0));
  KvGiSubEntityTraits& traits = collector.worldDraw().traits();
  collector.collectShell(4, a, 4, one);
  traits.assignMaterial(material);
  traits.assignMapper(&mapper);
  collector.collectShell(4, a, 8, two);
  traits.assignMaterial(nullptr);
  traits.assignMapper(nullptr);
  collector.collectShell(4, a, 4, one);
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvGiFaceData* data = nullptr;
  collector.buildMesh(vertices, faces, data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->trueColors, nullptr);
  ASSERT_NE(data->materials, nullptr);
  ASSERT_NE(data->mappers, nullptr);
  const KvGiObjectId expected[4] = {nullptr, material, material, nullptr};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(data->materials[i], expected[i]) << i;
    const KvGiMapper& got = data->mappers[i];
    if (expected[i]) {
      EXPECT_EQ(got, mapper) << i;  // the whole mapper is copied, not only its projection
    } else {
      // The default mapping: all four values 1 and the identity.
      EXPECT_EQ(got.projection, 1) << i;
      EXPECT_EQ(got.uTiling, 1) << i;
      EXPECT_EQ(got.vTiling, 1) << i;
      EXPECT_EQ(got.autoTransform, 1) << i;
      EXPECT_TRUE(got.transform.isEqualTo(KvGeMatrix3d())) << i;
    }
  }
  EXPECT_EQ(vertices.length(), 4);  // the three shells' corners weld
  ModelerGeometryUtilsVZ::releaseFaceData(data);
  // A record the caller supplies is left alone.
  KvGiFaceData own;
  KvGiFaceData* given = &own;
  collector.buildMesh(vertices, faces, given);
  EXPECT_EQ(given, &own);
  EXPECT_EQ(own.materials, nullptr);
  stubs->freeStub(material);
}

// With the default settings the deviation is worked out at every draw, so the facet resolution
// is refused; the tests that turn it into an angle switch viewDependent (the renderer's name of
// facetResolutionFromDatabase) off.
TEST_F(DrawingModeller, FacetResolutionBecomesTheModuleAngle) {
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeBox(1, 1, 1);
  EXPECT_FALSE(modeller.setDrawDeviation(0.5));
  KvModelerGeometryDrawSettings settings = wrDrawContext::modelerDefaults();
  settings.viewDependent = 0;
  // Nor is it taken while the settings do not follow the facet resolution.
  settings.useFacetRes = 0;
  KvModelerGeometryModule::setDrawSettings(&settings);
  EXPECT_FALSE(modeller.setDrawDeviation(0.5));
  KvModelerGeometryDrawSettings unchanged;
  KvModelerGeometryModule::getDrawSettings(unchanged);
  EXPECT_EQ(unchanged.maxAngle, settings.maxAngle);
  settings.useFacetRes = 1;
  KvModelerGeometryModule::setDrawSettings(&settings);
  struct Case {
    double resolution;
    bool accepted;
    double angle;
  } cases[] = {{0.5, true, 15.0},
               {10.0, true, 3.5131},
               {0.005, false, 3.5131},
               {11.0, false, 3.5131},
               {0.01, true, 30.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(modeller.setDrawDeviation(c.resolution), c.accepted) << c.resolution;
    KvModelerGeometryDrawSettings now;
    KvModelerGeometryModule::getDrawSettings(now);
    EXPECT_NEAR(now.maxAngle, c.angle, 1e-3) << c.resolution;
  }
  // A drawn body's cache is emptied once by a new angle, and left alone by the same one.
  wrtest::RecordingDraw draw;
  EXPECT_TRUE(modeller.drawWithRenderer(&draw, KvBrepRenderer::kShaded, nullptr));
  ASSERT_NE(modeller.renderer()->viewCache(), nullptr);
  EXPECT_TRUE(modeller.setDrawDeviation(0.01));
  EXPECT_NE(modeller.renderer()->viewCache(), nullptr);
  EXPECT_TRUE(modeller.setDrawDeviation(0.5));
  EXPECT_EQ(modeller.renderer()->viewCache(), nullptr);
  EXPECT_TRUE(modeller.isRendererCacheEnabled());
}

// The drawing modeller switches its renderer's cache off, keeping or deleting what it drew as
// asked, and on again; the ACIS modeller without drawing has no cache to switch.
TEST_F(DrawingModeller, TheRendererCacheIsSwitchedOffAndOnAsAsked) {
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeBox(1, 1, 1);
  wrtest::RecordingDraw draw;
  ASSERT_TRUE(modeller.drawWithRenderer(&draw, KvBrepRenderer::kShaded, nullptr));
  ASSERT_NE(modeller.renderer()->viewCache(), nullptr);
  modeller.disableRendererCache(false);
  EXPECT_FALSE(modeller.isRendererCacheEnabled());
  EXPECT_NE(modeller.renderer()->viewCache(), nullptr) << "kept";
  modeller.enableRendererCache();
  EXPECT_TRUE(modeller.isRendererCacheEnabled());
  modeller.disableRendererCache(true);
  EXPECT_FALSE(modeller.isRendererCacheEnabled());
  EXPECT_EQ(modeller.renderer()->viewCache(), nullptr) << "deleted";
  modeller.enableRendererCache();
  EXPECT_TRUE(modeller.isRendererCacheEnabled());

  class WithoutDrawing : public KvModelerGeometryNRImpl {
   public:
    KvResult copySilhouetteCurves(KvArray<std::shared_ptr<KvGeCurve3d>>&) const override {
      return eNotImplementedYet;
    }
    KvResult booleanOper(KvDbDatabase*, int32_t, KvModelerGeometry*, int32_t, int32_t,
                         KvModelerGeometryPtr&, KvArray<KvDbEntity*>*) override {
      return eNotImplementedYet;
    }
    KvResult booleanOperInPlace(KvDbDatabase*, int32_t, KvModelerGeometry*, int32_t,
                                int32_t) override {
      return eNotImplementedYet;
    }
  };
  KvStaticRxObject<WithoutDrawing> acis;
  acis.makeBox(1, 1, 1);
  acis.enableRendererCache();
  EXPECT_FALSE(acis.isRendererCacheEnabled());
}

// A draw without value pair hands the renderer a facet factor: the drawing's FACETRES (1.0 for a
// draw that reaches no drawing) for a shaded mode when the settings follow the facet resolution,
// 0 in every other case; a draw with a value pair leaves the factor as it was.
TEST_F(DrawingModeller, ShadedDrawsTakeTheFacetFactorOnlyWhenTheSettingsFollowTheResolution) {
  struct Case {
    uint32_t mode;
    uint8_t useFacetRes;
    bool withPair;
    double factor;
  } cases[] = {{KvBrepRenderer::kShadedWithWires, 1, false, 1.0},
               {KvBrepRenderer::kShaded, 1, false, 1.0},
               {KvBrepRenderer::kEdges, 1, false, 0.0},
               {KvBrepRenderer::kIsolines, 1, false, 0.0},
               {KvBrepRenderer::kShadedWithWires, 0, false, 0.0},
               {KvBrepRenderer::kShaded, 0, false, 0.0},
               {KvBrepRenderer::kShaded | KvBrepRenderer::kIsolinesGiven, 1, true, 7.0}};
  for (const Case& c : cases) {
    KvModelerGeometryDrawSettings settings = wrDrawContext::modelerDefaults();
    settings.useFacetRes = c.useFacetRes;
    KvModelerGeometryModule::setDrawSettings(&settings);
    KvStaticRxObject<KvModelerGeometryImpl> modeller;
    modeller.makeBox(1, 1, 1);
    modeller.renderer()->setFacetResolution(7.0);
    PointDraw draw;
    const int32_t pair[2] = {2, 2};
    EXPECT_TRUE(modeller.drawWithRenderer(&draw, int32_t(c.mode), c.withPair ? pair : nullptr))
        << c.mode;
    EXPECT_EQ(modeller.renderer()->facetResolution(), c.factor)
        << c.mode << " " << int(c.useFacetRes);
    EXPECT_TRUE(modeller.isRendererCacheEnabled()) << c.mode;
  }
}

// Box, cylinder and sphere drawn shaded, as edges and as isolines: every point drawn lies on the
// body within the deviation of its tessellation.
TEST_F(DrawingModeller, PrimitivesDrawOnTheirBodies) {
  for (const BodyCase& body : kBodies) {
    KvStaticRxObject<KvModelerGeometryImpl> modeller;
    body.make(modeller);
    KvArray<KvGePoint3d> vertices;
    KvArray<int32_t> faces;
    KvGiFaceData* data = nullptr;
    ASSERT_EQ(modeller.generateMesh(nullptr, vertices, faces, data), eOk) << body.name;
    ModelerGeometryUtilsVZ::releaseFaceData(data);
    ASSERT_GT(vertices.length(), 3) << body.name;
    // Mesh vertices are points of the surfaces themselves.
    for (const KvGePoint3d& p : vertices)
      EXPECT_LT(body.distance(p), 1e-6) << body.name;
    bool onlyTriangles = false;
    meshArea(vertices, faces, onlyTriangles);
    EXPECT_TRUE(onlyTriangles) << body.name;
    for (uint32_t mode :
         {KvBrepRenderer::kEdges, KvBrepRenderer::kIsolines, KvBrepRenderer::kShadedWithWires}) {
      PointDraw draw;
      ASSERT_TRUE(modeller.drawWithRenderer(&draw, int32_t(mode), nullptr)) << body.name;
      const std::vector<KvGePoint3d>& drawn = draw.geometry.points;
      EXPECT_EQ(draw.geometry.unsampled, 0) << body.name << " mode " << mode;
      EXPECT_EQ(draw.geometry.shells > 0, mode == KvBrepRenderer::kShadedWithWires) << body.name;
      if (body.emptyModes & mode) {
        EXPECT_TRUE(drawn.empty()) << body.name << " mode " << mode;
        continue;
      }
      ASSERT_FALSE(drawn.empty()) << body.name << " mode " << mode;
      // Chords of curved edges stay within the draw's deviation (0.01) of the body.
      for (const KvGePoint3d& p : drawn)
        EXPECT_LT(body.distance(p), 0.02) << body.name << " mode " << mode;
    }
  }
}

// Moving the body moves its cached drawing with it, and a mesh made afterwards lies on the moved
// body; a body that cannot move leaves the cache where it was.
TEST_F(DrawingModeller, TransformMovesTheCachedDrawing) {
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeBox(4, 2, 3);
  wrtest::RecordingDraw draw;
  ASSERT_TRUE(modeller.drawWithRenderer(&draw, KvBrepRenderer::kShaded, nullptr));
  const wrRenderCache* cache = modeller.renderer()->viewCache();
  ASSERT_NE(cache, nullptr);
  KvGeMatrix3d shift;
  shift.setTranslationPart(KvGeVector3d(10, 0, 0));
  ASSERT_TRUE(modeller.transform(shift));
  ASSERT_EQ(modeller.renderer()->viewCache(), cache);
  EXPECT_EQ(cache->matrix, shift);
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvGiFaceData* data = nullptr;
  ASSERT_EQ(modeller.generateMesh(nullptr, vertices, faces, data), eOk);
  ModelerGeometryUtilsVZ::releaseFaceData(data);
  ASSERT_GT(vertices.length(), 0);
  for (const KvGePoint3d& p : vertices)
    EXPECT_LT(boxDistance(KvGePoint3d(p.x - 10, p.y, p.z)), 1e-9);
  KvStaticRxObject<KvModelerGeometryImpl> empty;
  EXPECT_FALSE(empty.transform(shift));
}

// A second world draw replays the cached tessellation: the same shells come out again.
TEST_F(DrawingModeller, SecondDrawReplaysTheSameShells) {
  for (const BodyCase& body : kBodies) {
    KvStaticRxObject<KvModelerGeometryImpl> modeller;
    body.make(modeller);
    PointDraw first, second;
    ASSERT_TRUE(modeller.drawWithRenderer(&first, KvBrepRenderer::kShadedWithWires, nullptr));
    ASSERT_NE(modeller.renderer()->viewCache(), nullptr) << body.name;
    EXPECT_FALSE(modeller.renderer()->viewCache()->isEmpty()) << body.name;
    ASSERT_TRUE(modeller.drawWithRenderer(&second, KvBrepRenderer::kShadedWithWires, nullptr));
    EXPECT_GT(first.geometry.shells, 0) << body.name;
    EXPECT_EQ(second.geometry.shells, first.geometry.shells) << body.name;
    EXPECT_EQ(second.geometry.points.size(), first.geometry.points.size()) << body.name;
  }
}

// Meshing with parameters replaces the module settings for the draw only, whether the body can
// be drawn or not.
TEST_F(DrawingModeller, MeshParametersLeaveTheModuleSettingsAsTheyWere) {
  KvModelerGeometryDrawSettings before = wrDrawContext::modelerDefaults();
  before.maxAngle = 22.5;
  before.countLimit = 321;
  KvModelerGeometryModule::setDrawSettings(&before);
  KvModelerMeshParameters parameters;
  parameters.p1 = 10.0;
  parameters.count = 50;
  for (bool withBody : {true, false}) {
    KvStaticRxObject<KvModelerGeometryImpl> modeller;
    if (withBody) modeller.makeSphere(1);
    KvArray<KvGePoint3d> vertices;
    KvArray<int32_t> faces;
    KvGiFaceData* data = nullptr;
    modeller.generateMesh(&parameters, vertices, faces, data);
    ModelerGeometryUtilsVZ::releaseFaceData(data);
    KvModelerGeometryDrawSettings after;
    KvModelerGeometryModule::getDrawSettings(after);
    EXPECT_EQ(after, before) << withBody;
    EXPECT_EQ(withBody, vertices.length() > 0);
  }
}

// While a mesh is made the renderer works with the mesh parameters in the draw settings' fields:
// the count as the count limit, p3 as the longest edge, p1 as the angle, p0 as the deviation and
// p2 as the reserved value, not following the facet resolution and worked out at the draw.
TEST_F(DrawingModeller, MeshParametersBecomeTheSettingsTheRendererDrawsWith) {
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeSphere(1);
  KvModelerMeshParameters parameters;
  parameters.p0 = 0.25;
  parameters.p1 = 10.0;
  parameters.p2 = 0.5;
  parameters.p3 = 7.0;
  parameters.count = 50;
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvGiFaceData* data = nullptr;
  ASSERT_EQ(modeller.generateMesh(&parameters, vertices, faces, data), eOk);
  ModelerGeometryUtilsVZ::releaseFaceData(data);
  const KvModelerGeometryDrawSettings& used = modeller.renderer()->context();
  EXPECT_EQ(used.countLimit, 50);
  EXPECT_EQ(used.maxEdgeLength, 7.0);
  EXPECT_EQ(used.maxAngle, 10.0);
  EXPECT_EQ(used.deviation, 0.25);
  EXPECT_EQ(used.reservedValue, 0.5);
  EXPECT_EQ(used.useFacetRes, 0);
  EXPECT_EQ(used.viewDependent, 1);
}

// Without the graphics module the renderer cannot make the extents calculator it measures the
// deviation with: the draw fails, the mesh answers eDegenerateGeometry and the module settings
// are back as they were.
TEST(DrawingModellerWithoutGraphics, FailedMeshRestoresTheModuleSettings) {
  KvModelerGeometryDrawSettings before;
  KvModelerGeometryModule::getDrawSettings(before);
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeSphere(1);
  KvModelerMeshParameters parameters;
  parameters.p1 = 10.0;
  parameters.count = 50;
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvGiFaceData* data = nullptr;
  EXPECT_EQ(modeller.generateMesh(&parameters, vertices, faces, data), eDegenerateGeometry);
  EXPECT_EQ(data, nullptr);
  EXPECT_TRUE(vertices.isEmpty());
  KvModelerGeometryDrawSettings after;
  KvModelerGeometryModule::getDrawSettings(after);
  EXPECT_EQ(after, before);
}

// A cylinder seen from the side: its silhouette holds the two straight outlines at y = +-r
// running the cylinder's height.
TEST_F(DrawingModeller, CylinderFromTheSideShowsTwoOutlines) {
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeFrustum(5, 2, 2, 2);
  wrtest::RecordingDraw shaded;
  ASSERT_TRUE(modeller.drawWithRenderer(&shaded, KvBrepRenderer::kShaded, nullptr));
  wrtest::RecordingDraw side;
  side.viewport.direction = KvGeVector3d(-1, 0, 0);
  ASSERT_TRUE(modeller.drawSilhouettes(&side));
  double plus = 0.0, minus = 0.0;
  for (const auto& line : side.geometry.lines) {
    const double dz = std::fabs(line.to.z - line.from.z);
    if (line.from.y > 1.9 && line.to.y > 1.9) plus += dz;
    if (line.from.y < -1.9 && line.to.y < -1.9) minus += dz;
  }
  EXPECT_NEAR(plus, 5.0, 1e-6);
  EXPECT_NEAR(minus, 5.0, 1e-6);
}

// The host's silhouette mode chooses the path: 0 (a fresh host's) the renderer's outlines of a
// cylinder seen from the side, any mode but 0 and 1 nothing at all (mode 1, exact tracing, is
// shown with the traced silhouettes).
TEST_F(SilhouetteHost, TheHostsSilhouetteModeChoosesThePath) {
  EXPECT_EQ(host_.silhouetteMode(), 0);
  EXPECT_EQ(host_.silhouetteLineweight(), -4);
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeFrustum(5, 2, 2, 2);
  struct Case {
    int16_t mode;
    bool drawn;
  } cases[] = {{0, true}, {2, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    host_.setSilhouetteMode(c.mode);
    EXPECT_EQ(host_.silhouetteMode(), c.mode);
    wrtest::RecordingDraw side;
    side.context = &context_;
    side.viewport.direction = KvGeVector3d(-1, 0, 0);
    EXPECT_EQ(modeller.drawSilhouettes(&side), c.drawn);
    double outline = 0.0;
    for (const auto& line : side.geometry.lines) {
      const bool atRadius = std::fabs(std::fabs(line.from.y) - 2.0) < 0.1 &&
                            std::fabs(std::fabs(line.to.y) - 2.0) < 0.1;
      if (atRadius) outline += std::fabs(line.to.z - line.from.z);
    }
    EXPECT_NEAR(outline, c.drawn ? 10.0 : 0.0, 1e-6);
  }
  host_.setSilhouetteLineweight(-1);
  EXPECT_EQ(host_.silhouetteLineweight(), -1);
}

// The deviation of a silhouette pass is asked at a point of the body in a perspective view,
// whose scale changes with depth, and at the origin in a parallel one.
TEST_F(SilhouetteHost, APerspectiveViewAsksTheDeviationAtAPointOfTheBody) {
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  modeller.makeBox(2, 4, 6);
  for (const bool perspective : {false, true}) {
    SCOPED_TRACE(perspective);
    DeviationNotingDraw draw;
    draw.context = &context_;
    draw.view.perspective = perspective;
    draw.view.direction = KvGeVector3d(-1, 0, 0);
    ASSERT_TRUE(modeller.drawSilhouettes(&draw));
    ASSERT_FALSE(draw.askedAt.empty());
    const KvGePoint3d at = draw.askedAt.front();
    if (!perspective) {
      EXPECT_EQ(at, KvGePoint3d(0, 0, 0));
      continue;
    }
    // A corner of the box.
    EXPECT_NEAR(std::fabs(at.x), 1.0, 1e-9);
    EXPECT_NEAR(std::fabs(at.y), 2.0, 1e-9);
    EXPECT_NEAR(std::fabs(at.z), 3.0, 1e-9);
  }
}

// A material handle of the face data names a material of the drawing; a zero handle, a handle
// of another kind of object, one the drawing does not hold and a missing drawing name none.
TEST_F(SilhouetteHost, MaterialHandlesResolveOnlyToMaterials) {
  database_->createDefaultObjects(0);
  const KvDbObjectId global = database_->globalMaterialId();
  ASSERT_FALSE(global.isNull());
  const KvDbObjectId space = database_->modelSpaceBlockId();
  const uint64_t globalHandle = uint64_t(global.handle());
  struct Case {
    const char* what;
    const KvDbDatabase* database;
    uint64_t handle;
    KvDbObjectId expected;
  } cases[] = {
      {"a material", database_.get(), globalHandle, global},
      {"the model space block", database_.get(), uint64_t(space.handle()), KvDbObjectId()},
      {"a zero handle", database_.get(), 0, KvDbObjectId()},
      {"a handle the drawing does not hold", database_.get(), 0x7FFFFFF0, KvDbObjectId()},
      {"no drawing", nullptr, globalHandle, KvDbObjectId()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MeshCollector_Dummy::materialIdFromHandle(c.database, c.handle), c.expected);
    // The renderer asks through the collector's draw context, which gives the same answer.
    MeshCollector_Dummy collector(0);
    KvGiContext* context = collector.worldDraw().drawContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->materialIdByHandle(c.database, c.handle), c.expected.stub());
  }
}

// The collector's transform is replaced by each push, not stacked, and moves the welded
// vertices as they go out.
TEST_F(MeshCollector, TheLastPushedTransformMovesTheOutputVertices) {
  MeshCollector_Dummy collector(MeshCollector_Dummy::kPassFacesThrough);
  KvGeMatrix3d first, second;
  first.makeTranslation(KvGeVector3d(100, 0, 0));
  second.makeTranslation(KvGeVector3d(0, 0, 5));
  collector.worldDraw().anyGeometry().pushTransformMatrix(first);
  collector.worldDraw().anyGeometry().pushTransformMatrix(second);
  const KvGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t tri[] = {3, 0, 1, 2};
  collector.collectShell(3, v, 4, tri);
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvGiFaceData* data = nullptr;
  collector.buildMesh(vertices, faces, data);
  ASSERT_EQ(vertices.length(), 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(vertices[i], KvGePoint3d(v[i].x, v[i].y, 5)) << i;
  // A projective transform divides by the weight it gives each point.
  KvGeMatrix3d halve;
  halve.entry[3][3] = 2.0;
  collector.worldDraw().anyGeometry().pushTransformMatrix(halve);
  collector.buildMesh(vertices, faces, data);
  ASSERT_EQ(vertices.length(), 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(vertices[i], KvGePoint3d(v[i].x / 2, v[i].y / 2, 0)) << i;
}

// A draw holds the on-demand modeller its entity was given and hands it the material map, then
// the deviation, then the draw itself: all three reach the one modeller built from the bytes,
// the one the entity's slot then holds, so the drawing it caches is made with that map and is
// dropped by a new deviation.
TEST_F(DrawingModeller, OnDemandDrawsWithTheMapAndDeviationItWasGiven) {
  KvModelerGeometryDrawSettings settings = wrDrawContext::modelerDefaults();
  settings.viewDependent = 0;
  KvModelerGeometryModule::setDrawSettings(&settings);
  KvStaticRxObject<KvModelerGeometryImpl> box;
  box.makeBox(2, 3, 4);
  std::vector<uint8_t> sat;
  ASSERT_EQ(box.writeAcis(sat, KvModelerGeometry::kSatText, 1), eOk);
  KvModelerGeometryPtr slot;
  kvdbKeepModelerData(slot, sat.data(), sat.size());
  const KvModelerGeometryPtr held = slot;
  const auto* onDemand = dynamic_cast<const KvModelerGeometryOnDemand*>(held.get());
  ASSERT_NE(onDemand, nullptr);
  int defaultEntry = 0;
  KvModelerMaterialMap map;
  map.defaultEntry = &defaultEntry;
  map.entries = {{0x100000002ull, 0x2Aull}};

  ASSERT_EQ(held->setMaterialMap(&map), eOk);
  auto* real = dynamic_cast<KvModelerGeometryImpl*>(slot.get());
  ASSERT_NE(real, nullptr);
  EXPECT_TRUE(held->setDrawDeviation(0.5));
  wrtest::RecordingDraw draw;
  ASSERT_TRUE(held->drawWithRenderer(&draw, KvBrepRenderer::kShaded, nullptr));
  EXPECT_EQ(slot.get(), real) << "the slot keeps the modeller the map went to";
  EXPECT_EQ(real->materialMap(), map) << "the draw's modeller has the map";
  ASSERT_NE(real->renderer()->viewCache(), nullptr) << "the slot's modeller made the drawing";
  EXPECT_TRUE(held->setDrawDeviation(0.01));
  EXPECT_EQ(real->renderer()->viewCache(), nullptr) << "a new deviation drops what was drawn";
  EXPECT_EQ(onDemand->loadModeler().get(), real) << "built once";
}

}  // namespace kvmodelergeometrydrawtest
