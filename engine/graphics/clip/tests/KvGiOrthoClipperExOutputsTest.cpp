// What the extended ortho clipper sends besides the clipped primitives: the pieces a cutting
// plane takes away (to the cutting output) and the sections where sectioning planes cross
// closed and open surfaces (to the section output); and what a stage reports of itself.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvGiClippedGeometryConnectorImpl.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiFaceData.h"
#include "KvGiOrthoClipperExImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"
#include "KvThreadRegistry.h"

namespace kvgiorthoclipperexoutputstest {

using kvgi_pipeline_test::Primitive;

// Also keeps rays, lines, arcs and point sets, and the face normals of shells.
struct Recorder : kvgi_pipeline_test::Sink {
  void rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override {
    Primitive p;
    p.kind = "ray";
    p.points = {base};
    p.normal = direction;
    out.push_back(p);
  }
  void xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override {
    Primitive p;
    p.kind = "xline";
    p.points = {base};
    p.normal = direction;
    out.push_back(p);
  }
  void circArcProc(const KvGePoint3d& centre, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& start, double sweep, int32_t, const KvGeVector3d*) override {
    Primitive p;
    p.kind = "arc";
    p.radius = radius;
    p.normal = normal;
    // The arc's start, middle and end points.
    const KvGeVector3d x = start * (1.0 / start.length());
    const KvGeVector3d y = normal.cross(x) * (1.0 / normal.length());
    for (double t : {0.0, sweep / 2, sweep})
      p.points.push_back(centre + x * (radius * std::cos(t)) + y * (radius * std::sin(t)));
    out.push_back(p);
  }
  void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor*,
                     const KvCmTransparency*, const KvGeVector3d*, const KvGeVector3d* extrusions,
                     const intptr_t* markers, int32_t) override {
    Primitive p;
    p.kind = "points";
    p.points.assign(points, points + count);
    if (markers) p.marker = markers[0];
    // An extruded point set keeps the total length it sweeps.
    if (extrusions) {
      p.hasExtrusion = true;
      for (int32_t i = 0; i < count; ++i) p.radius += extrusions[i].length();
    }
    out.push_back(p);
  }
  // An image as the outline of what it shows, in the world.
  void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t count, const KvGePoint2d* boundary,
                       bool, double, double, double) override {
    Primitive p;
    p.kind = "image";
    const double w = image->widthPixels(), h = image->heightPixels();
    std::vector<KvGePoint2d> outline;
    if (count <= 0)
      outline = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    else
      outline.assign(boundary, boundary + count);
    for (const KvGePoint2d& q : outline)
      p.points.push_back(origin + u * (q.x + 0.5) + v * (h - 0.5 - q.y));
    out.push_back(p);
  }
  void rowOfDotsProc(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step) override {
    Primitive p;
    p.kind = "dots";
    for (int32_t i = 0; i < count; ++i) p.points.push_back(start + step * double(i));
    out.push_back(p);
  }
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData* data) override {
    Sink::shellProc(vertexCount, vertices, faceListSize, faceList, edges, faces, data);
    if (faces && faces->normals) out.back().normal = faces->normals[0];
  }
};

double polylineLength(const Primitive& p) {
  double length = 0.0;
  for (size_t i = 1; i < p.points.size(); ++i) length += p.points[i].distanceTo(p.points[i - 1]);
  return length;
}

// Area of a flat shell in its plane, holes negative.
double shellArea(const Primitive& p) {
  double area = 0.0;
  for (size_t i = 0; i < p.faces.size();) {
    const int32_t n = p.faces[i];
    const int32_t m = std::abs(n);
    KvGeVector3d twice;
    for (int32_t k = 0; k < m; ++k) {
      const KvGePoint3d& a = p.points[size_t(p.faces[i + 1 + size_t(k)])];
      const KvGePoint3d& b = p.points[size_t(p.faces[i + 1 + size_t((k + 1) % m)])];
      twice += KvGeVector3d(a.x, a.y, a.z).cross(KvGeVector3d(b.x, b.y, b.z));
    }
    area += twice.length() / 2 * (n < 0 ? -1 : 1);
    i += size_t(m) + 1;
  }
  return area;
}

// How much of what a sink got: length of polylines and arcs, area of shells and polygons, the
// count of points.
double measure(const std::vector<Primitive>& out) {
  double total = 0.0;
  for (const Primitive& p : out) {
    if (p.kind == "polyline") total += polylineLength(p);
    if (p.kind == "shell") total += shellArea(p);
    if (p.kind == "points") total += p.hasExtrusion ? p.radius : double(p.points.size());
    if (p.kind == "dots") total += double(p.points.size());
    if (p.kind == "image") {
      double twice = 0.0;
      for (size_t i = 0; i < p.points.size(); ++i) {
        const KvGePoint3d& a = p.points[i];
        const KvGePoint3d& b = p.points[(i + 1) % p.points.size()];
        twice += a.x * b.y - b.x * a.y;
      }
      total += std::fabs(twice) / 2;
    }
    if (p.kind == "arc") {
      const KvGeVector3d a = p.points[0] - p.points[1], b = p.points[2] - p.points[1];
      // The inscribed angle at the middle point is half the arc's remaining angle.
      const double inscribed = std::acos(a.dotProduct(b) / (a.length() * b.length()));
      total += p.radius * (2 * M_PI - 2 * inscribed);
    }
  }
  return total;
}

struct Node {
  Node() : clipper(KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject()) {
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
  }
  ~Node() { clipper->inputSide().detachSource(entry); }
  // One plane keeping x <= 4 with the stage flags given.
  void pushHalfSpace(uint32_t stageFlags) {
    KvGiClipPlaneDesc d;
    d.point = KvGePoint3d(4, 0, 0);
    d.normal = KvGeVector3d(-1, 0, 0);
    clipper->pushPlanesStage({d}, nullptr, stageFlags);
  }
  KvGiConveyorGeometry& in() { return entry.destination(); }
  kvgi_pipeline_test::Context context;
  Recorder sink;
  KvGiConveyorEntryPoint entry;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper;
};

