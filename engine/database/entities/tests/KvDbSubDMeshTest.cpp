#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbFace.h"
#include "KvDbLine.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSubDMesh.h"
#include "KvDbSubDMeshImpl.h"
#include "KvDbTestFilers.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"

namespace kvdbsubdmeshtest {

namespace {

using SubDMeshTest = KvDbEntitiesTest;
using Property = KvDbSubDMeshOverrideProperty;
using Override = KvDbSubDMeshSubentityOverride;
namespace Sub = KvDbSubDMeshSubentity;

template <class T>
KvArray<T> arrayOf(std::initializer_list<T> values) {
  return KvArray<T>(values);
}

template <class T>
std::vector<T> vectorOf(const KvArray<T>& a) {
  return std::vector<T>(a.begin(), a.end());
}

// Vectors as points, which compare exactly.
std::vector<KvGePoint3d> pointsOf(const KvArray<KvGeVector3d>& a) {
  std::vector<KvGePoint3d> points;
  for (const KvGeVector3d& v : a)
    points.emplace_back(v.x, v.y, v.z);
  return points;
}

KvCmColor trueColor(uint8_t r, uint8_t g, uint8_t b) {
  KvCmColor c;
  c.assignRgb(r, g, b);
  return c;
}

KvCmColor indexColor(int16_t index) {
  KvCmColor c;
  c.setIndexColor(index);
  return c;
}

// A unit cube: eight vertices, six quadrilaterals facing out.
const KvArray<KvGePoint3d> kCubeVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const KvArray<int32_t> kCubeFaces = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4,
                                     4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};

// A square pyramid: a quadrilateral base and four triangles up to the apex (vertex 4), with
// creases, a level, overrides of every kind and per-vertex data.
KvSmartPtr<KvDbSubDMesh> pyramid(KvDbObjectId material) {
  const KvSmartPtr<KvDbSubDMesh> m = KvDbSubDMesh::createInstance();
  EXPECT_EQ(m->putControlMesh({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 3}},
                              {4, 0, 3, 2, 1, 3, 0, 1, 4, 3, 1, 2, 4, 3, 2, 3, 4, 3, 3, 0, 4}),
            eOk);
  EXPECT_EQ(m->putCrease(0, 2.0), eOk);
  EXPECT_EQ(m->putCrease(3, -1.0), eOk);
  EXPECT_EQ(m->putSubdivisionLevel(2), eOk);
  m->putBlendCrease(true);
  EXPECT_EQ(m->putSubentityProperty(Sub::kFace, 1, Property::color(trueColor(10, 20, 30))), eOk);
  EXPECT_EQ(m->putSubentityProperty(Sub::kFace, 2, Property::material(material)), eOk);
  EXPECT_EQ(m->putSubentityProperty(Sub::kEdge, 2, Property::color(indexColor(5))), eOk);
  EXPECT_EQ(m->putSubentityProperty(Sub::kVertex, 4, Property::transparency(0x0200007F)), eOk);
  EXPECT_EQ(m->putSubentityProperty(Sub::kFace, 0, Property::withoutValue(Property::kNoValue)),
            eOk);
  EXPECT_EQ(m->putVertexTexCoords({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}}),
            eOk);
  const double s = 1.0 / std::sqrt(3.0);
  EXPECT_EQ(m->putVertexNormals({{-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s}, {0, 0, 1}}),
            eOk);
  EXPECT_EQ(m->putVertexColors({0xC2FF0000, 0xC200FF00, 0xC20000FF, 0xC2102030, 0xC2FFFFFF}), eOk);
  return m;
}

// The fields a file record carries.
void expectSameRecord(const KvDbSubDMesh& a, const KvDbSubDMesh& b) {
  EXPECT_EQ(vectorOf(a.fetchVertices()), vectorOf(b.fetchVertices()));
  EXPECT_EQ(vectorOf(a.fetchFaceList()), vectorOf(b.fetchFaceList()));
  EXPECT_EQ(vectorOf(a.fetchEdges()), vectorOf(b.fetchEdges()));
  EXPECT_EQ(vectorOf(a.fetchCreases()), vectorOf(b.fetchCreases()));
  EXPECT_EQ(a.fetchSubdivisionLevel(), b.fetchSubdivisionLevel());
  EXPECT_EQ(a.fetchBlendCrease(), b.fetchBlendCrease());
  EXPECT_TRUE(a.fetchOverrides() == b.fetchOverrides());
}

void expectSameVertexData(const KvDbSubDMesh& a, const KvDbSubDMesh& b) {
  EXPECT_EQ(vectorOf(a.fetchVertexTexCoords()), vectorOf(b.fetchVertexTexCoords()));
  EXPECT_EQ(pointsOf(a.fetchVertexNormals()), pointsOf(b.fetchVertexNormals()));
  EXPECT_EQ(vectorOf(a.fetchVertexColors()), vectorOf(b.fetchVertexColors()));
}

// The record of a mesh: common groups, the subclass and the groups given.
std::string meshRecord(const std::string& groups, bool marker = true) {
  return "  0\nMESH\n  5\n2A\n100\nAcDbEntity\n  8\n0\n" +
         std::string(marker ? "100\nAcDbSubDMesh\n" : "") + groups + "  0\nEOF\n";
}

