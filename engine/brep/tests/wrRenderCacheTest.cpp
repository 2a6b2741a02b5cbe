// The render cache over a body made here, whose faces and edges answer what each test sets: the
// reuse test, the replay that pairs faces with cached meshes by marker, the shell each mesh
// becomes and the transform of a whole cache, all received by a recording draw.
#include "KvBrepRenderCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiHatchPattern.h"
#include "KvGiMapper.h"
#include "KvGiPipelineTestSupport.h"
#include "KvIBrEntity.h"
#include "KvString.h"
#include "wrDrawContext.h"
#include "wrRenderCacheElement.h"
#include "wrShellRecorder.h"

namespace {

template <class Element>
Element* cacheRingStep(const std::vector<Element*>& ring, Element* start, Element*& current) {
  if (!start) return current = ring.empty() ? nullptr : ring.front();
  Element* at = current ? current : start;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    if (ring[i] == at) return current = ring[i + 1];
  return current = start;
}

class RcFace final : public KvIBrFace {
 public:
  bool fillNurbSurface(KvGeNurbSurface&) const override { return false; }
  KvGeSurface* createSurface() const override { return nullptr; }
  bool getSurfaceKind(KvGeEntityKind& kind) const override {
    kind = kPlane;
    return true;
  }
  bool isSameSenseAsSurface() const override { return true; }
  KvIBrShell* owningShell() const override { return nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop*, KvIBrLoop*& current) const override { return current = nullptr; }
  KvResult getId(int32_t& out) const override {
    if (id < 0) return eNotImplementedYet;
    out = id;
    return eOk;
  }
  bool getTrueColor(uint32_t& c) const override {
    if (!color) return false;
    c = color;
    return true;
  }
  bool getMaterialHandle(uint64_t& h) const override {
    if (!materialHandle) return false;
    h = materialHandle;
    return true;
  }
  bool getAuxiliaryAttributePair(void*& first, void*& second) const override {
    if (!fillLow) return false;
    first = reinterpret_cast<void*>(uintptr_t(fillLow));
    second = reinterpret_cast<void*>(uintptr_t(fillHigh));
    return true;
  }
  bool fillAuxiliaryObject(void* object) const override {
    if (!fillsPattern) return false;
    static_cast<KvGiHatchPattern*>(static_cast<KvRxObject*>(object))->patternScale = 3.0;
    return true;
  }
  bool reservedFaceQuery(void* first, void* second) const override {
    if (!hasFillValues) return false;
    static_cast<double*>(first)[0] = fillValues[0];
    static_cast<double*>(first)[1] = fillValues[1];
    static_cast<double*>(second)[0] = fillValues[2];
    static_cast<double*>(second)[1] = fillValues[3];
    return true;
  }
  bool getMaterialName(KvString& name) const override {
    if (materialName.isEmpty()) return false;
    name = materialName;
    return true;
  }
  int32_t id = -1;
  uint32_t color = 0;
  uint64_t materialHandle = 0;
  KvString materialName;
  uint32_t fillLow = 0, fillHigh = 0;
  bool fillsPattern = false;
  bool hasFillValues = false;
  double fillValues[4] = {0, 0, 0, 0};
};

class RcEdge final : public KvIBrEdge {
 public:
  KvIBrVertex* startVertex() const override { return nullptr; }
  KvIBrVertex* endVertex() const override { return nullptr; }
  KvGeEntityKind curveKind() const override { return kLineSeg3d; }
  KvResult getCurve(KvGeCurve3d*& curve) const override {
    curve = nullptr;
    return eDegenerateGeometry;
  }
  KvGeCurve3d* createCurve() const override { return nullptr; }
  bool fillNurbCurve(KvGeNurbCurve3d&) const override { return false; }
  bool isSameSenseAsCurve() const override { return true; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge*, KvIBrCoedge*& current) const override {
    return current = nullptr;
  }
  KvResult getId(int32_t& out) const override {
    out = id;
    return eOk;
  }
  bool getTrueColor(uint32_t& c) const override {
    if (!color) return false;
    c = color;
    return true;
  }
  int32_t id = 0;
  uint32_t color = 0;
};

class RcShell final : public KvIBrShell {
 public:
  KvIBrComplex* owningComplex() const override { return nullptr; }
  KvIBrFace* stepFace(KvIBrFace* start, KvIBrFace*& current) const override {
    return cacheRingStep(faces, start, current);
  }
  std::vector<KvIBrFace*> faces;
};

class RcComplex final : public KvIBrComplex {
 public:
  KvIBrShell* stepShell(KvIBrShell* start, KvIBrShell*& current) const override {
    return cacheRingStep(shells, start, current);
  }
  std::vector<KvIBrShell*> shells;
};

class RcFile final : public KvIBrFile {
 public:
  KvIBrComplex* stepComplex(KvIBrComplex* start, KvIBrComplex*& current) const override {
    return cacheRingStep(complexes, start, current);
  }
  KvIBrEdge* stepEdge(KvIBrEdge* start, KvIBrEdge*& current) const override {
    return cacheRingStep(edges, start, current);
  }
  KvIBrFace* stepFace(KvIBrFace*, KvIBrFace*& current) const override { return current = nullptr; }
  KvIBrShell* stepShell(KvIBrShell*, KvIBrShell*& current) const override {
    return current = nullptr;
  }
  KvIBrVertex* stepVertex(KvIBrVertex*, KvIBrVertex*& current) const override {
    return current = nullptr;
  }
  KvIBrBrep* stepBrep(KvIBrBrep*, KvIBrBrep*& current) const override { return current = nullptr; }
  std::vector<KvIBrComplex*> complexes;
  std::vector<KvIBrEdge*> edges;
};

// Three faces in two shells (faces 0 and 1 in the first), so that the face numbering runs on
// across shells; three edges with identifiers 21, 22, 23.
struct CacheBody {
  RcFile file;
  RcComplex complex;
  RcShell shells[2];
  RcFace faces[3];
  RcEdge edges[3];
  CacheBody() {
    file.complexes = {&complex};
    complex.shells = {&shells[0], &shells[1]};
    shells[0].faces = {&faces[0], &faces[1]};
    shells[1].faces = {&faces[2]};
    for (int i = 0; i < 3; ++i) {
      edges[i].id = 21 + i;
      file.edges.push_back(&edges[i]);
    }
  }
  KvBrBrep brep() {
    KvBrBrep b;
    b.setImplementation(&file);
    return b;
  }
};

// A mesh of n triangles over a fan of n + 2 points, its edge values running 0, 1, 2.
wrRenderCacheElement fanElement(int32_t marker, int32_t n) {
  wrRenderCacheElement e;
  e.faceMarker = marker;
  for (int32_t i = 0; i < n + 2; ++i)
    e.vertices.pushBack(KvGePoint3d(std::cos(0.3 * i), std::sin(0.3 * i), marker));
  KvArray<int32_t> indices;
  for (int32_t t = 0; t < n; ++t) {
    indices.pushBack(0);
    indices.pushBack(t + 1);
    indices.pushBack(t + 2);
  }
  e.triangles.setWidthAndCount(uint32_t(indices.length()), uint32_t(e.vertices.length()));
  e.triangles.assignFrom(indices);
  KvArray<uint8_t> values;
  for (int32_t k = 0; k < 3 * n; ++k)
    values.pushBack(uint8_t(k % 3));
  e.edgeFlags.pack(values);
  return e;
}

wrRenderCache cacheOf(const std::vector<int32_t>& markers) {
  wrRenderCache cache;
  for (int32_t m : markers)
    cache.append(fanElement(m, 2));
  return cache;
}

std::vector<intptr_t> shellMarkers(const wrtest::RecordingDraw& draw) {
  std::vector<intptr_t> out;
  for (const wrtest::RecordedShell& s : draw.geometry.shells)
    out.push_back(s.traits.marker);
  return out;
}

KvGeMatrix3d cacheTranslation(double x, double y, double z) {
  KvGeMatrix3d m;
  m.entry[0][3] = x;
  m.entry[1][3] = y;
  m.entry[2][3] = z;
  return m;
}

constexpr uint32_t kNoColor = uint32_t(KvCmEntityColor::kNone) << 24;

using CacheXyz = std::vector<std::vector<double>>;
CacheXyz cacheXyz(const std::vector<KvGeVector3d>& v) {
  CacheXyz out;
  for (const KvGeVector3d& w : v)
    out.push_back({w.x, w.y, w.z});
  return out;
}
CacheXyz cacheXy(const std::vector<KvGeVector2d>& v) {
  CacheXyz out;
  for (const KvGeVector2d& w : v)
    out.push_back({w.x, w.y});
  return out;
}

}  // namespace

