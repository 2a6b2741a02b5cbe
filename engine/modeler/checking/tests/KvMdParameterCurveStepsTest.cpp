#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamInterval.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeTolerance.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBodyStorage.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdParameterCurveSteps.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

using StepOption = KvMdBodyProcessorSettings;
constexpr double kStepsTurn = 2.0 * std::numbers::pi;

struct StepRun {
  KvResult result;
  KvGeTolerance tolerance;
};

// Through the processor, so the steps must be in its registry without anyone installing them.
StepRun runStep(KvMdBody* body, int32_t code, const KvGeTolerance& tol = kvgeDefaultTolerance) {
  KvMdBodyProcessorSettings settings;
  settings.addOption(code);
  settings.setTolerance(tol);
  KvMdBodyProcessor processor(body, settings);
  const KvResult result = processor.run();
  return {result, processor.settings.tolerance};
}

struct BodyMeasure {
  double area;
  double volume;
};

// Period shifts are a cache the steps drop; the measures read them, so they are brought up to
// date first.
BodyMeasure measureNow(KvMdBody& body) {
  kvmdInstallFaceRegionAssembler();
  body.assembleFaceRegions();
  return {kvmdtest::bodyArea(body), kvmdtest::bodyVolume(body)};
}

void expectSameMeasure(const BodyMeasure& after, const BodyMeasure& before,
                       const std::string& what) {
  EXPECT_NEAR(after.area, before.area, 1e-9 * before.area) << what << " area";
  EXPECT_NEAR(after.volume, before.volume, 1e-9 * std::fabs(before.volume)) << what << " volume";
}

// The largest distance of the coedge's curve, carried onto its surface, from its edge's curve at
// 41 parameters, by the kernel's point-to-curve distance.
double worstDistanceFromEdge(const KvMdCoedge& coedge) {
  const KvGeSurface& surface = *coedge.owningFace()->surface;
  double worst = 0.0;
  for (int i = 0; i <= 40; ++i) {
    const double t =
        coedge.domain.lowerBound + (coedge.domain.upperBound - coedge.domain.lowerBound) * i / 40.0;
    const KvGePoint3d p = surface.evalPoint(coedge.curve2d->evalPoint(t));
    worst = std::max(worst, coedge.edge->curve3d->distanceTo(p));
  }
  return worst;
}

enum class StepBody { box, cylinder, barrel };

std::unique_ptr<KvMdBody> makeStepBody(StepBody kind) {
  switch (kind) {
    case StepBody::box:
      return kvmdtest::makeBox(2.0, 3.0, 1.5);
    case StepBody::cylinder:
      return kvmdtest::makeCylinder(1.5, 2.5);
    case StepBody::barrel:
      return kvmdtest::makeBarrel(1.0, 2.0, 0.3, 1);
  }
  return nullptr;
}

TEST(KvMdParameterCurveStepsTest, OwnStepsAreInTheRegistryFromTheStart) {
  for (int32_t code : {StepOption::fixEdgeDomains, StepOption::fixBadRevolutionFaceDomain,
                       StepOption::restoreAllCoedgeCurves, StepOption::restoreCoedgeWithoutCurves,
                       StepOption::restoreCoedgeWithoutCurvesByProjection,
                       StepOption::calcTolerance, StepOption::calcToleranceAndReprojectBadEdges})
    EXPECT_NE(kvmdBodyProcessorStep(code), nullptr) << code;
}