// A cutting plane sends what it takes away to the cutting output, in the kind of what it came
// from: the kept and cut parts lie on their sides and together make the whole. Without a
// cutting destination the removed part is simply gone.
TEST(OrthoClipperExOutputs, CuttingPlanesSendWhatTheyRemoveToTheCuttingOutput) {
  const KvGePoint3d line[] = {{0, 1, 0}, {2, 3, 0}, {6, 3, 0}, {8, 1, 0}};
  const KvGePoint3d square[] = {{0, 0, 0}, {8, 0, 0}, {8, 2, 0}, {0, 2, 0}};
  const int32_t quad[] = {4, 0, 1, 2, 3};
  const KvGePoint3d dots[] = {{1, 0, 0}, {5, 0, 0}, {2, 0, 0}, {7, 0, 0}, {3, 9, 0}};
  const KvGePoint3d far[] = {{5, 1, 0}, {7, 2, 0}};
  struct Case {
    const char* what;
    void (*draw)(KvGiConveyorGeometry&, bool analytic);
    bool analytic;
    const char* keptKind;  // what the pieces come as
    double whole;          // the measure of the whole primitive
  };
  static const KvGePoint3d* sLine = line;
  static const KvGePoint3d* sSquare = square;
  static const int32_t* sQuad = quad;
  static const KvGePoint3d* sDots = dots;
  static const KvGePoint3d* sFar = far;
  auto lengthOf = [](const KvGePoint3d* p, int n) {
    double l = 0;
    for (int i = 1; i < n; ++i) l += p[i].distanceTo(p[i - 1]);
    return l;
  };
  const Case cases[] = {
      {"polyline", [](KvGiConveyorGeometry& g, bool) { g.polylineProc(4, sLine, nullptr, nullptr, 7); },
       false, "polyline", lengthOf(line, 4)},
      {"shell", [](KvGiConveyorGeometry& g, bool) {
         g.shellProc(4, sSquare, 5, sQuad, nullptr, nullptr, nullptr);
       }, false, "shell", 16.0},
      {"polygon", [](KvGiConveyorGeometry& g, bool) { g.polygonProc(4, sSquare, nullptr, nullptr); },
       false, "shell", 16.0},
      {"points", [](KvGiConveyorGeometry& g, bool) {
         g.polypointProc(5, sDots, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
       }, false, "points", 5.0},
      {"row of dots", [](KvGiConveyorGeometry& g, bool) {
         g.rowOfDotsProc(9, KvGePoint3d(0, 5, 0), KvGeVector3d(1, 0, 0));
       }, false, "dots", 9.0},
      {"extruded points", [](KvGiConveyorGeometry& g, bool) {
         const KvGeVector3d along[] = {{8, 0, 0}, {7, 0, 0}};
         g.polypointProc(2, sDots, nullptr, nullptr, nullptr, along, nullptr, 0);
       }, false, "points", 15.0},
      {"image", [](KvGiConveyorGeometry& g, bool) {
         KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
         image->setSize(8, 2);
         g.rasterImageProc(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                           image.get(), 0, nullptr, false, 50, 50, 0);
       }, false, "image", 16.0},
      {"circle as arcs", [](KvGiConveyorGeometry& g, bool) {
         g.circleProc(KvGePoint3d(4, 0, 0), 3.0, KvGeVector3d(0, 0, 1), nullptr);
       }, true, "arc", 2 * M_PI * 3.0},
      {"circle by its tessellation", [](KvGiConveyorGeometry& g, bool) {
         g.circleProc(KvGePoint3d(4, 0, 0), 3.0, KvGeVector3d(0, 0, 1), nullptr);
       }, false, "polyline", -1.0},
      {"wholly in the cut part", [](KvGiConveyorGeometry& g, bool) {
         g.polylineProc(2, sFar, nullptr, nullptr, -1);
       }, false, "polyline", lengthOf(far, 2)},
  };
  for (const Case& k : cases) {
    for (bool withOutput : {true, false}) {
      SCOPED_TRACE(std::string(k.what) + (withOutput ? ", cut output" : ", no cut output"));
      Node node;
      node.clipper->setAnalyticClipping(k.analytic);
      Recorder cut;
      if (withOutput) node.clipper->cuttingOutput().attachDestination(cut);
      node.pushHalfSpace(KvGiOrthoClipperExImpl::kStageCutting);
      EXPECT_TRUE(node.clipper->isStageCutting(0));
      k.draw(node.in(), k.analytic);
      for (const Primitive& p : node.sink.out) {
        EXPECT_EQ(p.kind, k.keptKind);
        for (const KvGePoint3d& q : p.points) EXPECT_LE(q.x, 4 + 1e-9);
      }
      for (const Primitive& p : cut.out) {
        EXPECT_EQ(p.kind, k.keptKind);
        for (const KvGePoint3d& q : p.points) EXPECT_GE(q.x, 4 - 1e-9);
      }
      const double kept = measure(node.sink.out), removed = measure(cut.out);
      if (!withOutput) {
        EXPECT_TRUE(cut.out.empty());
        continue;
      }
      EXPECT_FALSE(cut.out.empty());
      if (k.whole > 0) {
        EXPECT_NEAR(kept + removed, k.whole, 1e-9);
      } else {
        // A tessellated circle centred on the plane: both halves alike.
        EXPECT_GT(kept, 0.0);
        EXPECT_NEAR(kept, removed, 1e-9 * (kept + removed));
      }
    }
  }
}

// The cut polyline keeps the input's vertices and its markers run with the segment each piece
// starts in; a point set's cut points keep their order; an infinite line across the plane
// becomes a ray on each side.
TEST(OrthoClipperExOutputs, CutPiecesKeepTheirVerticesMarkersAndDirections) {
  Node node;
  Recorder cut;
  node.clipper->cuttingOutput().attachDestination(cut);
  node.pushHalfSpace(KvGiOrthoClipperExImpl::kStageCutting);
  const KvGePoint3d zigzag[] = {{0, 0, 0}, {6, 1, 0}, {2, 2, 0}, {6, 3, 0}};
  node.in().polylineProc(4, zigzag, nullptr, nullptr, 10);
  auto startsInSegment = [&](const Primitive& p) {
    for (int s = 0; s < 3; ++s) {
      const KvGeVector3d d = zigzag[s + 1] - zigzag[s];
      const KvGeVector3d e = p.points[0] - zigzag[s];
      const double t = e.dotProduct(d) / d.dotProduct(d);
      if (d.cross(e).length() <= 1e-9 * d.length() && t >= -1e-12 && t < 1 - 1e-12) return s;
    }
    return -1;
  };
  ASSERT_EQ(node.sink.out.size(), 2u);
  ASSERT_EQ(cut.out.size(), 2u);
  for (const std::vector<Primitive>* list : {&node.sink.out, &cut.out})
    for (const Primitive& p : *list) {
      EXPECT_EQ(p.marker, 10 + startsInSegment(p));
      // Every point but the ends is an input vertex.
      for (size_t i = 1; i + 1 < p.points.size(); ++i) {
        bool vertex = false;
        for (const KvGePoint3d& z : zigzag) vertex = vertex || z.isEqualTo(p.points[i]);
        EXPECT_TRUE(vertex);
      }
    }
  EXPECT_EQ(node.clipper->clipStatus(), 8);

  node.sink.out.clear();
  cut.out.clear();
  node.in().xlineProc2(KvGePoint3d(0, 5, 0), KvGeVector3d(1, 0, 0));
  ASSERT_EQ(node.sink.out.size(), 1u);
  ASSERT_EQ(cut.out.size(), 1u);
  EXPECT_EQ(node.sink.out[0].kind, "ray");
  EXPECT_EQ(cut.out[0].kind, "ray");
  EXPECT_NEAR(node.sink.out[0].points[0].x, 4.0, 1e-12);
  EXPECT_NEAR(cut.out[0].points[0].x, 4.0, 1e-12);
  EXPECT_LT(node.sink.out[0].normal.x, 0.0);
  EXPECT_GT(cut.out[0].normal.x, 0.0);

  node.sink.out.clear();
  cut.out.clear();
  const KvGePoint3d dots[] = {{1, 0, 0}, {5, 0, 0}, {2, 0, 0}, {7, 0, 0}, {9, 0, 0}};
  const intptr_t markers[] = {1, 2, 3, 4, 5};
  node.in().polypointProc(5, dots, nullptr, nullptr, nullptr, nullptr, markers, 0);
  ASSERT_EQ(node.sink.out.size(), 1u);
  ASSERT_EQ(cut.out.size(), 1u);
  ASSERT_EQ(node.sink.out[0].points.size(), 2u);
  ASSERT_EQ(cut.out[0].points.size(), 3u);
  EXPECT_TRUE(node.sink.out[0].points[1].isEqualTo(dots[2]));
  EXPECT_EQ(node.sink.out[0].marker, 1);
  EXPECT_TRUE(cut.out[0].points[0].isEqualTo(dots[1]));
  EXPECT_TRUE(cut.out[0].points[2].isEqualTo(dots[4]));
  EXPECT_EQ(cut.out[0].marker, 2);
}

// The cube [0, 8]^3 cut by a sectioning plane at x = 4 has one closed section, the square of
// side 8 in that plane facing along x; a single face across the plane has an open one, the
// segment where the plane meets it. A flush gives each section once; without keepCollecting
// nothing is gathered until a flush turns the gathering on again.
TEST(OrthoClipperExOutputs, SectionsAreFlushedAsShellsAndPolylines) {
  std::vector<KvGePoint3d> cube;
  for (int i = 0; i < 8; ++i) cube.emplace_back(i & 1 ? 8 : 0, i & 2 ? 8 : 0, i & 4 ? 8 : 0);
  // Outward faces.
  const int32_t faces[] = {4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                           4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
  const KvGePoint3d sheet[] = {{0, 0, 2}, {8, 0, 2}, {8, 8, 2}, {0, 8, 2}};
  const int32_t sheetFace[] = {4, 0, 1, 2, 3};
  struct Case {
    const char* what;
    bool closed;
  };
  for (const Case& k : {Case{"closed cube", true}, Case{"open sheet", false}}) {
    SCOPED_TRACE(k.what);
    Node node;
    Recorder section;
    node.clipper->sectionOutput().attachDestination(section);
    node.pushHalfSpace(KvGiOrthoClipperExImpl::kStageSections);
    EXPECT_TRUE(node.clipper->isStageSectioning(0));
    if (k.closed)
      node.in().shellProc(8, cube.data(), 30, faces, nullptr, nullptr, nullptr);
    else
      node.in().shellProc(4, sheet, 5, sheetFace, nullptr, nullptr, nullptr);
    EXPECT_TRUE(section.out.empty());
    node.clipper->flushSectionGeometry(true, true, false);
    ASSERT_EQ(section.out.size(), 1u);
    const Primitive& s = section.out[0];
    for (const KvGePoint3d& q : s.points) EXPECT_NEAR(q.x, 4.0, 1e-9);
    if (k.closed) {
      EXPECT_EQ(s.kind, "shell");
      EXPECT_EQ(s.points.size(), 4u);
      EXPECT_NEAR(shellArea(s), 64.0, 1e-9);
      EXPECT_NEAR(std::fabs(s.normal.x), 1.0, 1e-12);
    } else {
      EXPECT_EQ(s.kind, "polyline");
      EXPECT_NEAR(polylineLength(s), 8.0, 1e-9);
      for (const KvGePoint3d& q : s.points) EXPECT_NEAR(q.z, 2.0, 1e-12);
    }
    // Nothing gathered since, and nothing while the gathering was off; on again, the next
    // drawing's section comes once.
    section.out.clear();
    node.in().shellProc(8, cube.data(), 30, faces, nullptr, nullptr, nullptr);
    node.clipper->flushSectionGeometry(true, true, true);
    EXPECT_TRUE(section.out.empty());
    node.in().shellProc(8, cube.data(), 30, faces, nullptr, nullptr, nullptr);
    node.clipper->flushSectionGeometry(true, true, true);
    EXPECT_EQ(section.out.size(), 1u);
    section.out.clear();
    node.clipper->flushSectionGeometry(true, true, true);
    EXPECT_TRUE(section.out.empty());
  }
}

// The planes of a stage read back as they clip: the limits marked lower and upper, each plane's
// point on it and its normal the kept side; the polygon's loops in its own frame, put back by
// the frame's origin, are the loops pushed; a stage taken out by its index stops clipping.
TEST(OrthoClipperExOutputs, StagesReportTheirPlanesAndPolygonAndAreSwitchedByIndex) {
  Node node;
  const KvGeMatrix3d shift = KvGeMatrix3d::translationMatrix(KvGeVector3d(100, 50, 0));
  KvGiClipPolyTolerances tolerances;
  tolerances.clipTolerance = ExClip::ToleranceSetting{0.125, 1};
  tolerances.sectionTolerance = ExClip::ToleranceSetting{0.5, 7};
  const std::vector<KvGePoint2d> loop = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  node.clipper->pushPolygonStage({loop}, {}, KvGiOrthoClipperExImpl::kLoopsOuter, false, &shift,
                                 true, -1.0, true, 3.0, &tolerances);
  node.pushHalfSpace(0);
  struct Expect {
    int32_t kind;
    KvGePoint3d on;
    KvGeVector3d normal;
  };
  const std::vector<Expect> stage0 = {{KvGiClipPlaneDesc::kLowerLimit, {0, 0, -1}, {0, 0, 1}},
                                      {KvGiClipPlaneDesc::kUpperLimit, {0, 0, 3}, {0, 0, -1}}};
  const std::vector<Expect> stage1 = {{KvGiClipPlaneDesc::kPlain, {4, 0, 0}, {-1, 0, 0}}};
  for (int32_t index : {0, 1}) {
    SCOPED_TRACE(index);
    std::vector<KvGiClipPlaneDesc> planes;
    ASSERT_TRUE(node.clipper->clipStagePlanes(index, planes));
    const std::vector<Expect>& want = index == 0 ? stage0 : stage1;
    ASSERT_EQ(planes.size(), want.size());
    for (size_t i = 0; i < planes.size(); ++i) {
      EXPECT_EQ(planes[i].kind, want[i].kind);
      EXPECT_NEAR((planes[i].normal - want[i].normal).length(), 0.0, 1e-12);
      EXPECT_NEAR((want[i].on - planes[i].point).dotProduct(planes[i].normal), 0.0, 1e-12);
    }
  }
  std::vector<KvGiClipPlaneDesc> none;
  EXPECT_FALSE(node.clipper->clipStagePlanes(2, none));
  EXPECT_TRUE(none.empty());

  std::vector<int32_t> counts;
  std::vector<KvGePoint3d> points;
  KvGePoint3d origin(1, 1, 1);
  ASSERT_TRUE(node.clipper->clipStagePolygon(0, counts, points, &origin));
  ASSERT_EQ(counts, std::vector<int32_t>{4});
  ASSERT_EQ(points.size(), 4u);
  for (const KvGePoint2d& p : loop) {
    const KvGePoint3d want = shift * KvGePoint3d(p.x, p.y, 0);
    bool found = false;
    for (const KvGePoint3d& q : points)
      found = found || (origin + (q - KvGePoint3d::kOrigin)).isEqualTo(want);
    EXPECT_TRUE(found) << want.x << " " << want.y;
  }
  std::vector<KvGePoint2d> flat;
  ASSERT_TRUE(node.clipper->clipStagePolygon2d(1, counts, flat, &origin));
  EXPECT_TRUE(counts.empty());
  EXPECT_TRUE(origin.isEqualTo(KvGePoint3d::kOrigin));
  EXPECT_FALSE(node.clipper->clipStagePolygon(2, counts, points, nullptr));

  // The polygon took the tolerances given, the section mode out of range as 0.
  const ExClip::ClipShape* poly = nullptr;
  for (const ExClip::ClipShape* s = node.clipper->clipSpace().firstShape(); s; s = s->nextShape())
    if (dynamic_cast<const ExClip::ClipPoly*>(s)) poly = s;
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->toleranceSetting().value, 0.125);
  EXPECT_EQ(poly->toleranceSetting().mode, 1);

  // (103, 55) lies in both stages' regions only when the second is taken out.
  EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(103, 55, 0)), -1);
  node.clipper->setStageEnabled(1, false);
  EXPECT_FALSE(node.clipper->isStageEnabled(1));
  EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(103, 55, 0)), 1);
  node.clipper->setStageEnabled(1, true);
  EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(103, 55, 0)), -1);
  node.clipper->setStageEnabled(0, false);
  EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(3, 55, 20)), 1);
  try {
    node.clipper->setStageEnabled(2, false);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
  // A stage taken out stays out of the all-clipped test: a wholly outside polygon pushed and
  // switched off lets everything through again.
  node.clipper->setStageEnabled(0, true);
  node.clipper->pushPolygonStage({{{500, 500}, {510, 500}, {510, 510}}}, false, nullptr, false, 0,
                                 false, 0);
  EXPECT_TRUE(node.clipper->isAllClipped());
  node.clipper->setStageEnabled(2, false);
  EXPECT_FALSE(node.clipper->isAllClipped());
  EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(103, 55, 0)), -1);
  EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(102, 55, 0)), -1);
  EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(103.5, 51, 1)), -1);
}

