#include "KvGiProjectorImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "KvGeBoundBlock3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiModuleClasses.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiPointCloud.h"
#include "KvGiPolyline.h"
#include "KvTestSupport.h"

namespace kvgiprojectortest {
namespace {

using kvgi_pipeline_test::Primitive;

// The pipeline sink with the shell face normals, the ellipse's end points and the bound blocks.
class Sink : public kvgi_pipeline_test::Sink {
 public:
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData* data) override {
    kvgi_pipeline_test::Sink::shellProc(vertexCount, vertices, faceListSize, faceList, edges,
                                        faces, data);
    faceNormals.clear();
    if (faces && faces->normals)
      for (int i = 0; i < faceCount; ++i) faceNormals.push_back(faces->normals[i]);
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
                    const KvGeVector3d* extrusion) override {
    kvgi_pipeline_test::Sink::ellipArcProc(arc, ends, arcType, extrusion);
    ellipse = arc;
  }
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    kvgi_pipeline_test::Sink::polylineProc(count, points, normal, extrusion, marker);
    normals.push_back(normal != nullptr);
  }
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override {
    block.minMaxCorners(blockMin, blockMax);
    blockFlags = flags;
  }
  void circArcProc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& start,
                   double sweep, int32_t arcType, const KvGeVector3d* extrusion) override {
    Primitive p;
    p.kind = "circArc";
    p.points = {c, KvGePoint3d::kOrigin + start};
    p.radius = r;
    p.normal = n;
    p.arcType = arcType;
    p.hasExtrusion = extrusion != nullptr;
    out.push_back(p);
    arcSweep = sweep;
  }
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                const KvGiEdgeData* edges, const KvGiFaceData* faces,
                const KvGiVertexData* data) override {
    kvgi_pipeline_test::Sink::meshProc(rows, columns, vertices, edges, faces, data);
    faceNormals.clear();
    vertexNormals.clear();
    if (faces && faces->normals)
      for (int i = 0; i < (rows - 1) * (columns - 1); ++i) faceNormals.push_back(faces->normals[i]);
    if (data && data->normals)
      for (int i = 0; i < rows * columns; ++i) vertexNormals.push_back(data->normals[i]);
  }
  void textProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                const KvChar*, int32_t, bool, const KvGiTextStyle*,
                const KvGeVector3d* extrusion) override {
    Primitive p;
    p.kind = "text";
    p.points = {position, KvGePoint3d::kOrigin + u, KvGePoint3d::kOrigin + v};
    p.hasExtrusion = extrusion != nullptr;
    out.push_back(p);
  }
  void rowOfDotsProc(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step) override {
    Primitive p;
    p.kind = "dots";
    p.rows = count;
    p.points = {start, KvGePoint3d::kOrigin + step};
    out.push_back(p);
  }
  void xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) override {
    Primitive p;
    p.kind = "xline";
    p.points = {p1, p2};
    out.push_back(p);
  }
  void extentsProc(const KvGePoint3d* corners, bool transformable) override {
    Primitive p;
    p.kind = transformable ? "extents" : "fixed extents";
    p.points = {corners[0], corners[1]};
    out.push_back(p);
  }
  void nurbsProc(const KvGeNurbCurve3d& curve) override {
    nurbsHadFitData = curve.hasFitData();
    nurbsPoints.clear();
    for (int32_t i = 0; i < curve.numControlPoints(); ++i)
      nurbsPoints.push_back(curve.controlPointAt(i));
  }
  void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor*,
                     const KvCmTransparency*, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t*, int32_t) override {
    Primitive p;
    p.kind = "polypoint";
    p.points.assign(points, points + count);
    out.push_back(p);
    pointNormals.assign(normals, normals + count);
    pointExtrusions.assign(extrusions, extrusions + count);
  }
  void rayProc(const KvGePoint3d& base, const KvGePoint3d& through) override {
    Primitive p;
    p.kind = "ray";
    p.points = {base, through};
    out.push_back(p);
  }
  void shapeProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 int32_t shapeNumber, const KvGiTextStyle*, const KvGeVector3d* extrusion) override {
    Primitive p;
    p.kind = "shape";
    p.points = {position, KvGePoint3d::kOrigin + u, KvGePoint3d::kOrigin + v};
    p.rows = shapeNumber;
    p.hasExtrusion = extrusion != nullptr;
    out.push_back(p);
  }
  void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage*, int32_t boundaryCount, const KvGePoint2d*, bool,
                       double, double, double) override {
    Primitive p;
    p.kind = "raster";
    p.points = {origin, KvGePoint3d::kOrigin + u, KvGePoint3d::kOrigin + v};
    p.rows = boundaryCount;
    out.push_back(p);
  }
  void xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override {
    xlineProc(base, base + direction);
  }
  void rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override {
    rayProc(base, base + direction);
  }
  void edgeProc(const KvArray<KvGeCurve2d*>&, const KvGeMatrix3d* transform) override {
    edgeTransform = transform ? *transform : KvGeMatrix3d();
    edgeHadTransform = transform != nullptr;
  }
  void circleProc2(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                   const KvGeVector3d& start, const KvGeVector3d* extrusion) override {
    kvgi_pipeline_test::Sink::circleProc2(c, r, n, start, extrusion);
    circleStart = start;
  }
  void ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                       const int32_t* faceList, const uint8_t*,
                       const KvGiFaceData* faceData) override {
    shellProc(vertexCount, vertices, faceListSize, faceList, nullptr, faceData, nullptr);
  }
  bool blockTestProc(int32_t kind, int32_t, const KvGePoint3d& point,
                     const KvGeBoundBlock3d* block) override {
    testPoint = point;
    testKind = kind;
    if (block) block->minMaxCorners(blockMin, blockMax);
    return true;
  }
  void pointCloudProc(const KvGiPointCloud&, const KvGiPointCloudFilter* filter) override {
    cloudFilter = filter;
    if (auto* xform = dynamic_cast<const KvGiPointCloudXformFilter*>(filter)) {
      cloudTransform = xform->transform();
      cloudPredecessor = xform->predecessor();
    }
  }
  void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform, uint32_t first,
                 uint32_t end) override {
    plinePolyline = &polyline;
    plineHadTransform = transform != nullptr;
    if (transform) plineTransform = *transform;
    plineSegments = {first, end};
  }
  void textProc2(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 const KvChar*, int32_t, bool, const KvGiTextStyle*, const KvGeVector3d* extrusion,
                 const KvGePoint3d* extents) override {
    Primitive p;
    p.kind = "text2";
    p.points = {position, KvGePoint3d::kOrigin + u, KvGePoint3d::kOrigin + v};
    p.hasExtrusion = extrusion != nullptr;
    if (extents) p.points.push_back(extents[1]);
    out.push_back(p);
  }
  void metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                    const KvGiMetafile*, bool, bool) override {
    Primitive p;
    p.kind = "metafile";
    p.points = {origin, KvGePoint3d::kOrigin + u, KvGePoint3d::kOrigin + v};
    out.push_back(p);
  }
  void* queryProc() override { return this; }
  const KvGiPolyline* plinePolyline = nullptr;
  bool plineHadTransform = false;
  KvGeMatrix3d plineTransform;
  std::pair<uint32_t, uint32_t> plineSegments;
  const KvGiPointCloudFilter* cloudFilter = nullptr;
  const KvGiPointCloudFilter* cloudPredecessor = nullptr;
  KvGeMatrix3d cloudTransform;
  KvGeVector3d circleStart;
  KvGePoint3d testPoint;
  int32_t testKind = 0;
  KvGeMatrix3d edgeTransform;
  bool edgeHadTransform = false;
  bool nurbsHadFitData = true;
  std::vector<KvGePoint3d> nurbsPoints;
  std::vector<KvGeVector3d> pointNormals, pointExtrusions;
  int faceCount = 0;
  double arcSweep = 0.0;
  std::vector<KvGeVector3d> faceNormals, vertexNormals;
  std::vector<bool> normals;
  KvGeEllipArc3d ellipse;
  KvGePoint3d blockMin, blockMax;
  uint32_t blockFlags = 0;
};

