#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvMdBodyStorage.h"
#include "KvMdBrepComparison.h"
#include "KvMdSerializer.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"
#include "KvMdTopologyFactory.h"

namespace {

using BodyPtr = std::unique_ptr<KvMdBody>;
using BodyMaker = std::function<BodyPtr()>;

std::string narrow(const KvString& text) { return std::string(text.toAnsi()); }

// The code a factory-style error carries: KvError (code, text) wraps the code as its previous.
KvResult comparisonErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

std::string firstLine(const KvError& e) {
  const std::string full = narrow(e.fullText());
  return full.substr(0, full.find('\n'));
}

// Corner i of the box [0,a] x [0,b] x [0,c]: bit 0 picks x, bit 1 y, bit 2 z, as the shared box
// fixture numbers them.
std::vector<KvGePoint3d> boxCorners(double a, double b, double c) {
  std::vector<KvGePoint3d> corners;
  for (int i = 0; i < 8; ++i)
    corners.emplace_back((i & 1) ? a : 0.0, (i & 2) ? b : 0.0, (i & 4) ? c : 0.0);
  return corners;
}

struct PlanarFace {
  std::vector<int> corners;  // counter-clockwise seen from outside
  int plane;                 // faces naming the same number share one plane object
};

// A body of planar polygons over the given corners, in one shell, built through the factory.
// Each plane's frame comes from the first face naming it; every coedge carries its line in that
// plane's parameters.
BodyPtr buildPlanarBody(const std::vector<KvGePoint3d>& points,
                        const std::vector<PlanarFace>& faces) {
  KvMdTopologyFactory factory;
  std::vector<KvMdVertex*> corners;
  for (const KvGePoint3d& p : points)
    corners.push_back(factory.createVertex(p));
  kvmdtest::BoxEdgeBook book{factory, corners.data(), {}};
  struct Frame {
    KvGePoint3d origin;
    KvGeVector3d u, v;
    KvGePlane* shared = nullptr;
  };
  std::vector<Frame> frames(faces.size());
  std::vector<bool> framed(faces.size(), false);
  KvArray<KvMdFace*> made;
  for (const PlanarFace& f : faces) {
    Frame& frame = frames[f.plane];
    if (!framed[f.plane]) {
      const KvGePoint3d& p0 = points[f.corners.front()];
      frame.origin = p0;
      frame.u = (points[f.corners[1]] - p0).unitCopy();
      const KvGeVector3d w = points[f.corners.back()] - p0;
      frame.v = (w - frame.u * w.dotProduct(frame.u)).unitCopy();
      frame.shared = new KvGePlane(p0, frame.u, frame.v);
      framed[f.plane] = true;
    }
    auto uvOf = [&](int corner) {
      const KvGeVector3d d = points[corner] - frame.origin;
      return KvGePoint2d(d.dotProduct(frame.u), d.dotProduct(frame.v));
    };
    KvArray<KvMdCoedge*> loop;
    const size_t n = f.corners.size();
    for (size_t k = 0; k < n; ++k) {
      const int from = f.corners[k], to = f.corners[(k + 1) % n];
      loop.pushBack(book.coedge(from, to, uvOf(from), uvOf(to)));
    }
    made.pushBack(factory.createFace(frame.shared, false,
                                     KvArray<KvMdLoop*>{factory.createLoop(loop)}, false));
  }
  KvMdShell* shell = factory.createShell(made);
  return BodyPtr(factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

const std::vector<PlanarFace> kBoxFaces = {{{0, 2, 3, 1}, 0}, {{4, 5, 7, 6}, 1}, {{0, 1, 5, 4}, 2},
                                           {{2, 6, 7, 3}, 3}, {{0, 4, 6, 2}, 4}, {{1, 3, 7, 5}, 5}};

// The box with its bottom cut along the diagonal from corner 0 to corner 3 into two triangles,
// on the bottom's plane object or (ownPlane) the second on a plane object of its own.
BodyPtr makeSplitBox(double a, double b, double c, bool ownPlane) {
  std::vector<PlanarFace> faces = kBoxFaces;
  faces[0] = {{0, 2, 3}, 0};
  faces.push_back({{0, 3, 1}, ownPlane ? 6 : 0});
  return buildPlanarBody(boxCorners(a, b, c), faces);
}

// The rectangle [0,a] x [0,b] at height z, facing +z, as an open sheet.
BodyPtr makeSheet(double a, double b, double z) {
  return buildPlanarBody(
      {KvGePoint3d(0, 0, z), KvGePoint3d(a, 0, z), KvGePoint3d(a, b, z), KvGePoint3d(0, b, z)},
      {{{0, 1, 2, 3}, 0}});
}

// The shared box with a free edge from corner 0 to corner 3 along the bottom's diagonal: a line
// segment, or (unbounded) a line over the same stretch.
BodyPtr makeBoxWithFreeDiagonal(double a, double b, double c, bool unbounded) {
  BodyPtr body = kvmdtest::makeBox(a, b, c);
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body.get());
  KvMdVertex* from = body->storage->vertices[0];
  KvMdVertex* to = body->storage->vertices[3];
  KvGeCurve3d* curve = unbounded ? static_cast<KvGeCurve3d*>(new KvGeLine3d(from->point, to->point))
                                 : new KvGeLineSeg3d(from->point, to->point);
  KvMdEdge* edge = factory.createEdge(curve, false, KvGeParamInterval(0.0, 1.0), from, to);
  factory.addFreeEdgeToShell(edge, body->complexes[0]->shells[0]);
  factory.releaseStorage();
  return body;
}

// The shared box with one more vertex, alone in a shell of the box's complex.
BodyPtr makeBoxWithFreeVertex(double a, double b, double c, const KvGePoint3d& at) {
  BodyPtr body = kvmdtest::makeBox(a, b, c);
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body.get());
  KvMdShell* shell =
      factory.createShellFromFreeVertices(KvArray<KvMdVertex*>{factory.createVertex(at)});
  KvMdTopology::appendChild(shell, body->complexes[0]);
  factory.releaseStorage();
  return body;
}

BodyPtr moved(BodyPtr body, const KvGeVector3d& by) {
  body->transformBy(KvGeMatrix3d::translationMatrix(by));
  return body;
}

struct Difference {
  int32_t kind;
  std::string message;
};

std::vector<Difference> differences(KvMdBody* a, KvMdBody* b, uint32_t checks,
                                    BrepComparisonResult* keep = nullptr) {
  KvMdBrepComparison comparison;
  comparison.setBody(0, a);
  comparison.setBody(1, b);
  comparison.setChecks(checks);
  comparison.run();
  BrepComparisonResult result;
  const bool empty = comparison.takeResult(result);
  EXPECT_EQ(empty, result.entryCount() == 0);
  std::vector<Difference> found;
  for (int32_t i = 0; i < result.entryCount(); ++i)
    found.push_back({result.entry(i).kind, narrow(result.entry(i).message)});
  if (keep) *keep = result;
  return found;
}

void expectDifferences(const std::vector<Difference>& got, const std::vector<Difference>& want,
                       const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << label << " entry " << i;
    EXPECT_EQ(got[i].message, want[i].message) << label << " entry " << i;
  }
}

