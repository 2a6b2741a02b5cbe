// The explode engine driven by an entity whose drawing a test scripts: which primitive becomes
// which entity, field by field, the Release 12 form, the text forms and the text styles they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbBlockTable.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbFace.h"
#include "KvDbHatch.h"
#include "KvDbLine.h"
#include "KvDbLayout.h"
#include "KvDbMText.h"
#include "KvDbMTextTestSupport.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolygonMesh.h"
#include "KvDbPolyline.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSolid.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbXline.h"
#include "KvResBuf.h"
#include "KvGeEllipArc3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiEdgeData.h"
#include "KvGiViewportIdSource.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiDrawObjectForExplode.h"

namespace kvgidrawobjectforexplodetest {

namespace {

using Script = std::function<void(KvGiWorldDraw&)>;

// An entity that draws what the test says.
class ScriptedEntity : public KvDbTestEntity {
 public:
  static KvSmartPtr<ScriptedEntity> make(Script s) {
    KvSmartPtr<ScriptedEntity> e(new ScriptedEntity(), kvAdopt);
    e->script = std::move(s);
    return e;
  }
  bool drawWorldDefault(KvGiWorldDraw* draw) const override {
    if (script) script(*draw);
    return true;
  }
  Script script;
};

std::string className(const KvDbObjectPtr& object) {
  return object ? object->dynamicClass()->className().toAnsi() : std::string("null");
}

std::vector<std::string> kindsOf(const KvArray<KvDbObjectPtr>& pieces) {
  std::vector<std::string> kinds;
  for (const KvDbObjectPtr& p : pieces) kinds.push_back(className(p));
  return kinds;
}

template <class T>
KvSmartPtr<T> as(const KvDbObjectPtr& object) {
  return KvSmartPtr<T>::queryFrom(object.get());
}

std::vector<KvGePoint3d> points2d(const KvDb2dPolyline& polyline) {
  std::vector<KvGePoint3d> points;
  for (KvDbObjectIteratorPtr it = polyline.vertexIterator(); !it->done(); it->step())
    points.push_back(polyline.vertexPosition(*KvDb2dVertex::cast(it->entity().get())));
  return points;
}

template <class Vertex, class Owner>
std::vector<KvGePoint3d> points3d(const Owner& owner) {
  std::vector<KvGePoint3d> points;
  for (KvDbObjectIteratorPtr it = owner.vertexIterator(); !it->done(); it->step())
    if (const auto v = KvSmartPtr<Vertex>::queryFrom(it->entity().get()))
      points.push_back(v->fetchPosition());
  return points;
}

// Each face record's four vertex numbers, and its edge visibility.
std::vector<std::vector<int>> faceRecords(const KvDbPolyFaceMesh& mesh,
                                          std::vector<std::vector<bool>>* visible = nullptr) {
  std::vector<std::vector<int>> faces;
  for (KvDbObjectIteratorPtr it = mesh.vertexIterator(); !it->done(); it->step())
    if (const auto f = KvSmartPtr<KvDbFaceRecord>::queryFrom(it->entity().get())) {
      const int v[4] = {f->fetchVertexAt(0), f->fetchVertexAt(1), f->fetchVertexAt(2),
                        f->fetchVertexAt(3)};
      // A negative number hides the edge that starts at the corner.
      faces.push_back({std::abs(v[0]), std::abs(v[1]), std::abs(v[2]), std::abs(v[3])});
      if (visible) visible->push_back({v[0] > 0, v[1] > 0, v[2] > 0, v[3] > 0});
    }
  return faces;
}

void expectPoint(const KvGePoint3d& actual, const KvGePoint3d& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-9) << what;
}

void expectVector(const KvGeVector3d& actual, const KvGeVector3d& expected) {
  EXPECT_NEAR((actual - expected).length(), 0.0, 1e-12)
      << actual.x << " " << actual.y << " " << actual.z;
}

class ExplodeTest : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    if (HasFatalFailure()) return;
    styles = std::make_unique<KvDbMTextTestStyles>(database.get());
  }
  void TearDown() override {
    styles.reset();
    KvDbEntitiesTest::TearDown();
  }
  std::unique_ptr<KvDbMTextTestStyles> styles;
  // The entity in the drawing, so that text styles and the traits' layer resolve.
  KvArray<KvDbObjectPtr> explode(Script script, KvResult expected = eOk) {
    const KvSmartPtr<ScriptedEntity> e = ScriptedEntity::make(std::move(script));
    add(e.get());
    KvArray<KvDbObjectPtr> pieces;
    KvGiDrawObjectForExplode engine;
    EXPECT_EQ(engine.collectEntities(e.get(), pieces), expected);
    return pieces;
  }
  KvArray<KvDbObjectPtr> explodeR12(Script script, int32_t deviation = 0) {
    const KvSmartPtr<ScriptedEntity> e = ScriptedEntity::make(std::move(script));
    add(e.get());
    KvArray<double> deviations;
    deviations.resize(5, double(deviation));
    KvArray<KvDbObjectPtr> pieces;
    kvdbExplodeAsR12(e.get(), deviations, pieces);
    return pieces;
  }
};

}  // namespace