TEST_F(SubDMeshTest, RegistersAsMeshOfItsOwnApplication) {
  const KvRxClass* c = KvDbSubDMesh::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbSubDMesh"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"MESH"));
  EXPECT_EQ(c->applicationName(), KvString(u"AcDbSubDMesh|Description: AutoCAD subD mesh"));
  EXPECT_EQ(c->parentClass(), KvDbEntity::staticClass());
  uint16_t maintenance = 9;
  EXPECT_EQ(c->classVersion(&maintenance), 29);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(c->proxyBits(), 0);
  EXPECT_EQ(c->customBits(), 387u);

  try {
    KvDbSubDMesh::registerClass();
    ADD_FAILURE() << "a second registration was taken";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
  KvDbSubDMesh::unregisterClass();
  EXPECT_EQ(KvDbSubDMesh::staticClass(), nullptr);
  try {
    KvDbSubDMesh::unregisterClass();
    ADD_FAILURE() << "unregistered twice";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
  try {
    KvDbSubDMesh::createInstance();
    ADD_FAILURE() << "made without a class";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
  KvDbSubDMesh::registerClass();
  EXPECT_NE(KvDbSubDMesh::createInstance().get(), nullptr);
}

TEST_F(SubDMeshTest, AMeshWithoutVerticesAnswersNoQuery) {
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  EXPECT_EQ(m->fetchSubdivisionLevel(), 0);
  EXPECT_FALSE(m->fetchBlendCrease());
  EXPECT_TRUE(m->fetchVertices().isEmpty());
  EXPECT_EQ(KvDbSubDMeshImpl::of(m.get())->closedState_, KvDbSubDMeshImpl::kClosedUnknown);
  int32_t count = 7;
  bool closed = true;
  KvCmColor color;
  KvGeExtents3d box;
  EXPECT_EQ(m->faceCount(count), eInvalidContext);
  EXPECT_EQ(m->faceCornerCount(count), eInvalidContext);
  EXPECT_EQ(m->faceVertexTotal(count), eInvalidContext);
  EXPECT_EQ(m->getSubentityColor(Sub::kFace, 0, color), eInvalidContext);
  EXPECT_EQ(m->isClosed(closed), eInvalidContext);
  EXPECT_EQ(m->geometricExtents(box), eInvalidContext);
  EXPECT_EQ(m->transformBy(KvGeMatrix3d().makeScale(2.0)), eInvalidContext);
  EXPECT_EQ(count, 7);
  KvRecordingWorldDraw draw(2);
  EXPECT_TRUE(m->drawWorld(&draw));
  EXPECT_TRUE(draw.primitives().empty());
}

// Edges built from the faces: each undirected edge once, smaller index first, in order of first
// appearance; creases 0.
TEST_F(SubDMeshTest, MissingEdgesComeFromTheFacesOnceEachInOrder) {
  const struct {
    const char* name;
    KvArray<int32_t> faces;
    std::vector<int32_t> edges;
  } kCases[] = {
      {"one quadrilateral", {4, 0, 1, 2, 3}, {0, 1, 1, 2, 2, 3, 0, 3}},
      {"a triangle sharing an edge",
       {4, 0, 1, 2, 3, 3, 3, 2, 4},
       {0, 1, 1, 2, 2, 3, 0, 3, 2, 4, 3, 4}},
      {"corners given backwards", {3, 4, 2, 0}, {2, 4, 0, 2, 0, 4}},
      {"a face of one corner", {1, 2}, {2, 2}},
  };
  const KvArray<KvGePoint3d> vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Made through the control-mesh setter, and read from DXF and DWG records without edges.
    const KvDbSubDMeshPtr made = KvDbSubDMesh::createInstance();
    ASSERT_EQ(made->putControlMesh(vertices, c.faces), eOk);
    EXPECT_EQ(vectorOf(made->fetchEdges()), c.edges);
    EXPECT_EQ(vectorOf(made->fetchCreases()), std::vector<double>(c.edges.size() / 2, 0.0));

    std::string groups = "92\n5\n";
    for (const KvGePoint3d& p : vertices)
      groups += " 10\n" + std::to_string(p.x) + "\n 20\n" + std::to_string(p.y) + "\n 30\n0\n";
    groups += " 93\n" + std::to_string(c.faces.length()) + "\n";
    for (const int32_t f : c.faces)
      groups += " 90\n" + std::to_string(f) + "\n";
    const KvDbSubDMeshPtr fromDxf =
        KvDbSubDMesh::cast(loadDxf(database.get(), meshRecord(groups), KvDb::kDwgAC1032).get());
    ASSERT_NE(fromDxf.get(), nullptr);
    EXPECT_EQ(vectorOf(fromDxf->fetchEdges()), c.edges);
    EXPECT_EQ(vectorOf(fromDxf->fetchCreases()), std::vector<double>(c.edges.size() / 2, 0.0));

    // A DWG record of the same mesh with its edges taken away.
    KvDbSubDMeshImpl::of(made.get())->edges_ = {};
    KvDbSubDMeshImpl::of(made.get())->creases_ = {};
    const KvDbObjectId id = add(made.get());
    const KvDbObjectId back =
        readDwg(KvDbSubDMesh::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
    const KvDbSubDMeshPtr fromDwg = KvDbSubDMesh::cast(back.openOrThrow().get());
    EXPECT_EQ(vectorOf(fromDwg->fetchEdges()), c.edges);
    EXPECT_EQ(vectorOf(fromDwg->fetchCreases()), std::vector<double>(c.edges.size() / 2, 0.0));
  }
}

TEST_F(SubDMeshTest, EdgesThatAreGivenAreKept) {
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh(kCubeVertices, kCubeFaces), eOk);
  EXPECT_EQ(m->fetchEdges().length(), 24) << "twelve edges";
  EXPECT_EQ(m->putEdges({0, 1, 1, 2}, {1.5}), eInvalidInput) << "one crease for two edges";
  EXPECT_EQ(m->putEdges({0, 1, 1}, {1.5}), eInvalidInput) << "an odd list";
  EXPECT_EQ(m->putEdges({0, 8}, {1.5}), eInvalidInput) << "vertex 8 does not exist";
  EXPECT_EQ(m->fetchEdges().length(), 24) << "unchanged";
  ASSERT_EQ(m->putEdges({6, 7, 0, 1}, {-1.0, 3.0}), eOk);
  const KvDbObjectId id = add(m.get());
  const KvDbSubDMeshPtr back = KvDbSubDMesh::cast(
      readDwg(KvDbSubDMesh::staticClass(), writeDwg(id, KvDb::kDwgAC1027), KvDb::kDwgAC1027)
          .openOrThrow()
          .get());
  EXPECT_EQ(vectorOf(back->fetchEdges()), (std::vector<int32_t>{6, 7, 0, 1}));
  EXPECT_EQ(vectorOf(back->fetchCreases()), (std::vector<double>{-1.0, 3.0}));
  EXPECT_EQ(back->putCrease(2, 1.0), eInvalidIndex);
}

TEST_F(SubDMeshTest, ClosedWhenEveryEdgeBelongsToTwoFaces) {
  KvArray<int32_t> openCube;
  for (int32_t i = 0; i < kCubeFaces.length() - 5; ++i)
    openCube.pushBack(kCubeFaces[i]);
  const struct {
    const char* name;
    KvArray<int32_t> faces;
    bool closed;
  } kCases[] = {
      {"cube", kCubeFaces, true},
      {"cube without its last face", openCube, false},
      {"vertices without faces", {}, false},
      {"one quadrilateral", {4, 0, 1, 2, 3}, false},
      {"a quadrilateral twice", {4, 0, 1, 2, 3, 4, 3, 2, 1, 0}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
    ASSERT_EQ(m->putControlMesh(kCubeVertices, c.faces), eOk);
    bool closed = !c.closed;
    ASSERT_EQ(m->isClosed(closed), eOk);
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(KvDbSubDMeshImpl::of(m.get())->closedState_, c.closed ? 1 : 0) << "cached";
  }
  // A new control mesh asks again.
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  bool closed = false;
  ASSERT_EQ(m->putControlMesh(kCubeVertices, kCubeFaces), eOk);
  ASSERT_EQ(m->isClosed(closed), eOk);
  ASSERT_EQ(m->putControlMesh(kCubeVertices, openCube), eOk);
  ASSERT_EQ(m->isClosed(closed), eOk);
  EXPECT_FALSE(closed);
}

TEST_F(SubDMeshTest, ControlMeshesThatBreakTheFaceListAreRefused) {
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh(kCubeVertices, kCubeFaces), eOk);
  const KvArray<int32_t> kBad[] = {{0}, {-1, 0}, {4, 0, 1, 2}, {3, 0, 1, 8}, {3, 0, -1, 2}};
  for (const KvArray<int32_t>& faces : kBad)
    EXPECT_EQ(m->putControlMesh(kCubeVertices, faces), eInvalidInput) << vectorOf(faces).size();
  EXPECT_EQ(m->fetchFaceList().length(), kCubeFaces.length()) << "unchanged";
}

TEST_F(SubDMeshTest, SelectionMarkersNumberSubentitiesByEights) {
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh(kCubeVertices, kCubeFaces), eOk);
  const KvDbObjectId id = add(m.get());
  const struct {
    int32_t type;
    int32_t index;
    intptr_t marker;
  } kMarkers[] = {
      {Sub::kFace, 0, 1}, {Sub::kEdge, 5, 42}, {Sub::kVertex, 2, 19}, {Sub::kFace, 3, 25}};
  for (const auto& c : kMarkers) {
    SCOPED_TRACE(c.marker);
    KvArray<intptr_t> markers = {99};
    ASSERT_EQ(m->selectionMarkersAtPath({id, c.type, c.index}, markers), eOk);
    EXPECT_EQ(vectorOf(markers), (std::vector<intptr_t>{99, c.marker}));
    KvArray<KvDbSubDMesh::SubentityPath> paths;
    ASSERT_EQ(m->pathsAtSelectionMarker(c.type, c.marker, paths), eOk);
    ASSERT_EQ(paths.length(), 1);
    EXPECT_TRUE(paths[0] == (KvDbSubDMesh::SubentityPath{id, c.type, c.index}));
  }
  KvArray<KvDbSubDMesh::SubentityPath> paths;
  KvArray<intptr_t> markers;
  EXPECT_EQ(m->pathsAtSelectionMarker(Sub::kFace, 42, paths), eWrongSubentityType);
  EXPECT_EQ(m->pathsAtSelectionMarker(Sub::kVertex, 2, paths), eWrongSubentityType);
  EXPECT_EQ(m->pathsAtSelectionMarker(4, 4, paths), eWrongSubentityType);
  EXPECT_EQ(m->selectionMarkersAtPath({id, 0, 1}, markers), eWrongSubentityType);
  EXPECT_TRUE(paths.isEmpty());
  EXPECT_TRUE(markers.isEmpty());
}

TEST_F(SubDMeshTest, QueriesWalkTheFacesAndOverrides) {
  const KvDbSubDMeshPtr m = pyramid(drawing->dashed);
  int32_t faces = 0, corners = 0, vertexTotal = 0;
  ASSERT_EQ(m->faceCount(faces), eOk);
  ASSERT_EQ(m->faceCornerCount(corners), eOk);
  ASSERT_EQ(m->faceVertexTotal(vertexTotal), eOk);
  EXPECT_EQ(faces, 5);
  EXPECT_EQ(corners, 16);
  // Four triangular sides and the square base.
  EXPECT_EQ(vertexTotal, 4 * 3 + 4);
  bool closed = false;
  ASSERT_EQ(m->isClosed(closed), eOk);
  EXPECT_TRUE(closed);
  KvCmColor color;
  ASSERT_EQ(m->getSubentityColor(Sub::kFace, 1, color), eOk);
  EXPECT_EQ(color, trueColor(10, 20, 30));
  ASSERT_EQ(m->getSubentityColor(Sub::kEdge, 2, color), eOk);
  EXPECT_EQ(color, indexColor(5));
  EXPECT_EQ(m->getSubentityColor(Sub::kFace, 2, color), eKeyNotFound) << "a material, no colour";
  EXPECT_EQ(m->getSubentityColor(Sub::kFace, 3, color), eKeyNotFound);
  KvGeExtents3d box;
  ASSERT_EQ(m->geometricExtents(box), eOk);
  EXPECT_EQ(box.minPoint, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(box.maxPoint, KvGePoint3d(2, 2, 3));
  EXPECT_EQ(m->applyTraits(nullptr) & 0x40u, 0x40u);
}

TEST_F(SubDMeshTest, SubentityPropertiesAreCheckedAndReplacedByKind) {
  const KvDbSubDMeshPtr m = pyramid(drawing->dashed);
  const struct {
    int32_t type, index;
    Property property;
    KvResult result;
  } kCases[] = {
      {Sub::kFace, 5, Property::color(indexColor(1)), eInvalidIndex},
      {Sub::kEdge, 8, Property::color(indexColor(1)), eInvalidIndex},
      {Sub::kVertex, -1, Property::color(indexColor(1)), eInvalidIndex},
      {4, 0, Property::color(indexColor(1)), eWrongSubentityType},
      {Sub::kFace, 0, Property::withoutValue(Property::kColor), eInvalidInput},
      {Sub::kFace, 0, Property{Property::kNoValue, uint32_t(5)}, eInvalidInput},
      {Sub::kFace, 1, Property::color(indexColor(3)), eOk},
      {Sub::kFace, 1, Property::transparency(0x02000010), eOk},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(m->putSubentityProperty(c.type, c.index, c.property), c.result) << c.type << c.index;
  const KvArray<Override> overrides = m->fetchOverrides();
  ASSERT_EQ(overrides.length(), 5) << "no new override";
  EXPECT_EQ(overrides[0].marker, 9);
  ASSERT_EQ(overrides[0].properties.length(), 2);
  EXPECT_TRUE(overrides[0].properties[0] == Property::color(indexColor(3))) << "replaced";
  EXPECT_TRUE(overrides[0].properties[1] == Property::transparency(0x02000010)) << "added";
}

TEST_F(SubDMeshTest, TransformKeepsNormalsUnitAndOnTheSurface) {
  // A plane tilted about the y axis; its normal (1, 0, 1)/sqrt 2 is perpendicular to the
  // direction (1, 0, -1) within it.
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh({{0, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}}, {4, 0, 1, 2, 3}), eOk);
  const double h = 1.0 / std::sqrt(2.0);
  ASSERT_EQ(m->putVertexNormals({{h, 0, h}, {h, 0, h}, {h, 0, h}, {0, 0, 5}}), eOk);
  ASSERT_EQ(m->putVertexTexCoords({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), eOk);
  ASSERT_EQ(m->putVertexColors({0xC2010203, 0xC2040506, 0xC2070809, 0xC20A0B0C}), eOk);
  ASSERT_EQ(m->putCrease(1, 2.0), eOk);
  ASSERT_EQ(m->putSubentityProperty(Sub::kFace, 0, Property::color(indexColor(4))), eOk);
  const KvArray<KvGePoint3d> texCoords = m->fetchVertexTexCoords();
  const KvArray<uint32_t> colors = m->fetchVertexColors();
  const KvArray<double> creases = m->fetchCreases();
  const KvArray<Override> overrides = m->fetchOverrides();

  const KvGeMatrix3d stretch = KvGeMatrix3d().makeScale3d(KvGeScale3d(2.0, 1.0, 1.0));
  ASSERT_EQ(m->transformBy(stretch), eOk);
  const KvArray<KvGePoint3d> v = m->fetchVertices();
  EXPECT_EQ(v[1], KvGePoint3d(2, 0, 0));
  const KvGeVector3d inPlane = v[1] - v[0];
  const KvArray<KvGeVector3d> n = m->fetchVertexNormals();
  for (int32_t i = 0; i < n.length(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(n[i].length(), 1.0, 1e-12);
  }
  EXPECT_NEAR(n[0].dotProduct(inPlane), 0.0, 1e-12) << "still perpendicular to the plane";
  EXPECT_NEAR(n[0].x, 1.0 / std::sqrt(5.0), 1e-12);
  EXPECT_TRUE(n[3].equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_EQ(vectorOf(m->fetchVertexTexCoords()), vectorOf(texCoords));
  EXPECT_EQ(vectorOf(m->fetchVertexColors()), vectorOf(colors));
  EXPECT_EQ(vectorOf(m->fetchCreases()), vectorOf(creases));
  EXPECT_TRUE(m->fetchOverrides() == overrides);

  // A turn moves the normals with it; a flattening, which has no inverse, as directions.
  ASSERT_EQ(
      m->transformBy(KvGeMatrix3d().makeRotation(std::numbers::pi / 2, KvGeVector3d(0, 0, 1))),
      eOk);
  EXPECT_TRUE(m->fetchVertexNormals()[3].equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_NEAR(m->fetchVertexNormals()[0].y, 1.0 / std::sqrt(5.0), 1e-12);
  ASSERT_EQ(m->transformBy(KvGeMatrix3d().makeScale3d(KvGeScale3d(1.0, 1.0, 0.0))), eOk);
  EXPECT_TRUE(m->fetchVertexNormals()[0].equalsComponentwiseByDefault(KvGeVector3d(0, 1, 0)));
  EXPECT_TRUE(m->fetchVertexNormals()[3].equalsComponentwiseByDefault(KvGeVector3d(0, 0, 0)))
      << "too short to scale";
}

TEST_F(SubDMeshTest, WireframesDrawTheControlEdgesInTheirColoursAndTheVerticesForPicking) {
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh(kCubeVertices, kCubeFaces), eOk);
  ASSERT_EQ(m->putSubentityProperty(Sub::kEdge, 4, Property::color(trueColor(1, 2, 3))), eOk);
  ASSERT_EQ(m->putSubentityProperty(Sub::kFace, 4, Property::color(trueColor(9, 9, 9))), eOk);
  const KvArray<int32_t> edges = m->fetchEdges();
  const uint32_t entityColor = KvRecordingWorldDraw(2).traits().getTrueColor().color();
  for (const int32_t kind : {2, 6, 7}) {
    SCOPED_TRACE(kind);
    KvRecordingWorldDraw draw(kind);
    EXPECT_TRUE(m->drawWorld(&draw));
    // Kinds 6 and 7 leave the picking points out.
    const size_t vertices = kind == 2 ? 8 : 0;
    ASSERT_EQ(draw.primitives().size(), 12u + vertices);
    for (size_t i = 0; i < 12; ++i) {
      const KvRecordedPrimitive& p = draw.primitives()[i];
      EXPECT_EQ(p.kind, "polyline");
      EXPECT_EQ(p.points, (std::vector<KvGePoint3d>{kCubeVertices[edges[int32_t(2 * i)]],
                                                    kCubeVertices[edges[int32_t(2 * i + 1)]]}));
      EXPECT_EQ(p.marker, intptr_t(8 * i + 2));
      // Only the edge's own override colours it; the face's does not.
      EXPECT_EQ(p.color.color(), i == 4 ? 0xC2010203u : entityColor) << i;
      EXPECT_FALSE(p.selectionGeom);
    }
    for (size_t j = 0; j < vertices; ++j) {
      const KvRecordedPrimitive& p = draw.primitives()[12 + j];
      EXPECT_EQ(p.points, (std::vector<KvGePoint3d>{kCubeVertices[int32_t(j)],
                                                    kCubeVertices[int32_t(j)]}));
      EXPECT_EQ(p.baseMarker, intptr_t(8 * j + 3));
      EXPECT_TRUE(p.selectionGeom);
    }
    EXPECT_FALSE(draw.traits().getSelectionGeom()) << "switched back";
  }
  // Smoothed, the halves of edge 4 keep its colour and carry its number + 1.
  ASSERT_EQ(m->putSubdivisionLevel(1), eOk);
  KvRecordingWorldDraw draw(2);
  EXPECT_TRUE(m->drawWorld(&draw));
  ASSERT_EQ(draw.primitives().size(), 24u);
  int halves = 0;
  for (const KvRecordedPrimitive& p : draw.primitives()) {
    EXPECT_GE(p.marker, 1);
    EXPECT_LE(p.marker, 12);
    EXPECT_EQ(p.color.color(), p.marker == 5 ? 0xC2010203u : entityColor);
    halves += p.marker == 5;
  }
  EXPECT_EQ(halves, 2);
}

// A wireframe draw whose geometry fails at the first line it is given, with the failure the
// case names.
class FailingLineGeometry : public KvRecordingWorldGeometry {
 public:
  FailingLineGeometry(KvRecordingGeometry& r, int failure)
      : KvRecordingWorldGeometry(r), failure_(failure) {}
  void emitPolyline(int32_t, const KvGePoint3d*, const KvGeVector3d*, intptr_t) override {
    ++calls;
    switch (failure_) {
      case 0:
        throw KvError(eOutOfMemory);
      case 1:
        throw std::out_of_range("edge");
      case 2:
        throw std::bad_alloc();
      default:
        throw std::length_error("shell");
    }
  }
  int calls = 0;

 private:
  int failure_;
};

class FailingLineDraw : public KvRecordingWorldDraw {
 public:
  explicit FailingLineDraw(int failure) : KvRecordingWorldDraw(2), failing_(geometry_, failure) {}
  KvGiWorldGeometry& worldGeometry() const override { return failing_; }
  mutable FailingLineGeometry failing_;
};

// Whatever the drawing throws stays inside: the entity's default drawing answers instead.
TEST_F(SubDMeshTest, AFailureWhileDrawingFallsBackToTheDefaultDrawing) {
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh(kCubeVertices, kCubeFaces), eOk);
  for (int failure = 0; failure < 4; ++failure) {
    SCOPED_TRACE(failure);
    FailingLineDraw draw(failure);
    bool drawn = false;
    EXPECT_NO_THROW(drawn = m->drawWorld(&draw));
    EXPECT_TRUE(drawn);
    EXPECT_EQ(draw.failing_.calls, 1);
    // The draw flags the shell set for itself are given back.
    EXPECT_EQ(draw.traits().getDrawFlags(), 0u);
  }
}

TEST_F(SubDMeshTest, ShellsCarryTheFaceOverridesAndTheClosedFlagWhileDrawn) {
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh(kCubeVertices, kCubeFaces), eOk);
  ASSERT_EQ(m->putSubentityProperty(Sub::kFace, 3, Property::color(trueColor(10, 20, 30))), eOk);
  ASSERT_EQ(m->putSubentityProperty(Sub::kFace, 1, Property::material(drawing->dashed)), eOk);
  ASSERT_EQ(m->putSubentityProperty(Sub::kFace, 5, Property::transparency(0x0200007F)), eOk);
  // Edge and vertex overrides do not reach the faces.
  ASSERT_EQ(m->putSubentityProperty(Sub::kEdge, 3, Property::color(trueColor(1, 1, 1))), eOk);
  ASSERT_EQ(m->putSubentityProperty(Sub::kVertex, 0, Property::transparency(0x02000001)), eOk);
  const KvRecordingWorldDraw probe(3);
  const uint32_t entityColor = probe.traits().getTrueColor().color();
  for (const int32_t level : {0, 1}) {
    SCOPED_TRACE(level);
    ASSERT_EQ(m->putSubdivisionLevel(level), eOk);
    KvRecordingWorldDraw draw(3);
    draw.traits().assignDrawFlags(0x100);
    EXPECT_TRUE(m->drawWorld(&draw));
    ASSERT_EQ(draw.primitives().size(), 1u);
    const KvRecordedPrimitive& shell = draw.primitives()[0];
    // Each control face becomes four at level 1, in order.
    const size_t per = level == 0 ? 1 : 4;
    ASSERT_EQ(shell.faceMarkers.size(), 6 * per);
    ASSERT_EQ(shell.faceColors.size(), 6 * per);
    ASSERT_EQ(shell.faceMaterials.size(), 6 * per);
    ASSERT_EQ(shell.faceTransparencies.size(), 6 * per);
    for (size_t f = 0; f < 6 * per; ++f) {
      const size_t control = f / per;
      EXPECT_EQ(shell.faceMarkers[f], intptr_t(8 * control + 1));
      EXPECT_EQ(shell.faceColors[f], control == 3 ? 0xC20A141Eu : entityColor);
      EXPECT_EQ(shell.faceMaterials[f], control == 1 ? drawing->dashed.stub() : nullptr);
      EXPECT_EQ(shell.faceTransparencies[f],
                control == 5 ? 0x0200007Fu : probe.traits().getTransparency().serializeOut());
    }
    // The cube is closed: flag 4 while the shell is drawn, the flags as they were afterwards.
    EXPECT_EQ(shell.drawFlags, 0x104u);
    EXPECT_EQ(draw.traits().getDrawFlags(), 0x100u);
    EXPECT_FALSE(shell.vertexColors || shell.vertexNormals || shell.vertexMapping);
  }
  // Without its top face the mesh is open; without overrides the shell has markers only.
  const KvDbSubDMeshPtr open = KvDbSubDMesh::createInstance();
  KvArray<int32_t> fiveFaces;
  for (int32_t i = 0; i < 25; ++i) fiveFaces.pushBack(kCubeFaces[i]);
  ASSERT_EQ(open->putControlMesh(kCubeVertices, fiveFaces), eOk);
  KvRecordingWorldDraw draw(4);
  EXPECT_TRUE(open->drawWorld(&draw));
  ASSERT_EQ(draw.primitives().size(), 1u);
  EXPECT_EQ(draw.primitives()[0].drawFlags, 1u);
  EXPECT_EQ(draw.primitives()[0].faceMarkers, (std::vector<intptr_t>{1, 9, 17, 25, 33}));
  EXPECT_TRUE(draw.primitives()[0].faceColors.empty());
  EXPECT_TRUE(draw.primitives()[0].faceMaterials.empty());
  EXPECT_TRUE(draw.primitives()[0].faceTransparencies.empty());
  EXPECT_EQ(draw.traits().getDrawFlags(), 0u);
}

TEST_F(SubDMeshTest, VertexDataGoesAlongOnlyWithTheControlMesh) {
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh(kCubeVertices, kCubeFaces), eOk);
  KvArray<KvGeVector3d> normals;
  KvArray<KvGePoint3d> coords;
  for (int32_t i = 0; i < 8; ++i) {
    normals.pushBack(KvGeVector3d(0, 0, 1));
    coords.pushBack(KvGePoint3d(i, 0, 0));
  }
  ASSERT_EQ(m->putVertexNormals(normals), eOk);
  ASSERT_EQ(m->putVertexTexCoords(coords), eOk);
  const struct {
    int32_t level;
    bool colors;
    size_t vertices;
    bool attached;
  } cases[] = {{0, false, 8, true}, {2, false, 98, false}, {2, true, 8, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + (c.colors ? " with colours" : ""));
    ASSERT_EQ(m->putSubdivisionLevel(c.level), eOk);
    KvArray<uint32_t> colors;
    if (c.colors)
      for (int32_t i = 0; i < 8; ++i) colors.pushBack(0xC2FF0000u);
    ASSERT_EQ(m->putVertexColors(colors), eOk);
    KvRecordingWorldDraw draw(3);
    EXPECT_TRUE(m->drawWorld(&draw));
    ASSERT_EQ(draw.primitives().size(), 1u);
    const KvRecordedPrimitive& shell = draw.primitives()[0];
    EXPECT_EQ(shell.points.size(), c.vertices);
    EXPECT_EQ(shell.vertexNormals, c.attached);
    EXPECT_EQ(shell.vertexMapping, c.attached);
    EXPECT_EQ(shell.vertexColors, c.colors);
  }
}

TEST_F(SubDMeshTest, ExplodesIntoTheFacesOfTheMeshItDraws) {
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh(kCubeVertices, kCubeFaces), eOk);
  const KvDbObjectId id = add(m.get());
  m->downgradeToRead();
  for (const int32_t level : {0, 1}) {
    SCOPED_TRACE(level);
    KvDbSubDMesh::cast(id.openOrThrow(KvDb::openForWriting).get())->putSubdivisionLevel(level);
    const KvDbSubDMeshPtr mesh = KvDbSubDMesh::cast(id.openOrThrow().get());
    KvArray<KvDbObjectPtr> pieces;
    ASSERT_EQ(mesh->explodeEntity(pieces), eOk);
    KvRecordingWorldDraw draw(3);
    ASSERT_TRUE(mesh->drawWorld(&draw));
    const KvRecordedPrimitive& shell = draw.primitives().at(0);
    std::vector<std::vector<KvGePoint3d>> drawnFaces;
    for (size_t at = 0; at < shell.faces.size(); at += size_t(shell.faces[at]) + 1) {
      std::vector<KvGePoint3d> corners;
      for (int32_t k = 1; k <= shell.faces[at]; ++k)
        corners.push_back(shell.points[size_t(shell.faces[at + size_t(k)])]);
      drawnFaces.push_back(corners);
    }
    ASSERT_EQ(size_t(pieces.length()), drawnFaces.size());
    for (int32_t i = 0; i < pieces.length(); ++i) {
      const KvSmartPtr<KvDbFace> face = KvSmartPtr<KvDbFace>::queryFrom(pieces[i].get());
      ASSERT_NE(face.get(), nullptr) << i;
      for (int32_t k = 0; k < 4; ++k) {
        EXPECT_LT(face->vertexAt(k).distanceTo(drawnFaces[size_t(i)][size_t(k)]), 1e-9)
            << i << " " << k;
      }
    }
  }
}

TEST_F(SubDMeshTest, ShadedKindsDrawTheSmoothedShellAndWireframesItsControlEdgeHalves) {
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh(kCubeVertices, kCubeFaces), eOk);
  const struct {
    int32_t level;
    int32_t kind;
    const char* primitive;
    size_t primitives;
    size_t points;  // of the shell, or of each polyline
    size_t faceListSize;
  } cases[] = {
      {0, 3, "shell", 1, 8, 30},  {1, 3, "shell", 1, 26, 120}, {2, 4, "shell", 1, 98, 480},
      {1, 2, "polyline", 24, 2, 0}, {0, 7, "polyline", 12, 2, 0}, {1, 1, "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " kind " + std::to_string(c.kind));
    ASSERT_EQ(m->putSubdivisionLevel(c.level), eOk);
    KvRecordingWorldDraw draw(c.kind);
    EXPECT_TRUE(m->drawWorld(&draw));
    ASSERT_EQ(draw.primitives().size(), c.primitives);
    for (const KvRecordedPrimitive& p : draw.primitives()) {
      EXPECT_EQ(p.kind, c.primitive);
      EXPECT_EQ(p.points.size(), c.points);
      if (c.faceListSize) EXPECT_EQ(p.faces.size(), c.faceListSize);
    }
  }
  // Vertex colours are not smoothed: the control mesh is drawn.
  ASSERT_EQ(m->putSubdivisionLevel(2), eOk);
  KvArray<uint32_t> colors;
  for (int32_t i = 0; i < 8; ++i) colors.pushBack(0xC2FF0000u);
  ASSERT_EQ(m->putVertexColors(colors), eOk);
  KvRecordingWorldDraw draw(3);
  EXPECT_TRUE(m->drawWorld(&draw));
  ASSERT_EQ(draw.primitives().size(), 1u);
  EXPECT_EQ(draw.primitives()[0].points.size(), 8u);
}

// A file's record holds no per-vertex data (that travels in xrecords); copies and undo hold it.
TEST_F(SubDMeshTest, FileRecordsLeaveTheVertexDataOutAndCopiesKeepIt) {
  const KvDbObjectId id = add(pyramid(drawing->dashed).get());
  const KvDbSubDMeshPtr original = KvDbSubDMesh::cast(id.openOrThrow().get());
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvDbObjectId back = readDwg(KvDbSubDMesh::staticClass(), bytes, version);
    const KvDbSubDMeshPtr read = KvDbSubDMesh::cast(back.openOrThrow().get());
    EXPECT_TRUE(read->fetchVertexColors().isEmpty());
    EXPECT_TRUE(read->fetchVertexNormals().isEmpty());
    EXPECT_TRUE(read->fetchVertexTexCoords().isEmpty());
    EXPECT_TRUE(read->extensionDictionaryId().isNull());
    if (version >= KvDb::kDwgAC1018) {
      expectSameRecord(*original, *read);
    } else {
      // Before the 2004 format a colour is filed as its index.
      KvCmColor c;
      ASSERT_EQ(read->getSubentityColor(Sub::kFace, 1, c), eOk);
      EXPECT_EQ(c, indexColor(trueColor(10, 20, 30).indexValue()));
    }
    const KvArray<uint8_t> again = writeDwg(back, version);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end()));
  }

  const KvDbSubDMeshPtr copy = KvDbSubDMesh::createInstance();
  copy->assignFrom(original.get());
  expectSameRecord(*original, *copy);
  expectSameVertexData(*original, *copy);
  EXPECT_TRUE(copy->extensionDictionaryId().isNull());
}

