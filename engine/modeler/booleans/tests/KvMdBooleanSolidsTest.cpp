#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvMdArxMergerCallbacks.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBoolean.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdSeamSteps.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvRxRuntime.h"

namespace {

class BooleanSolidsTest : public ::testing::Test {
 protected:
  // The seam steps mark the seams they add, which needs the marker's class.
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    KvMdAttrib::registerClass();
    KvMdAuxillarySeamEdgeAttrib::registerClass();
    kvmdInstallCheckingServices();
    kvmdInstallBooleanProcessorSteps();
  }
  void TearDown() override {
    KvMdAuxillarySeamEdgeAttrib::unregisterClass();
    KvMdAttrib::unregisterClass();
    kvrxStopRuntime();
  }

 private:
  KvFakeSystemServices services_;
};

std::unique_ptr<KvMdBody> bsMoved(std::unique_ptr<KvMdBody> body, double x, double y, double z) {
  body->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(x, y, z)));
  return body;
}

std::unique_ptr<KvMdBody> bsCube(double lo, double size) {
  return bsMoved(kvmdtest::makeBox(size, size, size), lo, lo, lo);
}

// The cylinder of radius 0.5 on x = y = 1 from z = -1 to 3.
std::unique_ptr<KvMdBody> bsRod() { return bsMoved(kvmdtest::makeCylinder(0.5, 4), 1, 1, -1); }

struct BsCase {
  const char* what;
  std::function<std::unique_ptr<KvMdBody>()> a, b;
  int32_t operation;
  double volume, area;
  // Points with the class each must have in the result (0 inside, 1 outside).
  std::vector<std::pair<KvGePoint3d, int32_t>> points;
};

std::vector<BsCase> bsKnownSolids() {
  const double pi = std::numbers::pi;
  return {
      {"overlapping cubes, union",
       [] { return bsCube(0, 2); },
       [] { return bsCube(1, 2); },
       0,
       15,
       42,
       {{{0.5, 0.5, 0.5}, 0}, {{2.5, 2.5, 2.5}, 0}, {{0.5, 2.5, 0.5}, 1}}},
      {"overlapping cubes, intersection",
       [] { return bsCube(0, 2); },
       [] { return bsCube(1, 2); },
       2,
       1,
       6,
       {{{1.5, 1.5, 1.5}, 0}, {{0.5, 0.5, 0.5}, 1}, {{2.5, 2.5, 2.5}, 1}}},
      {"overlapping cubes, subtraction",
       [] { return bsCube(0, 2); },
       [] { return bsCube(1, 2); },
       1,
       7,
       24,
       {{{0.5, 0.5, 0.5}, 0}, {{1.5, 1.5, 1.5}, 1}, {{2.5, 2.5, 2.5}, 1}}},
      {"cube minus an inner cube",
       [] { return bsCube(0, 3); },
       [] { return bsCube(1, 1); },
       1,
       26,
       60,
       {{{0.5, 0.5, 0.5}, 0}, {{1.5, 1.5, 1.5}, 1}}},
      {"cube minus a rod",
       [] { return bsCube(0, 2); },
       bsRod,
       1,
       8 - 0.5 * pi,
       24 + 1.5 * pi,
       {{{1, 1, 1}, 1}, {{0.2, 0.2, 1}, 0}}},
      {"cube and a rod, union",
       [] { return bsCube(0, 2); },
       bsRod,
       0,
       8 + 0.5 * pi,
       24 + 2 * pi,
       {{{1, 1, 2.5}, 0}, {{0.2, 0.2, 1}, 0}, {{0.2, 0.2, 2.5}, 1}}},
      {"cube and a rod, intersection",
       [] { return bsCube(0, 2); },
       bsRod,
       2,
       0.5 * pi,
       2.5 * pi,
       {{{1, 1, 1}, 0}, {{1, 1, 2.5}, 1}, {{0.2, 0.2, 1}, 1}}},
  };
}