TEST_F(ExplodeTest, PolylinePrimitivesBecomeLinesAnd2dOr3dPolylines) {
  struct Case {
    const char* name;
    std::vector<KvGePoint3d> points;
    const char* kind;
    size_t vertices;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"two points", {{0, 0, 0}, {3, 4, 5}}, "AcDbLine", 2, false},
      {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, "AcDb2dPolyline", 3, false},
      {"closed chain", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, "AcDb2dPolyline", 3, true},
      {"tilted plane", {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}}, "AcDb2dPolyline", 4, false},
      {"not coplanar", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, "AcDb3dPolyline", 4, false},
  };
  for (const Case& c : cases) {
    const KvArray<KvDbObjectPtr> pieces = explode([&](KvGiWorldDraw& d) {
      d.worldGeometry().emitPolyline(int32_t(c.points.size()), c.points.data(), nullptr, -1);
    });
    ASSERT_EQ(pieces.length(), 1) << c.name;
    EXPECT_EQ(className(pieces[0]), c.kind) << c.name;
    std::vector<KvGePoint3d> got;
    bool closed = false;
    if (const auto line = as<KvDbLine>(pieces[0])) {
      got = {line->fetchStartPoint(), line->fetchEndPoint()};
    } else if (const auto p2 = as<KvDb2dPolyline>(pieces[0])) {
      got = points2d(*p2);
      EXPECT_EQ(p2->curveIsClosed(closed), eOk);
    } else if (const auto p3 = as<KvDb3dPolyline>(pieces[0])) {
      got = points3d<KvDb3dPolylineVertex>(*p3);
      EXPECT_EQ(p3->curveIsClosed(closed), eOk);
    }
    ASSERT_EQ(got.size(), c.vertices) << c.name;
    for (size_t i = 0; i < got.size(); ++i) expectPoint(got[i], c.points[i], c.name);
    EXPECT_EQ(closed, c.closed) << c.name;
  }
}

TEST_F(ExplodeTest, PlanarPolylineKeepsItsPlaneAndElevation) {
  const std::vector<KvGePoint3d> points = {{0, 0, 7}, {2, 0, 7}, {2, 3, 7}};
  const KvArray<KvDbObjectPtr> pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitPolyline(3, points.data(), nullptr, -1);
  });
  ASSERT_EQ(pieces.length(), 1);
  const auto p = as<KvDb2dPolyline>(pieces[0]);
  ASSERT_TRUE(p);
  expectVector(p->fetchNormal(), KvGeVector3d(0, 0, 1));
  EXPECT_DOUBLE_EQ(p->fetchElevation(), 7.0);
}

TEST_F(ExplodeTest, PolygonsBecomeSolidsOrOutlines) {
  const std::vector<KvGePoint3d> triangle = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
  KvArray<KvDbObjectPtr> pieces = explode([&](KvGiWorldDraw& d) {
    d.traits().assignFillType(1);
    d.worldGeometry().emitPolygon(3, triangle.data());
  });
  ASSERT_EQ(pieces.length(), 1);
  const auto solid = as<KvDbSolid>(pieces[0]);
  ASSERT_TRUE(solid) << className(pieces[0]);
  expectPoint(solid->pointAt(0), triangle[0], "corner 0");
  expectPoint(solid->pointAt(1), triangle[1], "corner 1");
  expectPoint(solid->pointAt(2), triangle[2], "corner 2");
  expectPoint(solid->pointAt(3), triangle[2], "corner 3");

  const std::vector<KvGePoint3d> quad = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}};
  pieces = explode([&](KvGiWorldDraw& d) {
    d.traits().assignFillType(1);
    d.worldGeometry().emitPolygon(4, quad.data());
  });
  ASSERT_EQ(pieces.length(), 1);
  const auto four = as<KvDbSolid>(pieces[0]);
  ASSERT_TRUE(four);
  // A solid's corners go 0, 1, 3, 2 around its outline.
  expectPoint(four->pointAt(3), quad[2], "corner 3 is the third point");
  expectPoint(four->pointAt(2), quad[3], "corner 2 is the fourth point");

  const std::vector<KvGePoint3d> pentagon = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 3, 0}, {-1, 1, 0}};
  pieces = explode([&](KvGiWorldDraw& d) {
    d.traits().assignFillType(2);
    d.worldGeometry().emitPolygon(5, pentagon.data());
  });
  ASSERT_EQ(pieces.length(), 1);
  const auto outline = as<KvDb2dPolyline>(pieces[0]);
  ASSERT_TRUE(outline) << className(pieces[0]);
  EXPECT_EQ(points2d(*outline).size(), 5u);
  bool closed = false;
  EXPECT_EQ(outline->curveIsClosed(closed), eOk);
  EXPECT_TRUE(closed);
}