class ProjectorTest : public ::testing::Test {
 protected:
  template <class Node>
  Node* make(KvRxClass* c) {
    made_ = c->newInstance();
    Node* node = dynamic_cast<Node*>(made_.get());
    if (!node) return nullptr;
    node->outputSide().attachDestination(sink_);
    node->inputSide().attachSource(entry_);
    source_ = &node->inputSide();
    return node;
  }
  void TearDown() override {
    if (source_) source_->detachSource(entry_);
  }
  KvGiConveyorGeometry& in() { return entry_.destination(); }

  kvgi_pipeline_test::Runtime runtime_;
  Sink sink_;
  KvGiConveyorEntryPoint entry_;
  KvRxObjectPtr made_;
  KvGiConveyorInput* source_ = nullptr;
};

// Off, the projector is out of the way; on, a line through z lands on the XY plane, its normal
// and a vertical extrusion gone.
TEST_F(ProjectorTest, TheXYProjectorFlattensOnlyWhileEnabled) {
  auto* node = make<KvGiXYProjectorImpl>(KvGiXYProjector::staticClass());
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->isEnabled());
  EXPECT_EQ(&in(), &sink_);
  const KvGePoint3d line[2] = {KvGePoint3d(0, 0, 5), KvGePoint3d(1, 1, -5)};
  const KvGeVector3d up(0, 0, 1), extrusion(0, 0, 3);
  in().polylineProc(2, line, &up, &extrusion, 4);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_TRUE(sink_.out[0].points[1].isEqualTo(line[1])) << "unchanged while off";

  node->enable();
  EXPECT_NE(&in(), &sink_);
  sink_.out.clear();
  sink_.normals.clear();
  in().polylineProc(2, line, &up, &extrusion, 4);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_TRUE(sink_.out[0].points[0].isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(sink_.out[0].points[1].isEqualTo(KvGePoint3d(1, 1, 0)));
  EXPECT_FALSE(sink_.out[0].hasExtrusion) << "(0, 0, 3) projects to nothing";
  EXPECT_FALSE(sink_.normals[0]);
  EXPECT_EQ(sink_.out[0].marker, 4);
  node->disable();
  EXPECT_EQ(&in(), &sink_);
}