TEST_F(BooleanSolidsTest, KnownSolidsCombineToTheirVolumesAndAreas) {
  for (const BsCase& c : bsKnownSolids()) {
    KvMdBooleanSettings settings;
    settings.setOperation(c.operation);
    KvMdBoolean boolean(settings);
    boolean.setInputBody(0, c.a().release(), true);
    boolean.setInputBody(1, c.b().release(), true);
    ASSERT_EQ(int32_t(boolean.run()), 0) << c.what;
    std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_TRUE(kvmdIsBodyValid(result.get(), KvMdValidatorOptions())) << c.what;
    EXPECT_NEAR(kvmdtest::bodyVolume(*result), c.volume, 1e-9 * c.volume) << c.what;
    EXPECT_NEAR(kvmdtest::bodyArea(*result), c.area, 1e-9 * c.area) << c.what;
    for (const auto& [point, expected] : c.points)
      EXPECT_EQ(result->classifyPoint(point, KvGeTolerance{1e-10, 1e-10}), expected)
          << c.what << " at " << point.x << " " << point.y << " " << point.z;
  }
}

// The faces of a body counted by the plane or cylinder they lie on, whatever surface objects
// carry them: planes by unit normal (up to its sense) and offset, cylinders by radius and axis
// line, each to within 1e-9.
struct BsSurfaceTally {
  int32_t planes = 0, planarFaces = 0;
  int32_t cylinders = 0, cylinderFaces = 0;
  int32_t otherFaces = 0;
};

KvGeVector3d bsOneSense(KvGeVector3d v) {
  v = v.unitCopy();
  const double lead = std::fabs(v.x) > 1e-9 ? v.x : std::fabs(v.y) > 1e-9 ? v.y : v.z;
  return lead < 0 ? -v : v;
}

BsSurfaceTally bsTallySurfaces(const KvMdBody& body) {
  constexpr double kTol = 1e-9;
  struct Key {
    KvGeVector3d direction;
    KvGePoint3d point;
    double size;
  };
  std::vector<Key> planes, cylinders;
  auto note = [&](std::vector<Key>& keys, const Key& key) {
    for (const Key& k : keys)
      if (k.direction.equalsComponentwise(key.direction, kTol) &&
          k.point.distanceTo(key.point) <= kTol && std::fabs(k.size - key.size) <= kTol)
        return;
    keys.push_back(key);
  };
  BsSurfaceTally tally;
  for (const KvMdFace* face : body.collectFaces()) {
    if (face->surface->isOfKind(kPlanarEnt)) {
      const auto& plane = static_cast<const KvGePlanarEnt&>(*face->surface);
      const KvGeVector3d n = bsOneSense(plane.unitNormal());
      note(planes, {n, KvGePoint3d(), n.dotProduct(plane.originPoint().asVector())});
      ++tally.planarFaces;
    } else if (face->surface->isOfKind(kCylinder)) {
      const auto& cylinder = static_cast<const KvGeCylinder&>(*face->surface);
      const KvGeVector3d axis = bsOneSense(cylinder.axisOfSymmetry());
      const KvGeVector3d origin = cylinder.origin().asVector();
      // The point of the axis line nearest the world origin names the line.
      const KvGeVector3d foot = origin - axis * axis.dotProduct(origin);
      note(cylinders, {axis, KvGePoint3d(foot.x, foot.y, foot.z), cylinder.radius()});
      ++tally.cylinderFaces;
    } else {
      ++tally.otherFaces;
    }
  }
  tally.planes = int32_t(planes.size());
  tally.cylinders = int32_t(cylinders.size());
  return tally;
}