TEST_F(ExplodeTest, ArcsAndCirclesKeepTheirGeometryAndFills) {
  struct Case {
    const char* name;
    double sweep;
    int32_t arcType;
    std::vector<std::string> kinds;
    double start, end;  // of the ARC
    size_t fillEdges;
  };
  const double pi = std::numbers::pi;
  const std::vector<Case> cases = {
      {"simple", pi / 2, 0, {"AcDbArc"}, 0.0, pi / 2, 0},
      {"sector", pi / 2, 1, {"AcDbArc", "AcDbHatch"}, 0.0, pi / 2, 3},
      {"chord", pi / 2, 2, {"AcDbArc", "AcDbHatch"}, 0.0, pi / 2, 2},
      {"backwards", -pi / 2, 0, {"AcDbArc"}, 1.5 * pi, 2 * pi, 0},
      {"whole turn", 2 * pi, 0, {"AcDbCircle"}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const KvArray<KvDbObjectPtr> pieces = explode([&](KvGiWorldDraw& d) {
      d.worldGeometry().emitArc(KvGePoint3d(1, 2, 3), 5.0, KvGeVector3d(0, 0, 1),
                                KvGeVector3d(1, 0, 0), c.sweep, c.arcType);
    });
    EXPECT_EQ(kindsOf(pieces), c.kinds) << c.name;
    if (pieces.isEmpty()) continue;
    if (const auto arc = as<KvDbArc>(pieces[0])) {
      expectPoint(arc->fetchCenter(), KvGePoint3d(1, 2, 3), c.name);
      EXPECT_DOUBLE_EQ(arc->fetchRadius(), 5.0) << c.name;
      EXPECT_NEAR(arc->fetchStartAngle(), std::fmod(c.start, 2 * pi), 1e-9) << c.name;
      EXPECT_NEAR(std::fmod(arc->fetchEndAngle(), 2 * pi), std::fmod(c.end, 2 * pi), 1e-9)
          << c.name;
    }
    if (pieces.length() == 2) {
      const auto hatch = as<KvDbHatch>(pieces[1]);
      ASSERT_TRUE(hatch);
      EXPECT_EQ(std::string(hatch->fetchPatternName().toAnsi()), "SOLID");
      ASSERT_EQ(hatch->numLoops(), 1);
      EXPECT_EQ(hatch->loopAt(0).edges.size(), c.fillEdges) << c.name;
      EXPECT_DOUBLE_EQ(hatch->fetchElevation(), 3.0) << "the fill lies in the arc's plane";
    }
  }
}

TEST_F(ExplodeTest, MeshesBecomeFacesPolygonMeshesOrPolyfaces) {
  const std::vector<KvGePoint3d> grid2 = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
  KvArray<KvDbObjectPtr> pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitMesh(2, 2, grid2.data(), nullptr, nullptr, nullptr);
  });
  ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDbFace"});
  const auto face = as<KvDbFace>(pieces[0]);
  const int order[4] = {0, 1, 3, 2};
  for (int i = 0; i < 4; ++i) expectPoint(face->vertexAt(i), grid2[size_t(order[i])], "3dface");

  const std::vector<KvGePoint3d> row = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 0, 0}};
  pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitMesh(1, 5, row.data(), nullptr, nullptr, nullptr);
  });
  ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDb2dPolyline"});
  EXPECT_EQ(points2d(*as<KvDb2dPolyline>(pieces[0])).size(), 5u);

  std::vector<KvGePoint3d> grid3;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid3.push_back(KvGePoint3d(c, r, (r * c) % 2));
  pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitMesh(3, 3, grid3.data(), nullptr, nullptr, nullptr);
  });
  ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDbPolygonMesh"});
  const auto mesh = as<KvDbPolygonMesh>(pieces[0]);
  EXPECT_EQ(mesh->fetchMVertexCount(), 3);
  EXPECT_EQ(mesh->fetchNVertexCount(), 3);
  const auto meshPoints = points3d<KvDbPolygonMeshVertex>(*mesh);
  ASSERT_EQ(meshPoints.size(), 9u);
  for (size_t i = 0; i < 9; ++i) expectPoint(meshPoints[i], grid3[i], "mesh vertex");

  const int16_t colors[4] = {1, 2, 3, 4};
  KvGiFaceData faceData;
  faceData.colors = colors;
  pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitMesh(3, 3, grid3.data(), nullptr, &faceData, nullptr);
  });
  ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDbPolyFaceMesh"});
  const auto polyface = as<KvDbPolyFaceMesh>(pieces[0]);
  EXPECT_EQ(points3d<KvDbPolyFaceMeshVertex>(*polyface).size(), 9u);
  EXPECT_EQ(faceRecords(*polyface), (std::vector<std::vector<int>>{
                                        {1, 2, 5, 4}, {2, 3, 6, 5}, {4, 5, 8, 7}, {5, 6, 9, 8}}));

  // Each quad's transparency goes to its face record.
  const KvCmTransparency seeThrough[4] = {KvCmTransparency(0x02000010), KvCmTransparency(0x02000020),
                                          KvCmTransparency(0x02000030), KvCmTransparency(0x02000040)};
  KvGiFaceData clear;
  clear.transparencies = seeThrough;
  pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitMesh(3, 3, grid3.data(), nullptr, &clear, nullptr);
  });
  ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDbPolyFaceMesh"});
  std::vector<uint32_t> transparencies;
  for (KvDbObjectIteratorPtr it = as<KvDbPolyFaceMesh>(pieces[0])->vertexIterator(); !it->done();
       it->step())
    if (const auto f = KvSmartPtr<KvDbFaceRecord>::queryFrom(it->entity().get()))
      transparencies.push_back(f->fetchTransparency());
  EXPECT_EQ(transparencies, (std::vector<uint32_t>{0x02000010, 0x02000020, 0x02000030, 0x02000040}));
}

TEST_F(ExplodeTest, ShellsBecomeFacesOrPolyfacesWithInnerEdgesHidden) {
  const std::vector<KvGePoint3d> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t triFaces[] = {3, 0, 1, 2};
  KvArray<KvDbObjectPtr> pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitShell(3, tri.data(), 4, triFaces, nullptr, nullptr, nullptr);
  });
  ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDbFace"});
  expectPoint(as<KvDbFace>(pieces[0])->vertexAt(3), tri[2], "a triangle repeats its last corner");

  std::vector<KvGePoint3d> hexagon;
  for (int i = 0; i < 6; ++i)
    hexagon.push_back(KvGePoint3d(std::cos(i * std::numbers::pi / 3), std::sin(i * std::numbers::pi / 3), 0));
  const int32_t hexFace[] = {6, 0, 1, 2, 3, 4, 5};
  pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitShell(6, hexagon.data(), 7, hexFace, nullptr, nullptr, nullptr);
  });
  ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDbPolyFaceMesh"});
  const auto mesh = as<KvDbPolyFaceMesh>(pieces[0]);
  EXPECT_EQ(points3d<KvDbPolyFaceMeshVertex>(*mesh).size(), 6u);
  std::vector<std::vector<bool>> visible;
  const auto faces = faceRecords(*mesh, &visible);
  ASSERT_EQ(faces.size(), 4u);
  // Each hexagon side shows once; each diagonal of the triangulation is hidden on both sides.
  int shown = 0, hidden = 0;
  for (size_t f = 0; f < faces.size(); ++f) {
    for (int k = 0; k < 3; ++k) {
      const int a = faces[f][size_t(k)], b = faces[f][size_t((k + 1) % 3)];
      const bool side = std::abs(a - b) == 1 || std::abs(a - b) == 5;
      if (visible[f][size_t(k)]) {
        ++shown;
        EXPECT_TRUE(side) << "a visible edge is a side of the hexagon";
      } else {
        ++hidden;
        EXPECT_FALSE(side) << "a hidden edge is a diagonal";
      }
    }
    EXPECT_EQ(faces[f][3], 0) << "a triangle has no fourth vertex";
  }
  EXPECT_EQ(shown, 6);
  EXPECT_EQ(hidden, 6);
}

