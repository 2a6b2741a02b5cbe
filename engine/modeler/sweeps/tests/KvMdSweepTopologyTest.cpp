#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvMdBodyMeasures.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweepImpl.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidationError.h"
#include "KvRxRuntime.h"

namespace kvmdsweeptopologytest {

namespace {

constexpr double kTopPi = std::numbers::pi;
const KvGeTolerance kTopTol{1e-10, 1e-10};

// Answers "KV_DEVELOPER_MODE" with the value set, so a test can see the message of a failure.
class TopDeveloperModeServices : public KvFakeSystemServices {
 public:
  KvString developerMode;
  KvResult getEnvVar(const KvString& name, KvString& value) override {
    if (!(name == u"KV_DEVELOPER_MODE") || developerMode.isEmpty()) return eKeyNotFound;
    value = developerMode;
    return eOk;
  }
};

// The sweep with its topology state in view.
class TopologySweep : public KvMdSweepImpl {
 public:
  using KvMdSweepImpl::collapseShortEdges;
  using KvMdSweepImpl::jointTolerance;
  using KvMdSweepImpl::makeEdge;
  KvMdTopologyFactory& factory() { return *m_factory; }
  using KvMdSweepImpl::KvMdSweepImpl;
  using KvMdSweepImpl::m_closedSweep;
  using KvMdSweepImpl::m_endCapFaces;
  using KvMdSweepImpl::m_originContour;
  using KvMdSweepImpl::m_Sections;
  using KvMdSweepImpl::m_startCapFaces;
  using KvMdSweepImpl::m_sweepShells;
  using KvMdSweepImpl::prepareContours;
};

using Curves = std::vector<std::shared_ptr<KvGeCurve3d>>;

KvArray<KvGeCurve3d*> rawList(const Curves& curves) {
  KvArray<KvGeCurve3d*> list;
  for (const auto& c : curves)
    list.pushBack(c.get());
  return list;
}

Curves polyline(const std::vector<KvGePoint3d>& points, bool close) {
  Curves curves;
  const size_t n = points.size();
  for (size_t i = 0; i + 1 < n + (close ? 1 : 0); ++i)
    curves.push_back(std::make_shared<KvGeLineSeg3d>(points[i], points[(i + 1) % n]));
  return curves;
}

// An axis-aligned square of side s about (cx, cy) in the XY plane, counter-clockwise about +z.
Curves square(double cx, double cy, double s) {
  const double h = s / 2.0;
  return polyline(
      {{cx - h, cy - h, 0}, {cx + h, cy - h, 0}, {cx + h, cy + h, 0}, {cx - h, cy + h, 0}}, true);
}

Curves circle(double r) {
  return {std::make_shared<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), r)};
}

// Contours in the XY plane, placed by the origin, swept along a path.
struct SweepCase {
  std::vector<Curves> contours;
  Curves path;
  KvMdSweepSettings settings;
  KvArray<KvArray<KvGeCurve3d*>> lists;

  SweepCase(std::vector<Curves> c, Curves p) : contours(std::move(c)), path(std::move(p)) {
    for (const Curves& contour : contours)
      lists.pushBack(rawList(contour));
    settings.setOriginContour(KvGePoint3d(0, 0, 0));
  }
  std::unique_ptr<TopologySweep> make(bool createSolid = true) {
    settings.setCreateSolid(createSolid);
    const KvMdSweepBaseImpl::KvMdSweepBaseData data(
        KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)), lists, KvGeVector3d(), createSolid,
        kTopTol);
    return std::make_unique<TopologySweep>(data, rawList(path), settings);
  }
};

bool relativelyNear(double got, double want, double relative) {
  return std::fabs(got - want) <= relative * std::max(1.0, std::fabs(want));
}

std::string findings(KvMdBody& body, const KvMdValidatorOptions& options) {
  KvArray<KvMdTopologyValidationError> errors;
  if (body.validate(options, &errors)) return "";
  std::string text;
  for (const KvMdTopologyValidationError& error : errors)
    text += std::string(error.codeText().toAnsi()) + "\n";
  return text.empty() ? "invalid without a record" : text;
}

class KvMdSweepTopologyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

  TopDeveloperModeServices services;
};

}  // namespace

TEST_F(KvMdSweepTopologyTest, KnownSweepsHaveTheirVolumeAreaAndShells) {
  const double r = 0.5;
  const double L = 3.0;
  struct Case {
    const char* name;
    std::function<SweepCase()> make;
    double volume, area;
    int32_t complexes, faces, caps;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"circle along a line",
       [&] {
         return SweepCase({circle(r)}, polyline({{0, 0, 0}, {0, 0, L}}, false));
       },
       kTopPi * r * r * L, 2 * kTopPi * r * (r + L), 1, 3, 2, false},
      {"circle along two lines at a right angle",
       [&] {
         return SweepCase({circle(r)}, polyline({{0, 0, 0}, {0, 0, L}, {L, 0, L}}, false));
       },
       2 * kTopPi * r * r * L, 2 * kTopPi * r * (r + 2 * L), 1, 4, 2, false},
      {"unit square along a closed square path",
       [&] {
         return SweepCase({square(0, 0, 1)},
                          polyline({{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}}, true));
       },
       16.0, 64.0, 1, 16, 0, true},
      // The hole's cap loops run against the outer square's, on the same cap faces.
      {"square with a square hole along a line",
       [&] {
         return SweepCase({square(0, 0, 2), square(0, 0, 1)},
                          polyline({{0, 0, 0}, {0, 0, L}}, false));
       },
       3.0 * L, 2 * 3.0 + 4 * 2 * L + 4 * 1 * L, 1, 10, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepCase input = c.make();
    const auto sweep = input.make();
    KvMdBody* made = nullptr;
    ASSERT_EQ(sweep->run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(sweep->m_closedSweep, c.closed);
    EXPECT_EQ(body->complexes.length(), c.complexes);
    EXPECT_EQ(body->collectShells().length(), 1);
    EXPECT_EQ(body->collectFaces().length(), c.faces);
    int32_t capFaces = 0;
    for (const KvMdFace* face : sweep->m_startCapFaces)
      capFaces += face ? 1 : 0;
    for (const KvMdFace* face : sweep->m_endCapFaces)
      capFaces += face ? 1 : 0;
    EXPECT_EQ(capFaces, c.caps);
    EXPECT_EQ(findings(*body, KvMdValidatorOptions().setSolidBody()), "");
    EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), c.volume, 1e-9);
    EXPECT_PRED3(relativelyNear, kvmdtest::bodyArea(*body), c.area, 1e-9);
  }
}

TEST_F(KvMdSweepTopologyTest, ACircularPathClosesOnItselfWithoutCaps) {
  const double R = 4.0;
  const double r = 0.5;
  // The circle of radius R in the XZ plane through the origin, heading along +z there.
  SweepCase input({circle(r)},
                  {std::make_shared<KvGeCircArc3d>(KvGePoint3d(R, 0, 0), KvGeVector3d(0, 1, 0),
                                                   KvGeVector3d(-1, 0, 0), R, 0.0, 2 * kTopPi)});
  const auto sweep = input.make();
  KvMdBody* made = nullptr;
  ASSERT_EQ(sweep->run(made), eOk);
  const std::unique_ptr<KvMdBody> body(made);
  EXPECT_TRUE(sweep->m_closedSweep);
  EXPECT_EQ(body->complexes.length(), 1);
  EXPECT_EQ(body->collectFaces().length(), 1);
  EXPECT_EQ(sweep->m_startCapFaces[0], nullptr);
  EXPECT_EQ(sweep->m_endCapFaces[0], nullptr);
  EXPECT_EQ(findings(*body, KvMdValidatorOptions().setSolidBody()), "");
  EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), 2 * kTopPi * kTopPi * R * r * r, 1e-9);
  EXPECT_PRED3(relativelyNear, kvmdtest::bodyArea(*body), 4 * kTopPi * kTopPi * R * r, 1e-9);
}

