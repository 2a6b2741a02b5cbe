#include "KvGiGeometrySimplifier.h"

#include <gtest/gtest.h>
#include "KvHatchPatternLine.h"
#include "KvGiTextStyle.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeEllipArc3d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGiArcWidthEval.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCrossingPolygon.h"
#include "KvGeExtents3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeScale3d.h"
#include "KvGePointInPolygon.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiHatchPattern.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiPolyline.h"
#include "KvGiRasterImage.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvResult.h"
#include "KvTestSupport.h"

namespace kvgigeometrysimplifiertest {
namespace {

using kvgi_pipeline_test::Context;

struct Out {
  std::string kind;
  std::vector<KvGePoint3d> points;
  std::vector<int32_t> faces;
  int32_t rows = 0, columns = 0;
  KvCmEntityColor color;
  std::vector<intptr_t> markers;  // a mesh's face markers
};

// Records the final outputs; shells and meshes are recorded on entry and then decomposed.
class Recorder : public KvGiGeometrySimplifier {
 public:
  void polylineOut(int32_t count, const KvGePoint3d* points) override {
    out.push_back({"polyline", {points, points + count}, {}, 0, 0, color(), {}});
  }
  void facePolygonOut(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal) override {
    out.push_back({"face", {points, points + count}, {}, 0, 0, color(), {}});
    (void)normal;
  }
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* e, const KvGiFaceData* f,
                 const KvGiVertexData* d) override {
    out.push_back({"shell", {vertices, vertices + std::max(vertexCount, 0)},
                   {faceList, faceList + std::max(faceListSize, 0)}, 0, 0, color(), {}});
    if (decompose) KvGiGeometrySimplifier::shellProc(vertexCount, vertices, faceListSize, faceList, e, f, d);
  }
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices, const KvGiEdgeData* e,
                const KvGiFaceData* f, const KvGiVertexData* d) override {
    out.push_back({"mesh", {vertices, vertices + rows * columns}, {}, rows, columns, color(), {}});
    if (f && f->selectionMarkers && rows > 1 && columns > 1)
      out.back().markers.assign(f->selectionMarkers, f->selectionMarkers + (rows - 1) * (columns - 1));
    if (decompose) KvGiGeometrySimplifier::meshProc(rows, columns, vertices, e, f, d);
  }
  void meshFacesOut(int32_t rows, int32_t columns, const KvGiFaceData* faceData) override {
    shadingNormals.clear();
    shadingData = vertexData_;
    if (vertexData_ && vertexData_->normals)
      shadingNormals.assign(vertexData_->normals, vertexData_->normals + vertexCount_);
    KvGiGeometrySimplifier::meshFacesOut(rows, columns, faceData);
  }
  KvCmEntityColor color() const {
    return simplifierTraits() ? simplifierTraits()->getTrueColor() : KvCmEntityColor();
  }
  std::vector<Out> of(const std::string& kind) const {
    std::vector<Out> r;
    for (const Out& o : out)
      if (o.kind == kind) r.push_back(o);
    return r;
  }

  std::vector<Out> out;
  bool decompose = true;
  // The vertex data the faces of the last mesh were drawn with.
  const KvGiVertexData* shadingData = nullptr;
  std::vector<KvGeVector3d> shadingNormals;
};

class SimplifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.attachDrawContext(&context);
  }
  void deviations(double d) {
    KvArray<double> v;
    v.resize(5, d);
    s.setDeviationValues(v);
  }
  Context context;
  Recorder s;
};

constexpr double kPi = std::numbers::pi;
const KvGeVector3d kZ(0, 0, 1);

TEST_F(SimplifierTest, CircleTessellationFollowsTheDeviation) {
  struct Case {
    double deviation;
    size_t points;
  } cases[] = {{0.0, 33}, {2.0, 9}, {4.0, 5}, {1e-6, 1001}};
  for (const Case& c : cases) {
    s.out.clear();
    deviations(c.deviation);
    s.circleProc(KvGePoint3d(1, 1, 0), 2.0, kZ, nullptr);
    const auto lines = s.of("polyline");
    ASSERT_EQ(lines.size(), 1u) << c.deviation;
    ASSERT_EQ(lines[0].points.size(), c.points) << c.deviation;
    EXPECT_EQ(lines[0].points.front().x, lines[0].points.back().x);
    EXPECT_EQ(lines[0].points.front().y, lines[0].points.back().y);
    for (const KvGePoint3d& p : lines[0].points)
      EXPECT_NEAR((p - KvGePoint3d(1, 1, 0)).length(), 2.0, 1e-12);
  }
}

// The circle through three points is sampled on the arc through them: it starts and closes at
// the first point and runs through the other two; points on one line are drawn as they are.
TEST_F(SimplifierTest, CircleThroughThreePointsStartsAtTheFirst) {
  deviations(0.0);
  const KvGePoint3d p1(1, 3, 2), p2(-1, 1, 2), p3(1, -1, 2);  // centre (1, 1, 2), radius 2
  s.circle3ptProc(p1, p2, p3, nullptr);
  auto lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].points.size(), 33u);
  EXPECT_TRUE(lines[0].points.front().isEqualTo(p1, KvGeTolerance{1e-12, 1e-12}));
  EXPECT_TRUE(lines[0].points.back().isEqualTo(p1, KvGeTolerance{1e-12, 1e-12}));
  // Counter-clockwise from p1: a quarter turn on lies p2, half a turn on p3.
  EXPECT_TRUE(lines[0].points[8].isEqualTo(p2, KvGeTolerance{1e-12, 1e-12}));
  EXPECT_TRUE(lines[0].points[16].isEqualTo(p3, KvGeTolerance{1e-12, 1e-12}));
  s.out.clear();
  s.circle3ptProc(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0), KvGePoint3d(2, 2, 0), nullptr);
  lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points.size(), 3u);
}

TEST_F(SimplifierTest, ArcWithThicknessBecomesATwoColumnMesh) {
  deviations(0.0);
  const KvGeVector3d extrusion(0, 0, 2);
  s.decompose = false;
  s.circArcProc(KvGePoint3d(), 1.0, kZ, KvGeVector3d(1, 0, 0), kPi / 2, 0, &extrusion);
  const auto meshes = s.of("mesh");
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].columns, 2);
  EXPECT_EQ(meshes[0].rows, 9);  // a quarter turn at π/16
  for (int32_t r = 0; r < meshes[0].rows; ++r) {
    const KvGePoint3d& a = meshes[0].points[size_t(2 * r)];
    const KvGePoint3d& b = meshes[0].points[size_t(2 * r + 1)];
    EXPECT_DOUBLE_EQ(b.z - a.z, 2.0);
  }
}

TEST_F(SimplifierTest, SmallArcsAndArcTypes) {
  deviations(1.0);
  s.circArcProc(KvGePoint3d(), 0.5, kZ, KvGeVector3d(1, 0, 0), kPi, 1, nullptr);
  auto lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].points.size(), 4u);  // start, π/3, 2π/3, end; the sector is not closed
  EXPECT_NEAR(lines[0].points[1].x, 0.5 * std::cos(kPi / 3), 1e-12);

  // A sweep beyond a full turn counts as one: six points at fifths of 2π between the ends.
  s.out.clear();
  s.circArcProc(KvGePoint3d(), 0.5, kZ, KvGeVector3d(1, 0, 0), 3 * kPi, 0, nullptr);
  lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].points.size(), 6u);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_NEAR(lines[0].points[size_t(k)].x, 0.5 * std::cos(k * 2 * kPi / 5), 1e-12) << k;
    EXPECT_NEAR(lines[0].points[size_t(k)].y, 0.5 * std::sin(k * 2 * kPi / 5), 1e-12) << k;
  }

  s.out.clear();
  deviations(0.0);
  s.circArcProc(KvGePoint3d(), 1.0, kZ, KvGeVector3d(1, 0, 0), kPi / 4, 1, nullptr);
  lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  // Five samples, the centre, the first point again.
  ASSERT_EQ(lines[0].points.size(), 7u);
  EXPECT_DOUBLE_EQ(lines[0].points[5].x, 0.0);
  EXPECT_DOUBLE_EQ(lines[0].points[6].x, lines[0].points[0].x);

  s.out.clear();
  s.circArcProc(KvGePoint3d(), 1.0, kZ, KvGeVector3d(1, 0, 0), kPi / 4, 3, nullptr);
  EXPECT_TRUE(s.out.empty());
}

// A circle of no radius is one point and goes out as a one-point polyline, filled or not; a
// chord arc that comes round to its first point is not closed again.
TEST_F(SimplifierTest, PointCirclesAndChordsThatCloseThemselves) {
  deviations(0.0);
  for (const int32_t fillType : {1, 2}) {
    s.out.clear();
    context.traits_.data.fillType = fillType;
    s.circleProc(KvGePoint3d(2, 3, 0), 0.0, kZ, nullptr);
    ASSERT_EQ(s.out.size(), 1u) << fillType;
    EXPECT_EQ(s.out[0].kind, "polyline");
    EXPECT_EQ(s.out[0].points.size(), 1u);
  }
  context.traits_.data.fillType = 2;
  s.out.clear();
  s.circArcProc(KvGePoint3d(), 1.0, kZ, KvGeVector3d(1, 0, 0), 2 * kPi, 2, nullptr);
  auto lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points.size(), 33u);
}

// A closed ellipse is filled like a circle when the traits ask for it; given end points replace
// the sampled ends; an ellipse of no minor radius is drawn as its points.
TEST_F(SimplifierTest, EllipsesCloseFillAndTakeTheirGivenEnds) {
  deviations(0.0);
  const KvGeEllipArc3d full(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 2.0, 1.0);
  context.traits_.data.fillType = 1;
  s.ellipArcProc(full, nullptr, 0, nullptr);
  EXPECT_FALSE(s.of("face").empty());
  EXPECT_TRUE(s.of("polyline").empty());

  s.out.clear();
  context.traits_.data.fillType = 2;
  const KvGeEllipArc3d half(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 2.0, 1.0,
                            0.0, kPi);
  const KvGePoint3d ends[2] = {{2.5, 0, 0}, {-2.5, 0, 0}};
  s.ellipArcProc(half, ends, 0, nullptr);
  auto lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].points.front().isEqualTo(ends[0]));
  EXPECT_TRUE(lines[0].points.back().isEqualTo(ends[1]));

  s.out.clear();
  context.traits_.data.fillType = 1;
  const KvGeEllipArc3d flat(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 2.0, 0.0);
  s.ellipArcProc(flat, nullptr, 0, nullptr);
  EXPECT_TRUE(s.of("face").empty());
  EXPECT_EQ(s.of("polyline").size(), 1u);
}

// In render mode 0 a NURBS curve is sampled with 0.7 % of its deviation: the same points as
// another mode given that deviation outright. (The floor of 1e-5 of the control points' extent
// lies where the curve sampler's own limit already holds, so no count shows it.)
TEST_F(SimplifierTest, NurbsDeviationIsScaledInRenderModeZero) {
  KvArray<KvGePoint3d> fit;
  for (int i = 0; i < 6; ++i) fit.pushBack(KvGePoint3d(10.0 * i, 3.0 * i * i, 0));
  const KvGeNurbCurve3d curve(fit, KvGeVector3d(), KvGeVector3d(), false, false, KvGe::kChord);
  const auto sampled = [&](int32_t mode, double deviation) {
    s.out.clear();
    s.setRenderMode(mode);
    deviations(deviation);
    s.nurbsProc(curve);
    EXPECT_EQ(s.out.size(), 1u);
    return s.out.empty() ? std::vector<KvGePoint3d>() : s.out[0].points;
  };
  const auto same = [](const std::vector<KvGePoint3d>& a, const std::vector<KvGePoint3d>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!a[i].isEqualTo(b[i])) return false;
    return true;
  };
  const double d = 1.0;
  const auto scaled = sampled(0, d);
  EXPECT_TRUE(same(scaled, sampled(1, 0.007 * d)));
  EXPECT_FALSE(same(scaled, sampled(1, d)));
}

TEST_F(SimplifierTest, FilledCircleInRenderModeZeroEvenWithFillModeOff) {
  struct NoFill : KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
    bool solidFillEnabled() const override { return false; }
  } noFill;
  context.drawContext_ = &noFill;
  s.attachDrawContext(&context);
  deviations(0.0);
  context.traits_.data.fillType = 1;
  s.circleProc(KvGePoint3d(), 1.0, kZ, nullptr);
  EXPECT_FALSE(s.of("face").empty());
  EXPECT_TRUE(s.of("polyline").empty());
  EXPECT_EQ(context.traits_.data.drawFlags, 0u);  // the added bit is set back
  s.out.clear();
  const KvGePoint3d square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // A polygon is filled by its shell's decision, which follows the context's fill mode.
  s.KvGiGeometrySimplifier::facePolygonOut(4, square, nullptr);
  EXPECT_TRUE(s.of("face").empty());
  EXPECT_EQ(s.of("polyline").size(), 1u);
}

// A cylinder of eight sides as a mesh of three rings; the last column repeats the first when
// the mesh is closed around.
std::vector<KvGePoint3d> cylinder(int32_t columns) {
  std::vector<KvGePoint3d> v;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < columns; ++c)
      v.push_back({std::cos(c * kPi / 4), std::sin(c * kPi / 4), double(r)});
  return v;
}

TEST_F(SimplifierTest, SmoothShadedMeshesGetVertexNormalsAcrossTheirSeam) {
  context.traits_.data.fillType = 1;
  struct Case {
    const char* name;
    int32_t columns;
    double seamDot;  // the normal at the seam against the radial direction
  } cases[] = {{"closed around", 9, 1.0}, {"open", 8, std::cos(kPi / 8)}};
  for (const Case& c : cases) {
    const std::vector<KvGePoint3d> v = cylinder(c.columns);
    s.setRenderMode(4);
    s.shadingNormals.clear();
    s.meshProc(3, c.columns, v.data(), nullptr, nullptr, nullptr);
    ASSERT_EQ(s.shadingNormals.size(), v.size()) << c.name;
    EXPECT_EQ(s.shadingData->orientation, -1) << c.name;
    for (size_t i = 0; i < v.size(); ++i) {
      const KvGeVector3d radial(v[i].x, v[i].y, 0);
      const KvGeVector3d& n = s.shadingNormals[i];
      EXPECT_NEAR(n.length(), 1.0, 1e-12) << c.name << " " << i;
      const int32_t column = int32_t(i) % c.columns;
      const bool seam = column == 0 || column == c.columns - 1;
      EXPECT_NEAR(n.dotProduct(radial), seam ? c.seamDot : 1.0, 1e-12) << c.name << " " << i;
    }
  }
  // Normals the mesh brings, and flat shading, are left alone.
  const std::vector<KvGePoint3d> v = cylinder(9);
  std::vector<KvGeVector3d> given(v.size(), KvGeVector3d(0, 0, 1));
  KvGiVertexData data;
  data.normals = given.data();
  s.meshProc(3, 9, v.data(), nullptr, nullptr, &data);
  EXPECT_EQ(s.shadingData, &data);
  s.setRenderMode(2);
  s.meshProc(3, 9, v.data(), nullptr, nullptr, nullptr);
  EXPECT_EQ(s.shadingData, nullptr);
  EXPECT_TRUE(s.shadingNormals.empty());
}