TEST_F(ExplodeTest, LargeShellsSplitIntoPolyfacesWithinTheVertexNumbers) {
  // A strip of 40,000 vertices and one face of 40,000 vertices: both exceed 16-bit numbering.
  const int32_t n = 40000;
  std::vector<KvGePoint3d> strip;
  for (int32_t i = 0; i < n / 2; ++i) {
    strip.push_back(KvGePoint3d(i, 0, 0));
    strip.push_back(KvGePoint3d(i, 1, 0));
  }
  std::vector<int32_t> list;
  for (int32_t i = 0; i + 3 < n; i += 2) list.insert(list.end(), {4, i, i + 2, i + 3, i + 1});
  KvArray<KvDbObjectPtr> pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitShell(n, strip.data(), int32_t(list.size()), list.data(), nullptr,
                                nullptr, nullptr);
  });
  ASSERT_GE(pieces.length(), 2);
  size_t quads = 0;
  for (const KvDbObjectPtr& p : pieces) {
    const auto mesh = as<KvDbPolyFaceMesh>(p);
    ASSERT_TRUE(mesh) << className(p);
    const int32_t count = int32_t(points3d<KvDbPolyFaceMeshVertex>(*mesh).size());
    EXPECT_LE(count, KvGiDrawObjectForExplode::kMaxPolyfaceVertices);
    for (const auto& f : faceRecords(*mesh)) {
      ++quads;
      for (int v : f) {
        EXPECT_GE(v, 1);
        EXPECT_LE(v, count);
      }
    }
  }
  EXPECT_EQ(quads, size_t(n / 2 - 1)) << "every quad lands in one of the meshes";

  std::vector<int32_t> big{n};
  std::vector<KvGePoint3d> ring;
  for (int32_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    ring.push_back(KvGePoint3d(std::cos(a), std::sin(a), 0));
    big.push_back(i);
  }
  pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitShell(n, ring.data(), int32_t(big.size()), big.data(), nullptr, nullptr,
                                nullptr);
  });
  ASSERT_GE(pieces.length(), 2) << "the face is cut into triangles that fill several meshes";
  for (const KvDbObjectPtr& p : pieces) ASSERT_TRUE(as<KvDbPolyFaceMesh>(p)) << className(p);
}

TEST_F(ExplodeTest, DamagedFaceListsAndEmptyDrawingsExplodeToNothing) {
  const std::vector<KvGePoint3d> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t outOfRange[] = {3, 0, 1, 7};
  const int32_t overlong[] = {9, 0, 1, 2};
  for (const int32_t* list : {outOfRange, overlong}) {
    const KvArray<KvDbObjectPtr> pieces = explode(
        [&](KvGiWorldDraw& d) {
          d.worldGeometry().emitShell(3, tri.data(), 4, list, nullptr, nullptr, nullptr);
        },
        eCannotExplodeEntity);
    EXPECT_TRUE(pieces.isEmpty());
  }
  const KvSmartPtr<ScriptedEntity> nothing = ScriptedEntity::make(nullptr);
  add(nothing.get());
  KvArray<KvDbObjectPtr> pieces;
  pieces.pushBack(KvDbObjectPtr(KvDbLine::createInstance().get()));
  KvGiDrawObjectForExplode engine;
  EXPECT_EQ(engine.collectEntities(nothing.get(), pieces), eCannotExplodeEntity);
  EXPECT_EQ(pieces.length(), 1) << "the output stays as it was";
}

TEST_F(ExplodeTest, UnboundedLinesStayUnboundedExceptInRelease12) {
  const KvArray<KvDbObjectPtr> pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitXline(KvGePoint3d(1, 2, 0), KvGePoint3d(3, 2, 0));
    d.worldGeometry().emitRay(KvGePoint3d(1, 2, 0), KvGePoint3d(1, 5, 0));
  });
  ASSERT_EQ(kindsOf(pieces), (std::vector<std::string>{"AcDbXline", "AcDbRay"}));
  const auto xline = as<KvDbXline>(pieces[0]);
  expectPoint(xline->fetchBasePoint(), KvGePoint3d(1, 2, 0), "xline base");
  expectVector(xline->fetchDirection(), KvGeVector3d(1, 0, 0));
  const auto ray = as<KvDbRay>(pieces[1]);
  expectPoint(ray->fetchBasePoint(), KvGePoint3d(1, 2, 0), "ray base");
  expectVector(ray->fetchDirection(), KvGeVector3d(0, 1, 0));

  const KvArray<KvDbObjectPtr> r12 = explodeR12([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitXline(KvGePoint3d(1, 2, 0), KvGePoint3d(3, 2, 0));
    d.worldGeometry().emitRay(KvGePoint3d(1, 2, 0), KvGePoint3d(2, 2, 0));
  });
  ASSERT_EQ(kindsOf(r12), (std::vector<std::string>{"AcDbLine", "AcDbLine"}));
  for (const KvDbObjectPtr& p : r12) {
    expectPoint(as<KvDbLine>(p)->fetchStartPoint(), KvGePoint3d(1, 2, 0), "start");
    expectPoint(as<KvDbLine>(p)->fetchEndPoint(), KvGePoint3d(1, 2, 0), "a line of no length");
  }
}