TEST(WrRenderCache, ANewCacheHasTheRendererDefaultsButIsNotReusedWhileEmpty) {
  CacheBody body;
  wrRenderCache cache;
  const wrDrawContext defaults;
  EXPECT_TRUE(wrRenderCache::sameSettings(cache.context, defaults));
  EXPECT_EQ(cache.context.maxAngle, 15.0);
  EXPECT_EQ(cache.context.splineSubdivisions, 2);
  EXPECT_EQ(cache.matrix, KvGeMatrix3d());
  EXPECT_FALSE(wrReuseRenderCache(&cache, defaults, body.brep(), nullptr, nullptr, false));
  EXPECT_FALSE(wrReuseRenderCache(nullptr, defaults, body.brep(), nullptr, nullptr, false));
}

// Only the settings that change a mesh decide: a difference in any of them clears the cache and
// puts its matrix back; the exact-parameter and view-dependent bytes do not.
TEST(WrRenderCache, ReuseComparesTheMeshSettingsAndClearsOnAnyDifference) {
  struct Case {
    const char* name;
    std::function<void(wrDrawContext&)> change;
    bool reused;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](wrDrawContext&) {}, true},
      {"exactParams", [](wrDrawContext& c) { c.exactParams = 1; }, true},
      {"viewDependent", [](wrDrawContext& c) { c.viewDependent = 1; }, true},
      {"countLimit", [](wrDrawContext& c) { c.countLimit = 9999; }, false},
      {"maxEdgeLength", [](wrDrawContext& c) { c.maxEdgeLength = 1e-300; }, false},
      {"maxAngle", [](wrDrawContext& c) { c.maxAngle = std::nextafter(15.0, 16.0); }, false},
      {"deviation", [](wrDrawContext& c) { c.deviation = 1e-320; }, false},
      {"reservedValue", [](wrDrawContext& c) { c.reservedValue = -0.5; }, false},
      {"splineSubdivisions", [](wrDrawContext& c) { c.splineSubdivisions = 3; }, false},
      {"edgeSegmentCount", [](wrDrawContext& c) { c.edgeSegmentCount = 4; }, false},
      {"useFacetRes", [](wrDrawContext& c) { c.useFacetRes = 1; }, false},
  };
  CacheBody body;
  for (const Case& c : cases) {
    wrRenderCache cache = cacheOf({5, 9, 13});
    cache.matrix = cacheTranslation(1, 2, 3);
    wrDrawContext asked;
    c.change(asked);
    wrtest::RecordingDraw draw;
    EXPECT_EQ(wrReuseRenderCache(&cache, asked, body.brep(), &draw, nullptr, false), c.reused)
        << c.name;
    EXPECT_EQ(cache.count(), c.reused ? 3u : 0u) << c.name;
    EXPECT_EQ(cache.matrix == KvGeMatrix3d(), !c.reused) << c.name;
    EXPECT_EQ(draw.geometry.shells.size(), c.reused ? 3u : 0u) << c.name;
  }
}