struct ComparisonCase {
  const char* label;
  BodyMaker a, b;
  uint32_t checks;
  std::vector<Difference> want;
};

void runCases(const std::vector<ComparisonCase>& cases) {
  for (const ComparisonCase& c : cases) {
    BodyPtr a = c.a(), b = c.b();
    expectDifferences(differences(a.get(), b.get(), c.checks), c.want, c.label);
  }
}

BodyMaker box(double a, double b, double c) {
  return [=] { return kvmdtest::makeBox(a, b, c); };
}
BodyMaker cylinder(double r, double h) {
  return [=] { return kvmdtest::makeCylinder(r, h); };
}

TEST(KvMdBrepComparisonTest, CountsStopAtTheFirstCountThatDiffers) {
  const KvGePoint3d topCentre(1, 1, 3);
  runCases({
      {"same box", box(2, 2, 3), box(2, 2, 3), kMdCompareCounts, {}},
      {"box and cylinder",
       box(2, 2, 3),
       cylinder(1, 3),
       kMdCompareCounts,
       {{1, "Different count of faces: 6 and 3"}}},
      {"cylinder and box",
       cylinder(1, 3),
       box(2, 2, 3),
       kMdCompareCounts,
       {{1, "Different count of faces: 3 and 6"}}},
      // A free edge between two corners adds an edge and no vertex; the vertices are not
      // compared once the edges differ.
      {"free edge",
       box(2, 2, 3),
       [] { return makeBoxWithFreeDiagonal(2, 2, 3, false); },
       kMdCompareCounts,
       {{2, "Different count of edges: 12 and 13"}}},
      {"free vertex",
       [&] { return makeBoxWithFreeVertex(2, 2, 3, topCentre); },
       box(2, 2, 3),
       kMdCompareCounts,
       {{3, "Different count of vertices: 9 and 8"}}},
      {"split bottom",
       [] { return makeSplitBox(2, 2, 3, false); },
       box(2, 2, 3),
       kMdCompareCounts,
       {{1, "Different count of faces: 7 and 6"}}},
  });
}

