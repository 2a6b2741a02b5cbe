// B-spline data of the document's curves: the knot tolerance a read curve takes, the one mapping
// from library closure codes to forms, and B-spline data set from a library curve.
#include "AcisBspline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AcisCurveGeometry.h"
#include "AcisStreams.h"
#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

namespace acisbsplinetest {

using ACIS::BS2_Curve;
using ACIS::BS3_Curve;
using ACIS::Enum::Bs_Form;

BS3_Curve curveOf(const std::string& text) {
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 700);
  BS3_Curve curve;
  curve.readFields(in);
  return curve;
}

std::string formText(const BS3_Curve& curve) {
  std::string out;
  ACIS::AUXStreamOutTextKV writer(out, 700, 1e-7);
  curve.writeFields(writer);
  return out.substr(0, out.find(' ', out.find(' ', out.find(' ') + 1) + 1));
}

TEST(AcisBspline, AReadCurveNarrowsItsKnotToleranceBelowItsSpan) {
  struct Case {
    const char* what;
    const char* text;
    double tolerance;
  };
  const Case cases[] = {
      // Span 1: the default tolerance stays.
      {"unit span", "nubs 3 open 2 0 3 1 3 0 0 0 1 0 0 2 0 0 3 0 0 ", 1e-9},
      // Span 5e-10, 8 knots of degree 3: 0.1 x 5e-10 / (8 - 7).
      {"short span", "nubs 3 open 2 0 3 5e-10 3 0 0 0 1 0 0 2 0 0 3 0 0 ", 5e-11},
      // Span 6e-10 over 10 knots of degree 3: 0.1 x 6e-10 / (10 - 7).
      {"short span with interior knots",
       "nubs 3 open 4 0 3 2e-10 1 4e-10 1 6e-10 3 0 0 0 1 0 0 2 0 0 3 0 0 4 0 0 5 0 0 ", 2e-11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BS3_Curve curve = curveOf(c.text);
    EXPECT_NEAR(curve.knotTolerance, c.tolerance, c.tolerance * 1e-9);
    EXPECT_EQ(curve.numControlPoints(), int32_t(curve.points.size() / 3));
    // The library curve made from the data keeps its distinct knots apart.
    const std::unique_ptr<KvGeNurbCurve3d> nurbs = ACIS::nurbsOfBspline(curve);
    ASSERT_TRUE(nurbs);
    EXPECT_NEAR(nurbs->knots().tolerance(), c.tolerance, c.tolerance * 1e-9);
  }
  // Reading again starts from the default.
  BS3_Curve curve = curveOf(cases[1].text);
  const std::string wide = cases[0].text;
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(wide.data()), wide.size(), 700);
  curve.readFields(in);
  EXPECT_EQ(curve.knotTolerance, 1e-9);
}