// Faces and elements are walked in step by marker: faces without their own identifier count on
// across shells (5, 9, 13), an identifier replaces the count, and a face with no cached mesh is
// passed over while the cursor waits.
TEST(WrRenderCache, TheReplayPairsFacesWithElementsByMarker) {
  struct Case {
    const char* name;
    std::vector<int32_t> elements;
    int32_t secondFaceId;
    int32_t onlyMarker;
    std::vector<intptr_t> drawn;
  };
  const std::vector<Case> cases = {
      {"all three", {5, 9, 13}, -1, 0, {5, 9, 13}},
      {"middle face not cached", {5, 13}, -1, 0, {5, 13}},
      {"only 9", {5, 9, 13}, -1, 9, {9}},
      {"only 13 past the others", {5, 9, 13}, -1, 13, {13}},
      {"only a marker no face has", {5, 9, 13}, -1, 7, {}},
      {"own identifier", {5, 40, 13}, 40, 0, {5, 40, 13}},
  };
  for (const Case& c : cases) {
    CacheBody body;
    body.faces[1].id = c.secondFaceId;
    wrRenderCache cache = cacheOf(c.elements);
    wrtest::RecordingDraw draw;
    EXPECT_TRUE(cache.drawCachedFaces(body.brep(), &draw, nullptr, false, c.onlyMarker)) << c.name;
    EXPECT_EQ(shellMarkers(draw), c.drawn) << c.name;
    for (const wrtest::RecordedShell& s : draw.geometry.shells)
      EXPECT_EQ(s.vertices[0].z, double(s.traits.marker)) << c.name << ": each face its own mesh";
  }
}