TEST_F(SubDMeshTest, CopyStreamsRefuseAVertexColourOfNoColourMethod) {
  const KvDbSubDMeshPtr m = pyramid(drawing->dashed);
  KvRecordingDwgFiler filer(KvDb::kCopyFiler, KvDb::kDwgAC1032, database.get());
  m->writeDwgFields(filer);
  // The last field is the last vertex colour.
  ASSERT_EQ(std::get<int64_t>(filer.values.back()), int64_t(int32_t(0xC2FFFFFF)));
  filer.values.back() = int64_t(0x12FFFFFF);
  const KvDbSubDMeshPtr copy = KvDbSubDMesh::createInstance();
  try {
    copy->readDwgFields(filer);
    ADD_FAILURE() << "taken";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
}

// Counts read from a record only bound what is read: an overstated count ends in the filer's error
// (no allocation of its size), a negative one is refused.
TEST_F(SubDMeshTest, DamagedDwgRecordsEndInAnError) {
  const KvDbObjectId id = add(pyramid(drawing->dashed).get());
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
  for (const int32_t cut : {bytes.length() / 4, bytes.length() / 2, bytes.length() - 8}) {
    SCOPED_TRACE(cut);
    KvArray<uint8_t> shorter;
    for (int32_t i = 0; i < cut; ++i)
      shorter.pushBack(bytes[i]);
    EXPECT_THROW(readDwg(KvDbSubDMesh::staticClass(), shorter, KvDb::kDwgAC1032), KvError);
  }

  // The mesh's own fields: version, blend, level, then the vertex count (5), the points, the
  // face list's size (21) and entries, the edge count (8).
  KvRecordingDwgFiler recorded(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
  KvDbSubDMeshImpl::of(KvDbSubDMesh::cast(id.openOrThrow().get()).get())->writeDwgData(recorded);
  constexpr size_t kVertexCount = 3, kFaceListSize = 9, kEdgeCount = 31;
  // The record opens with its version, 2, and the blend-crease flag as a flag.
  ASSERT_EQ(std::get<int64_t>(recorded.values[0]), 2);
  ASSERT_TRUE(std::holds_alternative<bool>(recorded.values[1]));
  ASSERT_EQ(std::get<int64_t>(recorded.values[kVertexCount]), 5);
  ASSERT_EQ(std::get<int64_t>(recorded.values[kFaceListSize]), 21);
  ASSERT_EQ(std::get<int64_t>(recorded.values[kEdgeCount]), 8);
  for (const auto& [field, value] : {std::pair<size_t, int64_t>{kVertexCount, INT32_MAX},
                                     {kVertexCount, -1},
                                     {kFaceListSize, INT32_MAX},
                                     {kEdgeCount, INT32_MAX},
                                     {kEdgeCount, INT32_MAX / 2}}) {
    SCOPED_TRACE(std::to_string(field) + " " + std::to_string(value));
    KvRecordingDwgFiler in(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
    in.values = recorded.values;
    in.values[field] = value;
    const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
    try {
      KvDbSubDMeshImpl::of(m.get())->readDwgData(in);
      ADD_FAILURE() << "taken";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eDwgObjectImproperlyRead);
    }
  }
}

// The material of an override is written as a soft pointer; reading it as one keeps the kind of
// the reference the file holds.
TEST_F(SubDMeshTest, AnOverridesMaterialIsReadAsTheSoftPointerItIsWrittenAs) {
  struct KindsFiler : KvRecordingDwgFiler {
    using KvRecordingDwgFiler::KvRecordingDwgFiler;
    void readSoftPointerRef(KvDbObjectId& id) override {
      ++soft;
      KvRecordingDwgFiler::readSoftPointerRef(id);
    }
    void readHardPointerRef(KvDbObjectId& id) override {
      ++hard;
      KvRecordingDwgFiler::readHardPointerRef(id);
    }
    int soft = 0, hard = 0;
  };
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh(kCubeVertices, kCubeFaces), eOk);
  ASSERT_EQ(m->putSubentityProperty(Sub::kFace, 2, Property::material(drawing->dashed)), eOk);
  // A copy filer: the recording filer counts its positions in values, not in the bits a file's
  // counts are checked against.
  KvRecordingDwgFiler written(KvDb::kCopyFiler, KvDb::kDwgAC1032, database.get());
  KvDbSubDMeshImpl::of(m.get())->writeDwgData(written);
  KindsFiler in(KvDb::kCopyFiler, KvDb::kDwgAC1032, database.get());
  in.values = written.values;
  const KvDbSubDMeshPtr back = KvDbSubDMesh::createInstance();
  KvDbSubDMeshImpl::of(back.get())->readDwgData(in);
  EXPECT_EQ(in.soft, 1);
  EXPECT_EQ(in.hard, 0);
  EXPECT_TRUE(back->fetchOverrides() == m->fetchOverrides());
}

TEST_F(SubDMeshTest, DxfGroupsFollowTheRecordLayout) {
  const KvDbSubDMeshPtr m = KvDbSubDMesh::createInstance();
  ASSERT_EQ(m->putControlMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5}}, {3, 0, 1, 2}), eOk);
  ASSERT_EQ(m->putCrease(2, 1.5), eOk);
  ASSERT_EQ(m->putSubdivisionLevel(3), eOk);
  m->putBlendCrease(true);
  KvCmColor named = trueColor(1, 2, 3);
  named.assignNames(KvString(u"Teal"), KvString(u"Book"));
  m->putOverrides({Override{1, {Property::color(named), Property::material(drawing->dashed)}},
                   Override{2, {Property::transparency(0x02000033), Property::withoutValue(3)}}});
  const KvDbObjectId id = add(m.get());
  m->downgradeToRead();
  const std::string dashed = drawing->dashed.handleValue().toHexText().toAnsi();
  using G = Groups;
  const G common = {{100, "AcDbSubDMesh"},
                    {71, "2"},
                    {72, "1"},
                    {91, "3"},
                    {92, "3"},
                    {10, "0.0"},
                    {20, "0.0"},
                    {30, "0.0"},
                    {10, "1.0"},
                    {20, "0.0"},
                    {30, "0.0"},
                    {10, "0.0"},
                    {20, "1.0"},
                    {30, "0.5"},
                    {93, "4"},
                    {90, "3"},
                    {90, "0"},
                    {90, "1"},
                    {90, "2"},
                    {94, "3"},
                    {90, "0"},
                    {90, "1"},
                    {90, "1"},
                    {90, "2"},
                    {90, "0"},
                    {90, "2"},
                    {95, "3"},
                    {140, "0.0"},
                    {140, "0.0"},
                    {140, "1.5"},
                    {90, "2"},
                    {91, "1"},
                    {92, "2"},
                    {90, "0"},
                    {63, std::to_string(named.indexValue())}};
  G v2018 = common;
  for (const auto& g : G{{421, "66051"},
                         {431, "Book$Teal"},
                         {90, "1"},
                         {330, dashed},
                         {91, "2"},
                         {92, "2"},
                         {90, "2"},
                         {90, "33554483"},
                         {90, "3"}})
    v2018.push_back(g);
  G v2000 = common;
  for (const auto& g :
       G{{90, "1"}, {330, dashed}, {91, "2"}, {92, "2"}, {90, "2"}, {90, "33554483"}, {90, "3"}})
    v2000.push_back(g);
  EXPECT_EQ(dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, "AcDbSubDMesh"), v2018);
  EXPECT_EQ(dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbSubDMesh"), v2000)
      << "no true colour before the 2004 format";
}

