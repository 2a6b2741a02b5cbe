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
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyRepairHook.h"
#include "KvMdCheckingServices.h"
#include "KvMdExtrusion.h"
#include "KvMdExtrusionImpl.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "KvRxRuntime.h"

namespace kvmdextrusionimpltest {

namespace {

constexpr double kExtPi = std::numbers::pi;
const KvGeTolerance kExtTol{1e-10, 1e-10};

KvResult extCodeOf(const KvError& error) {
  if (error.resultCode() == eExtendedError && error.context()->previous())
    return error.context()->previous()->resultCode();
  return error.resultCode();
}

// Answers "KV_DEVELOPER_MODE" with the value set, so a test can see the message of a failure.
class ExtDeveloperModeServices : public KvFakeSystemServices {
 public:
  KvString developerMode;
  KvResult getEnvVar(const KvString& name, KvString& value) override {
    if (!(name == u"KV_DEVELOPER_MODE") || developerMode.isEmpty()) return eKeyNotFound;
    value = developerMode;
    return eOk;
  }
};

// Owns the test curves and hands them out as contour lists.
struct ExtContours {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvArray<KvGeCurve3d*>> lists;
  ExtContours& contour(std::vector<std::unique_ptr<KvGeCurve3d>> curves) {
    KvArray<KvGeCurve3d*> list;
    for (auto& curve : curves) {
      list.pushBack(curve.get());
      owned.push_back(std::move(curve));
    }
    lists.pushBack(list);
    return *this;
  }
  ExtContours& polyline(const std::vector<KvGePoint3d>& points, bool close) {
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    const size_t n = points.size();
    for (size_t i = 0; i + 1 < n + (close ? 1 : 0); ++i)
      curves.push_back(std::make_unique<KvGeLineSeg3d>(points[i], points[(i + 1) % n]));
    return contour(std::move(curves));
  }
  // The square [lo, hi]^2 at height z in the XY plane, counter-clockwise seen from +z unless ccw
  // is cleared.
  ExtContours& square(double lo, double hi, double z = 0.0, bool ccw = true) {
    std::vector<KvGePoint3d> p = {{lo, lo, z}, {hi, lo, z}, {hi, hi, z}, {lo, hi, z}};
    if (!ccw) std::swap(p[1], p[3]);
    return polyline(p, true);
  }
  // n sides, the corners on the circle of radius r about the origin.
  ExtContours& regularPolygon(int n, double r) {
    std::vector<KvGePoint3d> p;
    for (int i = 0; i < n; ++i)
      p.emplace_back(r * std::cos(2 * kExtPi * i / n), r * std::sin(2 * kExtPi * i / n), 0.0);
    return polyline(p, true);
  }
  ExtContours& circle(const KvGePoint3d& centre, double r) {
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    curves.push_back(std::make_unique<KvGeCircArc3d>(centre, KvGeVector3d(0, 0, 1),
                                                     KvGeVector3d(1, 0, 0), r, 0.0, 2 * kExtPi));
    return contour(std::move(curves));
  }
  ExtContours& ellipse(const KvGePoint3d& centre, double a, double b) {
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    curves.push_back(std::make_unique<KvGeEllipArc3d>(
        centre, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), a, b, 0.0, 2 * kExtPi));
    return contour(std::move(curves));
  }
};

// The implementation with its build state in view.
class VisibleExtrusion : public KvMdExtrusionImpl {
 public:
  using KvMdExtrusionImpl::KvMdExtrusionImpl;
  using KvMdExtrusionImpl::m_contourForward;
  using KvMdExtrusionImpl::m_contourGroups;
  using KvMdExtrusionImpl::m_endCaps;
  using KvMdExtrusionImpl::m_endOffset;
  using KvMdExtrusionImpl::m_extrusionDirection;
  using KvMdExtrusionImpl::m_shells;
  using KvMdExtrusionImpl::m_spans;
  using KvMdExtrusionImpl::m_startCaps;
  using KvMdExtrusionImpl::m_startOffset;
  using KvMdExtrusionImpl::m_sweepBaseData;
};

std::unique_ptr<VisibleExtrusion> makeVisible(const ExtContours& contours,
                                              const KvGeVector3d& direction, double start,
                                              double end, bool createSolid, int32_t option = 0,
                                              const KvGeSurface& surface = KvGePlane()) {
  const KvMdSweepBaseImpl::KvMdSweepBaseData data(surface, contours.lists, direction, createSolid,
                                                  kExtTol);
  return std::make_unique<VisibleExtrusion>(data, direction, start, end, option);
}

bool sameVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool relativelyNear(double got, double want, double relative) {
  return std::fabs(got - want) <= relative * std::max(1.0, std::fabs(want));
}

std::string extFindings(KvMdBody& body, const KvMdValidatorOptions& options) {
  KvArray<KvMdTopologyValidationError> errors;
  if (body.validate(options, &errors)) return "";
  std::string text;
  for (const KvMdTopologyValidationError& error : errors)
    text += std::string(error.codeText().toAnsi()) + "\n";
  return text.empty() ? "invalid without a record" : text;
}

// Parameter curves restored as every caller of the operation does before the body is used.
void repairExtruded(KvMdBody& body) {
  KvMdBodyRepairFunction repair = kvmdBodyRepairFunction();
  ASSERT_NE(repair, nullptr);
  ASSERT_EQ(repair(&body, kvgeDefaultTolerance), eOk);
}

class KvMdExtrusionImplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

