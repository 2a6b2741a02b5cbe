#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyStorage.h"
#include "KvMdFaceComponents.h"
#include "KvMdInnerPointGenerator.h"
#include "KvMdPointContainmentHook.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace {

// The code a raised error carries: a message of its own wraps the code as its previous error.
KvResult innerPointErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

std::string innerPointErrorText(const KvError& e) {
  const std::string full(e.fullText().toAnsi());
  return full.substr(0, full.find('\n'));
}

class KvMdInnerPointGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override { kvmdInstallPointContainment(); }
};

KvMdInnerPointGenerator generatorOn(const KvMdBody& body, double tol) {
  KvMdInnerPointGenerator generator;
  generator.tolerance = {tol, tol};
  generator.setFaces(body.complexes[0]);
  return generator;
}

bool insideTorus(const KvGePoint3d& p, double R, double rho) {
  const double ring = std::hypot(p.x, p.y) - R;
  return ring * ring + p.z * p.z < rho * rho;
}

// The share of grid points whose classification differs from the analytic answer. The grid is
// shifted off the faces so that no point lies on the boundary.
double gridMismatch(const KvMdBody& body, const KvGeExtents3d& around,
                    const std::function<bool(const KvGePoint3d&)>& inside, int n) {
  int wrong = 0, total = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        const auto at = [&](int step, double lo, double hi) {
          return lo + (step + 0.437) * (hi - lo) / n;
        };
        const KvGePoint3d p(at(i, around.minPoint.x, around.maxPoint.x),
                            at(j, around.minPoint.y, around.maxPoint.y),
                            at(k, around.minPoint.z, around.maxPoint.z));
        const int32_t answer = body.classifyPoint(p, {1e-10, 1e-9});
        if (answer != (inside(p) ? kMdInside : kMdOutside)) ++wrong;
        ++total;
      }
  return double(wrong) / total;
}

TEST_F(KvMdInnerPointGeneratorTest, TorusFixtureEnclosesItsAnalyticVolume) {
  // 2 pi^2 R rho^2 and 4 pi^2 R rho from the faces alone: the loop and the face sense agree.
  const std::unique_ptr<KvMdBody> torus = kvmdtest::makeTorus(3, 1);
  const double pi2 = std::numbers::pi * std::numbers::pi;
  EXPECT_NEAR(kvmdtest::bodyVolume(*torus), 2 * pi2 * 3, 1e-6);
  EXPECT_NEAR(kvmdtest::bodyArea(*torus), 4 * pi2 * 3, 1e-6);
}

TEST_F(KvMdInnerPointGeneratorTest, GridClassificationOfTheFixtures) {
  struct Case {
    const char* name;
    std::unique_ptr<KvMdBody> body;
    KvGeExtents3d around;
    std::function<bool(const KvGePoint3d&)> inside;
  };
  Case cases[] = {
      {"box", kvmdtest::makeBox(2, 3, 1),
       KvGeExtents3d(KvGePoint3d(-1, -1, -1), KvGePoint3d(3, 4, 2)),
       [](const KvGePoint3d& p) {
         return p.x > 0 && p.x < 2 && p.y > 0 && p.y < 3 && p.z > 0 && p.z < 1;
       }},
      {"cylinder", kvmdtest::makeCylinder(1.5, 2),
       KvGeExtents3d(KvGePoint3d(-2, -2, -0.5), KvGePoint3d(2, 2, 2.5)),
       [](const KvGePoint3d& p) { return std::hypot(p.x, p.y) < 1.5 && p.z > 0 && p.z < 2; }},
      {"torus", kvmdtest::makeTorus(3, 1),
       KvGeExtents3d(KvGePoint3d(-4.5, -4.5, -1.5), KvGePoint3d(4.5, 4.5, 1.5)),
       [](const KvGePoint3d& p) { return insideTorus(p, 3, 1); }},
  };
  for (const Case& c : cases)
    EXPECT_LE(gridMismatch(*c.body, c.around, c.inside, 10), 0.01) << c.name;
}