// An element that no remaining face carries would stop the replay there and leave the faces
// after it undrawn: the cache is not reused, it is cleared so that the body is rendered again.
TEST(WrRenderCache, AnElementMatchingNoRemainingFaceInvalidatesTheCache) {
  CacheBody body;
  wrRenderCache stale = cacheOf({5, 17, 13});
  EXPECT_FALSE(stale.matchesFaces(body.brep()));
  wrtest::RecordingDraw direct;
  EXPECT_FALSE(stale.drawCachedFaces(body.brep(), &direct, nullptr, false, 0));
  EXPECT_EQ(shellMarkers(direct), std::vector<intptr_t>{5}) << "the cursor waits on 17";

  wrtest::RecordingDraw draw;
  EXPECT_FALSE(wrReuseRenderCache(&stale, wrDrawContext(), body.brep(), &draw, nullptr, false));
  EXPECT_TRUE(stale.isEmpty());
  EXPECT_TRUE(draw.geometry.shells.empty()) << "nothing half drawn";

  wrRenderCache outOfOrder = cacheOf({13, 5});
  EXPECT_FALSE(outOfOrder.matchesFaces(body.brep()));
  wrRenderCache tooMany = cacheOf({5, 9, 13, 13});
  EXPECT_FALSE(tooMany.matchesFaces(body.brep()));
  wrRenderCache partial = cacheOf({9});
  EXPECT_TRUE(partial.matchesFaces(body.brep()));
  EXPECT_TRUE(wrReuseRenderCache(&partial, wrDrawContext(), body.brep(), &draw, nullptr, false));
  EXPECT_EQ(shellMarkers(draw), std::vector<intptr_t>{9});
}