TEST(KvMdParameterCurveStepsTest, RestoreStepsProjectTheEdgesOfTheCoedgesTheirOptionNames) {
  struct Case {
    const char* name;
    StepBody body;
    int32_t code;
    std::vector<int32_t> stripped;  // storage indices of coedges that lose their curve first
  };
  const Case cases[] = {
      {"7 with every curve present", StepBody::box, StepOption::restoreCoedgeWithoutCurves, {}},
      {"7 on a box", StepBody::box, StepOption::restoreCoedgeWithoutCurves, {0, 5, 23}},
      {"7 on a cylinder", StepBody::cylinder, StepOption::restoreCoedgeWithoutCurves, {0, 2, 5}},
      {"8 on a cylinder",
       StepBody::cylinder,
       StepOption::restoreCoedgeWithoutCurvesByProjection,
       {1, 3, 4}},
      {"6 on a box", StepBody::box, StepOption::restoreAllCoedgeCurves, {7}},
      {"6 on a cylinder", StepBody::cylinder, StepOption::restoreAllCoedgeCurves, {}},
      {"6 on a barrel", StepBody::barrel, StepOption::restoreAllCoedgeCurves, {2}},
  };
  for (const Case& c : cases) {
    const auto body = makeStepBody(c.body);
    const BodyMeasure before = measureNow(*body);
    KvMdBodyStorage& storage = *body->storage;
    for (int32_t i : c.stripped)
      storage.coedges[i]->curve2d = nullptr;
    std::vector<const KvGeCurve2d*> curvesBefore;
    for (const KvMdCoedge* coedge : storage.coedges)
      curvesBefore.push_back(coedge->curve2d);
    const int32_t storedBefore = storage.curves2d.length();

    ASSERT_EQ(runStep(body.get(), c.code).result, eOk) << c.name;

    const bool all = c.code == StepOption::restoreAllCoedgeCurves;
    int32_t replaced = 0;
    for (int32_t i = 0; i < storage.coedges.length(); ++i) {
      const KvMdCoedge* coedge = storage.coedges[i];
      const bool expectNew = all || curvesBefore[size_t(i)] == nullptr;
      ASSERT_NE(coedge->curve2d, nullptr) << c.name << " coedge " << i;
      if (!expectNew) {
        EXPECT_EQ(coedge->curve2d, curvesBefore[size_t(i)]) << c.name << " coedge " << i;
        continue;
      }
      ++replaced;
      EXPECT_NE(coedge->curve2d, curvesBefore[size_t(i)]) << c.name << " coedge " << i;
      EXPECT_EQ(storage.curves2d[storedBefore + replaced - 1], coedge->curve2d) << c.name;
      EXPECT_EQ(coedge->reversed, coedge->isSecondInCopair() != coedge->edge->reversed) << c.name;
      EXPECT_LT(worstDistanceFromEdge(*coedge), 1e-7) << c.name << " coedge " << i;
      EXPECT_FALSE(coedge->owningFace()->regionAssembled) << c.name;
    }
    // The replaced curves stay in the storage, which deletes them with the body.
    EXPECT_EQ(storage.curves2d.length(), storedBefore + replaced) << c.name;
    expectSameMeasure(measureNow(*body), before, c.name);
  }
}