TEST_F(KvMdInnerPointGeneratorTest, OutsideTheGrownBoxNoRayIsCast) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  const double tol = 1e-6;
  KvMdInnerPointGenerator generator = generatorOn(*box, tol);
  EXPECT_NEAR(generator.rayLength, std::sqrt(3.0), 1e-12);
  struct Probe {
    KvGePoint3d point;
    int32_t expected;
  };
  const Probe beyond[] = {
      {KvGePoint3d(1 + 2 * tol, 0.5, 0.5), kMdOutside},
      {KvGePoint3d(0.5, -2 * tol, 0.5), kMdOutside},
      {KvGePoint3d(0.5, 0.5, 40), kMdOutside},
      // Within the grown box but within the tolerance of a face: no ray either.
      {KvGePoint3d(1 + 0.5 * tol, 0.5, 0.5), kMdOnBoundary},
  };
  for (const Probe& p : beyond) {
    EXPECT_EQ(generator.classifyPoint(p.point), p.expected);
    EXPECT_EQ(generator.rayCount.load(), 0);
  }
  // A point inside takes exactly the seven votes when no ray is rejected.
  EXPECT_EQ(generator.classifyPoint(KvGePoint3d(0.3, 0.6, 0.2)), kMdInside);
  EXPECT_EQ(generator.rayCount.load(), 7);
  // An empty set classifies every point as outside, without rays.
  KvMdInnerPointGenerator empty;
  EXPECT_EQ(empty.classifyPoint(KvGePoint3d(0, 0, 0)), kMdOutside);
  EXPECT_EQ(empty.rayCount.load(), 0);
  EXPECT_THROW(empty.innerPoint(), KvError_InvalidIndex);
}

TEST_F(KvMdInnerPointGeneratorTest, PointsWithinToleranceOfAFaceAreOnTheBoundary) {
  // Each fixture with surface points and their outward directions; a step of half the tolerance
  // either way is on the boundary, two tolerances out is outside, two in is inside.
  const double tol = 1e-6;
  struct Case {
    const char* name;
    std::unique_ptr<KvMdBody> body;
    KvGePoint3d onSurface;
    KvGeVector3d outward;
  };
  const double c = std::cos(0.7), s = std::sin(0.7);
  Case cases[] = {
      {"box top", kvmdtest::makeBox(2, 3, 1), KvGePoint3d(0.4, 2.2, 1), KvGeVector3d(0, 0, 1)},
      {"box side", kvmdtest::makeBox(2, 3, 1), KvGePoint3d(2, 1.3, 0.6), KvGeVector3d(1, 0, 0)},
      {"cylinder side", kvmdtest::makeCylinder(1.5, 2), KvGePoint3d(1.5 * c, 1.5 * s, 0.8),
       KvGeVector3d(c, s, 0)},
      {"cylinder cap", kvmdtest::makeCylinder(1.5, 2), KvGePoint3d(0.3, -0.2, 0),
       KvGeVector3d(0, 0, -1)},
      {"torus outer", kvmdtest::makeTorus(3, 1), KvGePoint3d(4 * c, 4 * s, 0),
       KvGeVector3d(c, s, 0)},
      {"torus top", kvmdtest::makeTorus(3, 1), KvGePoint3d(3 * c, 3 * s, 1), KvGeVector3d(0, 0, 1)},
  };
  for (const Case& k : cases) {
    const KvMdInnerPointGenerator generator = generatorOn(*k.body, tol);
    EXPECT_EQ(generator.classifyPoint(k.onSurface), kMdOnBoundary) << k.name;
    EXPECT_EQ(generator.classifyPoint(k.onSurface + k.outward * (0.5 * tol)), kMdOnBoundary)
        << k.name;
    EXPECT_EQ(generator.classifyPoint(k.onSurface - k.outward * (0.5 * tol)), kMdOnBoundary)
        << k.name;
    EXPECT_EQ(generator.rayCount.load(), 0) << k.name;
    EXPECT_EQ(generator.classifyPoint(k.onSurface + k.outward * (2 * tol)), kMdOutside) << k.name;
    EXPECT_EQ(generator.classifyPoint(k.onSurface - k.outward * (2 * tol)), kMdInside) << k.name;
  }
}

