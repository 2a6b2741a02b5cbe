#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "KvArray.h"
#include "KvGeExtents3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdSeamlessFaces.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

constexpr double kSeamTurn = 2.0 * std::numbers::pi;

KvGeParamInterval range(double lower, double upper) { return KvGeParamInterval(lower, upper); }

TEST(KvMdSeamlessRange, FaceRangesInsideTheEnvelopeAllowOnePercentAndNeverTheWholePeriod) {
  struct Case {
    KvGeParamInterval face, envelope;
    bool nurbs;
    bool inside;
  };
  const KvGeParamInterval unbounded;
  const Case cases[] = {
      {range(0, 5), range(0, 10), false, true},
      {range(0, 10), range(0, 10), false, false},    // the whole period
      {range(0, 9.95), range(0, 10), false, false},  // within the slack of the whole period
      {range(0, 9.85), range(0, 10), false, true},
      {range(-0.05, 5), range(0, 10), false, true},  // over the end by less than 1%
      {range(-0.2, 5), range(0, 10), false, false},  // over the end by more
      {range(0, 10), range(0, 10), true, true},      // NURBS: only reaching over an end counts
      {range(0, 10.2), range(0, 10), true, false},
      {range(0, 10.05), range(0, 10), true, true},
      {range(1, 2), unbounded, false, true},
      // Ranges a whole number of periods away from the envelope are moved onto it first.
      {range(-5, 0), range(0, 10), false, true},
      {range(21, 29), range(0, 10), false, true},
      {range(-5, 5), range(0, 10), false, false},  // the whole period, shifted
      {range(-5, 0), range(0, 10), true, false},   // NURBS ranges stay where they are
      {unbounded, range(0, 10), false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvmdRangeInsideEnvelope(c.face, c.envelope, c.nurbs), c.inside)
        << c.face.lowerBound << ".." << c.face.upperBound << " nurbs " << c.nurbs;
}

TEST(KvMdSeamlessRange, BoxesAreApartOnlyBeyondTheTolerance) {
  const KvGeExtents3d unit(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  struct Case {
    KvGePoint3d min, max;
    bool apart;
  };
  const Case cases[] = {
      {{0.5, 0.5, 0.5}, {2, 2, 2}, false},
      {{1.05, 0, 0}, {2, 1, 1}, false},  // within 0.1 of the face x = 1
      {{1.2, 0, 0}, {2, 1, 1}, true},
      {{0, 0, -3}, {1, 1, -0.2}, true},
      {{0, -2, 0}, {1, -0.05, 1}, false},
  };
  for (const Case& c : cases) {
    const KvGeExtents3d other(c.min, c.max);
    EXPECT_EQ(kvmdBoxesApart(unit, other, 0.1), c.apart) << c.min.x << " " << c.min.z;
    EXPECT_EQ(kvmdBoxesApart(other, unit, 0.1), c.apart) << c.min.x << " " << c.min.z;
  }
}

class KvMdSeamlessFacesTest : public ::testing::Test {
 protected:
  void SetUp() override { kvmdInstallCheckingServices(); }
};

KvMdFace* curvedFaceOf(KvMdBody& body) {
  for (KvMdFace* face : body.collectFaces())
    if (!face->surface->isOfKind(kPlane)) return face;
  return nullptr;
}

TEST_F(KvMdSeamlessFacesTest, FacesCoveringAClosedDirectionAreSeamlessAndTheFlagIsLeftAlone) {
  struct Case {
    const char* name;
    std::unique_ptr<KvMdBody> body;
    bool seamless;
    bool closed;
  };
  Case cases[] = {
      {"seamless cylinder", kvmdtest::makeSeamlessCylinder(1, 2), true, true},
      {"cylinder with its seam", kvmdtest::makeCylinder(1, 2), true, true},
      {"full turn patch", kvmdtest::makeCylinderPatch(1, 2, kSeamTurn), true, true},
      {"300 degrees", kvmdtest::makeCylinderPatch(1, 2, kSeamTurn * 300 / 360), false, true},
      {"half turn", kvmdtest::makeCylinderPatch(1, 2, std::numbers::pi), false, true},
      {"torus", kvmdtest::makeTorus(3, 1), true, true},
      {"sphere", kvmdtest::makeSphere(2), true, true},
      {"seamless cone", kvmdtest::makeSeamlessCone(1, 2), true, true},
  };
  for (Case& c : cases) {
    KvMdFace* face = curvedFaceOf(*c.body);
    ASSERT_NE(face, nullptr) << c.name;
    const bool flag = face->seamless;
    EXPECT_EQ(kvmdComputeSeamless(*face, kvgeDefaultTolerance, false), c.seamless) << c.name;
    EXPECT_EQ(kvmdComputeSeamless(*face, kvgeDefaultTolerance, true), c.closed) << c.name;
    EXPECT_EQ(face->seamless, flag) << c.name;
  }
  auto box = kvmdtest::makeBox(1, 1, 1);
  for (KvMdFace* face : box->collectFaces()) {
    EXPECT_FALSE(kvmdComputeSeamless(*face, kvgeDefaultTolerance, false));
    EXPECT_FALSE(kvmdComputeSeamless(*face, kvgeDefaultTolerance, true));
  }
}

TEST_F(KvMdSeamlessFacesTest, NurbsFacesAreSeamlessOnlyWhenTheyReachOverAnEndOfTheEnvelope) {
  struct Case {
    double overReach;
    bool seamless;
  };
  const Case cases[] = {{0.0, false}, {0.005, false}, {0.02, true}};
  for (const Case& c : cases) {
    auto body = kvmdtest::makeNurbsTorusFace(c.overReach);
    KvMdFace* face = body->collectFaces()[0];
    ASSERT_TRUE(face->surface->isOfKind(kNurbSurface));
    EXPECT_EQ(kvmdComputeSeamless(*face, kvgeDefaultTolerance, false), c.seamless) << c.overReach;
    // Without the box test only the analytic kinds count.
    EXPECT_FALSE(kvmdComputeSeamless(*face, kvgeDefaultTolerance, true)) << c.overReach;
  }
}

TEST_F(KvMdSeamlessFacesTest, UpdatingSetsTheFlagsOfTheFacesOfOneKindOnly) {
  auto body = kvmdtest::makeSeamlessCylinder(1, 2);
  for (KvMdFace* face : body->collectFaces())
    face->seamless = !face->seamless;
  // No NURBS face here: that pass changes nothing.
  kvmdUpdateSeamless(*body, true);
  int32_t flagged = 0;
  for (const KvMdFace* face : body->collectFaces())
    flagged += face->seamless;
  EXPECT_EQ(flagged, 2);
  kvmdUpdateSeamless(*body, false);
  for (const KvMdFace* face : body->collectFaces())
    EXPECT_EQ(face->seamless, !face->surface->isOfKind(kPlane));
  EXPECT_TRUE(kvmdIsBodyValid(body.get(), KvMdValidatorOptions().setSolidBody()));
}

TEST_F(KvMdSeamlessFacesTest, BreakPeriodicEdgesCutsEveryClosedEdgeAtTheMiddleOfItsDomain) {
  struct Case {
    const char* name;
    std::unique_ptr<KvMdBody> body;
    int32_t edgesBefore, edgesAfter;
  };
  Case cases[] = {
      {"cylinder", kvmdtest::makeCylinder(1, 2), 3, 5},
      {"torus", kvmdtest::makeTorus(3, 1), 2, 4},
      {"box", kvmdtest::makeBox(1, 2, 3), 12, 12},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.body->collectEdges().length(), c.edgesBefore) << c.name;
    KvMdBodyProcessorSettings settings;
    settings.addOption(KvMdBodyProcessorSettings::breakPeriodicEdges);
    KvMdBodyProcessor processor(c.body.get(), settings);
    EXPECT_EQ(processor.run(), eOk) << c.name;
    const KvArray<KvMdEdge*> edges = c.body->collectEdges();
    EXPECT_EQ(edges.length(), c.edgesAfter) << c.name;
    for (const KvMdEdge* edge : edges)
      EXPECT_FALSE(edge->isClosed()) << c.name;
    EXPECT_TRUE(kvmdIsBodyValid(c.body.get(), KvMdValidatorOptions().setSolidBody())) << c.name;
  }
  // The cylinder's circles are cut at angle pi, opposite their vertices.
  auto cylinder = kvmdtest::makeCylinder(1, 2);
  KvMdBodyProcessorSettings settings;
  settings.addOption(KvMdBodyProcessorSettings::breakPeriodicEdges);
  KvMdBodyProcessor processor(cylinder.get(), settings);
  EXPECT_EQ(processor.run(), eOk);
  int32_t opposite = 0;
  for (const KvMdVertex* vertex : cylinder->collectVertices())
    opposite += vertex->point.isEqualTo(KvGePoint3d(-1, 0, 0), KvGeTolerance{1e-9, 1e-9}) ||
                vertex->point.isEqualTo(KvGePoint3d(-1, 0, 2), KvGeTolerance{1e-9, 1e-9});
  EXPECT_EQ(opposite, 2);
}

}  // namespace