  // The code of a run and, run again in developer mode, the message of its error.
  std::pair<KvResult, std::string> failureOf(
      const std::function<std::unique_ptr<VisibleExtrusion>()>& make) {
    KvMdBody* body = reinterpret_cast<KvMdBody*>(0x1);
    const KvResult code = make()->run(body);
    EXPECT_EQ(body, nullptr);
    if (code == eOk) delete body;
    std::string message;
    services.developerMode = u"1";
    try {
      KvMdBody* again = nullptr;
      make()->run(again);
      delete again;
    } catch (const KvError& e) {
      EXPECT_EQ(extCodeOf(e), code);
      message = e.context()->messageText().toAnsi();
    }
    services.developerMode = KvString();
    return {code, message};
  }

  ExtDeveloperModeServices services;
};

struct KnownSolid {
  const char* name;
  std::function<void(ExtContours&)> contours;
  KvGeVector3d direction;
  double start, end;
  int32_t option;
  double volume, area;
  int32_t shells, faces, edges, vertices;
};

TEST_F(KvMdExtrusionImplTest, KnownSolidsHaveTheirVolumeAreaAndTopology) {
  const double r = 0.75, h = 2.0;
  const double sqrt2 = std::sqrt(2.0);
  const KnownSolid cases[] = {
      {"unit square 0 to 1",
       [](ExtContours& c) { c.square(0, 1); },
       {0, 0, 1},
       0,
       1,
       0,
       1.0,
       6.0,
       1,
       6,
       12,
       8},
      {"circle r extruded h",
       [&](ExtContours& c) {
         c.circle({0.5, -1, 0}, r);
       },
       {0, 0, 1},
       0,
       h,
       0,
       kExtPi * r * r * h,
       2 * kExtPi * r * (r + h),
       1,
       3,
       3,
       2},
      {"clockwise square",
       [](ExtContours& c) { c.square(0, 1, 0, false); },
       {0, 0, 1},
       0,
       1,
       0,
       1.0,
       6.0,
       1,
       6,
       12,
       8},
      {"square against the plane normal",
       [](ExtContours& c) { c.square(0, 1); },
       {0, 0, -1},
       0,
       1,
       0,
       1.0,
       6.0,
       1,
       6,
       12,
       8},
      {"start beyond the end",
       [](ExtContours& c) { c.square(0, 1); },
       {0, 0, 1},
       5,
       2,
       0,
       3.0,
       14.0,
       1,
       6,
       12,
       8},
      {"negative distances",
       [](ExtContours& c) { c.square(0, 1); },
       {0, 0, 1},
       -1,
       0,
       0,
       1.0,
       6.0,
       1,
       6,
       12,
       8},
      {"direction of length 2",
       [](ExtContours& c) { c.square(0, 1); },
       {0, 0, 2},
       0,
       1,
       0,
       2.0,
       10.0,
       1,
       6,
       12,
       8},
      {"tilted direction",
       [](ExtContours& c) { c.square(0, 1); },
       {1, 0, 1},
       0,
       1,
       0,
       1.0,
       4.0 + 2 * sqrt2,
       1,
       6,
       12,
       8},
      {"square with a square hole",
       [](ExtContours& c) { c.square(0, 4).square(1, 3); },
       {0, 0, 1},
       0,
       1,
       0,
       12.0,
       48.0,
       1,
       10,
       24,
       16},
      {"hole given first, same sense",
       [](ExtContours& c) { c.square(1, 3).square(0, 4); },
       {0, 0, 1},
       0,
       1,
       0,
       12.0,
       48.0,
       1,
       10,
       24,
       16},
      {"two disjoint squares",
       [](ExtContours& c) { c.square(0, 1).square(2, 3); },
       {0, 0, 1},
       0,
       1,
       0,
       2.0,
       12.0,
       2,
       12,
       24,
       16},
      {"ellipse",
       [](ExtContours& c) {
         c.ellipse({0, 0, 0}, 2.0, 0.5);
       },
       {0, 0, 1},
       0,
       1.5,
       0,
       kExtPi * 2.0 * 0.5 * 1.5,
       std::nan(""),
       1,
       3,
       3,
       2},
      {"ellipse with ruled sides",
       [](ExtContours& c) {
         c.ellipse({0, 0, 0}, 2.0, 0.5);
       },
       {0, 0, 1},
       0,
       1.5,
       1,
       kExtPi * 2.0 * 0.5 * 1.5,
       std::nan(""),
       1,
       3,
       3,
       2},
      {"regular 1000-gon",
       [](ExtContours& c) { c.regularPolygon(1000, 2.0); },
       {0, 0, 1},
       0,
       0.5,
       0,
       1000 / 2.0 * 4.0 * std::sin(2 * kExtPi / 1000) * 0.5,
       2 * (1000 / 2.0 * 4.0 * std::sin(2 * kExtPi / 1000)) +
           1000 * 2 * 2.0 * std::sin(kExtPi / 1000) * 0.5,
       1,
       1002,
       3000,
       2000},
      {"circle along a tilted direction",
       [&](ExtContours& c) {
         c.circle({0, 0, 0}, r);
       },
       {0, 1, 1},
       0,
       h,
       0,
       kExtPi * r * r * h,
       std::nan(""),
       1,
       3,
       3,
       2},
  };
  for (const KnownSolid& c : cases) {
    SCOPED_TRACE(c.name);
    ExtContours contours;
    c.contours(contours);
    KvMdExtrusion extrusion(KvGePlane(), contours.lists, c.direction, c.start, c.end, true,
                            c.option, kExtTol);
    KvMdBody* made = nullptr;
    ASSERT_EQ(extrusion.run(made), eOk);
    ASSERT_NE(made, nullptr);
    const std::unique_ptr<KvMdBody> body(made);
    EXPECT_EQ(body->collectShells().length(), c.shells);
    EXPECT_EQ(body->complexes.length(), c.shells);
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
    repairExtruded(*body);
    EXPECT_EQ(extFindings(*body, KvMdValidatorOptions().setSolidBody()), "");
    EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), c.volume, 1e-9);
    if (!std::isnan(c.area)) EXPECT_PRED3(relativelyNear, kvmdtest::bodyArea(*body), c.area, 1e-9);
  }
}