TEST(AcisBspline, ClosureCodesGiveTheirForms) {
  const struct {
    int32_t code;
    int32_t form;
  } cases[] = {{1, Bs_Form::kOpen},     {2, Bs_Form::kClosed}, {6, Bs_Form::kPeriodic},
               {0, Bs_Form::kOpen},     {3, Bs_Form::kOpen},   {4, Bs_Form::kOpen},
               {-1, Bs_Form::kOpen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Bs_Form form(Bs_Form::kUnknown);
    EXPECT_EQ(int32_t(form.setFromClosureCode(c.code)), c.form);
  }
}

// A cubic through the four points, with one interior knot when there are five.
KvGeNurbCurve3d cubic(const std::vector<KvGePoint3d>& points, bool periodic) {
  KvArray<KvGePoint3d> control;
  for (const KvGePoint3d& p : points)
    control.append(p);
  std::vector<double> knots = {0, 0, 0, 0};
  for (size_t i = 4; i < points.size(); ++i)
    knots.push_back(double(i - 3));
  const double last = double(points.size() - 3);
  knots.insert(knots.end(), 4, last);
  return KvGeNurbCurve3d(3, KvGeKnotSequence(knots.data(), int32_t(knots.size()), 1e-9), control,
                         periodic);
}

TEST(AcisBspline, SettingFromACurveTakesTheFormOfItsClosure) {
  const KvGePoint3d a(0, 0, 0), b(4, 0, 0), c(4, 4, 0), d(0, 4, 0);
  struct Case {
    const char* what;
    KvGeNurbCurve3d curve;
    const char* written;
  };
  const Case cases[] = {
      {"open", cubic({a, b, c, d}, false), "nubs 3 open"},
      {"closed", cubic({a, b, c, d, a}, false), "nubs 3 closed"},
      // Ends 1e-7 apart are closed within 1e-6.
      {"closed within 1e-6", cubic({a, b, c, d, KvGePoint3d(1e-7, 0, 0)}, false), "nubs 3 closed"},
      {"ends 1e-5 apart", cubic({a, b, c, d, KvGePoint3d(1e-5, 0, 0)}, false), "nubs 3 open"},
      {"periodic", cubic({a, b, c, d, a}, true), "nubs 3 periodic"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BS3_Curve bspline;
    ACIS::bsplineOfNurbs(k.curve, bspline);
    EXPECT_EQ(formText(bspline), k.written);
  }
  // A rational curve is "nurbs", a weight after each point.
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGePoint3d points[] = {a, b, c, d};
  const double weights[] = {1, 0.5, 0.5, 1};
  BS3_Curve rational;
  ACIS::bsplineOfNurbs(KvGeNurbCurve3d(3, 8, knots, 4, points, weights, false), rational);
  EXPECT_EQ(formText(rational), "nurbs 3 open");
  EXPECT_EQ(rational.points.size(), 16u);
}

TEST(AcisBspline, SettingFromACurveKeepsOnlyThePartOverItsInterval) {
  const std::vector<KvGePoint3d> points = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0),
                                           KvGePoint3d(2, -1, 1), KvGePoint3d(3, 2, 0),
                                           KvGePoint3d(4, 0, 2)};
  struct Case {
    const char* what;
    double lower, upper;
    double first, last;  // the knot range written
  };
  const Case cases[] = {
      {"trimmed at both ends", 0.25, 1.5, 0.25, 1.5},
      {"trimmed at the start", 0.5, 2.0, 0.5, 2.0},
      // Within the knots' tolerance of the range: the whole curve, nothing trimmed.
      {"the knot range itself", 0.0, 2.0, 0.0, 2.0},
      {"the knot range within its tolerance", 1e-10, 2.0 - 1e-10, 0.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeNurbCurve3d curve = cubic(points, false);
    ASSERT_TRUE(curve.setInterval(KvGeParamInterval(c.lower, c.upper, 1e-12)));
    BS3_Curve bspline;
    ACIS::bsplineOfNurbs(curve, bspline);
    ASSERT_FALSE(bspline.knots.empty());
    EXPECT_NEAR(bspline.knots.front(), c.first, 1e-12);
    EXPECT_NEAR(bspline.knots.back(), c.last, 1e-12);
    // The data answer the curve's own points over its interval.
    const std::unique_ptr<KvGeNurbCurve3d> back = ACIS::nurbsOfBspline(bspline);
    ASSERT_TRUE(back);
    for (double t : {c.lower, 0.5 * (c.lower + c.upper), c.upper}) {
      const double at = std::min(std::max(t, c.first), c.last);
      EXPECT_LT(back->evalPoint(at).distanceTo(cubic(points, false).evalPoint(at)), 1e-9) << t;
    }
  }
}

TEST(AcisBspline, SettingFromA2dCurveKeepsOnlyThePartOverItsInterval) {
  KvArray<KvGePoint2d> control;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(2, -1),
                               KvGePoint2d(3, 1)})
    control.append(p);
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGeNurbCurve2d whole(3, KvGeKnotSequence(knots, 8, 1e-9), control);
  struct Case {
    double lower, upper;
    double first, last;
  };
  const Case cases[] = {{0.2, 0.7, 0.2, 0.7}, {0.0, 1.0, 0.0, 1.0}, {5e-11, 1.0, 0.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    KvGeNurbCurve2d curve(whole);
    ASSERT_TRUE(curve.setInterval(KvGeParamInterval(c.lower, c.upper, 1e-12)));
    const BS2_Curve bspline = ACIS::bs2OfNurbs(curve, Bs_Form::kOpen);
    ASSERT_FALSE(bspline.knots.empty());
    EXPECT_NEAR(bspline.knots.front(), c.first, 1e-12);
    EXPECT_NEAR(bspline.knots.back(), c.last, 1e-12);
  }
  // The form is the one given, whatever the curve's ends; the name says whether it is rational.
  KvArray<double> weights;
  for (const double w : {1.0, 0.5, 0.5, 1.0})
    weights.append(w);
  const KvGeNurbCurve2d rational(3, KvGeKnotSequence(knots, 8, 1e-9), control, weights);
  const struct {
    const KvGeNurbCurve2d* curve;
    int32_t form;
    const char* name;
  } named[] = {{&whole, Bs_Form::kClosed, "nubs"},
               {&whole, Bs_Form::kPeriodic, "nubs"},
               {&rational, Bs_Form::kOpen, "nurbs"}};
  for (const auto& n : named) {
    const BS2_Curve bspline = ACIS::bs2OfNurbs(*n.curve, n.form);
    EXPECT_EQ(int32_t(bspline.form), n.form);
    EXPECT_EQ(bspline.name, n.name);
    EXPECT_EQ(bspline.points.size(), n.curve == &rational ? 12u : 8u);
  }
}