TEST_F(KvMdSweepTopologyTest, EachGroupsCapHasAPlaneOfItsOwnBoundedToItsContour) {
  const double L = 2.0;
  SweepCase input({square(0, 0, 1), square(3, 0, 1)}, polyline({{0, 0, 0}, {0, 0, L}}, false));
  const auto sweep = input.make();
  KvMdBody* made = nullptr;
  ASSERT_EQ(sweep->run(made), eOk);
  const std::unique_ptr<KvMdBody> body(made);
  ASSERT_EQ(sweep->m_sweepShells.length(), 2);
  EXPECT_EQ(body->complexes.length(), 2);
  for (const KvArray<KvMdFace*>* caps : {&sweep->m_startCapFaces, &sweep->m_endCapFaces}) {
    ASSERT_EQ(caps->length(), 2);
    ASSERT_NE((*caps)[0], nullptr);
    ASSERT_NE((*caps)[1], nullptr);
    EXPECT_NE((*caps)[0]->surface, (*caps)[1]->surface);
    // The parameter boxes of the two squares do not overlap: each cap's plane is bounded to
    // its own square, whose four corners it holds.
    for (int g = 0; g < 2; ++g) {
      KvGeParamInterval u, v;
      (*caps)[g]->surface->getEnvelope(u, v);
      EXPECT_NEAR(u.upperBound - u.lowerBound, 1.0, 1e-9);
      EXPECT_NEAR(v.upperBound - v.lowerBound, 1.0, 1e-9);
      for (const KvMdVertex* vertex : (*caps)[g]->collectVertices()) {
        const KvGePoint2d uv = (*caps)[g]->surface->parameterOf(vertex->point);
        EXPECT_TRUE(uv.x >= u.lowerBound - 1e-9 && uv.x <= u.upperBound + 1e-9);
        EXPECT_TRUE(uv.y >= v.lowerBound - 1e-9 && uv.y <= v.upperBound + 1e-9);
      }
    }
  }
  EXPECT_EQ(findings(*body, KvMdValidatorOptions().setSolidBody()), "");
  EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), 2 * L, 1e-9);
  EXPECT_PRED3(relativelyNear, kvmdtest::bodyArea(*body), 2 * (2 + 4 * L), 1e-9);
}

TEST_F(KvMdSweepTopologyTest, ASheetSweepHasNoCapsAndAShellPerContour) {
  const double L = 2.0;
  SweepCase input({square(0, 0, 1), square(3, 0, 1)}, polyline({{0, 0, 0}, {0, 0, L}}, false));
  const auto sweep = input.make(false);
  KvMdBody* made = nullptr;
  ASSERT_EQ(sweep->run(made), eOk);
  const std::unique_ptr<KvMdBody> body(made);
  EXPECT_EQ(body->complexes.length(), 2);
  EXPECT_EQ(body->collectShells().length(), 2);
  EXPECT_EQ(body->collectFaces().length(), 8);
  EXPECT_EQ(sweep->m_startCapFaces[0], nullptr);
  EXPECT_EQ(findings(*body, KvMdValidatorOptions().setSheetBody()), "");
  EXPECT_PRED3(relativelyNear, kvmdtest::bodyArea(*body), 2 * 4 * L, 1e-9);
}

TEST_F(KvMdSweepTopologyTest, PathCurvesThatDoNotMeetLeaveTheCapLoopsUnfilled) {
  SweepCase input({circle(0.5)},
                  {std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 2)),
                   std::make_shared<KvGeLineSeg3d>(KvGePoint3d(5, 0, 3), KvGePoint3d(5, 0, 6))});
  KvMdBody* body = nullptr;
  EXPECT_EQ(input.make()->run(body), eGeneralModelingFailure);
  EXPECT_EQ(body, nullptr);
  services.developerMode = u"1";
  std::string message;
  try {
    KvMdBody* again = nullptr;
    input.make()->run(again);
    delete again;
  } catch (const KvError& e) {
    message = e.context()->messageText().toAnsi();
  }
  EXPECT_EQ(message, "cap loops not filled with edges");
}