TEST_F(KvMdExtrusionImplTest, CircleSideLoopUsesItsLateralEdgeTwice) {
  ExtContours contours;
  contours.circle({0, 0, 0}, 1.0);
  const auto extrusion = makeVisible(contours, {0, 0, 1}, 0, 1, true);
  KvMdBody* made = nullptr;
  ASSERT_EQ(extrusion->run(made), eOk);
  const std::unique_ptr<KvMdBody> body(made);
  const KvMdSweepSpan& span = extrusion->m_spans[0];
  ASSERT_EQ(span.lateralEdges[0].length(), 2);
  EXPECT_EQ(span.lateralEdges[0][0], span.lateralEdges[0][1]);
  EXPECT_EQ(span.startVertices[0][0], span.startVertices[0][1]);
  const KvMdFace* side = span.sideFaces[0][0];
  EXPECT_EQ(side->surface->kind(), kCylinder);
  ASSERT_EQ(side->loops.length(), 1);
  const KvArray<KvMdCoedge*>& loop = side->loops[0]->coedges;
  ASSERT_EQ(loop.length(), 4);
  std::vector<const KvMdCoedge*> onLateral;
  for (const KvMdCoedge* coedge : loop)
    if (coedge->edge == span.lateralEdges[0][0]) onLateral.push_back(coedge);
  ASSERT_EQ(onLateral.size(), 2u);
  EXPECT_NE(onLateral[0]->isSecondInCopair(), onLateral[1]->isSecondInCopair());
  // The start cap, the end cap and the side face, all in the one shell.
  ASSERT_EQ(extrusion->m_shells.length(), 1);
  EXPECT_EQ(extrusion->m_shells[0]->faces.length(), 3);
}