// Boundary descriptions of kind 3 hold the contours of an extended boundary and merge them
// before clipping: by the even-odd rule (two overlapping squares keep the parts only one
// covers), or, with a negative count, in order (the second square taken from the first). Kind
// 2 takes both as outers by their nesting (neither lies in the other): their union.
TEST(OrthoClipperExOutputs, MergedExtendedBoundariesClipByTheirMergedContours) {
  struct Merged : KvGiExtendedClipBoundary {
    using KvGiExtendedClipBoundary::KvGiExtendedClipBoundary;
    int32_t clipKind() const override { return KvGiOrthoClipperExImpl::kMergedExtended; }
  };
  KvArray<KvGePoint2d> two;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(6, 0), KvGePoint2d(6, 6),
                               KvGePoint2d(0, 6), KvGePoint2d(3, 3), KvGePoint2d(9, 3),
                               KvGePoint2d(9, 9), KvGePoint2d(3, 9)})
    two.pushBack(p);
  KvArray<int32_t> plain, hole;
  plain.pushBack(4);
  plain.pushBack(4);
  hole.pushBack(4);
  hole.pushBack(-4);
  const Merged evenOdd(plain, two), inOrder(hole, two);
  const KvGiExtendedClipBoundary nested(plain, two);
  struct Case {
    const char* what;
    const KvGiAbstractClipBoundary* described;
    bool firstOnly, both, secondOnly;  // (1, 1), (4, 4), (8, 8)
  };
  const Case cases[] = {
      {"kind 3, even-odd", &evenOdd, true, false, true},
      {"kind 3, in order", &inOrder, true, false, false},
      {"kind 2", &nested, true, true, true},
  };
  KvGiClipBoundary record;
  record.points.pushBack(KvGePoint2d(-50, -50));
  record.points.pushBack(KvGePoint2d(50, 50));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    node.clipper->pushClipBoundary(record, k.described, nullptr);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(1, 1, 0)), k.firstOnly ? 1 : -1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(4, 4, 0)), k.both ? 1 : -1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(8, 8, 0)), k.secondOnly ? 1 : -1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(20, 20, 0)), -1);
  }
}