// Circles: facing the direction (either way) they stay circles; at a slant they become closed
// elliptical arcs; radius 0 is a point; three points in a line a polyline.
TEST_F(ProjectorTest, CirclesStayCirclesOnlyWhenTheyFaceTheProjection) {
  auto* node = make<KvGiXYProjectorImpl>(KvGiXYProjector::staticClass());
  ASSERT_NE(node, nullptr);
  node->enable();
  in().circleProc(KvGePoint3d(1, 2, 7), 3.0, KvGeVector3d(0, 0, -1), nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "circle");
  EXPECT_TRUE(sink_.out[0].normal.equalsComponentwiseByDefault(KvGeVector3d(0, 0, -1)));
  EXPECT_TRUE(sink_.out[0].points[0].isEqualTo(KvGePoint3d(1, 2, 0)));

  sink_.out.clear();
  const KvGeVector3d slant = KvGeVector3d(0, 1, 1).unitCopy();
  in().circleProc(KvGePoint3d(0, 0, 0), 2.0, slant, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  const Primitive& e = sink_.out[0];
  EXPECT_EQ(e.kind, "ellipArc");
  EXPECT_EQ(e.arcType, 2);
  ASSERT_EQ(e.points.size(), 2u);
  EXPECT_TRUE(e.points[0].isEqualTo(e.points[1])) << "both ends at its start";
  // The circle seen along z: radius 2 across x, 2 cos 45 across y, all in the XY plane.
  EXPECT_NEAR(sink_.ellipse.majorRadius(), 2.0, 1e-9);
  EXPECT_NEAR(sink_.ellipse.minorRadius(), 2.0 * std::sqrt(0.5), 1e-9);
  for (double t : {0.0, 1.0, 2.0, 3.0}) EXPECT_NEAR(sink_.ellipse.evalPoint(t).z, 0.0, 1e-12);

  sink_.out.clear();
  in().circleProc(KvGePoint3d(4, 5, 6), 0.0, slant, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].points.size(), 1u);
  EXPECT_TRUE(sink_.out[0].points[0].isEqualTo(KvGePoint3d(4, 5, 0)));

  sink_.out.clear();
  in().circle3ptProc(KvGePoint3d(0, 0, 1), KvGePoint3d(1, 1, 2), KvGePoint3d(2, 2, 3), nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "polyline");
  EXPECT_EQ(sink_.out[0].points.size(), 3u);
}

// The plane projector onto x = 0: points lose their x; a face normal becomes the plane's normal
// or its opposite, whichever it does not point away from.
TEST_F(ProjectorTest, ThePlaneProjectorProjectsAlongThePlanesNormal) {
  auto* node = make<KvGiPlaneProjectorImpl>(KvGiPlaneProjector::staticClass());
  ASSERT_NE(node, nullptr);
  // Made onto the XY plane along +z.
  EXPECT_TRUE(node->projectionDirection().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_TRUE(node->projectionPlane().isOnPlane(KvGePoint3d(3, -4, 0)));
  EXPECT_FALSE(node->projectionPlane().isOnPlane(KvGePoint3d(0, 0, 1)));
  node->setProjectionPlane(KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0)));
  EXPECT_TRUE(node->projectionDirection().equalsComponentwiseByDefault(KvGeVector3d(1, 0, 0)));
  node->enable();
  const KvGePoint3d vertices[4] = {KvGePoint3d(5, 2, 3), KvGePoint3d(6, 2, 4), KvGePoint3d(7, 3, 3),
                                   KvGePoint3d(-1, 0, 0)};
  // A triangle, a hole loop and a second face: two faces with normals.
  const int32_t faces[] = {3, 0, 1, 2, -3, 0, 2, 3, 3, 1, 2, 3};
  const KvGeVector3d normals[2] = {KvGeVector3d(0.6, 0.8, 0), KvGeVector3d(-0.6, 0.8, 0)};
  KvGiFaceData faceData;
  faceData.normals = normals;
  sink_.faceCount = 2;
  in().shellProc(4, vertices, 12, faces, nullptr, &faceData, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_TRUE(sink_.out[0].points[0].isEqualTo(KvGePoint3d(0, 2, 3)));
  for (const KvGePoint3d& p : sink_.out[0].points) EXPECT_EQ(p.x, 0.0);
  ASSERT_EQ(sink_.faceNormals.size(), 2u);
  EXPECT_TRUE(sink_.faceNormals[0].equalsComponentwiseByDefault(KvGeVector3d(1, 0, 0)));
  EXPECT_TRUE(sink_.faceNormals[1].equalsComponentwiseByDefault(KvGeVector3d(-1, 0, 0)));
  EXPECT_EQ(normals[0].x, 0.6) << "the caller's normals are left alone";
}

