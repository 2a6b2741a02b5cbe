// Per-face and per-edge attributes of meshes and shells as the simplifier applies them: the layer
// "0" rule, when the traits are flushed, and where an abort request stops the wires.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "KvGeMatrix3d.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiLayerTraits.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgisimplifiershellattributestest {
namespace {

KvGiObjectId shellAttrId(int n) {
  return reinterpret_cast<KvGiObjectId>(uintptr_t(0x2000 + 16 * n));
}

// A layer record that answers only its attribute flags.
class ShellAttrLayer : public KvStaticRxObject<KvGiDrawable> {
 public:
  explicit ShellAttrLayer(uint32_t flags) : flags_(flags) {}
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    // The flags come back only to a taker of layer traits, as a layer record answers.
    return KvGiLayerTraits::query(traits) ? flags_ : 0;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  uint32_t flags_;
};

// Layer 1 is the drawing's layer "0"; layers 2 and 3 are ordinary; layer 9 cannot be opened.
class ShellAttrContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    ++opened[id];
    if (id == shellAttrId(1)) return KvSmartPtr<KvGiDrawable>(&zero);
    if (id == shellAttrId(2) || id == shellAttrId(3)) return KvSmartPtr<KvGiDrawable>(&plain);
    return {};
  }
  mutable std::map<KvGiObjectId, int> opened;
  mutable ShellAttrLayer zero{KvGiLayerTraits::kLayerZero | KvGiLayerTraits::kPlottable};
  mutable ShellAttrLayer plain{KvGiLayerTraits::kPlottable};
};

// Answers false to the first `allowed` abort questions and true after.
class ShellAttrConveyor : public kvgi_pipeline_test::Context {
 public:
  bool regenAborted() const override { return ++asked > allowed; }
  int32_t allowed = 1 << 30;
  mutable int32_t asked = 0;
};

// Records the layer and flush count at every face and wire that goes out.
class ShellAttrSimplifier : public KvGiGeometrySimplifier {
 public:
  struct Shot {
    std::string kind;
    KvGiObjectId layer;
    int32_t flushes;
  };
  void polylineOut(int32_t, const KvGePoint3d*) override { shot("wire"); }
  void faceLoopsOut(int32_t, const int32_t*, const KvGeVector3d*) override { shot("face"); }
  void quadOutByIndex(const int32_t[4], const KvGeVector3d*) override { shot("quad"); }
  void shot(const char* kind) {
    auto* c = static_cast<ShellAttrConveyor*>(drawContext());
    shots.push_back({kind, c->traits_.data.layer, c->flushes});
  }
  std::vector<Shot> shots;
};

class ShellAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    conveyor.drawContext_ = &layers;
    s.attachDrawContext(&conveyor);
    s.setVertexList(4, square, nullptr);
  }
  // The layer record asks its taker's class, so the classes must be registered.
  kvgi_pipeline_test::Runtime runtime_;
  const KvGePoint3d square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Three triangles over the square (the third repeats the first).
  const int32_t faces[12] = {3, 0, 1, 2, 3, 0, 2, 3, 3, 0, 1, 2};
  ShellAttrContext layers;
  ShellAttrConveyor conveyor;
  ShellAttrSimplifier s;
};