TEST_F(ExplodeTest, Release12FillsSectorsWithSolidsAndSamplesEllipses) {
  const double pi = std::numbers::pi;
  KvArray<KvDbObjectPtr> pieces = explodeR12([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitArc(KvGePoint3d(0, 0, 2), 1.0, KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), pi / 2, 1);
  });
  ASSERT_GE(pieces.length(), 2);
  EXPECT_EQ(className(pieces[0]), "AcDbArc");
  for (int32_t i = 1; i < pieces.length(); ++i) {
    const auto solid = as<KvDbSolid>(pieces[i]);
    ASSERT_TRUE(solid) << "no hatch in Release 12: " << className(pieces[i]);
    expectPoint(solid->pointAt(0), KvGePoint3d(0, 0, 2), "the fan starts at the centre");
    for (int k = 1; k < 4; ++k) {
      const KvGePoint3d p = solid->pointAt(k);
      EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9) << "the other corners lie on the arc";
      EXPECT_NEAR(p.z, 2.0, 1e-9);
      EXPECT_GE(std::atan2(p.y, p.x), -1e-9);
      EXPECT_LE(std::atan2(p.y, p.x), pi / 2 + 1e-9);
    }
  }

  const KvGeEllipArc3d whole(KvGePoint3d(1, 1, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                             4.0, 2.0);
  pieces = explodeR12([&](KvGiWorldDraw& d) { d.worldGeometry().emitEllipticalArc(whole, nullptr, 0); });
  ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDb2dPolyline"});
  const auto polyline = as<KvDb2dPolyline>(pieces[0]);
  const std::vector<KvGePoint3d> points = points2d(*polyline);
  ASSERT_EQ(points.size(), 32u) << "8 per quarter turn, the closing point dropped";
  bool closed = false;
  EXPECT_EQ(polyline->curveIsClosed(closed), eOk);
  EXPECT_TRUE(closed);
  for (size_t i = 0; i < points.size(); ++i) {
    const double x = (points[i].x - 1) / 4, y = (points[i].y - 1) / 2;
    EXPECT_NEAR(x * x + y * y, 1.0, 1e-9) << "vertex " << i << " lies on the ellipse";
    expectPoint(points[i], whole.evalPoint(2 * pi * double(i) / 32), "evenly spaced");
  }
}