TEST_F(KvMdInnerPointGeneratorTest, BoxCentreIsInsideAndFoundFirst) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 3, 1);
  const KvMdInnerPointGenerator generator = generatorOn(*box, 1e-9);
  EXPECT_EQ(generator.classifyPoint(KvGePoint3d(1, 1.5, 0.5)), kMdInside);
  const int64_t oneQuery = generator.rayCount.load();
  EXPECT_GE(oneQuery, 7);
  // Asked again: the same answer from the same rays.
  EXPECT_EQ(generator.classifyPoint(KvGePoint3d(1, 1.5, 0.5)), kMdInside);
  EXPECT_EQ(generator.rayCount.load(), 2 * oneQuery);
  // The search classifies the box centre first and stops there.
  const KvGePoint3d centre = generator.innerPoint();
  EXPECT_TRUE(centre.isEqualTo(KvGePoint3d(1, 1.5, 0.5), {1e-12, 1e-12}));
  EXPECT_EQ(generator.rayCount.load(), 3 * oneQuery);
}

TEST_F(KvMdInnerPointGeneratorTest, TorusHoleIsOutsideAndTheInnerPointLiesInTheTube) {
  const std::unique_ptr<KvMdBody> torus = kvmdtest::makeTorus(3, 1);
  const KvMdInnerPointGenerator generator = generatorOn(*torus, 1e-9);
  const KvGePoint3d inHole[] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0.5, -0.3, 0.4),
                                KvGePoint3d(-1.2, 1.1, -0.6)};
  for (const KvGePoint3d& p : inHole) {
    const int64_t before = generator.rayCount.load();
    EXPECT_EQ(generator.classifyPoint(p), kMdOutside);
    // Inside the box the answer comes from rays, not from the box test.
    EXPECT_GE(generator.rayCount.load() - before, 7);
  }
  EXPECT_EQ(generator.classifyPoint(KvGePoint3d(0, -3, 0.2)), kMdInside);
  // The box centre lies in the hole, so the search goes on to the halved cells.
  const KvGePoint3d inner = generator.innerPoint();
  EXPECT_TRUE(insideTorus(inner, 3, 1)) << inner.x << " " << inner.y << " " << inner.z;
  EXPECT_FALSE(inner.isEqualTo(KvGePoint3d(0, 0, 0)));
  // The first cell of the next level, lower in x, y and z, holds its centre in the tube.
  EXPECT_TRUE(inner.isEqualTo(KvGePoint3d(-2, -2, -0.5), {1e-9, 1e-9}));
}

TEST_F(KvMdInnerPointGeneratorTest, CrossingsCountOnlyWithinTheFaces) {
  // Beside the cylinder, just below a corner of its box: rays towards +x, +y, +z meet the top
  // cap's plane within its parameter square but mostly outside the disc, which must not count.
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1.5, 2);
  const KvMdInnerPointGenerator generator = generatorOn(*cylinder, 1e-9);
  for (double z : {1.8, 1.9, 1.95}) {
    EXPECT_EQ(generator.classifyPoint(KvGePoint3d(-1.45, -1.45, z)), kMdOutside) << z;
    EXPECT_EQ(generator.classifyPoint(KvGePoint3d(-1.0, -1.0, z)), kMdInside) << z;
  }
}