// An edge whose curve strays off its face (the cylinder's upper circle tilted a little, as an
// imported body may hold it) has no parameter curve that follows its parametrisation on the
// surface: option 7 leaves its coedge without one, and option 8 takes the curve of the feet of its
// points from the second projection.
TEST(KvMdParameterCurveStepsTest, AnEdgeOffItsFaceGetsItsCurveFromTheSecondProjectionOnly) {
  const double r = 1.5, h = 2.5, tilt = 1e-3;
  for (int32_t code :
       {StepOption::restoreCoedgeWithoutCurves, StepOption::restoreCoedgeWithoutCurvesByProjection}) {
    SCOPED_TRACE(code);
    const auto body = makeStepBody(StepBody::cylinder);
    KvMdBodyStorage& storage = *body->storage;
    KvMdFace* side = body->collectFaces()[2];
    KvMdCoedge* rim = nullptr;
    for (KvMdCoedge* coedge : side->loops[0]->coedges)
      if (coedge->edge->start == coedge->edge->end && coedge->edge->start->point.z > 0.5 * h)
        rim = coedge;
    ASSERT_NE(rim, nullptr);
    KvMdEdge* upper = rim->edge;
    // Lowered so that it stays within the surface's height range, whose end would pin its feet.
    auto* tilted = new KvGeCircArc3d(KvGePoint3d(0, 0, h - 2 * r * tilt),
                                     KvGeVector3d(0, tilt, 1).unitCopy(), KvGeVector3d(1, 0, 0), r);
    storage.curves3d.pushBack(tilted);
    upper->curve3d = tilted;
    // Farther off the surface than the step's tolerance.
    ASSERT_GT(side->surface->distanceTo(tilted->evalPoint(std::numbers::pi / 2)),
              1000 * kvgeDefaultTolerance.equalPoint);
    rim->curve2d = nullptr;
    const int32_t storedBefore = storage.curves2d.length();

    ASSERT_EQ(runStep(body.get(), code).result, eOk);
    if (code == StepOption::restoreCoedgeWithoutCurves) {
      EXPECT_EQ(rim->curve2d, nullptr);
      EXPECT_EQ(storage.curves2d.length(), storedBefore);
      continue;
    }
    ASSERT_NE(rim->curve2d, nullptr);
    EXPECT_EQ(storage.curves2d.length(), storedBefore + 1);
    EXPECT_EQ(storage.curves2d[storedBefore], rim->curve2d);
    EXPECT_EQ(rim->reversed, rim->isSecondInCopair() != upper->reversed);
    EXPECT_EQ(rim->periodShiftU, 0);
    EXPECT_EQ(rim->periodShiftV, 0);
    // The image on the surface runs at the edge's feet: off the edge by no more than the edge is
    // off the surface.
    const double off = r * (1.0 - std::cos(tilt)) + 1e-6;
    EXPECT_LT(worstDistanceFromEdge(*rim), off);
  }
}

TEST(KvMdParameterCurveStepsTest, DegenerateAndDetachedCoedgesKeepTheirMissingCurves) {
  const auto box = kvmdtest::makeBox(1.0, 1.0, 1.0);
  KvMdBodyStorage& storage = *box->storage;
  // The first edge shrinks to a point: its coedges have nothing to project.
  KvMdEdge* point = storage.edges[0];
  const KvGePoint3d at = point->start->point;
  auto* dot = new KvGeLineSeg3d(at, at);
  storage.curves3d.pushBack(dot);
  point->curve3d = dot;
  std::vector<KvMdCoedge*> onPoint;
  for (KvMdCoedge* coedge : point->collectCoedges()) {
    coedge->curve2d = nullptr;
    onPoint.push_back(coedge);
  }
  ASSERT_EQ(onPoint.size(), 2u);
  // A coedge that names a loop of the body but is not in its list is no part of the body.
  KvMdCoedge* stray = storage.createCoedge();
  stray->edge = storage.edges[3];
  stray->loop = storage.faces[0]->loops[0];
  // And one ordinary coedge to show the step did run.
  KvMdCoedge* ordinary = storage.edges[5]->firstCoedge();
  ordinary->curve2d = nullptr;

  for (int32_t code : {StepOption::restoreCoedgeWithoutCurves, StepOption::restoreAllCoedgeCurves,
                       StepOption::restoreCoedgeWithoutCurvesByProjection}) {
    ASSERT_EQ(runStep(box.get(), code).result, eOk) << code;
    for (const KvMdCoedge* coedge : onPoint)
      EXPECT_EQ(coedge->curve2d, nullptr) << code;
    EXPECT_EQ(stray->curve2d, nullptr) << code;
    EXPECT_NE(ordinary->curve2d, nullptr) << code;
  }
}