// Three points: a circle through them becomes a full elliptical arc without ends, an arc one
// between its projected first and third points; points in a line are a polyline (a closed arc a
// polygon); three equal points a single point. Arcs facing the projection stay arcs.
TEST_F(ProjectorTest, ThreePointCirclesAndArcsBecomeEllipsesOrTheirPoints) {
  auto* node = make<KvGiXYProjectorImpl>(KvGiXYProjector::staticClass());
  ASSERT_NE(node, nullptr);
  node->enable();
  const KvGePoint3d a(1, 0, 2), b(0, 1, 1), c(-1, 0, -3), p(2, 2, 2);
  const KvGePoint3d l1(0, 0, 1), l2(1, 1, 2), l3(2, 2, 3);
  const struct {
    const char* what;
    bool arc;
    KvGePoint3d p1, p2, p3;
    int32_t arcType;
    const char* kind;
    size_t points;
    int32_t outArcType;
  } kCases[] = {
      {"circle through three points", false, a, b, c, 0, "ellipArc", 0, 2},
      {"circle on a line", false, l1, l2, l3, 0, "polyline", 3, -1},
      {"circle on one point", false, p, p, p, 0, "polyline", 1, -1},
      {"open arc", true, a, b, c, 0, "ellipArc", 2, 0},
      {"closed arc", true, a, b, c, 1, "ellipArc", 2, 1},
      {"open arc on a line", true, l1, l2, l3, 0, "polyline", 3, -1},
      {"closed arc on a line", true, l1, l2, l3, 2, "polygon", 3, -1},
      {"arc on one point", true, p, p, p, 1, "polygon", 3, -1},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    sink_.out.clear();
    if (k.arc)
      in().circArc3ptProc(k.p1, k.p2, k.p3, k.arcType, nullptr);
    else
      in().circle3ptProc(k.p1, k.p2, k.p3, nullptr);
    ASSERT_EQ(sink_.out.size(), 1u);
    const Primitive& o = sink_.out[0];
    EXPECT_EQ(o.kind, k.kind);
    ASSERT_EQ(o.points.size(), k.points);
    for (const KvGePoint3d& q : o.points) EXPECT_EQ(q.z, 0.0);
    if (o.kind == "ellipArc") {
      EXPECT_EQ(o.arcType, k.outArcType);
      for (double t : {0.0, 1.0, 2.0}) EXPECT_NEAR(sink_.ellipse.evalPoint(t).z, 0.0, 1e-12);
    }
    if (k.points == 2) {
      EXPECT_TRUE(o.points[0].isEqualTo({1, 0, 0}));
      EXPECT_TRUE(o.points[1].isEqualTo({-1, 0, 0}));
    }
    if (o.kind == "polyline") {
      EXPECT_TRUE(o.points[0].isEqualTo({k.p1.x, k.p1.y, 0}));
    }
  }

  // An arc facing the projection keeps its radius, sweep and type; at a slant it is an
  // elliptical arc without end points.
  sink_.out.clear();
  const KvGeVector3d extrusion(1, 0, 0);
  in().circArcProc({1, 1, 4}, 2.0, {0, 0, 1}, {0, 2, 3}, 1.5, 1, &extrusion);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "circArc");
  EXPECT_TRUE(sink_.out[0].points[0].isEqualTo({1, 1, 0}));
  EXPECT_TRUE(sink_.out[0].points[1].isEqualTo({0, 2, 0})) << "the start vector projected";
  EXPECT_EQ(sink_.out[0].radius, 2.0);
  EXPECT_EQ(sink_.arcSweep, 1.5);
  EXPECT_EQ(sink_.out[0].arcType, 1);
  EXPECT_TRUE(sink_.out[0].hasExtrusion);
  sink_.out.clear();
  in().circArcProc({0, 0, 0}, 2.0, {0, 1, 1}, {1, 0, 0}, 1.5, 2, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "ellipArc");
  EXPECT_TRUE(sink_.out[0].points.empty());
  EXPECT_EQ(sink_.out[0].arcType, 2);
}