TEST_F(SimplifierTest, MeshClosedBothWaysHasNormalsEverywhere) {
  // A torus of 4 x 4 quads (5 x 5 vertices, the last row and column repeating the first).
  std::vector<KvGePoint3d> v;
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 5; ++c) {
      const double a = c * kPi / 2, b = r * kPi / 2;
      const double rad = 3 + std::cos(b);
      v.push_back({rad * std::cos(a), rad * std::sin(a), std::sin(b)});
    }
  std::vector<KvGeVector3d> n;
  kvgiMeshVertexNormals(5, 5, v.data(), n);
  ASSERT_EQ(n.size(), v.size());
  // Vertices that coincide across a seam get one normal, and every normal is a unit vector.
  for (int32_t r = 0; r < 5; ++r) {
    EXPECT_LT((n[size_t(r * 5)] - n[size_t(r * 5 + 4)]).length(), 1e-12) << r;
    EXPECT_LT((n[size_t(r)] - n[size_t(20 + r)]).length(), 1e-12) << r;
  }
  for (const KvGeVector3d& x : n)
    EXPECT_NEAR(x.length(), 1.0, 1e-12);
}

// A unit cube turned so that no face is edge-on to a view down z; vertex i has x = bit 0,
// y = bit 1, z = bit 2; every loop runs counter-clockwise seen from outside.
struct TurnedCube {
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faces = {4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                                4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
  TurnedCube() {
    const double a = 0.5, b = 0.35;  // about x, then about y
    for (int32_t i = 0; i < 8; ++i) {
      const double x = i & 1, y = (i >> 1) & 1, z = (i >> 2) & 1;
      const double y1 = y * std::cos(a) - z * std::sin(a), z1 = y * std::sin(a) + z * std::cos(a);
      vertices.push_back(
          {x * std::cos(b) + z1 * std::sin(b), y1, -x * std::sin(b) + z1 * std::cos(b)});
    }
  }
  KvGeVector3d normal(int32_t f) const {
    const int32_t* l = &faces[size_t(f * 5 + 1)];
    return (vertices[size_t(l[1])] - vertices[size_t(l[0])])
        .cross(vertices[size_t(l[2])] - vertices[size_t(l[0])]);
  }
  // The cube's twelve edges as ordered vertex pairs, with the faces on either side.
  std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> edgeFaces() const {
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> m;
    for (int32_t f = 0; f < 6; ++f)
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t a = faces[size_t(f * 5 + 1 + k)], b = faces[size_t(f * 5 + 1 + (k + 1) % 4)];
        m[{std::min(a, b), std::max(a, b)}].push_back(f);
      }
    return m;
  }
};

TEST_F(SimplifierTest, SilhouetteEdgesAreDrawnWhereTheSurfaceTurnsAway) {
  struct ShowSilhouettes : KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
    uint32_t contextFlags() const override { return 0x1; }
  } show;
  const TurnedCube cube;
  deviations(0.0);
  context.traits_.data.fillType = 2;
  auto drawnEdges = [&](uint8_t visibility) {
    std::vector<uint8_t> vis(24, visibility);
    KvGiEdgeData edges;
    edges.setVisibility(vis.data());
    s.out.clear();
    s.shellProc(8, cube.vertices.data(), int32_t(cube.faces.size()), cube.faces.data(), &edges,
                nullptr, nullptr);
    std::set<std::pair<int32_t, int32_t>> drawn;
    for (const Out& o : s.of("polyline")) {
      EXPECT_EQ(o.points.size(), 2u);
      int32_t ends[2] = {-1, -1};
      for (int k = 0; k < 2; ++k)
        for (int32_t v = 0; v < 8; ++v)
          if (o.points[size_t(k)].isEqualTo(cube.vertices[size_t(v)])) ends[k] = v;
      drawn.insert({std::min(ends[0], ends[1]), std::max(ends[0], ends[1])});
    }
    return drawn;
  };
  std::set<std::pair<int32_t, int32_t>> all, silhouettes;
  for (const auto& [edge, faces] : cube.edgeFaces()) {
    ASSERT_EQ(faces.size(), 2u);
    all.insert(edge);
    if ((cube.normal(faces[0]).z > 0) != (cube.normal(faces[1]).z > 0)) silhouettes.insert(edge);
  }
  ASSERT_EQ(silhouettes.size(), 6u);  // the outline of a cube seen corner-on
  // Without silhouette display, silhouette edges are drawn like visible ones.
  s.setRenderMode(2);
  EXPECT_EQ(drawnEdges(2), all);
  context.drawContext_ = &show;
  s.attachDrawContext(&context);
  s.setRenderMode(2);
  s.setSimplifierFlags(s.simplifierFlags() | KvGiGeometrySimplifier::kSilhouettesDownZ);
  EXPECT_EQ(drawnEdges(2), silhouettes);
  EXPECT_EQ(drawnEdges(1), all);
  EXPECT_TRUE(drawnEdges(0).empty());
  // The edge-kind bits are back at a visible edge afterwards.
  EXPECT_EQ(s.simplifierFlags() &
                (KvGiGeometrySimplifier::kEdgeVisible | KvGiGeometrySimplifier::kEdgeSilhouette),
            KvGiGeometrySimplifier::kEdgeVisible);
}

// Two faces that share an edge through duplicated vertices (same places, other indices) are
// grouped by place: facing the same way, their shared silhouette edge is no silhouette and is not
// drawn; an edge that bounds a single face is.
TEST_F(SimplifierTest, CoincidentEdgesOfDuplicatedVerticesAreOneSilhouetteGroup) {
  struct ShowSilhouettes : KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
    uint32_t contextFlags() const override { return 0x1; }
  } show;
  context.drawContext_ = &show;
  s.attachDrawContext(&context);
  s.setRenderMode(2);
  s.setSimplifierFlags(s.simplifierFlags() | KvGiGeometrySimplifier::kSilhouettesDownZ);
  context.traits_.data.fillType = 2;
  const KvGePoint3d v[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const int32_t faces[8] = {3, 0, 1, 2, 3, 3, 5, 4};
  const uint8_t shared[6] = {1, 2, 1, 1, 1, 2};
  KvGiEdgeData edges;
  edges.setVisibility(shared);
  s.shellProc(6, v, 8, faces, &edges, nullptr, nullptr);
  auto lines = s.of("polyline");
  EXPECT_EQ(lines.size(), 4u) << "the four outer edges, not the shared one";
  for (const Out& o : lines) {
    const bool isShared = (o.points[0].isEqualTo(v[1]) && o.points[1].isEqualTo(v[2])) ||
                          (o.points[0].isEqualTo(v[2]) && o.points[1].isEqualTo(v[1]));
    EXPECT_FALSE(isShared);
  }
  // The same edge marked as a silhouette on one face only bounds that face alone: drawn.
  s.out.clear();
  const uint8_t single[6] = {1, 2, 1, 1, 1, 1};
  edges.setVisibility(single);
  s.shellProc(6, v, 8, faces, &edges, nullptr, nullptr);
  EXPECT_EQ(s.of("polyline").size(), 6u);
}

TEST_F(SimplifierTest, RasterImagesBecomeWhiteFacesClippedToThePicture) {
  // A 4 x 2 picture with unit pixels whose lower-left corner lies at (10, 20): it covers
  // [10, 14] x [20, 22].
  KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setSize(4, 2);
  const KvGePoint3d origin(10, 20, 0);
  const KvGeVector3d u(1, 0, 0), v(0, 1, 0);
  struct Case {
    const char* name;
    std::vector<KvGePoint2d> boundary;  // pixel coordinates, y downwards
    size_t points;                      // 0: nothing drawn
    double minX, maxX, minY, maxY;
  } const cases[] = {
      {"no boundary", {}, 4, 10, 14, 20, 22},
      {"rectangle inside", {{0.5, 0.5}, {2.5, 1.5}}, 4, 11, 13, 20, 21},
      // Reaching 0.4 of a pixel beyond is within the half-pixel allowance: kept as given.
      {"slightly beyond", {{-0.9, -0.5}, {3.5, -0.5}, {3.5, 1.5}}, 3, 9.6, 14, 20, 22},
      {"triangle far beyond", {{-0.5, -0.5}, {9.5, -0.5}, {-0.5, 1.5}}, 4, 10, 14, 20, 22},
      {"rectangle beyond", {{-3.5, -0.5}, {1.5, 5.5}}, 4, 10, 12, 20, 22},
      {"off the picture", {{10, 10}, {12, 10}, {12, 12}}, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    s.out.clear();
    s.decompose = false;
    context.traits_.data.fillType = 2;
    s.rasterImageProc(origin, u, v, image.get(), int32_t(c.boundary.size()),
                      c.boundary.empty() ? nullptr : c.boundary.data(), false, 50, 50, 0);
    const auto shells = s.of("shell");
    EXPECT_EQ(context.traits_.data.fillType, 2) << c.name;  // set back
    if (c.points == 0) {
      EXPECT_TRUE(shells.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(shells.size(), 1u) << c.name;
    const std::vector<KvGePoint3d>& p = shells[0].points;
    EXPECT_EQ(p.size(), c.points) << c.name;
    KvGeExtents3d box;
    for (const KvGePoint3d& q : p)
      box.include(q);
    EXPECT_NEAR(box.minPoint.x, c.minX, 1e-12) << c.name;
    EXPECT_NEAR(box.maxPoint.x, c.maxX, 1e-12) << c.name;
    EXPECT_NEAR(box.minPoint.y, c.minY, 1e-12) << c.name;
    EXPECT_NEAR(box.maxPoint.y, c.maxY, 1e-12) << c.name;
    EXPECT_EQ(shells[0].color.red(), 255) << c.name;  // drawn white
  }
}

TEST_F(SimplifierTest, FilledMeshFacesThroughTheBaseFaceOutputKeepTheMeshVertices) {
  // Only the final triangles are watched: each face goes through the base face output, which
  // makes a one-face shell of it, and the next face must still index the mesh's vertices.
  struct Faces : KvGiGeometrySimplifier {
    void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal) override {
      if (vertexCount() == 9) {
        for (int k = 0; k < 3; ++k)
          meshCorners.push_back(vertexList()[indices[k]]);
      }
      KvGiGeometrySimplifier::triangleOutByIndex(indices, normal);
    }
    std::vector<KvGePoint3d> meshCorners;
  } faces;
  faces.attachDrawContext(&context);
  KvArray<double> d;
  d.resize(5, 0.0);
  faces.setDeviationValues(d);
  context.traits_.data.fillType = 1;
  std::vector<KvGePoint3d> grid;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c)
      grid.push_back({double(c), double(r), 0});
  ASSERT_NO_THROW(faces.meshProc(3, 3, grid.data(), nullptr, nullptr, nullptr));
  ASSERT_EQ(faces.meshCorners.size(), 8u * 3);  // two triangles for each of the four quads
  for (const KvGePoint3d& p : faces.meshCorners) {
    EXPECT_TRUE(std::find(grid.begin(), grid.end(), p) != grid.end());
  }
}

// A point with thickness is the line of the thickness; a contour-filled polygon is a face in the
// secondary colour and then its closed outline in the primary one, except in hidden-line mode.
TEST_F(SimplifierTest, ThickPointsAndContourFilledPolygons) {
  const KvGePoint3d one(1, 2, 0);
  const KvGeVector3d up(0, 0, 4);
  s.polylineProc(1, &one, nullptr, &up, -1);
  ASSERT_EQ(s.out.size(), 1u);
  ASSERT_EQ(s.out[0].points.size(), 2u);
  EXPECT_TRUE(s.out[0].points[1].isEqualTo(KvGePoint3d(1, 2, 4)));

  const KvGePoint3d tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const KvCmEntityColor primary(0xC3000001);
  // The test traits keep no secondary colour: theirs is the interface's black.
  const KvCmEntityColor secondary = context.traits_.getSecondaryTrueColor();
  ASSERT_NE(secondary, primary);
  context.traits_.data.fillType = 1;
  context.traits_.data.drawFlags = 0x8000;
  context.traits_.data.trueColor = primary;
  for (const int32_t mode : {0, 2}) {
    SCOPED_TRACE(mode);
    s.out.clear();
    s.setRenderMode(mode);
    s.polygonProc(3, tri, nullptr, nullptr);
    ASSERT_EQ(s.out.size(), mode == 0 ? 2u : 1u);
    EXPECT_EQ(s.out[0].kind, "face");
    if (mode == 0) {
      EXPECT_EQ(s.out[0].color, secondary);
      EXPECT_EQ(s.out[1].kind, "polyline");
      EXPECT_EQ(s.out[1].color, primary);
      ASSERT_EQ(s.out[1].points.size(), 4u);
      EXPECT_TRUE(s.out[1].points[3].isEqualTo(tri[0]));
    }
    EXPECT_EQ(context.traits_.data.trueColor, primary);
    EXPECT_EQ(context.traits_.data.drawFlags, 0x8000u);
  }
}

// In quick-text mode text is its box: flat for an outline font even with thickness, extruded for
// an SHX font, never filled; the fill type is set back.
TEST_F(SimplifierTest, QuickTextIsItsBoxExtrudedOnlyForShxFonts) {
  struct Quick : KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
    bool quickTextEnabled() const override { return true; }
  } quick;
  context.drawContext_ = &quick;
  s.attachDrawContext(&context);
  s.decompose = false;
  context.traits_.data.fillType = 1;
  const KvGePoint3d box[2] = {{0, 0, 0}, {3, 1, 0}};
  const KvGeVector3d thickness(0, 0, 2);
  for (const bool shx : {false, true}) {
    SCOPED_TRACE(shx);
    s.out.clear();
    KvGiTextStyle style;
    style.assignShxFontFlag(shx);
    s.textProc2(KvGePoint3d(10, 0, 0), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 1, 0), u"ab", 2,
                false, &style, &thickness, box);
    ASSERT_EQ(s.out.size(), 1u);
    if (shx) {
      EXPECT_EQ(s.out[0].kind, "shell");
      EXPECT_EQ(s.out[0].points.size(), 8u);
    } else {
      EXPECT_EQ(s.out[0].kind, "face");
      ASSERT_EQ(s.out[0].points.size(), 4u);
      EXPECT_TRUE(s.out[0].points[0].isEqualTo(KvGePoint3d(10, 0, 0)));
      EXPECT_TRUE(s.out[0].points[2].isEqualTo(KvGePoint3d(16, 1, 0)));
    }
    EXPECT_EQ(context.traits_.data.fillType, 1);
  }
}