TEST(KvMdParameterCurveStepsTest, EdgeDomainsAreClippedToTheirCurves) {
  struct Case {
    const char* name;
    KvGeParamInterval domain;
    double lower, upper;  // the domain afterwards; the box's segments run over [0, 1]
  };
  const KvGeParamInterval unbounded;
  const Case cases[] = {
      {"unbounded", unbounded, 0.0, 1.0},
      {"inside", KvGeParamInterval(0.2, 0.7), 0.2, 0.7},
      {"within the tolerance", KvGeParamInterval(-1e-13, 1.0 + 1e-13), -1e-13, 1.0 + 1e-13},
      {"over the end", KvGeParamInterval(0.5, 1.5), 0.5, 1.0},
      {"over both ends", KvGeParamInterval(-2.0, 3.0), 0.0, 1.0},
      {"apart", KvGeParamInterval(2.0, 3.0), 0.0, 1.0},
  };
  for (const Case& c : cases) {
    const auto box = kvmdtest::makeBox(1.0, 2.0, 3.0);
    KvMdEdge* edge = box->storage->edges[4];
    edge->domain = c.domain;
    (void)edge->getExtents();
    ASSERT_EQ(runStep(box.get(), StepOption::fixEdgeDomains).result, eOk);
    EXPECT_TRUE(edge->domain.isBounded()) << c.name;
    EXPECT_EQ(edge->domain.lowerBound, c.lower) << c.name;
    EXPECT_EQ(edge->domain.upperBound, c.upper) << c.name;
    EXPECT_EQ(edge->domain.tolerance, 1e-12) << c.name;
    // The edge's box follows its domain.
    const KvGeExtents3d box3 = edge->getExtents();
    const KvGeExtents3d expected = edge->curve3d->calcExtents(&edge->domain, nullptr);
    EXPECT_NEAR(box3.minPoint.distanceTo(expected.minPoint), 0.0, 1e-12) << c.name;
    EXPECT_NEAR(box3.maxPoint.distanceTo(expected.maxPoint), 0.0, 1e-12) << c.name;
  }
  // Left alone: an edge on an unbounded line, an edge without an end vertex and an edge that is
  // no part of the body, each with a domain a fix would change.
  const auto box = kvmdtest::makeBox(1.0, 1.0, 1.0);
  KvMdBodyStorage& storage = *box->storage;
  auto* line = new KvGeLine3d(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  storage.curves3d.pushBack(line);
  storage.edges[0]->curve3d = line;
  storage.edges[0]->domain = KvGeParamInterval(5.0, 9.0);
  storage.edges[1]->end = nullptr;
  storage.edges[1]->domain = KvGeParamInterval(5.0, 9.0);
  KvMdEdge* loose = storage.createEdge();
  loose->curve3d = storage.edges[2]->curve3d;
  loose->start = storage.edges[2]->start;
  loose->end = storage.edges[2]->end;
  loose->domain = KvGeParamInterval(5.0, 9.0);
  ASSERT_EQ(runStep(box.get(), StepOption::fixEdgeDomains).result, eOk);
  for (const KvMdEdge* edge : {storage.edges[0], storage.edges[1], loose}) {
    EXPECT_EQ(edge->domain.lowerBound, 5.0);
    EXPECT_EQ(edge->domain.upperBound, 9.0);
  }
  // The intact edges of the box keep their domains, and the box its measures.
  const auto intact = kvmdtest::makeBox(1.0, 2.0, 3.0);
  const BodyMeasure before = measureNow(*intact);
  ASSERT_EQ(runStep(intact.get(), StepOption::fixEdgeDomains).result, eOk);
  for (const KvMdEdge* edge : intact->storage->edges) {
    EXPECT_EQ(edge->domain.lowerBound, 0.0);
    EXPECT_EQ(edge->domain.upperBound, 1.0);
  }
  expectSameMeasure(measureNow(*intact), before, "intact box");
}

KvGeParamInterval sideEnvelopeU(const KvMdBody& body) {
  KvGeParamInterval u, v;
  body.storage->faces[2]->surface->getEnvelope(u, v);
  return u;
}

TEST(KvMdParameterCurveStepsTest, RevolvedProfilesMoveByWholeTurnsToTheirFaces) {
  const auto reference = kvmdtest::makeBarrel(1.0, 2.0, 0.4, 0);
  const KvGeParamInterval arc = sideEnvelopeU(*reference);
  const double length = arc.upperBound - arc.lowerBound;
  struct Case {
    int turns;
    // The profile runs on past the face by its own length above (1) or below (-1), so the face
    // covers only part of it: the middles then differ by the turns and up to half a length.
    int longer;
  };
  const Case cases[] = {{0, 0}, {1, 0},  {-1, 0}, {2, 0},   {-3, 0}, {7, 0},
                        {1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {0, 1}};
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.turns) + " turns, longer " + std::to_string(c.longer);
    const auto barrel = kvmdtest::makeBarrel(1.0, 2.0, 0.4, c.turns);
    KvMdFace* side = barrel->storage->faces[2];
    KvGeParamInterval profile = arc;
    if (c.longer > 0) profile.upperBound += length;
    if (c.longer < 0) profile.lowerBound -= length;
    KvGeParamInterval u0, v0;
    side->surface->getEnvelope(u0, v0);
    side->surface->setEnvelope(profile, v0);
    const BodyMeasure before = measureNow(*barrel);
    ASSERT_EQ(runStep(barrel.get(), StepOption::fixBadRevolutionFaceDomain).result, eOk) << name;
    const KvGeParamInterval u = sideEnvelopeU(*barrel);
    EXPECT_NEAR(u.lowerBound, profile.lowerBound + c.turns * kStepsTurn, 1e-12) << name;
    EXPECT_NEAR(u.upperBound, profile.upperBound + c.turns * kStepsTurn, 1e-12) << name;
    // The face's own range now lies within the surface's.
    EXPECT_TRUE(u.contains(side->getUvBox().u)) << name;
    expectSameMeasure(measureNow(*barrel), before, name);
    // A second run finds nothing to do.
    ASSERT_EQ(runStep(barrel.get(), StepOption::fixBadRevolutionFaceDomain).result, eOk) << name;
    EXPECT_TRUE(sideEnvelopeU(*barrel).equals(u)) << name;
  }
  // A profile that is no circular arc does not repeat itself: its surface is never touched.
  const auto cone = kvmdtest::makeBarrel(1.0, 2.0, 0.4, 1);
  KvMdFace* side = cone->storage->faces[2];
  const KvGeLineSeg3d slant(KvGePoint3d(1.0, 0, 0), KvGePoint3d(1.5, 0, 2.0));
  auto* slanted = new KvGeRevolvedSurface(slant, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                          KvGeVector3d(1, 0, 0));
  cone->storage->surfaces.pushBack(slanted);
  side->surface = slanted;
  KvGeParamInterval beforeU, beforeV;
  slanted->getEnvelope(beforeU, beforeV);
  ASSERT_EQ(runStep(cone.get(), StepOption::fixBadRevolutionFaceDomain).result, eOk);
  KvGeParamInterval afterU, afterV;
  slanted->getEnvelope(afterU, afterV);
  EXPECT_TRUE(afterU.equals(beforeU));
  EXPECT_TRUE(afterV.equals(beforeV));
}