// Which data a shell carries follows the element's normals; fill values go with face data only.
TEST(WrRenderCache, TheShellCarriesTheNormalsTheElementHas) {
  enum Normals { kVertex, kShared, kPerTriangle, kNone };
  struct Case {
    const char* name;
    Normals normals;
    bool faceData, vertexData;
  };
  const std::vector<Case> cases = {{"vertex normals", kVertex, false, true},
                                   {"one shared normal", kShared, true, false},
                                   {"one per triangle", kPerTriangle, true, false},
                                   {"none", kNone, false, false}};
  const KvGePoint2d fillA(0.25, -4.0);
  const KvGeVector2d fillB(3.0, 0.5);
  for (const Case& c : cases) {
    wrRenderCacheElement e = fanElement(5, 4);
    if (c.normals == kVertex)
      for (int32_t i = 0; i < e.vertices.length(); ++i)
        e.vertexNormals.pushBack(KvGeVector3d(0, i, 1).unitCopy());
    if (c.normals == kShared) e.setSingleNormal(KvGeVector3d(0, 0, -1));
    if (c.normals == kPerTriangle)
      for (int t = 0; t < 4; ++t)
        e.triangleNormals.pushBack(KvGeVector3d(t, 0, 1));
    wrRenderCache cache;
    wrtest::RecordingDraw draw;
    KvArray<uint8_t> edgeScratch;
    KvArray<int32_t> listScratch;
    cache.drawElement(e, draw, edgeScratch, listScratch, nullptr, &fillA, &fillB);
    ASSERT_EQ(draw.geometry.shells.size(), 1u) << c.name;
    const wrtest::RecordedShell& s = draw.geometry.shells[0];
    EXPECT_EQ(s.faceList, (std::vector<int32_t>{3, 0, 1, 2, 3, 0, 2, 3, 3, 0, 3, 4, 3, 0, 4, 5}))
        << c.name;
    EXPECT_EQ(s.vertices.size(), 6u);
    EXPECT_EQ(s.edgeVisibility, (std::vector<uint8_t>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
    EXPECT_TRUE(s.edgeColors.empty());
    EXPECT_EQ(s.hasFaceData, c.faceData) << c.name;
    EXPECT_EQ(s.hasVertexData, c.vertexData) << c.name;
    if (c.vertexData) {
      EXPECT_EQ(s.orientation, -1);
      EXPECT_EQ(cacheXyz({s.vertexNormals[3]}), cacheXyz({KvGeVector3d(0, 3, 1).unitCopy()}));
    }
    if (c.normals == kShared) EXPECT_EQ(cacheXyz(s.faceNormals), CacheXyz(4, {0.0, 0.0, -1.0}));
    if (c.normals == kPerTriangle)
      EXPECT_EQ(cacheXyz(s.faceNormals), CacheXyz({{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}}));
    if (c.faceData) {
      // One per face-list entry: 16 for four triangles.
      EXPECT_EQ(s.fillA, std::vector<KvGePoint2d>(16, fillA)) << c.name;
      EXPECT_EQ(cacheXy(s.fillB), CacheXyz(16, {3.0, 0.5})) << c.name;
    }
  }
}

// Shell edges take the colour of the B-rep edge their marker names: an edge without a colour of
// its own gives the preset by-colour black, a marker no edge has gives none.
TEST(WrRenderCache, EdgeColoursComeFromTheEdgesTheMarkersName) {
  CacheBody body;
  body.edges[0].color = 0xC2102030;
  body.edges[2].color = 0xC2405060;
  wrRenderCacheElement e = fanElement(5, 1);
  e.edgeMarkers = {23, 99, 22};
  wrRenderCache cache;
  cache.append(e);
  wrtest::RecordingDraw draw;
  ASSERT_TRUE(cache.drawCachedFaces(body.brep(), &draw, nullptr, true, 0));
  ASSERT_EQ(draw.geometry.shells.size(), 1u);
  EXPECT_EQ(draw.geometry.shells[0].edgeColors,
            (std::vector<KvCmEntityColor>{KvCmEntityColor(0xC2405060), KvCmEntityColor(kNoColor),
                                          KvCmEntityColor(0xC2000000)}));
  wrtest::RecordingDraw plain;
  cache.drawCachedFaces(body.brep(), &plain, nullptr, false, 0);
  EXPECT_TRUE(plain.geometry.shells[0].edgeColors.empty()) << "not asked for";
}

namespace {

class MaterialContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvGiObjectId materialIdByHandle(const KvDbDatabase* database, uint64_t handle) const override {
    sources.push_back(database);
    return handle == 0x2A ? reinterpret_cast<KvGiObjectId>(const_cast<int*>(&resolved)) : nullptr;
  }
  int resolved = 0;
  mutable std::vector<const KvDbDatabase*> sources;
};

}  // namespace

// Per face: its material (resolved through the context in the material source), the element's
// mapper, its marker and its colour are in force while its shell goes out, and are put back after.
TEST(WrRenderCache, EachFaceSetsItsTraitsForItsShellAndPutsThemBack) {
  CacheBody body;
  body.faces[0].color = 0xC2FF0000;
  body.faces[0].materialHandle = 0x2A;
  body.faces[2].materialHandle = 0x2B;  // resolves to nothing
  wrRenderCache cache = cacheOf({5, 9, 13});
  auto mapper = std::make_shared<KvGiMapper>();
  mapper->uTiling = 3;
  cache.elements.front().mapper = mapper;
  MaterialContext context;
  wrtest::RecordingDraw draw;
  draw.context = &context;
  int before = 0;
  const KvGiObjectId previousMaterial = reinterpret_cast<KvGiObjectId>(&before);
  draw.traitsRecord.material = previousMaterial;
  KvGiMapper previousMapper;
  previousMapper.vTiling = 7;
  draw.traitsRecord.mapper = previousMapper;
  const KvCmEntityColor previousColor(0xC3000005);
  draw.traitsRecord.color = previousColor;
  int materialSource = 0;

  ASSERT_TRUE(cache.drawCachedFaces(body.brep(), &draw, &materialSource, false, 0));
  const std::vector<wrtest::RecordedShell>& shells = draw.geometry.shells;
  ASSERT_EQ(shells.size(), 3u);
  EXPECT_EQ(shells[0].traits.color, KvCmEntityColor(0xC2FF0000));
  EXPECT_EQ(shells[0].traits.material, reinterpret_cast<KvGiObjectId>(&context.resolved));
  ASSERT_TRUE(shells[0].traits.mapper.has_value());
  EXPECT_EQ(shells[0].traits.mapper->uTiling, 3);
  EXPECT_EQ(shells[1].traits.color, previousColor) << "a face without colour keeps the traits'";
  EXPECT_EQ(shells[1].traits.material, previousMaterial);
  EXPECT_FALSE(shells[1].traits.mapper.has_value()) << "an element without mapper clears it";
  EXPECT_EQ(shells[2].traits.material, previousMaterial)
      << "an unresolved material changes nothing";
  ASSERT_EQ(context.sources.size(), 2u);
  EXPECT_EQ(context.sources[0], static_cast<const void*>(&materialSource));

  EXPECT_EQ(draw.traitsRecord.color, previousColor);
  EXPECT_EQ(draw.traitsRecord.material, previousMaterial);
  ASSERT_TRUE(draw.traitsRecord.mapper.has_value());
  EXPECT_EQ(*draw.traitsRecord.mapper, previousMapper);
  EXPECT_EQ(draw.traitsRecord.fill, nullptr);
}

// The cache's matrix is in force while it replays (none is pushed for the identity), and moving
// a cache moves its matrix and, unless asked not to, the mappers of its elements.
TEST(WrRenderCache, TheMatrixPlacesTheReplayAndTransformsMoveIt) {
  CacheBody body;
  wrRenderCache cache = cacheOf({5});
  wrtest::RecordingDraw unplaced;
  cache.drawCachedFaces(body.brep(), &unplaced, nullptr, false, 0);
  EXPECT_EQ(unplaced.geometry.pushes, 0);

  const KvGeMatrix3d t = cacheTranslation(10, 0, -2);
  auto mapper = std::make_shared<KvGiMapper>();
  cache.elements.front().mapper = mapper;
  cache.transformBy(t, true);
  EXPECT_EQ(cache.matrix, t);
  EXPECT_EQ(mapper->transform, KvGeMatrix3d()) << "cache only";
  KvGeMatrix3d s;
  s.entry[0][0] = 2.0;
  cache.transformBy(s, false);
  EXPECT_EQ(cache.matrix, s * t);
  EXPECT_NE(cache.matrix, t * s);
  EXPECT_EQ(mapper->transform, s);

  // Elements that share one mapper copy move it once, not once per element.
  wrRenderCache shared = cacheOf({5, 9});
  auto common = std::make_shared<KvGiMapper>();
  shared.elements.front().mapper = common;
  shared.elements.back().mapper = common;
  shared.transformBy(s, false);
  EXPECT_EQ(common->transform, s);

  wrtest::RecordingDraw placed;
  cache.drawCachedFaces(body.brep(), &placed, nullptr, false, 0);
  ASSERT_EQ(placed.geometry.shells.size(), 1u);
  EXPECT_EQ(placed.geometry.shells[0].modelToWorld, s * t);
  EXPECT_TRUE(placed.geometry.stack.empty()) << "popped after";
}

TEST(WrRenderCache, ScratchIsReservedForTheLargestElementOnly) {
  wrRenderCache cache;
  cache.append(fanElement(5, 2));
  cache.append(fanElement(9, 30));  // 90 edge values, two bits each: 23 bytes, 92 unpacked
  KvArray<uint8_t> edges;
  KvArray<int32_t> list;
  cache.reserveScratch(edges, list);
  EXPECT_GE(edges.physicalLength(), 92);
  EXPECT_GE(list.physicalLength(), 120);
  KvArray<int32_t> large;
  large.setCapacity(1000);
  cache.reserveScratch(edges, large);
  EXPECT_EQ(large.physicalLength(), 1000) << "large enough already";
}

TEST(WrRenderCache, ClearDropsTheElementsAndTheMatrix) {
  wrRenderCache cache = cacheOf({5, 9});
  cache.matrix = cacheTranslation(1, 1, 1);
  EXPECT_EQ(cache.lastElement().faceMarker, 9);
  cache.clear();
  EXPECT_TRUE(cache.isEmpty());
  EXPECT_EQ(cache.matrix, KvGeMatrix3d());
  EXPECT_THROW(cache.lastElement(), KvError);
}

namespace {

// The fill source of a face: applying its traits is noted.
class FillSource : public KvStaticRxObject<KvGiDrawable> {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override {
    ++applied;
    return 0;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
  mutable int applied = 0;
};

// Resolves the handle 0x20:0x10 to an id that opens the fill source.
class FillContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvGiObjectId idOfHandle(uint32_t low, uint32_t high) const override {
    return low == 0x10 && high == 0x20 ? reinterpret_cast<KvGiObjectId>(const_cast<int*>(&id))
                                       : nullptr;
  }
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId asked) const override {
    if (asked != reinterpret_cast<KvGiObjectId>(const_cast<int*>(&id))) return {};
    return KvSmartPtr<KvGiDrawable>(const_cast<FillSource*>(&source));
  }
  int id = 0;
  FillSource source;
};

}  // namespace