// A shape tells the conveyor context where it is placed, is drawn by the drawing context
// unfilled, and leaves the fill type as it found it.
TEST_F(SimplifierTest, ShapesArePlacedDrawnUnfilledAndSetTheFillTypeBack) {
  struct PlacingContext : Context {
    void textPlacement(const KvGePoint3d& position, const KvGeVector3d&,
                       const KvGeVector3d&) override {
      placed.push_back(position);
    }
    std::vector<KvGePoint3d> placed;
  } placing;
  struct ShapeContext : KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
    void drawShape(KvGiConveyorGeometry*, const KvGePoint3d&, const KvGeVector3d&,
                   const KvGeVector3d&, int32_t, const KvGiTextStyle*,
                   const KvGeVector3d*) override {
      fillTypeSeen = traits->data.fillType;
    }
    kvgi_pipeline_test::Traits* traits = nullptr;
    int32_t fillTypeSeen = -1;
  } shapes;
  shapes.traits = &placing.traits_;
  placing.drawContext_ = &shapes;
  placing.traits_.data.fillType = 1;
  s.attachDrawContext(&placing);
  KvGiTextStyle style;
  s.shapeProc(KvGePoint3d(4, 5, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 7, &style,
              nullptr);
  ASSERT_EQ(placing.placed.size(), 1u);
  EXPECT_TRUE(placing.placed[0].isEqualTo(KvGePoint3d(4, 5, 0)));
  EXPECT_EQ(shapes.fillTypeSeen, 2);
  EXPECT_EQ(placing.traits_.data.fillType, 1);
}

TEST_F(SimplifierTest, PrismOfATriangleHasTheClosedFaceList) {
  s.decompose = false;
  const KvGePoint3d tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const KvGeVector3d x(0, 0, 3);
  s.polygonProc(3, tri, nullptr, &x);
  const auto shells = s.of("shell");
  ASSERT_EQ(shells.size(), 1u);
  const std::vector<int32_t> expected = {3, 0, 1, 2, 3, 5, 4, 3, 4, 1, 0, 3, 4,
                                         4, 2, 1, 4, 5, 4, 0, 2, 5, 3};
  EXPECT_EQ(shells[0].faces, expected);
  ASSERT_EQ(shells[0].points.size(), 6u);
  EXPECT_DOUBLE_EQ(shells[0].points[4].z, 3.0);

  s.out.clear();
  const KvGePoint3d penta[5] = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}};
  s.polygonProc(5, penta, nullptr, &x);
  const auto prism = s.of("shell");
  ASSERT_EQ(prism.size(), 1u);
  EXPECT_DOUBLE_EQ(prism[0].points[0].z, 3.0);  // five and more: the moved cap first
  EXPECT_DOUBLE_EQ(prism[0].points[5].z, 0.0);
  EXPECT_EQ(prism[0].faces.size(), 7u * 5 + 2);
}

TEST_F(SimplifierTest, FaceOutputsAndQuads) {
  const KvGePoint3d two[2] = {{0, 0, 0}, {1, 0, 0}};
  s.decompose = false;
  s.KvGiGeometrySimplifier::facePolygonOut(2, two, nullptr);
  ASSERT_EQ(s.out.size(), 1u);
  EXPECT_EQ(s.out[0].kind, "polyline");
  s.out.clear();
  const KvGePoint3d three[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  s.KvGiGeometrySimplifier::facePolygonOut(3, three, nullptr);
  ASSERT_EQ(s.out.size(), 1u);
  EXPECT_EQ(s.out[0].faces, (std::vector<int32_t>{3, 0, 1, 2}));

  s.out.clear();
  const KvGePoint3d quad[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  s.setVertexList(4, quad, nullptr);
  const int32_t idx[4] = {0, 1, 2, 3};
  s.quadOutByIndex(idx, nullptr);
  const auto faces = s.of("face");
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[1].points[0].x, 1.0);  // (3, 2, 1)
  EXPECT_EQ(faces[1].points[1].y, 1.0);
  EXPECT_EQ(faces[1].points[2].x, 1.0);
}

TEST_F(SimplifierTest, DamagedShellsAreSkippedWithoutReadingPast) {
  const KvGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  context.traits_.data.fillType = 1;
  const std::vector<std::vector<int32_t>> bad = {
      {3, 0, 1, 5}, {4, 0, 1, 2}, {0, 1, 2}, {3, 0, 1, -1}, {3, 0, 1, 2, -4, 0, 1}, {INT32_MIN}};
  for (const auto& list : bad) {
    s.out.clear();
    s.KvGiGeometrySimplifier::shellProc(3, v, int32_t(list.size()), list.data(), nullptr, nullptr,
                                        nullptr);
    EXPECT_TRUE(s.out.empty()) << list[0];
  }
  s.KvGiGeometrySimplifier::meshProc(70000, 70000, v, nullptr, nullptr, nullptr);
  EXPECT_TRUE(s.out.empty());
}

// Meshes of no rows or columns draw nothing; a mesh of one row is one polyline without data and
// its row edges alone with edge data.
TEST_F(SimplifierTest, MeshesOfOneRowOrNone) {
  const KvGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  context.traits_.data.fillType = 2;
  s.meshProc(0, 3, v, nullptr, nullptr, nullptr);
  s.meshProc(3, 0, v, nullptr, nullptr, nullptr);
  EXPECT_TRUE(s.of("polyline").empty());
  s.meshProc(1, 3, v, nullptr, nullptr, nullptr);
  auto lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points.size(), 3u);
  s.out.clear();
  const uint8_t visible[2] = {1, 1};
  KvGiEdgeData edges;
  edges.setVisibility(visible);
  s.meshProc(1, 3, v, &edges, nullptr, nullptr);
  lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].points[1].isEqualTo(v[1]));
  EXPECT_TRUE(lines[1].points[1].isEqualTo(v[2]));
}

// The triangle hint bits follow the first loop of the face list only, and are both clear when
// the faces carry normals; a list that starts with a hole still draws it as a face.
TEST_F(SimplifierTest, TriangleHintsFollowTheFirstLoopAndAHoleFirstIsAFace) {
  const KvGePoint3d v[7] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 0, 0},
                            {4, 0, 0}, {4, 1, 0}, {3, 1, 0}};
  const int32_t triangleFirst[] = {3, 0, 1, 2, 4, 3, 4, 5, 6};
  const int32_t quadFirst[] = {4, 3, 4, 5, 6, 3, 0, 1, 2};
  const KvGeVector3d normals[2] = {{0, 0, 1}, {0, 0, 1}};
  KvGiFaceData withNormals;
  withNormals.normals = normals;
  s.setVertexList(7, v, nullptr);
  s.shellFacesOut(9, triangleFirst, nullptr, nullptr);
  EXPECT_EQ(s.simplifierFlags() & 0x60u, 0x20u);
  s.shellFacesOut(9, quadFirst, nullptr, nullptr);
  EXPECT_EQ(s.simplifierFlags() & 0x60u, 0x40u);
  s.shellFacesOut(9, triangleFirst, nullptr, &withNormals);
  EXPECT_EQ(s.simplifierFlags() & 0x60u, 0x0u);

  s.out.clear();
  const int32_t holeFirst[] = {-3, 0, 1, 2};
  s.shellFacesOut(4, holeFirst, nullptr, nullptr);
  EXPECT_EQ(s.of("face").size(), 1u);
}

// Edges marked as silhouettes are ordinary edges where silhouettes are not deferred (no
// selection geometry, not hidden-line mode); edges marked 0 are never drawn.
TEST_F(SimplifierTest, SilhouetteEdgesAreOrdinaryWhenNotDeferred) {
  const KvGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t faces[4] = {3, 0, 1, 2};
  const uint8_t visibility[3] = {2, 1, 0};
  KvGiEdgeData edges;
  edges.setVisibility(visibility);
  context.traits_.data.fillType = 2;
  s.shellProc(3, v, 4, faces, &edges, nullptr, nullptr);
  const auto lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].points[0].isEqualTo(v[0]));
  EXPECT_TRUE(lines[1].points[0].isEqualTo(v[1]));
}

// A row of dots comes back as one two-point polyline per dot, the dot twice.
TEST_F(SimplifierTest, RowsOfDotsBecomeOnePolylinePerDot) {
  s.rowOfDotsProc(3, KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  const auto lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(lines[i].points.size(), 2u);
    EXPECT_TRUE(lines[i].points[0].isEqualTo(KvGePoint3d(double(i), 0, 0)));
    EXPECT_TRUE(lines[i].points[1].isEqualTo(lines[i].points[0]));
  }
  s.out.clear();
  s.rowOfDotsProc(0, KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  EXPECT_TRUE(s.out.empty());
}

// In render mode 0 with draw flag 0x100000, wires go out at lineweight 0 and the lineweight is
// put back afterwards; other modes keep it.
TEST_F(SimplifierTest, WiresOfFilledByTypeShellsAreThinInRenderModeZero) {
  struct Weights : Recorder {
    void polylineOut(int32_t, const KvGePoint3d*) override {
      weights.push_back(simplifierTraits()->getLineWeight());
    }
    std::vector<int32_t> weights;
  } w;
  w.attachDrawContext(&context);
  const KvGePoint3d v[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const int32_t faces[4] = {3, 0, 1, 2};
  context.traits_.data.lineWeight = 30;
  for (const int32_t mode : {0, 2}) {
    SCOPED_TRACE(mode);
    w.weights.clear();
    w.setRenderMode(mode);
    context.traits_.data.drawFlags = 0x100000;
    w.setVertexList(4, v, nullptr);
    w.shellWiresOut(4, faces, nullptr, nullptr);
    w.meshWiresOut(2, 2, nullptr, nullptr);
    ASSERT_FALSE(w.weights.empty());
    for (const int32_t weight : w.weights) EXPECT_EQ(weight, mode == 0 ? 0 : 30);
    EXPECT_EQ(context.traits_.data.lineWeight, 30);
  }
  context.traits_.data.drawFlags = 0;
}

TEST_F(SimplifierTest, ShellFacesAndWires) {
  const KvGePoint3d v[5] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 3, 0}};
  const int32_t faces[] = {4, 0, 1, 2, 3, 3, 3, 2, 4};
  context.traits_.data.fillType = 1;
  s.shellProc(5, v, 9, faces, nullptr, nullptr, nullptr);
  EXPECT_EQ(s.of("face").size(), 3u);  // a convex quad split on P0-P2, and a triangle
  EXPECT_TRUE(s.of("polyline").empty());
  s.out.clear();
  context.traits_.data.fillType = 2;
  s.shellProc(5, v, 9, faces, nullptr, nullptr, nullptr);
  const auto wires = s.of("polyline");
  ASSERT_EQ(wires.size(), 2u);
  EXPECT_EQ(wires[0].points.size(), 5u);
  EXPECT_EQ(wires[1].points.size(), 4u);
}

// A face whose plane cannot be found (a corner not finite, or coordinates whose products overflow)
// is passed over like a degenerate one; the faces after it are still drawn.
TEST_F(SimplifierTest, FaceWithoutAPlaneIsPassedOverAndTheNextFaceDrawn) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const KvGePoint3d v[12] = {{0, 0, 0},   {4, 0, 0},   {4, 4, 0},
                             {0, 4, 0},   {2, 6, 0},   {nan, 1, 0},
                             {1, 1, 0},   {3, 1, 0},   {2, inf, 0},
                             {23, 23, 23},  {23, -8, 2},  {23, 23, -5.4808e307}};
  struct Case {
    const char* what;
    std::vector<int32_t> faces;
  };
  const Case cases[] = {
      {"outline corner not a number", {5, 0, 1, 2, 3, 5, 3, 0, 1, 2}},
      {"hole corner infinite", {4, 0, 1, 2, 3, -3, 6, 7, 8, 3, 0, 1, 2}},
      {"normal overflows", {4, 9, 10, 11, 11, 3, 0, 1, 2}},
  };
  context.traits_.data.fillType = 1;
  for (const Case& c : cases) {
    s.out.clear();
    EXPECT_NO_THROW(s.shellProc(12, v, int32_t(c.faces.size()), c.faces.data(), nullptr, nullptr,
                                nullptr))
        << c.what;
    // The face output that keeps faces up to a size whole passes over the same faces.
    s.setVertexList(12, v, nullptr);
    EXPECT_NO_THROW(s.shellFacesOutLimited(int32_t(c.faces.size()), c.faces.data(), nullptr, 3))
        << c.what;
    const auto faces = s.of("face");
    EXPECT_EQ(faces.size(), 2u) << c.what;
    for (const Out& face : faces) EXPECT_TRUE(face.points[1].isEqualTo(v[1])) << c.what;
  }
}

TEST_F(SimplifierTest, FaceWithAHoleIsTriangulated) {
  const KvGePoint3d v[8] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                            {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}};
  const int32_t faces[] = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7};
  context.traits_.data.fillType = 1;
  s.shellProc(8, v, 10, faces, nullptr, nullptr, nullptr);
  const auto tris = s.of("face");
  ASSERT_EQ(tris.size(), 8u);
  double area = 0.0;
  for (const Out& t : tris)
    area += 0.5 * std::fabs((t.points[1] - t.points[0]).cross(t.points[2] - t.points[0]).z);
  EXPECT_NEAR(area, 16.0 - 4.0, 1e-9);
}

TEST_F(SimplifierTest, FaceAttributesAreSetBackInEveryRenderMode) {
  const KvGePoint3d v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const int32_t faces[] = {3, 0, 1, 2, 3, 0, 2, 3};
  const KvCmEntityColor colors[2] = {KvCmEntityColor(0xC2FF0000), KvCmEntityColor(0xC200FF00)};
  KvGiFaceData data;
  data.trueColors = colors;
  context.traits_.data.fillType = 1;
  const KvCmEntityColor own(0xC3000005);
  context.traits_.data.trueColor = own;
  s.shellProc(4, v, 8, faces, nullptr, &data, nullptr);
  const auto tris = s.of("face");
  ASSERT_EQ(tris.size(), 2u);
  EXPECT_EQ(tris[0].color, colors[0]);
  EXPECT_EQ(tris[1].color, colors[1]);
  EXPECT_EQ(s.renderMode(), 0);
  EXPECT_EQ(context.traits_.data.trueColor, own);
}

// A polyline over vertex and width tables, in the plane z = elevation with normal +z.
class Polyline : public KvStaticRxObject<KvGiPolyline> {
 public:
  std::vector<KvGePoint2d> v;
  std::vector<double> bulge, startWidth, endWidth;
  double width = 0.0, thick = 0.0, elev = 0.0;
  bool closed = false;