TEST(KvMdBrepComparisonTest, KindsListAsKindsFirstThenTheKindsOnlyBHas) {
  auto splitShared = [] { return makeSplitBox(2, 2, 3, false); };
  auto splitOwn = [] { return makeSplitBox(2, 2, 3, true); };
  auto freeSegment = [] { return makeBoxWithFreeDiagonal(2, 2, 3, false); };
  auto freeLine = [] { return makeBoxWithFreeDiagonal(2, 2, 3, true); };
  runCases({
      {"box and cylinder surfaces",
       box(2, 2, 3),
       cylinder(1, 3),
       kMdCompareSurfaceKinds | kMdComparePlaneRule,
       {{5, "Different count of surfaces of type plane: 6 and 2"},
        {5, "Different count of surfaces of type cylinder: 0 and 1"}}},
      {"cylinder and box surfaces",
       cylinder(1, 3),
       box(2, 2, 3),
       kMdCompareSurfaceKinds,
       {{5, "Different count of surfaces of type plane: 2 and 6"},
        {5, "Different count of surfaces of type cylinder: 1 and 0"}}},
      {"box and cylinder curves",
       box(2, 2, 3),
       cylinder(1, 3),
       kMdCompareCurveKinds,
       {{6, "Different count of curves of type line segment 3d: 12 and 1"},
        {6, "Different count of curves of type circle arc 3d: 0 and 2"}}},
      {"segment and line",
       freeSegment,
       freeLine,
       kMdCompareCurveKinds,
       {{6, "Different count of curves of type line segment 3d: 13 and 12"},
        {6, "Different count of curves of type line 3d: 0 and 1"}}},
      {"same curve kinds", splitShared, freeSegment, kMdCompareCurveKinds, {}},
      // One plane cut into two faces: counted by faces it differs, by plane objects it does not.
      {"split without the plane rule",
       splitShared,
       freeSegment,
       kMdCompareSurfaceKinds,
       {{5, "Different count of surfaces of type plane: 7 and 6"}}},
      {"split under the plane rule",
       splitShared,
       freeSegment,
       kMdCompareSurfaceKinds | kMdComparePlaneRule,
       {}},
      {"two planes under the plane rule",
       splitOwn,
       freeSegment,
       kMdCompareSurfaceKinds | kMdComparePlaneRule,
       {{5, "Different count of surfaces of type plane: 7 and 6"}}},
      {"same surface kinds", cylinder(1, 3), cylinder(2, 5), kMdCompareSurfaceKinds, {}},
  });
}