TEST(AcisBspline, FormWordsOfOldFilesAlsoTakeTheNumberOfTheirEntry) {
  struct Case {
    const char* text;
    int32_t form;
  };
  const Case cases[] = {{"nubs 1 closed 2 0 1 1 1 0 0 0 1 0 0 ", Bs_Form::kClosed},
                        {"nubs 1 2 2 0 1 1 1 0 0 0 1 0 0 ", Bs_Form::kPeriodic},
                        {"nubs 1 PERIODIC 2 0 1 1 1 0 0 0 1 0 0 ", Bs_Form::kPeriodic}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 150);
    BS3_Curve curve;
    curve.readFields(in);
    EXPECT_EQ(int32_t(curve.form), c.form);
  }
  const std::string wrong = "nubs 1 looped 2 0 1 1 1 0 0 0 1 0 0 ";
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(wrong.data()), wrong.size(), 150);
  BS3_Curve curve;
  try {
    curve.readFields(in);
    ADD_FAILURE() << "read";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 3);
  }
}

// B-spline text written back as it was read: "nullbs" alone, a line break after every fifth knot
// pair and none extra, and a surface rational in v alone, which still has a weight per point.
TEST(AcisBspline, TextIsWrittenBackAsItWasRead) {
  struct Case {
    const char* what;
    bool surface;
    const char* text;
    const char* written;
    int32_t version = 700;
  };
  const Case cases[] = {
      {"null curve", false, "nullbs ", "nullbs "},
      {"null surface", true, "nullbs ", "nullbs "},
      {"five knot pairs", false, "nubs 1 open 5 0 0 1 1 2 1 3 1 4 0 0 0 0 1 0 0 2 0 0 ",
       "nubs 1 open 5 \r\n0 0 1 1 2 1 3 1 4 0 \r\n0 0 0 \r\n1 0 0 \r\n2 0 0 \r\n"},
      {"rational in v", true,
       "nurbs 1 1 v open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 1 0 0 2 0 1 0 3 1 1 0 4 ",
       "nurbs 1 1 v open open none none 2 2 \r\n0 1 1 1 \r\n0 1 1 1 \r\n0 0 0 1 \r\n1 0 0 2 "
       "\r\n0 1 0 3 \r\n1 1 0 4 \r\n"},
      {"rational in u", true,
       "nurbs 1 1 U open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 1 0 0 2 0 1 0 3 1 1 0 4 ",
       "nurbs 1 1 u open open none none 2 2 \r\n0 1 1 1 \r\n0 1 1 1 \r\n0 0 0 1 \r\n1 0 0 2 "
       "\r\n0 1 0 3 \r\n1 1 0 4 \r\n"},
      // Any other word is rational both ways.
      {"rational in some other way", true,
       "nurbs 1 1 uv open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 1 0 0 2 0 1 0 3 1 1 0 4 ",
       "nurbs 1 1 both open open none none 2 2 \r\n0 1 1 1 \r\n0 1 1 1 \r\n0 0 0 1 \r\n1 0 0 "
       "2 \r\n0 1 0 3 \r\n1 1 0 4 \r\n"},
      // Before 2.00 forms and singularities are words, also read from their numbers.
      {"surface words of an old file", true,
       "nubs 1 1 CLOSED 2 low 3 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 ",
       "nubs 1 1 closed periodic low both 2 2 \r\n0 1 1 1 \r\n0 1 1 1 \r\n0 0 0 \r\n1 0 0 "
       "\r\n0 1 0 \r\n1 1 0 \r\n",
       150},
      {"curve words of an old file", false, "nubs 1 Closed 2 0 1 1 1 0 0 0 1 0 0 ",
       "nubs 1 closed 2 \r\n0 1 1 1 \r\n0 0 0 \r\n1 0 0 \r\n", 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.text;
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                               c.version);
    std::string out, binary, again;
    // Through the binary tokens of the same version and back, the text is the same.
    const auto roundTrip = [&](auto& data, auto& back) {
      data.readFields(in);
      ACIS::AUXStreamOutTextKV writer(out, c.version, 1e-7);
      data.writeFields(writer);
      ACIS::AUXStreamOutBinaryKV binaryWriter(binary, c.version, 1e-7);
      data.writeFields(binaryWriter);
      ACIS::AUXStreamInBinaryKV binaryIn(reinterpret_cast<const uint8_t*>(binary.data()),
                                         binary.size());
      binaryIn.setVersion(c.version);
      back.readFields(binaryIn);
      ACIS::AUXStreamOutTextKV againWriter(again, c.version, 1e-7);
      back.writeFields(againWriter);
    };
    if (c.surface) {
      ACIS::BS3_Surface surface, back;
      roundTrip(surface, back);
    } else {
      BS3_Curve curve, back;
      roundTrip(curve, back);
    }
    EXPECT_EQ(out, c.written);
    EXPECT_EQ(again, c.written);
  }
}