TEST_F(SubDMeshTest, DxfCountsReserveRoomOnly) {
  const std::string groups =
      " 71\n2\n 72\n0\n 91\n0\n 92\n4\n"
      " 10\n0\n 20\n0\n 30\n0\n 10\n1\n 20\n0\n 30\n0\n 10\n1\n 20\n1\n 30\n0\n"
      " 10\n0\n 20\n1\n 30\n0\n 10\n9\n 20\n9\n 30\n9\n"
      " 93\n5\n 90\n4\n 90\n0\n 90\n1\n 90\n2\n 90\n3\n 94\n0\n 95\n0\n 90\n0\n";
  const KvDbSubDMeshPtr m =
      KvDbSubDMesh::cast(loadDxf(database.get(), meshRecord(groups), KvDb::kDwgAC1032).get());
  ASSERT_NE(m.get(), nullptr);
  EXPECT_EQ(m->fetchVertices().length(), 5);
  EXPECT_EQ(m->fetchVertices()[4], KvGePoint3d(9, 9, 9));
  EXPECT_EQ(m->fetchEdges().length(), 8) << "built: the record has none";
}

TEST_F(SubDMeshTest, DxfRecordsOutOfSequenceAreRefused) {
  const std::string vertices = " 92\n1\n 10\n0\n 20\n0\n 30\n0\n 93\n2\n 90\n1\n 90\n0\n";
  const struct {
    const char* name;
    std::string record;
    bool taken;
  } kCases[] = {
      {"well formed", meshRecord(vertices + " 90\n1\n 91\n9\n 92\n1\n 90\n1\n330\n2\n"), true},
      {"no subclass marker", meshRecord(vertices, false), false},
      {"an unknown group", meshRecord(vertices + " 11\n0\n 21\n0\n 31\n0\n"), false},
      {"a marker without its count", meshRecord(vertices + " 90\n1\n 91\n9\n 90\n0\n"), false},
      {"a material without its id", meshRecord(vertices + " 90\n1\n 91\n9\n 92\n1\n 90\n1\n"),
       false},
      {"a transparency without its value",
       meshRecord(vertices + " 90\n1\n 91\n9\n 92\n1\n 90\n2\n 91\n1\n"), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    host.warnings.clear();
    KvSmartPtr<KvDbObject> loaded;
    try {
      loaded = loadDxf(database.get(), c.record, KvDb::kDwgAC1032);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eBadDxfFile);
    }
    EXPECT_EQ(loaded.get() != nullptr, c.taken);
  }
}