  int32_t vertexCount() const override { return int32_t(v.size()); }
  bool isClosedChain() const override { return closed; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return thick; }
  double constantWidth() const override { return width; }
  bool hasVertexWidths() const override { return !startWidth.empty(); }
  bool hasLinetypeGeneration() const override { return false; }
  double elevation() const override { return elev; }
  SegmentType segmentType(int32_t i) const override {
    const int32_t n = vertexCount();
    if (i >= n) return kEmpty;
    if (!closed && i == n - 1) return kPoint;
    if (v[size_t(i)] == v[size_t((i + 1) % n)]) return kCoincident;
    return bulgeAt(i) != 0.0 ? kArc : kLine;
  }
  void lineSegment3dAt(int32_t, KvGeLineSeg3d&) const override {}
  void lineSegment2dAt(int32_t i, KvGeLineSeg2d& s) const override {
    s.set(v[size_t(i)], v[size_t((i + 1) % v.size())]);
  }
  void arcSegment3dAt(int32_t i, KvGeCircArc3d& arc) const override {
    const KvGePoint2d a = v[size_t(i)], b = v[size_t((i + 1) % v.size())];
    const double theta = 4.0 * std::atan(std::fabs(bulgeAt(i)));
    const KvGeVector2d chord = b - a;
    const double d = chord.length();
    const double r = d / (2.0 * std::sin(theta / 2.0));
    const KvGeVector2d left(-chord.y / d, chord.x / d);
    const double side = bulgeAt(i) > 0 ? 1.0 : -1.0;
    const KvGePoint2d mid(0.5 * (a.x + b.x), 0.5 * (a.y + b.y));
    const KvGePoint2d c = mid + left * (side * r * std::cos(theta / 2.0));
    const KvGePoint2d s = bulgeAt(i) > 0 ? a : b;
    arc.set(KvGePoint3d(c.x, c.y, elev), KvGeVector3d(0, 0, 1),
            KvGeVector3d(s.x - c.x, s.y - c.y, 0), r, 0.0, theta);
  }
  void arcSegment2dAt(int32_t i, KvGeCircArc2d& arc) const override {
    arc.setFromBulge(v[size_t(i)], v[size_t((i + 1) % v.size())], bulgeAt(i));
  }
  void point2dAt(int32_t i, KvGePoint2d& p) const override { p = v[size_t(i)]; }
  double bulgeAt(int32_t i) const override { return bulge.empty() ? 0.0 : bulge[size_t(i)]; }
  void widthsAt(int32_t i, double& s, double& e) const override {
    s = startWidth.empty() ? width : startWidth[size_t(i)];
    e = endWidth.empty() ? width : endWidth[size_t(i)];
  }
};

TEST_F(SimplifierTest, LShapeGetsMitredCorners) {
  Polyline p;
  p.v = {{0, 0}, {10, 0}, {10, 10}};
  p.width = 1.0;
  s.decompose = false;
  s.plineProc(p, nullptr, 0, 0);
  const auto quads = s.of("shell");
  ASSERT_EQ(quads.size(), 2u);
  const double m = 0.5;  // the bisector times 0.5 / cos 45° has components of 0.5
  EXPECT_NEAR(quads[0].points[2].x, 10 - m, 1e-12);
  EXPECT_NEAR(quads[0].points[2].y, m, 1e-12);
  EXPECT_NEAR(quads[0].points[3].x, 10 + m, 1e-12);
  EXPECT_NEAR(quads[0].points[3].y, -m, 1e-12);
  EXPECT_NEAR(quads[1].points[0].x, 10 + m, 1e-12);
  EXPECT_NEAR(quads[1].points[1].x, 10 - m, 1e-12);
  EXPECT_EQ(quads[0].faces, (std::vector<int32_t>{4, 0, 1, 2, 3}));
}

// A wide line meeting a wide arc ends on the arc's radial line through the joint, when that line
// crosses the line's edges near the joint; otherwise it keeps its square end.
TEST_F(SimplifierTest, LinesMeetArcsOnTheRadialLine) {
  // A bulge of 0.5 over a chord of 10 is an arc of radius 6.25 whose centre lies 3.75 from the
  // chord: the radial line at the joint (10, 0) runs along (3.75, ∓5).
  const double nearlyFlat = -std::tan(std::atan(0.1) / 2);  // centre (15, 0.5): radial along x
  struct Case {
    const char* name;
    std::vector<KvGePoint2d> v;
    std::vector<double> bulge;
    KvGePoint2d right, left;  // expected corners of the line's quadrilateral at the joint
    bool lineFirst;
    bool closed = false;  // the first line's start meets the last segment, an arc
  } cases[] = {
      {"line then arc",
       {{0, 0}, {10, 0}, {10, 10}},
       {0, 0.5, 0},
       {10 + 0.5 * 3.75 / 5, -0.5},
       {10 - 0.5 * 3.75 / 5, 0.5},
       true},
      {"arc then line",
       {{10, -10}, {10, 0}, {20, 0}},
       {0.5, 0, 0},
       {10 - 0.5 * 3.75 / 5, -0.5},
       {10 + 0.5 * 3.75 / 5, 0.5},
       false},
      {"radial line too far off",
       {{0, 0}, {10, 0}, {10, 1}},
       {0, nearlyFlat, 0},
       {10, -0.5},
       {10, 0.5},
       true},
  };
  deviations(0.0);
  for (const Case& c : cases) {
    Polyline p;
    p.v = c.v;
    p.bulge = c.bulge;
    p.width = 1.0;
    p.closed = c.closed;
    s.out.clear();
    s.decompose = false;
    s.plineProc(p, nullptr, 0, 0);
    const auto quads = s.of("shell");
    ASSERT_EQ(quads.size(), c.closed ? 2u : 1u) << c.name;
    ASSERT_FALSE(s.of("face").empty()) << c.name;  // the arc's own pieces
    const std::vector<KvGePoint3d>& q = quads[0].points;
    ASSERT_EQ(q.size(), 4u) << c.name;
    const KvGePoint3d& right = c.lineFirst ? q[3] : q[0];
    const KvGePoint3d& left = c.lineFirst ? q[2] : q[1];
    EXPECT_NEAR(right.x, c.right.x, 1e-12) << c.name;
    EXPECT_NEAR(right.y, c.right.y, 1e-12) << c.name;
    EXPECT_NEAR(left.x, c.left.x, 1e-12) << c.name;
    EXPECT_NEAR(left.y, c.left.y, 1e-12) << c.name;
    if (c.closed) continue;  // its far end is mitred with the next line
    // The far end of the line keeps its square corners.
    const KvGePoint3d& far = c.lineFirst ? q[0] : q[3];
    EXPECT_NEAR(far.y, -0.5, 1e-12) << c.name;
    EXPECT_NEAR(far.x, c.lineFirst ? 0.0 : 20.0, 1e-12) << c.name;
  }
}

TEST_F(SimplifierTest, HairpinKeepsSquareEnds) {
  Polyline p;
  const double a = 0.5;  // below 0.50536052 rad between the legs
  p.v = {{0, 0}, {10, 0}, {10 - 10 * std::cos(a), 10 * std::sin(a)}};
  p.width = 1.0;
  s.decompose = false;
  s.plineProc(p, nullptr, 0, 0);
  const auto quads = s.of("shell");
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_NEAR(quads[0].points[2].x, 10.0, 1e-12);
  EXPECT_NEAR(quads[0].points[2].y, 0.5, 1e-12);
  EXPECT_NEAR(quads[0].points[3].y, -0.5, 1e-12);
}

TEST_F(SimplifierTest, WidthChangingSignGivesABowTie) {
  Polyline p;
  p.v = {{0, 0}, {4, 0}};
  p.startWidth = {1.0, 0.0};
  p.endWidth = {-1.0, 0.0};
  s.decompose = false;
  s.plineProc(p, nullptr, 0, 0);
  const auto shells = s.of("shell");
  ASSERT_EQ(shells.size(), 1u);
  EXPECT_EQ(shells[0].faces, (std::vector<int32_t>{3, 0, 4, 1, 3, 4, 2, 3}));
  EXPECT_NEAR(shells[0].points[4].x, 2.0, 1e-12);
  EXPECT_NEAR(shells[0].points[4].y, 0.0, 1e-12);
}

// With thickness a wide segment becomes a box, and one whose width changes sign an extruded
// bow-tie: the flat vertices, then the same moved by the extrusion, with their fixed face lists.
TEST_F(SimplifierTest, ThickWideSegmentsBecomeBoxesAndExtrudedBowTies) {
  const struct {
    const char* name;
    double startWidth, endWidth;
    std::vector<int32_t> faces;
  } cases[] = {
      {"box", 1.0, 1.0, {4, 0, 1, 2, 3, 4, 0, 1, 5, 4, 4, 4, 5, 6, 7,
                         4, 2, 3, 7, 6, 4, 0, 3, 7, 4, 4, 1, 2, 6, 5}},
      {"extruded bow-tie", 1.0, -1.0,
       {3, 0, 4, 1, 3, 4, 2, 3, 4, 0, 1, 6, 5, 4, 1, 4, 9, 6, 4, 4, 0, 5, 9, 3, 5, 6, 9,
        4, 4, 3, 8, 9, 4, 3, 2, 7, 8, 4, 2, 4, 9, 7, 3, 9, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.out.clear();
    Polyline p;
    p.v = {{0, 0}, {4, 0}};
    p.startWidth = {c.startWidth, 0.0};
    p.endWidth = {c.endWidth, 0.0};
    p.thick = 2.0;
    s.decompose = false;
    s.plineProc(p, nullptr, 0, 0);
    const auto shells = s.of("shell");
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(shells[0].faces, c.faces);
    const size_t half = shells[0].points.size() / 2;
    ASSERT_EQ(half, c.faces.size() == 30 ? 4u : 5u);
    EXPECT_TRUE(shells[0].points[0].isEqualTo(KvGePoint3d(0, -0.5, 0), KvGeTolerance{1e-12, 1e-12}));
    for (size_t k = 0; k < half; ++k)
      EXPECT_TRUE(shells[0].points[half + k].isEqualTo(shells[0].points[k] + KvGeVector3d(0, 0, 2),
                                                       KvGeTolerance{1e-12, 1e-12}))
          << k;
  }
}

// A closed wide polyline whose last segment is an arc starts its first line on the arc's radial
// line through their shared point.
TEST_F(SimplifierTest, AClosedPolylineEndingInAnArcStartsOnTheArcsRadialLine) {
  Polyline p;
  // The last segment: the quarter circle about (-1, 1) from (-2, 0) to (0, 0).
  p.v = {{0, 0}, {4, 0}, {4, -3}, {-2, 0}};
  p.bulge = {0.0, 0.0, 0.0, std::tan(kPi / 8)};
  p.width = 1.0;
  p.closed = true;
  s.decompose = false;
  deviations(0.0);
  s.plineProc(p, nullptr, 0, 0);
  const auto quads = s.of("shell");
  ASSERT_GE(quads.size(), 1u);
  ASSERT_EQ(quads[0].points.size(), 4u);
  const KvGeTolerance tol{1e-12, 1e-12};
  EXPECT_TRUE(quads[0].points[0].isEqualTo(KvGePoint3d(0.5, -0.5, 0), tol));
  EXPECT_TRUE(quads[0].points[1].isEqualTo(KvGePoint3d(-0.5, 0.5, 0), tol));
}

// Segments of their own widths meet where their edges cross, unless that lies two widths or more
// from the joint; the next segment then starts at the same corners.
TEST_F(SimplifierTest, SegmentsOfTheirOwnWidthsMeetWhereTheirEdgesCross) {
  const struct {
    const char* name;
    KvGePoint2d turn;
    double secondWidth;
    KvGePoint3d left, right;  // the first quadrilateral's end corners
  } cases[] = {
      {"square corner", {4, 4}, 2.0, {3, 0.5, 0}, {5, -0.5, 0}},
      {"too sharp to reach", {0, 0.5}, 1.0, {4, 0.5, 0}, {4, -0.5, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.out.clear();
    Polyline p;
    p.v = {{0, 0}, {4, 0}, c.turn};
    p.startWidth = {1.0, c.secondWidth, 0.0};
    p.endWidth = {1.0, c.secondWidth, 0.0};
    s.decompose = false;
    s.plineProc(p, nullptr, 0, 0);
    const auto quads = s.of("shell");
    ASSERT_EQ(quads.size(), 2u);
    const KvGeTolerance tol{1e-12, 1e-12};
    EXPECT_TRUE(quads[0].points[2].isEqualTo(c.left, tol));
    EXPECT_TRUE(quads[0].points[3].isEqualTo(c.right, tol));
    const bool joined = c.left.x != 4.0;
    EXPECT_EQ(quads[1].points[0].isEqualTo(c.right, tol), joined);
    EXPECT_EQ(quads[1].points[1].isEqualTo(c.left, tol), joined);
  }
}

// A closed wide polyline joins its last segment to its first: the first quadrilateral starts
// at the mitre corners of that joint, where an open one starts square.
TEST_F(SimplifierTest, AClosedWidePolylineStartsAtTheMitreOfItsLastJoint) {
  Polyline p;
  p.v = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  p.width = 1.0;
  s.decompose = false;
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed);
    s.out.clear();
    p.closed = closed;
    s.plineProc(p, nullptr, 0, 0);
    const auto quads = s.of("shell");
    ASSERT_EQ(quads.size(), closed ? 4u : 3u);
    const KvGePoint3d right = closed ? KvGePoint3d(-0.5, -0.5, 0) : KvGePoint3d(0, -0.5, 0);
    const KvGePoint3d left = closed ? KvGePoint3d(0.5, 0.5, 0) : KvGePoint3d(0, 0.5, 0);
    EXPECT_TRUE(quads[0].points[0].isEqualTo(right, KvGeTolerance{1e-12, 1e-12}));
    EXPECT_TRUE(quads[0].points[1].isEqualTo(left, KvGeTolerance{1e-12, 1e-12}));
  }
}

// A wide arc from width 0 to a width above its diameter: the width is cut to the diameter, so
// the inner edge ends at the centre, and both edges start at the arc's start point.
TEST_F(SimplifierTest, AWideArcIsNoWiderThanItsDiameter) {
  Polyline p;
  p.v = {{0, 0}, {2, 0}};
  p.bulge = {1.0, 0.0};
  p.startWidth = {0.0, 0.0};
  p.endWidth = {4.0, 0.0};
  deviations(0.0);
  context.traits_.data.fillType = 1;
  s.plineProc(p, nullptr, 0, 0);
  const auto faces = s.of("face");
  ASSERT_GE(faces.size(), 2u);
  ASSERT_EQ(faces.front().points.size(), 4u);
  EXPECT_TRUE(faces.front().points[0].isEqualTo(KvGePoint3d(0, 0, 0), KvGeTolerance{1e-12, 1e-12}));
  EXPECT_TRUE(faces.front().points[3].isEqualTo(KvGePoint3d(0, 0, 0), KvGeTolerance{1e-12, 1e-12}));
  ASSERT_EQ(faces.back().points.size(), 4u);
  EXPECT_TRUE(faces.back().points[2].isEqualTo(KvGePoint3d(1, 0, 0), KvGeTolerance{1e-9, 1e-9}));
  EXPECT_TRUE(faces.back().points[1].isEqualTo(KvGePoint3d(3, 0, 0), KvGeTolerance{1e-9, 1e-9}));
}

// The segments drawn run from the first segment up to, not including, the end segment.
TEST_F(SimplifierTest, OnlyTheSegmentsAskedForAreDrawn) {
  Polyline p;
  p.v = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
  s.plineProc(p, nullptr, 1, 3);
  const auto lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].points.size(), 3u);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(lines[0].points[k].x, double(k + 1));
}