// The file holds no entry of more than the degree: an inner one keeps the degree and the rest
// follows, the last one puts its rest first; read back, the knots are whole again. Knots are
// distinct when they differ at all.
TEST(AcisBspline, KnotEntriesAboveTheDegreeAreSplit) {
  struct Case {
    const char* what;
    int32_t degree;
    std::vector<double> knots;
    const char* entries;  // the count, its line break and the pairs
  };
  const Case cases[] = {
      {"an inner knot of degree + 1", 2, {0, 0, 0, 1, 1, 1, 2, 2, 2},
       "4 \r\n0 2 1 2 1 1 2 2 \r\n"},
      {"five times inner and last", 2, {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2},
       "7 \r\n0 2 1 2 1 2 1 1 2 1 \r\n2 2 2 2 \r\n"},
      {"knots 1e-12 apart", 1, {0, 0, 1, 1 + 1e-12, 2, 2}, "4 \r\n0 1 1 1 1.0000000000010001 1 2 1 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BS3_Curve curve;
    curve.name = "nubs";
    curve.degree = c.degree;
    curve.knots = c.knots;
    curve.points.assign(size_t(curve.numControlPoints()) * 3, 0.0);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, 700, 1e-7);
    curve.writeFields(writer);
    const std::string head = "nubs " + std::to_string(c.degree) + " open ";
    ASSERT_EQ(out.substr(0, head.size()), head) << out;
    EXPECT_EQ(out.substr(head.size(), std::string(c.entries).size()), c.entries) << out;
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(out.data()), out.size(), 700);
    BS3_Curve back;
    back.readFields(in);
    EXPECT_EQ(back.knots, c.knots);
  }
}

// Files before 1.03 hold no B-spline data: a curve is refused with code 6, a surface with 3,
// before a token of either is written, also for "nullbs".
TEST(AcisBspline, NoBsplineIsWrittenBefore103) {
  const std::string curveText = "nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 ";
  const std::string surfaceText = "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 ";
  for (const bool null : {false, true}) {
    SCOPED_TRACE(null ? "nullbs" : "nubs");
    BS3_Curve curve;
    ACIS::BS3_Surface surface;
    if (!null) {
      ACIS::AUXStreamInTextKV c(reinterpret_cast<const uint8_t*>(curveText.data()),
                                curveText.size(), 700);
      curve.readFields(c);
      ACIS::AUXStreamInTextKV s(reinterpret_cast<const uint8_t*>(surfaceText.data()),
                                surfaceText.size(), 700);
      surface.readFields(s);
    }
    for (const bool isSurface : {false, true}) {
      std::string out;
      ACIS::AUXStreamOutTextKV writer(out, 102, 1e-7);
      int code = 0;
      try {
        if (isSurface)
          surface.writeFields(writer);
        else
          curve.writeFields(writer);
      } catch (const ACIS::ABException& e) {
        code = e.code();
      }
      EXPECT_EQ(code, isSurface ? 3 : 6);
      EXPECT_EQ(out, "");
    }
  }
}