TEST(KvMdBrepComparisonTest, KindNamesFollowTheEntityKinds) {
  const struct {
    int32_t kind;
    const char* surface;
    const char* curve;
  } names[] = {
      {11, "unexpected surface type", "circle arc 3d"},
      {17, "unexpected surface type", "elliptic arc 3d"},
      {19, "unexpected surface type", "line 3d"},
      {23, "unexpected surface type", "line segment 3d"},
      {25, "plane", "unexpected curve type"},
      {29, "sphere", "unexpected curve type"},
      {30, "cylinder", "unexpected curve type"},
      {31, "torus", "unexpected curve type"},
      {32, "cone", "unexpected curve type"},
      {42, "unexpected surface type", "NURB curve 3d"},
      {49, "NURB surface", "unexpected curve type"},
      {73, "elliptic cone", "unexpected curve type"},
      {74, "elliptic cylinder", "unexpected curve type"},
      {83, "revolved surface", "unexpected curve type"},
      {84, "ruled surface", "unexpected curve type"},
      {-1, "unexpected surface type", "unexpected curve type"},
  };
  for (const auto& n : names) {
    EXPECT_EQ(narrow(KvString(kvmdSurfaceKindName(n.kind))), n.surface) << n.kind;
    EXPECT_EQ(narrow(KvString(kvmdCurveKindName(n.kind))), n.curve) << n.kind;
  }
  // The kernel's own kinds carry the numbers the names are keyed by.
  KvGePlane plane;
  KvGeLine3d line(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  EXPECT_EQ(narrow(KvString(kvmdSurfaceKindName(plane.kind()))), "plane");
  EXPECT_EQ(narrow(KvString(kvmdCurveKindName(line.kind()))), "line 3d");
}

TEST(KvMdBrepComparisonTest, BoxesAgreeWithinFivePercentOfTheFirstBodysExtent) {
  // 0.05 x 20 is 1 exactly, so the boundary rows test the comparison and not rounding.
  auto shifted = [](double x, double y, double z) {
    return [=] { return moved(kvmdtest::makeBox(20, 20, 20), KvGeVector3d(x, y, z)); };
  };
  const std::vector<Difference> differ = {{7, "Different bounding boxes"}};
  runCases({
      {"same", box(20, 20, 20), box(20, 20, 20), kMdCompareBoxes, {}},
      {"x by 5 %", box(20, 20, 20), shifted(1, 0, 0), kMdCompareBoxes, {}},
      {"z by -5 %", box(20, 20, 20), shifted(0, 0, -1), kMdCompareBoxes, {}},
      {"x by more", box(20, 20, 20), shifted(1.0001, 0, 0), kMdCompareBoxes, differ},
      {"y by more", box(20, 20, 20), shifted(0, -1.0001, 0), kMdCompareBoxes, differ},
      {"longer by 5 %", box(20, 20, 20), box(21, 20, 20), kMdCompareBoxes, {}},
      {"longer by more", box(20, 20, 20), box(20, 20, 21.01), kMdCompareBoxes, differ},
      // A's extent sets the tolerance: 5 % of 10 is 0.5.
      {"measured on A", box(10, 20, 20), box(10.6, 20, 20), kMdCompareBoxes, differ},
      {"measured on A, within", box(10, 20, 20), box(10.4, 20, 20), kMdCompareBoxes, {}},
      // Flat along z: rounding noise agrees, a visible shift does not.
      {"flat, noise",
       [] { return makeSheet(4, 3, 0); },
       [] { return makeSheet(4, 3, 3e-14); },
       kMdCompareBoxes,
       {}},
      {"flat, shifted", [] { return makeSheet(4, 3, 0); }, [] { return makeSheet(4, 3, 1e-3); },
       kMdCompareBoxes, differ},
      {"flat, wider",
       [] { return makeSheet(4, 3, 0); },
       [] { return makeSheet(4.1, 3, 0); },
       kMdCompareBoxes,
       {}},
  });
}

// The distance from p to the surface of the box [lo, hi], computed apart from the bodies.
double distanceToBoxSurface(const KvGePoint3d& p, const KvGePoint3d& lo, const KvGePoint3d& hi) {
  bool inside = true;
  double outsideSquared = 0.0, toWall = 1e300;
  for (int axis = 0; axis < 3; ++axis) {
    const double below = lo[axis] - p[axis], above = p[axis] - hi[axis];
    if (below > 0 || above > 0) inside = false;
    const double gap = std::max({below, above, 0.0});
    outsideSquared += gap * gap;
    toWall = std::min({toWall, p[axis] - lo[axis], hi[axis] - p[axis]});
  }
  return inside ? toWall : std::sqrt(outsideSquared);
}

// The 5 x 5 lattice of each face of the box [lo, hi], face after face: the corners of the
// sampling grid on a rectangle.
std::vector<KvGePoint3d> boxFaceLattices(const KvGePoint3d& lo, const KvGePoint3d& hi) {
  std::vector<KvGePoint3d> points;
  for (int fixed = 0; fixed < 3; ++fixed)
    for (int side = 0; side < 2; ++side) {
      const int a = (fixed + 1) % 3, b = (fixed + 2) % 3;
      for (int j = 0; j <= 4; ++j)
        for (int k = 0; k <= 4; ++k) {
          double p[3];
          p[fixed] = side ? hi[fixed] : lo[fixed];
          p[a] = lo[a] + (hi[a] - lo[a]) * j / 4.0;
          p[b] = lo[b] + (hi[b] - lo[b]) * k / 4.0;
          points.emplace_back(p[0], p[1], p[2]);
        }
    }
  return points;
}

TEST(KvMdBrepComparisonTest, SamplingReportsTheLargestDistanceAndTheFarPointsOfEachBody) {
  const double kTol = 1e-10;
  const KvGeVector3d shifts[] = {KvGeVector3d(0.5, 0, 0), KvGeVector3d(0, 0, -1.5),
                                 KvGeVector3d(0.3, 0.4, 0), KvGeVector3d(0.25, 0.5, 1)};
  for (const KvGeVector3d& shift : shifts) {
    const KvGePoint3d loA(0, 0, 0), hiA(4, 4, 4);
    const KvGePoint3d loB = loA + shift, hiB = hiA + shift;
    size_t farCount[2] = {0, 0};
    double largest = 0.0;
    for (int side = 0; side < 2; ++side) {
      const auto lattice = side == 0 ? boxFaceLattices(loA, hiA) : boxFaceLattices(loB, hiB);
      for (const KvGePoint3d& p : lattice) {
        const double d =
            side == 0 ? distanceToBoxSurface(p, loB, hiB) : distanceToBoxSurface(p, loA, hiA);
        if (d > kTol) ++farCount[side];
        largest = std::max(largest, d);
      }
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "Difference between bodies : %f", largest);

    BodyPtr a = kvmdtest::makeBox(4, 4, 4);
    BodyPtr b = moved(kvmdtest::makeBox(4, 4, 4), shift);
    BrepComparisonResult result;
    const auto found = differences(a.get(), b.get(), kMdCompareSampling, &result);
    expectDifferences(found, {{8, expected}}, "sampling");
    ASSERT_EQ(result.entryCount(), 1);
    const BrepComparisonResult::Entry entry = result.entry(0);
    EXPECT_EQ(size_t(entry.points[0].length()), farCount[0]) << expected;
    EXPECT_EQ(size_t(entry.points[1].length()), farCount[1]) << expected;
    // Each listed point lies on its own body and away from the other.
    for (const KvGePoint3d& p : entry.points[0]) {
      EXPECT_NEAR(distanceToBoxSurface(p, loA, hiA), 0.0, 1e-12);
      EXPECT_GT(distanceToBoxSurface(p, loB, hiB), kTol);
    }
    for (const KvGePoint3d& p : entry.points[1]) {
      EXPECT_NEAR(distanceToBoxSurface(p, loB, hiB), 0.0, 1e-12);
      EXPECT_GT(distanceToBoxSurface(p, loA, hiA), kTol);
    }
  }
}

TEST(KvMdBrepComparisonTest, SamplingFindsACylinderOffByLessThanTheBoxTolerance) {
  // A radius 1 % larger keeps the boxes within 5 % but moves the side by 0.02.
  BodyPtr a = kvmdtest::makeCylinder(2.0, 3.0);
  BodyPtr b = kvmdtest::makeCylinder(2.02, 3.0);
  expectDifferences(differences(a.get(), b.get(), kMdCompareBoxes), {}, "boxes");
  const auto found = differences(a.get(), b.get(), kMdCompareSampling);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, 8);
  // The side of the larger cylinder lies 0.02 outside the smaller one.
  EXPECT_EQ(found[0].message, "Difference between bodies : 0.020000");
}