TEST_F(ShellAttributes, FacesOnLayerZeroTakeTheEntityLayer) {
  struct Case {
    const char* name;
    KvGiObjectId entity;
    KvGiObjectId faceLayers[3];
    KvGiObjectId drawn[3];
  };
  const KvGiObjectId zero = shellAttrId(1), a = shellAttrId(2), b = shellAttrId(3),
                     closed = shellAttrId(9), entity = shellAttrId(5);
  const Case cases[] = {
      {"zero inside a reference", entity, {zero, a, zero}, {entity, a, entity}},
      {"zero without an entity layer", nullptr, {zero, a, zero}, {zero, a, zero}},
      {"ordinary layers keep their own", entity, {a, b, a}, {a, b, a}},
      {"a layer that cannot be opened is not zero",
       entity,
       {closed, zero, closed},
       {closed, entity, closed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.shots.clear();
    layers.opened.clear();
    conveyor.traits_.data.layer = c.entity;
    KvGiFaceData data;
    data.layers = c.faceLayers;
    s.setRenderMode(2);
    s.shellFacesOut(12, faces, nullptr, &data);
    ASSERT_EQ(s.shots.size(), 3u);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(s.shots[size_t(k)].layer, c.drawn[k]) << "face " << k;
    EXPECT_EQ(conveyor.traits_.data.layer, c.entity) << "restored after the shell";
    // The layer-"0" answer is asked once per layer for the call (only with an entity layer).
    for (const auto& [id, count] : layers.opened)
      EXPECT_EQ(count, 1);
  }
}

TEST_F(ShellAttributes, EdgesOnLayerZeroTakeTheEntityLayer) {
  const KvGiObjectId zero = shellAttrId(1), a = shellAttrId(2), entity = shellAttrId(5);
  // One triangle, three edges: layer "0", an ordinary layer, layer "0".
  const int32_t triangle[4] = {3, 0, 1, 2};
  const KvGiObjectId edgeLayers[3] = {zero, a, zero};
  KvGiShellEdgeData edges;
  edges.setLayers(edgeLayers);
  conveyor.traits_.data.layer = entity;
  s.setRenderMode(2);
  s.shellWiresOut(4, triangle, &edges, nullptr);
  ASSERT_EQ(s.shots.size(), 3u);
  EXPECT_EQ(s.shots[0].layer, entity);
  EXPECT_EQ(s.shots[1].layer, a);
  EXPECT_EQ(s.shots[2].layer, entity);
  EXPECT_EQ(conveyor.traits_.data.layer, entity);
}

// Per-element flushing (draw-context flag 0x80) belongs to the kind that carries markers: face
// markers flush after every face, not after every edge, and the other way round.
TEST_F(ShellAttributes, PerElementFlushingFollowsTheKindWithMarkers) {
  const intptr_t faceMarkers[3] = {11, 12, 13};
  const intptr_t edgeMarkers[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const uint8_t visible[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const int16_t sameColor[3] = {3, 3, 3};
  struct Case {
    const char* name;
    bool faceMarks, edgeMarks;
    // Flush count when each wire goes out.
    std::vector<int32_t> flushesAt;
  };
  const Case cases[] = {
      // Each face flushes once before its three edges, the edges not at all.
      {"face markers", true, false, {1, 1, 1, 2, 2, 2, 3, 3, 3}},
      // The face colour is applied once (it never changes); each edge flushes.
      {"edge markers", false, true, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.shots.clear();
    conveyor.flushes = 0;
    conveyor.flags = 0x80;
    KvGiFaceData data;
    if (c.faceMarks)
      data.selectionMarkers = faceMarkers;
    else
      data.colors = sameColor;
    KvGiEdgeData edges;
    edges.setVisibility(visible);
    if (c.edgeMarks) edges.setSelectionMarkers(edgeMarkers);
    s.setRenderMode(2);
    s.shellWiresOut(12, faces, &edges, &data);
    std::vector<int32_t> at;
    for (const auto& shot : s.shots)
      at.push_back(shot.flushes);
    EXPECT_EQ(at, c.flushesAt);
  }
}

// The abort question comes before every group of edges of a mesh, the last column's and last
// row's edges included: a request stops the wires there.
TEST_F(ShellAttributes, AbortStopsMeshEdgesAtEveryStep) {
  // 2 x 2 mesh: the pair of edges at (0, 0), the last column's edge, the last row's edge.
  const uint8_t visible[4] = {1, 1, 1, 1};
  KvGiEdgeData edges;
  edges.setVisibility(visible);
  const int32_t expected[] = {0, 2, 3, 4};
  for (int32_t allowed = 0; allowed < 4; ++allowed) {
    SCOPED_TRACE(allowed);
    s.shots.clear();
    conveyor.allowed = allowed;
    conveyor.asked = 0;
    s.meshWiresOut(2, 2, &edges, nullptr);
    EXPECT_EQ(int32_t(s.shots.size()), expected[allowed]);
  }
}

// The wires of a 2 x 3 mesh (vertices 0 1 2 over 3 4 5) by what data it brings: edge data draws
// each edge by its number, face visibility draws the outlines of visible faces, face markers
// draw each shared edge once under its face's marker, and no data draws the columns and rows.
TEST_F(ShellAttributes, MeshWiresFollowTheirData) {
  struct Indices : ShellAttrSimplifier {
    void polylineOutByIndex(int32_t count, const int32_t* indices) override {
      wires.emplace_back(indices, indices + count);
      auto* c = static_cast<ShellAttrConveyor*>(drawContext());
      markers.push_back(c->traits_.markers.empty() ? -1 : c->traits_.markers.back());
    }
    std::vector<std::vector<int32_t>> wires;
    std::vector<intptr_t> markers;
  } m;
  m.attachDrawContext(&conveyor);
  const KvGePoint3d grid[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
  m.setVertexList(6, grid, nullptr);
  // Edges numbered along the rows (0 1 | 2 3), then down the columns (4 5 6); edge 5 is 1-4.
  const uint8_t edgeVisibility[7] = {1, 1, 1, 1, 1, 0, 1};
  KvGiEdgeData edges;
  edges.setVisibility(edgeVisibility);
  const uint8_t faceVisibility[2] = {1, 0};
  KvGiFaceData visibleFaces;
  visibleFaces.visibility = faceVisibility;
  const intptr_t faceMarkers[2] = {7, 8};
  KvGiFaceData markedFaces;
  markedFaces.selectionMarkers = faceMarkers;
  struct Case {
    const char* name;
    const KvGiEdgeData* edges;
    const KvGiFaceData* faces;
    std::vector<std::vector<int32_t>> wires;
    std::vector<intptr_t> markers;
  };
  const Case cases[] = {
      {"edge data", &edges, &markedFaces,
       {{0, 1}, {0, 3}, {1, 2}, {2, 5}, {3, 4}, {4, 5}}, {}},
      {"face visibility", nullptr, &visibleFaces, {{0, 1, 4, 3, 0}}, {}},
      {"face markers", nullptr, &markedFaces, {{0, 1, 4, 3, 0}, {1, 2, 5, 4}}, {7, 8}},
      {"no data", nullptr, nullptr, {{0, 3}, {1, 4}, {2, 5}, {0, 1, 2}, {3, 4, 5}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.wires.clear();
    m.markers.clear();
    conveyor.traits_.markers.clear();
    m.setRenderMode(2);
    m.meshWiresOut(2, 3, c.edges, c.faces);
    EXPECT_EQ(m.wires, c.wires);
    if (!c.markers.empty()) EXPECT_EQ(m.markers, c.markers);
  }
}

// The wires of a shell without edge data keep each loop whole: triangles and quadrilaterals
// closed, other loops open with their closing edge apart. With edge data, edges are numbered
// over every loop, holes included.
TEST_F(ShellAttributes, ShellWiresKeepLoopsWholeOrFollowTheEdgeNumbers) {
  struct Indices : ShellAttrSimplifier {
    void polylineOutByIndex(int32_t count, const int32_t* indices) override {
      wires.emplace_back(indices, indices + count);
    }
    std::vector<std::vector<int32_t>> wires;
  } w;
  w.attachDrawContext(&conveyor);
  const KvGePoint3d v[12] = {{0, 0, 0}, {4, 0, 0}, {5, 2, 0}, {2, 5, 0}, {-1, 2, 0},
                             {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {6, 0, 0}, {7, 0, 0},
                             {7, 1, 0}, {6, 1, 0}};
  w.setVertexList(12, v, nullptr);
  // A pentagon with a triangular hole, then a quadrilateral.
  const int32_t faces[] = {5, 0, 1, 2, 3, 4, -3, 5, 6, 7, 4, 8, 9, 10, 11};
  w.setRenderMode(2);
  w.shellWiresOut(int32_t(std::size(faces)), faces, nullptr, nullptr);
  const std::vector<std::vector<int32_t>> whole = {
      {0, 1, 2, 3, 4}, {0, 4}, {5, 6, 7, 5}, {8, 9, 10, 11, 8}};
  EXPECT_EQ(w.wires, whole);

  // Edges 0-4 the pentagon's, 5-7 the hole's, 8-11 the quadrilateral's.
  const uint8_t visibility[12] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  KvGiEdgeData edges;
  edges.setVisibility(visibility);
  w.wires.clear();
  w.shellWiresOut(int32_t(std::size(faces)), faces, &edges, nullptr);
  const std::vector<std::vector<int32_t>> numbered = {{0, 1}, {6, 7}, {10, 11}};
  EXPECT_EQ(w.wires, numbered);
}

// Faces take their materials and transparencies, setting each only when it changes and flushing
// only after a face that changed something; wires leave both alone.
TEST_F(ShellAttributes, FacesTakeMaterialsAndTransparenciesThatWiresLeaveAlone) {
  struct Looks : ShellAttrSimplifier {
    void faceLoopsOut(int32_t, const int32_t*, const KvGeVector3d*) override { look(); }
    void polylineOutByIndex(int32_t, const int32_t*) override { look(); }
    void look() {
      auto* c = static_cast<ShellAttrConveyor*>(drawContext());
      materials.push_back(c->traits_.data.material);
      alphas.push_back(c->traits_.data.transparency.alpha());
      flushes.push_back(c->flushes);
    }
    std::vector<KvGiObjectId> materials;
    std::vector<uint8_t> alphas;
    std::vector<int32_t> flushes;
  } l;
  l.attachDrawContext(&conveyor);
  l.setVertexList(4, square, nullptr);
  const KvGiObjectId own = shellAttrId(7), m1 = shellAttrId(8), m2 = shellAttrId(9);
  const KvGiObjectId materials[3] = {m1, m1, m2};
  const KvCmTransparency half(0x02000080), clear(0x020000FF);
  const KvCmTransparency transparencies[3] = {half, half, clear};
  KvGiFaceData data;
  data.materials = materials;
  data.transparencies = transparencies;
  conveyor.traits_.data.material = own;
  conveyor.traits_.data.transparency = KvCmTransparency(0x02000028);
  conveyor.flushes = 0;
  l.setRenderMode(2);
  l.shellFacesOut(12, faces, nullptr, &data);
  EXPECT_EQ(l.materials, (std::vector<KvGiObjectId>{m1, m1, m2}));
  EXPECT_EQ(l.alphas, (std::vector<uint8_t>{128, 128, 255}));
  EXPECT_EQ(l.flushes, (std::vector<int32_t>{1, 1, 2}));
  EXPECT_EQ(conveyor.traits_.data.material, own);
  EXPECT_EQ(conveyor.traits_.data.transparency.alpha(), 40);

  l.materials.clear();
  l.alphas.clear();
  l.shellWiresOut(12, faces, nullptr, &data);
  ASSERT_FALSE(l.materials.empty());
  for (size_t k = 0; k < l.materials.size(); ++k) {
    EXPECT_EQ(l.materials[k], own) << k;
    EXPECT_EQ(l.alphas[k], 40) << k;
  }
}

// The faces of a 2 x 3 mesh go out as quads of their four corners with their own normal; an
// invisible face goes out not at all.
TEST_F(ShellAttributes, MeshFacesAreQuadsOfTheVisibleFacesWithTheirNormals) {
  struct Quads : ShellAttrSimplifier {
    void quadOutByIndex(const int32_t indices[4], const KvGeVector3d* normal) override {
      quads.emplace_back(indices, indices + 4);
      normals.push_back(normal ? *normal : KvGeVector3d(9, 9, 9));
    }
    std::vector<std::vector<int32_t>> quads;
    std::vector<KvGeVector3d> normals;
  } q;
  q.attachDrawContext(&conveyor);
  const KvGePoint3d grid[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
  q.setVertexList(6, grid, nullptr);
  const KvGeVector3d normals[2] = {{0, 0, 1}, {0, 1, 0}};
  struct Case {
    const char* name;
    std::vector<uint8_t> visibility;
    bool withNormals;
    std::vector<std::vector<int32_t>> quads;
    std::vector<KvGeVector3d> normals;
  };
  const Case cases[] = {
      {"both visible", {1, 1}, true, {{0, 1, 3, 4}, {1, 2, 4, 5}}, {normals[0], normals[1]}},
      {"first hidden", {0, 1}, true, {{1, 2, 4, 5}}, {normals[1]}},
      {"no normals", {1, 3}, false, {{0, 1, 3, 4}, {1, 2, 4, 5}},
       {KvGeVector3d(9, 9, 9), KvGeVector3d(9, 9, 9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q.quads.clear();
    q.normals.clear();
    KvGiFaceData data;
    data.visibility = c.visibility.data();
    if (c.withNormals) data.normals = normals;
    q.setRenderMode(2);
    q.meshFacesOut(2, 3, &data);
    EXPECT_EQ(q.quads, c.quads);
    ASSERT_EQ(q.normals.size(), c.normals.size());
    for (size_t k = 0; k < c.normals.size(); ++k)
      EXPECT_EQ((q.normals[k] - c.normals[k]).length(), 0.0) << k;
  }
}

// An abort between faces ends the wires and the faces at once, with the entity's own colour and
// layer back in the traits (in render mode 0 too, where explode would otherwise keep a face's).
TEST_F(ShellAttributes, AnAbortSetsTheEntityAttributesBack) {
  const KvCmEntityColor colours[3] = {KvCmEntityColor(0xC2FF0000), KvCmEntityColor(0xC200FF00),
                                      KvCmEntityColor(0xC20000FF)};
  const KvGiObjectId layersOfFaces[3] = {shellAttrId(2), shellAttrId(3), shellAttrId(2)};
  KvGiFaceData data;
  data.trueColors = colours;
  data.layers = layersOfFaces;
  const KvCmEntityColor own(0xC3000005);
  const KvGiObjectId entity = shellAttrId(5);
  for (const int32_t mode : {0, 2}) {
    for (const bool wires : {false, true}) {
      SCOPED_TRACE(std::to_string(mode) + (wires ? " wires" : " faces"));
      s.shots.clear();
      conveyor.traits_.data.trueColor = own;
      conveyor.traits_.data.layer = entity;
      conveyor.asked = 0;
      conveyor.allowed = 2;
      s.setRenderMode(mode);
      if (wires)
        s.shellWiresOut(12, faces, nullptr, &data);
      else
        s.shellFacesOut(12, faces, nullptr, &data);
      EXPECT_EQ(s.shots.size(), 2u) << "two faces before the abort";
      EXPECT_EQ(conveyor.traits_.data.trueColor, own);
      EXPECT_EQ(conveyor.traits_.data.layer, entity);
    }
  }
  conveyor.allowed = 1 << 30;
}

}  // namespace
}  // namespace kvgisimplifiershellattributestest