TEST_F(KvMdExtrusionImplTest, ProfilesStayWhereTheCallerPutThem) {
  struct Case {
    const char* name;
    KvGeVector3d direction;
    double start, end;
    double startZ, endZ;
    bool loopBeginsAtStart;
  };
  const Case cases[] = {
      {"2 to 5", {0, 0, 1}, 2, 5, 2, 5, false},
      {"5 to 2", {0, 0, 1}, 5, 2, 5, 2, true},
      {"direction of length 2", {0, 0, 2}, 0, 1, 0, 2, false},
      {"-1 to -3 against the normal", {0, 0, -1}, -1, -3, 1, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtContours contours;
    contours.square(0, 1);
    const auto extrusion = makeVisible(contours, c.direction, c.start, c.end, true);
    KvMdBody* made = nullptr;
    ASSERT_EQ(extrusion->run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    EXPECT_PRED2(sameVector, extrusion->direction(), c.direction);
    EXPECT_EQ(extrusion->startOffset(), c.start);
    EXPECT_EQ(extrusion->endOffset(), c.end);
    // The working direction points from the lower distance to the higher one.
    EXPECT_PRED2(sameVector, extrusion->m_extrusionDirection,
                 c.start > c.end ? -c.direction : c.direction);
    EXPECT_PRED2(sameVector, extrusion->m_sweepBaseData.m_direction,
                 extrusion->m_extrusionDirection);
    const KvMdSweepSpan& span = extrusion->m_spans[0];
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_DOUBLE_EQ(span.startVertices[0][k]->point.z, c.startZ);
      EXPECT_DOUBLE_EQ(span.endVertices[0][k]->point.z, c.endZ);
    }
    for (int32_t k = 0; k < 4; ++k) {
      const KvMdCoedge* first = span.sideFaces[0][k]->loops[0]->coedges[0];
      EXPECT_EQ(first->edge, c.loopBeginsAtStart ? span.startEdges[0][k] : span.endEdges[0][k]);
    }
    repairExtruded(*body);
    EXPECT_EQ(extFindings(*body, KvMdValidatorOptions().setSolidBody()), "");
    EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), std::fabs(c.endZ - c.startZ), 1e-9);
  }
}

