// Polygon meshes made into solids and surfaces: the description written into an ACIS builder,
// built, and the body walked back through the access handles; face lists a drawing cannot hold
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvBrepBuilderBase.h"
#include "KvBrepBuilderHandle.h"
#include "KvCmEntityColor.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGePlane.h"
#include "KvGiFaceData.h"
#include "KvRxVoidStore.h"
#include "MeshBrepConverter.h"

namespace {

struct MeshTestMesh {
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;

  void face(std::initializer_list<int32_t> indices) {
    faces.pushBack(int32_t(indices.size()));
    for (int32_t i : indices)
      faces.pushBack(i);
  }
  // The unit cube at the offset, each face counter-clockwise seen from outside (or inward).
  void cube(const KvGeVector3d& offset, bool inward = false) {
    const int32_t base = vertices.length();
    for (int32_t i = 0; i < 8; ++i)
      vertices.pushBack(KvGePoint3d((i & 1) ? 1 : 0, (i & 2) ? 1 : 0, (i & 4) ? 1 : 0) + offset);
    const int32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
      if (inward)
        face({base + q[3], base + q[2], base + q[1], base + q[0]});
      else
        face({base + q[0], base + q[1], base + q[2], base + q[3]});
    }
  }
};

// A body walked through the access handles: per face its outward normal (the plane's normal
// as the face uses it), and per edge the senses of its coedges.
struct MeshTestWalk {
  int32_t faces = 0;
  int32_t edges = 0;
  int32_t shells = 0;
  std::vector<KvGeVector3d> normals;
  std::vector<bool> planar;
  std::map<uint64_t, std::vector<bool>> senses;
  std::vector<uint32_t> faceColors;  // 0 for none
};

MeshTestWalk meshTestWalk(const ACIS::File& file) {
  MeshTestWalk walk;
  KvBrBrep brep;
  brep.setImplementation(file.brepFile());
  KvBrBrepEdgeTraverser edges;
  if (edges.startOnBrep(brep) == kBrOk)
    for (; !edges.isDone(); edges.advance())
      ++walk.edges;
  KvBrBrepComplexTraverser complexes;
  complexes.startOnBrep(brep);
  for (; !complexes.isDone(); complexes.advance()) {
    KvBrComplexShellTraverser shells;
    shells.startOnComplex(complexes.currentComplex());
    for (; !shells.isDone(); shells.advance()) {
      ++walk.shells;
      KvBrShellFaceTraverser faces;
      faces.startOnShell(shells.currentShell());
      for (; !faces.isDone(); faces.advance()) {
        const KvBrFace face = faces.currentFace();
        ++walk.faces;
        KvGeEntityKind kind;
        face.surfaceKind(kind);
        walk.planar.push_back(kind == kPlane);
        std::unique_ptr<KvGeSurface> surface(face.createSurface());
        KvGeVector3d normal;
        if (surface && surface->kind() == kPlane)
          normal = static_cast<const KvGePlane&>(*surface).unitNormal() *
                   (face.isSameSenseAsSurface() ? 1.0 : -1.0);
        walk.normals.push_back(normal);
        KvCmEntityColor color(0u);
        walk.faceColors.push_back(face.readColor(color) ? color.color() : 0u);
        KvBrFaceLoopTraverser loops;
        loops.startOnFace(face);
        for (; !loops.isDone(); loops.advance()) {
          KvBrLoopEdgeTraverser coedges;
          coedges.startOnLoop(loops.currentLoop());
          for (; !coedges.isDone(); coedges.advance())
            walk.senses[coedges.currentEdge().identityKey()].push_back(
                coedges.currentCoedgeSense());
        }
      }
    }
  }
  return walk;
}

std::unique_ptr<ACIS::File> meshTestBuild(MeshBrepConverter& converter, bool solid,
                                          KvResult& code) {
  KvBrepBuilderHandle handle(std::make_unique<AcisBrepBuilderRX>(solid ? 1 : 0));
  handle.setValidationEnabled(false);
  code = converter.describeInto(handle, solid);
  if (code != eOk) return nullptr;
  KvRxObjectPtr result = handle.build();
  auto* store = static_cast<KvRxVoidStore*>(result.get());
  return std::unique_ptr<ACIS::File>(static_cast<ACIS::File*>(store ? store->data() : nullptr));
}