// Kind 3, and kinds a file names above it, carry no value: written as the kind alone, read back
// as such; a colour, material or transparency without its value goes out as kind 3.
TEST_F(SubDMeshTest, PropertiesWithoutValueTravelAsTheirKindAlone) {
  const std::string groups =
      " 92\n1\n 10\n0\n 20\n0\n 30\n0\n 93\n2\n 90\n1\n 90\n0\n"
      " 90\n1\n 91\n3\n 92\n3\n 90\n3\n 90\n7\n 90\n0\n 63\n2\n";
  const KvDbSubDMeshPtr m =
      KvDbSubDMesh::cast(loadDxf(database.get(), meshRecord(groups), KvDb::kDwgAC1032).get());
  ASSERT_NE(m.get(), nullptr);
  const KvArray<Override> read = m->fetchOverrides();
  ASSERT_EQ(read.length(), 1);
  EXPECT_EQ(read[0].marker, 3);
  ASSERT_EQ(read[0].properties.length(), 3);
  EXPECT_TRUE(read[0].properties[0] == Property::withoutValue(3));
  EXPECT_TRUE(read[0].properties[1] == Property::withoutValue(7));
  EXPECT_TRUE(read[0].properties[2] == Property::color(indexColor(2)));

  m->upgradeToWrite();
  KvArray<Override> overrides = read;
  overrides.writableAt(0).properties.pushBack(Property::withoutValue(Property::kMaterial));
  m->putOverrides(overrides);
  m->downgradeToRead();
  const KvDbObjectId id = m->id();
  const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 95, "1");
  const Groups expected = {{95, "1"}, {140, "0.0"}, {90, "1"}, {91, "3"}, {92, "4"},
                           {90, "3"}, {90, "7"},    {90, "0"}, {63, "2"}, {90, "3"}};
  EXPECT_EQ(g, expected);
  const KvDbSubDMeshPtr dwg = KvDbSubDMesh::cast(
      readDwg(KvDbSubDMesh::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032)
          .openOrThrow()
          .get());
  const KvArray<Override> back = dwg->fetchOverrides();
  ASSERT_EQ(back.length(), 1);
  ASSERT_EQ(back[0].properties.length(), 4);
  EXPECT_TRUE(back[0].properties[1] == Property::withoutValue(7));
  EXPECT_TRUE(back[0].properties[3] == Property::withoutValue(3));
}