// The quadratic Bezier from a to b whose middle control point stands 2 * bulge off the chord's
// midpoint along the unit normal: its points stand 4 * bulge * t * (1 - t) off the chord, at the
// chord's point of fraction t.
KvGeCurve2d* bulgedSegment(const KvGePoint2d& a, const KvGePoint2d& b, const KvGeVector2d& normal,
                           double bulge) {
  const double knots[] = {0, 0, 0, 1, 1, 1};
  KvArray<KvGePoint2d> points;
  points.append(a);
  points.append(
      KvGePoint2d((a.x + b.x) / 2 + 2 * bulge * normal.x, (a.y + b.y) / 2 + 2 * bulge * normal.y));
  points.append(b);
  return new KvGeNurbCurve2d(2, KvGeKnotSequence(knots, 6, 1e-12), points);
}

// The largest offset 4 * bulge * t * (1 - t) over the fractions i / n.
double sampledBulge(double bulge, int n) {
  double worst = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double t = double(i) / n;
    worst = std::max(worst, 4 * bulge * t * (1 - t));
  }
  return worst;
}

TEST(KvMdParameterCurveStepsTest, ToleranceRisesToTheLargestCoedgeDeviationAndNeverFalls) {
  struct Case {
    const char* name;
    StepBody body;
    double bulge;  // in model units; 0 leaves the body as built
    double equalPoint;
    int32_t code;
    double expected;  // the equal-point tolerance after the step
    bool reprojected;
  };
  // The box's bulged coedge lies on a line edge (4 samples), the cylinder's on a circle (6).
  const double boxBulge = sampledBulge(1e-3, 3);
  const double cylinderBulge = sampledBulge(1e-3, 5);
  const Case cases[] = {
      {"box as built", StepBody::box, 0.0, 1e-8, StepOption::calcTolerance, 1e-8, false},
      {"cylinder as built", StepBody::cylinder, 0.0, 1e-10, StepOption::calcTolerance, 1e-10,
       false},
      {"barrel as built", StepBody::barrel, 0.0, 1e-9, StepOption::calcTolerance, 1e-9, false},
      {"box bulged", StepBody::box, 1e-3, 1e-10, StepOption::calcTolerance, boxBulge, false},
      {"cylinder bulged", StepBody::cylinder, 1e-3, 1e-10, StepOption::calcTolerance, cylinderBulge,
       false},
      {"box bulged, tolerance above", StepBody::box, 1e-3, 5e-3, StepOption::calcTolerance, 5e-3,
       false},
      {"box bulged, reprojected", StepBody::box, 1e-3, 1e-10,
       StepOption::calcToleranceAndReprojectBadEdges, 1e-10, true},
      {"cylinder bulged, reprojected", StepBody::cylinder, 1e-3, 1e-10,
       StepOption::calcToleranceAndReprojectBadEdges, 1e-10, true},
      {"box bulged, tolerance above, kept", StepBody::box, 1e-3, 5e-3,
       StepOption::calcToleranceAndReprojectBadEdges, 5e-3, false},
  };
  for (const Case& c : cases) {
    const auto body = makeStepBody(c.body);
    const BodyMeasure asBuilt = measureNow(*body);
    KvMdBodyStorage& storage = *body->storage;
    KvMdCoedge* bulged = nullptr;
    if (c.bulge > 0.0) {
      if (c.body == StepBody::box) {
        // The bottom face's first coedge runs from (0, 0) to (l, 0) of its plane, whose
        // parameters are lengths; the bulge stands off along v.
        bulged = storage.faces[0]->loops[0]->coedges[0];
        const KvGePoint2d from = bulged->curve2d->evalPoint(0.0);
        const KvGePoint2d to = bulged->curve2d->evalPoint(1.0);
        bulged->curve2d = bulgedSegment(from, to, KvGeVector2d(0, 1), c.bulge);
      } else {
        // The side face's first coedge runs along the bottom circle at u = 0; a bulge in u of
        // b / uScale stands b off the circle along the axis.
        KvMdFace* side = storage.faces[2];
        bulged = side->loops[0]->coedges[0];
        const double uScale = static_cast<const KvGeCylinder*>(side->surface)->uScale();
        bulged->curve2d = bulgedSegment(KvGePoint2d(0, 0), KvGePoint2d(0, kStepsTurn),
                                        KvGeVector2d(1, 0), c.bulge / uScale);
      }
      storage.curves2d.pushBack(bulged->curve2d);
      KvMdFaceRegionAssembler(bulged->owningFace()).invalidate(0x10F3);
    }
    const KvGeCurve2d* curveBefore = bulged ? bulged->curve2d : nullptr;
    const BodyMeasure before = measureNow(*body);
    // Stale side and shifts on the coedge to be reprojected: the new curve fixes its side from
    // the pair, while the shifts, which the step does not recompute, stay as they were.
    const bool sideAsBuilt = bulged ? bulged->reversed : false;
    const int32_t shiftsAsBuilt[2] = {bulged ? bulged->periodShiftU : 0,
                                      bulged ? bulged->periodShiftV : 0};
    if (c.reprojected) {
      bulged->reversed = !bulged->reversed;
      bulged->periodShiftU = 1;
      bulged->periodShiftV = -1;
    }
    const StepRun run = runStep(body.get(), c.code, KvGeTolerance{1e-7, c.equalPoint});
    ASSERT_EQ(run.result, eOk) << c.name;
    EXPECT_NEAR(run.tolerance.equalPoint, c.expected, 1e-12) << c.name;
    EXPECT_GE(run.tolerance.equalPoint, c.equalPoint) << c.name;
    EXPECT_EQ(run.tolerance.equalVector, 1e-7) << c.name;
    if (!bulged) {
      expectSameMeasure(measureNow(*body), before, c.name);
      continue;
    }
    if (!c.reprojected) {
      EXPECT_EQ(bulged->curve2d, curveBefore) << c.name;
      expectSameMeasure(measureNow(*body), before, c.name);
      continue;
    }
    // The reprojected curve lies on its edge again, and the body measures as built.
    EXPECT_NE(bulged->curve2d, curveBefore) << c.name;
    EXPECT_EQ(storage.curves2d[storage.curves2d.length() - 1], bulged->curve2d) << c.name;
    EXPECT_LT(worstDistanceFromEdge(*bulged), 1e-9) << c.name;
    EXPECT_EQ(bulged->reversed, bulged->isSecondInCopair() != bulged->edge->reversed) << c.name;
    EXPECT_EQ(bulged->reversed, sideAsBuilt) << c.name;
    EXPECT_EQ(bulged->periodShiftU, 1) << c.name;
    EXPECT_EQ(bulged->periodShiftV, -1) << c.name;
    EXPECT_FALSE(bulged->owningFace()->regionAssembled) << c.name;
    bulged->periodShiftU = shiftsAsBuilt[0];
    bulged->periodShiftV = shiftsAsBuilt[1];
    expectSameMeasure(measureNow(*body), asBuilt, c.name);
  }
}

TEST(KvMdParameterCurveStepsTest, DeviationIsTheWorstSampleNotTheBest) {
  // A bulge that meets its edge at both ends: the best samples say 0, the worst the bulge.
  const auto box = kvmdtest::makeBox(1.0, 1.0, 1.0);
  KvMdCoedge* coedge = box->storage->faces[0]->loops[0]->coedges[0];
  const KvGePoint2d from = coedge->curve2d->evalPoint(0.0);
  const KvGePoint2d to = coedge->curve2d->evalPoint(1.0);
  std::unique_ptr<KvGeCurve2d> bulged(bulgedSegment(from, to, KvGeVector2d(0, -1), 0.25));
  EXPECT_NEAR(kvmdCoedgeDeviation(*coedge, *bulged, KvGeParamInterval(0.0, 1.0)),
              sampledBulge(0.25, 3), 1e-12);
  // Over the first half only: the samples at 0, 1/6, 1/3 and 1/2.
  EXPECT_NEAR(kvmdCoedgeDeviation(*coedge, *bulged, KvGeParamInterval(0.0, 0.5)), 0.25, 1e-12);
  EXPECT_LT(kvmdCoedgeDeviation(*coedge, *coedge->curve2d, coedge->domain), 1e-14);
}

}  // namespace