// Unit boxes scaled by size and moved by offset, their faces in one set.
KvArray<KvMdFace*> facesOfBoxes(std::vector<std::unique_ptr<KvMdBody>>& keep,
                                std::initializer_list<std::pair<double, KvGeVector3d>> boxes) {
  KvArray<KvMdFace*> faces;
  for (const auto& [size, offset] : boxes) {
    keep.push_back(kvmdtest::makeBox(size, size, size));
    KvGeMatrix3d move;
    move.setTranslationPart(offset);
    keep.back()->transformBy(move);
    faces.appendArray(keep.back()->complexes[0]->shells[0]->faces);
  }
  return faces;
}

TEST_F(KvMdInnerPointGeneratorTest, InnerPointSearchesLevelByLevel) {
  // In the set's box [0, 4]^3 the centre and the first eighth's centre (1, 1, 1) lie outside;
  // the first eighth of that eighth has its centre (0.5, 0.5, 0.5) in the first box, and the
  // second eighth of the whole its centre (1, 1, 3) in the second. Level by level, the second
  // eighth comes before any cell of the level below.
  std::vector<std::unique_ptr<KvMdBody>> keep;
  KvMdInnerPointGenerator generator;
  generator.setFaces(facesOfBoxes(keep, {{0.75, KvGeVector3d(0, 0, 0)},
                                         {1.0, KvGeVector3d(0.5, 0.5, 2.5)},
                                         {0.5, KvGeVector3d(3.5, 3.5, 3.5)}}));
  ASSERT_TRUE(generator.box.isEqualTo(KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 4, 4)),
                                      {1e-9, 1e-9}));
  EXPECT_EQ(generator.classifyPoint(KvGePoint3d(0.5, 0.5, 0.5)), kMdInside);
  const KvGePoint3d inner = generator.innerPoint();
  EXPECT_TRUE(inner.isEqualTo(KvGePoint3d(1, 1, 3), {1e-9, 1e-9}))
      << inner.x << " " << inner.y << " " << inner.z;
}

TEST_F(KvMdInnerPointGeneratorTest, InnerPointSearchEndsAtItsCellBudget) {
  // Two small boxes at opposite corners of [0, 4]^3: no cell centre down to four halvings
  // (steps of 0.25, offset 0.125) falls into either, so the search classifies its whole budget
  // of centres, seven rays each, and gives up.
  std::vector<std::unique_ptr<KvMdBody>> keep;
  KvMdInnerPointGenerator generator;
  generator.setFaces(
      facesOfBoxes(keep, {{0.1, KvGeVector3d(0, 0, 0)}, {0.1, KvGeVector3d(3.9, 3.9, 3.9)}}));
  EXPECT_THROW(generator.innerPoint(), KvError_InvalidIndex);
  EXPECT_EQ(generator.rayCount.load(), 7 * int64_t(KvMdInnerPointGenerator::kMaxInnerPointCells));
}

// A closed unit box with a wide plane face above it whose coedges carry no parameter-space
// curve: no intersection with that face can be decided, so every ray through it is rejected.
struct HostileSet {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdTopologyFactory factory{false};
  KvArray<KvMdFace*> faces;

  // The lid lies above the box, so the centre of the set's box lies on no face.
  HostileSet() {
    factory.attachToBody(box.get());
    const double w = 1e4, h = 2.5;
    KvMdVertex* corners[4] = {
        factory.createVertex(KvGePoint3d(-w, -w, h)), factory.createVertex(KvGePoint3d(w, -w, h)),
        factory.createVertex(KvGePoint3d(w, w, h)), factory.createVertex(KvGePoint3d(-w, w, h))};
    KvArray<KvMdCoedge*> coedges;
    for (int i = 0; i < 4; ++i) {
      KvMdEdge* edge =
          factory.createEdge(new KvGeLineSeg3d(corners[i]->point, corners[(i + 1) % 4]->point),
                             false, KvGeParamInterval(0.0, 1.0), corners[i], corners[(i + 1) % 4]);
      coedges.pushBack(factory.createCoedge(edge, 0, nullptr, false, KvGeParamInterval(0.0, 1.0)));
    }
    KvMdFace* lid =
        factory.createFace(new KvGePlane(KvGePoint3d(0, 0, h), KvGeVector3d(0, 0, 1)), false,
                           KvArray<KvMdLoop*>{factory.createLoop(coedges)}, false);
    lid->extents = KvGeExtents3d(KvGePoint3d(-w, -w, h), KvGePoint3d(w, w, h));
    faces = box->complexes[0]->shells[0]->faces;
    faces.pushBack(lid);
  }
};