// Face lists that break their counts and indices that name no vertex are kept as read and filed
// back unchanged; the walks over them stop or skip.
TEST_F(SubDMeshTest, FacesAndEdgesNamingNoVertexAreDroppedOnReading) {
  const struct {
    const char* what;
    std::string faces;  // groups 93 and 90
    std::string edges;  // groups 94, 90, 95 and 140
    std::vector<int32_t> faceList;
    std::vector<int32_t> edgeList;
    std::vector<double> creases;
    bool warned;
  } cases[] = {
      {"a corner past the vertices, then a count past the end",
       " 93\n8\n 90\n3\n 90\n0\n 90\n1\n 90\n99\n 90\n9\n 90\n0\n 90\n1\n 90\n2\n",
       " 94\n2\n 90\n0\n 90\n1\n 90\n1\n 95\n1\n140\n2.0\n", {}, {0, 1}, {2.0}, true},
      {"a negative corner between good faces",
       " 93\n12\n 90\n3\n 90\n0\n 90\n1\n 90\n2\n 90\n3\n 90\n0\n 90\n-1\n 90\n2\n"
       " 90\n3\n 90\n2\n 90\n1\n 90\n0\n",
       " 94\n3\n 90\n0\n 90\n1\n 90\n1\n 90\n7\n 90\n2\n 90\n0\n 95\n3\n140\n1.0\n"
       "140\n2.0\n140\n3.0\n",
       {3, 0, 1, 2, 3, 2, 1, 0}, {0, 1, 2, 0}, {1.0, 3.0}, true},
      {"a count of 0", " 93\n5\n 90\n3\n 90\n0\n 90\n1\n 90\n2\n 90\n0\n", "",
       {3, 0, 1, 2}, {0, 1, 1, 2, 0, 2}, {0.0, 0.0, 0.0}, true},
      {"an intact mesh", " 93\n4\n 90\n3\n 90\n2\n 90\n1\n 90\n0\n", "", {3, 2, 1, 0},
       {1, 2, 0, 1, 0, 2}, {0.0, 0.0, 0.0}, false},
  };
  const std::string vertices =
      " 92\n3\n 10\n0\n 20\n0\n 30\n0\n 10\n1\n 20\n0\n 30\n0\n 10\n0\n 20\n1\n 30\n0\n";
  int handle = 0x40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.warnings.clear();
    // Each record under its own handle in the one drawing.
    std::string record = meshRecord(vertices + c.faces + c.edges);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", handle++);
    record.replace(record.find("2A"), 2, hex);
    const KvDbSubDMeshPtr m =
        KvDbSubDMesh::cast(loadDxf(database.get(), record, KvDb::kDwgAC1032).get());
    ASSERT_NE(m.get(), nullptr);
    EXPECT_EQ(vectorOf(m->fetchFaceList()), c.faceList);
    EXPECT_EQ(vectorOf(m->fetchEdges()), c.edgeList);
    EXPECT_EQ(vectorOf(m->fetchCreases()), c.creases);
    const bool warned = std::any_of(host.warnings.begin(), host.warnings.end(), [](const std::string& w) {
      return w.find("naming no vertex left out") != std::string::npos;
    });
    EXPECT_EQ(warned, c.warned);
    // What is kept files back as it is, through DWG too.
    m->downgradeToRead();
    const KvDbObjectId id = m->id();
    const KvDbSubDMeshPtr dwg = KvDbSubDMesh::cast(
        readDwg(KvDbSubDMesh::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032)
            .openOrThrow()
            .get());
    expectSameRecord(*m, *dwg);
  }

  // Walks stay safe on a mesh made in memory with a corner past its vertices.
  const KvDbSubDMeshPtr built = KvDbSubDMesh::createInstance();
  KvDbSubDMeshImpl* impl = KvDbSubDMeshImpl::of(built.get());
  impl->vertices_ = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  impl->faceList_ = {3, 0, 1, 99};
  impl->buildMissingEdges();
  EXPECT_EQ(vectorOf(impl->edges_), (std::vector<int32_t>{0, 1, 1, 99, 0, 99}));
  KvRecordingWorldDraw draw(2);
  EXPECT_TRUE(built->drawWorld(&draw));
  // The one edge between vertices, then the three vertices.
  ASSERT_EQ(draw.primitives().size(), 4u);
  EXPECT_EQ(draw.primitives()[0].marker, 2);
  KvRecordingWorldDraw shaded(3);
  EXPECT_TRUE(built->drawWorld(&shaded));
  EXPECT_TRUE(shaded.primitives().empty() || shaded.primitives()[0].faces.empty());
}