// Stage records come from the node's pool: popped stages leave theirs for the next pushes, so
// the node holds as many as the deepest stack it had, and a record taken again starts as a new
// stage (no polygon, limits or switches of the stage it was).
TEST(OrthoClipperExOutputs, StageRecordsAreReusedAndStartAfresh) {
  Node node;
  auto pushLimited = [&] {
    node.clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 10}}}, {},
                                   KvGiOrthoClipperExImpl::kLoopsOuter, true, nullptr, true, -1,
                                   true, 1);
  };
  pushLimited();
  node.pushHalfSpace(KvGiOrthoClipperExImpl::kStageSections | KvGiOrthoClipperExImpl::kStageDisabled);
  pushLimited();
  EXPECT_EQ(node.clipper->stageRecordCount(), 3);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    while (node.clipper->popClipStage()) {
    }
    // Every record free now: the first pushes take them back in turn.
    node.pushHalfSpace(0);
    int32_t planes = -1, loops = -1;
    ASSERT_TRUE(node.clipper->clipStageInfo(0, &planes, &loops));
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(loops, 0);
    EXPECT_TRUE(node.clipper->isStageEnabled(0));
    EXPECT_FALSE(node.clipper->isStageSectioning(0));
    EXPECT_FALSE(node.clipper->isInverted());
    std::vector<KvGiClipPlaneDesc> described;
    ASSERT_TRUE(node.clipper->clipStagePlanes(0, described));
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(described[0].kind, KvGiClipPlaneDesc::kPlain);
    KvGiClipZLimits limits;
    std::vector<int32_t> counts;
    std::vector<KvGePoint2d> points;
    node.clipper->extendedBoundary(counts, points, limits);
    EXPECT_FALSE(limits.clipLower || limits.clipUpper);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(2, 1, 5)), 1);
    pushLimited();
    pushLimited();
    EXPECT_EQ(node.clipper->stageRecordCount(), 3);
  }
  pushLimited();
  EXPECT_EQ(node.clipper->stageRecordCount(), 4);
  node.clipper->clearClipStages();
  EXPECT_EQ(node.clipper->stageRecordCount(), 4);
  EXPECT_EQ(node.clipper->numClipStages(), 0);
  node.clipper->clearClipStages(true);
  EXPECT_EQ(node.clipper->stageRecordCount(), 0);
}

