#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeTolerance.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdCheckingServices.h"
#include "KvMdInnerPointGenerator.h"
#include "KvMdOptionRecords.h"
#include "KvMdShellOrientation.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidator.h"

namespace {

constexpr double kOrientationTurn = 2.0 * std::numbers::pi;

KvResult orientationErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

std::string orientationErrorText(const KvError& e) {
  const std::string full(e.fullText().toAnsi());
  return full.substr(0, full.find('\n'));
}

// A cone of base radius r and height h on the z axis, closed by its base disc. The side face's
// loop runs along the base circle, up the seam, around the apex on a degenerate edge of its own
// and down the seam again; the apex edge has one coedge only.
struct OrientationConeBody {
  std::unique_ptr<KvMdBody> body;
  KvMdEdge* apexEdge = nullptr;

  OrientationConeBody(double r, double h, bool degenerateApex = true) {
    KvMdTopologyFactory factory;
    const KvGePoint3d origin(0, 0, 0), apex(0, 0, h);
    const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const double slant = std::hypot(r, h);
    auto* side = new KvGeCone(h / slant, r / slant, origin, r, z, x, KvGeParamInterval(0.0, h), 0.0,
                              kOrientationTurn);
    KvMdVertex* rim = factory.createVertex(KvGePoint3d(r, 0, 0));
    KvMdVertex* top = factory.createVertex(apex);
    const KvGeParamInterval unit(0.0, 1.0), turn(0.0, kOrientationTurn);
    KvMdEdge* base = factory.createEdge(new KvGeCircArc3d(origin, z, x, r), false, turn, rim, rim);
    KvMdEdge* seam = factory.createEdge(new KvGeLineSeg3d(rim->point, apex), false, unit, rim, top);
    // Without the degenerate apex the loop closes through a tiny real edge that no face shares.
    const KvGePoint3d apexEnd = degenerateApex ? apex : apex + KvGeVector3d(1e-3, 0, 0);
    apexEdge = factory.createEdge(new KvGeLineSeg3d(apex, apexEnd), false, unit, top, top);
    auto uv = [](double u0, double v0, double u1, double v1) {
      return new KvGeLineSeg2d(KvGePoint2d(u0, v0), KvGePoint2d(u1, v1));
    };
    KvArray<KvMdCoedge*> band{
        factory.createCoedge(base, 0, uv(0, 0, 0, kOrientationTurn), false, unit),
        factory.createCoedge(seam, 0, uv(0, kOrientationTurn, h, kOrientationTurn), false, unit),
        factory.createCoedge(apexEdge, 0, uv(h, kOrientationTurn, h, 0), false, unit),
        factory.createCoedge(seam, 1, uv(h, 0, 0, 0), false, unit)};
    KvMdCoedge* disc =
        factory.createCoedge(base, 1, new KvGeCircArc2d(KvGePoint2d(0, 0), r), false, turn);
    KvArray<KvMdFace*> faces{
        factory.createFace(new KvGePlane(origin, x, -y), false,
                           KvArray<KvMdLoop*>{factory.createLoop(KvArray<KvMdCoedge*>{disc})},
                           false),
        factory.createFace(side, false, KvArray<KvMdLoop*>{factory.createLoop(band)}, false)};
    body.reset(
        factory.createBodyFromComplex(factory.createComplexFromShell(factory.createShell(faces))));
  }
};

KvMdShell* orientationShell(const KvMdBody& body) { return body.complexes[0]->shells[0]; }

TEST(KvMdShellOrientationTest, ShellClosureCountsTwoCoedgesPerCopairOfEveryRealEdge) {
  const std::unique_ptr<KvMdBody> cube = kvmdtest::makeBox(1, 1, 1);
  EXPECT_TRUE(kvmdIsShellClosed(orientationShell(*cube)));

  // One face fewer: its four edges keep one coedge each.
  const std::unique_ptr<KvMdBody> open = kvmdtest::makeBox(1, 1, 1);
  KvMdShell* openShell = orientationShell(*open);
  openShell->faces.removeAt(1);
  EXPECT_FALSE(kvmdIsShellClosed(openShell));
  EXPECT_FALSE(kvmdAreFacesClosed(openShell->faces));

  // A free vertex opens a shell whose faces are closed.
  const std::unique_ptr<KvMdBody> dotted = kvmdtest::makeBox(1, 1, 1);
  KvMdTopologyFactory factory;
  factory.attachToBody(dotted.get());
  KvMdShell* dottedShell = orientationShell(*dotted);
  dottedShell->freeVertices.pushBack(factory.createVertex(KvGePoint3d(5, 5, 5)));
  EXPECT_TRUE(kvmdAreFacesClosed(dottedShell->faces));
  EXPECT_FALSE(kvmdIsShellClosed(dottedShell));
  factory.releaseStorage();

  try {
    kvmdIsShellClosed(nullptr);
    ADD_FAILURE() << "a null shell was tested";
  } catch (const KvError& e) {
    EXPECT_EQ(orientationErrorCode(e), eInvalidInput);
    EXPECT_EQ(orientationErrorText(e), "shell is null");
  }
}

TEST(KvMdShellOrientationTest, AConeApexEdgeThatDegeneratesTakesNoPartInClosure) {
  const OrientationConeBody cone(1.0, 2.0);
  int32_t kind = 0;
  ASSERT_TRUE(cone.apexEdge->curve3d->isDegenerate(kind, kvgeDefaultTolerance));
  EXPECT_EQ(kind, kPosition3d);
  // The apex edge has one coedge in its one pair, which a real edge may not have.
  EXPECT_EQ(cone.apexEdge->collectCoedges().length(), 1);
  EXPECT_TRUE(kvmdIsShellClosed(orientationShell(*cone.body)));

  const OrientationConeBody blunt(1.0, 2.0, false);
  EXPECT_FALSE(kvmdIsShellClosed(orientationShell(*blunt.body)));
}

TEST(KvMdShellOrientationTest, FaceComponentsJoinFacesThroughSharedEdgesOfTheSetOnly) {
  const std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> b = kvmdtest::makeBox(1, 1, 1);
  const KvArray<KvMdFace*> fa = a->collectFaces();
  const KvArray<KvMdFace*> fb = b->collectFaces();
  // Faces 0 (z = 0) and 2 (y = 0) of a box share an edge; faces 0 and 1 (z = 1) share none.
  ASSERT_FALSE(fa[0]->commonEdges(fa[2]).isEmpty());
  ASSERT_TRUE(fa[0]->commonEdges(fa[1]).isEmpty());
  struct Case {
    const char* what;
    KvArray<KvMdFace*> faces;
    int32_t components;
  };
  const Case cases[] = {
      {"two neighbours and a stranger", {fa[0], fa[2], fb[0]}, 2},
      {"a face listed twice", {fa[0], fa[2], fa[0], fb[0]}, 2},
      {"a null entry", {fa[0], nullptr, fa[2]}, 1},
      // Bottom and top meet only through side faces that are not in the set.
      {"opposite faces", {fa[0], fa[1]}, 2},
      {"a whole box", fa, 1},
      {"two whole boxes",
       [&] {
         KvArray<KvMdFace*> both = fa;
         both.appendArray(fb);
         return both;
       }(),
       2},
      {"nothing", {}, 0},
  };
  for (const Case& c : cases) {
    KvMdFaceLabels labels;
    EXPECT_EQ(kvmdLabelFaceComponents(c.faces, labels), c.components) << c.what;
    EXPECT_EQ(kvmdAreFacesConnected(c.faces), c.components == 1) << c.what;
    // Faces of one box that are in the set and meet share a label; the boxes never do.
    for (KvMdFace* f : c.faces)
      if (f) EXPECT_GE(labels[f], 0) << c.what;
  }
  KvMdFaceLabels labels;
  kvmdLabelFaceComponents(KvArray<KvMdFace*>{fa[0], fa[2], fb[0]}, labels);
  EXPECT_EQ(labels[fa[0]], labels[fa[2]]);
  EXPECT_NE(labels[fa[0]], labels[fb[0]]);
}

TEST(KvMdShellOrientationTest, ACubeFacesOutwardAndInsideOutInward) {
  const std::unique_ptr<KvMdBody> cube = kvmdtest::makeBox(1, 1, 1);
  KvMdShell* shell = orientationShell(*cube);
  uint8_t outward = 7;
  EXPECT_TRUE(kvmdShellOrientation(shell, outward, kvgeDefaultTolerance));
  EXPECT_EQ(outward, 1);
  kvmdReverseShell(shell);
  outward = 7;
  EXPECT_TRUE(kvmdFacesOrientation(shell->faces, outward, kvgeDefaultTolerance));
  EXPECT_EQ(outward, 0);

  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1.0, 3.0);
  outward = 7;
  EXPECT_TRUE(kvmdShellOrientation(orientationShell(*cylinder), outward, kvgeDefaultTolerance));
  EXPECT_EQ(outward, 1);