void meshTestExpectClosedOutward(const MeshTestWalk& walk) {
  for (const auto& [edge, list] : walk.senses) {
    ASSERT_EQ(list.size(), 2u) << "every edge of a closed mesh has two coedges";
    EXPECT_NE(list[0], list[1]) << "of opposite sense";
  }
}

}  // namespace

TEST(MeshBrepConverter, ClosedMeshIsASolidAndOpenMeshASurface) {
  // Closed: the cube, its faces outward either way it is given.
  for (const bool inward : {false, true}) {
    MeshTestMesh mesh;
    mesh.cube(KvGeVector3d(2, 3, 4), inward);
    MeshBrepConverter converter(mesh.vertices, {}, mesh.faces, nullptr, {}, {});
    KvResult code = eOk;
    std::unique_ptr<ACIS::File> file = meshTestBuild(converter, true, code);
    ASSERT_EQ(code, eOk);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(converter.isReversed(), inward);
    EXPECT_EQ(file->bodyKind(), 2);
    const MeshTestWalk walk = meshTestWalk(*file);
    EXPECT_EQ(walk.faces, 6);
    EXPECT_EQ(walk.edges, 12);
    EXPECT_EQ(walk.shells, 1);
    EXPECT_EQ(walk.senses.size(), 12u);
    meshTestExpectClosedOutward(walk);
    // Each face's plane faces away from the cube's centre (2.5, 3.5, 4.5): the six axis
    // directions, each once.
    std::set<std::tuple<int, int, int>> directions;
    for (size_t f = 0; f < walk.normals.size(); ++f) {
      EXPECT_TRUE(walk.planar[f]);
      const KvGeVector3d& n = walk.normals[f];
      EXPECT_NEAR(n.length(), 1.0, 1e-12);
      directions.insert({int(std::lround(n.x)), int(std::lround(n.y)), int(std::lround(n.z))});
    }
    EXPECT_EQ(directions.size(), 6u);
    for (const auto& [x, y, z] : directions)
      EXPECT_EQ(std::abs(x) + std::abs(y) + std::abs(z), 1);
  }

  // Open: a single quad is no solid, but it is a surface of one face.
  MeshTestMesh quad;
  for (const KvGePoint3d& p :
       {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 1, 0), KvGePoint3d(0, 1, 0)})
    quad.vertices.pushBack(p);
  quad.face({0, 1, 2, 3});
  MeshBrepConverter asSolid(quad.vertices, {}, quad.faces, nullptr, {}, {});
  KvResult code = eOk;
  EXPECT_EQ(meshTestBuild(asSolid, true, code), nullptr);
  EXPECT_EQ(code, eInvalidContext);
  MeshBrepConverter asSurface(quad.vertices, {}, quad.faces, nullptr, {}, {});
  std::unique_ptr<ACIS::File> sheet = meshTestBuild(asSurface, false, code);
  ASSERT_EQ(code, eOk);
  ASSERT_NE(sheet, nullptr);
  const MeshTestWalk walk = meshTestWalk(*sheet);
  EXPECT_EQ(walk.faces, 1);
  EXPECT_EQ(walk.edges, 4);
  ASSERT_EQ(walk.normals.size(), 1u);
  EXPECT_NEAR(walk.normals[0].z, 1.0, 1e-12) << "counter-clockwise seen from +z";
  for (const auto& [edge, list] : walk.senses)
    EXPECT_EQ(list.size(), 1u);
}

TEST(MeshBrepConverter, TwoDisjointMeshesAreTwoShellsOfOneComplex) {
  MeshTestMesh mesh;
  mesh.cube(KvGeVector3d(0, 0, 0));
  mesh.cube(KvGeVector3d(5, 0, 0));
  MeshBrepConverter converter(mesh.vertices, {}, mesh.faces, nullptr, {}, {});
  KvResult code = eOk;
  std::unique_ptr<ACIS::File> file = meshTestBuild(converter, true, code);
  ASSERT_EQ(code, eOk);
  EXPECT_EQ(converter.shellCount(), 2);
  const MeshTestWalk walk = meshTestWalk(*file);
  EXPECT_EQ(walk.faces, 12);
  EXPECT_EQ(walk.edges, 24);
  meshTestExpectClosedOutward(walk);
}

