#include "AcisHelix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

#include "AcisBspline.h"
#include "AcisCurveGeometry.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisSubtype.h"
#include "AcisSubtypeCores.h"
#include "AcisTestFiles.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"

namespace acishelixtest {

using ACIS::File;
using ACIS::HelixData;
using acistestfiles::read;
using acistestfiles::write;

constexpr double kHelixPi = std::numbers::pi;

HelixData helixOf(KvGeVector3d radius, KvGeVector3d normal, KvGeVector3d axis, double taper = 0,
                  double lower = 0, double upper = 4 * kHelixPi) {
  HelixData h;
  h.radius = radius;
  h.normal = normal;
  h.axis = axis;
  h.taper = taper;
  h.range.lower = lower;
  h.range.upper = upper;
  h.range.boundedBelow = h.range.boundedAbove = true;
  h.setup();
  return h;
}

// The helix as its law: (r cos X + U sin X)(1 + X g / 2 pi) + X a / 2 pi + root.
KvGePoint3d helixLaw(const HelixData& h, double x) {
  return h.root +
         (h.radius * std::cos(x) + h.normal * std::sin(x)) * (1 + x * h.taper / (2 * kHelixPi)) +
         h.axis * (x / (2 * kHelixPi));
}

void expectNear(const KvGePoint3d& a, const KvGePoint3d& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(AcisHelix, PointsTangentsAndHandedness) {
  const HelixData right = helixOf({1, 0, 0}, {0, 1, 0}, {0, 0, 2});
  EXPECT_EQ(right.handedness, 1.0);
  expectNear(right.point(kHelixPi / 2), {0, 1, 0.5}, 1e-12);
  const KvGeVector3d t = right.tangent(kHelixPi / 2);
  EXPECT_NEAR(t.x, -1, 1e-12);
  EXPECT_NEAR(t.y, 0, 1e-12);
  EXPECT_NEAR(t.z, 1 / kHelixPi, 1e-12);
  const HelixData left = helixOf({1, 0, 0}, {0, -1, 0}, {0, 0, 2});
  EXPECT_EQ(left.handedness, -1.0);
  expectNear(left.point(kHelixPi / 2), {0, -1, 0.5}, 1e-12);

  // Tapered and tilted helices follow their law, and their tangents its rate of change.
  const KvGeVector3d r(2, 1, 0), a(-0.5, 1, 3);
  const KvGeVector3d unitA = a * (1 / a.length());
  for (const double handed : {1.0, -1.0}) {
    SCOPED_TRACE(handed);
    HelixData h = helixOf(r, unitA.cross(r) * handed, a, 0.3, -3, 9);
    h.root = KvGePoint3d(1, -2, 0.5);
    EXPECT_EQ(h.handedness, handed);
    for (double x = -3; x <= 9; x += 0.7) {
      expectNear(h.point(x), helixLaw(h, x), 1e-12);
      const double d = 1e-6;
      const KvGeVector3d numeric = (helixLaw(h, x + d) - helixLaw(h, x - d)) * (1 / (2 * d));
      const KvGeVector3d exact = h.tangent(x);
      EXPECT_NEAR((exact - numeric).length(), 0, 1e-7 * (1 + numeric.length()));
    }
  }
}

TEST(AcisHelix, TheParameterOfAPointCountsWholeTurnsAlongTheAxis) {
  const HelixData h = helixOf({1, 0, 0}, {0, 1, 0}, {0, 0, 2});
  EXPECT_NEAR(h.paramOf({1, 0, 4}), 4 * kHelixPi, 1e-12);
  EXPECT_NEAR(h.paramOf({1, 0, 4.9}), 4 * kHelixPi, 1e-12);
  EXPECT_NEAR(h.paramOf({1, 0, 5.1}), 6 * kHelixPi, 1e-12);
  // Points of the helix give back their own parameter, below the root as well.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> turn(-20.0, 20.0);
  const HelixData tilted = helixOf({0, 3, 0}, {0, 0, 3}, {1.5, 0, 0}, 0.0, -20, 20);
  for (int i = 0; i < 200; ++i) {
    const double t = turn(random);
    EXPECT_NEAR(tilted.paramOf(tilted.point(t)), t, 1e-9) << t;
  }
}

TEST(AcisHelix, ToleranceFollowsRadiusAndRiseAndStaysPositive) {
  EXPECT_NEAR(helixOf({1, 0, 0}, {0, 1, 0}, {0, 0, 2}).tolerance, 0.001, 1e-15);
  // A quarter turn of rise 0.4: 0.001 of the 0.1 it rises.
  EXPECT_NEAR(helixOf({1, 0, 0}, {0, 1, 0}, {0, 0, 0.4}, 0, 0, kHelixPi / 2).tolerance, 1e-4,
              1e-15);
  // Without a bounded range the radius alone sets it; a degenerate helix still has one.
  HelixData open = helixOf({5, 0, 0}, {0, 5, 0}, {0, 0, 2});
  open.range = ACIS::Interval();
  open.setup();
  EXPECT_NEAR(open.tolerance, 0.005, 1e-15);
  EXPECT_GT(helixOf({0, 0, 0}, {0, 1, 0}, {0, 0, 2}).tolerance, 0.0);
}

TEST(AcisHelix, TheNurbsOfAHelixLiesOnItWithItsParameters) {
  const HelixData h = helixOf({2, 0, 0}, {0, 2, 0}, {0, 0, 1}, 0.1, -kHelixPi, 3 * kHelixPi);
  const std::unique_ptr<KvGeNurbCurve3d> nurbs(ACIS::helixNurbs(h));
  ASSERT_NE(nurbs, nullptr);
  for (double t = -kHelixPi; t <= 3 * kHelixPi; t += 0.05)
    EXPECT_LE(nurbs->evalPoint(t).distanceTo(h.point(t)), h.tolerance) << t;
  HelixData open = h;
  open.range = ACIS::Interval();
  EXPECT_EQ(ACIS::helixNurbs(open), nullptr);
}

// ---- the subtypes in documents ---------------------------------------------------------------

std::string helixTokens(const std::string& text) {
  std::istringstream in(text.substr(text.find("body")));
  std::string token, all;
  while (in >> token)
    all += (all.empty() ? "" : " ") + token;
  return all;
}

std::string helixDocument(int32_t version, const std::string& records) {
  std::string header = std::to_string(version) + " 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n";
  if (version >= 20800) header += "asmheader $-1 -1 @12 208.0.4.7009 #\r\n";
  return header + "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n" + records +
         (version >= 21800 ? "End-of-ASM-data \r\n" : "End-of-ACIS-data \r\n");
}

// Two turns of the helix r (1,0,0), U (0,1,0), a (0,0,2) at 21500.
const std::string kHelixCurve =
    "intcurve-curve $-1 -1 $-1 forward { helix_int_cur 20900 F 0 F 12.566370614359172 "
    "0 0 0 1 0 0 0 1 0 0 0 2 0 0 0 1 null_surface null_surface nullbs nullbs } I I #\r\n";

// The subtype's name in a written document: the word after the first brace.
std::string subtypeWord(const std::string& text) {
  const std::string tokens = helixTokens(text);
  const size_t brace = tokens.find("{ ");
  return tokens.substr(brace + 2, tokens.find(' ', brace + 2) - brace - 2);
}

TEST(AcisHelix, TheHelixCurveIsNamedAndWrittenByVersion) {
  File file;
  ASSERT_TRUE(read(file, helixDocument(21500, kHelixCurve)));
  struct Case {
    int32_t version;
    const char* name;
  } cases[] = {{21500, "helix_int_cur"}, {21200, "helix_int_cur"}, {20800, "helixintcur"},
               {700, "lawintcur"},       {400, "lawintcur"},       {300, "exactcur"},
               {106, "exactcur"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string written = write(file, c.version);
    EXPECT_EQ(subtypeWord(written), c.name);
    // Whatever the form, the curve read back is the helix within its tolerance.
    File back;
    ASSERT_TRUE(read(back, written));
    std::string again;
    for (int32_t i = 0; i < back.recordCount(); ++i) {
      const auto* record = dynamic_cast<const ACIS::TableRecord*>(back.recordAt(i));
      if (!record || record->schema().typeName != std::string("intcurve-curve")) continue;
      for (size_t f = 0; f < record->schema().fields.size(); ++f) {
        const ACIS::FieldValue& v = record->field(f);
        if (!v.extra || !v.extra->subtype) continue;
        const ACIS::BS3_Curve* approx = v.extra->subtype->approximation();
        ASSERT_NE(approx, nullptr);
        const std::unique_ptr<KvGeNurbCurve3d> nurbs = ACIS::nurbsOfBspline(*approx);
        const HelixData h = helixOf({1, 0, 0}, {0, 1, 0}, {0, 0, 2});
        for (double t = 0; t <= 4 * kHelixPi; t += 0.1)
          EXPECT_LE(nurbs->evalPoint(t).distanceTo(h.point(t)), 0.001 + 1e-12) << t;
      }
    }
  }
  // At 20800 the helix form has no axis direction, surfaces or 2D curves: read back, its surfaces
  // are null and its axis direction the unit axis.
  File old;
  ASSERT_TRUE(read(old, write(file, 20800)));
  EXPECT_EQ(helixTokens(write(old, 21500)), helixTokens(helixDocument(21500, kHelixCurve)));
  // Below 20800 it is the law of the helix, each number with six decimals.
  const std::string law = helixTokens(write(file, 700));
  EXPECT_NE(law.find("(VEC(1.000000,0.000000,0.000000)*COS(X)+VEC(0.000000,1.000000,0.000000)*"
                     "SIN(X))*(1+X*0.000000)+X*VEC(0.000000,0.000000,0.318310)+"
                     "VEC(0.000000,0.000000,0.000000)"),
            std::string::npos)
      << law;
}

TEST(AcisHelix, HelixNamesAreFoundWhateverTheirCase) {
  for (const char* name :
       {"Helix_int_cur", "helix_int_cur", "HELIXINTCUR", "helix_spl_line", "helix_spl_circ"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(nullptr, name);
    ASSERT_NE(subtype, nullptr);
    EXPECT_EQ(dynamic_cast<ACIS::SubUnknown*>(subtype.get()), nullptr);
  }
}

// The subtype of the document's last record.
ACIS::SUBTYPE_OBJECT* lastSubtype(const File& file) {
  const auto* record =
      dynamic_cast<const ACIS::TableRecord*>(file.recordAt(file.recordCount() - 1));
  if (!record) return nullptr;
  for (size_t f = 0; f < record->schema().fields.size(); ++f) {
    const ACIS::FieldValue& v = record->field(f);
    if (v.extra && v.extra->subtype) return v.extra->subtype;
  }
  return nullptr;
}

std::string lineSurface(double vUpper) {
  const std::string v = ACIS::formatDouble17(vUpper);
  return "spline-surface $-1 -1 $-1 forward { helix_spl_line 21201 F 0 F 1 F 0 F " + v + " F 0 F " +
         v +
         " 0 0 0 1 0 0 0 1 0 0 0 2 0 0 0 1 null_surface null_surface nullbs nullbs 0 0 1 } I I I "
         "I #\r\n";
}

TEST(AcisHelix, TheHelixLineSurfaceHasTwentySectionsATurn) {
  struct Case {
    double vUpper;
    int sections;
  } cases[] = {{2 * kHelixPi, 20}, {kHelixPi / 2, 10}, {3 * kHelixPi, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vUpper);
    File file;
    ASSERT_TRUE(read(file, helixDocument(21500, lineSurface(c.vUpper))));
    const ACIS::BS3_Surface* nurbs = lastSubtype(file)->surfaceApproximation();
    ASSERT_NE(nurbs, nullptr);
    EXPECT_EQ(nurbs->vKnots.size(), size_t(c.sections + 4));
    EXPECT_EQ(nurbs->vDegree, 3);
    EXPECT_EQ(nurbs->uKnots, (std::vector<double>{0, 0, 1, 1}));
    // Section i holds the segment moved by the helix at its parameter, start then end.
    const HelixData h = helixOf({1, 0, 0}, {0, 1, 0}, {0, 0, 2}, 0, 0, c.vUpper);
    ASSERT_EQ(nurbs->points.size(), size_t(c.sections) * 6);
    for (int i = 0; i < c.sections; ++i) {
      const double vi = c.vUpper * i / (c.sections - 1);
      for (int j = 0; j < 2; ++j) {
        const double* p = &nurbs->points[size_t(i * 2 + j) * 3];
        expectNear({p[0], p[1], p[2]}, h.move(KvGePoint3d(1, 0, j), vi), 1e-12);
      }
    }
    // Its own form at 21500, an exact surface of that B-spline below 21200.
    EXPECT_EQ(helixTokens(write(file, 21500)),
              helixTokens(helixDocument(21500, lineSurface(c.vUpper))));
    File old;
    ASSERT_TRUE(read(old, write(file, 700)));
    EXPECT_EQ(subtypeWord(write(file, 700)), "exactsur");
    const ACIS::BS3_Surface* kept = lastSubtype(old)->surfaceApproximation();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->points, nurbs->points);
  }
}

// A coil of tube radius 0.5 about one turn of the helix r (3,0,0), U (0,3,0), a (0,0,2).
const std::string kCoil =
    "spline-surface $-1 -1 $-1 forward { helix_spl_circ 21201 F -3.1415926535897931 F "
    "3.1415926535897931 F 0 F 6.2831853071795862 0 F 0 F 6.2831853071795862 0 0 0 3 0 0 0 3 0 0 "
    "0 2 0 0 0 1 null_surface null_surface nullbs nullbs 0.5 } I I I I #\r\n";

// The distance from the point to the helix, by sampling and then refining.
double distanceToHelix(const HelixData& h, const KvGePoint3d& p) {
  double best = 1e300, at = 0;
  for (double t = -1; t <= 7.5; t += 0.01) {
    const double d = p.distanceTo(h.point(t));
    if (d < best) best = d, at = t;
  }
  double lo = at - 0.01, hi = at + 0.01;
  for (int k = 0; k < 100; ++k) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (p.distanceTo(h.point(m1)) < p.distanceTo(h.point(m2)))
      hi = m2;
    else
      lo = m1;
  }
  return p.distanceTo(h.point((lo + hi) / 2));
}

TEST(AcisHelix, TheCoilsNurbsIsATubeAboutTheHelix) {
  File file;
  ASSERT_TRUE(read(file, helixDocument(21500, kCoil)));
  const ACIS::BS3_Surface* made = lastSubtype(file)->surfaceApproximation();
  ASSERT_NE(made, nullptr);
  const std::unique_ptr<KvGeSurface> nurbs = ACIS::nurbsOfBsplineSurface(*made);
  ASSERT_NE(nurbs, nullptr);
  const HelixData h = helixOf({3, 0, 0}, {0, 3, 0}, {0, 0, 2}, 0, 0, 2 * kHelixPi);
  KvGeParamInterval u, v;
  static_cast<const KvGeNurbSurface&>(*nurbs).getEnvelope(u, v);
  for (int i = 0; i <= 12; ++i)
    for (int j = 0; j <= 12; ++j) {
      const KvGePoint3d p =
          nurbs->evalPoint(KvGePoint2d(u.lowerBound + (u.upperBound - u.lowerBound) * i / 12,
                                       v.lowerBound + (v.upperBound - v.lowerBound) * j / 12));
      EXPECT_NEAR(distanceToHelix(h, p), 0.5, h.tolerance * 2) << i << " " << j;
    }
  EXPECT_EQ(helixTokens(write(file, 21500)), helixTokens(helixDocument(21500, kCoil)));
}

}  // namespace acishelixtest

namespace acishelixtest {

TEST(AcisHelix, TheHelixAsALibraryCurve) {
  const HelixData h = helixOf({1, 0, 0}, {0, 1, 0}, {0, 0, 2});
  const auto expectCode5 = [](const std::function<void()>& call, const char* what) {
    SCOPED_TRACE(what);
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), 5);
    }
  };
  EXPECT_FALSE(ACIS::KvGeHelixCurve3d().isDefined());
  ACIS::KvGeHelixCurve3d curve(&h);
  EXPECT_TRUE(curve.isDefined());
  EXPECT_EQ(curve.externalKind(), 3);
  EXPECT_FALSE(curve.isOwnerOfCurve());
  KvGeParamInterval range;
  curve.getInterval(range);
  EXPECT_TRUE(range.isBounded());
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 4 * kHelixPi);
  KvGePoint3d start, end;
  ASSERT_TRUE(curve.startPointIfBounded(start));
  ASSERT_TRUE(curve.endPointIfBounded(end));
  expectNear(start, {1, 0, 0}, 1e-12);
  expectNear(end, {1, 0, 4}, 1e-12);
  // The point and, for order 1, the tangent; no higher order.
  KvGeVector3d results[3];
  curve.evaluate(kHelixPi / 2, 1, results);
  expectNear(KvGePoint3d::kOrigin + results[0], {0, 1, 0.5}, 1e-12);
  expectNear(KvGePoint3d::kOrigin + results[1], {-1, 0, 1 / kHelixPi}, 1e-12);
  expectNear(curve.evalPoint(kHelixPi / 2), {0, 1, 0.5}, 1e-12);
  expectCode5([&] { curve.evaluate(0, 2, results); }, "order 2");
  EXPECT_NEAR(curve.paramOf({1, 0, 4.9}, KvGeTolerance()), 4 * kHelixPi, 1e-12);
  // A range set on the curve is its own from then on.
  EXPECT_TRUE(curve.setInterval(KvGeParamInterval(1.0, 2.0)));
  curve.getInterval(range);
  EXPECT_EQ(range.lowerBound, 1.0);
  EXPECT_EQ(range.upperBound, 2.0);
  ASSERT_TRUE(curve.startPointIfBounded(start));
  expectNear(start, h.point(1), 1e-12);
  // Copies and assignments read the same helix; owning a copy is not for helices.
  const std::unique_ptr<KvIGeExternalCurve3d> copy(curve.copy());
  expectNear(copy->evalPoint(3), h.point(3), 1e-12);
  const HelixData other = helixOf({2, 0, 0}, {0, 2, 0}, {0, 0, 1});
  ACIS::KvGeHelixCurve3d second(&other);
  curve.assign(second);
  expectNear(curve.evalPoint(3), other.point(3), 1e-12);
  curve.set(const_cast<HelixData*>(&h), 3, false);
  expectNear(curve.evalPoint(3), h.point(3), 1e-12);
  expectCode5([&] { curve.set(const_cast<HelixData*>(&h), 3, true); }, "an owned copy");
  expectCode5([&] { curve.setToOwnCurve(); }, "owning its curve");
  expectCode5([&] { curve.reverseParam(); }, "reversing");
  expectCode5([&] { (void)curve.isClosed(KvGeTolerance()); }, "closed");
  expectCode5([&] { (void)curve.length(0, 1, KvGeTolerance()); }, "length");
  // Without bounds there are no end points.
  HelixData open = h;
  open.range = ACIS::Interval();
  ACIS::KvGeHelixCurve3d unbounded(&open);
  EXPECT_FALSE(unbounded.startPointIfBounded(start));
  EXPECT_FALSE(unbounded.endPointIfBounded(end));
}