TEST_F(KvMdExtrusionImplTest, GroupsGetShellsAndShareOneCapSurfacePerEnd) {
  ExtContours contours;
  contours.square(0, 1).square(2, 3).square(5, 8).square(6, 7);
  const auto extrusion = makeVisible(contours, {0, 0, 1}, 0, 1, true);
  KvMdBody* made = nullptr;
  ASSERT_EQ(extrusion->run(made), eOk);
  const std::unique_ptr<KvMdBody> body(made);
  ASSERT_EQ(extrusion->m_contourGroups.length(), 3);
  EXPECT_EQ(body->complexes.length(), 3);
  ASSERT_EQ(extrusion->m_startCaps.length(), 3);
  ASSERT_EQ(extrusion->m_endCaps.length(), 3);
  for (int32_t g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(extrusion->m_startCaps[g]->surface, extrusion->m_startCaps[0]->surface);
    EXPECT_EQ(extrusion->m_endCaps[g]->surface, extrusion->m_endCaps[0]->surface);
    EXPECT_EQ(extrusion->m_startCaps[g]->shell, extrusion->m_shells[g]);
    // Every side face of the group's contours sits in the group's shell.
    for (const int32_t i : extrusion->m_contourGroups[g])
      for (const KvMdFace* face : extrusion->m_spans[0].sideFaces[i])
        EXPECT_EQ(face->shell, extrusion->m_shells[g]);
  }
  EXPECT_NE(extrusion->m_startCaps[0]->surface, extrusion->m_endCaps[0]->surface);
  // The nested squares make one group, the outer one first; running the same way, one of them
  // is reversed for its cap loop.
  int32_t withHole = -1;
  for (int32_t g = 0; g < 3; ++g)
    if (extrusion->m_contourGroups[g].length() == 2) withHole = g;
  ASSERT_GE(withHole, 0);
  EXPECT_EQ(extrusion->m_contourGroups[withHole][0], 2);
  EXPECT_EQ(extrusion->m_contourGroups[withHole][1], 3);
  EXPECT_NE(extrusion->m_contourForward[2], extrusion->m_contourForward[3]);
  // Each group has one loop per contour on each cap.
  for (int32_t g = 0; g < 3; ++g) {
    const KvArray<int32_t>& group = extrusion->m_contourGroups[g];
    EXPECT_EQ(extrusion->m_startCaps[g]->loops.length(), group.length());
    EXPECT_EQ(extrusion->m_endCaps[g]->loops.length(), group.length());
  }
  repairExtruded(*body);
  EXPECT_EQ(extFindings(*body, KvMdValidatorOptions().setSolidBody()), "");
  EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), 1.0 + 1.0 + 9.0 - 1.0, 1e-9);
  EXPECT_PRED3(relativelyNear, kvmdtest::bodyArea(*body), 6.0 + 6.0 + (2 * 8.0 + 12.0 + 4.0), 1e-9);
}