TEST_F(KvMdInnerPointGeneratorTest, EveryRayRejectedEndsWithGeneralModelingFailure) {
  HostileSet set;
  KvMdInnerPointGenerator generator;
  generator.tolerance = {1e-9, 1e-9};
  generator.setFaces(set.faces);
  const auto started = std::chrono::steady_clock::now();
  try {
    generator.classifyPoint(KvGePoint3d(0.5, 0.5, 0.5));
    ADD_FAILURE() << "a point was classified through rays that all failed";
  } catch (const KvError& e) {
    EXPECT_EQ(innerPointErrorCode(e), eGeneralModelingFailure);
  }
  EXPECT_EQ(generator.rayCount.load(), KvMdInnerPointGenerator::kMaxRejectedRays);
  // The inner point search gives up with the first cell instead of trying thousands.
  try {
    generator.innerPoint();
    ADD_FAILURE() << "an inner point was found through rays that all failed";
  } catch (const KvError& e) {
    EXPECT_EQ(innerPointErrorCode(e), eGeneralModelingFailure);
  }
  EXPECT_EQ(generator.rayCount.load(), 2 * KvMdInnerPointGenerator::kMaxRejectedRays);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST_F(KvMdInnerPointGeneratorTest, OutermostFaceAndItsOrientation) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  KvMdShell* shell = box->complexes[0]->shells[0];
  for (int turn = 0; turn < 2; ++turn) {
    KvMdInnerPointGenerator generator;
    generator.tolerance = {1e-9, 1e-9};
    generator.setFaces(shell);
    KvMdFace* face = nullptr;
    bool outward = turn == 0 ? false : true;
    generator.findOutermostFace(face, &outward);
    ASSERT_NE(face, nullptr);
    // Rays point into the positive octant, so the last face met is one of the three far sides.
    const KvGeExtents3d b = face->getExtents();
    const bool far = (b.minPoint.x == 1 && b.maxPoint.x == 1) ||
                     (b.minPoint.y == 2 && b.maxPoint.y == 2) ||
                     (b.minPoint.z == 3 && b.maxPoint.z == 3);
    EXPECT_TRUE(far) << turn;
    EXPECT_EQ(outward, turn == 0) << turn;
    KvMdFace* again = nullptr;
    generator.findOutermostFace(again);
    EXPECT_EQ(again, face) << turn;
    kvmdReverseShell(shell);
  }
  KvMdInnerPointGenerator empty;
  KvMdFace* none = nullptr;
  try {
    empty.findOutermostFace(none);
    ADD_FAILURE() << "an empty set gave a face";
  } catch (const KvError& e) {
    EXPECT_EQ(innerPointErrorCode(e), eGeneralModelingFailure);
    EXPECT_EQ(innerPointErrorText(e), "no faces are given");
  }
}

