// Polygon and polyface meshes drawn and exploded: the faces they make, field by field, what a
// drawing of one gives back through the explode engine, and damaged counts and corner numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KvDb3dPolylineVertex.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbFace.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolygonMesh.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSubentPath.h"
#include "KvGiDrawObjectForExplode.h"

namespace kvdbmeshdrawingtest {

namespace {

using MeshTest = KvDbEntitiesTest;

void expectPoint(const KvGePoint3d& actual, const KvGePoint3d& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-12) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-12) << what;
}

const std::vector<KvGePoint3d> kCorners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 2}};

KvSmartPtr<KvDbPolyFaceMesh> polyface(const std::vector<std::vector<int16_t>>& faces) {
  const KvSmartPtr<KvDbPolyFaceMesh> mesh = KvDbPolyFaceMesh::createInstance();
  for (const KvGePoint3d& p : kCorners) {
    const KvSmartPtr<KvDbPolyFaceMeshVertex> v = KvDbPolyFaceMeshVertex::createInstance();
    v->putPosition(p);
    mesh->appendVertex(v.get());
  }
  for (const auto& f : faces) {
    const KvSmartPtr<KvDbFaceRecord> record = KvDbFaceRecord::createInstance();
    for (int32_t i = 0; i < 4; ++i) record->putVertexAt(i, f[size_t(i)]);
    mesh->appendFaceRecord(record.get());
  }
  return mesh;
}

std::vector<KvSmartPtr<KvDbFace>> facesOf(const KvArray<KvDbObjectPtr>& pieces) {
  std::vector<KvSmartPtr<KvDbFace>> faces;
  for (const KvDbObjectPtr& p : pieces) {
    faces.push_back(KvSmartPtr<KvDbFace>::queryFrom(p.get()));
    EXPECT_TRUE(faces.back()) << "every piece is a 3DFACE";
  }
  return faces;
}

}  // namespace

TEST_F(MeshTest, PolyfaceFacesExplodeCornerByCornerAndSkipUnknownVertices) {
  const KvSmartPtr<KvDbPolyFaceMesh> mesh = polyface(
      {{1, 2, 3, 4}, {1, 2, 0, 0}, {1, -2, 3, 0}, {1, 2, 9, 0}, {0, 1, 2, 3}, {3, 0, 0, 0}});
  add(mesh.get());
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(mesh->explodeEntity(pieces), eOk);
  const auto faces = facesOf(pieces);
  ASSERT_EQ(faces.size(), 3u)
      << "vertex 9 does not exist; a first or second corner of 0 is no face";
  const int expected[3][4] = {{0, 1, 2, 3}, {0, 1, 1, 1}, {0, 1, 2, 2}};
  for (size_t f = 0; f < 3; ++f)
    for (int32_t i = 0; i < 4; ++i)
      expectPoint(faces[f]->vertexAt(i), kCorners[size_t(expected[f][i])], "corner");
  EXPECT_TRUE(faces[2]->isEdgeVisibleAt(0));
  EXPECT_FALSE(faces[2]->isEdgeVisibleAt(1)) << "a negative number hides the edge it starts";
  EXPECT_TRUE(faces[2]->isEdgeVisibleAt(2));
}