TEST(MeshBrepConverter, EdgesAreKeyedByTheirVertexPairNotByTheProductOfTheIndices) {
  // Vertices 2-6 and 3-4 have the same index product; 1-12 and 2-6 and 3-4 all give 12. Two
  // triangles share the edge 0-1, given in opposite orders.
  MeshTestMesh mesh;
  for (int32_t i = 0; i < 13; ++i)
    mesh.vertices.pushBack(
        KvGePoint3d(std::cos(i * 0.4) * (1 + i), std::sin(i * 0.4) * (1 + i), 0.0));
  mesh.face({0, 1, 5});
  mesh.face({1, 0, 7});
  mesh.face({2, 6, 9});
  mesh.face({3, 4, 10});
  mesh.face({1, 12, 11});
  MeshBrepConverter converter(mesh.vertices, {}, mesh.faces, nullptr, {}, {});
  KvBrepBuilderHandle handle(std::make_unique<AcisBrepBuilderRX>(0));
  ASSERT_EQ(converter.describeInto(handle, false), eOk);
  // Every side of the five triangles is its own edge but the shared 0-1: 15 - 1.
  EXPECT_EQ(converter.edgeCount(), 14);
  const auto& built = static_cast<const KvBrepBuilderBase&>(*handle.builder());
  EXPECT_EQ(built.edges().length(), 14);
  // The shared edge's two uses are of opposite sense.
  std::map<uint32_t, std::vector<bool>> uses;
  for (const BrepBuilderLoop* loop : built.loops())
    for (const BrepBuilderCoedge& c : loop->coedges)
      uses[c.edge].push_back(c.reversed);
  int32_t shared = 0;
  for (const auto& [edge, list] : uses) {
    if (list.size() != 2) continue;
    ++shared;
    EXPECT_NE(list[0], list[1]);
  }
  EXPECT_EQ(shared, 1);
  // The triangles sharing it form one shell; the other three are alone.
  EXPECT_EQ(converter.shellCount(), 4);
}

TEST(MeshBrepConverter, FaceListsADrawingCannotHoldAreInvalidInput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<int32_t> faces;
    KvGePoint3d extra;  // the fourth vertex
  };
  const Case cases[] = {
      {{2, 0, 1}, KvGePoint3d(0, 0, 1)},                 // fewer than 3 vertices
      {{0}, KvGePoint3d(0, 0, 1)},                       // a count of none
      {{-3, 0, 1, 2}, KvGePoint3d(0, 0, 1)},             // negative count
      {{3, 0, 1, 4}, KvGePoint3d(0, 0, 1)},              // index past the vertices
      {{3, 0, -1, 2}, KvGePoint3d(0, 0, 1)},             // negative index
      {{3, 0, 1, 2, 4, 0, 1}, KvGePoint3d(0, 0, 1)},     // count running past the list
      {{3, 0, 1, 2, 2147483647}, KvGePoint3d(0, 0, 1)},  // a huge count
      {{3, 0, 1, 3}, KvGePoint3d(nan, 0, 1)},            // no number
      {{3, 0, 1, 3}, KvGePoint3d(0, inf, 1)},
      {{3, 0, 1, 3}, KvGePoint3d(0, 0, 1e300)},
  };
  for (const Case& c : cases) {
    KvArray<KvGePoint3d> vertices{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(0, 1, 0),
                                  c.extra};
    KvArray<int32_t> faces;
    for (int32_t v : c.faces)
      faces.pushBack(v);
    for (const bool solid : {false, true}) {
      MeshBrepConverter converter(vertices, {}, faces, nullptr, {}, {});
      KvBrepBuilderHandle handle(std::make_unique<AcisBrepBuilderRX>(0));
      EXPECT_EQ(converter.describeInto(handle, solid), eInvalidInput) << c.faces.size();
      MeshBrepConverter again(vertices, {}, faces, nullptr, {}, {});
      KvRxObjectPtr result;
      EXPECT_EQ(again.convert(result, solid), eInvalidInput);
      EXPECT_TRUE(result.isNull());
    }
  }
  // A face whose points are collinear has no plane to lie in: the surface is refused too.
  KvArray<KvGePoint3d> collinear{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 0)};
  MeshBrepConverter flat(collinear, {}, KvArray<int32_t>{3, 0, 1, 2}, nullptr, {}, {});
  KvBrepBuilderHandle handle(std::make_unique<AcisBrepBuilderRX>(0));
  EXPECT_EQ(flat.describeInto(handle, false), eInvalidInput);
}

