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
#include "KvGeExtents3d.h"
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

// Corners are taken while their numbers are not 0; those left repeat the last, with its edge's
// visibility. A record without a first corner is no face.
TEST_F(MeshTest, PolyfaceFacesExplodeCornerByCorner) {
  const struct {
    std::vector<int16_t> record;
    bool face;
    int corners[4];  // indexes into kCorners
    bool visible[4];
  } cases[] = {
      {{1, 2, 3, 4}, true, {0, 1, 2, 3}, {true, true, true, true}},
      {{1, 2, 0, 0}, true, {0, 1, 1, 1}, {true, true, true, true}},
      {{1, -2, 3, 0}, true, {0, 1, 2, 2}, {true, false, true, true}},
      {{1, 2, 3, 3}, true, {0, 1, 2, 2}, {true, true, true, true}},
      {{1, 2, -3, -3}, true, {0, 1, 2, 2}, {true, true, false, false}},
      {{1, 2, 3, -3}, true, {0, 1, 2, 2}, {true, true, true, false}},
      {{3, 0, 0, 0}, true, {2, 2, 2, 2}, {true, true, true, true}},
      {{-4, 0, 2, 0}, true, {3, 3, 3, 3}, {false, false, false, false}},
      {{0, 1, 2, 3}, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.record));
    const KvSmartPtr<KvDbPolyFaceMesh> mesh = polyface({c.record});
    add(mesh.get());
    KvArray<KvDbObjectPtr> pieces;
    ASSERT_EQ(mesh->explodeEntity(pieces), eOk);
    const auto faces = facesOf(pieces);
    ASSERT_EQ(faces.size(), c.face ? 1u : 0u);
    if (!c.face) continue;
    for (int32_t i = 0; i < 4; ++i) {
      expectPoint(faces[0]->vertexAt(i), kCorners[size_t(c.corners[i])], "corner");
      EXPECT_EQ(faces[0]->isEdgeVisibleAt(i), c.visible[i]) << i;
    }
  }
}

