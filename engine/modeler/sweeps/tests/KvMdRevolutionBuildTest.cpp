#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"
#include "KvMdArxMergerCallbacks.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyRepairHook.h"
#include "KvMdBoolean.h"
#include "KvMdCheckingServices.h"
#include "KvMdExtrusion.h"
#include "KvMdOptionRecords.h"
#include "KvMdRevolution.h"
#include "KvMdRevolutionImpl.h"
#include "KvMdSeamSteps.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "KvRxRuntime.h"

namespace kvmdrevolutionbuildtest {

namespace {

constexpr double kRbPi = std::numbers::pi;
const KvGeTolerance kRbTol{1e-10, 1e-10};
const KvGePoint3d kRbOrigin{0, 0, 0};
// The y axis of the XY plane: its positive side is x > 0.
const KvGeVector3d kRbAxis{0, 1, 0};

using Option = KvMdRevolutionImpl::Option;

// Owns the test curves and hands them out as contour lists.
struct RbContours {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvArray<KvGeCurve3d*>> lists;
  // Segments through the points, closed back to the first unless open.
  RbContours& polygon(const std::vector<KvGePoint3d>& points, bool close = true) {
    KvArray<KvGeCurve3d*> list;
    const size_t n = points.size();
    for (size_t i = 0; i + 1 < n + (close ? 1 : 0); ++i) {
      owned.push_back(std::make_unique<KvGeLineSeg3d>(points[i], points[(i + 1) % n]));
      list.pushBack(owned.back().get());
    }
    lists.pushBack(list);
    return *this;
  }
  // The rectangle [x0, x1] x [y0, y1] of the XY plane.
  RbContours& rectangle(double x0, double y0, double x1, double y1) {
    return polygon({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
  }
  // The full circle of the XY plane about (cx, cy), starting at the given angle from x.
  RbContours& circle(double cx, double cy, double r, double start = 0.0) {
    owned.push_back(std::make_unique<KvGeCircArc3d>(
        KvGePoint3d(cx, cy, 0), KvGeVector3d(0, 0, 1),
        KvGeVector3d(std::cos(start), std::sin(start), 0), r, 0.0, 2 * kRbPi));
    lists.pushBack(KvArray<KvGeCurve3d*>{owned.back().get()});
    return *this;
  }
  // The right half of the unit circle closed by the axis segment between its ends.
  RbContours& halfDisc() {
    owned.push_back(std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                                    KvGeVector3d(0, -1, 0), 1.0, 0.0, kRbPi));
    KvArray<KvGeCurve3d*> list{owned.back().get()};
    owned.push_back(std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 1, 0), KvGePoint3d(0, -1, 0)));
    list.pushBack(owned.back().get());
    lists.pushBack(list);
    return *this;
  }
};

bool rbNear(double got, double want, double relative) {
  return std::fabs(got - want) <= relative * std::max(1.0, std::fabs(want));
}

std::string rbFindings(KvMdBody& body, const KvMdValidatorOptions& options) {
  KvArray<KvMdTopologyValidationError> errors;
  if (body.validate(options, &errors)) return "";
  std::string text;
  for (const KvMdTopologyValidationError& error : errors)
    text += std::string(error.codeText().toAnsi()) + "\n";
  return text.empty() ? "invalid without a record" : text;
}

// Parameter curves restored as every caller of the operation does before the body is used.
void rbRepair(KvMdBody& body) {
  KvMdBodyRepairFunction repair = kvmdBodyRepairFunction();
  ASSERT_NE(repair, nullptr);
  ASSERT_EQ(repair(&body, kvgeDefaultTolerance), eOk);
}

double rbRadiusOf(const KvMdEdge& edge) {
  if (!edge.curve3d || edge.curve3d->kind() != kCircArc3d) return -1.0;
  return static_cast<const KvGeCircArc3d&>(*edge.curve3d).radius();
}

// Answers "KV_DEVELOPER_MODE" with the value set, so a test can see the message of a failure.
class RbDeveloperModeServices : public KvFakeSystemServices {
 public:
  KvString developerMode;
  KvResult getEnvVar(const KvString& name, KvString& value) override {
    if (!(name == u"KV_DEVELOPER_MODE") || developerMode.isEmpty()) return eKeyNotFound;
    value = developerMode;
    return eOk;
  }
};

KvResult rbCodeOf(const KvError& error) {
  if (error.resultCode() == eExtendedError && error.context()->previous())
    return error.context()->previous()->resultCode();
  return error.resultCode();
}

class KvMdRevolutionBuildTest : public ::testing::Test {
 protected:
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