// A whole sphere is one face without loops: its samples cover the sphere, so a second sphere of
// another radius about the same centre lies the difference of the radii away from each of them.
TEST(KvMdBrepComparisonTest, SamplingTellsWholeSpheresOfDifferentRadiiApart) {
  const KvGePoint3d centre(1, -2, 0.5);
  const struct {
    double radiusA, radiusB;
  } cases[] = {{1.5, 1.5}, {1.5, 1.55}, {2.0, 1.25}, {0.75, 3.0}};
  for (const auto& c : cases) {
    const std::string label =
        "radii " + std::to_string(c.radiusA) + " and " + std::to_string(c.radiusB);
    BodyPtr a = kvmdtest::makeSphere(c.radiusA, centre);
    BodyPtr b = kvmdtest::makeSphere(c.radiusB, centre);
    BrepComparisonResult result;
    const auto found = differences(a.get(), b.get(), kMdCompareSampling, &result);
    const double gap = std::fabs(c.radiusA - c.radiusB);
    if (gap == 0.0) {
      expectDifferences(found, {}, label);
      continue;
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "Difference between bodies : %f", gap);
    expectDifferences(found, {{8, expected}}, label);
    ASSERT_EQ(result.entryCount(), 1) << label;
    // Every sample of either sphere is far from the other, and lies on its own sphere.
    const BrepComparisonResult::Entry entry = result.entry(0);
    const double radii[2] = {c.radiusA, c.radiusB};
    for (int side = 0; side < 2; ++side) {
      EXPECT_GT(entry.points[side].length(), 0) << label;
      for (const KvGePoint3d& p : entry.points[side])
        EXPECT_NEAR(p.distanceTo(centre), radii[side], 1e-9) << label;
    }
  }
  // Within five per cent of the extent the boxes agree: only the samples tell the spheres apart.
  BodyPtr a = kvmdtest::makeSphere(1.5, centre);
  BodyPtr b = kvmdtest::makeSphere(1.55, centre);
  expectDifferences(differences(a.get(), b.get(), kMdCompareAll),
                    {{8, "Difference between bodies : 0.050000"}}, "all checks");
  // A quarter larger, the sphere's box leaves the five per cent too.
  BodyPtr larger = kvmdtest::makeSphere(1.5 * 1.25, centre);
  expectDifferences(differences(a.get(), larger.get(), kMdCompareAll),
                    {{7, "Different bounding boxes"}, {8, "Difference between bodies : 0.375000"}},
                    "larger sphere");
  KvReplay::Verdict verdict;
  kvmdCompareBodies(verdict, a.get(), b.get(), kvgeDefaultTolerance);
  EXPECT_FALSE(verdict.ok);
  BodyPtr same = kvmdtest::makeSphere(1.5, centre);
  kvmdCompareBodies(verdict, a.get(), same.get(), kvgeDefaultTolerance);
  EXPECT_TRUE(verdict.ok) << narrow(verdict.message);
}

TEST(KvMdBrepComparisonTest, IdenticalBodiesGiveAnEmptyResultAndATrueVerdict) {
  const std::vector<std::pair<const char*, BodyMaker>> bodies = {
      {"box", box(2, 3, 4)},
      {"cylinder", cylinder(1.5, 2)},
      {"split box", [] { return makeSplitBox(2, 3, 4, false); }},
      {"sheet", [] { return makeSheet(4, 3, 0.5); }},
  };
  for (const auto& [label, make] : bodies) {
    BodyPtr original = make();
    for (const bool preserveIds : {false, true}) {
      BodyPtr copy(kvmdCopyBody(original.get(), preserveIds));
      expectDifferences(differences(original.get(), copy.get(), kMdCompareAll), {}, label);
      KvReplay::Verdict verdict;
      verdict.message = u"left over";
      kvmdCompareBodies(verdict, original.get(), copy.get(), kvgeDefaultTolerance);
      EXPECT_TRUE(verdict.ok) << label;
      EXPECT_EQ(narrow(verdict.message), "") << label;
    }
  }
}