// An abort stops a polyline at the next flush: with per-segment markers after the first
// segment, without them only at the end; the traits the drawing changed are set back either way.
TEST_F(SimplifierTest, AnAbortStopsAPolylineAtTheNextFlush) {
  struct Aborting : Context {
    bool regenAborted() const override { return true; }
  } aborting;
  aborting.traits_.data.fillType = 1;
  s.attachDrawContext(&aborting);
  Polyline p;
  p.v = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  for (const bool markers : {true, false}) {
    SCOPED_TRACE(markers);
    s.out.clear();
    aborting.flags = markers ? 0x40 : 0;
    s.plineProc(p, nullptr, 0, 0);
    const auto lines = s.of("polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points.size(), markers ? 2u : 4u);
    EXPECT_EQ(aborting.traits_.data.fillType, 1);
  }
}

// The flush that makes way for a thin arc handed on as an arc does not ask about an abort: the
// arc still goes out, and so does the line after it, which only the closing flush sends.
TEST_F(SimplifierTest, AThinArcHandedOnAsAnArcGoesOutDespiteAnAbort) {
  struct Aborting : Context {
    bool regenAborted() const override { return true; }
  } aborting;
  aborting.flags = 0x200;
  s.attachDrawContext(&aborting);
  deviations(0.0);
  Polyline p;
  p.v = {{0, 0}, {1, 0}, {3, 0}, {4, 0}};
  p.bulge = {0.0, 1.0, 0.0};
  s.plineProc(p, nullptr, 0, 0);
  const auto lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].points.size(), 2u);
  EXPECT_GT(lines[1].points.size(), 2u);
  EXPECT_NEAR((lines[1].points.front() - KvGePoint3d(1, 0, 0)).length(), 0.0, 1e-12);
  EXPECT_NEAR((lines[1].points.back() - KvGePoint3d(3, 0, 0)).length(), 0.0, 1e-12);
  EXPECT_EQ(lines[2].points.size(), 2u);
}

// Outside marker mode a thin line and the thin arc after it make one running polyline, the
// shared point once.
TEST_F(SimplifierTest, AThinArcContinuesTheRunWithoutRepeatingItsStart) {
  deviations(0.0);
  Polyline p;
  p.v = {{0, 0}, {1, 0}, {3, 0}};
  p.bulge = {0.0, 1.0, 0.0};
  s.plineProc(p, nullptr, 0, 0);
  const auto lines = s.of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<KvGePoint3d>& points = lines[0].points;
  ASSERT_GT(points.size(), 3u);
  EXPECT_TRUE(points[0].isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(points[1].isEqualTo(KvGePoint3d(1, 0, 0)));
  EXPECT_TRUE(points.back().isEqualTo(KvGePoint3d(3, 0, 0)));
  for (size_t k = 1; k < points.size(); ++k) EXPECT_FALSE(points[k].isEqualTo(points[k - 1])) << k;
}

// A wide arc's outline: half the width along each sample's radius, interpolated by sample index,
// the outer edge forward and the inner edge back.
TEST_F(SimplifierTest, ArcSamplesOffsetToTheOutlineOfTheWideArc) {
  const struct {
    const char* name;
    std::vector<KvGePoint3d> samples;
    double startWidth, endWidth, radius;
    std::vector<KvGePoint3d> outline;
  } cases[] = {
      {"widening quarter circle",
       {{1, 0, 0}, {0.6, 0.8, 0}, {0, 1, 0}},
       0.0, 2.0, 1.0,
       {{1, 0, 0}, {0.9, 1.2, 0}, {0, 2, 0}, {0, 0, 0}, {0.3, 0.4, 0}, {1, 0, 0}}},
      {"constant width, radius 2",
       {{2, 0, 0}, {0, 2, 0}},
       1.0, 1.0, 2.0,
       {{2.5, 0, 0}, {0, 2.5, 0}, {0, 1.5, 0}, {1.5, 0, 0}}},
      {"a lone sample takes the start width",
       {{2, 0, 0}},
       2.0, 4.0, 2.0,
       {{3, 0, 0}, {1, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<KvGePoint3d> points;
    for (const KvGePoint3d& p : c.samples) points.append(p);
    const ArcWidthEval eval(c.startWidth, c.endWidth, c.radius, points, KvGePoint3d(0, 0, 0));
    EXPECT_EQ(errorRaisedBy([&] { eval.offsetAt(points.length()); }), eInvalidIndex);
    EXPECT_EQ(errorRaisedBy([&] { eval.offsetAt(-1); }), eInvalidIndex);
    kvgiOffsetArcPoints(points, c.startWidth, c.endWidth, c.radius, KvGePoint3d(0, 0, 0));
    ASSERT_EQ(points.length(), int32_t(c.outline.size()));
    for (int32_t k = 0; k < points.length(); ++k)
      EXPECT_TRUE(points[k].isEqualTo(c.outline[size_t(k)], KvGeTolerance{1e-12, 1e-12})) << k;
  }
}

// In marker mode (flag 0x40) every segment gets its own selection marker, flushed with flag
// 0x80, and goes out on its own; outside it only a coincident segment sets one, never flushed.
TEST_F(SimplifierTest, SegmentMarkersFollowTheDrawContextFlags) {
  const std::vector<KvGePoint2d> straight = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  const std::vector<KvGePoint2d> coincidentFirst = {{0, 0}, {0, 0}, {1, 0}};
  const struct {
    const char* name;
    const std::vector<KvGePoint2d>* vertices;
    uint32_t flags;
    std::vector<intptr_t> markers;
    int flushes;
    size_t polylines;
  } cases[] = {
      {"thin run", &straight, 0, {}, 0, 1},
      {"marker mode", &straight, 0x40, {1, 2, 3}, 0, 3},
      {"marker mode, flushed", &straight, 0xC0, {1, 2, 3}, 3, 3},
      {"flush bit alone", &straight, 0x80, {}, 0, 1},
      {"coincident start", &coincidentFirst, 0x80, {1}, 0, 1},
      {"coincident start in marker mode", &coincidentFirst, 0xC0, {1, 2}, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context marking;
    marking.flags = c.flags;
    s.attachDrawContext(&marking);
    s.out.clear();
    Polyline p;
    p.v = *c.vertices;
    s.plineProc(p, nullptr, 0, 0);
    EXPECT_EQ(marking.traits_.markers, c.markers);
    EXPECT_EQ(marking.flushes, c.flushes);
    EXPECT_EQ(s.of("polyline").size(), c.polylines);
    s.attachDrawContext(&context);
  }
}

TEST_F(SimplifierTest, ThinPolylinesAndThickness) {
  Polyline p;
  p.v = {{0, 0}, {3, 0}};
  s.plineProc(p, nullptr, 0, 0);
  ASSERT_EQ(s.of("polyline").size(), 1u);
  EXPECT_EQ(s.of("polyline")[0].points.size(), 2u);
  s.out.clear();
  p.thick = 2.0;
  s.decompose = false;
  s.plineProc(p, nullptr, 0, 0);
  const auto meshes = s.of("mesh");
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].rows, 2);
  EXPECT_EQ(meshes[0].columns, 2);
  s.out.clear();
  p.v = {{5, 6}};
  p.thick = 0.0;
  p.elev = 7.0;
  s.plineProc(p, nullptr, 0, 0);
  ASSERT_EQ(s.of("polyline").size(), 1u);
  EXPECT_EQ(s.of("polyline")[0].points[0].z, 7.0);
}

// A transform moves the points and turns the thickness with them.
TEST_F(SimplifierTest, ATransformedThickPolylineTurnsItsExtrusion) {
  Polyline p;
  p.v = {{0, 0}, {3, 0}};
  p.thick = 2.0;
  p.elev = 1.0;
  s.decompose = false;
  const KvGeMatrix3d transform =
      KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3)) *
      KvGeMatrix3d::rotationMatrix(kPi / 2, KvGeVector3d(1, 0, 0), KvGePoint3d(0, 0, 0));
  s.plineProc(p, &transform, 0, 0);
  const auto meshes = s.of("mesh");
  ASSERT_EQ(meshes.size(), 1u);
  const KvGePoint3d expected[4] = {{1, 1, 3}, {1, -1, 3}, {4, 1, 3}, {4, -1, 3}};
  ASSERT_EQ(meshes[0].points.size(), 4u);
  for (const KvGePoint3d& e : expected) {
    const bool found = std::any_of(meshes[0].points.begin(), meshes[0].points.end(),
                                   [&](const KvGePoint3d& q) {
                                     return q.isEqualTo(e, KvGeTolerance{1e-12, 1e-12});
                                   });
    EXPECT_TRUE(found) << e.x << " " << e.y << " " << e.z;
  }
}

// Under a filling traits set, thin segments are drawn unfilled and wide ones filled; the fill
// comes back when the polyline is done.
TEST_F(SimplifierTest, ThinSegmentsAreDrawnUnfilledAndWideOnesFilled) {
  struct FillRecorder : Recorder {
    explicit FillRecorder(const Context& c) : context(c) {}
    void polylineOut(int32_t count, const KvGePoint3d* points) override {
      fills.push_back("polyline " + std::to_string(context.traits_.data.fillType));
      Recorder::polylineOut(count, points);
    }
    void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                   const int32_t* faceList, const KvGiEdgeData* e, const KvGiFaceData* f,
                   const KvGiVertexData* d) override {
      fills.push_back("shell " + std::to_string(context.traits_.data.fillType));
      Recorder::shellProc(vertexCount, vertices, faceListSize, faceList, e, f, d);
    }
    const Context& context;
    std::vector<std::string> fills;
  } r(context);
  r.attachDrawContext(&context);
  r.decompose = false;
  context.traits_.data.fillType = 1;
  Polyline p;
  p.v = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  p.startWidth = {0.0, 0.5, 0.0, 0.0};
  p.endWidth = {0.0, 0.5, 0.0, 0.0};
  r.plineProc(p, nullptr, 0, 0);
  EXPECT_EQ(r.fills, (std::vector<std::string>{"polyline 2", "shell 1", "polyline 2"}));
  EXPECT_EQ(context.traits_.data.fillType, 1);
}

TEST_F(SimplifierTest, WithoutAContextNoMarkersAreSet) {
  Recorder bare;  // never attached
  KvArray<double> d;
  d.resize(5, 0.0);
  bare.setDeviationValues(d);
  Polyline p;
  p.v = {{0, 0}, {3, 0}, {3, 3}};
  EXPECT_NO_THROW(bare.plineProc(p, nullptr, 0, 0));
  // Without a context each segment still goes out on its own, as it does with markers.
  EXPECT_EQ(bare.of("polyline").size(), 2u);
}

// Shaded (render mode 3 and up) with markers, a thick polyline goes out as strips of faces, one
// marker per face: thin runs join one strip, a wide segment breaks it, a coincident vertex adds
// no face.
TEST_F(SimplifierTest, ThickPolylinesWithMarkersBecomeStripsOfFaces) {
  context.flags = 0x40;
  s.setRenderMode(3);
  s.decompose = false;
  deviations(0.0);
  Polyline p;
  p.thick = 2.0;
  p.v = {{0, 0}, {3, 0}, {3, 3}, {6, 3}};
  s.plineProc(p, nullptr, 0, 0);
  auto meshes = s.of("mesh");
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].rows, 4);
  EXPECT_EQ(meshes[0].columns, 2);
  EXPECT_EQ(meshes[0].markers, (std::vector<intptr_t>{1, 2, 3}));
  EXPECT_DOUBLE_EQ(meshes[0].points[1].z - meshes[0].points[0].z, 2.0);
  EXPECT_TRUE(s.of("polyline").empty());

  s.out.clear();
  p.startWidth = {0, 1, 0, 0};
  p.endWidth = {0, 1, 0, 0};
  s.plineProc(p, nullptr, 0, 0);
  meshes = s.of("mesh");
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_EQ(meshes[0].markers, (std::vector<intptr_t>{1}));
  EXPECT_EQ(meshes[1].markers, (std::vector<intptr_t>{3}));
  EXPECT_EQ(s.of("shell").size(), 1u);  // the wide segment's box

  s.out.clear();
  p.startWidth.clear();
  p.endWidth.clear();
  p.v = {{0, 0}, {3, 0}, {3, 0}, {6, 0}};
  s.plineProc(p, nullptr, 0, 0);
  meshes = s.of("mesh");
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].rows, 3);
  EXPECT_EQ(meshes[0].markers, (std::vector<intptr_t>{1, 3}));

  // Drawn as wires each segment goes out on its own as a polyline with thickness.
  s.out.clear();
  s.setRenderMode(0);
  s.plineProc(p, nullptr, 0, 0);
  meshes = s.of("mesh");
  ASSERT_EQ(meshes.size(), 2u);
  for (const Out& m : meshes) {
    EXPECT_EQ(m.rows, 2);
    EXPECT_TRUE(m.markers.empty());
  }
}

// A wide arc of even width is offered to the hook with its width in output units: scaled by a
// uniform transform, or by a projection that keeps it a circle in its own plane; not offered
// under a shear.
TEST(KvGiTintedColor, LightensTowardWhiteByThePatternScale) {
  KvCmEntityColor byIndex;
  byIndex.assignColorIndex(5);
  KvCmEntityColor red;
  red.assignRgb(255, 0, 0);
  const struct {
    KvCmEntityColor color;
    double t;
    uint8_t r, g, b;
  } cases[] = {{byIndex, 0.1, 230, 230, 230}, {red, 0.5, 255, 128, 128}};
  for (const auto& c : cases) {
    const KvCmEntityColor out = kvgiTintedColor(c.color, c.t);
    EXPECT_EQ(out.colorMethod(), KvCmEntityColor::kByColor);
    EXPECT_EQ(out.red(), c.r);
    EXPECT_EQ(out.green(), c.g);
    EXPECT_EQ(out.blue(), c.b);
  }
}

// A shell carrying a hatch fill is drawn by its fill alone: where the shell decision answers no
// fill (wireframe) nothing is drawn, not even its wires. A contour-filled shell gives its faces in
// the secondary colour, then its wires in the primary one.
TEST_F(SimplifierTest, HatchFilledShellsOutsideAFillAndContourFilledShells) {
  const KvGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t faces[4] = {3, 0, 1, 2};
  const KvSmartPtr<KvGiHatchPattern> hatch = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  context.traits_.data.fill = hatch.get();
  s.setRenderMode(1);
  s.shellProc(3, v, 4, faces, nullptr, nullptr, nullptr);
  EXPECT_TRUE(s.of("polyline").empty());
  EXPECT_TRUE(s.of("face").empty());
  context.traits_.data.fill = nullptr;
  s.shellProc(3, v, 4, faces, nullptr, nullptr, nullptr);
  EXPECT_FALSE(s.of("polyline").empty()) << "the same shell without the fill has wires";

  s.out.clear();
  s.setRenderMode(0);
  const KvCmEntityColor primary(0xC3000001);
  const KvCmEntityColor secondary = context.traits_.getSecondaryTrueColor();
  ASSERT_NE(primary, secondary);
  context.traits_.data.trueColor = primary;
  context.traits_.data.fillType = 1;
  context.traits_.data.drawFlags = 0x8000;
  s.shellProc(3, v, 4, faces, nullptr, nullptr, nullptr);
  const auto filled = s.of("face");
  const auto wires = s.of("polyline");
  ASSERT_FALSE(filled.empty());
  ASSERT_FALSE(wires.empty());
  for (const Out& f : filled) EXPECT_EQ(f.color, secondary);
  for (const Out& w : wires) EXPECT_EQ(w.color, primary);
  EXPECT_EQ(s.out[1].kind, "face");
  EXPECT_EQ(s.out.back().kind, "polyline");
  EXPECT_EQ(context.traits_.data.trueColor, primary);
  context.traits_.data.drawFlags = 0;
}