// A primitive clipped by its drawing gives the cutting output only what cutting planes took of
// that drawing: a circle outside the (plain) polygon boundary gives it nothing, one inside the
// boundary but past the cutting plane gives it all of its drawing, one across both the part
// past the plane inside the boundary.
TEST(OrthoClipperExOutputs, DrawingsClippedWholeGiveTheCuttingOutputOnlyWhatThePlaneTook) {
  struct Case {
    const char* what;
    KvGePoint3d centre;
    bool kept, cut;
  };
  const Case cases[] = {
      {"outside the boundary", {30, 30, 0}, false, false},
      {"past the plane", {7, 5, 0}, false, true},
      {"across both", {4, 9, 0}, true, true},
      {"before the plane", {2, 5, 0}, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    node.clipper->setAnalyticClipping(false);
    Recorder cut;
    node.clipper->cuttingOutput().attachDestination(cut);
    node.clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, nullptr, false,
                                   0, false, 0);
    node.pushHalfSpace(KvGiOrthoClipperExImpl::kStageCutting);
    node.in().circleProc(k.centre, 1.5, KvGeVector3d(0, 0, 1), nullptr);
    EXPECT_EQ(!node.sink.out.empty(), k.kept);
    EXPECT_EQ(!cut.out.empty(), k.cut);
    for (const Primitive& p : cut.out)
      for (const KvGePoint3d& q : p.points) {
        EXPECT_GE(q.x, 4 - 1e-9);
        EXPECT_LE(q.y, 10 + 1e-9);
      }
  }
}

// Primitives clipped by their drawing are measured first: one wholly past a cutting plane goes
// to the cutting output whole, as the circle it is; with the extents test off it is drawn and
// its pieces go there instead. One wholly inside passes whole either way.
TEST(OrthoClipperExOutputs, TheExtentsTestSendsWholePrimitivesWhereTheyBelong) {
  struct Case {
    const char* what;
    KvGePoint3d centre;
    bool testOff;
    const char* keptKind;  // null: nothing kept
    const char* cutKind;   // null: nothing cut
  };
  const Case cases[] = {
      {"past the plane", {8, 0, 0}, false, nullptr, "circle"},
      {"past the plane, test off", {8, 0, 0}, true, nullptr, "polyline"},
      {"before the plane", {0, 0, 0}, false, "circle", nullptr},
      {"before the plane, test off", {0, 0, 0}, true, "circle", nullptr},
      {"across", {4, 0, 0}, false, "polyline", "polyline"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    node.clipper->setAnalyticClipping(false);
    node.clipper->setExtentsTestOff(k.testOff);
    EXPECT_EQ(node.clipper->extentsTestOff(), k.testOff);
    Recorder cut;
    node.clipper->cuttingOutput().attachDestination(cut);
    node.pushHalfSpace(KvGiOrthoClipperExImpl::kStageCutting);
    node.in().circleProc(k.centre, 2.0, KvGeVector3d(0, 0, 1), nullptr);
    for (const auto& [out, kind] : {std::make_pair(&node.sink.out, k.keptKind),
                                    std::make_pair(&cut.out, k.cutKind)}) {
      EXPECT_EQ(out->empty(), kind == nullptr);
      for (const Primitive& p : *out) EXPECT_EQ(p.kind, kind);
    }
  }
}

// Records what reaches the processor's destination with the colour the traits had then.
struct Coloured : Recorder {
  explicit Coloured(kvgi_pipeline_test::Context& c) : context(c) {}
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    Recorder::polylineProc(count, points, normal, extrusion, marker);
    out.back().color = context.traits_.data.trueColor;
  }
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData* data) override {
    Recorder::shellProc(vertexCount, vertices, faceListSize, faceList, edges, faces, data);
    out.back().color = context.traits_.data.trueColor;
  }
  kvgi_pipeline_test::Context& context;
};