TEST_F(ExplodeTest, TextBecomesMTextOrTextWithItsCodes) {
  KvGiTextStyle plain;
  plain.assignTypeface(KvString(u"Arial"), false, false, 0, 34);
  plain.assignTextHeight(2.5);
  KvArray<KvDbObjectPtr> pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitText(KvGePoint3d(1, 2, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0),
                               u"a{b}\\c  ", -1, false, &plain);
  });
  ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDbMText"});
  const auto mtext = as<KvDbMText>(pieces[0]);
  EXPECT_EQ(std::string(mtext->fetchContents().toAnsi()),
            "\\fArial|b0|i0|c0|p34;\\W1.0000000000;\\T1.0000000000;\\o\\la\\{b\\}\\\\c");
  EXPECT_NEAR(mtext->fetchRotation(), std::numbers::pi / 2, 1e-12);
  EXPECT_DOUBLE_EQ(mtext->fetchTextHeight(), 2.5);
  EXPECT_EQ(mtext->fetchAttachment(), 1);

  KvGiTextStyle shape;
  shape.assignFontFile(KvString(u"txt"));
  shape.assignBigFontFile(KvString(u"bigfont"));
  shape.assignShxFontFlag(true);
  shape.assignTextHeight(1.0);
  pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitText(KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), u"x",
                               -1, false, &shape);
  });
  ASSERT_EQ(pieces.length(), 1);
  EXPECT_EQ(std::string(as<KvDbMText>(pieces[0])->fetchContents().toAnsi()).substr(0, 24),
            "\\Ftxt.shx,bigfont.shx;\\W");

  KvGiTextStyle backward = plain;
  backward.assignMirroredX(true);
  backward.assignUnderline(true);
  backward.assignOverline(true);
  pieces = explode([&](KvGiWorldDraw& d) {
    d.worldGeometry().emitText(KvGePoint3d(1, 2, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                               u"50%%", -1, true, &backward);
    d.worldGeometry().emitText(KvGePoint3d(1, 2, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                               u"   ", -1, true, &backward);
  });
  ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDbText"}) << "blanks make nothing";
  const auto text = as<KvDbText>(pieces[0]);
  EXPECT_EQ(std::string(text->fetchTextString().toAnsi()), "%%O%%U50%%%%");
  EXPECT_TRUE(text->isMirroredInX());
  EXPECT_FALSE(text->isMirroredInY());
  EXPECT_DOUBLE_EQ(text->fetchHeight(), 2.5);
  expectPoint(text->fetchPosition(), KvGePoint3d(1, 2, 0), "text position");
}

TEST_F(ExplodeTest, ExplodeStylesAreNamedAfterTheirFontsAndReused) {
  KvGiTextStyle arial;
  arial.assignTypeface(KvString(u"Arial"), false, false, 0, 0);
  arial.assignTextHeight(1.0);
  const auto textFrom = [&](KvGiDrawObjectForExplode& engine, const KvGiTextStyle& style) {
    const KvSmartPtr<ScriptedEntity> e = ScriptedEntity::make([&](KvGiWorldDraw& d) {
      d.worldGeometry().emitText(KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                 u"t", -1, false, &style);
    });
    add(e.get());
    KvArray<KvDbObjectPtr> pieces;
    EXPECT_EQ(engine.collectEntities(e.get(), pieces), eOk);
    EXPECT_EQ(pieces.length(), 1);
    const auto text = pieces.isEmpty() ? KvSmartPtr<KvDbText>() : as<KvDbText>(pieces[0]);
    EXPECT_TRUE(text);
    return text ? text->fetchTextStyle() : KvDbObjectId();
  };
  const auto nameOf = [](KvDbObjectId id) {
    return std::string(KvDbTextStyleTableRecord::cast(id.openOrThrow().get())->fetchName().toAnsi());
  };
  KvGiDrawObjectForExplodeMText first, second, third;
  const KvDbObjectId made = textFrom(first, arial);
  EXPECT_EQ(nameOf(made), "MtXpl_Arial");
  EXPECT_EQ(textFrom(second, arial), made) << "the second explode finds the style";
  // A style that the record does not match (vertical) but whose name comes out the same takes a
  // number.
  KvGiTextStyle clash = arial;
  clash.assignVertical(true);
  EXPECT_EQ(nameOf(textFrom(third, clash)), "MtXpl_Arial1");

  KvGiTextStyle longName;
  longName.assignTypeface(KvString(u"Franklin Gothic Demi"), false, false, 0, 0);
  longName.assignTextHeight(1.0);
  KvGiDrawObjectForExplodeAsR12 r12;
  const KvDbObjectId r12Style = textFrom(r12, longName);
  EXPECT_EQ(nameOf(r12Style), "MtXpl_Franklin_Gothi");
  const auto record = KvDbTextStyleTableRecord::cast(r12Style.openOrThrow().get());
  EXPECT_EQ(std::string(record->fetchFileName().toAnsi()), "txt.shx");
  KvGiDrawObjectForExplodeAsR12 again;
  EXPECT_EQ(textFrom(again, longName), r12Style);
}

TEST_F(ExplodeTest, TraitsBecomeTheEntitysProperties) {
  const std::vector<KvGePoint3d> line = {{0, 0, 0}, {1, 0, 0}};
  // Named plot styles, which an entity can carry.
  database->databaseImpl()->header_.vars.PSTYLEMODE = false;
  const KvArray<KvDbObjectPtr> pieces = explode([&](KvGiWorldDraw& d) {
    d.traits().assignLayer(drawing->walls.stub());
    d.traits().assignColorIndex(3);
    d.traits().assignLineWeight(50);
    d.traits().assignTransparency(KvCmTransparency(0x0200007F));
    d.traits().assignPlotStyle(1, nullptr);
    d.worldGeometry().emitPolyline(2, line.data(), nullptr, -1);
  });
  ASSERT_EQ(pieces.length(), 1);
  const auto entity = as<KvDbEntity>(pieces[0]);
  EXPECT_EQ(entity->layerObjectId(), drawing->walls);
  EXPECT_EQ(entity->fetchColorIndex(), 3);
  EXPECT_EQ(entity->fetchLineWeight(), 50);
  EXPECT_EQ(entity->fetchTransparency(), 0x0200007Fu);
  EXPECT_EQ(entity->fetchPlotStyleNameType(), 1) << "by block";
}

TEST_F(ExplodeTest, LightweightPolylinesAreCopiedOrTessellatedForRelease12) {
  const KvSmartPtr<KvDbPolyline> source = KvDbPolyline::createInstance();
  // A half circle of radius 1 about (1, 0), then a line to (4, 0).
  source->insertVertex(0, KvGePoint2d(0, 0), -1.0);
  source->insertVertex(1, KvGePoint2d(2, 0), 0.0);
  source->insertVertex(2, KvGePoint2d(4, 0), 0.0);
  add(source.get());

  KvArray<KvDbObjectPtr> pieces;
  KvGiDrawObjectForExplode plain;
  ASSERT_EQ(plain.collectEntities(source.get(), pieces), eOk);
  ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDbPolyline"});
  const auto copy = as<KvDbPolyline>(pieces[0]);
  ASSERT_EQ(copy->vertexCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(copy->fetchPoint2dAt(i).x, source->fetchPoint2dAt(i).x) << i;
    EXPECT_EQ(copy->fetchPoint2dAt(i).y, source->fetchPoint2dAt(i).y) << i;
    EXPECT_EQ(copy->fetchBulgeAt(i), source->fetchBulgeAt(i)) << i;
  }

  KvArray<double> deviations;
  deviations.resize(5, 0.0);
  KvArray<KvDbObjectPtr> r12;
  kvdbExplodeAsR12(source.get(), deviations, r12);
  ASSERT_FALSE(r12.isEmpty());
  std::vector<KvGePoint3d> points;
  for (const KvDbObjectPtr& p : r12) {
    if (const auto line = as<KvDbLine>(p)) {
      points.push_back(line->fetchStartPoint());
      points.push_back(line->fetchEndPoint());
    } else if (const auto polyline = as<KvDb2dPolyline>(p)) {
      for (const KvGePoint3d& q : points2d(*polyline)) points.push_back(q);
    } else {
      ADD_FAILURE() << "not a Release 12 kind: " << className(p);
    }
  }
  ASSERT_GE(points.size(), 4u);
  expectPoint(points.front(), KvGePoint3d(0, 0, 0), "the first vertex");
  expectPoint(points.back(), KvGePoint3d(4, 0, 0), "the last vertex");
  bool metMiddle = false;
  for (const KvGePoint3d& q : points) {
    EXPECT_NEAR(q.z, 0.0, 1e-9);
    if (q.x <= 2.0 + 1e-9) {
      EXPECT_NEAR(std::hypot(q.x - 1, q.y), 1.0, 1e-9) << "on the arc: " << q.x << " " << q.y;
      // Bulge -1 runs clockwise, through (1, 1).
      EXPECT_GE(q.y, -1e-9);
    } else {
      EXPECT_NEAR(q.y, 0.0, 1e-9) << "on the line";
    }
    metMiddle = metMiddle || (q.x > 2.0 + 1e-9);
  }
  EXPECT_TRUE(metMiddle);
}

TEST_F(ExplodeTest, ThreeDimensionalPolylinesExplodeThroughTheirDrawing) {
  const std::vector<KvGePoint3d> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 2, 3}};
  for (const bool closed : {false, true}) {
    const KvSmartPtr<KvDb3dPolyline> source = KvDb3dPolyline::createInstance();
    for (const KvGePoint3d& c : corners) {
      const KvSmartPtr<KvDb3dPolylineVertex> v = KvDb3dPolylineVertex::createInstance();
      v->putPosition(c);
      source->appendVertex(v.get());
    }
    if (closed) source->makeClosed();
    add(source.get());
    KvArray<KvDbObjectPtr> pieces;
    KvGiDrawObjectForExplode engine;
    ASSERT_EQ(engine.collectEntities(source.get(), pieces), eOk);
    ASSERT_EQ(kindsOf(pieces), std::vector<std::string>{"AcDb3dPolyline"}) << closed;
    const auto out = as<KvDb3dPolyline>(pieces[0]);
    const auto points = points3d<KvDb3dPolylineVertex>(*out);
    ASSERT_EQ(points.size(), corners.size()) << closed;
    for (size_t i = 0; i < points.size(); ++i) expectPoint(points[i], corners[i], "vertex");
    bool isClosed = !closed;
    EXPECT_EQ(out->curveIsClosed(isClosed), eOk);
    EXPECT_EQ(isClosed, closed);
  }
}