  EXPECT_THROW(kvmdShellOrientation(nullptr, outward, kvgeDefaultTolerance), KvError);
  outward = 7;
  EXPECT_FALSE(kvmdFacesOrientation(KvArray<KvMdFace*>(), outward, kvgeDefaultTolerance));
  EXPECT_EQ(outward, 7);
}

// Faces that wrap around their axis without a seam edge, their loops open in the parameter plane:
// a cone given its apex loop by the processor, and a band between two discs. Every face has an
// inner point, the side's parameter box reaches from the base to the apex or the top rim and
// round the whole turn, and the orientation is decided both ways round.
TEST(KvMdShellOrientationTest, SeamlessSidesHaveInnerPointsAndAnOrientation) {
  kvmdInstallCheckingServices();
  struct Row {
    const char* name;
    std::unique_ptr<KvMdBody> body;
    double uTop;
  };
  std::vector<Row> rows;
  {
    std::unique_ptr<KvMdBody> cone = kvmdtest::makeSeamlessCone(1.5, 4.0);
    KvMdBodyProcessorSettings settings;
    settings.options.pushBack(KvMdBodyProcessorSettings::restoreVertexLoops);
    KvMdBodyProcessor processor(cone.get(), settings);
    ASSERT_EQ(processor.run(), eOk);
    ASSERT_EQ(cone->collectFaces()[1]->loops.length(), 2);
    const double apex = static_cast<const KvGeCone*>(cone->collectFaces()[1]->surface)->apexParam();
    rows.push_back({"cone", std::move(cone), apex});
  }
  {
    std::unique_ptr<KvMdBody> band = kvmdtest::makeSeamlessCylinder(1.0, 3.0);
    KvGeParamInterval u, v;
    band->collectFaces()[2]->surface->getEnvelope(u, v);
    rows.push_back({"band", std::move(band), u.upperBound});
  }
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    const KvArray<KvMdFace*> faces = row.body->collectFaces();
    KvMdFace* side = faces[faces.length() - 1];
    ASSERT_TRUE(side->seamless);
    const KvGeUvBox& box = side->getUvBox();
    EXPECT_NEAR(box.u.lowerBound, 0.0, 1e-9);
    EXPECT_NEAR(box.u.upperBound, row.uTop, 1e-9);
    EXPECT_NEAR(box.v.upperBound - box.v.lowerBound, kOrientationTurn, 1e-9);
    for (KvMdFace* face : faces) {
      KvGePoint2d uv;
      ASSERT_TRUE(face->generateInnerUvPoint(uv));
      EXPECT_EQ(face->classifyUvPoint(uv, 1e-9), kMdInside);
      KvGePoint3d point;
      EXPECT_TRUE(face->generateInnerPoint(point));
    }
    // The apex loop's one coedge has no parameter curve, as vertex loops go.
    KvMdValidatorOptions options;
    options.setBodyType(kMdSolidBody).setAllowDegenLoops(true);
    KvMdTopologyValidator validator(row.body.get(), options);
    EXPECT_TRUE(validator.run());
    KvArray<KvMdTopologyValidationError> errors;
    validator.getErrors(errors);
    EXPECT_TRUE(errors.isEmpty()) << "first code " << (errors.isEmpty() ? 0 : errors[0].code);

    // Rays cross the side only where its material is: the axis is inside, a point beside the
    // side within the body's box is outside.
    KvMdShell* shell = orientationShell(*row.body);
    KvMdInnerPointGenerator containment;
    containment.setFaces(shell);
    EXPECT_EQ(containment.classifyPoint(KvGePoint3d(0, 0, 0.5)), kMdInside);
    EXPECT_EQ(containment.classifyPoint(KvGePoint3d(0.8, 0.8, 1.5)), kMdOutside);

    uint8_t outward = 7;
    EXPECT_TRUE(kvmdFacesOrientation(shell->faces, outward, kvgeDefaultTolerance));
    EXPECT_EQ(outward, 1);
    kvmdReverseShell(shell);
    outward = 7;
    EXPECT_TRUE(kvmdFacesOrientation(shell->faces, outward, kvgeDefaultTolerance));
    EXPECT_EQ(outward, 0);
  }
}