// Meshes get D or -D for every vertex and every face normal; text, dots, lines and a box that
// may be transformed are flattened, a box that may not goes on as it was.
TEST_F(ProjectorTest, MeshNormalsTextDotsLinesAndBoxesAreProjected) {
  auto* node = make<KvGiXYProjectorImpl>(KvGiXYProjector::staticClass());
  ASSERT_NE(node, nullptr);
  node->enable();
  const KvGePoint3d grid[6] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {0, 1, 4}, {1, 1, 5}, {2, 1, 6}};
  const KvGeVector3d faceNormals[2] = {{0.3, 0, -1}, {0.3, 0.4, 0.5}};
  const KvGeVector3d vertexNormals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0},
                                         {0, 0, 0}, {0, 1, -0.1}, {5, 5, 5}};
  KvGiFaceData faceData;
  faceData.normals = faceNormals;
  KvGiVertexData vertexData;
  vertexData.normals = vertexNormals;
  in().meshProc(2, 3, grid, nullptr, &faceData, &vertexData);
  ASSERT_EQ(sink_.out.size(), 1u);
  for (const KvGePoint3d& q : sink_.out[0].points) EXPECT_EQ(q.z, 0.0);
  const KvGeVector3d up(0, 0, 1), down(0, 0, -1);
  ASSERT_EQ(sink_.faceNormals.size(), 2u);
  EXPECT_TRUE(sink_.faceNormals[0].equalsComponentwiseByDefault(down));
  EXPECT_TRUE(sink_.faceNormals[1].equalsComponentwiseByDefault(up));
  ASSERT_EQ(sink_.vertexNormals.size(), 6u);
  const KvGeVector3d wantVertex[6] = {up, down, up, up, down, up};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(sink_.vertexNormals[size_t(i)].equalsComponentwiseByDefault(wantVertex[i])) << i;

  sink_.out.clear();
  const KvGeVector3d extrusion(0, 0, 2);
  in().textProc({1, 2, 3}, {1, 0, 1}, {0, 1, 1}, u"x", 1, false, nullptr, &extrusion);
  in().rowOfDotsProc(4, {1, 1, 1}, {0.5, 0, 2});
  in().xlineProc({0, 0, 1}, {1, 0, 9});
  const KvGePoint3d box[2] = {{0, 0, -1}, {1, 2, 3}};
  in().extentsProc(box, true);
  in().extentsProc(box, false);
  ASSERT_EQ(sink_.out.size(), 5u);
  const std::vector<KvGePoint3d> want[5] = {{{1, 2, 0}, {1, 0, 0}, {0, 1, 0}},
                                            {{1, 1, 0}, {0.5, 0, 0}},
                                            {{0, 0, 0}, {1, 0, 0}},
                                            {{0, 0, 0}, {1, 2, 0}},
                                            {{0, 0, -1}, {1, 2, 3}}};
  for (size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(sink_.out[k].kind);
    ASSERT_EQ(sink_.out[k].points.size(), want[k].size());
    for (size_t i = 0; i < want[k].size(); ++i)
      EXPECT_TRUE(sink_.out[k].points[i].isEqualTo(want[k][i])) << i;
  }
  EXPECT_FALSE(sink_.out[0].hasExtrusion) << "a vertical extrusion projects to nothing";
  EXPECT_EQ(sink_.out[1].rows, 4);
}

// Curves that stay curves are carried by the matrix: an elliptical arc with its end points and
// type, a NURBS curve without its fit data; point lists get D or -D per point normal and their
// extrusions projected.
TEST_F(ProjectorTest, EllipsesSplinesAndPointListsAreProjected) {
  auto* node = make<KvGiXYProjectorImpl>(KvGiXYProjector::staticClass());
  ASSERT_NE(node, nullptr);
  node->enable();
  const KvGeEllipArc3d arc(KvGePoint3d(1, 1, 5), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 3.0,
                           1.0, 0.0, 1.0);
  const KvGePoint3d ends[2] = {{4, 1, 5}, {1, 2, 7}};
  in().ellipArcProc(arc, ends, 1, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].arcType, 1);
  ASSERT_EQ(sink_.out[0].points.size(), 2u);
  EXPECT_TRUE(sink_.out[0].points[0].isEqualTo({4, 1, 0}));
  EXPECT_TRUE(sink_.out[0].points[1].isEqualTo({1, 2, 0}));
  EXPECT_NEAR(sink_.ellipse.center().z, 0.0, 1e-12);
  EXPECT_NEAR(sink_.ellipse.majorRadius(), 3.0, 1e-12);

  KvArray<KvGePoint3d> fit;
  fit.append({0, 0, 1});
  fit.append({1, 2, 3});
  fit.append({3, 1, -2});
  fit.append({4, 4, 4});
  const KvGeNurbCurve3d spline(fit, KvGeVector3d(), KvGeVector3d(), false, false, KvGe::kChord);
  ASSERT_TRUE(spline.hasFitData());
  in().nurbsProc(spline);
  EXPECT_FALSE(sink_.nurbsHadFitData);
  ASSERT_EQ(sink_.nurbsPoints.size(), size_t(spline.numControlPoints()));
  for (size_t i = 0; i < sink_.nurbsPoints.size(); ++i) {
    EXPECT_EQ(sink_.nurbsPoints[i].z, 0.0) << i;
    EXPECT_NEAR(sink_.nurbsPoints[i].x, spline.controlPointAt(int32_t(i)).x, 1e-12) << i;
  }

  sink_.out.clear();
  const KvGePoint3d points[2] = {{1, 2, 3}, {4, 5, 6}};
  const KvGeVector3d normals[2] = {{1, 1, -1}, {0, 1, 0}};
  const KvGeVector3d extrusions[2] = {{1, 0, 9}, {0, 0, 1}};
  in().polypointProc(2, points, nullptr, nullptr, normals, extrusions, nullptr, 0);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_TRUE(sink_.out[0].points[0].isEqualTo({1, 2, 0}));
  EXPECT_TRUE(sink_.out[0].points[1].isEqualTo({4, 5, 0}));
  EXPECT_TRUE(sink_.pointNormals[0].equalsComponentwiseByDefault({0, 0, -1}));
  EXPECT_TRUE(sink_.pointNormals[1].equalsComponentwiseByDefault({0, 0, 1}));
  EXPECT_TRUE(sink_.pointExtrusions[0].equalsComponentwiseByDefault({1, 0, 0}));
  EXPECT_TRUE(sink_.pointExtrusions[1].equalsComponentwiseByDefault({0, 0, 0}));
  EXPECT_EQ(normals[0].z, -1.0) << "the caller's arrays are left alone";
}

