#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvMdRevolutionAxisContacts.h"
#include "KvMdRevolutionImpl.h"
#include "KvMdTopology.h"

namespace kvmdrevolutionimpltest {

namespace {

constexpr double kRevPi = 3.14159265358979323846;
constexpr double kRevTwoPi = 2.0 * kRevPi;
const KvGeTolerance kRevTol{1e-10, 1e-10};
// The axis of most cases: the y axis of the XY plane. Its positive side is x > 0, since
// m = (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
const KvGePoint3d kAxisPoint{0, 0, 0};
const KvGeVector3d kAxisY{0, 1, 0};

KvResult revCodeOf(const KvError& error) {
  if (error.resultCode() == eExtendedError && error.context()->previous())
    return error.context()->previous()->resultCode();
  return error.resultCode();
}

// Exposes what the input checks find.
class Revolution : public KvMdRevolutionImpl {
 public:
  using KvMdRevolutionImpl::checkInput;
  using KvMdRevolutionImpl::KvMdRevolutionImpl;
  using KvMdRevolutionImpl::m_contourGroupsOf;
  using KvMdRevolutionImpl::m_contoursOnPositiveSide;
  using KvMdRevolutionImpl::m_factory;
  using KvMdRevolutionImpl::m_fullRevolution;
  using KvMdRevolutionImpl::m_pieceOnAxis;
  using KvMdRevolutionImpl::m_piecePerpendicular;
  using KvMdRevolutionImpl::m_pieces;
  using KvMdRevolutionImpl::m_shells;
  using KvMdRevolutionImpl::m_sideGroups;
  using KvMdRevolutionImpl::m_spans;
  using KvMdRevolutionImpl::m_splitParams;
  using KvMdRevolutionImpl::m_sweepBaseData;
  using KvMdRevolutionImpl::m_vertexOnAxis;
  using KvMdRevolutionImpl::m_workAxisVector;
  using KvMdRevolutionImpl::m_workEndAngle;
  using KvMdRevolutionImpl::m_workStartAngle;
  // The steps of a run up to the vertices; the first code that is not eOk ends them.
  KvResult upToVertices() {
    if (const KvResult code = prepareContours()) return code;
    if (const KvResult code = checkInput()) return code;
    if (const KvResult code = validateContours()) return code;
    initSpans();
    if (const KvResult code = createShells()) return code;
    return createVertices();
  }
  KvResult upToEdges() {
    if (const KvResult code = upToVertices()) return code;
    return createEdges();
  }
};

struct RevContours {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvArray<KvGeCurve3d*>> lists;
  void add(std::vector<std::unique_ptr<KvGeCurve3d>> curves) {
    KvArray<KvGeCurve3d*> list;
    for (auto& curve : curves) {
      list.pushBack(curve.get());
      owned.push_back(std::move(curve));
    }
    lists.pushBack(list);
  }
  // Segments through the (x, y) points of the XY plane, closed back to the first when close.
  void polygon(const std::vector<std::pair<double, double>>& points, bool close = true) {
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    const size_t n = points.size();
    for (size_t i = 0; i + 1 < n + (close ? 1 : 0); ++i) {
      const auto& a = points[i];
      const auto& b = points[(i + 1) % n];
      curves.push_back(std::make_unique<KvGeLineSeg3d>(KvGePoint3d{a.first, a.second, 0},
                                                       KvGePoint3d{b.first, b.second, 0}));
    }
    add(std::move(curves));
  }
  void rectangle(double x0, double y0, double x1, double y1) {
    polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
  }
  // A full circle in the XY plane starting at centre + radius * (cos a, sin a).
  void circle(double cx, double cy, double radius, double startDirection = 0.0) {
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    curves.push_back(std::make_unique<KvGeCircArc3d>(
        KvGePoint3d{cx, cy, 0}, KvGeVector3d{0, 0, 1},
        KvGeVector3d{std::cos(startDirection), std::sin(startDirection), 0}, radius, 0.0,
        kRevTwoPi));
    add(std::move(curves));
  }
};

std::unique_ptr<Revolution> makeRevolution(const RevContours& contours, double start, double end,
                                           int32_t options = 0, const KvGeVector3d& axis = kAxisY) {
  const KvGePlane plane;
  const KvMdSweepBaseImpl::KvMdSweepBaseData data(plane, contours.lists, plane.unitNormal(),
                                                  !(options & KvMdRevolutionImpl::kSheet), kRevTol);
  return std::make_unique<Revolution>(data, kAxisPoint, axis, start, end, options);
}

struct Checked {
  KvResult code = eOk;
  std::string message;
};

// The contours into chains, then the revolution's input checks.
Checked check(Revolution& revolution) {
  Checked out;
  try {
    if ((out.code = revolution.prepareContours()) != eOk) return out;
    out.code = revolution.checkInput();
  } catch (const KvError& e) {
    out.code = revCodeOf(e);
    out.message = e.context() ? e.context()->messageText().toAnsi() : std::string();
  }
  return out;
}

// upToVertices with a thrown error's code and message.
Checked buildVertices(Revolution& revolution) {
  Checked out;
  try {
    out.code = revolution.upToVertices();
  } catch (const KvError& e) {
    out.code = revCodeOf(e);
    out.message = e.context() ? e.context()->messageText().toAnsi() : std::string();
  }
  return out;
}

std::vector<bool> flagsOf(const KvArray<bool>& flags) {
  return std::vector<bool>(flags.begin(), flags.end());
}

std::vector<std::vector<int32_t>> groupsOf(const KvArray<KvArray<int32_t>>& groups) {
  std::vector<std::vector<int32_t>> out;
  for (const KvArray<int32_t>& group : groups)
    out.emplace_back(group.begin(), group.end());
  return out;
}

}  // namespace

TEST(KvMdRevolutionImpl, AnglesAreNormalisedAndChecked) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double start;
    double end;
    bool accepted;
    bool full;
    double workStart;
    double workEnd;
    bool axisReversed;
  };
  const Case cases[] = {
      {"0 to 2 pi", 0.0, kRevTwoPi, true, true, 0.0, kRevTwoPi, false},
      {"2 pi to 0", kRevTwoPi, 0.0, true, true, -kRevTwoPi, 0.0, true},
      {"0 to 7 is cut to a turn", 0.0, 7.0, true, true, 0.0, kRevTwoPi, false},
      {"a quarter", 0.0, kRevPi / 2, true, false, 0.0, kRevPi / 2, false},
      {"no reduction to a range", 10.0, 10.0 + kRevPi, true, false, 10.0, 10.0 + kRevPi, false},
      {"backwards by a quarter", kRevPi / 2, 0.0, true, false, -kRevPi / 2, 0.0, true},
      {"just above the least span", 0.0, 2.5e-10, true, false, 0.0, 2.5e-10, false},
      {"equal angles", 1.0, 1.0, false, false, 1.0, 1.0, false},
      {"a span of 1e-10", 0.0, 1e-10, false, false, 0.0, 1e-10, false},
      {"start not a number", nan, 1.0, false, false, nan, 1.0, false},
      {"end not a number", 0.0, nan, false, false, 0.0, nan, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RevContours contours;
    contours.rectangle(1, 0, 2, 1);
    const auto revolution = makeRevolution(contours, c.start, c.end);
    // The caller's values stay as given for the replay record.
    EXPECT_TRUE(revolution->startAngle() == c.start || std::isnan(c.start));
    EXPECT_TRUE(revolution->endAngle() == c.end || std::isnan(c.end));
    if (!std::isnan(c.workStart)) EXPECT_NEAR(revolution->m_workStartAngle, c.workStart, 1e-15);
    if (!std::isnan(c.workEnd)) EXPECT_NEAR(revolution->m_workEndAngle, c.workEnd, 1e-15);
    EXPECT_EQ(revolution->m_workAxisVector.y, c.axisReversed ? -1.0 : 1.0);
    EXPECT_EQ(revolution->axisVector().y, 1.0);
    const Checked result = check(*revolution);
    if (c.accepted) {
      EXPECT_EQ(result.code, eOk) << result.message;
      EXPECT_EQ(revolution->m_fullRevolution, c.full);
    } else {
      EXPECT_EQ(result.code, eInvalidInput);
      EXPECT_EQ(result.message, "Incorrect angles of rotation");
      EXPECT_FALSE(revolution->m_fullRevolution);
    }
  }
}