// The turn of the first section's placement times the farthest contour point, sampled at both
// ends and the middle of every curve's interval.
TEST_F(KvMdSweepTopologyTest, JointToleranceMeasuresTheContourAtItsCurvesMiddles) {
  struct Case {
    const char* name;
    double lower, upper;
    KvGePoint3d origin;
    KvGeVector3d endDirection;
    double expected;
  };
  // The unit circle's left half, [pi/2, 3pi/2], seen from (1, 0, 0): its middle (-1, 0, 0) is 2
  // away, its ends sqrt 2; the half width pi/2 would give the end (0, 1, 0) again.
  const std::vector<Case> cases = {
      {"left half, quarter turn", kTopPi / 2, 3 * kTopPi / 2, {1, 0, 0}, {0, 1, 0}, 2 * kTopPi / 2},
      {"left half, half turn", kTopPi / 2, 3 * kTopPi / 2, {1, 0, 0}, {-1, 0, 0}, 2 * kTopPi},
      {"left half, no turn", kTopPi / 2, 3 * kTopPi / 2, {1, 0, 0}, {1, 0, 0}, 0.0},
      {"upper half from its centre", 0.0, kTopPi, {0, 0, 0}, {0, 1, 0}, kTopPi / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Curves arc = {std::make_shared<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                                  KvGeVector3d(1, 0, 0), 1.0, c.lower, c.upper)};
    SweepCase input({arc}, polyline({{0, 0, 0}, {0, 0, 1}}, false));
    input.settings.setOriginContour(c.origin);
    const auto sweep = input.make(false);
    ASSERT_EQ(sweep->prepareContours(), eOk);
    KvGeLineSeg3d from(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
    KvGeLineSeg3d to(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0) + c.endDirection);
    sweep->m_Sections.resize(1);
    KvMdSweepSection& section = sweep->m_Sections.writableAt(0);
    section.startSectionCurves = KvArray<KvArray<KvGeCurve3d*>>{KvArray<KvGeCurve3d*>{&from}};
    section.endSectionCurves = KvArray<KvArray<KvGeCurve3d*>>{KvArray<KvGeCurve3d*>{&to}};
    EXPECT_NEAR(sweep->jointTolerance(), c.expected, 1e-12);
  }
}

TEST_F(KvMdSweepTopologyTest, ATwistedClosedSweepGetsCapsWhereItsEndsMeet) {
  const double R = 4.0;
  SweepCase input({square(0, 0, 1)},
                  {std::make_shared<KvGeCircArc3d>(KvGePoint3d(R, 0, 0), KvGeVector3d(0, 1, 0),
                                                   KvGeVector3d(-1, 0, 0), R, 0.0, 2 * kTopPi)});
  // Turned a quarter, the last section's end curves lie on the first section's start curves
  // shifted by one: the ends meet but share no boundary.
  input.settings.setEndTwist(kTopPi / 2);
  const auto sweep = input.make();
  KvMdBody* made = nullptr;
  ASSERT_EQ(sweep->run(made), eOk);
  const std::unique_ptr<KvMdBody> body(made);
  EXPECT_FALSE(sweep->m_closedSweep);
  ASSERT_NE(sweep->m_startCapFaces[0], nullptr);
  ASSERT_NE(sweep->m_endCapFaces[0], nullptr);
  EXPECT_EQ(body->collectFaces().length(), 6);
  EXPECT_EQ(findings(*body, KvMdValidatorOptions().setSolidBody()), "");
  // The square turns about its own centre on the path, so every cross-section keeps its area
  // and its centroid on the circle.
  EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), 2 * kTopPi * R, 1e-9);
}