// A face with a fill source draws with a hatch pattern the face fills in, and hands its fill
// values to the shell's face data; a source that resolves to nothing sets no fill and no values.
// The traits' fill is cleared after every face.
TEST(WrRenderCache, AFaceFillSourceGivesTheShellItsPatternAndFillValues) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  struct Case {
    const char* name;
    uint32_t low;
    bool filled;
  };
  for (const Case& c : {Case{"resolves", 0x10, true}, Case{"unknown handle", 0x11, false}}) {
    CacheBody body;
    RcFace& face = body.faces[0];
    face.fillLow = c.low;
    face.fillHigh = 0x20;
    face.fillsPattern = true;
    face.hasFillValues = true;
    face.fillValues[0] = 0.5;
    face.fillValues[2] = 2.5;
    wrRenderCache cache;
    wrRenderCacheElement e = fanElement(5, 2);
    e.setSingleNormal(KvGeVector3d(0, 0, 1));
    cache.append(e);
    FillContext context;
    wrtest::RecordingDraw draw;
    draw.context = &context;
    ASSERT_TRUE(cache.drawCachedFaces(body.brep(), &draw, nullptr, false, 0)) << c.name;
    ASSERT_EQ(draw.geometry.shells.size(), 1u);
    const wrtest::RecordedShell& s = draw.geometry.shells[0];
    EXPECT_EQ(context.source.applied, c.filled ? 1 : 0) << c.name;
    EXPECT_EQ(s.traits.fill != nullptr, c.filled) << c.name;
    EXPECT_EQ(s.fillA.size(), c.filled ? 8u : 0u) << c.name;
    if (c.filled) {
      EXPECT_EQ(s.fillA[7], KvGePoint2d(0.5, 0.0));
      EXPECT_EQ(s.fillB[0].x, 2.5);
    }
    EXPECT_EQ(draw.traitsRecord.fill, nullptr) << c.name;
  }
}