TEST(KvMdBrepComparisonTest, VerdictTextListsEveryEntryAfterTheMulticonnectedLine) {
  const std::string multi =
      "Multiconnected faces: different face count but same surfaces by type count.\n";
  const struct {
    const char* label;
    BodyMaker a, b;
    bool ok;
    std::string text;
  } cases[] = {
      // The split adds the diagonal edge too, so the curve count tells the bodies apart.
      {"split against box", [] { return makeSplitBox(2, 2, 3, false); }, box(2, 2, 3), false,
       multi + "Different count of faces: 7 and 6\n"
               "Different count of curves of type line segment 3d: 13 and 12\n"},
      // With the diagonal present as a free edge only the faces differ.
      {"split against free diagonal", [] { return makeSplitBox(2, 2, 3, false); },
       [] { return makeBoxWithFreeDiagonal(2, 2, 3, false); }, true,
       multi + "Different count of faces: 7 and 6\n"},
      // The second triangle's own plane makes the split a surface difference after all.
      {"split on two planes", [] { return makeSplitBox(2, 2, 3, true); },
       [] { return makeBoxWithFreeDiagonal(2, 2, 3, false); }, false,
       "Different count of faces: 7 and 6\n"
       "Different count of surfaces of type plane: 7 and 6\n"},
      {"sheet off by rounding noise", [] { return makeSheet(4, 3, 0); },
       [] { return makeSheet(4, 3, 3e-14); }, true, ""},
      {"sheet off by a micron", [] { return makeSheet(4, 3, 0); },
       [] { return makeSheet(4, 3, 1e-6); }, false,
       "Different bounding boxes\nDifference between bodies : 0.000001\n"},
      {"vertex more", box(2, 2, 3),
       [] { return makeBoxWithFreeVertex(2, 2, 3, KvGePoint3d(1, 1, 3)); }, false,
       "Different count of vertices: 8 and 9\n"},
  };
  for (const auto& c : cases) {
    BodyPtr a = c.a(), b = c.b();
    KvReplay::Verdict verdict;
    kvmdCompareBodies(verdict, a.get(), b.get(), kvgeDefaultTolerance);
    EXPECT_EQ(verdict.ok, c.ok) << c.label;
    EXPECT_EQ(narrow(verdict.message), c.text) << c.label;
  }
}

TEST(KvMdBrepComparisonTest, BoxAgainstCylinderReportsEveryCheckInOrder) {
  BodyPtr a = kvmdtest::makeBox(2, 2, 3);
  BodyPtr b = kvmdtest::makeCylinder(3, 3);
  KvReplay::Verdict verdict;
  kvmdCompareBodies(verdict, a.get(), b.get(), kvgeDefaultTolerance);
  EXPECT_FALSE(verdict.ok);
  const std::string text = narrow(verdict.message);
  const std::string head =
      "Different count of faces: 6 and 3\n"
      "Different count of surfaces of type plane: 6 and 2\n"
      "Different count of surfaces of type cylinder: 0 and 1\n"
      "Different count of curves of type line segment 3d: 12 and 1\n"
      "Different count of curves of type circle arc 3d: 0 and 2\n"
      "Different bounding boxes\n"
      "Difference between bodies : ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << text;
}

TEST(KvMdBrepComparisonTest, SamplingAloneNeverComparesCountsOrKinds) {
  // The extra vertex sits on the top face, so no sampled point moves away from either body.
  BodyPtr a = kvmdtest::makeBox(2, 2, 3);
  BodyPtr b = makeBoxWithFreeVertex(2, 2, 3, KvGePoint3d(1, 1, 3));
  BodyPtr c = makeBoxWithFreeDiagonal(2, 2, 3, true);
  for (KvMdBody* other : {b.get(), c.get()}) {
    KvReplay::Verdict all, sampled;
    kvmdCompareBodies(all, a.get(), other, kvgeDefaultTolerance);
    kvmdCompareBodiesBySampling(sampled, a.get(), other, kvgeDefaultTolerance);
    EXPECT_FALSE(all.ok);
    EXPECT_TRUE(sampled.ok);
    EXPECT_EQ(narrow(sampled.message), "");
  }
  BodyPtr far = moved(kvmdtest::makeBox(2, 2, 3), KvGeVector3d(0, 0, 0.25));
  KvReplay::Verdict sampled;
  kvmdCompareBodiesBySampling(sampled, a.get(), far.get(), kvgeDefaultTolerance);
  EXPECT_FALSE(sampled.ok);
  EXPECT_EQ(narrow(sampled.message), "Difference between bodies : 0.250000\n");
}

TEST(KvMdBrepComparisonTest, LargerToleranceAcceptsSmallerDifferences) {
  BodyPtr a = kvmdtest::makeBox(2, 2, 3);
  BodyPtr b = moved(kvmdtest::makeBox(2, 2, 3), KvGeVector3d(0, 0, 1e-4));
  KvReplay::Verdict strict, loose;
  kvmdCompareBodies(strict, a.get(), b.get(), kvgeDefaultTolerance);
  kvmdCompareBodies(loose, a.get(), b.get(), KvGeTolerance{1e-3, 1e-3});
  EXPECT_FALSE(strict.ok);
  EXPECT_EQ(narrow(strict.message), "Difference between bodies : 0.000100\n");
  EXPECT_TRUE(loose.ok);
  EXPECT_EQ(narrow(loose.message), "");
}