TEST(KvMdShellOrientationTest, AReversedFaceOnTheDecidingRayMakesTheAnswerFalse) {
  // The first ray runs through the cube's centre; it leaves through the pair of opposite faces
  // across the axis its direction leans along most. Turning over one face of that pair makes its
  // two normals disagree; turning over any other face leaves that ray's answer standing.
  std::vector<int32_t> undecided;
  for (int32_t k = 0; k < 6; ++k) {
    const std::unique_ptr<KvMdBody> cube = kvmdtest::makeBox(1, 1, 1);
    KvMdShell* shell = orientationShell(*cube);
    kvmdReverseFaces(KvArray<KvMdFace*>{shell->faces[k]}, true);
    uint8_t outward = 7;
    if (kvmdFacesOrientation(shell->faces, outward, kvgeDefaultTolerance)) {
      EXPECT_EQ(outward, 1) << k;
    } else {
      EXPECT_EQ(outward, 7) << k;
      undecided.push_back(k);
    }
  }
  // The fixture lists its faces in opposite pairs: z (0, 1), y (2, 3), x (4, 5).
  ASSERT_EQ(undecided.size(), 2u);
  EXPECT_EQ(undecided[0] / 2, undecided[1] / 2);
}

TEST(KvMdShellOrientationTest, AnInnerPointIsMadeOnlyWhenItsSeedIsReached) {
  const std::unique_ptr<KvMdBody> cube = kvmdtest::makeBox(1, 1, 1);
  KvMdFace bare;  // no surface: it has no inner point
  // The box centre decides before the bare face's seed would be needed.
  KvArray<KvMdFace*> closed = cube->collectFaces();
  closed.pushBack(&bare);
  uint8_t outward = 7;
  EXPECT_TRUE(kvmdFacesOrientation(closed, outward, kvgeDefaultTolerance));
  EXPECT_EQ(outward, 1);
  // One square: no ray crosses it twice, so the seeds run out, the bare face's first.
  const KvArray<KvMdFace*> open{&bare, cube->collectFaces()[0]};
  try {
    kvmdFacesOrientation(open, outward, kvgeDefaultTolerance);
    ADD_FAILURE() << "no error for a face without an inner point";
  } catch (const KvError& e) {
    EXPECT_EQ(orientationErrorCode(e), eGeneralModelingFailure);
    EXPECT_EQ(orientationErrorText(e), "Inner point generation failed");
  }
  // Without the bare face the square's own seed is tried as well and nothing decides.
  outward = 7;
  EXPECT_FALSE(kvmdFacesOrientation(KvArray<KvMdFace*>{cube->collectFaces()[0]}, outward,
                                    kvgeDefaultTolerance));
  EXPECT_EQ(outward, 7);
}