// A surface summary's range is that of its u list when asked for u and that list holds knots,
// else of its v list; unbounded when the list taken is empty.
TEST(AcisBspline, ASurfaceSummaryGivesTheRangeOfTheListAskedFor) {
  struct Case {
    const char* what;
    std::vector<double> u, v;
    bool askU;
    bool bounded;
    double lower, upper;
  };
  const Case cases[] = {
      {"u", {0, 1, 3}, {5, 6}, true, true, 0, 3},
      {"v", {0, 1, 3}, {5, 6}, false, true, 5, 6},
      {"u of no knots takes v", {}, {5, 6}, true, true, 5, 6},
      {"v of no knots", {0, 1}, {}, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ACIS::Summary_BS3_Surface summary;
    summary.uKnots = c.u;
    summary.vKnots = c.v;
    const ACIS::Interval range = summary.range(c.askU);
    EXPECT_EQ(range.boundedBelow, c.bounded);
    EXPECT_EQ(range.boundedAbove, c.bounded);
    if (!c.bounded) continue;
    EXPECT_EQ(range.lower, c.lower);
    EXPECT_EQ(range.upper, c.upper);
  }
}

// Each of the three discontinuity lists is its count, its values and a line of its own, also
// when it is empty; read back they are the same lists.
TEST(AcisBspline, DiscontinuityListsStandOneALine) {
  struct Case {
    std::vector<double> lists[3];
    const char* written;
  };
  const Case cases[] = {
      {{{}, {}, {}}, "0 \r\n0 \r\n0 \r\n"},
      {{{0.5}, {}, {1, 2}}, "1 0.5 \r\n0 \r\n2 1 2 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ACIS::Discontinuity_info info;
    for (int k = 0; k < 3; ++k)
      info.lists[k] = c.lists[k];
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, 700, 1e-7);
    info.writeFields(writer);
    EXPECT_EQ(out, c.written);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(out.data()), out.size(), 700);
    ACIS::Discontinuity_info back;
    back.readFields(in);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(back.lists[k], c.lists[k]) << k;
  }
}

// A curve's summary puts its count and its knots on lines of their own; a surface's summary
// runs its two lists on without a break.
TEST(AcisBspline, SummariesKeepTheirLines) {
  ACIS::Summary_BS3_Curve curve;
  curve.knots = {0, 1, 2.5};
  ACIS::Summary_BS3_Surface surface;
  surface.uKnots = {0, 1};
  surface.vKnots = {2};
  std::string curveText, surfaceText;
  ACIS::AUXStreamOutTextKV curveWriter(curveText, 700, 1e-7);
  curve.writeFields(curveWriter);
  ACIS::AUXStreamOutTextKV surfaceWriter(surfaceText, 700, 1e-7);
  surface.writeFields(surfaceWriter);
  EXPECT_EQ(curveText, "3 \r\n0 1 2.5 \r\n");
  EXPECT_EQ(surfaceText, "2 0 1 1 2 ");
  ACIS::AUXStreamInTextKV curveIn(reinterpret_cast<const uint8_t*>(curveText.data()),
                                  curveText.size(), 700);
  ACIS::Summary_BS3_Curve curveBack;
  curveBack.readFields(curveIn);
  EXPECT_EQ(curveBack.knots, curve.knots);
  ACIS::AUXStreamInTextKV surfaceIn(reinterpret_cast<const uint8_t*>(surfaceText.data()),
                                    surfaceText.size(), 700);
  ACIS::Summary_BS3_Surface surfaceBack;
  surfaceBack.readFields(surfaceIn);
  EXPECT_EQ(surfaceBack.uKnots, surface.uKnots);
  EXPECT_EQ(surfaceBack.vKnots, surface.vKnots);
}

}  // namespace acisbsplinetest