// A face record may name only the vertices before it (what the audit makes sure of): one naming
// another ends both explodes with nothing appended.
TEST_F(MeshTest, PolyfaceRecordNamingAMissingVertexEndsTheExplode) {
  const struct {
    const char* what;
    std::vector<std::vector<int16_t>> records;
  } cases[] = {
      {"vertex 9 of 4", {{1, 2, 3, 4}, {1, 2, 9, 0}}},
      {"a hidden edge to vertex 5 of 4", {{1, -5, 2, 0}}},
      {"the fourth corner", {{1, 2, 3, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbPolyFaceMesh> mesh = polyface(c.records);
    add(mesh.get());
    for (const bool graphics : {true, false}) {
      KvArray<KvDbObjectPtr> pieces;
      pieces.pushBack(KvDbObjectPtr(KvDbFace::createInstance().get()));
      try {
        if (graphics)
          mesh->explodeThroughGraphics(pieces);
        else
          mesh->explodeEntity(pieces);
        ADD_FAILURE() << "no error raised, graphics " << graphics;
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eInvalidIndex);
      }
      EXPECT_EQ(pieces.length(), 1) << "what was there stays, nothing more";
    }
  }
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

// The k-th face drawn carries 4k + 1, the k-th edge 4k + 2 (counted from 1 over the mesh), and
// the subentity lookups answer those markers with the same face or edge; a dragged mesh carries
// none. A negative corner hides the edge it starts unless SPLFRAME shows every edge.
TEST_F(MeshTest, PolyfaceDrawingMarksItsFacesAndEdges) {
  const struct {
    const char* what;
    std::vector<std::vector<int16_t>> records;
    bool frame, dragging;
    std::vector<int32_t> list;
    std::vector<int32_t> visibility;
  } cases[] = {
      {"a square", {{1, 2, 3, 4}}, false, false, {4, 0, 1, 2, 3}, {1, 1, 1, 1}},
      {"a hidden second edge", {{1, -2, 3, 4}}, false, false, {4, 0, 1, 2, 3}, {1, 0, 1, 1}},
      {"SPLFRAME shows it", {{1, -2, 3, 4}}, true, false, {4, 0, 1, 2, 3}, {1, 1, 1, 1}},
      {"a triangle and a skipped record",
       {{1, 2, 3, 3}, {0, 1, 2, 3}, {1, 3, 4, 0}},
       false,
       false,
       {3, 0, 1, 2, 3, 0, 2, 3},
       {1, 1, 1, 1, 1, 1}},
      {"dragged", {{1, 2, 3, 4}}, false, true, {4, 0, 1, 2, 3}, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->databaseImpl()->header_.vars.SPLFRAME = c.frame;
    const KvSmartPtr<KvDbPolyFaceMesh> mesh = polyface(c.records);
    add(mesh.get());
    KvRecordingWorldDraw draw(0);
    draw.dragging = c.dragging;
    mesh->drawWorld(&draw);
    ASSERT_EQ(draw.primitives().size(), 1u);
    const KvRecordedPrimitive& shell = draw.primitives()[0];
    EXPECT_EQ(shell.kind, "shell");
    EXPECT_EQ(shell.faces, c.list);
    EXPECT_EQ(shell.edgeVisibility, c.visibility);
    if (c.dragging) {
      EXPECT_TRUE(shell.edgeMarkers.empty());
      EXPECT_TRUE(shell.faceMarkers.empty());
      continue;
    }
    // Each face of the list and each of its corners (the edge it starts), in order.
    size_t faceCount = 0, edgeCount = 0;
    for (size_t at = 0; at < c.list.size(); at += size_t(c.list[at]) + 1) {
      ++faceCount;
      edgeCount += size_t(c.list[at]);
    }
    ASSERT_EQ(shell.faceMarkers.size(), faceCount);
    ASSERT_EQ(shell.edgeMarkers.size(), edgeCount);
    const auto lookUp = [&](int32_t kind, intptr_t marker, intptr_t index) {
      KvArray<KvDbFullSubentPath> paths;
      ASSERT_EQ(mesh->subentPathsAtMarker(kind, marker, KvGePoint3d(), KvGeMatrix3d(), paths), eOk)
          << marker;
      ASSERT_EQ(paths.length(), 1);
      EXPECT_EQ(paths[0].subentId.index, index);
    };
    for (size_t k = 0; k < faceCount; ++k) {
      EXPECT_EQ(shell.faceMarkers[k], intptr_t(4 * (k + 1) + 1)) << k;
      lookUp(1, shell.faceMarkers[k], intptr_t(k + 1));
    }
    for (size_t k = 0; k < edgeCount; ++k) {
      EXPECT_EQ(shell.edgeMarkers[k], intptr_t(4 * (k + 1) + 2)) << k;
      lookUp(2, shell.edgeMarkers[k], intptr_t(k + 1));
    }
  }
}

// The box of a polyface is its vertices', whether its faces draw them or not.
TEST_F(MeshTest, PolyfaceExtentsHoldEveryVertex) {
  const struct {
    const char* what;
    size_t vertices;
    std::vector<std::vector<int16_t>> records;
  } cases[] = {
      {"one triangle of four vertices", 4, {{1, 2, 3, 0}}},
      {"two vertices, which draw nothing", 2, {{1, 2, 0, 0}}},
      {"no face", 3, {}},
      {"nothing at all", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbPolyFaceMesh> mesh = KvDbPolyFaceMesh::createInstance();
    KvGeExtents3d expected;
    for (size_t i = 0; i < c.vertices; ++i) {
      const KvSmartPtr<KvDbPolyFaceMeshVertex> v = KvDbPolyFaceMeshVertex::createInstance();
      v->putPosition(kCorners[i]);
      mesh->appendVertex(v.get());
      expected.include(kCorners[i]);
    }
    for (const auto& f : c.records) {
      const KvSmartPtr<KvDbFaceRecord> record = KvDbFaceRecord::createInstance();
      for (int32_t i = 0; i < 4; ++i) record->putVertexAt(i, f[size_t(i)]);
      mesh->appendFaceRecord(record.get());
    }
    add(mesh.get());
    KvGeExtents3d box;
    ASSERT_EQ(mesh->geometricExtents(box), eOk);
    EXPECT_EQ(box.isValidExtents(), c.vertices > 0);
    if (c.vertices == 0) continue;
    expectPoint(box.minPoint, expected.minPoint, "lower corner");
    expectPoint(box.maxPoint, expected.maxPoint, "upper corner");
  }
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

// A mesh that declares 3 by 4 but holds fewer plain vertices: a last row short of points is
// completed with origin points, the cells touching them are drawn hidden and not exploded; rows
// with no point at all are dropped.
TEST_F(MeshTest, PolygonMeshShortOfVerticesPadsItsLastRowAndHidesThoseCells) {
  const struct {
    const char* name;
    int vertices;
    bool closedM;
    int32_t rows;                  // of the drawn grid
    std::vector<uint8_t> visible;  // per cell, row by row; empty: no visibility given
  } kCases[] = {
      {"complete", 12, false, 3, {}},
      {"two short", 10, false, 3, {1, 1, 1, 1, 0, 0}},
      {"third row empty but one", 9, false, 3, {1, 1, 1, 0, 0, 0}},
      {"row dropped", 7, false, 2, {1, 1, 0}},
      {"two short, closed in M", 10, true, 4, {1, 1, 1, 1, 0, 0, 1, 0, 0}},
  };
  constexpr int32_t kColumns = 4;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbPolygonMesh> mesh = KvDbPolygonMesh::createInstance();
    mesh->putMVertexCount(3);
    mesh->putNVertexCount(kColumns);
    if (c.closedM) mesh->makeMClosed();
    std::vector<KvGePoint3d> points;
    for (int i = 0; i < c.vertices; ++i) {
      points.push_back(KvGePoint3d(1 + i % kColumns, 1 + i / kColumns, i));
      const KvSmartPtr<KvDbPolygonMeshVertex> v = KvDbPolygonMeshVertex::createInstance();
      v->putPosition(points.back());
      mesh->appendVertex(v.get());
    }
    add(mesh.get());
    // The grid as the mesh describes it, written out: the points, origin fillers, the first row
    // again when closed in M.
    const int32_t held = c.rows - (c.closedM ? 1 : 0);
    std::vector<KvGePoint3d> grid(points.begin(),
                                  points.begin() + std::min<int>(c.vertices, held * kColumns));
    grid.resize(size_t(held * kColumns), KvGePoint3d());
    if (c.closedM) grid.insert(grid.end(), grid.begin(), grid.begin() + kColumns);

    KvRecordingWorldDraw draw(0);
    mesh->drawWorld(&draw);
    ASSERT_EQ(draw.primitives().size(), 1u);
    const KvRecordedPrimitive& drawn = draw.primitives()[0];
    EXPECT_EQ(drawn.rows, c.rows);
    EXPECT_EQ(drawn.columns, kColumns);
    ASSERT_EQ(drawn.points.size(), grid.size());
    for (size_t i = 0; i < grid.size(); ++i)
      expectPoint(drawn.points[i], grid[i], c.name);
    EXPECT_EQ(drawn.faceVisibility, c.visible);
    const size_t cells = size_t(c.rows - 1) * (kColumns - 1);
    ASSERT_EQ(drawn.faceMarkers.size(), cells);
    for (size_t k = 0; k < cells; ++k)
      EXPECT_EQ(drawn.faceMarkers[k], intptr_t(4 * (k + 1) + 1));

    // The explode makes a face for every visible cell, with that cell's corners.
    KvArray<KvDbObjectPtr> pieces;
    ASSERT_EQ(mesh->explodeEntity(pieces), eOk);
    const auto faces = facesOf(pieces);
    size_t f = 0;
    for (size_t k = 0; k < cells; ++k) {
      if (!c.visible.empty() && !c.visible[k]) continue;
      ASSERT_LT(f, faces.size());
      const size_t a = (k / (kColumns - 1)) * kColumns + k % (kColumns - 1);
      expectPoint(faces[f]->vertexAt(0), grid[a], c.name);
      expectPoint(faces[f]->vertexAt(1), grid[a + 1], c.name);
      expectPoint(faces[f]->vertexAt(2), grid[a + kColumns + 1], c.name);
      expectPoint(faces[f]->vertexAt(3), grid[a + kColumns], c.name);
      ++f;
    }
    EXPECT_EQ(f, faces.size());
  }
}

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