TEST(KvMdShellOrientationTest, AnOpenSetStopsLookingAfterEightInnerPoints) {
  // Separate squares side by side in one plane: every ray crosses them once at most, so no seed
  // decides. A face without an inner point listed after the first eight is never reached.
  std::vector<std::unique_ptr<KvMdBody>> boxes;
  KvArray<KvMdFace*> squares;
  for (int32_t i = 0; i < 12; ++i) {
    boxes.push_back(kvmdtest::makeBox(1, 1, 1));
    boxes.back()->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(2.0 * i, 0, 0)));
    squares.pushBack(boxes.back()->collectFaces()[0]);
  }
  KvMdFace bare;
  for (const int32_t place : {8, 12}) {
    KvArray<KvMdFace*> faces = squares;
    faces.insertAtIndex(place, &bare);
    uint8_t outward = 7;
    EXPECT_FALSE(kvmdFacesOrientation(faces, outward, kvgeDefaultTolerance)) << place;
    EXPECT_EQ(outward, 7);
  }
  // Within the first eight it is reached.
  KvArray<KvMdFace*> early = squares;
  early.insertAtIndex(7, &bare);
  uint8_t outward = 7;
  EXPECT_THROW(kvmdFacesOrientation(early, outward, kvgeDefaultTolerance), KvError);
}