// A closed path of sharp corners, twisted: its ends meet at a corner without sharing their
// boundary, so they get caps; the corner is a gap joint, so both caps lie on its bisector plane.
TEST_F(KvMdSweepTopologyTest, TwistedEndsMeetingAtACornerAreCappedOnItsBisectorPlane) {
  SweepCase input({square(0, 0, 1)},
                  polyline({{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}}, true));
  input.settings.setEndTwist(kTopPi / 2);
  const auto sweep = input.make();
  KvMdBody* made = nullptr;
  ASSERT_EQ(sweep->run(made), eOk);
  const std::unique_ptr<KvMdBody> body(made);
  EXPECT_FALSE(sweep->m_closedSweep);
  // The last path curve runs along -x into the start, the first leaves along +z.
  const KvGeVector3d bisector = KvGeVector3d(-1, 0, 1).unitCopy();
  for (const KvArray<KvMdFace*>* caps : {&sweep->m_startCapFaces, &sweep->m_endCapFaces}) {
    ASSERT_EQ(caps->length(), 1);
    const KvMdFace* cap = (*caps)[0];
    ASSERT_NE(cap, nullptr);
    ASSERT_EQ(cap->surface->kind(), kPlane);
    const auto& plane = static_cast<const KvGePlane&>(*cap->surface);
    EXPECT_NEAR(std::fabs(plane.unitNormal().dotProduct(bisector)), 1.0, 1e-9);
    EXPECT_NEAR(plane.signedDistanceTo(KvGePoint3d(0, 0, 0)), 0.0, 1e-9);
    for (const KvMdVertex* vertex : cap->collectVertices())
      EXPECT_NEAR(bisector.dotProduct(vertex->point - KvGePoint3d(0, 0, 0)), 0.0, 1e-7);
  }
  EXPECT_EQ(findings(*body, KvMdValidatorOptions().setSolidBody()), "");
}