namespace {

// Resolves the material name "Steel" and notes every name it is asked for.
class NamedMaterialContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvGiObjectId materialIdByHandle(const KvDbDatabase*, uint64_t) const override {
    ++handleLookups;
    return nullptr;
  }
  KvGiObjectId materialIdByName(const KvDbDatabase*, const KvString& name) const override {
    names.push_back(name);
    return name == u"Steel" ? reinterpret_cast<KvGiObjectId>(const_cast<int*>(&resolved)) : nullptr;
  }
  int resolved = 0;
  mutable int handleLookups = 0;
  mutable std::vector<KvString> names;
};

}  // namespace

// A face without a material handle is looked up by its material name; without a drawing context
// no material is looked up at all. A colour that is none (method 200, or by index 257) leaves the
// traits' colour alone, and an element drawn from the cache goes out whatever its visibility.
TEST(WrRenderCache, FaceMaterialsByNameAndColoursThatAreNone) {
  CacheBody body;
  body.faces[0].materialName = u"Steel";
  body.faces[1].color = 0xC3000101;  // by index, 257
  body.faces[2].color = 0xC8000000;  // none
  body.faces[2].materialName = u"Brass";
  wrRenderCache cache = cacheOf({5, 9, 13});
  cache.elements.back().visible = 0;
  int before = 0;
  const KvGiObjectId previousMaterial = reinterpret_cast<KvGiObjectId>(&before);
  const KvCmEntityColor previousColor(0xC3000005);

  NamedMaterialContext context;
  wrtest::RecordingDraw draw;
  draw.context = &context;
  draw.traitsRecord.material = previousMaterial;
  draw.traitsRecord.color = previousColor;
  ASSERT_TRUE(cache.drawCachedFaces(body.brep(), &draw, nullptr, false, 0));
  ASSERT_EQ(draw.geometry.shells.size(), 3u) << "an invisible element is still drawn";
  EXPECT_EQ(draw.geometry.shells[0].traits.material,
            reinterpret_cast<KvGiObjectId>(&context.resolved));
  EXPECT_EQ(draw.geometry.shells[2].traits.material, previousMaterial) << "Brass resolves to none";
  EXPECT_EQ(context.handleLookups, 0);
  EXPECT_EQ(context.names, (std::vector<KvString>{KvString(u"Steel"), KvString(u"Brass")}));
  EXPECT_EQ(draw.geometry.shells[1].traits.color, previousColor) << "index 257 is no colour";
  EXPECT_EQ(draw.geometry.shells[2].traits.color, previousColor) << "none is no colour";
  EXPECT_EQ(draw.traitsRecord.material, previousMaterial);

  wrtest::RecordingDraw contextless;
  contextless.traitsRecord.material = previousMaterial;
  ASSERT_TRUE(cache.drawCachedFaces(body.brep(), &contextless, nullptr, false, 0));
  ASSERT_EQ(contextless.geometry.shells.size(), 3u);
  EXPECT_EQ(contextless.geometry.shells[0].traits.material, previousMaterial)
      << "no drawing context, no material";
}

// Two edges reporting one identifier: the first one's colour is the one its shell edges take.
// And a valid cache asked without a draw is reused, untouched and undrawn.
TEST(WrRenderCache, TheFirstEdgeOfAnIdentifierGivesItsColourAndReuseNeedsNoDraw) {
  CacheBody body;
  body.edges[1].id = 21;
  body.edges[0].color = 0xC2102030;
  body.edges[1].color = 0xC2405060;
  wrRenderCacheElement e = fanElement(5, 1);
  e.edgeMarkers = {21, 21, 21};
  wrRenderCache cache;
  cache.append(e);
  wrtest::RecordingDraw draw;
  ASSERT_TRUE(cache.drawCachedFaces(body.brep(), &draw, nullptr, true, 0));
  ASSERT_EQ(draw.geometry.shells.size(), 1u);
  EXPECT_EQ(draw.geometry.shells[0].edgeColors,
            std::vector<KvCmEntityColor>(3, KvCmEntityColor(0xC2102030)));

  cache.matrix = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3));
  EXPECT_TRUE(wrReuseRenderCache(&cache, wrDrawContext(), body.brep(), nullptr, nullptr, false));
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_EQ(cache.matrix, KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3)));
}