struct CurvePairCase {
  const char* what;
  std::shared_ptr<KvGeCurve3d> first, second;
  bool ignoreEnds;
  std::vector<KvGePoint3d> expected;
};

KvGeParamInterval curveIntervalOf(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  return interval;
}

TEST(KvMdShellOrientationTest, CurvesMeetInTheirInteriorsOrAtEndsWhenAsked) {
  auto seg = [](double x0, double y0, double x1, double y1) {
    return std::make_shared<KvGeLineSeg3d>(KvGePoint3d(x0, y0, 0), KvGePoint3d(x1, y1, 0));
  };
  const KvGeVector3d z(0, 0, 1), x(1, 0, 0);
  // Two unit circles meeting at (1, 0) and (0, 1): the first arc starts at (1, 0) and passes
  // (0, 1) at a quarter turn; the second passes (0, 1) half-way and ends at (1, 0).
  auto arcA =
      std::make_shared<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), z, x, 1.0, 0.0, std::numbers::pi);
  auto arcB = std::make_shared<KvGeCircArc3d>(KvGePoint3d(1, 1, 0), z, x, 1.0,
                                              0.5 * std::numbers::pi, 1.5 * std::numbers::pi);
  const CurvePairCase cases[] = {
      {"crossing", seg(0, 0, 2, 2), seg(0, 2, 2, 0), false, {KvGePoint3d(1, 1, 0)}},
      {"crossing, ends ignored", seg(0, 0, 2, 2), seg(0, 2, 2, 0), true, {KvGePoint3d(1, 1, 0)}},
      {"common end", seg(0, 0, 1, 0), seg(1, 0, 1, 1), false, {KvGePoint3d(1, 0, 0)}},
      {"common end, ends ignored", seg(0, 0, 1, 0), seg(1, 0, 1, 1), true, {}},
      {"an end on the other's inside",
       seg(0, 0, 2, 0),
       seg(1, 0, 1, 1),
       false,
       {KvGePoint3d(1, 0, 0)}},
      {"an end on the other's inside, ends ignored", seg(0, 0, 2, 0), seg(1, 0, 1, 1), true, {}},
      {"apart", seg(0, 0, 1, 0), seg(0, 1, 1, 1), false, {}},
      {"arcs with a common end and a crossing", arcA, arcB, true, {KvGePoint3d(0, 1, 0)}},
      {"the same arcs the other way round", arcB, arcA, true, {KvGePoint3d(0, 1, 0)}},
      // From (1, 0) towards (-1, 0.5): it leaves the circle again where 4.25 t = 4.
      {"a chord from the arc's start",
       seg(1, 0, -1, 0.5),
       arcA,
       true,
       {KvGePoint3d(1 - 2 * (4 / 4.25), 0.5 * (4 / 4.25), 0)}},
      {"the arc against the chord",
       arcA,
       seg(1, 0, -1, 0.5),
       true,
       {KvGePoint3d(1 - 2 * (4 / 4.25), 0.5 * (4 / 4.25), 0)}},
  };
  for (const CurvePairCase& c : cases) {
    KvArray<KvGePoint3d> points;
    points.pushBack(KvGePoint3d(9, 9, 9));
    const bool met =
        kvmdCurvesIntersect(*c.first, curveIntervalOf(*c.first), *c.second,
                            curveIntervalOf(*c.second), kvgeDefaultTolerance, points, c.ignoreEnds);
    EXPECT_EQ(met, !c.expected.empty()) << c.what;
    if (!met) continue;
    ASSERT_EQ(points.length(), int32_t(c.expected.size())) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_LT(points[int32_t(i)].distanceTo(c.expected[i]), 1e-9) << c.what;
  }
}

}  // namespace