TEST(MeshBrepConverter, FaceColoursAndMaterialsAreCarriedToFacesAndTheirEdges) {
  MeshTestMesh mesh;
  mesh.cube(KvGeVector3d(0, 0, 0));
  const KvCmEntityColor colors[6] = {KvCmEntityColor(0xC2FF0000u), KvCmEntityColor(0xC200FF00u),
                                     KvCmEntityColor(0xC20000FFu), KvCmEntityColor(0xC2102030u),
                                     KvCmEntityColor(0xC2405060u), KvCmEntityColor(0xC2708090u)};
  KvGiObjectId materials[6] = {};
  materials[2] = reinterpret_cast<KvGiObjectId>(uintptr_t(0x42));
  materials[4] = reinterpret_cast<KvGiObjectId>(uintptr_t(0x77));
  KvGiFaceData data;
  data.trueColors = colors;
  data.materials = materials;
  // Colours on faces 0, 1 and 5 only; materials on faces 2 and 4; the material flags stop early.
  const KvArray<bool> colourFlags{true, true, false, false, false, true};
  const KvArray<bool> materialFlags{false, false, true, false, true};
  MeshBrepConverter converter(mesh.vertices, {}, mesh.faces, &data, colourFlags, materialFlags);
  KvBrepBuilderHandle handle(std::make_unique<AcisBrepBuilderRX>(1));
  ASSERT_EQ(converter.describeInto(handle, true), eOk);
  const auto& built = static_cast<const KvBrepBuilderBase&>(*handle.builder());
  ASSERT_EQ(built.faces().length(), 6);
  // The builder holds the faces in shell order: each is known by the corners its edges join.
  auto cornersOf = [&](const BrepBuilderFace& face) {
    std::set<int32_t> corners;
    for (const BrepBuilderCoedge& c : built.loopAt(int32_t(face.loops[0])).coedges) {
      const KvGeCurve3d& line = *built.edges()[int32_t(c.edge)]->curve;
      for (const KvGePoint3d& p : {line.evalPoint(0.0), line.evalPoint(1.0)})
        corners.insert(int32_t(std::lround(p.x)) | int32_t(std::lround(p.y)) << 1 |
                       int32_t(std::lround(p.z)) << 2);
    }
    return corners;
  };
  std::vector<const BrepBuilderFace*> byMeshFace(6, nullptr);
  for (const BrepBuilderFace* face : built.faces()) {
    const std::set<int32_t> corners = cornersOf(*face);
    for (int32_t f = 0; f < 6; ++f) {
      std::set<int32_t> meshCorners;
      for (int32_t k = 1; k <= 4; ++k)
        meshCorners.insert(mesh.faces[f * 5 + k]);
      if (meshCorners == corners) byMeshFace[size_t(f)] = face;
    }
  }
  for (int32_t f = 0; f < 6; ++f) {
    ASSERT_NE(byMeshFace[size_t(f)], nullptr) << f;
    const BrepBuilderFace& face = *byMeshFace[size_t(f)];
    EXPECT_EQ(face.colorSet, colourFlags[f]) << f;
    if (face.colorSet) EXPECT_EQ(face.color, colors[f].color()) << f;
    EXPECT_EQ(face.material, f == 2 ? 0x42u : f == 4 ? 0x77u : 0u) << f;
  }
  // An edge takes the colour of the last coloured face that uses it.
  std::map<uint32_t, uint32_t> expected;
  for (const BrepBuilderFace* face : built.faces()) {
    const auto f = std::find(byMeshFace.begin(), byMeshFace.end(), face) - byMeshFace.begin();
    if (!colourFlags[int32_t(f)]) continue;
    for (const BrepBuilderCoedge& c : built.loopAt(int32_t(face->loops[0])).coedges)
      expected[c.edge] = colors[f].color();
  }
  for (int32_t e = 0; e < built.edges().length(); ++e) {
    const BrepBuilderEdge& edge = *built.edges()[e];
    EXPECT_EQ(edge.colorSet, expected.count(uint32_t(e)) == 1) << e;
    if (edge.colorSet) EXPECT_EQ(edge.color, expected[uint32_t(e)]) << e;
  }
  // And the built body answers them through its face handles.
  KvRxObjectPtr result = handle.build();
  auto* store = static_cast<KvRxVoidStore*>(result.get());
  std::unique_ptr<ACIS::File> file(static_cast<ACIS::File*>(store ? store->data() : nullptr));
  ASSERT_NE(file, nullptr);
  std::multiset<uint32_t> seen;
  for (uint32_t c : meshTestWalk(*file).faceColors)
    if (c) seen.insert(c & 0xFFFFFFu);
  EXPECT_EQ(seen, (std::multiset<uint32_t>{0xFF0000u, 0x00FF00u, 0x708090u}));
}