// The replacement of an entity for a save: a Release 12 target takes the Release 12 explode of
// what the entity draws, tessellated to the host's R12SaveDeviation (0: eight chords a quarter
// turn); a later target takes the entity's own explode, which this entity does not have, so it
// stays and its result says so.
TEST_F(ExplodeTest, SavesReplaceAnEntityByTheExplodeOfTheirVersion) {
  const double pi = std::numbers::pi;
  const KvGeEllipArc3d whole(KvGePoint3d(1, 1, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                             4.0, 2.0);
  const struct {
    KvDb::DwgVersion version;
    double deviation;
    KvResult result;
    const char* kind;
  } cases[] = {{KvDb::kDwgAC1009, 0.0, eOk, "AcDb2dPolyline"},
               {KvDb::kDwgAC1009, 0.001, eOk, "AcDb2dPolyline"},
               {KvDb::kDwgAC1015, 0.0, eNotApplicable, "null"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.version)) + " deviation " + std::to_string(c.deviation));
    host.assignR12SaveDeviation(c.deviation);
    const KvSmartPtr<ScriptedEntity> e = ScriptedEntity::make(
        [&](KvGiWorldDraw& d) { d.worldGeometry().emitEllipticalArc(whole, nullptr, 0); });
    add(e.get());
    KvResult result = eNotImplementedYet;
    const KvDbObjectPtr replacement = kvdbExplodeToBlockForSave(&result, e.get(), c.version, false);
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(className(replacement), c.kind);
    const auto polyline = as<KvDb2dPolyline>(replacement);
    if (!polyline) continue;
    const std::vector<KvGePoint3d> points = points2d(*polyline);
    if (c.deviation == 0.0)
      EXPECT_EQ(points.size(), 32u);
    else
      EXPECT_GT(points.size(), 32u) << "a finer deviation asks for more chords";
    for (size_t i = 0; i < points.size(); ++i) {
      const double x = (points[i].x - 1) / 4, y = (points[i].y - 1) / 2;
      EXPECT_NEAR(x * x + y * y, 1.0, 1e-9) << "vertex " << i << " lies on the ellipse";
    }
    // Each chord's middle lies near the curve's point halfway between its ends: within twice
    // the deviation asked for (eight chords a quarter turn stray about 0.02 here).
    if (c.deviation > 0.0) {
      const auto parameterOf = [](const KvGePoint3d& p) {
        return std::atan2((p.y - 1) / 2, (p.x - 1) / 4);
      };
      for (size_t i = 0; i < points.size(); ++i) {
        const KvGePoint3d& a = points[i];
        const KvGePoint3d& b = points[(i + 1) % points.size()];
        const double ta = parameterOf(a);
        const double step = std::remainder(parameterOf(b) - ta, 2 * pi);
        const KvGePoint3d middle((a.x + b.x) / 2, (a.y + b.y) / 2, 0.0);
        EXPECT_LE(middle.distanceTo(whole.evalPoint(ta + step / 2)), 2 * c.deviation)
            << "chord " << i;
      }
    }
  }
  host.assignR12SaveDeviation(0.0);
}

// An entity that is replaced in place must live in a block: one owned elsewhere is refused, and
// the refusal leaves no "*X" block behind in the drawing.
TEST_F(ExplodeTest, AReplacementRefusedForItsOwnerLeavesNoBlockBehind) {
  // The test drawing's model space is a plain owner, not a block; the drawing gets a block table.
  const KvDbObjectId tableId = database->addObject(KvDbBlockTable::createInstance().get());
  database->databaseImpl()->header_.ids.blockTable = tableId;
  const auto blockCount = [&] {
    int32_t n = 0;
    const KvDbBlockTablePtr table = KvDbBlockTablePtr::fromObject(tableId.openOrThrow().get());
    for (auto it = table->newIterator(); !it->done(); it->step()) ++n;
    return n;
  };
  const KvSmartPtr<ScriptedEntity> e = ScriptedEntity::make([](KvGiWorldDraw& d) {
    const KvGePoint3d first[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)};
    const KvGePoint3d second[2] = {KvGePoint3d(0, 1, 0), KvGePoint3d(1, 1, 0)};
    d.worldGeometry().emitPolyline(2, first, nullptr, -1);
    d.worldGeometry().emitPolyline(2, second, nullptr, -1);
  });
  add(e.get());
  const int32_t before = blockCount();
  KvResult result = eOk;
  EXPECT_THROW(kvdbExplodeToBlockForSave(&result, e.get(), KvDb::kDwgAC1009, true), KvError);
  EXPECT_EQ(blockCount(), before);
  EXPECT_FALSE(e->isMarkedErased());
}