// The joint tolerance the caller allows ("maxJointTol") decides whether ends that nearly meet
// share their boundary: a slightly twisted closed sweep closes on itself with it, and is capped
// where its ends meet without it.
TEST_F(KvMdSweepTopologyTest, AllowedJointToleranceLetsNearlyMeetingEndsShareTheirBoundary) {
  const double R = 4.0;
  struct Case {
    const char* what;
    double maxJointTol;
    bool closed;
  };
  const Case cases[] = {{"no joint tolerance allowed", -1.0, false},
                        {"one below the contour's turn", 1e-3, false},
                        {"one above the contour's turn", 1.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A circle off the contour origin, starting near it: turned by the twist, its start moves
    // 0.3 times the twist, less than the joint tolerance of 0.7 times the twist (its farthest
    // sampled point).
    Curves contour = {std::make_shared<KvGeCircArc3d>(KvGePoint3d(0.2, 0, 0), KvGeVector3d(0, 0, 1),
                                                      KvGeVector3d(-1, 0, 0), 0.5, 0.0, 2 * kTopPi)};
    SweepCase input({contour},
                    {std::make_shared<KvGeCircArc3d>(KvGePoint3d(R, 0, 0), KvGeVector3d(0, 1, 0),
                                                     KvGeVector3d(-1, 0, 0), R, 0.0, 2 * kTopPi)});
    input.settings.setEndTwist(1e-2);
    input.settings.setMaxJointTol(c.maxJointTol);
    const auto sweep = input.make();
    KvMdBody* made = nullptr;
    ASSERT_EQ(sweep->run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    EXPECT_EQ(sweep->m_closedSweep, c.closed);
    EXPECT_EQ(sweep->m_startCapFaces[0] == nullptr, c.closed);
    EXPECT_EQ(sweep->m_endCapFaces[0] == nullptr, c.closed);
    EXPECT_EQ(body->collectFaces().length(), c.closed ? 1 : 3);
  }
}

// A rail that shrinks to a point (a contour corner on the path, a pole) leaves an edge of no
// length; the body is made without it, its two vertices merged. Only edges shorter than a tenth
// of the point tolerance go.
TEST_F(KvMdSweepTopologyTest, EdgesShorterThanATenthOfThePointToleranceAreCollapsed) {
  struct Case {
    const char* what;
    double shortSide;
    int32_t edges, vertices;
  };
  const Case cases[] = {{"a twentieth of the tolerance", 0.05 * kTopTol.equalPoint, 3, 3},
                        {"just below a tenth", 0.09 * kTopTol.equalPoint, 3, 3},
                        {"a fifth of the tolerance", 0.2 * kTopTol.equalPoint, 4, 4},
                        {"a whole unit", 1.0, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SweepCase sc({circle(1.0)}, polyline({{0, 0, 0}, {0, 0, 1}}, false));
    const auto sweep = sc.make();
    KvMdTopologyFactory& factory = sweep->factory();
    // A quadrilateral in the XY plane whose side from b to b2 has the case's length.
    const KvGePoint3d points[4] = {
        {0, 0, 0}, {1, 0, 0}, {1, c.shortSide, 0}, {0, 1, 0}};
    KvMdVertex* vertices[4];
    for (int i = 0; i < 4; ++i) vertices[i] = factory.createVertex(points[i]);
    KvMdLoop* loop = factory.createEmptyLoop();
    for (int i = 0; i < 4; ++i) {
      auto* segment = new KvGeLineSeg3d(points[i], points[(i + 1) % 4]);
      KvGeParamInterval interval;
      segment->getInterval(interval);
      KvMdEdge* edge =
          factory.createEdge(segment, false, interval, vertices[i], vertices[(i + 1) % 4]);
      factory.addCoedgeToLoop(factory.createCoedgeDefault(edge, 0), loop);
    }
    KvMdFace* face =
        factory.createFace(new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)), false);
    factory.addLoopToFace(loop, face);
    KvMdShell* shell = factory.createEmptyShell();
    factory.addFaceToShell(face, shell);
    KvMdComplex* complex = factory.createComplexFromShell(shell);
    ASSERT_EQ(complex->collectEdges().length(), 4);
    sweep->collapseShortEdges(KvArray<KvMdComplex*>{complex});
    EXPECT_EQ(complex->collectEdges().length(), c.edges);
    EXPECT_EQ(shell->collectVertices().length(), c.vertices);
    EXPECT_EQ(loop->coedges.length(), c.edges);
  }
}

// An edge slot already filled makes the curve a duplicate; otherwise the edge takes the curve and
// its ends the vertices there, which must lie within the tolerance of the curve's ends.
TEST_F(KvMdSweepTopologyTest, MakeEdgeSharesVerticesWithinToleranceOnly) {
  struct Case {
    const char* name;
    double startOffset;  // how far the vertex already in the start slot lies from the curve
    bool filledEdge;
    bool fellApart;
  };
  const Case cases[] = {
      {"empty slots get new vertices", -1.0, false, false},
      {"a vertex within the tolerance is shared", 0.5e-6, false, false},
      {"a vertex beyond the tolerance", 2e-6, false, true},
      {"a filled edge slot", -1.0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepCase input({square(0, 0, 1)}, polyline({{0, 0, 0}, {0, 0, 1}}, false));
    const auto sweep = input.make();
    KvMdVertex* start = nullptr;
    KvMdVertex* end = nullptr;
    if (c.startOffset >= 0.0)
      start = sweep->factory().createVertex(KvGePoint3d(0, c.startOffset, 0));
    KvMdEdge* edge = nullptr;
    if (c.filledEdge) {
      KvMdVertex* a = sweep->factory().createVertex(KvGePoint3d(0, 0, 0));
      KvMdVertex* b = sweep->factory().createVertex(KvGePoint3d(1, 0, 0));
      edge = sweep->factory().createEdge(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0),
                                                           KvGePoint3d(1, 0, 0)),
                                         false, KvGeParamInterval(0.0, 1.0), a, b);
    }
    KvMdEdge* const before = edge;
    KvMdVertex* const startBefore = start;
    KvGeCurve3d* curve = new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
    if (c.fellApart) {
      std::string message;
      try {
        sweep->makeEdge(edge, start, end, curve, 1e-6);
      } catch (const KvError& e) {
        message = e.context()->messageText().toAnsi();
      }
      EXPECT_EQ(message, "the body fell apart");
      delete curve;
      continue;
    }
    sweep->makeEdge(edge, start, end, curve, 1e-6);
    EXPECT_EQ(curve, nullptr);
    if (c.filledEdge) {
      // The curve was deleted (the sanitizer sees a leak otherwise) and the slots stay as they
      // were.
      EXPECT_EQ(edge, before);
      EXPECT_EQ(start, nullptr);
      EXPECT_EQ(end, nullptr);
      continue;
    }
    ASSERT_NE(edge, nullptr);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    if (startBefore) EXPECT_EQ(start, startBefore);
    EXPECT_EQ(edge->start, start);
    EXPECT_EQ(edge->end, end);
    EXPECT_NEAR(end->point.distanceTo(KvGePoint3d(2, 0, 0)), 0.0, 1e-15);
    EXPECT_NEAR(edge->length(kTopTol), 2.0, 1e-12);
  }
}