// Through its graphics each face keeps its face record's properties; the explode gives every
// face the mesh's own.
TEST_F(MeshTest, PolyfaceFacesTakeTheRecordsOrTheMeshsProperties) {
  const KvSmartPtr<KvDbPolyFaceMesh> mesh = polyface({{1, 2, 3, 4}, {1, 2, 3, 0}});
  add(mesh.get());
  mesh->putColorIndex(3);
  int16_t recordColor = 5;
  for (KvDbObjectIteratorPtr it = mesh->vertexIterator(); !it->done(); it->step())
    if (const auto record =
            KvSmartPtr<KvDbFaceRecord>::queryFrom(it->entity(KvDb::openForWriting).get()))
      record->putColorIndex(recordColor++);
  const struct {
    const char* how;
    bool graphics;
    std::vector<int16_t> colors;
  } cases[] = {{"through graphics", true, {5, 6}}, {"explode", false, {3, 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    KvArray<KvDbObjectPtr> pieces;
    ASSERT_EQ(c.graphics ? mesh->explodeThroughGraphics(pieces) : mesh->explodeEntity(pieces), eOk);
    const auto faces = facesOf(pieces);
    ASSERT_EQ(faces.size(), 2u);
    for (size_t f = 0; f < 2; ++f)
      EXPECT_EQ(faces[f]->fetchColorIndex(), c.colors[f]) << f;
    expectPoint(faces[1]->vertexAt(3), kCorners[2], "a triangle repeats its last corner");
  }
}

TEST_F(MeshTest, PolyfaceDrawingExplodesBackToTheSameMesh) {
  const KvSmartPtr<KvDbPolyFaceMesh> mesh = polyface({{1, 2, 3, 4}, {1, -2, 3, 0}});
  add(mesh.get());
  KvArray<KvDbObjectPtr> pieces;
  KvGiDrawObjectForExplode engine;
  ASSERT_EQ(engine.collectEntities(mesh.get(), pieces), eOk);
  ASSERT_EQ(pieces.length(), 1);
  const auto out = KvSmartPtr<KvDbPolyFaceMesh>::queryFrom(pieces[0].get());
  ASSERT_TRUE(out) << pieces[0]->dynamicClass()->className().toAnsi();
  std::vector<KvGePoint3d> vertices;
  std::vector<std::vector<int>> faces;
  for (KvDbObjectIteratorPtr it = out->vertexIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr o = it->entity();
    if (const auto v = KvSmartPtr<KvDbPolyFaceMeshVertex>::queryFrom(o.get()))
      vertices.push_back(v->fetchPosition());
    if (const auto f = KvSmartPtr<KvDbFaceRecord>::queryFrom(o.get()))
      faces.push_back({f->fetchVertexAt(0), f->fetchVertexAt(1), f->fetchVertexAt(2),
                       f->fetchVertexAt(3)});
  }
  ASSERT_EQ(vertices.size(), kCorners.size());
  for (size_t i = 0; i < vertices.size(); ++i) expectPoint(vertices[i], kCorners[i], "vertex");
  EXPECT_EQ(faces, (std::vector<std::vector<int>>{{1, 2, 3, 4}, {1, -2, 3, 0}}));
}

TEST_F(MeshTest, PolygonMeshGridExplodesIntoFacesEvenWithDamagedCounts) {
  struct Case {
    const char* name;
    int16_t m, n;
    size_t faces;
  };
  // Nine vertices present; the counts claim more, or far more.
  const Case cases[] = {{"as counted", 3, 3, 4}, {"rows claimed", 5, 3, 4}, {"huge", 32000, 32000, 0}};
  for (const Case& c : cases) {
    const KvSmartPtr<KvDbPolygonMesh> mesh = KvDbPolygonMesh::createInstance();
    mesh->putMVertexCount(c.m);
    mesh->putNVertexCount(c.n);
    std::vector<KvGePoint3d> points;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) {
        points.push_back(KvGePoint3d(k, r, r * k));
        const KvSmartPtr<KvDbPolygonMeshVertex> v = KvDbPolygonMeshVertex::createInstance();
        v->putPosition(points.back());
        mesh->appendVertex(v.get());
      }
    add(mesh.get());
    KvArray<KvDbObjectPtr> pieces;
    const KvResult result = mesh->explodeEntity(pieces);
    if (c.faces == 0) {
      EXPECT_EQ(result, eDegenerateGeometry) << c.name;
      continue;
    }
    ASSERT_EQ(result, eOk) << c.name;
    const auto faces = facesOf(pieces);
    ASSERT_EQ(faces.size(), c.faces) << c.name;
    expectPoint(faces[0]->vertexAt(0), points[0], c.name);
    expectPoint(faces[0]->vertexAt(1), points[1], c.name);
    expectPoint(faces[0]->vertexAt(2), points[4], c.name);
    expectPoint(faces[0]->vertexAt(3), points[3], c.name);
    expectPoint(faces[3]->vertexAt(2), points[8], c.name);
  }
}

}  // namespace kvdbmeshdrawingtest

namespace kvdbmeshdrawingtest {

// A 3 by 4 open mesh: 6 cells drawn with 5, 9, ... 25 and 17 edges with 6, 10, ... 70; the
// lookups answer the same numbers back and refuse what lies beyond.
TEST_F(MeshTest, PolygonMeshMarkersAreFourTimesTheIndexPlusTheKind) {
  const KvSmartPtr<KvDbPolygonMesh> mesh = KvDbPolygonMesh::createInstance();
  mesh->putMVertexCount(3);
  mesh->putNVertexCount(4);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) {
      const KvSmartPtr<KvDbPolygonMeshVertex> v = KvDbPolygonMeshVertex::createInstance();
      v->putPosition(KvGePoint3d(k, r, 0));
      mesh->appendVertex(v.get());
    }
  add(mesh.get());
  KvRecordingWorldDraw draw(0);
  mesh->drawWorld(&draw);
  ASSERT_EQ(draw.primitives().size(), 1u);
  const KvRecordedPrimitive& drawn = draw.primitives()[0];
  ASSERT_EQ(drawn.edgeMarkers.size(), 17u);
  for (size_t k = 0; k < 17; ++k)
    EXPECT_EQ(drawn.edgeMarkers[k], intptr_t(4 * (k + 1) + 2));

  const struct {
    int32_t kind;
    intptr_t marker;
    KvResult result;
    intptr_t index;
  } cases[] = {
      {1, 9, eOk, 2},
      {1, 25, eOk, 6},
      {1, 29, eInvalidInput, 0},
      {2, 70, eOk, 17},
      {2, 74, eInvalidInput, 0},
      {3, 51, eOk, 12},
      {3, 55, eInvalidInput, 0},
      {2, 9, eWrongSubentityType, 0},
      {1, 4, eInvalidInput, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.marker));
    KvArray<KvDbFullSubentPath> paths;
    ASSERT_EQ(mesh->subentPathsAtMarker(c.kind, c.marker, KvGePoint3d(), KvGeMatrix3d(), paths),
              c.result);
    if (c.result != eOk) continue;
    ASSERT_EQ(paths.length(), 1);
    EXPECT_EQ(paths[0].subentId.index, c.index);
    KvArray<intptr_t> markers;
    ASSERT_EQ(mesh->markersAtSubentPath(paths[0], markers), eOk);
    EXPECT_EQ(markers[0], c.marker);
  }
  // Closed both ways: 4 rows of 5, so 12 cells.
  mesh->makeMClosed();
  mesh->makeNClosed();
  KvArray<KvDbFullSubentPath> paths;
  EXPECT_EQ(mesh->subentPathsAtMarker(1, 4 * 12 + 1, KvGePoint3d(), KvGeMatrix3d(), paths), eOk);
  EXPECT_EQ(mesh->subentPathsAtMarker(1, 4 * 13 + 1, KvGePoint3d(), KvGeMatrix3d(), paths),
            eInvalidInput);
}

}  // namespace kvdbmeshdrawingtest