// The save's conversion puts the mesh's explode in its place; a record written without it is
// left out and named.
TEST_F(SubDMeshTest, AReleaseTwelveRecordWithoutTheExplodeIsLeftOutAndNamed) {
  const KvDbObjectId id = add(pyramid(drawing->dashed).get());
  host.warnings.clear();
  EXPECT_TRUE(dxfGroups(writeDxf(id, KvDb::kDwgAC1009)).empty());
  // Counted for the save's report, which names each kind once.
  EXPECT_EQ(leftOutByLastWrite,
            std::vector<std::string>{"MESH (not exploded into older entities) 1"});
  EXPECT_TRUE(host.warnings.empty());
  KvSmartPtr<KvDbObject> replacement;
  KvDbObjectId replacementId;
  bool keepData = true;
  KvDbSubDMesh::cast(id.openOrThrow().get())
      ->replacementForSave(KvDb::kDwgAC1009, 0, replacement, replacementId, keepData);
  EXPECT_EQ(replacement.get(), nullptr);
}

// --- the per-vertex data's xrecords
// ---------------------------------------------------------------

// The groups of the xrecord under the key in the object's extension dictionary.
std::vector<std::pair<int, double>> xrecordGroups(const KvDbObject& object, const KvChar* key,
                                                  KvDbDatabase* database) {
  std::vector<std::pair<int, double>> groups;
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::cast(object.extensionDictionaryId().openOrThrow().get());
  const KvSmartPtr<KvDbXrecord> x =
      KvDbXrecord::cast(dictionary->openFor(KvString(key), KvDb::openForReading).get());
  for (KvResBufPtr item = x->dataChain(database); item; item = item->nextInChain())
    groups.emplace_back(item->groupCode(),
                        item->groupCode() < 60 ? item->doubleValue() : double(item->int16Value()));
  return groups;
}