// Operands whose faces share planes or a cylinder with the other's, so that the cut leaves
// pieces of one plane or one cylinder side by side.
std::vector<BsCase> bsCoplanarSolids() {
  const double pi = std::numbers::pi;
  return {
      {"boxes sharing four planes, union",
       [] { return bsCube(0, 2); },
       [] { return bsMoved(kvmdtest::makeBox(2, 2, 2), 1, 0, 0); },
       0,
       12,
       32,
       {{{0.5, 1, 1}, 0}, {{2.5, 1, 1}, 0}, {{1.5, 2.5, 1}, 1}}},
      {"box minus a box sharing two planes",
       [] { return bsCube(0, 2); },
       [] { return bsMoved(kvmdtest::makeBox(2, 2, 2), 1, 0, 1); },
       1,
       6,
       22,
       {{{0.5, 1, 1.5}, 0}, {{1.5, 1, 1.5}, 1}, {{1.5, 1, 0.5}, 0}}},
      {"coaxial rods, union",
       [] { return kvmdtest::makeCylinder(0.5, 2); },
       [] { return bsMoved(kvmdtest::makeCylinder(0.5, 2), 0, 0, 1); },
       0,
       0.75 * pi,
       3.5 * pi,
       {{{0, 0, 2.5}, 0}, {{0, 0, 3.5}, 1}}},
      {"rod minus a coaxial rod",
       [] { return kvmdtest::makeCylinder(0.5, 3); },
       [] { return bsMoved(kvmdtest::makeCylinder(0.5, 2), 0, 0, 2); },
       1,
       0.5 * pi,
       2.5 * pi,
       {{{0, 0, 1.5}, 0}, {{0, 0, 2.5}, 1}}},
      // [0, 2] x [0, 2] x [0, 1] with [1, 3] x [0, 2] x [1, 2] on it: the face they share goes.
      {"boxes stacked in a step, union",
       [] { return kvmdtest::makeBox(2, 2, 1); },
       [] { return bsMoved(kvmdtest::makeBox(2, 2, 1), 1, 0, 1); },
       0,
       8,
       28,
       {{{0.5, 1, 0.5}, 0}, {{2.5, 1, 1.5}, 0}, {{1.5, 1, 1}, 0}, {{0.5, 1, 1.5}, 1},
        {{2.5, 1, 0.5}, 1}}},
      // The rod's top disc lies in the cube's top face.
      {"cube and a flush rod, union",
       [] { return bsCube(0, 2); },
       [] { return bsMoved(kvmdtest::makeCylinder(0.5, 3), 1, 1, -1); },
       0,
       8 + 0.25 * pi,
       24 + pi,
       {{{1, 1, -0.5}, 0}, {{1, 1, 1.9}, 0}, {{0.2, 0.2, -0.5}, 1}}},
  };
}