// A lightweight polyline's geometry explode through its drawing: the straight segment a LINE, the
// bulged one an ARC (not a run of chords), the wide one a SOLID at the widened corners; the 2D
// and 3D polylines go into lines the same way, never into copies of themselves.
TEST_F(ExplodeTest, PolylinesExplodeThroughTheirDrawingIntoLinesArcsAndSolids) {
  const KvSmartPtr<KvDbPolyline> lw = KvDbPolyline::createInstance();
  lw->insertVertex(0, KvGePoint2d(0, 0), 0.0, 0.0, 0.0);
  lw->insertVertex(1, KvGePoint2d(4, 0), 1.0, 0.0, 0.0);
  lw->insertVertex(2, KvGePoint2d(6, 0), 0.0, 1.0, 1.0);
  lw->insertVertex(3, KvGePoint2d(6, 5), 0.0, 0.0, 0.0);
  add(lw.get());
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(lw->explodeGeometry(pieces), eOk);
  ASSERT_EQ(pieces.length(), 3);
  const auto line = KvSmartPtr<KvDbLine>::queryFrom(pieces[0].get());
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->fetchStartPoint().isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(line->fetchEndPoint().isEqualTo(KvGePoint3d(4, 0, 0)));
  const auto arc = KvSmartPtr<KvDbArc>::queryFrom(pieces[1].get());
  ASSERT_TRUE(arc);
  EXPECT_TRUE(arc->fetchCenter().isEqualTo(KvGePoint3d(5, 0, 0)));
  EXPECT_NEAR(arc->fetchRadius(), 1.0, 1e-12);
  KvGePoint3d middle;
  double s = 0, e = 0;
  arc->paramOfStart(s);
  arc->paramOfEnd(e);
  arc->pointFromParam((s + e) / 2, middle);
  EXPECT_TRUE(middle.isEqualTo(KvGePoint3d(5, -1, 0))) << middle.x << " " << middle.y;
  const auto solid = KvSmartPtr<KvDbSolid>::queryFrom(pieces[2].get());
  ASSERT_TRUE(solid) << pieces[2]->dynamicClass()->className().toAnsi();
  std::vector<KvGePoint3d> corners;
  for (int32_t i = 0; i < 4; ++i)
    corners.push_back(solid->pointAt(i));
  for (const KvGePoint3d& expected : {KvGePoint3d(5.5, 0, 0), KvGePoint3d(6.5, 0, 0),
                                      KvGePoint3d(5.5, 5, 0), KvGePoint3d(6.5, 5, 0)})
    EXPECT_TRUE(std::any_of(corners.begin(), corners.end(),
                            [&](const KvGePoint3d& c) { return c.isEqualTo(expected); }))
        << expected.x << " " << expected.y;

  const KvSmartPtr<KvDb3dPolyline> p3 = KvDb3dPolyline::createInstance();
  for (const KvGePoint3d& at : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 1), KvGePoint3d(1, 1, 2)}) {
    const KvSmartPtr<KvDb3dPolylineVertex> v = KvDb3dPolylineVertex::createInstance();
    v->putPosition(at);
    p3->appendVertex(v.get());
  }
  add(p3.get());
  KvArray<KvDbObjectPtr> lines;
  ASSERT_EQ(p3->explodeGeometry(lines), eOk);
  ASSERT_EQ(lines.length(), 2);
  for (int32_t i = 0; i < 2; ++i)
    EXPECT_TRUE(KvSmartPtr<KvDbLine>::queryFrom(lines[i].get()));
}

}  // namespace kvgidrawobjectforexplodetest

namespace kvgidrawobjectforexplodetest {

namespace {

// An entity that draws one line in its viewport drawing and notes the viewport it is drawn for.
class ViewportNotingEntity : public KvDbTestEntity {
 public:
  bool drawWorldDefault(KvGiWorldDraw*) const override { return false; }
  void onDrawViewport(KvGiViewportDraw* draw) const override {
    seen = kvgiViewportObjectId(draw->viewportInfo());
    const KvGePoint3d points[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)};
    draw->anyGeometry().emitPolyline(2, points, nullptr, -1);
  }
  mutable KvGiObjectId seen = nullptr;
};

using ExplodeInADrawingTest = KvDbDrawingTest;

}  // namespace

// An annotative entity exploded while paper space is current draws for the layout's main
// viewport, and so for its annotation scale; in model space, or unmarked, for none.
TEST_F(ExplodeInADrawingTest, AnnotativeEntitiesInPaperSpaceDrawForTheMainViewport) {
  newDrawing(1);
  database->ensureRegApp(KvString(u"AcadAnnotative"));
  database->assignTILEMODE(false);
  const KvDbObjectId mainViewport =
      KvDbLayout::cast(database->currentSpaceLayoutId().openOrThrow().get())->mainViewportId();
  ASSERT_FALSE(mainViewport.isNull());
  const struct {
    const char* name;
    bool paper;
    bool annotative;
    bool seesMainViewport;
  } kCases[] = {{"annotative in paper space", true, true, true},
                {"annotative in model space", false, true, false},
                {"plain in paper space", true, false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    database->assignTILEMODE(!c.paper);
    const KvSmartPtr<ViewportNotingEntity> e(new ViewportNotingEntity(), kvAdopt);
    database->addObject(e.get(), database->modelSpaceBlockId());
    if (c.annotative) {
      const KvResBufPtr mark = KvResBuf::createWithString(1001, u"AcadAnnotative");
      KvResBufPtr last = mark->linkNext(KvResBuf::createWithString(1000, u"AnnotativeData").get());
      last = last->linkNext(KvResBuf::createWithString(1002, u"{").get());
      last = last->linkNext(KvResBuf::createWithInt16(1070, 1).get());
      last = last->linkNext(KvResBuf::createWithInt16(1070, 1).get());
      last->linkNext(KvResBuf::createWithString(1002, u"}").get());
      e->setXData(mark.get());
    }
    KvArray<KvDbObjectPtr> pieces;
    KvGiDrawObjectForExplode engine;
    EXPECT_EQ(engine.collectEntities(e.get(), pieces), eOk);
    EXPECT_EQ(kindsOf(pieces), (std::vector<std::string>{"AcDbLine"}));
    EXPECT_EQ(e->seen, c.seesMainViewport ? mainViewport.stub() : nullptr);
  }
}

}  // namespace kvgidrawobjectforexplodetest