TEST(KvMdRevolutionImpl, RunAnswersTheChecksOrBuildsTheBody) {
  struct Case {
    const char* name;
    double start;
    double end;
    KvResult code;
  };
  const Case cases[] = {
      {"accepted input gives a body", 0.0, kRevPi / 2, eOk},
      {"refused angles", 1.0, 1.0, eInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RevContours contours;
    contours.rectangle(1, 0, 2, 1);
    const auto revolution = makeRevolution(contours, c.start, c.end);
    KvMdBody* body = reinterpret_cast<KvMdBody*>(0x1);
    EXPECT_EQ(revolution->run(body), c.code);
    EXPECT_EQ(body != nullptr, c.code == eOk);
    if (c.code == eOk) delete body;
  }
}

TEST(KvMdRevolutionImpl, ANonPlanarSurfaceIsRefusedBeforeTheAngles) {
  RevContours contours;
  contours.rectangle(1, 0, 2, 1);
  const KvGeCylinder cylinder;
  const KvMdSweepBaseImpl::KvMdSweepBaseData data(cylinder, contours.lists, {0, 0, 1}, true,
                                                  kRevTol);
  Revolution revolution(data, kAxisPoint, kAxisY, 1.0, 1.0, 0);
  const Checked result = check(revolution);
  EXPECT_EQ(result.code, eInvalidInput);
  EXPECT_EQ(result.message, "");
}

TEST(KvMdRevolutionImpl, OptionsThatNeedWholeCurvesKeepThem) {
  for (const int32_t options : {0, 1, 2, 4, 8, 9}) {
    SCOPED_TRACE(options);
    RevContours contours;
    contours.rectangle(1, 0, 2, 1);
    const auto revolution = makeRevolution(contours, 0.0, 1.0, options);
    EXPECT_EQ(revolution->m_sweepBaseData.m_explodeCurves, (options & 14) == 0);
    EXPECT_EQ(revolution->options(), options);
  }
}

// Pieces, flags, sides and groups of contours against the y axis (positive side x > 0).
TEST(KvMdRevolutionImpl, ContoursAreClassifiedAgainstTheAxis) {
  using Flags = std::vector<bool>;
  using Groups = std::vector<std::vector<int32_t>>;
  struct Case {
    const char* name;
    std::function<void(RevContours&)> make;
    int32_t options;
    KvResult code;
    std::string message;
    // Of contour 0, when accepted:
    Flags pieceOnAxis;
    Flags vertexOnAxis;
    Flags perpendicular;
    bool positive;
    Groups sideGroups;  // empty: no entry
    size_t splitCurves;
  };
  const double lean = 0.01 * std::sin(1.0 * kRevPi / 180.0);
  const double rise = 0.01 * std::cos(1.0 * kRevPi / 180.0);
  const std::vector<Case> cases = {
      {"rectangle beside the axis, one side on it",
       [](RevContours& k) {
         k.polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
       },
       0,
       eOk,
       "",
       {false, false, false, true},
       {true, false, false, true, true},
       {true, false, true, false},
       true,
       {{0, 1, 2}},
       0},
      {"the same rectangle on the negative side",
       [](RevContours& k) {
         k.polygon({{0, 0}, {0, 1}, {-1, 1}, {-1, 0}});
       },
       0,
       eOk,
       "",
       {true, false, false, false},
       {true, true, false, false, true},
       {false, true, false, true},
       false,
       {{1, 2, 3}},
       0},
      // The axis tolerance is half the equal-point value (1e-10), or 0.000524 when wide.
      {"a side 4e-11 from the axis lies on it",
       [](RevContours& k) {
         k.polygon({{4e-11, 0}, {1, 0}, {1, 1}, {4e-11, 1}});
       },
       0,
       eOk,
       "",
       {false, false, false, true},
       {true, false, false, true, true},
       {true, false, true, false},
       true,
       {{0, 1, 2}},
       0},
      {"a side 6e-11 from the axis does not",
       [](RevContours& k) {
         k.polygon({{6e-11, 0}, {1, 0}, {1, 1}, {6e-11, 1}});
       },
       0,
       eOk,
       "",
       {false, false, false, false},
       {false, false, false, false, false},
       {true, false, true, false},
       true,
       {},
       0},
      {"a side 5e-4 from the axis lies on it with the wide tolerance",
       [](RevContours& k) {
         k.polygon({{5e-4, 0}, {1, 0}, {1, 1}, {5e-4, 1}});
       },
       KvMdRevolutionImpl::kWideAxisTolerance,
       eOk,
       "",
       {false, false, false, true},
       {true, false, false, true, true},
       {true, false, true, false},
       true,
       {{0, 1, 2}},
       0},
      {"rectangle off the axis",
       [](RevContours& k) { k.rectangle(1, 0, 2, 1); },
       0,
       eOk,
       "",
       {false, false, false, false},
       {false, false, false, false, false},
       {true, false, true, false},
       true,
       {},
       0},
      {"rectangle straddling the axis",
       [](RevContours& k) { k.rectangle(-1, 0, 1, 1); },
       0,
       eInvalidInput,
       "Line segmnet intersects axis",
       {},
       {},
       {},
       true,
       {},
       0},
      {"circle off the axis",
       [](RevContours& k) { k.circle(3, 0, 1); },
       0,
       eOk,
       "",
       {false},
       {false, false},
       {false},
       true,
       {},
       0},
      {"circle crossing the axis",
       [](RevContours& k) { k.circle(0, 0, 1); },
       0,
       eInvalidInput,
       "Input curve intersects rotation axis",
       {},
       {},
       {},
       true,
       {},
       0},
      {"circle touching the axis away from its start",
       [](RevContours& k) { k.circle(-1, 0, 1, kRevPi); },
       0,
       eOk,
       "",
       {false, false},
       {false, true, false},
       {false, false},
       false,
       {},
       1},
      {"circle touching the axis at its start",
       [](RevContours& k) { k.circle(1, 0, 1, kRevPi); },
       0,
       eOk,
       "",
       {false},
       {true, true},
       {false},
       true,
       {},
       0},
      {"triangle: a segment with one end on the axis takes its other end's side",
       [](RevContours& k) {
         k.polygon({{0, 0}, {1, 0}, {0, 1}});
       },
       0,
       eOk,
       "",
       {false, false, true},
       {true, false, true, true},
       {true, false, false},
       true,
       {{0, 1}},
       0},
      {"contours on both sides",
       [](RevContours& k) {
         k.rectangle(1, 0, 2, 1);
         k.rectangle(-2, 0, -1, 1);
       },
       0,
       eInvalidInput,
       "Input curve intersects rotation axis",
       {},
       {},
       {},
       true,
       {},
       0},
      {"every curve on the axis",
       [](RevContours& k) {
         k.polygon({{0, 0}, {0, 1}}, false);
       },
       0,
       eInvalidInput,
       "All input curves are on axis",
       {},
       {},
       {},
       true,
       {},
       0},
      {"a sheet with a side on the axis is not built",
       [](RevContours& k) {
         k.polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
       },
       KvMdRevolutionImpl::kSheet,
       eNotImplementedYet,
       "",
       {},
       {},
       {},
       true,
       {},
       0},
      {"a sheet off the axis is",
       [](RevContours& k) { k.rectangle(1, 0, 2, 1); },
       KvMdRevolutionImpl::kSheet,
       eOk,
       "",
       {false, false, false, false},
       {false, false, false, false, false},
       {true, false, true, false},
       true,
       {},
       0},
      // Touching the axis along [2, 3] and [0, 1]: the pieces between the contacts form one
      // group, the rest the first.
      {"contour touching the axis along two separate sides",
       [](RevContours& k) {
         k.polygon({{0, 0}, {1, 0}, {1, 3}, {0, 3}, {0, 2}, {0.5, 2}, {0.5, 1}, {0, 1}});
       },
       0,
       eOk,
       "",
       {false, false, false, true, false, false, false, true},
       {true, false, false, true, true, false, false, true, true},
       {true, false, true, false, true, false, true, false},
       true,
       {{0, 1, 2}, {4, 5, 6}},
       0},
      // A short side leaning 1 degree: on the axis within the wide tolerance, then released,
      // its end farther along the axis no longer on it.
      {"leaning piece released with the wide tolerance",
       [lean, rise](RevContours& k) {
         k.polygon({{0, 0}, {lean, rise}, {1, rise}, {1, 0}});
       },
       KvMdRevolutionImpl::kWideAxisTolerance,
       eOk,
       "",
       {false, false, false, false},
       {true, false, false, false, true},
       {false, true, false, true},
       true,
       {},
       0},
      // The leaning piece last in the closed chain: its far end is the chain's first boundary
      // as well as its last.
      {"leaning last piece released at both flags of the chain's closing boundary",
       [lean, rise](RevContours& k) {
         k.polygon({{lean, rise}, {1, rise}, {1, 0}, {0, 0}});
       },
       KvMdRevolutionImpl::kWideAxisTolerance,
       eOk,
       "",
       {false, false, false, false},
       {false, false, false, true, false},
       {true, false, true, false},
       true,
       {},
       0},
      // Run against the axis direction, the leaning piece's start is its end farther along.
      {"leaning piece run backwards released at its start",
       [lean, rise](RevContours& k) {
         k.polygon({{0, 0}, {1, 0}, {1, rise}, {lean, rise}});
       },
       KvMdRevolutionImpl::kWideAxisTolerance,
       eOk,
       "",
       {false, false, false, false},
       {true, false, false, false, true},
       {true, false, true, false},
       true,
       {},
       0},
      {"the same piece is off the axis with the narrow tolerance",
       [lean, rise](RevContours& k) {
         k.polygon({{0, 0}, {lean, rise}, {1, rise}, {1, 0}});
       },
       0,
       eOk,
       "",
       {false, false, false, false},
       {true, false, false, false, true},
       {false, true, false, true},
       true,
       {},
       0},
      // Kept whole, a polyline that runs to the axis, along it and away on the other side
      // crosses the axis as much as a curve that passes through it.
      {"polyline along the axis between its two sides",
       [](RevContours& k) {
         std::vector<std::unique_ptr<KvGeCurve3d>> curves;
         curves.push_back(std::make_unique<KvGePolyline3d>(
             KvArray<KvGePoint3d>{{1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {-1, 3, 0}}));
         k.add(std::move(curves));
       },
       KvMdRevolutionImpl::kSplitFullTurn,
       eInvalidInput,
       "Input curve intersects rotation axis",
       {},
       {},
       {},
       true,
       {},
       0},
      {"polyline touching the axis along a stretch, one side",
       [](RevContours& k) {
         std::vector<std::unique_ptr<KvGeCurve3d>> curves;
         curves.push_back(std::make_unique<KvGePolyline3d>(
             KvArray<KvGePoint3d>{{1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 3, 0}}));
         k.add(std::move(curves));
       },
       KvMdRevolutionImpl::kSplitFullTurn,
       eOk,
       "",
       {false, true, false},
       {false, true, true, false},
       {false, false, false},
       true,
       {{2, 0}},
       1},
      // Along the axis for 0.003, below ten times the wide tolerance: too short to cut at.
      {"polyline touching the axis along a stretch too short to count",
       [](RevContours& k) {
         std::vector<std::unique_ptr<KvGeCurve3d>> curves;
         curves.push_back(std::make_unique<KvGePolyline3d>(KvArray<KvGePoint3d>{
             {1, 0, 0}, {0, 1, 0}, {0, 1.003, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}}));
         k.add(std::move(curves));
       },
       KvMdRevolutionImpl::kWideAxisTolerance,
       eOk,
       "",
       {false},
       {false, false},
       {false},
       true,
       {},
       0},
      // Walked from piece 3 to piece 2, the run of pieces off the axis goes on past the open
      // chain's last piece into piece 1 rather than closing at piece 0 on the axis.
      {"open chain whose walk wraps from its last piece",
       [](RevContours& k) {
         std::vector<std::unique_ptr<KvGeCurve3d>> curves;
         curves.push_back(
             std::make_unique<KvGeLineSeg3d>(KvGePoint3d{0, 5, 0}, KvGePoint3d{0, 4, 0}));
         curves.push_back(std::make_unique<KvGeCircArc3d>(KvGePoint3d{0, 3, 0},
                                                          KvGeVector3d{0, 0, -1},
                                                          KvGeVector3d{0, 1, 0}, 1.0, 0.0, kRevPi));
         curves.push_back(
             std::make_unique<KvGeLineSeg3d>(KvGePoint3d{0, 2, 0}, KvGePoint3d{0, 6, 0}));
         curves.push_back(
             std::make_unique<KvGeLineSeg3d>(KvGePoint3d{0, 6, 0}, KvGePoint3d{0, 7, 0}));
         curves.push_back(
             std::make_unique<KvGeLineSeg3d>(KvGePoint3d{0, 7, 0}, KvGePoint3d{1, 8, 0}));
         k.add(std::move(curves));
       },
       0,
       eOk,
       "",
       {true, false, true, true, false},
       {true, true, true, true, true, false},
       {false, false, false, false, false},
       true,
       {{}, {4, 1}},
       0},
      {"an endless line in a contour",
       [](RevContours& k) {
         std::vector<std::unique_ptr<KvGeCurve3d>> curves;
         curves.push_back(
             std::make_unique<KvGeLine3d>(KvGePoint3d{1, 0, 0}, KvGeVector3d{0, 1, 0}));
         k.add(std::move(curves));
       },
       KvMdRevolutionImpl::kSplitFullTurn,
       eInvalidInput,
       "Contour curve is not bounded",
       {},
       {},
       {},
       true,
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RevContours contours;
    c.make(contours);
    const auto revolution = makeRevolution(contours, 0.0, kRevPi / 2, c.options);
    const Checked result = check(*revolution);
    EXPECT_EQ(result.code, c.code) << result.message;
    EXPECT_EQ(result.message, c.message);
    if (c.code != eOk) continue;
    ASSERT_GE(revolution->m_pieces.length(), 1);
    EXPECT_EQ(flagsOf(revolution->m_pieceOnAxis[0]), c.pieceOnAxis);
    EXPECT_EQ(flagsOf(revolution->m_vertexOnAxis[0]), c.vertexOnAxis);
    EXPECT_EQ(flagsOf(revolution->m_piecePerpendicular[0]), c.perpendicular);
    EXPECT_EQ(revolution->m_contoursOnPositiveSide, c.positive);
    // The direction is turned to the contours' side.
    EXPECT_EQ(revolution->m_sweepBaseData.m_direction.z, c.positive ? 1.0 : -1.0);
    const auto entry = revolution->m_sideGroups.find(0);
    if (c.sideGroups.empty()) {
      EXPECT_TRUE(entry == revolution->m_sideGroups.end());
    } else {
      ASSERT_TRUE(entry != revolution->m_sideGroups.end());
      EXPECT_EQ(groupsOf(entry->second), c.sideGroups);
    }
    EXPECT_EQ(revolution->m_splitParams.size(), c.splitCurves);
  }
}

// The pieces cut the curves at their contacts and cover each curve once, in contour order.
TEST(KvMdRevolutionImpl, PiecesCoverTheCurvesBetweenTheirContacts) {
  RevContours contours;
  // Starts at (-2, 0), touches the axis at (0, 0), half way round.
  contours.circle(-1, 0, 1, kRevPi);
  const auto revolution = makeRevolution(contours, 0.0, 1.0);
  ASSERT_EQ(check(*revolution).code, eOk);
  const KvGeCurve3d* circle = contours.lists[0][0];
  ASSERT_EQ(revolution->m_splitParams.count(circle), 1u);
  const KvArray<double>& cuts = revolution->m_splitParams.at(circle);
  ASSERT_EQ(cuts.length(), 1);
  EXPECT_NEAR(cuts[0], kRevPi, 1e-8);
  const KvArray<KvMdRevolutionPiece>& pieces = revolution->m_pieces[0];
  ASSERT_EQ(pieces.length(), 2);
  EXPECT_EQ(pieces[0].curve, circle);
  EXPECT_EQ(pieces[1].curve, circle);
  EXPECT_EQ(pieces[0].interval.lowerBound, 0.0);
  EXPECT_EQ(pieces[0].interval.upperBound, cuts[0]);
  EXPECT_EQ(pieces[1].interval.lowerBound, cuts[0]);
  EXPECT_EQ(pieces[1].interval.upperBound, kRevTwoPi);
  EXPECT_TRUE(pieces[1].interval.isBounded());
  EXPECT_EQ(pieces[1].interval.tolerance, 1e-12);
  // The contact's point lies on the axis.
  const KvGePoint3d contact = circle->evalPoint(cuts[0]);
  EXPECT_NEAR(contact.x, 0.0, 1e-9);
  EXPECT_NEAR(contact.y, 0.0, 1e-9);
}

TEST(KvMdRevolutionImpl, PointsAtOverlapEndsAreRemovedOnce) {
  // The curve runs from (0, 0, 0) to (1, 0, 0) over [0, 1].
  const KvGeLineSeg3d curve(KvGePoint3d{0, 0, 0}, KvGePoint3d{1, 0, 0});
  const auto point = [](double p) { return KvGeCurvesIntersection::makePoint(p, 7.0); };
  const auto overlap = [](double a, double b) {
    return KvGeCurvesIntersection::makeOverlap(KvGeRange{a, b}, KvGeRange{0, 1}, false);
  };
  struct Case {
    const char* name;
    std::vector<KvGeCurvesIntersection> results;
    // The param0 of each result kept, in order (an overlap's is its midpoint).
    std::vector<double> kept;
  };
  const std::vector<Case> cases = {
      {"no overlap keeps every point", {point(0.1), point(0.5)}, {0.1, 0.5}},
      {"points at both ends of an overlap",
       {point(0.2), overlap(0.2, 0.4), point(0.4 + 1e-4), point(0.3)},
       {0.3, 0.3}},
      {"a point at the ends of two overlaps goes once, the order stays",
       {point(0.9), overlap(0.1, 0.5), point(0.5), overlap(0.5, 0.7), point(0.8)},
       {0.9, 0.3, 0.6, 0.8}},
      {"a point just beyond the distance stays", {overlap(0.2, 0.4), point(0.4011)}, {0.3, 0.4011}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<KvGeCurvesIntersection> results;
    for (const KvGeCurvesIntersection& r : c.results)
      results.pushBack(r);
    kvmdRemovePointsAtOverlapEnds(results, curve, 1e-3);
    std::vector<double> kept;
    for (const KvGeCurvesIntersection& r : results)
      kept.push_back(r.param0);
    ASSERT_EQ(kept.size(), c.kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
      EXPECT_NEAR(kept[i], c.kept[i], 1e-12);
  }
}

TEST(KvMdRevolutionImpl, AnAxisThatCannotBeFramedIsRefused) {
  // Neither a zero axis nor one along the plane's normal gives a side to the contours.
  RevContours contours;
  contours.rectangle(1, 0, 2, 1);
  const auto alongNormal = makeRevolution(contours, 0.0, 1.0, 0, KvGeVector3d{0, 0, 1});
  EXPECT_EQ(check(*alongNormal).code, eInvalidInput);
  const auto zeroAxis = makeRevolution(contours, 0.0, 1.0, 0, KvGeVector3d{0, 0, 0});
  EXPECT_EQ(check(*zeroAxis).code, eInvalidInput);
}

// The rectangle A (0, 0), B (0, 1), C (1, 1), D (1, 0) with side A-B on the axis, and a
// contour touching the axis twice. Per span and boundary: 'n' no vertex, 'S' one vertex at both
// ends of the span (a point on the axis or a one-span full turn), 'D' a start and an end vertex.
TEST(KvMdRevolutionImpl, ShellsAndVerticesOfTheSpans) {
  struct Case {
    const char* name;
    std::function<void(RevContours&)> make;
    double end;
    int32_t options;
    std::vector<std::string> spans;
    size_t distinctVertices;
    std::vector<std::vector<int32_t>> groupsOf;
  };
  const auto rectangle = [](RevContours& k) { k.polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}}); };
  const auto twoContacts = [](RevContours& k) {
    k.polygon({{0, 0}, {1, 0}, {1, 3}, {0, 3}, {0, 2}, {0.5, 2}, {0.5, 1}, {0, 1}});
  };
  const auto withHole = [](RevContours& k) {
    k.rectangle(1, 0, 4, 3);
    k.polygon({{2, 1}, {2, 2}, {3, 2}, {3, 1}});
  };
  const std::vector<Case> cases = {
      {"full turn, one span: disc centres have no vertex",
       rectangle,
       kRevTwoPi,
       0,
       {"nnSS"},
       2,
       {{0}}},
      {"full turn in two halves",
       rectangle,
       kRevTwoPi,
       KvMdRevolutionImpl::kSplitFullTurn,
       {"SSDD", "SSDD"},
       6,
       {{0}}},
      {"partial turn", rectangle, kRevPi / 2, 0, {"SSDD"}, 6, {{0}}},
      {"full turn of a contour touching the axis twice: two shells",
       twoContacts,
       kRevTwoPi,
       0,
       {"nSSnnSSn"},
       4,
       {{0, 1}}},
      {"partial turn of a contour with a hole: one shell",
       withHole,
       kRevPi / 2,
       0,
       {"DDDD", "DDDD"},
       16,
       {{0}, {0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RevContours contours;
    c.make(contours);
    const auto revolution = makeRevolution(contours, 0.0, c.end, c.options);
    const Checked result = buildVertices(*revolution);
    ASSERT_EQ(result.code, eOk) << result.message;
    EXPECT_EQ(groupsOf(revolution->m_contourGroupsOf), c.groupsOf);
    int32_t shells = 0;
    for (const auto& group : c.groupsOf)
      for (const int32_t index : group)
        shells = std::max(shells, index + 1);
    ASSERT_EQ(revolution->m_shells.length(), shells);
    for (KvMdShell* shell : revolution->m_shells)
      EXPECT_NE(shell, nullptr);

    const auto& spans = revolution->m_spans;
    // With several contours the patterns are given per contour of span 0 instead.
    const bool perContour = contours.lists.length() > 1;
    ASSERT_EQ(spans.length(), perContour ? 1 : int32_t(c.spans.size()));
    std::set<const KvMdVertex*> distinct;
    for (int32_t s = 0; s < spans.length(); ++s) {
      for (int32_t k = 0; k < contours.lists.length(); ++k) {
        const std::string& pattern = c.spans[perContour ? k : s];
        const KvArray<KvMdVertex*>& starts = spans[s].startVertices[k];
        const KvArray<KvMdVertex*>& ends = spans[s].endVertices[k];
        const int32_t n = int32_t(pattern.size());
        ASSERT_EQ(starts.length(), n + 1);
        ASSERT_EQ(ends.length(), n + 1);
        // The chain closes: its last boundary is its first.
        EXPECT_EQ(starts[n], starts[0]);
        EXPECT_EQ(ends[n], ends[0]);
        for (int32_t b = 0; b < n; ++b) {
          SCOPED_TRACE(b);
          if (s > 0) EXPECT_EQ(starts[b], spans[s - 1].endVertices[k][b]);
          const char kind = pattern[b];
          EXPECT_EQ(starts[b] == nullptr, kind == 'n');
          EXPECT_EQ(ends[b] == starts[b], kind != 'D');
          distinct.insert(starts[b]);
          distinct.insert(ends[b]);
        }
      }
    }
    // The last span of a full turn ends where the first starts.
    if (c.end == kRevTwoPi)
      for (int32_t k = 0; k < contours.lists.length(); ++k)
        for (int32_t b = 0; b < spans.last().endVertices[k].length(); ++b)
          EXPECT_EQ(spans.last().endVertices[k][b], spans[0].startVertices[k][b]);
    distinct.erase(nullptr);
    EXPECT_EQ(distinct.size(), c.distinctVertices);
  }
}

TEST(KvMdRevolutionImpl, VerticesLieWhereTheTurnTakesThem) {
  RevContours contours;
  contours.polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  const auto revolution = makeRevolution(contours, kRevPi / 4, kRevPi / 2);
  ASSERT_EQ(buildVertices(*revolution).code, eOk);
  const KvMdSweepSpan& span = revolution->m_spans[0];
  // C (1, 1) turned about the y axis keeps its height and its distance from the axis; a
  // quarter turn apart from its start, it is sqrt(2) sin(pi/8) * 2 away.
  const KvGePoint3d start = span.startVertices[0][2]->point;
  const KvGePoint3d end = span.endVertices[0][2]->point;
  for (const KvGePoint3d& p : {start, end}) {
    EXPECT_NEAR(p.y, 1.0, 1e-12);
    EXPECT_NEAR(std::hypot(p.x, p.z), 1.0, 1e-12);
  }
  EXPECT_NEAR(start.distanceTo(end), 2.0 * std::sin(kRevPi / 8), 1e-12);
  // Each profile lies at its own angle about +y (right-handed: x turns towards -z).
  EXPECT_NEAR(std::atan2(-start.z, start.x), kRevPi / 4, 1e-12);
  EXPECT_NEAR(std::atan2(-end.z, end.x), kRevPi / 2, 1e-12);
}

TEST(KvMdRevolutionImpl, APointThatBarelyMovesIsRefused) {
  struct Case {
    const char* name;
    double x0;
    double span;
    KvResult code;
    std::string message;
  };
  const Case cases[] = {
      {"1e-9 radians, 0.05 from the axis", 0.05, 1e-9, eDegenerateGeometry, "Points too close"},
      {"1e-9 radians, 1 from the axis", 1.0, 1e-9, eOk, ""},
      {"a quarter, 0.05 from the axis", 0.05, kRevPi / 2, eOk, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RevContours contours;
    contours.rectangle(c.x0, 0, 2, 1);
    const auto revolution = makeRevolution(contours, 0.0, c.span);
    const Checked result = buildVertices(*revolution);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.message, c.message);
    // Through the run, the same code, and a body only when it succeeds.
    RevContours again;
    again.rectangle(c.x0, 0, 2, 1);
    const auto run = makeRevolution(again, 0.0, c.span);
    KvMdBody* body = reinterpret_cast<KvMdBody*>(0x1);
    EXPECT_EQ(run->run(body), c.code);
    EXPECT_EQ(body != nullptr, c.code == eOk);
    if (c.code == eOk) delete body;
  }
}

// The edges of each span, per piece: the start edge ('n' none, 'E' its own, 'P' the previous
// span's end edge), the end edge ('n' none, 'S' the span's start edge, 'F' span 0's start edge,
// 'E' its own) and the lateral edge of each boundary ('n' none, 'C' a closed circle, 'A' an arc,
// '0' boundary 0's).
TEST(KvMdRevolutionImpl, EdgesOfTheSpans) {
  struct Case {
    const char* name;
    std::function<void(RevContours&)> make;
    double start;
    double end;
    int32_t options;
    std::vector<std::string> starts;
    std::vector<std::string> ends;
    std::vector<std::string> laterals;
  };
  // A (0, 0), B (0, 1) on the axis; B-C and D-A perpendicular to it; C-D parallel.
  const auto rectangle = [](RevContours& k) { k.polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}}); };
  const auto openL = [](RevContours& k) { k.polygon({{1, 0}, {1, 1}, {2, 1}}, false); };
  const std::vector<Case> cases = {
      {"full turn, one span", rectangle, 0.0, kRevTwoPi, 0, {"nnEn"}, {"nnSn"}, {"nnCCn"}},
      {"full turn in two halves",
       rectangle,
       0.0,
       kRevTwoPi,
       KvMdRevolutionImpl::kSplitFullTurn,
       {"nEEE", "PPPP"},
       {"nEEE", "FFFF"},
       {"nnAA0", "nnAA0"}},
      {"partial turn", rectangle, kRevPi / 4, kRevPi / 2, 0, {"EEEE"}, {"SEEE"}, {"nnAA0"}},
      {"partial turn beside the axis",
       [](RevContours& k) { k.rectangle(1, 0, 2, 1); },
       0.0,
       kRevPi / 2,
       0,
       {"EEEE"},
       {"EEEE"},
       {"AAAA0"}},
      {"open L, a half", openL, 0.0, kRevPi, KvMdRevolutionImpl::kSheet, {"EE"}, {"EE"}, {"AAA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RevContours contours;
    c.make(contours);
    const auto revolution = makeRevolution(contours, c.start, c.end, c.options);
    Checked result;
    try {
      result.code = revolution->upToEdges();
    } catch (const KvError& e) {
      result.code = revCodeOf(e);
      result.message = e.context() ? e.context()->messageText().toAnsi() : std::string();
    }
    ASSERT_EQ(result.code, eOk) << result.message;
    const auto& spans = revolution->m_spans;
    ASSERT_EQ(spans.length(), int32_t(c.starts.size()));
    const double delta = (revolution->m_workEndAngle - revolution->m_workStartAngle) / spans.length();
    for (int32_t s = 0; s < spans.length(); ++s) {
      SCOPED_TRACE(s);
      const KvMdSweepSpan& span = spans[s];
      const int32_t n = int32_t(c.starts[s].size());
      ASSERT_EQ(span.startEdges[0].length(), n);
      ASSERT_EQ(span.endEdges[0].length(), n);
      ASSERT_EQ(span.lateralEdges[0].length(), n + 1);
      for (int32_t k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        const KvMdEdge* first = span.startEdges[0][k];
        const KvMdEdge* last = span.endEdges[0][k];
        switch (c.starts[s][k]) {
          case 'n': EXPECT_EQ(first, nullptr); break;
          case 'P': EXPECT_EQ(first, spans[s - 1].endEdges[0][k]); break;
          default:
            ASSERT_NE(first, nullptr);
            if (s > 0) EXPECT_NE(first, spans[s - 1].endEdges[0][k]);
            // Each profile edge runs between the span's start vertices of its piece.
            EXPECT_EQ(first->start, span.startVertices[0][k]);
            EXPECT_EQ(first->end, span.startVertices[0][k + 1]);
        }
        switch (c.ends[s][k]) {
          case 'n': EXPECT_EQ(last, nullptr); break;
          case 'S': EXPECT_EQ(last, first); break;
          case 'F': EXPECT_EQ(last, spans[0].startEdges[0][k]); break;
          default:
            ASSERT_NE(last, nullptr);
            EXPECT_NE(last, first);
            EXPECT_EQ(last->start, span.endVertices[0][k]);
            EXPECT_EQ(last->end, span.endVertices[0][k + 1]);
            // The rotated copy lies where its end vertices are.
            EXPECT_TRUE(last->curve3d->evalPoint(last->domain.lowerBound)
                            .isEqualTo(last->start->point, KvGeTolerance{1e-9, 1e-9}));
            EXPECT_TRUE(last->curve3d->evalPoint(last->domain.upperBound)
                            .isEqualTo(last->end->point, KvGeTolerance{1e-9, 1e-9}));
        }
      }
      for (int32_t k = 0; k <= n; ++k) {
        SCOPED_TRACE(k);
        const KvMdEdge* lateral = span.lateralEdges[0][k];
        const char kind = c.laterals[s][k];
        if (kind == 'n') {
          EXPECT_EQ(lateral, nullptr);
          continue;
        }
        if (kind == '0') {
          EXPECT_EQ(lateral, span.lateralEdges[0][0]);
          continue;
        }
        ASSERT_NE(lateral, nullptr);
        EXPECT_EQ(lateral->start, span.startVertices[0][k]);
        EXPECT_EQ(lateral->end, span.endVertices[0][k]);
        EXPECT_EQ(lateral->start == lateral->end, kind == 'C');
        // The boundary point swept about the axis: its height and distance stay, and half way it
        // stands at the span's middle angle.
        const KvGePoint3d p = lateral->start->point;
        const double sweep = lateral->domain.upperBound - lateral->domain.lowerBound;
        EXPECT_NEAR(sweep, delta, 1e-9);
        if (k == n) EXPECT_NE(lateral, span.lateralEdges[0][0]);
        const KvGePoint3d middle =
            lateral->curve3d->evalPoint(0.5 * (lateral->domain.lowerBound + lateral->domain.upperBound));
        EXPECT_NEAR(middle.y, p.y, 1e-9);
        EXPECT_NEAR(std::hypot(middle.x, middle.z), std::hypot(p.x, p.z), 1e-9);
        if (kind == 'A') {
          const double angle = revolution->m_workStartAngle + (s + 0.5) * delta;
          EXPECT_NEAR(std::remainder(std::atan2(-middle.z, middle.x) - angle, kRevTwoPi), 0.0, 1e-9);
        }
      }
    }
  }
}

// An open profile starting on the axis with a piece perpendicular to it sweeps a disc: its
// centre gets a vertex only where a profile edge ends there.
TEST(KvMdRevolutionImpl, AnOpenProfileFromTheAxisHasADiscCentreOnlyWhenItNeedsOne) {
  struct Case {
    const char* name;
    double end;
    int32_t options;
    bool centre;
  };
  const Case cases[] = {
      {"full turn, one span", kRevTwoPi, KvMdRevolutionImpl::kSheet, false},
      {"full turn in two halves", kRevTwoPi,
       KvMdRevolutionImpl::kSheet | KvMdRevolutionImpl::kSplitFullTurn, true},
      {"a quarter", kRevPi / 2, KvMdRevolutionImpl::kSheet, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RevContours contours;
    contours.polygon({{0, 0}, {1, 0}, {1, 1}}, false);
    const auto revolution = makeRevolution(contours, 0.0, c.end, c.options);
    const Checked result = buildVertices(*revolution);
    ASSERT_EQ(result.code, eOk) << result.message;
    const KvArray<KvMdVertex*>& starts = revolution->m_spans[0].startVertices[0];
    ASSERT_EQ(starts.length(), 3);
    EXPECT_EQ(starts[0] != nullptr, c.centre);
    EXPECT_NE(starts[1], nullptr);
    EXPECT_NE(starts[2], nullptr);
    // The open chain's last boundary has a vertex of its own.
    EXPECT_NE(starts[2], starts[0]);
  }
}

}  // namespace kvmdrevolutionimpltest