// The union and subtraction rows run as a boolean of two modeller geometries runs them: its
// merger callbacks installed and its clean-up afterwards, which merges faces sharing a plane or a
// cylinder and edges sharing a line and removes the seams the boolean added; once with the
// inputs as they are and once also with the geometries' preparation, which marks the seams it
// adds. What the cut left in pieces comes back as one face per plane and one per piece of a
// cylinder, its edges as few as the shape has. Only faces that meet can merge: the rod sticking
// out of both ends of the cube keeps one face at each end, and the step's middle plane carries
// the lower box's top and the upper box's bottom apart, facing opposite ways.
TEST_F(BooleanSolidsTest, UnionAndSubtractionMergeToOneFacePerPlane) {
  const struct {
    const char* what;
    int32_t planes;
    int32_t planarFaces;
    int32_t cylinders;
    int32_t cylinderFaces;
    int32_t edges;
  } merged[] = {
      {"overlapping cubes, union", 12, 12, 0, 0, 30},
      {"overlapping cubes, subtraction", 9, 9, 0, 0, 21},
      {"cube minus an inner cube", 12, 12, 0, 0, 24},
      {"cube minus a rod", 6, 6, 1, 1, 15},
      {"cube and a rod, union", 8, 8, 1, 2, 18},
      {"boxes sharing four planes, union", 6, 6, 0, 0, 12},
      {"box minus a box sharing two planes", 8, 8, 0, 0, 18},
      {"coaxial rods, union", 2, 2, 1, 1, 3},
      {"rod minus a coaxial rod", 2, 2, 1, 1, 3},
      {"boxes stacked in a step, union", 9, 10, 0, 0, 24},
      // The circle where the rod enters the cube's bottom, its own bottom rim and its seam.
      {"cube and a flush rod, union", 7, 7, 1, 1, 15},
  };
  using S = KvMdBodyProcessorSettings;
  const KvArray<int32_t> noPreparation;
  const KvArray<int32_t> preparation{S::fixImportedBody, S::markCreatedSeamEdges};
  std::vector<BsCase> solids = bsKnownSolids();
  for (BsCase& c : bsCoplanarSolids())
    solids.push_back(std::move(c));
  for (const KvArray<int32_t>* pre : {&noPreparation, &preparation})
    for (const auto& m : merged) {
      const auto row = std::find_if(solids.begin(), solids.end(),
                                    [&](const BsCase& c) { return std::string(c.what) == m.what; });
      ASSERT_NE(row, solids.end()) << m.what;
      const BsCase& c = *row;
      const std::string what = std::string(c.what) + (pre->isEmpty() ? "" : ", prepared");
      KvMdBooleanSettings settings;
      settings.setOperation(c.operation);
      S prepare;
      prepare.addOptions(*pre);
      settings.setPreprocessing(0, prepare);
      settings.setPreprocessing(1, prepare);
      S post;
      post.addOptions(KvArray<int32_t>{S::mergeSameUnderlyingGeometry, S::mergeOnlySameTyped,
                                       S::removeAddedSeamEdges, S::restoreVertexLoops});
      settings.setPostprocessing(post);
      KvMdArxMergerCallbacks callbacks;
      KvMdBoolean boolean(settings);
      boolean.setInputBody(0, c.a().release(), true);
      boolean.setInputBody(1, c.b().release(), true);
      boolean.setCallbacks(&callbacks);
      ASSERT_EQ(int32_t(boolean.run()), 0) << what;
      std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
      ASSERT_NE(result, nullptr) << what;
      EXPECT_TRUE(kvmdIsBodyValid(result.get(), KvMdValidatorOptions())) << what;
      EXPECT_NEAR(kvmdtest::bodyVolume(*result), c.volume, 1e-9 * c.volume) << what;
      EXPECT_NEAR(kvmdtest::bodyArea(*result), c.area, 1e-9 * c.area) << what;
      for (const auto& [point, expected] : c.points)
        EXPECT_EQ(result->classifyPoint(point, KvGeTolerance{1e-10, 1e-10}), expected)
            << what << " at " << point.x << " " << point.y << " " << point.z;
      const BsSurfaceTally tally = bsTallySurfaces(*result);
      EXPECT_EQ(tally.planes, m.planes) << what;
      EXPECT_EQ(tally.planarFaces, m.planarFaces) << what;
      EXPECT_EQ(tally.cylinders, m.cylinders) << what;
      EXPECT_EQ(tally.cylinderFaces, m.cylinderFaces) << what;
      EXPECT_EQ(tally.otherFaces, 0) << what;
      EXPECT_EQ(result->collectEdges().length(), m.edges) << what;
    }
}

TEST_F(BooleanSolidsTest, SeparateAndTouchingCubesKeepWhatTheyShare) {
  const struct {
    const char* what;
    double lo;
    int32_t operation;
    int32_t complexes;
    double volume, area;
  } cases[] = {
      {"disjoint cubes, union", 2.0, 0, 2, 2, 12},
      // Cubes that share a face meet in no volume.
      {"cubes touching face to face, intersection", 1.0, 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setOperation(c.operation);
    KvMdBoolean boolean(settings);
    boolean.setInputBody(0, bsCube(0, 1).release(), true);
    boolean.setInputBody(1, bsMoved(kvmdtest::makeBox(1, 1, 1), c.lo, 0, 0).release(), true);
    ASSERT_EQ(int32_t(boolean.run()), 0) << c.what;
    std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_EQ(result->complexes.length(), c.complexes) << c.what;
    EXPECT_NEAR(kvmdtest::bodyVolume(*result), c.volume, 1e-9) << c.what;
    EXPECT_NEAR(kvmdtest::bodyArea(*result), c.area, 1e-9) << c.what;
  }
}

}  // namespace