TEST_F(KvMdInnerPointGeneratorTest, FaceNormalsFollowTheFaceSense) {
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1.5, 2);
  struct Probe {
    KvMdFace* face;
    KvGePoint2d uv;
  };
  KvArray<KvMdFace*> faces = cylinder->complexes[0]->shells[0]->faces;
  for (KvMdFace* f : faces) {
    const KvGeUvBox& range = f->getUvBox();
    const KvGePoint2d uv(0.3 * range.u.lowerBound + 0.7 * range.u.upperBound,
                         0.6 * range.v.lowerBound + 0.4 * range.v.upperBound);
    KvGePoint3d point;
    KvGeVector3d normal;
    const KvGePoint3d answer = kvmdFaceNormalAt(f, uv, 1, point, normal);
    EXPECT_TRUE(answer.isEqualTo(point));
    EXPECT_TRUE(kvmdFacePointAt(f, uv).isEqualTo(point));
    // Outward by the solid's shape: radial on the side, along -z at the bottom, +z on top.
    KvGeVector3d expected(point.x, point.y, 0);
    if (std::fabs(point.z) < 1e-12)
      expected = KvGeVector3d(0, 0, -1);
    else if (std::fabs(point.z - 2) < 1e-12)
      expected = KvGeVector3d(0, 0, 1);
    EXPECT_GT(normal.dotProduct(expected) / expected.length(), 1 - 1e-9) << f->id;
    f->reversed = !f->reversed;
    kvmdFaceNormalAt(f, uv, 0, point, normal);
    EXPECT_LT(normal.dotProduct(expected) / expected.length(), -1 + 1e-9) << f->id;
    f->reversed = !f->reversed;
  }
  EXPECT_THROW(kvmdFacePointAt(nullptr, KvGePoint2d()), KvError);
}

TEST_F(KvMdInnerPointGeneratorTest, FaceSetsFromShellsComplexesAndArrays) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1, 5);
  KvMdShell* cube = box->complexes[0]->shells[0];
  KvMdShell* drum = cylinder->complexes[0]->shells[0];

  KvMdInnerPointGenerator byShells;
  byShells.setFaces(KvArray<KvMdShell*>{cube, nullptr, drum});
  ASSERT_EQ(byShells.faces.length(), 9);
  EXPECT_EQ(byShells.faces[0], cube->faces[0]);
  EXPECT_EQ(byShells.faces[6], drum->faces[0]);
  // The union of [0,1]^3 and the cylinder's [-1,1]^2 x [0,5].
  EXPECT_TRUE(byShells.box.isEqualTo(KvGeExtents3d(KvGePoint3d(-1, -1, 0), KvGePoint3d(1, 1, 5)),
                                     {1e-9, 1e-9}));
  EXPECT_NEAR(byShells.rayLength, std::sqrt(4.0 + 4.0 + 25.0), 1e-9);

  // A second set replaces the faces and grows the box.
  KvMdInnerPointGenerator grown;
  grown.setFaces(drum);
  grown.setFaces(cube);
  EXPECT_EQ(grown.faces.length(), 6);
  EXPECT_TRUE(grown.box.isEqualTo(byShells.box, {1e-9, 1e-9}));

  // The shell's own array may change afterwards; the set keeps its faces.
  KvMdInnerPointGenerator ofCube;
  ofCube.setFaces(cube);
  KvMdFace* removed = cube->faces[5];
  cube->faces.removeAt(5);
  EXPECT_EQ(ofCube.faces.length(), 6);
  EXPECT_EQ(ofCube.faces[5], removed);
  cube->faces.pushBack(removed);

  box->complexes[0]->shells.pushBack(drum);
  KvMdInnerPointGenerator ofComplex;
  ofComplex.setFaces(box->complexes[0]);
  EXPECT_EQ(ofComplex.faces.length(), 9);
  box->complexes[0]->shells.removeLast();

  KvMdInnerPointGenerator refused;
  EXPECT_THROW(refused.setFaces(static_cast<const KvMdTopology*>(nullptr)), KvError);
  EXPECT_THROW(refused.setFaces(cube->faces[0]), KvError);
}