// A sweep whose contours turn or grow along a path with sharp corners makes one closed solid:
// the contours keep their scale and twist over the stretch of the path where a corner's
// bisector plane cuts the side faces, so that the sections on either side share their boundary
// there, and the whole scale and twist are applied on the rest of the path. A twist keeps the
// cross-section's area, so the volume is that area times the length of the path; the end cap
// is the contour at the end scale.
TEST_F(KvMdSweepTopologyTest, TwistedAndScaledSweepsTurnSharpCorners) {
  const double r = 0.5;
  const double circleArea = kTopPi * r * r;
  const Curves rightAngle = polyline({{0, 0, 0}, {0, 0, 3}, {3, 0, 3}}, false);
  const Curves twoRightAngles = polyline({{0, 0, 0}, {0, 0, 3}, {3, 0, 3}, {3, 3, 3}}, false);
  const Curves halfRightAngle = polyline({{0, 0, 0}, {0, 0, 3}, {2, 0, 5}}, false);
  // Its middle curve is too short to turn the contours between the stretches its two corners
  // hold: it holds them all along.
  const Curves shortStep = polyline({{0, 0, 0}, {0, 0, 3}, {1.5, 0, 3}, {1.5, 0, 6}}, false);
  const double noVolume = -1.0;
  struct Case {
    const char* name;
    bool circular;
    Curves path;
    double twist, scale;
    // Of the solid, when known; and of the cap at the path's end.
    double volume, endArea;
  };
  const std::vector<Case> cases = {
      {"square turned a quarter round a right angle", false, rightAngle, kTopPi / 2, 1, 6.0, 1.0},
      {"square grown to twice round a right angle", false, rightAngle, 0, 2, noVolume, 4.0},
      {"circle turned round a right angle", true, rightAngle, kTopPi / 2, 1, 6 * circleArea,
       circleArea},
      {"circle grown round a right angle", true, rightAngle, 0, 2, noVolume, 4 * circleArea},
      {"square turned round two right angles", false, twoRightAngles, kTopPi / 2, 1, 9.0, 1.0},
      {"square shrunk round two right angles", false, twoRightAngles, 0, 0.5, noVolume, 0.25},
      {"square turned round a corner of 45 degrees", false, halfRightAngle, 0.3, 1,
       3 + 2 * std::sqrt(2.0), 1.0},
      {"square grown round a corner of 45 degrees", false, halfRightAngle, 0, 1.5, noVolume, 2.25},
      {"square turned round a short step", false, shortStep, kTopPi / 2, 1, 7.5, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepCase input({c.circular ? circle(r) : square(0, 0, 1)}, c.path);
    input.settings.setEndTwist(c.twist);
    input.settings.setEndScaling(c.scale);
    const auto sweep = input.make();
    KvMdBody* made = nullptr;
    ASSERT_EQ(sweep->run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->collectShells().length(), 1);
    EXPECT_EQ(findings(*body, KvMdValidatorOptions().setSolidBody()), "");
    if (c.volume != noVolume)
      EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), c.volume, 1e-9);
    ASSERT_NE(sweep->m_endCapFaces[0], nullptr);
    EXPECT_PRED3(relativelyNear, kvmdtest::measureFace(*sweep->m_endCapFaces[0]).area, c.endArea,
                 1e-9);
  }
}

}  // namespace kvmdsweeptopologytest