// The plane projector onto x = 0 carries positions as points and directions as vectors; edges
// go on with the projection in front of their own transform.
TEST_F(ProjectorTest, ThePlaneProjectorCarriesDirectionsAsVectorsAndPrefixesTransforms) {
  auto* node = make<KvGiPlaneProjectorImpl>(KvGiPlaneProjector::staticClass());
  ASSERT_NE(node, nullptr);
  node->setProjectionPlane(KvGePlane(KvGePoint3d(7, 0, 0), KvGeVector3d(-2, 0, 0)));
  EXPECT_TRUE(node->projectionDirection().equalsComponentwiseByDefault({-1, 0, 0}));
  EXPECT_TRUE(node->projectionPlane().isOn(KvGePoint3d(7, 5, 5)));
  node->enable();
  in().xlineProc2({1, 2, 3}, {4, 5, 6});
  in().rayProc2({1, 2, 3}, {4, 5, 6});
  const KvGeVector3d extrusion(1, 0, 0);
  in().shapeProc({9, 1, 1}, {1, 1, 0}, {2, 0, 1}, 42, nullptr, &extrusion);
  in().rasterImageProc({0, 3, 4}, {5, 0, 1}, {0, 1, 5}, nullptr, 0, nullptr, false, 0, 0, 0);
  ASSERT_EQ(sink_.out.size(), 4u);
  // The direction (4, 5, 6) loses its x: base + (0, 5, 6).
  const std::vector<KvGePoint3d> want[4] = {{{7, 2, 3}, {7, 7, 9}},
                                            {{7, 2, 3}, {7, 7, 9}},
                                            {{7, 1, 1}, {0, 1, 0}, {0, 0, 1}},
                                            {{7, 3, 4}, {0, 0, 1}, {0, 1, 5}}};
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(sink_.out[k].kind);
    ASSERT_EQ(sink_.out[k].points.size(), want[k].size());
    for (size_t i = 0; i < want[k].size(); ++i)
      EXPECT_TRUE(sink_.out[k].points[i].isEqualTo(want[k][i])) << i;
  }
  EXPECT_EQ(sink_.out[2].rows, 42);
  EXPECT_FALSE(sink_.out[2].hasExtrusion) << "an extrusion along the normal projects to nothing";

  const KvArray<KvGeCurve2d*> none;
  const KvGeMatrix3d lift = KvGeMatrix3d::translationMatrix({3, 0, 2});
  in().edgeProc(none, &lift);
  ASSERT_TRUE(sink_.edgeHadTransform);
  const KvGePoint3d moved = sink_.edgeTransform * KvGePoint3d(1, 1, 1);
  EXPECT_TRUE(moved.isEqualTo({7, 1, 3})) << "lifted, then projected";
  in().edgeProc(none, nullptr);
  ASSERT_TRUE(sink_.edgeHadTransform);
  EXPECT_TRUE((sink_.edgeTransform * KvGePoint3d(1, 1, 1)).isEqualTo({7, 1, 1}));
}