 protected:
  RbDeveloperModeServices services_;
};

struct RbSolid {
  const char* name;
  std::function<void(RbContours&)> contours;
  double start, end;
  int32_t options;
  double volume, area;
  int32_t complexes, shells, faces, edges, vertices;
};

TEST_F(KvMdRevolutionBuildTest, KnownSolidsHaveTheirVolumeAreaAndTopology) {
  const double pi = kRbPi;
  const RbSolid cases[] = {
      // A disc at each end and one cylinder face; the two corners on the axis get no vertex.
      {"unit square on the axis, full turn", [](RbContours& k) { k.rectangle(0, 0, 1, 1); }, 0,
       2 * pi, 0, pi, 4 * pi, 1, 1, 3, 3, 2},
      {"unit square on the axis, full turn in two halves",
       [](RbContours& k) { k.rectangle(0, 0, 1, 1); }, 0, 2 * pi, Option::kSplitFullTurn, pi,
       4 * pi, 1, 1, 6, 10, 6},
      {"unit square on the axis, a quarter", [](RbContours& k) { k.rectangle(0, 0, 1, 1); }, 0,
       pi / 2, 0, pi / 4, pi + 2, 1, 1, 5, 9, 6},
      // Two annuli, the outer and the inner cylinder.
      {"square beside the axis, full turn", [](RbContours& k) { k.rectangle(1, 0, 2, 1); }, 0,
       2 * pi, 0, 3 * pi, 12 * pi, 1, 1, 4, 6, 4},
      {"square beside the axis, a quarter", [](RbContours& k) { k.rectangle(1, 0, 2, 1); }, 0,
       pi / 2, 0, 3 * pi / 4, 3 * pi + 2, 1, 1, 6, 12, 8},
      {"square beside the axis, a quarter backwards",
       [](RbContours& k) { k.rectangle(1, 0, 2, 1); }, pi / 2, 0, 0, 3 * pi / 4, 3 * pi + 2, 1, 1,
       6, 12, 8},
      {"square on the negative side, a quarter", [](RbContours& k) { k.rectangle(-2, 0, -1, 1); },
       0, pi / 2, 0, 3 * pi / 4, 3 * pi + 2, 1, 1, 6, 12, 8},
      {"square beside the axis, a quarter on revolved surfaces",
       [](RbContours& k) { k.rectangle(1, 0, 2, 1); }, 0, pi / 2, Option::kRevolvedSurfaces,
       3 * pi / 4, 3 * pi + 2, 1, 1, 6, 12, 8},
      // Pappus: area 3 with its centroid 2 from the axis; perimeters 8 and 4 at radius 2.
      {"square with a hole, a quarter",
       [](RbContours& k) {
         k.rectangle(1, 0, 3, 2);
         k.rectangle(1.5, 0.5, 2.5, 1.5);
       },
       0, pi / 2, 0, 3 * pi, 12 * pi + 6, 1, 1, 10, 24, 16},
      {"square with a hole, full turn",
       [](RbContours& k) {
         k.rectangle(1, 0, 3, 2);
         k.rectangle(1.5, 0.5, 2.5, 1.5);
       },
       0, 2 * pi, 0, 12 * pi, 48 * pi, 1, 2, 8, 12, 8},
      // Curved pieces: a torus; a sphere and a cone, whose contours touch the axis (the cone has
      // the seam from its base circle to its apex).
      {"circle beside the axis, full turn", [](RbContours& k) { k.circle(2, 0, 0.5); }, 0, 2 * pi,
       0, pi * pi, 4 * pi * pi, 1, 1, 1, 2, 1},
      {"circle beside the axis, a quarter", [](RbContours& k) { k.circle(2, 0, 0.5); }, 0, pi / 2,
       0, pi * pi / 4, pi * pi + pi / 2, 1, 1, 3, 3, 2},
      // Touching the axis at one point inside its interval: cut there into two pieces.
      {"circle touching the axis, a quarter", [](RbContours& k) { k.circle(1, 0, 1); }, 0, pi / 2,
       0, pi * pi / 2, pi * pi + 2 * pi, 1, 1, 4, 5, 3},
      // A horn torus: each piece's face turns back at the contact point, a pole of its surface.
      {"circle touching the axis, full turn", [](RbContours& k) { k.circle(1, 0, 1); }, 0, 2 * pi,
       0, 2 * pi * pi, 4 * pi * pi, 1, 1, 2, 3, 2},
      {"circle touching the axis from above, full turn",
       [](RbContours& k) { k.circle(1, 0, 1, 0.5); }, 0, 2 * pi, 0, 2 * pi * pi, 4 * pi * pi, 1,
       1, 2, 3, 2},
      // One face whose loop is the seam both ways between poles: the seam's two coedges lie a
      // period apart although no junction of the loop shows the jump.
      {"circle starting where it touches the axis, full turn",
       [](RbContours& k) { k.circle(1, 0, 1, kRbPi); }, 0, 2 * pi, 0, 2 * pi * pi, 4 * pi * pi, 1,
       1, 1, 1, 1},
      {"half disc on the axis, full turn", [](RbContours& k) { k.halfDisc(); }, 0, 2 * pi, 0,
       4 * pi / 3, 4 * pi, 1, 1, 1, 1, 2},
      {"triangle on the axis, full turn",
       [](RbContours& k) {
         k.polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
       },
       0, 2 * pi, 0, pi / 3, pi + pi * std::sqrt(2.0), 1, 1, 2, 2, 2},
      // Touching the axis along two segments: a solid cylinder of radius 2 and height 3 with a
      // closed cavity of radius 1 and height 1 in it, two shells of one complex.
      {"contour touching the axis twice, full turn",
       [](RbContours& k) {
         k.polygon({{0, 0, 0},
                    {2, 0, 0},
                    {2, 3, 0},
                    {0, 3, 0},
                    {0, 2, 0},
                    {1, 2, 0},
                    {1, 1, 0},
                    {0, 1, 0}});
       },
       0, 2 * pi, 0, 11 * pi, 24 * pi, 1, 2, 6, 6, 4},
  };
  for (const RbSolid& c : cases) {
    SCOPED_TRACE(c.name);
    RbContours contours;
    c.contours(contours);
    KvMdRevolution revolution(KvGePlane(), contours.lists, kRbOrigin, kRbAxis, c.start, c.end,
                              c.options, kRbTol);
    KvMdBody* made = nullptr;
    ASSERT_EQ(revolution.run(made), eOk);
    ASSERT_NE(made, nullptr);
    const std::unique_ptr<KvMdBody> body(made);
    EXPECT_EQ(body->complexes.length(), c.complexes);
    EXPECT_EQ(body->collectShells().length(), c.shells);
    EXPECT_EQ(body->collectFaces().length(), c.faces);
    EXPECT_EQ(body->collectEdges().length(), c.edges);
    EXPECT_EQ(body->collectVertices().length(), c.vertices);
    // Each edge of a closed solid has exactly one pair of opposite coedges.
    for (const KvMdEdge* edge : body->collectEdges()) {
      ASSERT_EQ(edge->copairs.length(), 1);
      EXPECT_NE(edge->copairs[0][0], nullptr);
      EXPECT_NE(edge->copairs[0][1], nullptr);
    }
    EXPECT_EQ(body->bodyType(), kMdSolidBody);
    rbRepair(*body);
    EXPECT_EQ(rbFindings(*body, KvMdValidatorOptions().setSolidBody()), "");
    EXPECT_PRED3(rbNear, kvmdtest::bodyVolume(*body), c.volume, 1e-9);
    EXPECT_PRED3(rbNear, kvmdtest::bodyArea(*body), c.area, 1e-9);
  }
}

// The loops of a full turn of one span: the cylinder's loop runs seam, circle, seam, circle;
// each annulus has two loops of one circle, the outer one first; a disc has one.
TEST_F(KvMdRevolutionBuildTest, FullTurnLoopsRunSeamCircleSeamCircleAndOuterCircleFirst) {
  struct Case {
    const char* name;
    double x0;
    int32_t discs, annuli, cylinders;
  };
  const Case cases[] = {
      {"cylinder", 0.0, 2, 0, 1},
      {"tube", 1.0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RbContours contours;
    contours.rectangle(c.x0, 0, 2, 1);
    KvMdRevolution revolution(KvGePlane(), contours.lists, kRbOrigin, kRbAxis, 0, 2 * kRbPi, 0,
                              kRbTol);
    KvMdBody* made = nullptr;
    ASSERT_EQ(revolution.run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    int32_t discs = 0, annuli = 0, cylinders = 0;
    for (const KvMdFace* face : body->collectFaces()) {
      if (face->surface->isOfKind(kPlane)) {
        if (face->loops.length() == 1) {
          ++discs;
          ASSERT_EQ(face->loops[0]->coedges.length(), 1);
          EXPECT_DOUBLE_EQ(rbRadiusOf(*face->loops[0]->coedges[0]->edge), 2.0);
          continue;
        }
        ASSERT_EQ(face->loops.length(), 2);
        ++annuli;
        ASSERT_EQ(face->loops[0]->coedges.length(), 1);
        ASSERT_EQ(face->loops[1]->coedges.length(), 1);
        EXPECT_DOUBLE_EQ(rbRadiusOf(*face->loops[0]->coedges[0]->edge), 2.0);
        EXPECT_DOUBLE_EQ(rbRadiusOf(*face->loops[1]->coedges[0]->edge), c.x0);
        continue;
      }
      ++cylinders;
      ASSERT_EQ(face->loops.length(), 1);
      const KvArray<KvMdCoedge*>& coedges = face->loops[0]->coedges;
      ASSERT_EQ(coedges.length(), 4);
      // The seam is one edge used both ways; the circles lie at the two ends of the side.
      EXPECT_EQ(coedges[0]->edge, coedges[2]->edge);
      EXPECT_NE(coedges[0]->runsAgainstCurve3d(), coedges[2]->runsAgainstCurve3d());
      EXPECT_EQ(coedges[0]->edge->curve3d->kind(), kLineSeg3d);
      EXPECT_EQ(coedges[1]->edge->curve3d->kind(), kCircArc3d);
      EXPECT_EQ(coedges[3]->edge->curve3d->kind(), kCircArc3d);
      EXPECT_NE(coedges[1]->edge, coedges[3]->edge);
      EXPECT_EQ(coedges[1]->edge->start, coedges[1]->edge->end);
    }
    EXPECT_EQ(discs, c.discs);
    EXPECT_EQ(annuli, c.annuli);
    EXPECT_EQ(cylinders, c.cylinders);
  }
}

// Partial turns: caps of one loop per contour, outer contour first, four coedges each; side
// faces of one loop of four coedges (three where a boundary stays on the axis).
TEST_F(KvMdRevolutionBuildTest, PartialTurnCapsAndSideLoops) {
  struct Case {
    const char* name;
    std::function<void(RbContours&)> contours;
    int32_t capLoops;
    std::vector<int32_t> sideLoopSizes;  // sorted
  };
  const Case cases[] = {
      {"beside the axis", [](RbContours& k) { k.rectangle(1, 0, 2, 1); }, 1, {4, 4, 4, 4}},
      {"on the axis", [](RbContours& k) { k.rectangle(0, 0, 1, 1); }, 1, {3, 3, 4}},
      {"with a hole",
       [](RbContours& k) {
         k.rectangle(1, 0, 3, 2);
         k.rectangle(1.5, 0.5, 2.5, 1.5);
       },
       2,
       {4, 4, 4, 4, 4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RbContours contours;
    c.contours(contours);
    KvMdRevolution revolution(KvGePlane(), contours.lists, kRbOrigin, kRbAxis, 0, kRbPi / 2, 0,
                              kRbTol);
    KvMdBody* made = nullptr;
    ASSERT_EQ(revolution.run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    int32_t caps = 0;
    std::vector<int32_t> sides;
    for (const KvMdFace* face : body->collectFaces()) {
      const bool isCap =
          face->surface->isOfKind(kPlane) &&
          std::fabs(
              static_cast<const KvGePlanarEnt&>(*face->surface).unitNormal().dotProduct(kRbAxis)) <
              1e-12;
      if (isCap) {
        ++caps;
        ASSERT_EQ(face->loops.length(), c.capLoops);
        for (const KvMdLoop* loop : face->loops)
          EXPECT_EQ(loop->coedges.length(), 4);
        // The outer contour's loop comes first: its corners lie farther out.
        double outerReach = 0.0;
        for (const KvMdCoedge* coedge : face->loops[0]->coedges)
          outerReach = std::max(outerReach, coedge->edge->start->point.distanceTo(kRbOrigin));
        for (int32_t l = 1; l < face->loops.length(); ++l)
          for (const KvMdCoedge* coedge : face->loops[l]->coedges)
            EXPECT_LT(coedge->edge->start->point.distanceTo(kRbOrigin), outerReach);
        continue;
      }
      ASSERT_EQ(face->loops.length(), 1);
      sides.push_back(face->loops[0]->coedges.length());
    }
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(caps, 2);
    EXPECT_EQ(sides, c.sideLoopSizes);
  }
}

TEST_F(KvMdRevolutionBuildTest, SheetRevolutionsHaveNoCaps) {
  struct Case {
    const char* name;
    std::function<void(RbContours&)> contours;
    double end;
    int32_t options;
    double area;
    int32_t faces, complexes;
  };
  const double pi = kRbPi;
  const Case cases[] = {
      {"closed square, a quarter", [](RbContours& k) { k.rectangle(1, 0, 2, 1); }, pi / 2,
       Option::kSheet, 3 * pi, 4, 1},
      {"open segment parallel to the axis, full turn",
       [](RbContours& k) {
         k.polygon({{1, 0, 0}, {1, 2, 0}}, false);
       },
       2 * pi, Option::kSheet, 4 * pi, 1, 1},
      // Any option word lets an open contour through as a sheet.
      {"open segment parallel to the axis, full turn in two halves",
       [](RbContours& k) {
         k.polygon({{1, 0, 0}, {1, 2, 0}}, false);
       },
       2 * pi, Option::kSplitFullTurn, 4 * pi, 2, 1},
      {"open L, a half",
       [](RbContours& k) {
         k.polygon({{1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, false);
       },
       pi, Option::kSheet, pi + 1.5 * pi, 2, 1},
      // An option word without kSheet still gives an open contour no caps on a partial turn.
      {"open L, a half in two halves' mode",
       [](RbContours& k) {
         k.polygon({{1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, false);
       },
       pi, Option::kSplitFullTurn, pi + 1.5 * pi, 2, 1},
      {"open L, a quarter on revolved surfaces",
       [](RbContours& k) {
         k.polygon({{1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, false);
       },
       pi / 2, Option::kRevolvedSurfaces, (pi + 1.5 * pi) / 2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RbContours contours;
    c.contours(contours);
    KvMdRevolution revolution(KvGePlane(), contours.lists, kRbOrigin, kRbAxis, 0, c.end, c.options,
                              kRbTol);
    KvMdBody* made = nullptr;
    ASSERT_EQ(revolution.run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    EXPECT_EQ(body->collectFaces().length(), c.faces);
    EXPECT_EQ(body->complexes.length(), c.complexes);
    for (const KvMdFace* face : body->collectFaces())
      EXPECT_FALSE(
          face->surface->isOfKind(kPlane) &&
          std::fabs(
              static_cast<const KvGePlanarEnt&>(*face->surface).unitNormal().dotProduct(kRbAxis)) <
              1e-12)
          << "a cap in a sheet";
    rbRepair(*body);
    EXPECT_EQ(rbFindings(*body, KvMdValidatorOptions().setSheetBody()), "");
    EXPECT_PRED3(rbNear, kvmdtest::bodyArea(*body), c.area, 1e-9);
  }
}

// With the wide axis tolerance the revolved-surface maker is strict: a side that leans 1e-5 off
// the axis direction still sweeps a cylinder; without it only the exactly parallel side does.
TEST_F(KvMdRevolutionBuildTest, WideAxisToleranceMakesRevolvedSurfacesStrict) {
  const struct {
    const char* name;
    int32_t options;
    int32_t cylinders;
  } cases[] = {
      {"revolved surfaces", Option::kRevolvedSurfaces, 1},
      {"revolved surfaces, wide axis tolerance",
       Option::kRevolvedSurfaces | Option::kWideAxisTolerance, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RbContours contours;
    contours.polygon({{1, 0, 0}, {2, 0, 0}, {2 + 1e-5, 1, 0}, {1, 1, 0}});
    KvMdRevolution revolution(KvGePlane(), contours.lists, kRbOrigin, kRbAxis, 0, kRbPi / 2,
                              c.options, kRbTol);
    KvMdBody* made = nullptr;
    ASSERT_EQ(revolution.run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    int32_t cylinders = 0;
    for (const KvMdFace* face : body->collectFaces())
      if (face->surface->kind() == kCylinder) ++cylinders;
    EXPECT_EQ(cylinders, c.cylinders);
  }
}

// An ellipse touching the axis at (0, 0) is cut there into its upper and its lower half; each
// half's side surface is made from that half alone, not from the whole ellipse.
TEST_F(KvMdRevolutionBuildTest, SideSurfacesOfACutCurveSpanOnlyTheirPiece) {
  RbContours contours;
  contours.owned.push_back(
      std::make_unique<KvGeEllipArc3d>(KvGePoint3d(1, 0, 0), KvGeVector3d(1, 0, 0),
                                       KvGeVector3d(0, 1, 0), 1.0, 0.5, 0.0, 2 * kRbPi));
  contours.lists.pushBack(KvArray<KvGeCurve3d*>{contours.owned.back().get()});
  KvMdRevolution revolution(KvGePlane(), contours.lists, kRbOrigin, kRbAxis, 0, kRbPi / 2, 0,
                            kRbTol);
  KvMdBody* made = nullptr;
  ASSERT_EQ(revolution.run(made), eOk);
  const std::unique_ptr<KvMdBody> body(made);
  int32_t sides = 0;
  for (const KvMdFace* face : body->collectFaces()) {
    if (face->surface->kind() == kPlane) continue;
    ++sides;
    KvGeParamInterval u, v;
    face->surface->getEnvelope(u, v);
    ASSERT_TRUE(u.isBounded() && v.isBounded());
    double low = 1e100, high = -1e100;
    for (int i = 0; i <= 20; ++i)
      for (int j = 0; j <= 20; ++j) {
        const KvGePoint3d p = face->surface->evalPoint(
            KvGePoint2d(u.lowerBound + (u.upperBound - u.lowerBound) * i / 20.0,
                        v.lowerBound + (v.upperBound - v.lowerBound) * j / 20.0));
        low = std::min(low, p.y);
        high = std::max(high, p.y);
      }
    EXPECT_TRUE(low >= -1e-9 || high <= 1e-9) << low << " .. " << high;
  }
  EXPECT_EQ(sides, 2);
}

TEST_F(KvMdRevolutionBuildTest, RefusedInputGivesItsCodeAndNoBody) {
  struct Case {
    const char* name;
    std::function<void(RbContours&)> contours;
    double start, end;
    int32_t options;
    KvResult code;
    std::string message;  // of the thrown error; empty for a returned code
  };
  const Case cases[] = {
      {"equal angles", [](RbContours& k) { k.rectangle(1, 0, 2, 1); }, 1, 1, 0, eInvalidInput,
       "Incorrect angles of rotation"},
      {"straddles the axis", [](RbContours& k) { k.rectangle(-1, 0, 1, 1); }, 0, 1, 0,
       eInvalidInput, "Line segmnet intersects axis"},
      {"a sheet with a side on the axis", [](RbContours& k) { k.rectangle(0, 0, 1, 1); }, 0, 1,
       Option::kSheet, eNotImplementedYet, ""},
      {"an open contour as a solid",
       [](RbContours& k) {
         k.polygon({{1, 0, 0}, {1, 2, 0}}, false);
       },
       0, 1, 0, eInvalidInput, "Open contours cannot be extruded to solid"},
      // Not on the axis by its tolerance, yet too close to it to sweep a circle.
      {"a corner next to the axis, full turn", [](RbContours& k) { k.rectangle(0.7e-10, 0, 1, 1); },
       0, 2 * kRbPi, 0, eDegenerateGeometry, "Cannot rotate point close to axis"},
      {"a point that barely moves", [](RbContours& k) { k.rectangle(0.05, 0, 1, 1); }, 0, 1e-9, 0,
       eDegenerateGeometry, "Points too close"},
      // Far enough at the span's end, yet no third point half way to make an arc through.
      {"a turn too small for an arc", [](RbContours& k) { k.rectangle(1, 0, 2, 1); }, 0, 1.5e-10,
       0, eDegenerateGeometry, "Cannot rotate point close to axis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RbContours contours;
    c.contours(contours);
    KvMdRevolution revolution(KvGePlane(), contours.lists, kRbOrigin, kRbAxis, c.start, c.end,
                              c.options, kRbTol);
    KvMdBody* body = reinterpret_cast<KvMdBody*>(0x1);
    EXPECT_EQ(revolution.run(body), c.code);
    EXPECT_EQ(body, nullptr);
    // One object serves one run.
    KvMdBody* again = reinterpret_cast<KvMdBody*>(0x1);
    EXPECT_EQ(revolution.run(again), eInvalidInput);
    // In developer mode the error leaves the run with its message.
    services_.developerMode = u"1";
    std::string message;
    try {
      KvMdRevolution thrown(KvGePlane(), contours.lists, kRbOrigin, kRbAxis, c.start, c.end,
                            c.options, kRbTol);
      KvMdBody* none = nullptr;
      EXPECT_EQ(thrown.run(none), c.code);
      delete none;
    } catch (const KvError& e) {
      EXPECT_EQ(rbCodeOf(e), c.code);
      message = e.context()->messageText().toAnsi();
    }
    services_.developerMode = KvString();
    EXPECT_EQ(message, c.message);
  }
  // A surface that is no plane is refused, not turned about a made-up normal.
  RbContours contours;
  contours.rectangle(1, 0, 2, 1);
  KvMdRevolution onCylinder(KvGeCylinder(), contours.lists, kRbOrigin, kRbAxis, 0, 1, 0, kRbTol);
  KvMdBody* body = reinterpret_cast<KvMdBody*>(0x1);
  EXPECT_EQ(onCylinder.run(body), eInvalidInput);
  EXPECT_EQ(body, nullptr);
}

// Rotated copies of a full circle start at the turned position of the piece's start, whatever
// the circle's own reference direction.
TEST(KvMdRotatedCurveCopy, FullCircleStartsAtTheTurnedPieceStart) {
  struct Case {
    const char* name;
    double refAngle;   // of the circle's reference vector in the XY plane
    double pieceFrom;  // piece interval
    double pieceTo;
    double angle;  // turn about the y axis
  };
  const Case cases[] = {
      {"whole circle, no turn", 0.0, 0.0, 2 * kRbPi, 0.0},
      {"whole circle, a quarter", 0.7, 0.0, 2 * kRbPi, kRbPi / 2},
      {"half circle from the middle", 1.3, kRbPi / 2, 3 * kRbPi / 2, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeCircArc3d circle(KvGePoint3d(3, 1, 0), KvGeVector3d(0, 0, 1),
                               KvGeVector3d(std::cos(c.refAngle), std::sin(c.refAngle), 0), 1.0,
                               0.0, 2 * kRbPi);
    const KvGeParamInterval piece(c.pieceFrom, c.pieceTo, 1e-12);
    KvGeParamInterval out;
    const std::unique_ptr<KvGeCurve3d> copy =
        kvmdRotatedCurveCopy(circle, piece, kRbOrigin, kRbAxis, c.angle, kRbTol, out);
    ASSERT_NE(copy, nullptr);
    EXPECT_NEAR(out.upperBound - out.lowerBound, c.pieceTo - c.pieceFrom, 1e-12);
    // The copy itself is cut to the interval it hands out.
    KvGeParamInterval own;
    copy->getInterval(own);
    EXPECT_NEAR(own.lowerBound, out.lowerBound, 1e-12);
    EXPECT_NEAR(own.upperBound, out.upperBound, 1e-12);
    const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(c.angle, kRbAxis, kRbOrigin);
    for (const double t : {0.0, 0.25, 0.5, 1.0}) {
      KvGePoint3d want = circle.evalPoint(c.pieceFrom + t * (c.pieceTo - c.pieceFrom));
      want.applyMatrix(turn);
      const KvGePoint3d got =
          copy->evalPoint(out.lowerBound + t * (out.upperBound - out.lowerBound));
      EXPECT_LT(got.distanceTo(want), 1e-9) << t;
    }
  }
}

TEST_F(KvMdRevolutionBuildTest, ExtrudedBoxMinusRevolvedCylinder) {
  // The box [0, 2]^3.
  RbContours box;
  box.polygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  KvMdExtrusion extrusion(KvGePlane(), box.lists, KvGeVector3d(0, 0, 1), 0, 2, true, 0, kRbTol);
  KvMdBody* boxBody = nullptr;
  ASSERT_EQ(extrusion.run(boxBody), eOk);
  rbRepair(*boxBody);
  // A rod of radius 0.5 along x = y = 1 from z = -1 to 3, turned from the plane y = 1.
  RbContours rod;
  rod.polygon({{1, 1, -1}, {1.5, 1, -1}, {1.5, 1, 3}, {1, 1, 3}});
  const KvGePlane profile(KvGePoint3d(0, 1, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
  KvMdRevolution revolution(profile, rod.lists, KvGePoint3d(1, 1, 0), KvGeVector3d(0, 0, 1), 0,
                            2 * kRbPi, 0, kRbTol);
  KvMdBody* rodBody = nullptr;
  ASSERT_EQ(revolution.run(rodBody), eOk);
  rbRepair(*rodBody);
  EXPECT_PRED3(rbNear, kvmdtest::bodyVolume(*rodBody), kRbPi, 1e-9);

  KvMdBooleanSettings settings;
  settings.setMode(0).setOperation(1);
  KvMdBoolean boolean(settings);
  boolean.setInputBody(0, boxBody, true);
  boolean.setInputBody(1, rodBody, true);
  ASSERT_EQ(int32_t(boolean.run()), 0);
  const std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(kvmdIsBodyValid(result.get(), KvMdValidatorOptions()));
  EXPECT_PRED3(rbNear, kvmdtest::bodyVolume(*result), 8 - 0.5 * kRbPi, 1e-9);
  EXPECT_PRED3(rbNear, kvmdtest::bodyArea(*result), 24 + 1.5 * kRbPi, 1e-9);
  EXPECT_EQ(result->classifyPoint(KvGePoint3d(1, 1, 1), kRbTol), 1);
  EXPECT_EQ(result->classifyPoint(KvGePoint3d(0.2, 0.2, 1), kRbTol), 0);
}

}  // namespace

}  // namespace kvmdrevolutionbuildtest