TEST_F(KvMdInnerPointGeneratorTest, FaceSetsFromComponentRecords) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1, 5);
  const KvArray<KvMdFace*>& cube = box->complexes[0]->shells[0]->faces;
  const KvArray<KvMdFace*>& drum = cylinder->complexes[0]->shells[0]->faces;

  // A record whose face list is ready gives that list; one without it gives its set's faces.
  KvMdFaceComponent ready;
  ready.faces = cube;
  ready.faceSet.assign(drum);
  KvMdFaceComponent backed;
  backed.faceSet.assign(drum);

  KvMdInnerPointGenerator ofReady;
  ofReady.setFaces(ready);
  ASSERT_EQ(ofReady.faces.length(), 6);
  EXPECT_EQ(ofReady.faces[0], cube[0]);
  EXPECT_EQ(ofReady.classifyPoint(KvGePoint3d(0.5, 0.5, 0.5)), kMdInside);

  KvMdInnerPointGenerator ofBacked;
  ofBacked.setFaces(backed);
  ASSERT_EQ(ofBacked.faces.length(), drum.length());
  for (int32_t i = 0; i < drum.length(); ++i) EXPECT_EQ(ofBacked.faces[i], drum[i]) << i;
  EXPECT_EQ(ofBacked.classifyPoint(KvGePoint3d(0.0, 0.0, 2.5)), kMdInside);

  // Several records give their faces one after the other, in record order.
  KvMdInnerPointGenerator ofBoth;
  ofBoth.setFaces(KvArray<KvMdFaceComponent>{backed, ready});
  ASSERT_EQ(ofBoth.faces.length(), drum.length() + 6);
  EXPECT_EQ(ofBoth.faces[0], drum[0]);
  EXPECT_EQ(ofBoth.faces[drum.length()], cube[0]);
  EXPECT_TRUE(ofBoth.box.isEqualTo(KvGeExtents3d(KvGePoint3d(-1, -1, 0), KvGePoint3d(1, 1, 5)),
                                   {1e-9, 1e-9}));

  // A set that names a face twice no longer holds the count it records.
  KvMdFaceComponent stale;
  stale.faceSet.assign(KvArray<KvMdFace*>{cube[0], cube[1], cube[0]});
  KvMdInnerPointGenerator refused;
  try {
    refused.setFaces(stale);
    ADD_FAILURE() << "a stale face set was taken";
  } catch (const KvError& e) {
    EXPECT_EQ(innerPointErrorCode(e), eDeletedEntry);
  }
  EXPECT_TRUE(refused.faces.isEmpty());
}

TEST_F(KvMdInnerPointGeneratorTest, BodyAsksEveryComplex) {
  KvMdTopologyFactory factory;
  const std::unique_ptr<KvMdBody> nothing(factory.createEmptyBody());
  EXPECT_EQ(nothing->classifyPoint(KvGePoint3d(), kvgeDefaultTolerance), kMdOutside);
  // The cylinder around the box's far corner: a point on the box's top face and inside the
  // cylinder is inside the body.
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(3, 4);
  KvMdComplex* second = cylinder->complexes[0];
  box->complexes.pushBack(second);
  const KvGePoint3d onTop(0.5, 0.5, 1.0);
  EXPECT_EQ(box->complexes[0]->classifyPoint(onTop, kvgeDefaultTolerance), kMdOnBoundary);
  EXPECT_EQ(box->classifyPoint(onTop, kvgeDefaultTolerance), kMdInside);
  EXPECT_EQ(box->classifyPoint(KvGePoint3d(0.5, 0.5, 0), kvgeDefaultTolerance), kMdOnBoundary);
  EXPECT_EQ(box->classifyPoint(KvGePoint3d(9, 0.5, 0), kvgeDefaultTolerance), kMdOutside);
  box->complexes.removeLast();

  // Without the installed test a complex refuses to guess.
  const KvMdPointContainmentFunction previous = kvmdSetPointContainmentFunction(nullptr);
  try {
    box->classifyPoint(KvGePoint3d(0.5, 0.5, 0.5), kvgeDefaultTolerance);
    ADD_FAILURE() << "classified without a containment test";
  } catch (const KvError& e) {
    EXPECT_EQ(innerPointErrorCode(e), eNotImplementedYet);
  }
  kvmdSetPointContainmentFunction(previous);
}

}  // namespace