// A boundary of planes that brings a section output and a cut output: while it is entered and
// section outputs are enabled, what its cutting plane removes reaches the processor's
// destination in the cut output's colour, and leaving it sends the section of the cube in the
// section output's colour. A plain boundary entered inside it keeps its outputs; with section
// outputs disabled neither output gets anything.
TEST(ModelToViewProcOutputs, BoundariesOfPlanesBringTheirSectionAndCutOutputs) {
  const KvCmEntityColor plain(0xC3000007u), sectionColour(0xC2FF0000u), cutColour(0xC200FF00u);
  std::vector<KvGePoint3d> cube;
  for (int i = 0; i < 8; ++i) cube.emplace_back(i & 1 ? 8 : 0, i & 2 ? 8 : 0, i & 4 ? 8 : 0);
  const int32_t faces[] = {4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                           4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
  const KvGePoint3d line[] = {{0, 1, 1}, {8, 1, 1}};
  struct Case {
    const char* what;
    bool enableFirst;  // enabled before the boundary is entered, else after
    bool enabled;
    bool nested;  // a plain boundary entered inside, the drawing done there
  };
  const Case cases[] = {
      {"enabled first", true, true, false},
      {"enabled once entered", false, true, false},
      {"inside a plain boundary", true, true, true},
      {"disabled", true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KvSmartPtr<KvGiModelToViewProcImpl> proc =
        KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
    kvgi_pipeline_test::Context context;
    context.traits_.data.trueColor = plain;
    Coloured sink(context);
    KvGiConveyorEntryPoint entry;
    proc->setDrawContext(&context);
    proc->output().attachDestination(sink);
    proc->modelInput().attachSource(entry);
    KvSmartPtr<KvGiSectionGeometryOutputImpl> section =
        KvRxObjectImpl<KvGiSectionGeometryOutputImpl>::createObject();
    KvSmartPtr<KvGiCuttedGeometryOutputImpl> cut =
        KvRxObjectImpl<KvGiCuttedGeometryOutputImpl>::createObject();
    section->setOverrideMask(0x1);
    section->overrideTraits().trueColor = sectionColour;
    cut->setOverrideMask(0x1);
    cut->overrideTraits().trueColor = cutColour;
    KvGiClipBoundary record;
    KvGiPlanesClipBoundary planes;
    planes.planePoints.pushBack(KvGePoint3d(4, 0, 0));
    planes.planeNormals.pushBack(KvGeVector3d(-1, 0, 0));
    planes.section = KvGiPlanesClipBoundary::Description{};
    planes.cut = KvGiPlanesClipBoundary::Description{KvGiPlanesClipBoundary::kAlsoClips, 1e-10};
    planes.sectionOutput = KvRxObjectPtr(section.get());
    planes.cutOutput = KvRxObjectPtr(cut.get());
    if (k.enableFirst) proc->enableSectionOutputs(k.enabled);
    EXPECT_FALSE(proc->sectionOutputsActive());
    proc->pushClipBoundary(&record, &planes);
    if (!k.enableFirst) proc->enableSectionOutputs(k.enabled);
    EXPECT_EQ(proc->sectionOutputsActive(), k.enabled);
    EXPECT_EQ(proc->cutConnector()->output(), static_cast<KvGiClippedGeometryOutput*>(cut.get()));
    KvGiClipBoundary wide;
    wide.points.pushBack(KvGePoint2d(-100, -100));
    wide.points.pushBack(KvGePoint2d(100, 100));
    if (k.nested) proc->pushClipBoundary(&wide, nullptr);
    entry.destination().polylineProc(2, line, nullptr, nullptr, -1);
    entry.destination().shellProc(8, cube.data(), 30, faces, nullptr, nullptr, nullptr);
    // Sectioning and cutting stages take nothing out of the view; the plain one inside does.
    EXPECT_EQ(proc->clipStatus(false, false), k.nested ? 1 : 0);
    if (k.nested) {
      proc->popClipBoundary();
      EXPECT_EQ(proc->sectionOutputsActive(), k.enabled);
    }
    proc->popClipBoundary();
    EXPECT_FALSE(proc->sectionOutputsActive());
    EXPECT_EQ(context.traits_.data.trueColor, plain);
    // Kept: x <= 4 in the plain colour; removed: x >= 4 in the cut colour; the section: x = 4.
    double keptLength = 0, cutLength = 0, keptArea = 0, cutArea = 0, sectionArea = 0;
    for (const Primitive& p : sink.out) {
      double lo = 1e9, hi = -1e9;
      for (const KvGePoint3d& q : p.points) lo = std::fmin(lo, q.x), hi = std::fmax(hi, q.x);
      if (p.color == plain) {
        EXPECT_LE(hi, 4 + 1e-9);
        (p.kind == "polyline" ? keptLength : keptArea) +=
            p.kind == "polyline" ? polylineLength(p) : shellArea(p);
      } else if (p.color == cutColour) {
        EXPECT_GE(lo, 4 - 1e-9);
        (p.kind == "polyline" ? cutLength : cutArea) +=
            p.kind == "polyline" ? polylineLength(p) : shellArea(p);
      } else {
        EXPECT_EQ(p.color, sectionColour);
        EXPECT_EQ(p.kind, "shell");
        EXPECT_NEAR(lo, 4.0, 1e-9);
        EXPECT_NEAR(hi, 4.0, 1e-9);
        sectionArea += shellArea(p);
      }
    }
    EXPECT_NEAR(keptLength, 4.0, 1e-9);
    // The face at x = 0 and half of each of the four faces across the plane, on either side.
    EXPECT_NEAR(keptArea, 64.0 + 4 * 32.0, 1e-9);
    EXPECT_NEAR(cutLength, k.enabled ? 4.0 : 0.0, 1e-9);
    EXPECT_NEAR(cutArea, k.enabled ? 64.0 + 4 * 32.0 : 0.0, 1e-9);
    EXPECT_NEAR(sectionArea, k.enabled ? 64.0 : 0.0, 1e-9);
    proc->modelInput().detachSource(entry);
  }
}

// Working beside other threads, a processor writes into outputs of its own: copies of those the
// boundary brings, with their settings, while the boundary's own outputs stay untouched.
TEST(ModelToViewProcOutputs, BesideOtherThreadsTheProcessorUsesCopiesOfTheOutputs) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const KvCmEntityColor plain(0xC3000007u), cutColour(0xC200FF00u);
  kvgi_pipeline_test::Context context;
  context.traits_.data.trueColor = plain;
  Coloured sink(context);
  KvGiConveyorEntryPoint entry;
  KvSmartPtr<KvGiCuttedGeometryOutputImpl> cut =
      KvRxObjectImpl<KvGiCuttedGeometryOutputImpl>::createObject();
  cut->setOverrideMask(0x1);
  cut->overrideTraits().trueColor = cutColour;
  KvSmartPtr<KvGiModelToViewProcImpl> proc =
      KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
  proc->setDrawContext(&context);
  proc->output().attachDestination(sink);
  proc->modelInput().attachSource(entry);
  proc->enableSectionOutputs(true);
  KvGiClipBoundary record;
  KvGiPlanesClipBoundary planes;
  planes.planePoints.pushBack(KvGePoint3d(4, 0, 0));
  planes.planeNormals.pushBack(KvGeVector3d(-1, 0, 0));
  planes.cut = KvGiPlanesClipBoundary::Description{KvGiPlanesClipBoundary::kAlsoClips, 1e-10};
  planes.cutOutput = KvRxObjectPtr(cut.get());
  {
    struct Threads {
      Threads() { kvrxActiveThreads().activeCount.store(2); }
      ~Threads() { kvrxActiveThreads().activeCount.store(1); }
    } threads;
    proc->pushClipBoundary(&record, &planes);
  }
  KvGiClippedGeometryOutput* used = proc->cutConnector()->output();
  ASSERT_NE(used, nullptr);
  EXPECT_NE(used, static_cast<KvGiClippedGeometryOutput*>(cut.get()));
  EXPECT_NE(dynamic_cast<KvGiCuttedGeometryOutputImpl*>(used), nullptr);
  EXPECT_EQ(used->overrideMask(), 0x1u);
  EXPECT_EQ(cut->sourceInterface(), nullptr);
  EXPECT_EQ(cut->referenceCount(), 2);  // the test's and the boundary's
  const KvGePoint3d line[] = {{0, 1, 1}, {8, 1, 1}};
  entry.destination().polylineProc(2, line, nullptr, nullptr, -1);
  ASSERT_EQ(sink.out.size(), 2u);
  EXPECT_EQ(sink.out[0].color, plain);
  EXPECT_EQ(sink.out[1].color, cutColour);
  EXPECT_NEAR(sink.out[1].points[0].x, 4.0, 1e-12);
  proc->popClipBoundary();
  EXPECT_EQ(proc->cutConnector()->output(), nullptr);
  proc->modelInput().detachSource(entry);
}

// An output of the other kind brought by a boundary of planes is refused with an error, alone or
// beside other threads: the boundary is entered all the same, and leaving it leaves nothing behind.
TEST(ModelToViewProcOutputs, AnOutputOfTheOtherKindIsRefused) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    KvSmartPtr<KvGiCuttedGeometryOutputImpl> cut =
        KvRxObjectImpl<KvGiCuttedGeometryOutputImpl>::createObject();
    KvSmartPtr<KvGiModelToViewProcImpl> proc =
        KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
    kvgi_pipeline_test::Context context;
    kvgi_pipeline_test::Sink sink;
    proc->setDrawContext(&context);
    proc->output().attachDestination(sink);
    proc->enableSectionOutputs(true);
    KvGiClipBoundary record;
    KvGiPlanesClipBoundary planes;
    planes.planePoints.pushBack(KvGePoint3d(4, 0, 0));
    planes.planeNormals.pushBack(KvGeVector3d(-1, 0, 0));
    planes.section = KvGiPlanesClipBoundary::Description{};
    planes.sectionOutput = KvRxObjectPtr(cut.get());  // a cut output where a section one belongs
    bool refused = false;
    {
      struct Threads {
        explicit Threads(int n) { kvrxActiveThreads().activeCount.store(n); }
        ~Threads() { kvrxActiveThreads().activeCount.store(1); }
      } active(threads);
      try {
        proc->pushClipBoundary(&record, &planes);
      } catch (const KvError& e) {
        refused = e.resultCode() == eNotThatKindOfClass;
      }
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(proc->isClipping());
    EXPECT_FALSE(proc->sectionOutputsActive());
    proc->popClipBoundary();
    EXPECT_FALSE(proc->isClipping());
  }
}