TEST(AcisHelix, HelixNamesGiveTheirOwnClasses) {
  struct Case {
    const char* name;
    const char* written;  // at 21200
  } cases[] = {
      {"HELIX_INT_CUR", "helix_int_cur"},
      {"HelixIntCur", "helix_int_cur"},
      {"Helix_Spl_Line", "helix_spl_line"},
      {"HELIX_SPL_CIRC", "helix_spl_circ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(nullptr, c.name);
    ASSERT_NE(subtype, nullptr);
    EXPECT_EQ(subtype->subtypeName(21200), c.written);
  }
  // Read from a file without subtype versions, a helix surface takes 21201.
  std::string old = lineSurface(2 * kHelixPi);
  old.erase(old.find("21201 "), 6);
  File file;
  ASSERT_TRUE(read(file, helixDocument(20800, old)));
  ASSERT_TRUE(file.subtypesUnderstood());
  EXPECT_EQ(helixTokens(write(file, 21500)),
            helixTokens(helixDocument(21500, lineSurface(2 * kHelixPi))));
}

// Without a bounded range there is no approximation: the helix curve has no form below 400
// (code 5), the coil none up to 20800 (code 6).
TEST(AcisHelix, OldFormsNeedTheApproximation) {
  const std::string openCurve =
      "intcurve-curve $-1 -1 $-1 forward { helix_int_cur 20900 I I "
      "0 0 0 1 0 0 0 1 0 0 0 2 0 0 0 1 null_surface null_surface nullbs nullbs } I I #\r\n";
  const std::string openCoil =
      "spline-surface $-1 -1 $-1 forward { helix_spl_circ 21201 F -3.1415926535897931 F "
      "3.1415926535897931 I I 0 I I 0 0 0 3 0 0 0 3 0 0 "
      "0 2 0 0 0 1 null_surface null_surface nullbs nullbs 0.5 } I I I I #\r\n";
  struct Case {
    const char* what;
    std::string record;
    int32_t version;
    int code;
  } cases[] = {
      {"a helix curve at 300", openCurve, 300, 5},
      {"a coil at 20800", openCoil, 20800, 6},
      {"a coil at 700", openCoil, 700, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(read(file, helixDocument(21500, c.record)));
    ASSERT_TRUE(file.subtypesUnderstood());
    try {
      write(file, c.version);
      ADD_FAILURE() << "written";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), c.code);
    }
  }
}

}  // namespace acishelixtest
