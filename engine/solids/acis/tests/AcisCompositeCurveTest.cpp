#include "AcisCurveGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include "AcisBspline.h"
#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "KvGeNurbCurve3d.h"

namespace aciscompositecurvetest {

using ACIS::File;
using acistestfiles::read;
using acistestfiles::write;

// The tokens of a text document's records, whatever the writer's line layout.
std::string tokens(const std::string& text) {
  std::istringstream in(text.substr(text.find("body")));
  std::string token, all;
  while (in >> token)
    all += (all.empty() ? "" : " ") + token;
  return all;
}

// A composite curve of 21800 without an approximation of its own, over [0, end].
std::string compositeDocument(double end, const std::string& components) {
  const std::string e = ACIS::formatDouble17(end);
  return "21800 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "asmheader $-1 -1 @12 208.0.4.7009 #\r\n"
         "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n"
         "intcurve-curve $-1 -1 $-1 forward { comp_int_cur 21500 none F 0 F " + e +
         " OPEN null_surface null_surface nullbs nullbs F 0 F " + e + " 0 0 0 0 " + components +
         " } F 0 F " + e + " #\r\nEnd-of-ASM-data \r\n";
}

// The approximation of the document's one curve record, as a library curve.
std::unique_ptr<KvGeNurbCurve3d> approximationOf(const File& file) {
  const auto* curve = static_cast<const ACIS::TableRecord*>(file.recordAt(file.recordCount() - 1));
  for (size_t i = 0; i < curve->schema().fields.size(); ++i)
    if (curve->schema().fields[i].kind == ACIS::FieldKind::Subtype) {
      const ACIS::FieldValue& v = curve->field(i);
      if (v.extra && v.extra->subtype && v.extra->subtype->approximation())
        return ACIS::nurbsOfBspline(*v.extra->subtype->approximation());
    }
  return nullptr;
}

TEST(AcisCompositeCurve, OldVersionsHoldTheComponentsJoinedAsAnExactCurve) {
  const double quarter = std::numbers::pi / 2;
  struct Point {
    double t, x, y;
  };
  struct Case {
    const char* what;
    double end;
    std::string components;
    std::vector<Point> points;
    double tolerance;
  } cases[] = {
      {"two straight pieces", 2.0,
       "2 0 1 False straight 0 0 0 1 0 0 F 0 F 1 straight 1 0 0 0 1 0 F 0 F 1",
       {{0, 0, 0}, {0.5, 0.5, 0}, {1, 1, 0}, {1.5, 1, 0.5}, {2, 1, 1}},
       1e-9},
      {"a straight piece and a quarter circle", 1 + quarter,
       "2 0 1 False straight 0 0 0 1 0 0 F 0 F 1 ellipse 1 1 0 0 0 1 0 -1 0 1 F 0 F " +
           ACIS::formatDouble17(quarter),
       {{0, 0, 0}, {1, 1, 0}, {1 + quarter, 2, 1}},
       1e-9},
      // A reversed intersection curve runs its approximation, (1, 1) to (1, 0), backwards over
      // [-1, 0].
      {"a straight component and a reversed intersection curve", 2.0,
       "2 0 2 False straight 0 0 0 1 0 0 F 0 F 1 intcurve reversed { exact_int_cur 21500 full "
       "nubs 1 open 2 0 1 1 1 1 1 0 1 0 0 0 null_surface null_surface nullbs nullbs I I 0 0 0 0 "
       "I I UNEXTENDED UNEXTENDED } F -1 F 0",
       {{0, 0, 0}, {1, 1, 0}, {1.5, 1, 0.5}, {2, 1, 1}},
       1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    const std::string input = compositeDocument(c.end, c.components);
    ASSERT_TRUE(read(file, input));
    ASSERT_TRUE(file.subtypesUnderstood());
    const std::string old = write(file, 20800);
    EXPECT_NE(old.find("{ exactcur full nubs"), std::string::npos) << old;
    File back;
    ASSERT_TRUE(read(back, old));
    const std::unique_ptr<KvGeNurbCurve3d> joined = approximationOf(back);
    ASSERT_NE(joined, nullptr);
    EXPECT_NEAR(joined->startParam(), 0.0, 1e-12);
    EXPECT_NEAR(joined->endParam(), c.end, 1e-9);
    for (const Point& p : c.points) {
      const KvGePoint3d at = joined->evalPoint(p.t);
      EXPECT_NEAR(at.x, p.x, c.tolerance) << p.t;
      EXPECT_NEAR(at.y, p.y, c.tolerance) << p.t;
      EXPECT_NEAR(at.z, 0.0, c.tolerance) << p.t;
    }
    // The document keeps its own form: a newer write afterwards is as before.
    File again;
    ASSERT_TRUE(read(again, write(file, ACIS::kWordBinary | 21800)));
    EXPECT_EQ(tokens(write(again, ACIS::kWordText)), tokens(input));
    EXPECT_EQ(file.version, 21800);
  }
}

TEST(AcisCompositeCurve, TheQuarterCircleLiesOnItsCircleThroughout) {
  const double quarter = std::numbers::pi / 2;
  File file;
  ASSERT_TRUE(read(file, compositeDocument(1 + quarter,
                                           "2 0 1 False straight 0 0 0 1 0 0 F 0 F 1 ellipse "
                                           "1 1 0 0 0 1 0 -1 0 1 F 0 F " +
                                               ACIS::formatDouble17(quarter))));
  File back;
  ASSERT_TRUE(read(back, write(file, 700)));
  const std::unique_ptr<KvGeNurbCurve3d> joined = approximationOf(back);
  ASSERT_NE(joined, nullptr);
  for (int i = 0; i <= 10; ++i) {
    const KvGePoint3d at = joined->evalPoint(1 + quarter * i / 10);
    // Within the fit tolerance, 1/100 of the piece's length.
    EXPECT_NEAR(std::hypot(at.x - 1, at.y - 1), 1.0, quarter / 100) << i;
  }
}

TEST(AcisCompositeCurve, ComponentsWithoutACurveCannotGoBelow20900) {
  // An unbounded straight piece has no curve to join.
  File file;
  ASSERT_TRUE(read(file, compositeDocument(1, "1 0 False straight 0 0 0 1 0 0 I I")));
  ASSERT_TRUE(file.subtypesUnderstood());
  try {
    write(file, 20800);
    FAIL() << "a composite curve of an unbounded piece written in exact form";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 10);
  }
  EXPECT_NE(write(file, 21200).find("comp_int_cur"), std::string::npos);
}

}  // namespace aciscompositecurvetest