// The clipper works in the eye space, the world or the output space; the region a boundary keeps
// is the same in each, so what reaches the destination is too, from the model input and from the
// second input (which brings eye space). The transform behind the clipper is what is left of
// the way to output space. A space of no kind leaves the transforms as they were and takes the
// boundary as it is, in the space the clipper then sees (here the output space).
TEST(ModelToViewProcSpaces, EverySpaceClipsTheSameRegion) {
  // The transform nodes make their translation optimisers through the graphics module.
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const KvGeMatrix3d worldToEye =
      KvGeMatrix3d::rotationMatrix(0.3, KvGeVector3d(0, 0, 1), KvGePoint3d(1, 2, 0)) *
      KvGeMatrix3d::translationMatrix(KvGeVector3d(5, -3, 0));
  const KvGeMatrix3d eyeToOutput = KvGeMatrix3d::translationMatrix(KvGeVector3d(100, 50, 0)) *
                                   KvGeMatrix3d::uniformScaleMatrix(2.0);
  const KvGeMatrix3d model = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 10, 0));
  const KvGeMatrix3d modelToOutput = eyeToOutput * worldToEye * model;
  // The boundary in the model's own space (clip space = model space here): x in [0, 4].
  KvGiClipBoundary record;
  record.points.pushBack(KvGePoint2d(0, -100));
  record.points.pushBack(KvGePoint2d(4, 100));
  const KvGePoint3d line[] = {{-3, 1, 0}, {9, 1, 0}};
  const KvGePoint3d outputLine[] = {modelToOutput * line[0], modelToOutput * line[1]};
  const KvGePoint3d eyeLine[] = {worldToEye * model * line[0], worldToEye * model * line[1]};
  struct Case {
    const char* what;
    int32_t space;
    KvGeMatrix3d behind;  // the transform after the clipper
  };
  const Case cases[] = {
      {"eye", KvGiModelToViewProcImpl::kEyeSpace, eyeToOutput},
      {"world", KvGiModelToViewProcImpl::kWorldSpace, eyeToOutput * worldToEye},
      {"output", KvGiModelToViewProcImpl::kOutputSpace, KvGeMatrix3d()},
  };
  const KvGePoint3d keptFrom = modelToOutput * KvGePoint3d(0, 1, 0);
  const KvGePoint3d keptTo = modelToOutput * KvGePoint3d(4, 1, 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The processor goes first: a failed check leaves it with its inputs attached.
    kvgi_pipeline_test::Context context;
    Recorder sink;
    KvGiConveyorEntryPoint entry, second;
    KvSmartPtr<KvGiModelToViewProcImpl> proc =
        KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
    proc->setDrawContext(&context);
    proc->output().attachDestination(sink);
    proc->modelInput().attachSource(entry);
    proc->secondInput().attachSource(second);
    proc->assignClippingSpace(k.space);
    EXPECT_EQ(proc->clippingSpace(), k.space);
    proc->setWorldToEyeTransform(worldToEye);
    proc->setEyeToOutputTransform(eyeToOutput);
    proc->pushModelTransform(model);
    proc->pushClipBoundary(&record, nullptr);
    EXPECT_TRUE(proc->outputTransform().isEqualTo(k.behind, 1e-12));
    entry.destination().polylineProc(2, line, nullptr, nullptr, -1);
    second.destination().polylineProc(2, eyeLine, nullptr, nullptr, -1);
    ASSERT_EQ(sink.out.size(), 2u);
    for (const Primitive& p : sink.out) {
      ASSERT_EQ(p.points.size(), 2u);
      EXPECT_NEAR(p.points[0].distanceTo(keptFrom), 0.0, 1e-9);
      EXPECT_NEAR(p.points[1].distanceTo(keptTo), 0.0, 1e-9);
    }
    // Left, both inputs go straight to output space again.
    proc->popClipBoundary();
    sink.out.clear();
    entry.destination().polylineProc(2, line, nullptr, nullptr, -1);
    second.destination().polylineProc(2, eyeLine, nullptr, nullptr, -1);
    ASSERT_EQ(sink.out.size(), 2u);
    for (const Primitive& p : sink.out) {
      ASSERT_EQ(p.points.size(), 2u);
      EXPECT_NEAR(p.points[0].distanceTo(outputLine[0]), 0.0, 1e-9);
      EXPECT_NEAR(p.points[1].distanceTo(outputLine[1]), 0.0, 1e-9);
    }
    proc->modelInput().detachSource(entry);
    proc->secondInput().detachSource(second);
  }
  {
    SCOPED_TRACE("no kind of space");
    Recorder sink;
    KvGiConveyorEntryPoint entry;
    KvSmartPtr<KvGiModelToViewProcImpl> proc =
        KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
    proc->output().attachDestination(sink);
    proc->modelInput().attachSource(entry);
    proc->setEyeToOutputTransform(eyeToOutput);
    proc->assignClippingSpace(7);
    proc->pushClipBoundary(&record, nullptr);
    // The model goes to output space before the clipper, whose boundary is x in [0, 4] there.
    const KvGePoint3d across[] = {{-60, 0, 0}, {9, 0, 0}};
    entry.destination().polylineProc(2, across, nullptr, nullptr, -1);
    ASSERT_EQ(sink.out.size(), 1u);
    EXPECT_NEAR(sink.out[0].points[0].x, 0.0, 1e-9);
    EXPECT_NEAR(sink.out[0].points[1].x, 4.0, 1e-9);
    proc->popClipBoundary();
    proc->modelInput().detachSource(entry);
  }
}