// With a limit of four, a pentagon is triangulated and each triangle names the edges of the
// pentagon it runs along; its inner diagonals carry -1.
TEST_F(SimplifierTest, TrianglesOfALimitedFaceNameTheFaceEdgesTheyRunAlong) {
  struct Edges : Recorder {
    void polygonOutByIndex(const int32_t* face, const int32_t* edges,
                           const KvGeVector3d* normal) override {
      triangles.push_back({face[1], face[2], face[3]});
      numbers.push_back({edges[0], edges[1], edges[2]});
      (void)normal;
    }
    std::vector<std::array<int32_t, 3>> triangles, numbers;
  } e;
  e.attachDrawContext(&context);
  const KvGePoint3d v[5] = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}};
  const int32_t faces[6] = {5, 0, 1, 2, 3, 4};
  e.setVertexList(5, v, nullptr);
  e.shellFacesOutLimited(6, faces, nullptr, 4);
  ASSERT_EQ(e.triangles.size(), 3u);
  int32_t inner = 0;
  for (size_t t = 0; t < 3; ++t) {
    for (int k = 0; k < 3; ++k) {
      const int32_t a = e.triangles[t][size_t(k)], b = e.triangles[t][size_t((k + 1) % 3)];
      const bool outer = (b - a + 5) % 5 == 1 || (a - b + 5) % 5 == 1;
      const int32_t number = e.numbers[t][size_t(k)];
      if (!outer) {
        EXPECT_EQ(number, -1) << t << " " << k;
        ++inner;
      } else {
        // Edge j runs from vertex j to vertex j + 1 of the pentagon.
        const int32_t j = (b - a + 5) % 5 == 1 ? a : b;
        EXPECT_EQ(number, j) << t << " " << k;
      }
    }
  }
  EXPECT_EQ(inner, 4) << "two diagonals, each seen from both sides";
  // Within the limit the face goes out whole, with its own edge numbers.
  e.triangles.clear();
  e.numbers.clear();
  e.shellFacesOutLimited(6, faces, nullptr, 5);
  EXPECT_EQ(e.triangles.size(), 1u);
}

// A pattern that cannot be stroked fills the faces solid, tinted by the pattern's scale result,
// and then sets every trait it changed back, the tint too when the pattern has no colour.
TEST_F(SimplifierTest, AnUnstrokedPatternFillsSolidInItsTintAndSetsTheTraitsBack) {
  struct Unstroked : Recorder {
    bool generateShellFill(const KvSmartPtr<KvGiHatchPattern>&, double& scaleResult,
                           const KvGePoint3d*, int32_t, const int32_t*, const KvGiFaceData*,
                           KvGiMapperItemEntry*) override {
      scaleResult = 0.5;
      return false;
    }
  } u;
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  u.attachDrawContext(&context);
  const KvGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t faces[4] = {3, 0, 1, 2};
  const KvSmartPtr<KvGiHatchPattern> hatch = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  KvCmEntityColor red;
  red.assignRgb(255, 0, 0);
  context.traits_.data.trueColor = red;
  context.traits_.data.fillType = 2;
  context.traits_.data.fill = hatch.get();
  u.setVertexList(3, v, nullptr);
  u.shellFillOut(v, 4, faces, nullptr, nullptr);
  const auto filled = u.of("face");
  ASSERT_FALSE(filled.empty());
  for (const Out& f : filled) EXPECT_EQ(f.color, kvgiTintedColor(red, 0.5));
  EXPECT_EQ(context.traits_.data.trueColor, red);
  EXPECT_EQ(context.traits_.data.fillType, 2);
  EXPECT_EQ(context.traits_.data.drawFlags, 0u);
  context.traits_.data.fill = nullptr;
}

// A convex quadrilateral is split along P0-P2; a concave one whose P1 and P3 lie on one side of
// that diagonal goes to the triangulator, which never uses the diagonal outside the face.
TEST_F(SimplifierTest, QuadrilateralsSplitAlongTheirFirstDiagonalOnlyWhenItIsInside) {
  const struct {
    const char* name;
    KvGePoint3d v[4];
    bool alongFirstDiagonal;
  } cases[] = {
      {"convex", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, true},
      {"concave at P3", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1.5, 0.5, 0}}, false},
  };
  const int32_t faces[5] = {4, 0, 1, 2, 3};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.out.clear();
    s.setVertexList(4, c.v, nullptr);
    s.faceLoopsOut(5, faces, nullptr);
    const auto tris = s.of("face");
    ASSERT_EQ(tris.size(), 2u);
    int32_t withBoth = 0;
    for (const Out& t : tris) {
      bool has0 = false, has2 = false;
      for (const KvGePoint3d& p : t.points) {
        has0 = has0 || p.isEqualTo(c.v[0]);
        has2 = has2 || p.isEqualTo(c.v[2]);
      }
      if (has0 && has2) ++withBoth;
    }
    EXPECT_EQ(withBoth, c.alongFirstDiagonal ? 2 : 0);
    if (c.alongFirstDiagonal) {
      EXPECT_TRUE(tris[0].points[1].isEqualTo(c.v[1]));
      EXPECT_TRUE(tris[1].points[2].isEqualTo(c.v[3]));
    }
  }
}

// A boundary of 2-D curves is hatched only under a hatch fill; an arc is sampled into the
// boundary, and so is a full circle, whose interval here runs from 0 to 2 pi. Without a view a
// shell's faces are not hatched: the scale result is 1.0 and the answer false.
TEST_F(SimplifierTest, BoundaryHatchesSampleTheirCurvesAndShellsNeedAView) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const KvSmartPtr<KvGiHatchPattern> hatch = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  KvHatchPatternLine line;
  line.offset = KvGeVector2d(0, 0.25);
  hatch->patternLines.pushBack(line);
  hatch->deviation = 0.01;
  KvGeCircArc2d half(KvGePoint2d(0, 0), 1.0, 0.0, kPi);
  KvGeLineSeg2d diameter(KvGePoint2d(-1, 0), KvGePoint2d(1, 0));
  KvGeCircArc2d circle(KvGePoint2d(5, 0), 1.0);
  KvArray<KvGeCurve2d*> halfDisc, disc;
  halfDisc.pushBack(&half);
  halfDisc.pushBack(&diameter);
  disc.pushBack(&circle);

  const KvSmartPtr<KvGiFill> solid = KvRxObjectImpl<KvGiFill>::createObject();
  context.traits_.data.fill = solid.get();
  s.edgeProc(halfDisc, nullptr);
  EXPECT_TRUE(s.of("polyline").empty()) << "a fill that is no hatch draws nothing";

  context.traits_.data.fill = hatch.get();
  s.edgeProc(halfDisc, nullptr);
  const auto dashes = s.of("polyline");
  ASSERT_FALSE(dashes.empty());
  for (const Out& d : dashes) {
    ASSERT_EQ(d.points.size(), 2u);
    EXPECT_LE(std::fabs(d.points[0].x), 1.0 + 1e-9);
    EXPECT_GE(d.points[0].y, -1e-9);
    EXPECT_NEAR(d.points[0].y, d.points[1].y, 1e-12);
  }
  s.out.clear();
  s.edgeProc(disc, nullptr);
  const auto inCircle = s.of("polyline");
  ASSERT_FALSE(inCircle.empty());
  for (const Out& d : inCircle)
    for (const KvGePoint3d& p : d.points)
      EXPECT_LE((p - KvGePoint3d(5, 0, 0)).length(), 1.0 + 1e-9);

  const KvGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t faces[4] = {3, 0, 1, 2};
  double scale = 7.0;
  EXPECT_FALSE(s.generateShellFill(hatch, scale, v, 4, faces, nullptr));
  EXPECT_EQ(scale, 1.0);
  context.traits_.data.fill = nullptr;
}

// The lines lie the pattern scale times their offset apart, or with pattern flag 0x1 the
// context's scale factor times it. A model transform that turns the face in its plane is taken
// back off the face's fill direction, unless flag 0x1 is set.
TEST_F(SimplifierTest, ShellHatchesTakeTheirScaleAndTurnBackTheModelRotation) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  struct Turned : Context {
    double scaleFactor() const override { return factor; }
    const KvGeMatrix3d& modelToWorldMatrix() const override { return matrix; }
    double factor = 4.0;
    KvGeMatrix3d matrix;
  } turned;
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> view = KvGsViewWrapperMinimalImpl::createNew();
  turned.view = view.get();
  Recorder r;
  r.attachDrawContext(&turned);
  const KvGePoint3d v[4] = {{0, 0, 0}, {40, 0, 0}, {40, 40, 0}, {0, 40, 0}};
  const int32_t faces[5] = {4, 0, 1, 2, 3};
  auto draw = [&](uint32_t flags, const KvGiFaceData* data) {
    const KvSmartPtr<KvGiHatchPattern> hatch = KvRxObjectImpl<KvGiHatchPattern>::createObject();
    KvHatchPatternLine line;
    line.offset = KvGeVector2d(0, 5);
    hatch->patternLines.pushBack(line);
    hatch->patternScale = 2.0;
    hatch->patternFlags = flags;
    r.out.clear();
    double scale = 1.0;
    EXPECT_TRUE(r.generateShellFill(hatch, scale, v, 5, faces, data, nullptr));
    return r.of("polyline");
  };
  // Lines through the plane's origin (the world origin here), across the square.
  EXPECT_EQ(draw(0x0, nullptr).size(), 3u) << "10 apart";
  EXPECT_EQ(draw(0x1, nullptr).size(), 1u) << "20 apart";

  // A quarter turn about z, and a face fill direction of a quarter turn.
  turned.matrix = KvGeMatrix3d::rotationMatrix(kPi / 2, KvGeVector3d(0, 0, 1),
                                               KvGePoint3d(0, 0, 0));
  const KvGePoint2d origin(0, 0);
  const KvGeVector2d direction(0, 1);
  KvGiFaceData data;
  data.fillOrigins = &origin;
  data.fillDirections = &direction;
  const auto plain = draw(0x0, nullptr);
  ASSERT_FALSE(plain.empty());
  const KvGeVector3d along = plain[0].points[1] - plain[0].points[0];
  auto sine = [&](const Out& d) {
    const KvGeVector3d t = d.points[1] - d.points[0];
    return std::fabs(t.x * along.y - t.y * along.x) / t.length() / along.length();
  };
  const auto compensated = draw(0x0, &data);
  ASSERT_FALSE(compensated.empty());
  for (const Out& d : compensated) EXPECT_NEAR(sine(d), 0.0, 1e-9) << "turned and turned back";
  const auto uncompensated = draw(0x1, &data);
  ASSERT_FALSE(uncompensated.empty());
  for (const Out& d : uncompensated) EXPECT_NEAR(sine(d), 1.0, 1e-9) << "turned by the direction";
}

// A boundary hatch's dashes are lifted by the transform given with it, and its lines are neither
// scaled nor turned: a pattern scale of 2 leaves them where they lie.
TEST_F(SimplifierTest, BoundaryHatchDashesTakeTheGivenTransformOnly) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const KvSmartPtr<KvGiHatchPattern> hatch = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  KvHatchPatternLine line;
  line.offset = KvGeVector2d(0, 1);
  line.basePoint = KvGePoint2d(0, 0.5);
  hatch->patternLines.pushBack(line);
  hatch->patternScale = 2.0;
  KvGeLineSeg2d sides[4] = {KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(4, 0)),
                            KvGeLineSeg2d(KvGePoint2d(4, 0), KvGePoint2d(4, 4)),
                            KvGeLineSeg2d(KvGePoint2d(4, 4), KvGePoint2d(0, 4)),
                            KvGeLineSeg2d(KvGePoint2d(0, 4), KvGePoint2d(0, 0))};
  KvArray<KvGeCurve2d*> square;
  for (KvGeLineSeg2d& side : sides) square.pushBack(&side);
  context.traits_.data.fill = hatch.get();
  const KvGeMatrix3d lift = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5));
  for (const KvGeMatrix3d* transform : {static_cast<const KvGeMatrix3d*>(nullptr), &lift}) {
    SCOPED_TRACE(transform ? "lifted" : "as given");
    s.out.clear();
    s.edgeProc(square, transform);
    const auto dashes = s.of("polyline");
    // Lines at y = 0.5, 1.5, 2.5 and 3.5, one unit apart as the pattern gives them.
    ASSERT_EQ(dashes.size(), 4u);
    for (const Out& d : dashes)
      for (const KvGePoint3d& p : d.points) {
        EXPECT_NEAR(p.z, transform ? 5.0 : 0.0, 1e-12);
        EXPECT_NEAR(p.y - std::floor(p.y), 0.5, 1e-9);
      }
  }
  context.traits_.data.fill = nullptr;
}