// Caps on a surface other than a plane keep their surface and turn by their reversed flag: a
// patch of the unit cylinder about z moved along x bounds the solid between the cylinder and its
// moved copy, whose volume is the patch's shadow on the YZ plane times the distance.
TEST_F(KvMdExtrusionImplTest, CapsOnACurvedSurfaceTurnByTheirFlags) {
  const double a = kExtPi / 4;
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), -kExtPi, kExtPi);
  const KvGePoint3d low(std::cos(a), -std::sin(a), 0), high(std::cos(a), std::sin(a), 0);
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  curves.push_back(std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                                   low.asVector(), 1.0, 0.0, 2 * a));
  curves.push_back(std::make_unique<KvGeLineSeg3d>(high, high + KvGeVector3d(0, 0, 1)));
  curves.push_back(std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, -1),
                                                   high.asVector(), 1.0, 0.0, 2 * a));
  curves.push_back(std::make_unique<KvGeLineSeg3d>(low + KvGeVector3d(0, 0, 1), low));
  struct Case {
    const char* name;
    KvGeVector3d direction;
    double start, end;
    bool startReversed, endReversed;
  };
  const Case cases[] = {
      {"outwards", {1, 0, 0}, 0, 0.5, true, false},
      // The start profile is then the moved one, the end profile the contour's own.
      {"outwards, given from the end", {1, 0, 0}, 0.5, 0, false, true},
      {"inwards", {-1, 0, 0}, 0, 0.5, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtContours contours;
    std::vector<std::unique_ptr<KvGeCurve3d>> copies;
    for (const auto& curve : curves)
      copies.push_back(curve->copyCurve());
    contours.contour(std::move(copies));
    const auto extrusion = makeVisible(contours, c.direction, c.start, c.end, true, 0, cylinder);
    KvMdBody* made = nullptr;
    ASSERT_EQ(extrusion->run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    ASSERT_EQ(extrusion->m_startCaps.length(), 1);
    EXPECT_EQ(extrusion->m_startCaps[0]->surface->kind(), kCylinder);
    EXPECT_EQ(extrusion->m_startCaps[0]->reversed, c.startReversed);
    EXPECT_EQ(extrusion->m_endCaps[0]->reversed, c.endReversed);
    repairExtruded(*body);
    EXPECT_EQ(extFindings(*body, KvMdValidatorOptions().setSolidBody()), "");
    EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), 2 * std::sin(a) * 0.5, 1e-9);
  }
}

TEST_F(KvMdExtrusionImplTest, RuledFlagChangesOnlyEllipticalArcsAndNurbs) {
  struct Case {
    const char* name;
    std::function<void(ExtContours&)> contours;
    int32_t option;
    int32_t sideKind;
    bool exactKind;
  };
  // A half circle closed by its diameter, and the same with an elliptical half.
  auto halfCircle = [](ExtContours& c) {
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    curves.push_back(std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                                     KvGeVector3d(1, 0, 0), 1.0, 0.0, kExtPi));
    curves.push_back(std::make_unique<KvGeLineSeg3d>(KvGePoint3d(-1, 0, 0), KvGePoint3d(1, 0, 0)));
    c.contour(std::move(curves));
  };
  auto halfEllipse = [](ExtContours& c) {
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    curves.push_back(std::make_unique<KvGeEllipArc3d>(
        KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 2.0, 1.0, 0.0, kExtPi));
    curves.push_back(std::make_unique<KvGeLineSeg3d>(KvGePoint3d(-2, 0, 0), KvGePoint3d(2, 0, 0)));
    c.contour(std::move(curves));
  };
  const Case cases[] = {
      {"arc, flag off", halfCircle, 0, kCylinder, true},
      {"arc, flag on", halfCircle, 1, kCylinder, true},
      {"elliptical arc, flag off", halfEllipse, 0, kEllipCylinder, true},
      {"elliptical arc, flag on", halfEllipse, 1, kEllipCylinder, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtContours contours;
    c.contours(contours);
    const auto extrusion = makeVisible(contours, {0, 0, 1}, 0, 1, true, c.option);
    KvMdBody* made = nullptr;
    ASSERT_EQ(extrusion->run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    EXPECT_EQ(extrusion->option(), c.option);
    const KvArray<KvMdFace*>& sides = extrusion->m_spans[0].sideFaces[0];
    ASSERT_EQ(sides.length(), 2);
    EXPECT_EQ(sides[0]->surface->kind() == c.sideKind, c.exactKind);
    EXPECT_EQ(sides[1]->surface->kind(), kPlane);
    repairExtruded(*body);
    EXPECT_EQ(extFindings(*body, KvMdValidatorOptions().setSolidBody()), "");
    const double halfArea = c.sideKind == kCylinder ? kExtPi / 2 : kExtPi;
    EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), halfArea, 1e-9);
  }
}