TEST(KvMdBrepComparisonTest, RefusesBodyIndicesOtherThanZeroAndOne) {
  BodyPtr body = kvmdtest::makeBox(1, 1, 1);
  KvMdBrepComparison comparison;
  for (const int32_t index : {2, -1, 100000}) {
    try {
      comparison.setBody(index, body.get());
      ADD_FAILURE() << "index " << index << " accepted";
    } catch (const KvError& e) {
      EXPECT_EQ(comparisonErrorCode(e), eInvalidInput);
      EXPECT_EQ(firstLine(e), "Invalid idx of body");
    }
  }
}

TEST(KvMdBrepComparisonTest, MissingBodiesSkipTheCountsAndStopTheOtherChecks) {
  BodyPtr body = kvmdtest::makeBox(1, 1, 1);
  for (const int32_t setIndex : {-1, 0, 1}) {
    KvMdBrepComparison counts;
    if (setIndex >= 0) counts.setBody(setIndex, body.get());
    counts.setChecks(kMdCompareCounts);
    counts.run();
    BrepComparisonResult result;
    EXPECT_TRUE(counts.takeResult(result));
    for (const uint32_t check :
         {kMdCompareSurfaceKinds, kMdCompareCurveKinds, kMdCompareBoxes, kMdCompareSampling}) {
      KvMdBrepComparison other;
      if (setIndex >= 0) other.setBody(setIndex, body.get());
      other.setChecks(check);
      try {
        other.run();
        ADD_FAILURE() << "check " << check << " ran without both bodies";
      } catch (const KvError& e) {
        EXPECT_EQ(comparisonErrorCode(e), eNullPtr);
      }
    }
  }
  KvReplay::Verdict verdict;
  EXPECT_THROW(kvmdCompareBodies(verdict, body.get(), nullptr, kvgeDefaultTolerance), KvError);
  EXPECT_FALSE(verdict.ok);
}