// The circle with a start vector: facing the projection it stays one, its start vector
// projected; at a slant it is a closed elliptical arc that starts where the circle starts.
// Polygons lose their normal, glyph outlines get D or -D per face, a block test its point and
// block projected.
TEST_F(ProjectorTest, StartVectorCirclesPolygonsGlyphsAndBlockTestsAreProjected) {
  auto* node = make<KvGiXYProjectorImpl>(KvGiXYProjector::staticClass());
  ASSERT_NE(node, nullptr);
  node->enable();
  in().circleProc2({1, 2, 3}, 2.0, {0, 0, 5}, {0, 1, 1}, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "circle2");
  EXPECT_TRUE(sink_.out[0].points[0].isEqualTo({1, 2, 0}));
  EXPECT_EQ(sink_.out[0].radius, 2.0);
  EXPECT_TRUE(sink_.out[0].normal.equalsComponentwiseByDefault({0, 0, 1}));
  EXPECT_TRUE(sink_.circleStart.equalsComponentwiseByDefault({0, 1, 0}));

  sink_.out.clear();
  in().circleProc2({0, 0, 0}, 2.0, {0, 1, 1}, {0, -1, 1}, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "ellipArc");
  EXPECT_EQ(sink_.out[0].arcType, 2);
  ASSERT_EQ(sink_.out[0].points.size(), 2u);
  // The start 2 along (0, -1, 1) / sqrt 2 lands at (0, -sqrt 2, 0).
  const KvGePoint3d start(0, -std::sqrt(2.0), 0);
  EXPECT_TRUE(sink_.out[0].points[0].isEqualTo(start));
  EXPECT_TRUE(sink_.out[0].points[1].isEqualTo(start));
  KvGePoint3d ellipseStart;
  sink_.ellipse.pointAtStart(ellipseStart);
  EXPECT_NEAR(ellipseStart.distanceTo(start), 0.0, 1e-9);

  sink_.out.clear();
  sink_.normals.clear();
  const KvGePoint3d triangle[3] = {{0, 0, 4}, {1, 0, 5}, {0, 1, 6}};
  const KvGeVector3d up(0, 0, 1);
  in().polygonProc(3, triangle, &up, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].kind, "polygon");
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(sink_.out[0].points[size_t(i)].isEqualTo({triangle[i].x, triangle[i].y, 0}));

  sink_.out.clear();
  const int32_t loops[] = {3, 0, 1, 2, -3, 0, 1, 2, 3, 0, 1, 2};
  const KvGeVector3d normals[2] = {{1, 0, -0.5}, {0, 1, 0}};
  KvGiFaceData faceData;
  faceData.normals = normals;
  sink_.faceCount = 2;
  in().ttfPolyDrawProc(3, triangle, 12, loops, nullptr, &faceData);
  ASSERT_EQ(sink_.out.size(), 1u);
  for (const KvGePoint3d& q : sink_.out[0].points) EXPECT_EQ(q.z, 0.0);
  ASSERT_EQ(sink_.faceNormals.size(), 2u);
  EXPECT_TRUE(sink_.faceNormals[0].equalsComponentwiseByDefault({0, 0, -1}));
  EXPECT_TRUE(sink_.faceNormals[1].equalsComponentwiseByDefault({0, 0, 1}));

  const KvGeBoundBlock3d block(KvGePoint3d(1, 1, 1), KvGePoint3d(2, 3, 4));
  in().blockTestProc(7, 0, {5, 6, 7}, &block);
  EXPECT_EQ(sink_.testKind, 7);
  EXPECT_TRUE(sink_.testPoint.isEqualTo({5, 6, 0}));
  EXPECT_TRUE(sink_.blockMin.isEqualTo({1, 1, 0}));
  EXPECT_TRUE(sink_.blockMax.isEqualTo({2, 3, 0}));
}

// A point cloud goes on through a transforming filter that holds the projection and wraps the
// filter given, which is left as it was.
TEST_F(ProjectorTest, APointCloudIsProjectedThroughAWrappingFilter) {
  class Cloud : public KvGiPointCloud {
   public:
    int32_t displayLevel(const KvGiViewport*, int32_t) const override { return 0; }
    KvGeMatrix3d transform() const override { return {}; }
    int32_t pointSize() const override { return 1; }
    bool boundBlock(KvGeBoundBlock3d&) const override { return false; }
    bool extents(KvGeExtents3d&, const KvGeMatrix3d*) const override { return false; }
    void traverse(KvGiPointCloudReceiver&, int32_t) const override {}
  };
  auto* node = make<KvGiXYProjectorImpl>(KvGiXYProjector::staticClass());
  ASSERT_NE(node, nullptr);
  node->enable();
  const KvSmartPtr<Cloud> cloud = KvRxObjectImpl<Cloud>::createObject();
  const KvSmartPtr<KvGiPointCloudXformFilter> given = KvGiPointCloudXformFilter::createInstance();
  given->transform() = KvGeMatrix3d::translationMatrix({0, 0, 3});
  in().pointCloudProc(*cloud, given.get());
  ASSERT_NE(sink_.cloudFilter, nullptr);
  EXPECT_NE(sink_.cloudFilter, given.get());
  EXPECT_EQ(sink_.cloudPredecessor, given.get());
  EXPECT_TRUE((sink_.cloudTransform * KvGePoint3d(1, 2, 3)).isEqualTo({1, 2, 0}));
  EXPECT_TRUE(given->transform().isEqualTo(KvGeMatrix3d::translationMatrix({0, 0, 3}), 1e-12));
  sink_.cloudPredecessor = given.get();
  in().pointCloudProc(*cloud, nullptr);
  EXPECT_EQ(sink_.cloudPredecessor, nullptr);
}