// The shell fill draws hatch patterns only: a fill of another class is refused.
TEST_F(SimplifierTest, ShellFillOfAnotherKindIsRefused) {
  KvSmartPtr<KvGiFill> plain = KvRxObjectImpl<KvGiFill>::createObject();
  context.traits_.data.fill = plain.get();
  const KvGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t faces[4] = {3, 0, 1, 2};
  s.setVertexList(3, v, nullptr);
  try {
    s.shellFillOut(v, 4, faces, nullptr, nullptr);
    FAIL() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
  EXPECT_TRUE(s.out.empty());
  context.traits_.data.fill = nullptr;
}

TEST_F(SimplifierTest, WideArcHookTakesTheWidthTheTransformGivesIt) {
  struct Hooked : Recorder {
    bool wideSegmentHooksEnabled(uint32_t) const override { return true; }
    bool wideArcOut(const KvGeEllipArc3d&, double width) override {
      widths.push_back(width);
      return true;
    }
    std::vector<double> widths;
  } hooked;
  hooked.attachDrawContext(&context);
  KvArray<double> d;
  d.resize(5, 0.0);
  hooked.setDeviationValues(d);
  Polyline p;
  p.v = {{0, 0}, {2, 0}};
  p.bulge = {1.0, 0.0};
  p.width = 0.5;
  const struct {
    const char* what;
    KvGeMatrix3d transform;
    bool offered;
    double width;
  } cases[] = {
      {"uniform", KvGeMatrix3d::scaleMatrix(KvGeScale3d(3.0)), true, 1.5},
      {"flattened", KvGeMatrix3d::scaleMatrix(KvGeScale3d(2.0, 2.0, 0.0)), true, 1.0},
      {"stretched", KvGeMatrix3d::scaleMatrix(KvGeScale3d(2.0, 1.0, 1.0)), false, 0.0},
  };
  for (const auto& c : cases) {
    hooked.widths.clear();
    hooked.out.clear();
    hooked.plineProc(p, &c.transform, 0, 0);
    if (!c.offered) {
      EXPECT_TRUE(hooked.widths.empty()) << c.what;
      EXPECT_FALSE(hooked.out.empty()) << c.what;  // drawn as a ring of quadrilaterals
      continue;
    }
    ASSERT_EQ(hooked.widths.size(), 1u) << c.what;
    EXPECT_NEAR(hooked.widths[0], c.width, 1e-12) << c.what;
  }
}

// A node may take a whole flat lightweight polyline of one width and draw it itself; it is
// asked with the polyline as given and its width, and what it takes is not drawn again. Parts of
// polylines, varying widths, thickness and transforms are never offered.
TEST_F(SimplifierTest, ConstantWidthPolylineHookIsOfferedOnlyForAWholeFlatPolyline) {
  struct Taker : Recorder {
    bool takeConstantWidthPolyline(const KvGiPolyline& polyline, double width) override {
      offered.push_back({&polyline, width});
      return takes;
    }
    bool takes = true;
    std::vector<std::pair<const KvGiPolyline*, double>> offered;
  } taker;
  taker.attachDrawContext(&context);
  KvArray<double> d;
  d.resize(5, 0.0);
  taker.setDeviationValues(d);
  taker.decompose = false;
  const KvGeMatrix3d moved = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 0));
  const struct {
    const char* what;
    bool closed;
    double width, thickness;
    bool varying;
    const KvGeMatrix3d* transform;
    uint32_t first, end;
    bool takes, offered;
  } cases[] = {
      {"open", false, 0.5, 0.0, false, nullptr, 0, 0, true, true},
      {"closed", true, 0.5, 0.0, false, nullptr, 0, 0, true, true},
      {"open, whole range given", false, 0.5, 0.0, false, nullptr, 0, 2, true, true},
      {"refused", false, 0.5, 0.0, false, nullptr, 0, 0, false, true},
      {"part", false, 0.5, 0.0, false, nullptr, 1, 2, true, false},
      {"closed but for the last", true, 0.5, 0.0, false, nullptr, 0, 2, true, false},
      {"no width", false, 0.0, 0.0, false, nullptr, 0, 0, true, false},
      {"varying widths", false, 0.0, 0.0, true, nullptr, 0, 0, true, false},
      {"thickness", false, 0.5, 2.0, false, nullptr, 0, 0, true, false},
      {"transform", false, 0.5, 0.0, false, &moved, 0, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    taker.offered.clear();
    taker.out.clear();
    taker.takes = c.takes;
    Polyline p;
    p.v = {{0, 0}, {10, 0}, {10, 10}};
    p.closed = c.closed;
    p.width = c.width;
    p.thick = c.thickness;
    if (c.varying) {
      p.startWidth = {0.2, 0.4, 0.0};
      p.endWidth = {0.4, 0.6, 0.0};
    }
    taker.plineProc(p, c.transform, c.first, c.end);
    if (c.offered) {
      ASSERT_EQ(taker.offered.size(), 1u);
      EXPECT_EQ(taker.offered[0].first, &p);
      EXPECT_DOUBLE_EQ(taker.offered[0].second, c.width);
    } else {
      EXPECT_TRUE(taker.offered.empty());
    }
    EXPECT_EQ(taker.out.empty(), c.offered && c.takes);
  }
  // The base takes nothing: the simplifier outlines the polyline itself.
  Polyline p;
  p.v = {{0, 0}, {10, 0}, {10, 10}};
  p.width = 0.5;
  s.decompose = false;
  s.plineProc(p, nullptr, 0, 0);
  EXPECT_EQ(s.of("shell").size(), 2u);
}

TEST_F(SimplifierTest, WideArcOfNoRadiusIsDrawnThin) {
  Polyline p;
  p.v = {{0, 0}, {1e-12, 0}};
  p.bulge = {1.0, 0.0};
  p.width = 1.0;
  deviations(0.0);
  EXPECT_NO_THROW(s.plineProc(p, nullptr, 0, 0));
}

TEST_F(SimplifierTest, DeviationTypeWithoutValueRaisesInvalidIndex) {
  // A source answers while it is set; setting values forgets it.
  kvgi_pipeline_test::Deviation source;
  s.setDeviationSource(&source);
  EXPECT_EQ(s.deviationFor(3, KvGePoint3d()), 0.0);
  KvArray<double> values;
  for (const double d : {0.25, 0.75}) values.append(d);
  s.setDeviationValues(values);
  EXPECT_DOUBLE_EQ(s.deviationFor(1, KvGePoint3d(5, 5, 5)), 0.75);
  KvArray<double> one;
  one.resize(1, 0.5);
  s.setDeviationValues(one);
  EXPECT_DOUBLE_EQ(s.deviationFor(0, KvGePoint3d()), 0.5);
  for (const int32_t type : {1, 4, -1}) {
    try {
      s.deviationFor(type, KvGePoint3d());
      ADD_FAILURE() << "type " << type;
    } catch (const KvError_InvalidIndex& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex);
    } catch (const KvError&) {
      ADD_FAILURE() << "type " << type << ": not the invalid-index error";
    }
  }
}

TEST_F(SimplifierTest, DecideFillTable) {
  struct Case {
    int32_t mode;
    int32_t fillType;
    uint32_t drawFlags;
    bool fill, edges, secondary;
  } cases[] = {
      {0, 1, 0, true, false, false},         {0, 2, 0, false, true, false},
      {-1, 1, 0x8000, false, true, false},   {0, 1, 0x8000, true, false, true},
      {2, 1, 0, true, true, false},          {1, 1, 0, false, true, false},
      {1, 1, 0x10, true, false, false},      {5, 1, 0, true, true, false},
  };
  for (const Case& c : cases) {
    s.setRenderMode(c.mode);
    context.traits_.data.fillType = c.fillType;
    context.traits_.data.drawFlags = c.drawFlags;
    bool edges = false, secondary = false;
    EXPECT_EQ(s.decideFill(edges, secondary), c.fill) << c.mode << " " << c.drawFlags;
    EXPECT_EQ(edges, c.edges) << c.mode << " " << c.drawFlags;
    EXPECT_EQ(secondary, c.secondary) << c.mode << " " << c.drawFlags;
  }
}

// The rows the first table leaves out: fill decided by the fill type alone (0x100000), the fill
// mode of the drawing off with and without 0x2000000, and the shaded modes.
TEST_F(SimplifierTest, DecideFillByTypeFillModeAndShadedModes) {
  struct Case {
    int32_t mode;
    bool fillModeOff;
    int32_t fillType;
    uint32_t drawFlags;
    bool fill, edges, secondary;
  } cases[] = {
      {0, false, 1, 0x100000, true, false, false}, {2, false, 1, 0x100000, true, true, false},
      {0, false, 2, 0x100000, false, true, false}, {3, true, 1, 0x100000, true, true, false},
      {0, true, 1, 0, false, true, false},         {0, true, 1, 0x2000000, true, false, false},
      {0, true, 2, 0x2000000, false, true, false}, {3, false, 1, 0, true, false, false},
      {4, false, 2, 0, false, true, false},        {6, false, 1, 0, true, true, false},
      {2, false, 1, 0x10, false, true, false},     {-1, false, 1, 0x100000, false, true, false},
      {3, true, 1, 0x8000, true, false, true},
  };
  for (const Case& c : cases) {
    s.setRenderMode(c.mode);
    s.setSimplifierFlags(c.fillModeOff ? (s.simplifierFlags() | 0x2)
                                       : (s.simplifierFlags() & ~0x2u));
    context.traits_.data.fillType = c.fillType;
    context.traits_.data.drawFlags = c.drawFlags;
    bool edges = !c.edges, secondary = !c.secondary;
    const std::string what = std::to_string(c.mode) + " " + std::to_string(c.fillModeOff) + " " +
                             std::to_string(c.fillType) + " " + std::to_string(c.drawFlags);
    EXPECT_EQ(s.decideFill(edges, secondary), c.fill) << what;
    EXPECT_EQ(edges, c.edges) << what;
    EXPECT_EQ(secondary, c.secondary) << what;
  }
}

TEST_F(SimplifierTest, DecideShellFillFollowsTheRenderModeTable) {
  // The shell decision written out from its table: the draw flags come from the traits, the
  // fill type only counts in render mode 0, and the contour, fill-by-type and polygon bits hand
  // the decision to decideFill.
  const auto expected = [](int32_t mode, int32_t fillType, uint32_t d, bool fillModeOff,
                           bool& edges) {
    const bool f = fillType == 1;
    switch (mode) {
      case 0: {
        const bool fill = f && (!fillModeOff || (d & 0x2000000));
        edges = !fill;
        return fill;
      }
      case 1:
        edges = !(d & 0x8);
        return (d & 0x10) != 0;
      case 2:
        edges = !(d & 0x8) && !(d & 0x1000000);
        return !(d & 0x10);
      case 3:
      case 4:
        edges = (d & 0x10) && !(d & 0x8);
        return true;
      case 5:
      case 6:
        edges = !(d & 0x8);
        return true;
      default:
        edges = true;
        return false;
    }
  };
  const uint32_t flagSets[] = {0, 0x8, 0x10, 0x18, 0x1000000, 0x1000010, 0x2000000, 0x2000008};
  for (const bool fillModeOff : {false, true})
    for (int32_t mode = -1; mode <= 7; ++mode)
      for (const int32_t fillType : {1, 2})
        for (const uint32_t d : flagSets) {
          s.setRenderMode(mode);
          s.setSimplifierFlags(fillModeOff ? (s.simplifierFlags() | 0x2)
                                           : (s.simplifierFlags() & ~0x2u));
          context.traits_.data.fillType = fillType;
          context.traits_.data.drawFlags = d;
          bool wantEdges = false;
          const bool wantFill = expected(mode, fillType, d, fillModeOff, wantEdges);
          bool edges = !wantEdges, secondary = true;
          EXPECT_EQ(s.decideShellFill(edges, secondary), wantFill)
              << mode << " " << fillType << " " << std::hex << d << " " << fillModeOff;
          EXPECT_EQ(edges, wantEdges) << mode << " " << fillType << " " << std::hex << d;
          EXPECT_FALSE(secondary);
        }
  // The handing-over bits: the answer is decideFill's, secondary colour included.
  s.setRenderMode(3);
  s.setSimplifierFlags(s.simplifierFlags() & ~0x2u);
  for (const uint32_t bit : {0x8000u, 0x100000u, 0x800000u})
    for (const int32_t fillType : {1, 2}) {
      context.traits_.data.fillType = fillType;
      context.traits_.data.drawFlags = bit | 0x8;
      bool shellEdges = false, shellSecondary = false, edges = false, secondary = false;
      EXPECT_EQ(s.decideShellFill(shellEdges, shellSecondary), s.decideFill(edges, secondary));
      EXPECT_EQ(shellEdges, edges) << std::hex << bit;
      EXPECT_EQ(shellSecondary, secondary) << std::hex << bit;
    }
}

TEST_F(SimplifierTest, AttachingTakesTheRenderModeOfTheView) {
  // The view's render mode decides the fills: a filled primitive in hidden-line mode (2) is
  // filled and outlined, in wireframe (1) only outlined.
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> view = KvGsViewWrapperMinimalImpl::createNew();
  context.traits_.data.fillType = 1;
  context.traits_.data.drawFlags = 0;
  for (const int32_t mode : {2, 1, 6, -1}) {
    view->assignMode(mode);
    context.view = view.get();
    s.attachDrawContext(&context);
    EXPECT_EQ(s.renderMode(), mode);
    bool edges = false, secondary = false;
    EXPECT_EQ(s.decideFill(edges, secondary), mode == 2 || mode == 6) << mode;
    EXPECT_TRUE(edges) << mode;
  }
  // Without a view, and unbound, the mode is 0 again.
  context.view = nullptr;
  s.attachDrawContext(&context);
  EXPECT_EQ(s.renderMode(), 0);
  view->assignMode(3);
  context.view = view.get();
  s.attachDrawContext(&context);
  EXPECT_EQ(s.renderMode(), 3);
  s.attachDrawContext(nullptr);
  EXPECT_EQ(s.renderMode(), 0);
  EXPECT_EQ(s.simplifierTraits(), nullptr);
}

TEST_F(SimplifierTest, FlagBitRestorerSetsBackOnlyTheTextBit) {
  struct Case {
    uint32_t word;
    bool saved;
    uint32_t after;
  } cases[] = {
      {0x0, true, 0x1}, {0x1, false, 0x0}, {0xFE, true, 0xFF}, {0xFF, false, 0xFE},
      {0x9, true, 0x9}, {0x8, false, 0x8},
  };
  for (const Case& c : cases) {
    uint32_t word = c.word;
    KvGiFlagBitRestorer restorer(word, c.saved);
    // Whatever happened to the word meanwhile, only bit 0x1 is set back.
    word ^= 0x1;
    const uint32_t others = word & ~0x1u;
    restorer.restore();
    EXPECT_EQ(word & 0x1u, c.after & 0x1u) << std::hex << c.word;
    EXPECT_EQ(word & ~0x1u, others) << std::hex << c.word;
  }
}

// Glyph outlines: GDI path point types (6 move, 2 line, 4 Bezier, bit 1 closes the figure).
constexpr uint8_t kMove = 6, kLine = 2, kBez = 4, kClose = 1;

struct Glyph {
  std::vector<KvGePoint3d> vertices;
  std::vector<uint8_t> types;
  std::vector<int32_t> faces;
};