TEST(KvMdBrepComparisonTest, ResultEntriesAreSharedCopiesAndRunStartsAfresh) {
  BodyPtr a = kvmdtest::makeBox(2, 2, 2);
  BodyPtr b = moved(kvmdtest::makeBox(2, 2, 2), KvGeVector3d(0.5, 0, 0));
  KvMdBrepComparison comparison;
  comparison.setBody(0, a.get());
  comparison.setBody(1, b.get());
  comparison.setChecks(kMdCompareSampling | kMdCompareCounts);
  comparison.run();
  comparison.run();
  BrepComparisonResult result;
  EXPECT_FALSE(comparison.takeResult(result));
  ASSERT_EQ(result.entryCount(), 1);
  EXPECT_TRUE(result.hasNoFaceCountEntry());
  EXPECT_TRUE(result.hasNoSurfaceKindEntry());
  const BrepComparisonResult::Entry copy = result.entry(0);
  EXPECT_EQ(copy.kind, 8);
  EXPECT_TRUE(copy.message.sharesRepWith(result.entries[0].message));
  EXPECT_FALSE(copy.points[0].isEmpty());
  EXPECT_EQ(copy.points[0].length(), result.entries[0].points[0].length());
  try {
    result.entry(1);
    ADD_FAILURE() << "entry beyond the list";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
  EXPECT_THROW(result.entry(-1), KvError);

  comparison.setBody(1, a.get());
  comparison.run();
  EXPECT_TRUE(comparison.takeResult(result));
  EXPECT_EQ(result.entryCount(), 0);

  BodyPtr cylinder = kvmdtest::makeCylinder(1, 2);
  comparison.setBody(1, cylinder.get());
  comparison.setChecks(kMdCompareCounts | kMdCompareSurfaceKinds);
  comparison.run();
  EXPECT_FALSE(comparison.takeResult(result));
  EXPECT_FALSE(result.hasNoFaceCountEntry());
  EXPECT_FALSE(result.hasNoSurfaceKindEntry());
}

// A document whose root holds the body under "body", as the modeller's operators record it.
std::unique_ptr<KvJsonData::JFile> recordBody(const KvMdBody& body) {
  auto file = std::make_unique<KvJsonData::JFile>(true);
  KvJsonData::Writer writer(*file);
  KvMdSerializer(writer).writeBody("body", body);
  writer.finishWriting();
  return file;
}

TEST(KvMdBrepComparisonTest, RecordedBodiesCompareAsTheBodiesTheyWereWrittenFrom) {
  const struct {
    const char* label;
    BodyMaker a, b;
    bool ok;
    bool silent;  // no text either
  } cases[] = {
      {"box", box(2, 3, 4), box(2, 3, 4), true, true},
      {"cylinder", cylinder(1.5, 2), cylinder(1.5, 2), true, true},
      {"split box", [] { return makeSplitBox(2, 3, 4, false); },
       [] { return makeSplitBox(2, 3, 4, false); }, true, true},
      {"moved box", box(2, 3, 4),
       [] { return moved(kvmdtest::makeBox(2, 3, 4), KvGeVector3d(0, 0.5, 0)); }, false, false},
      {"box and cylinder", box(2, 3, 4), cylinder(1.5, 2), false, false},
      {"split and free diagonal", [] { return makeSplitBox(2, 2, 3, false); },
       [] { return makeBoxWithFreeDiagonal(2, 2, 3, false); }, true, false},
  };
  for (const auto& c : cases) {
    BodyPtr a = c.a(), b = c.b();
    KvReplay::Verdict direct, recorded;
    kvmdCompareBodies(direct, a.get(), b.get(), kvgeDefaultTolerance);
    const auto fileA = recordBody(*a);
    const auto fileB = recordBody(*b);
    kvmdCompareBodiesInTrees(recorded, fileA->root(), fileB->root(), kvgeDefaultTolerance);
    EXPECT_EQ(recorded.ok, c.ok) << c.label;
    EXPECT_EQ(direct.ok, c.ok) << c.label;
    EXPECT_EQ(narrow(recorded.message), narrow(direct.message)) << c.label;
    EXPECT_EQ(recorded.message.isEmpty(), c.silent) << c.label;
  }
}

TEST(KvMdBrepComparisonTest, TreesWithoutABodyRaiseTheReadersError) {
  BodyPtr body = kvmdtest::makeBox(1, 2, 3);
  const auto good = recordBody(*body);
  KvJsonData::JFile empty(true);
  KvJsonData::JFile wrongType(true);
  {
    KvJsonData::Writer writer(wrongType);
    writer.addString("body", u"box");
  }
  const struct {
    const char* label;
    KvJsonData::JNode* a;
    KvJsonData::JNode* b;
    const char* text;
  } cases[] = {
      {"first missing", empty.root(), good->root(), "no property named \"body\""},
      // The first body is read whole before the second fails, and goes with the error.
      {"second missing", good->root(), empty.root(), "no property named \"body\""},
      {"not an object", good->root(), wrongType.root(),
       "property \"body\" has type 1 instead of 4"},
  };
  for (const auto& c : cases) {
    KvReplay::Verdict verdict;
    verdict.ok = true;
    try {
      kvmdCompareBodiesInTrees(verdict, c.a, c.b, kvgeDefaultTolerance);
      ADD_FAILURE() << c.label << " was read";
    } catch (const KvDataReaderError& e) {
      EXPECT_NE(e.message().find(c.text), std::string::npos) << c.label << ": " << e.message();
    }
    EXPECT_FALSE(verdict.ok) << c.label;
  }
  KvReplay::Verdict verdict;
  try {
    kvmdCompareBodiesInTrees(verdict, good->root(), nullptr, kvgeDefaultTolerance);
    ADD_FAILURE() << "a null tree was read";
  } catch (const KvError& e) {
    EXPECT_EQ(comparisonErrorCode(e), eInvalidInput);
  }
}

// An operator whose output is one body, written as the modeller's operators write theirs; with
// no body it writes no output.
class BodyOutputOperator : public KvReplay::Operator {
 public:
  explicit BodyOutputOperator(const KvMdBody* body) : body_(body) {}
  KvString name() const override { return u"BodyOutput"; }
  KvJsonData::JNode* writeOutput(KvJsonData::JFile& file, bool asReference) const override {
    EXPECT_FALSE(asReference);
    if (!body_) return nullptr;
    KvJsonData::JNode* node = file.newObjectNode();
    KvJsonData::Writer writer(file);
    writer.resetTo(node);
    KvMdSerializer(writer).writeBody("body", *body_);
    writer.finishWriting();
    return node;
  }

 private:
  const KvMdBody* body_;
};

TEST(KvMdBrepComparisonTest, OperatorOutputIsComparedWithTheRecordedTree) {
  BodyPtr present = kvmdtest::makeCylinder(1, 2);
  BodyPtr same = kvmdtest::makeCylinder(1, 2);
  BodyPtr taller = kvmdtest::makeCylinder(1, 2.5);
  const auto recordedSame = recordBody(*same);
  const auto recordedTaller = recordBody(*taller);
  const BodyOutputOperator op(present.get());

  KvReplay::Verdict verdict;
  kvmdCompareOperatorOutput(verdict, op, recordedSame->root(), kvgeDefaultTolerance);
  EXPECT_TRUE(verdict.ok);
  EXPECT_EQ(narrow(verdict.message), "");

  // The present body is A: its top lies 0.5 below the recorded one's, beyond 5 % of its height.
  kvmdCompareOperatorOutput(verdict, op, recordedTaller->root(), kvgeDefaultTolerance);
  EXPECT_FALSE(verdict.ok);
  EXPECT_EQ(narrow(verdict.message),
            "Different bounding boxes\nDifference between bodies : 0.500000\n");

  const BodyOutputOperator silent(nullptr);
  try {
    kvmdCompareOperatorOutput(verdict, silent, recordedSame->root(), kvgeDefaultTolerance);
    ADD_FAILURE() << "an operator without output was compared";
  } catch (const KvError& e) {
    EXPECT_EQ(comparisonErrorCode(e), eInvalidInput);
  }
  EXPECT_FALSE(verdict.ok);
}

}  // namespace