// A lightweight polyline goes on as it is with the projection in front of its transform; text
// with extents, metafiles and two-point rays are projected; the query reaches the destination.
TEST_F(ProjectorTest, PolylinesTextMetafilesAndRaysAreProjected) {
  class Polyline : public KvGiPolyline {
   public:
    int32_t vertexCount() const override { return 0; }
    bool isClosedChain() const override { return false; }
    KvGeVector3d normal() const override { return {0, 0, 1}; }
    double thickness() const override { return 0; }
    double constantWidth() const override { return 0; }
    bool hasVertexWidths() const override { return false; }
    bool hasLinetypeGeneration() const override { return false; }
    double elevation() const override { return 0; }
    SegmentType segmentType(int32_t) const override { return kEmpty; }
    void lineSegment3dAt(int32_t, KvGeLineSeg3d&) const override {}
    void lineSegment2dAt(int32_t, KvGeLineSeg2d&) const override {}
    void arcSegment3dAt(int32_t, KvGeCircArc3d&) const override {}
    void arcSegment2dAt(int32_t, KvGeCircArc2d&) const override {}
    void point2dAt(int32_t, KvGePoint2d&) const override {}
    double bulgeAt(int32_t) const override { return 0; }
    void widthsAt(int32_t, double&, double&) const override {}
  };
  auto* node = make<KvGiXYProjectorImpl>(KvGiXYProjector::staticClass());
  ASSERT_NE(node, nullptr);
  node->enable();
  const KvSmartPtr<Polyline> polyline = KvRxObjectImpl<Polyline>::createObject();
  const KvGeMatrix3d lift = KvGeMatrix3d::translationMatrix({1, 0, 5});
  in().plineProc(*polyline, &lift, 2, 4);
  EXPECT_EQ(sink_.plinePolyline, polyline.get());
  ASSERT_TRUE(sink_.plineHadTransform);
  EXPECT_TRUE((sink_.plineTransform * KvGePoint3d(1, 1, 1)).isEqualTo({2, 1, 0}));
  EXPECT_EQ(sink_.plineSegments, (std::pair<uint32_t, uint32_t>(2, 4)));
  sink_.plineHadTransform = false;
  in().plineProc(*polyline, nullptr, 0, 1);
  ASSERT_TRUE(sink_.plineHadTransform) << "the projection alone";
  EXPECT_TRUE((sink_.plineTransform * KvGePoint3d(1, 1, 1)).isEqualTo({1, 1, 0}));

  const KvGePoint3d extents[2] = {{0, 0, 0}, {4, 1, 7}};  // the text's own units: unchanged
  const KvGeVector3d slanted(1, 0, 1);
  in().textProc2({1, 2, 3}, {1, 0, 1}, {0, 1, 1}, u"x", 1, false, nullptr, &slanted, extents);
  in().metafileProc({3, 2, 1}, {1, 1, 1}, {0, 2, 2}, nullptr, false, false);
  in().rayProc({0, 0, 1}, {1, 1, 9});
  ASSERT_EQ(sink_.out.size(), 3u);
  const std::vector<KvGePoint3d> want[3] = {{{1, 2, 0}, {1, 0, 0}, {0, 1, 0}, {4, 1, 7}},
                                            {{3, 2, 0}, {1, 1, 0}, {0, 2, 0}},
                                            {{0, 0, 0}, {1, 1, 0}}};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(sink_.out[k].kind);
    ASSERT_EQ(sink_.out[k].points.size(), want[k].size());
    for (size_t i = 0; i < want[k].size(); ++i)
      EXPECT_TRUE(sink_.out[k].points[i].isEqualTo(want[k][i])) << i;
  }
  EXPECT_TRUE(sink_.out[0].hasExtrusion) << "(1, 0, 1) keeps its x";
  EXPECT_EQ(node->projection().queryProc(), &sink_);
}

// A bound block is projected as the box of its projected corners, flagged.
TEST_F(ProjectorTest, BoundBlocksAreFlattened) {
  auto* node = make<KvGiXYProjectorImpl>(KvGiXYProjector::staticClass());
  ASSERT_NE(node, nullptr);
  node->enable();
  KvGeBoundBlock3d block(KvGePoint3d(0, 0, 0), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 3, 0),
                         KvGeVector3d(1, 1, 5));
  uint32_t flags = 0x10;
  in().boundaryBlockProc(block, flags);
  EXPECT_EQ(sink_.blockFlags, 0x17u);
  EXPECT_TRUE(sink_.blockMin.isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(sink_.blockMax.isEqualTo(KvGePoint3d(3, 4, 0)));
}

}  // namespace
}  // namespace kvgiprojectortest