KvGePoint3d cubicAt(const KvGePoint3d* p, double t) {
  const double s = 1 - t;
  const double w[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
  KvGePoint3d q(0, 0, 0);
  for (int k = 0; k < 4; ++k)
    q.x += w[k] * p[k].x, q.y += w[k] * p[k].y, q.z += w[k] * p[k].z;
  return q;
}

// A D shape: a straight edge up, then one cubic back down to the start line.
Glyph dShape(bool descending, bool closingRepeat) {
  Glyph g;
  g.vertices = {{0, 0, 0}, {0, 10, 0}, {6, 10, 0}, {10, 5, 0}, {5, 0, 0}};
  g.types = {kMove, kLine, kBez, kBez, uint8_t(closingRepeat ? kBez : kBez | kClose)};
  if (closingRepeat) {
    g.vertices.push_back({0, 0, 0});
    g.types.push_back(kLine | kClose);
  }
  const int32_t n = int32_t(g.vertices.size());
  g.faces.push_back(n);
  g.faces.push_back(0);
  for (int32_t i = 1; i < n; ++i)
    g.faces.push_back(descending ? n - i : i);
  return g;
}

std::vector<KvGePoint3d> drawGlyph(Recorder& s, const Glyph& g) {
  s.out.clear();
  s.decompose = false;
  s.ttfPolyDrawProc(int32_t(g.vertices.size()), g.vertices.data(), int32_t(g.faces.size()),
                    g.faces.data(), g.types.data(), nullptr);
  const auto shells = s.of("shell");
  if (shells.size() != 1) return {};
  return shells[0].points;
}

TEST_F(SimplifierTest, GlyphCurvesAreFlattenedOntoTheCurve) {
  deviations(0.01);
  const std::vector<KvGePoint3d> points = drawGlyph(s, dShape(false, false));
  const auto shells = s.of("shell");
  ASSERT_EQ(shells.size(), 1u);
  ASSERT_GT(points.size(), 6u);
  EXPECT_EQ(shells[0].faces.size(), points.size() + 1);
  EXPECT_EQ(shells[0].faces[0], int32_t(points.size()));
  EXPECT_TRUE(points[0].isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(points[1].isEqualTo(KvGePoint3d(0, 10, 0)));
  EXPECT_TRUE(points.back().isEqualTo(KvGePoint3d(5, 0, 0)));
  // Every sample lies on the cubic, and no chord strays far from it: the step comes from the
  // mean radius of the control polygon, so the sharper end of the curve may reach about one and
  // a half deviations at a chord's middle (checked against a dense sampling).
  const KvGePoint3d control[4] = {{0, 10, 0}, {6, 10, 0}, {10, 5, 0}, {5, 0, 0}};
  std::vector<KvGePoint3d> dense;
  for (int i = 0; i <= 4000; ++i)
    dense.push_back(cubicAt(control, i / 4000.0));
  auto distanceToCurve = [&](const KvGePoint3d& p) {
    double best = 1e300;
    for (const KvGePoint3d& q : dense)
      best = std::min(best, (p - q).length());
    return best;
  };
  for (size_t i = 1; i < points.size(); ++i) {
    EXPECT_LT(distanceToCurve(points[i]), 0.01) << i;
    if (i < 2) continue;  // the straight edge before the curve
    const KvGePoint3d mid((points[i - 1].x + points[i].x) / 2, (points[i - 1].y + points[i].y) / 2,
                          0);
    EXPECT_LT(distanceToCurve(mid), 0.02) << i;
  }
  deviations(0.5);
  EXPECT_LT(drawGlyph(s, dShape(false, false)).size(), points.size());
}

TEST_F(SimplifierTest, GlyphContourOrderAndClosingPoints) {
  deviations(0.05);
  const std::vector<KvGePoint3d> plain = drawGlyph(s, dShape(false, false));
  ASSERT_GT(plain.size(), 3u);
  struct Case {
    const char* name;
    bool descending, closingRepeat, reversed;
  } cases[] = {{"closing repeat dropped", false, true, false},
               {"descending listing reversed", true, false, true},
               {"descending with repeat", true, true, true}};
  for (const Case& c : cases) {
    std::vector<KvGePoint3d> got = drawGlyph(s, dShape(c.descending, c.closingRepeat));
    if (c.reversed) std::reverse(got.begin(), got.end());
    ASSERT_EQ(got.size(), plain.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(got[i].isEqualTo(plain[i])) << c.name << " " << i;
  }
}

// The flattened contours stay in the simplifier as its vertex list until the next primitive, so
// a node that looks at the vertex list after the outline was drawn reads those points.
TEST_F(SimplifierTest, GlyphPointsStayTheVertexListAfterTheOutline) {
  deviations(0.05);
  const Glyph g = dShape(false, false);
  s.out.clear();
  s.decompose = true;
  s.ttfPolyDrawProc(int32_t(g.vertices.size()), g.vertices.data(), int32_t(g.faces.size()),
                    g.faces.data(), g.types.data(), nullptr);
  const auto shells = s.of("shell");
  ASSERT_EQ(shells.size(), 1u);
  const std::vector<KvGePoint3d>& flat = shells[0].points;
  ASSERT_GT(flat.size(), g.vertices.size());
  ASSERT_EQ(s.vertexCount(), int32_t(flat.size()));
  ASSERT_NE(s.vertexList(), nullptr);
  for (size_t i = 0; i < flat.size(); ++i)
    EXPECT_TRUE(s.vertexList()[i].isEqualTo(flat[i])) << i;
}

TEST_F(SimplifierTest, BezierSegmentCounts) {
  // A sixty-degree arc of radius 10 as a symmetric cubic: its control polygon turns by π/3.
  const double alpha = kPi / 3, h = 4.0 / 3.0 * std::tan(alpha / 4);
  const KvGePoint3d q[4] = {{10, 0, 0},
                            {10, 10 * h, 0},
                            {10 * (std::cos(alpha) + h * std::sin(alpha)),
                             10 * (std::sin(alpha) - h * std::cos(alpha)), 0},
                            {10 * std::cos(alpha), 10 * std::sin(alpha), 0}};
  struct Case {
    double deviation;
    int32_t segments;
  } cases[] = {{0.0, 6},     // step π/16: 5.33 steps
               {1e-9, 167},  // the finest step, 2π/1000: 166.7 steps
               {100.0, 2}};  // the coarsest step, π/2, yet never fewer than 2
  for (const Case& c : cases)
    EXPECT_EQ(kvgiBezierSegmentCount(q[0], q[1], q[2], q[3], c.deviation), c.segments)
        << c.deviation;
  // Collinear control points: one point between the ends.
  EXPECT_EQ(kvgiBezierSegmentCount({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 0.0), 2);
  EXPECT_EQ(kvgiBezierSegmentCount({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0), 2);
  Glyph line;
  line.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 3, 0}};
  line.types = {kMove, kBez, kBez, kBez, kLine | kClose};
  line.faces = {5, 0, 1, 2, 3, 4};
  deviations(0.0);
  const std::vector<KvGePoint3d> pts = drawGlyph(s, line);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_TRUE(pts[1].isEqualTo(KvGePoint3d(1.5, 0, 0)));
}

TEST_F(SimplifierTest, GlyphOutlinesKeepHolesAndRefuseBadLists) {
  deviations(0.0);
  Glyph g;
  g.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0}};
  g.types = {kMove, kLine, kLine, kLine | kClose, kMove, kLine, kLine | kClose};
  g.faces = {4, 0, 1, 2, 3, -3, 4, 5, 6};
  ASSERT_EQ(drawGlyph(s, g).size(), 7u);
  EXPECT_EQ(s.of("shell")[0].faces, (std::vector<int32_t>{4, 0, 1, 2, 3, -3, 4, 5, 6}));

  struct Case {
    const char* name;
    std::vector<int32_t> faces;
  } bad[] = {{"index past the vertices", {4, 0, 1, 2, 7}},
             {"negative index", {3, 0, -1, 2}},
             {"loop past the list", {9, 0, 1, 2}},
             {"zero count", {0, 3, 0, 1, 2}}};
  for (const Case& c : bad) {
    Glyph b = g;
    b.faces = c.faces;
    EXPECT_TRUE(drawGlyph(s, b).empty()) << c.name;
    EXPECT_TRUE(s.out.empty()) << c.name;
  }
  // Curve points that are not one run of vertices are drawn as the straight outline they list.
  Glyph scattered = dShape(false, false);
  scattered.vertices.push_back({5, -3, 0});  // the outline stays simple
  scattered.types.push_back(kLine);
  scattered.faces = {5, 0, 1, 2, 3, 5};
  const std::vector<KvGePoint3d> straight = drawGlyph(s, scattered);
  ASSERT_EQ(straight.size(), 5u);
  EXPECT_TRUE(straight[2].isEqualTo(scattered.vertices[2]));
  EXPECT_TRUE(straight[4].isEqualTo(scattered.vertices[5]));
}

// A contour that crosses itself is replaced by the regions it encloses by the even-odd rule, each
// a loop of its own with the contour's sign, so that no loop handed to the shell crosses.
TEST_F(SimplifierTest, GlyphContoursThatCrossThemselvesAreCutAtTheCrossing) {
  deviations(0.0);
  Glyph g;
  // An outer bow-tie, then a square hole listed as a bow-tie too.
  g.vertices = {{0, 0, 2},  {8, 8, 2},  {8, 0, 2}, {0, 8, 2},
                {20, 0, 2}, {24, 4, 2}, {24, 0, 2}, {20, 4, 2}};
  g.types = {kMove, kLine, kLine, kLine | kClose, kMove, kLine, kLine, kLine | kClose};
  g.faces = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7};
  const std::vector<KvGePoint3d> points = drawGlyph(s, g);
  const auto shells = s.of("shell");
  ASSERT_EQ(shells.size(), 1u);
  const std::vector<int32_t>& faces = shells[0].faces;
  std::vector<int32_t> counts;
  double outerArea = 0.0, holeArea = 0.0;
  for (size_t at = 0; at < faces.size();) {
    const int32_t n = std::abs(faces[at]);
    counts.push_back(faces[at]);
    std::vector<KvGePoint2d> loop;
    for (int32_t k = 1; k <= n; ++k) {
      const KvGePoint3d& q = points[size_t(faces[at + size_t(k)])];
      EXPECT_EQ(q.z, 2.0) << "in the glyph's plane";
      loop.emplace_back(q.x, q.y);
    }
    EXPECT_FALSE(kvgePolygonCrosses2d(loop.data(), n, 1e-10));
    double a = 0.0;
    for (int32_t k = 0; k < n; ++k)
      a += loop[size_t(k)].x * loop[size_t((k + 1) % n)].y -
           loop[size_t((k + 1) % n)].x * loop[size_t(k)].y;
    (faces[at] > 0 ? outerArea : holeArea) += std::fabs(a) / 2;
    at += size_t(n) + 1;
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{3, 3, -3, -3}));
  EXPECT_NEAR(outerArea, 32.0, 1e-9);  // two triangles of the 8 x 8 bow-tie
  EXPECT_NEAR(holeArea, 8.0, 1e-9);
}

// A raster boundary that crosses itself fills what it encloses by the even-odd rule: triangles,
// each with the image normal, none reaching into the parts the boundary leaves out.
TEST_F(SimplifierTest, SelfCrossingImageBoundariesBecomeTrianglesOfTheEnclosedArea) {
  KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setSize(10, 10);
  const KvGePoint3d origin(0, 0, 0);
  const KvGeVector3d u(1, 0, 0), v(0, 1, 0);
  // A bow-tie in pixels (y down), closed by repeating its first point.
  const std::vector<KvGePoint2d> boundary = {{0, 0}, {8, 8}, {8, 0}, {0, 8}, {0, 0}};
  s.out.clear();
  s.decompose = false;
  s.rasterImageProc(origin, u, v, image.get(), int32_t(boundary.size()), boundary.data(), false,
                    50, 50, 0);
  const auto shells = s.of("shell");
  ASSERT_EQ(shells.size(), 1u);
  const std::vector<int32_t>& faces = shells[0].faces;
  const std::vector<KvGePoint3d>& p = shells[0].points;
  double total = 0.0;
  size_t triangles = 0;
  std::vector<std::array<KvGePoint2d, 3>> corners;
  for (size_t at = 0; at < faces.size(); at += size_t(faces[at]) + 1) {
    ASSERT_EQ(faces[at], 3);
    ++triangles;
    const KvGePoint3d &a = p[size_t(faces[at + 1])], &b = p[size_t(faces[at + 2])],
                      &c = p[size_t(faces[at + 3])];
    total += std::fabs((b - a).cross(c - a).z) / 2;
    corners.push_back({KvGePoint2d(a.x, a.y), KvGePoint2d(b.x, b.y), KvGePoint2d(c.x, c.y)});
  }
  EXPECT_GE(triangles, 2u);
  EXPECT_NEAR(total, 32.0, 1e-9);
  // Model y runs up from the picture's bottom (10 rows): the pixel point (x, y) lies at
  // (x + 0.5, 10 - y - 0.5). The bow-tie's left and right triangles are filled, the top and
  // bottom ones are not.
  auto covered = [&](double px, double py) {
    const KvGePoint2d q(px + 0.5, 10 - py - 0.5);
    for (const auto& t : corners)
      if (kvgePointInPolygon2d(q, t.data(), 3)) return true;
    return false;
  };
  EXPECT_TRUE(covered(1, 4));
  EXPECT_TRUE(covered(7, 4));
  EXPECT_FALSE(covered(4, 1));
  EXPECT_FALSE(covered(4, 7));
}

}  // namespace
}  // namespace kvgigeometrysimplifiertest

namespace kvgigeometrysimplifiertest {
namespace {

// Traits that keep a fill plane, as the vectorizer's do.
class PlaneTraits : public kvgi_pipeline_test::Traits {
 public:
  void assignFillPlane(const KvGeVector3d* normal) override {
    hasPlane = normal != nullptr;
    if (normal) plane = *normal;
    ++planeSets;
  }
  bool getFillPlane(KvGeVector3d& normal) const override {
    if (hasPlane) normal = plane;
    return hasPlane;
  }
  bool hasPlane = false;
  KvGeVector3d plane;
  int planeSets = 0;
};

// The saver sets only what differs, flushes once when it set anything, does not compare two
// planes, and puts back what it remembered; without traits it does nothing.
TEST(KvGiFillTraitsSaver, SetsWhatDiffersAndPutsBackWhatItRemembered) {
  kvgi_pipeline_test::Context context;
  PlaneTraits traits;
  traits.data.lineWeight = 5;
  traits.data.fillType = 2;
  KvGiFillTraitsSaver saver(&context, &traits, -3, 1);
  EXPECT_EQ(saver.savedFillType(), 2);
  EXPECT_EQ(saver.savedPlane(), nullptr);

  const KvGeVector3d up(0, 0, 1), side(1, 0, 0);
  saver.apply(10, 1, &up);
  EXPECT_EQ(traits.data.lineWeight, 10);
  EXPECT_EQ(traits.data.fillType, 1);
  EXPECT_TRUE(traits.hasPlane);
  EXPECT_EQ(context.flushes, 1);

  saver.apply(10, 1, &side);  // a plane against a plane: not compared, nothing set
  EXPECT_EQ(traits.planeSets, 1);
  EXPECT_EQ((traits.plane - up).length(), 0.0);
  EXPECT_EQ(context.flushes, 1);

  saver.apply(10, 2, &side);
  EXPECT_EQ(traits.data.fillType, 2);
  EXPECT_EQ(traits.planeSets, 1);
  EXPECT_EQ(context.flushes, 2);

  saver.restore();
  EXPECT_EQ(traits.data.lineWeight, 5);
  EXPECT_EQ(traits.data.fillType, 2);
  EXPECT_FALSE(traits.hasPlane);
  EXPECT_EQ(context.flushes, 3);

  // A plane the traits had is remembered and put back.
  traits.assignFillPlane(&side);
  KvGiFillTraitsSaver second(nullptr, &traits, -3, 1);
  ASSERT_NE(second.savedPlane(), nullptr);
  second.apply(5, 2, nullptr);
  EXPECT_FALSE(traits.hasPlane);
  second.restore();
  EXPECT_TRUE(traits.hasPlane);
  EXPECT_EQ((traits.plane - side).length(), 0.0);

  KvGiFillTraitsSaver none(&context, nullptr, -3, 1);
  EXPECT_EQ(none.savedFillType(), 1);
  none.apply(1, 1, &up);
  none.restore();
  EXPECT_EQ(context.flushes, 3);
}

}  // namespace
}  // namespace kvgigeometrysimplifiertest