TEST_F(KvMdExtrusionImplTest, SheetsHaveSideFacesOnly) {
  struct Case {
    const char* name;
    std::function<void(ExtContours&)> contours;
    int32_t faces, edges, vertices;
    double area;
  };
  const Case cases[] = {
      {"open L",
       [](ExtContours& c) {
         c.polyline({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}}, false);
       },
       2, 7, 6, 3.0 * 1.5},
      {"closed square, no caps", [](ExtContours& c) { c.square(0, 1); }, 4, 12, 8, 4.0 * 1.5},
      {"two open segments",
       [](ExtContours& c) {
         c.polyline({{0, 0, 0}, {1, 0, 0}}, false).polyline({{0, 3, 0}, {0, 5, 0}}, false);
       },
       2, 8, 8, 3.0 * 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtContours contours;
    c.contours(contours);
    const auto extrusion = makeVisible(contours, {0, 0, 1}, 0, 1.5, false);
    KvMdBody* made = nullptr;
    ASSERT_EQ(extrusion->run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    EXPECT_TRUE(extrusion->m_startCaps.isEmpty());
    EXPECT_TRUE(extrusion->m_endCaps.isEmpty());
    EXPECT_EQ(body->collectFaces().length(), c.faces);
    EXPECT_EQ(body->collectEdges().length(), c.edges);
    EXPECT_EQ(body->collectVertices().length(), c.vertices);
    EXPECT_EQ(body->bodyType(), kMdSheetBody);
    repairExtruded(*body);
    EXPECT_EQ(extFindings(*body, KvMdValidatorOptions().setSheetBody()), "");
    EXPECT_PRED3(relativelyNear, kvmdtest::bodyArea(*body), c.area, 1e-9);
  }
}

TEST_F(KvMdExtrusionImplTest, BadInputGivesItsCodeAndMessageAndNoBody) {
  struct Case {
    const char* name;
    std::function<void(ExtContours&)> contours;
    KvGeVector3d direction;
    double start, end;
    bool createSolid;
    KvResult code;
    std::string message;
    // The XY plane unless given.
    const KvGePlane* surface = nullptr;
  };
  const KvGePlane xy(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane xz(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
  const double nan = std::nan("");
  auto square = [](ExtContours& c) { c.square(0, 1); };
  const Case cases[] = {
      {"open contour as a solid",
       [](ExtContours& c) {
         c.polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
       },
       {0, 0, 1},
       0,
       1,
       true,
       eInvalidInput,
       "Open contours cannot be extruded to solid"},
      {"closed and open together",
       [](ExtContours& c) {
         c.square(0, 1).polyline({{3, 0, 0}, {4, 0, 0}}, false);
       },
       {0, 0, 1},
       0,
       1,
       false,
       eInvalidInput,
       "Input contours expected to be closed or open simultaneously"},
      {"gap in the contour",
       [](ExtContours& c) {
         std::vector<std::unique_ptr<KvGeCurve3d>> curves;
         curves.push_back(
             std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)));
         curves.push_back(
             std::make_unique<KvGeLineSeg3d>(KvGePoint3d(1.5, 0, 0), KvGePoint3d(1, 1, 0)));
         curves.push_back(
             std::make_unique<KvGeLineSeg3d>(KvGePoint3d(1, 1, 0), KvGePoint3d(0, 0, 0)));
         c.contour(std::move(curves));
       },
       {0, 0, 1},
       0,
       1,
       true,
       eInvalidInput,
       "Contour is not connected"},
      {"contour above the plane",
       [](ExtContours& c) { c.square(0, 1, 0.5); },
       {0, 0, 1},
       0,
       1,
       true,
       eInvalidInput,
       "Contour not on surface"},
      {"no contours", [](ExtContours&) {}, {0, 0, 1}, 0, 1, true, eInvalidInput, ""},
      {"segment along the direction",
       [](ExtContours& c) {
         c.polyline({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, true);
       },
       {0, 0, 1},
       0,
       1,
       false,
       eSingularPoint,
       "Extrusion along a curve tangent line is impossible",
       &xz},
      {"start equals end",
       square,
       {0, 0, 1},
       2,
       2,
       true,
       eDegenerateGeometry,
       "Extrusion height is zero"},
      {"zero direction",
       square,
       {0, 0, 0},
       0,
       1,
       true,
       eDegenerateGeometry,
       "Extrusion height is zero"},
      {"height within equal-point",
       square,
       {0, 0, 1e-11},
       0,
       1,
       true,
       eDegenerateGeometry,
       "Extrusion height is zero"},
      {"sheet of zero height",
       square,
       {0, 0, 1},
       0,
       0,
       false,
       eDegenerateGeometry,
       "Extrusion height is zero"},
      {"distance not a number",
       square,
       {0, 0, 1},
       0,
       nan,
       true,
       eInvalidInput,
       "Extrusion height is not a finite number"},
      {"infinite direction",
       square,
       {0, 0, INFINITY},
       0,
       1,
       true,
       eInvalidInput,
       "Extrusion height is not a finite number"},
      // Only the first curve's start is tested before the profiles are made; an unbounded end
      // counts as the origin, so these open contours are connected.
      {"a later curve without a start point",
       [](ExtContours& c) {
         std::vector<std::unique_ptr<KvGeCurve3d>> curves;
         curves.push_back(
             std::make_unique<KvGeLineSeg3d>(KvGePoint3d(1, 0, 0), KvGePoint3d(0, 0, 0)));
         curves.push_back(
             std::make_unique<KvGeLine3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0)));
         c.contour(std::move(curves));
       },
       {0, 0, 1},
       0,
       1,
       false,
       eInfinite,
       "No start point"},
      {"a last curve without an end point",
       [](ExtContours& c) {
         std::vector<std::unique_ptr<KvGeCurve3d>> curves;
         curves.push_back(
             std::make_unique<KvGeLineSeg3d>(KvGePoint3d(1, 0, 0), KvGePoint3d(0, 0, 0)));
         curves.push_back(
             std::make_unique<KvGeRay3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0)));
         c.contour(std::move(curves));
       },
       {0, 0, 1},
       0,
       1,
       false,
       eInfinite,
       "No end point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtContours contours;
    c.contours(contours);
    const auto [code, message] = failureOf([&] {
      return makeVisible(contours, c.direction, c.start, c.end, c.createSolid, 0,
                         c.surface ? *c.surface : xy);
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(KvMdExtrusionImplTest, HeightJustAboveEqualPointStillExtrudes) {
  ExtContours contours;
  contours.square(0, 1);
  const auto extrusion = makeVisible(contours, {0, 0, 1}, 0, 1e-9, true);
  KvMdBody* made = nullptr;
  ASSERT_EQ(extrusion->run(made), eOk);
  const std::unique_ptr<KvMdBody> body(made);
  EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body) * 1e9, 1.0, 1e-6);
}

TEST_F(KvMdExtrusionImplTest, FacadeRunsOnceAndHandsOverTheBody) {
  ExtContours contours;
  contours.square(0, 2);
  KvMdExtrusion extrusion(KvGePlane(), contours.lists, {0, 0, 1}, 0, 3, true, 0, kExtTol);
  KvMdBody* made = nullptr;
  ASSERT_EQ(extrusion.run(made), eOk);
  ASSERT_NE(made, nullptr);
  std::unique_ptr<KvMdBody> body(made);
  // A second run would build into the storage the first body took over.
  KvMdBody* again = nullptr;
  EXPECT_EQ(extrusion.run(again), eInvalidInput);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(body->collectFaces().length(), 6);
  repairExtruded(*body);
  EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), 12.0, 1e-9);
}

}  // namespace

}  // namespace kvmdextrusionimpltest