// A single point swept along its extrusion is a segment: what a cutting plane takes of it goes
// to the cutting output as a plain segment with the base marker; one wholly past the plane goes
// there whole, as it came.
TEST(OrthoClipperExOutputs, CuttingPlanesTakeTheirPartOfAnExtrudedPoint) {
  struct Case {
    const char* what;
    KvGePoint3d point;
    KvGeVector3d extrusion;
    int keptPieces;
    const char* cutKind;  // null: nothing cut
    size_t cutPoints;
    double cutFrom, cutTo;
  };
  const Case cases[] = {
      {"across the plane", {2, 0, 0}, {4, 0, 0}, 1, "polyline", 2, 4, 6},
      {"past the plane", {5, 0, 0}, {1, 0, 0}, 0, "polyline", 1, 5, 5},
      {"before the plane", {1, 0, 0}, {1, 0, 0}, 1, nullptr, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    Recorder cut;
    node.clipper->cuttingOutput().attachDestination(cut);
    node.pushHalfSpace(KvGiOrthoClipperExImpl::kStageCutting);
    node.in().polylineProc(1, &k.point, nullptr, &k.extrusion, 9);
    EXPECT_EQ(int(node.sink.out.size()), k.keptPieces);
    if (!k.cutKind) {
      EXPECT_TRUE(cut.out.empty());
      continue;
    }
    ASSERT_EQ(cut.out.size(), 1u);
    EXPECT_EQ(cut.out[0].kind, k.cutKind);
    EXPECT_EQ(cut.out[0].marker, 9);
    ASSERT_EQ(cut.out[0].points.size(), k.cutPoints);
    EXPECT_NEAR(cut.out[0].points.front().x, k.cutFrom, 1e-12);
    EXPECT_NEAR(cut.out[0].points.back().x, k.cutTo, 1e-12);
    // Whole, it keeps its extrusion; a piece is the plain segment.
    EXPECT_EQ(cut.out[0].hasExtrusion, k.cutPoints == 1);
  }
}

// An image that a cutting plane takes whole goes to the cutting output as it came, without a
// boundary of its own; one across the plane goes there as the image of the part taken.
TEST(OrthoClipperExOutputs, ImagesTakenWholeByACuttingPlaneGoAsTheyCame) {
  struct Counts : kvgi_pipeline_test::Sink {
    void rasterImageProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                         const KvGiRasterImage*, int32_t count, const KvGePoint2d*, bool, double,
                         double, double) override {
      counts.push_back(count);
    }
    std::vector<int32_t> counts;
  };
  KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setSize(2, 2);
  struct Case {
    const char* what;
    double x;  // the image's origin; it covers x + 0.5 .. x + 2.5
    std::vector<int32_t> kept, cut;
  };
  const Case cases[] = {
      {"past the plane", 5, {}, {0}},
      {"across the plane", 2.5, {4}, {4}},
      {"before the plane", 0, {0}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    Counts kept, cut;
    node.clipper->outputSide().attachDestination(kept);
    node.clipper->cuttingOutput().attachDestination(cut);
    node.pushHalfSpace(KvGiOrthoClipperExImpl::kStageCutting);
    node.clipper->setExtentsTestOff(true);
    node.in().rasterImageProc(KvGePoint3d(k.x, 0, 0), KvGeVector3d(1, 0, 0),
                              KvGeVector3d(0, 1, 0), image.get(), 0, nullptr, false, 50, 50, 0);
    EXPECT_EQ(kept.counts, k.kept);
    EXPECT_EQ(cut.counts, k.cut);
  }
}

// Faces that a cutting plane takes whole go to the cutting output as they came: a polygon as a
// polygon, a shell and a mesh as themselves.
TEST(OrthoClipperExOutputs, FacesTakenWholeByACuttingPlaneGoAsTheyCame) {
  const KvGePoint3d tri[] = {{5, 0, 0}, {7, 0, 0}, {6, 2, 0}};
  const int32_t faces[] = {3, 0, 1, 2};
  const KvGePoint3d grid[] = {{5, 0, 0}, {7, 0, 0}, {5, 2, 0}, {7, 2, 0}};
  struct Case {
    const char* what;
    std::function<void(KvGiConveyorGeometry&)> draw;
    const char* kind;
  };
  const Case cases[] = {
      {"polygon", [&](KvGiConveyorGeometry& g) { g.polygonProc(3, tri, nullptr, nullptr); },
       "polygon"},
      {"shell",
       [&](KvGiConveyorGeometry& g) { g.shellProc(3, tri, 4, faces, nullptr, nullptr, nullptr); },
       "shell"},
      {"mesh", [&](KvGiConveyorGeometry& g) { g.meshProc(2, 2, grid, nullptr, nullptr, nullptr); },
       "mesh"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    Recorder cut;
    node.clipper->cuttingOutput().attachDestination(cut);
    node.pushHalfSpace(KvGiOrthoClipperExImpl::kStageCutting);
    k.draw(node.in());
    EXPECT_TRUE(node.sink.out.empty());
    ASSERT_EQ(cut.out.size(), 1u);
    EXPECT_EQ(cut.out[0].kind, k.kind);
    EXPECT_EQ(node.clipper->clipStatus(), 16);
  }
}

}  // namespace kvgiorthoclipperexoutputstest