int32_t entryCount(const KvDbObject& object) {
  return KvDbDictionary::cast(object.extensionDictionaryId().openOrThrow().get())->entryCount();
}

TEST_F(SubDMeshTest, SavesPutTheVertexDataIntoXrecordsAndLoadsTakeItBack) {
  // Not in a database, or for Release 12: no xrecords.
  const KvDbSubDMeshPtr loose = pyramid(drawing->dashed);
  KvDbObjectImpl::of(loose.get())->downgradeForSave(loose.get(), 0, KvDb::kDwgAC1032);
  EXPECT_TRUE(loose->extensionDictionaryId().isNull());
  const KvDbObjectId r12 = add(pyramid(drawing->dashed).get());
  {
    const KvDbObjectPtr m = r12.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(m.get())->downgradeForSave(m.get(), 1, KvDb::kDwgAC1009);
    EXPECT_TRUE(m->extensionDictionaryId().isNull());
  }

  const KvDbObjectId id = add(pyramid(drawing->dashed).get());
  {
    const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(m.get())->downgradeForSave(m.get(), 0, KvDb::kDwgAC1024);
  }
  const KvDbSubDMeshPtr saved = KvDbSubDMesh::cast(id.openOrThrow().get());
  ASSERT_FALSE(saved->extensionDictionaryId().isNull());
  EXPECT_EQ(entryCount(*saved), 3);
  const double s = 1.0 / std::sqrt(3.0);
  const auto texCoords = xrecordGroups(*saved, kvdbSubDVertexTexCoordsKey, database.get());
  ASSERT_EQ(texCoords.size(), 15u);
  EXPECT_EQ(std::vector(texCoords.end() - 3, texCoords.end()),
            (std::vector<std::pair<int, double>>{{43, 0.5}, {44, 0.5}, {45, 1.0}}));
  const auto normals = xrecordGroups(*saved, kvdbSubDVertexNormalsKey, database.get());
  ASSERT_EQ(normals.size(), 15u);
  EXPECT_EQ(std::vector(normals.begin(), normals.begin() + 3),
            (std::vector<std::pair<int, double>>{{40, -s}, {41, -s}, {42, -s}}));
  const auto colors = xrecordGroups(*saved, kvdbSubDVertexColorsKey, database.get());
  ASSERT_EQ(colors.size(), 15u);
  EXPECT_EQ(std::vector(colors.begin() + 9, colors.begin() + 12),
            (std::vector<std::pair<int, double>>{{70, 16}, {71, 32}, {72, 48}}));

  // The load reads them back into a mesh whose record had none; they stay in the dictionary.
  const KvDbSubDMeshPtr expected = pyramid(drawing->dashed);
  {
    const KvDbSubDMeshPtr m = KvDbSubDMesh::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvDbSubDMeshImpl* impl = KvDbSubDMeshImpl::of(m.get());
    impl->vertexTexCoords_ = {};
    impl->vertexNormals_ = {};
    impl->vertexColors_ = {};
    impl->upgradeAfterLoad(m.get(), 0, KvDb::kDwgAC1024);
    expectSameVertexData(*expected, *m);
    EXPECT_EQ(entryCount(*m), 3);
  }

  // A second save replaces the xrecords' data, and an array emptied since takes its xrecord away.
  {
    const KvDbSubDMeshPtr m = KvDbSubDMesh::cast(id.openOrThrow(KvDb::openForWriting).get());
    ASSERT_EQ(m->putVertexColors({}), eOk);
    id.stub()->clearFlags(KvDbStubFlags::kConvertedForSave);
    KvDbObjectImpl::of(m.get())->downgradeForSave(m.get(), 0, KvDb::kDwgAC1032);
  }
  EXPECT_EQ(entryCount(*saved), 2);
  EXPECT_EQ(xrecordGroups(*saved, kvdbSubDVertexNormalsKey, database.get()).size(), 15u);
}

// Other groups are passed over and a triple cut short takes 0 for what it lacks; a list that is
// not one entry per vertex cannot say which vertex an entry is for and is left out.
TEST_F(SubDMeshTest, LoadsTakeTheTriplesTheXrecordsHoldOnePerVertex) {
  const KvDbSubDMeshPtr made = KvDbSubDMesh::createInstance();
  ASSERT_EQ(made->putControlMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2}), eOk);
  const KvDbObjectId id = add(made.get());
  const KvDbSubDMeshPtr m = KvDbSubDMesh::cast(id.openOrThrow(KvDb::openForWriting).get());
  KvResBufPtr chain = KvResBuf::createWithString(1, u"note");
  KvResBuf* last = chain.get();
  const auto append = [&](KvResBufPtr item) {
    last->linkNext(item.get());
    last = item.get();
  };
  append(KvResBuf::createWithReal(43, 0.25));
  append(KvResBuf::createWithReal(44, 0.5));
  append(KvResBuf::createWithReal(45, 0.75));
  append(KvResBuf::createWithString(1, u"between"));
  append(KvResBuf::createWithReal(43, 1.0));
  append(KvResBuf::createWithReal(44, 1.0));
  append(KvResBuf::createWithReal(45, 1.0));
  append(KvResBuf::createWithReal(43, 2.0));
  append(KvResBuf::createWithString(1, u"cut"));
  m->openExtensionXrecord(KvString(kvdbSubDVertexTexCoordsKey), 1)
      ->storeResBufChain(chain.get(), database.get());
  // One colour for three vertices.
  KvResBufPtr colors = KvResBuf::createWithInt16(70, 0x1FF);
  colors->linkNext(KvResBuf::createWithInt16(71, 2).get());
  m->openExtensionXrecord(KvString(kvdbSubDVertexColorsKey), 1)
      ->storeResBufChain(colors.get(), database.get());
  KvDbSubDMeshImpl::of(m.get())->upgradeAfterLoad(m.get(), 0, KvDb::kDwgAC1032);
  EXPECT_EQ(vectorOf(m->fetchVertexTexCoords()),
            (std::vector<KvGePoint3d>{{0.25, 0.5, 0.75}, {1, 1, 1}, {2.0, 0, 0}}));
  EXPECT_TRUE(m->fetchVertexColors().isEmpty());
  EXPECT_TRUE(m->fetchVertexNormals().isEmpty());
}

}  // namespace

}  // namespace kvdbsubdmeshtest
