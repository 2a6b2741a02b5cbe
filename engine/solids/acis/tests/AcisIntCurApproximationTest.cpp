// An intersection curve saved with only a summary or a range of its approximation gets its 3D
// B-spline again from a 2D curve on its surface (the surface's iso-curve, a fit on a NURBS
// surface, or the curve followed on an analytic surface), so it can be written below 500 and in
// full above 700; a "nullbs" approximation at level "full" is told of on reading, and the audit
// holds the approximation against the curves on the surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisTestFiles.h"
#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

namespace acisintcurapproximationtest {

using ACIS::File;

// The plane z = 0 with (u, v) = (x, y), as a plane and as a bilinear B-spline patch.
const std::string kIcPlane = "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I";
const std::string kIcPatch =
    "spline forward { exactsur full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 "
    "0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 0 0 0 I I I I } I I I I";
// 2D lines over [0, 1]: at u = 0.5 along v, and the diagonal from (0, 0) to (1, 1).
const std::string kIcAlongV = "nubs 1 open 2 0 1 1 1 0.5 0 0.5 1";
const std::string kIcDiagonal = "nubs 1 open 2 0 1 1 1 0 0 1 1";

// From 700 strings take "@" and records their option integer and history link.
std::string icDocument(int32_t version, const std::string& core) {
  const bool from700 = version >= 700;
  return std::to_string(version) + " 0 1 0 \r\n" +
         (from700 ? "@1 a @1 b @1 c" : "1 a 1 b 1 c") + " \r\n1 1e-07 1e-10 \r\n" +
         (from700 ? "intcurve-curve $-1 -1 $-1" : "intcurve-curve $-1") +
         " forward { surfintcur " + core + " } I I #\r\nEnd-of-ACIS-data \r\n";
}

// The level word of the written curve: the first word after its name and leading integers.
std::string icLevelWord(const std::string& text) {
  std::istringstream tokens(text.substr(text.find("{ ") + 2));
  std::string token;
  tokens >> token;  // the subtype's name
  while (tokens >> token)
    if (token.find_first_not_of("0123456789-") != std::string::npos) return token;
  return "";
}

// The core from the level's fields on: the first surface and its 2D curve, none on the second.
std::string icCore(const std::string& level, const std::string& surface,
                   const std::string& pcurve) {
  return level + " " + surface + " null_surface " + pcurve + " nullbs F 0 F 1 0 0 0";
}

bool icRead(File& file, const std::string& bytes, ACIS::ABAuditInfo* sink = nullptr) {
  file.clock = acistestfiles::fixedTime;
  return file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr,
                            1, sink, false);
}

const ACIS::TableRecord* icCurve(const File& file) {
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(ACIS::RecordClass::Curve))
      return dynamic_cast<const ACIS::TableRecord*>(file.recordAt(i));
  return nullptr;
}

struct IcCase {
  const char* what;
  std::string level;  // the level word and what follows it up to the first surface
  std::string surface;
  std::string pcurve;
  double start, end;  // the curve's parameters, where it is at (start, y0) and (end, y1)
  KvGePoint3d first, last;
};

std::vector<IcCase> icCases() {
  return {
      {"none, plane", "none F 0 F 1 OPEN", kIcPlane, kIcAlongV, 0, 1, {0.5, 0, 0}, {0.5, 1, 0}},
      {"none, iso-curve of a patch", "none F 0 F 1 OPEN", kIcPatch, kIcAlongV, 0, 1, {0.5, 0, 0},
       {0.5, 1, 0}},
      {"none, fit on a patch", "none F 0 F 1 OPEN", kIcPatch, kIcDiagonal, 0, 1, {0, 0, 0},
       {1, 1, 0}},
      // A 2D curve running down v: the iso-curve runs down too, on the same parameters.
      {"none, iso-curve downwards", "none F 0 F 1 OPEN", kIcPatch,
       "nubs 1 open 2 0 1 1 1 0.5 1 0.5 0", 0, 1, {0.5, 1, 0}, {0.5, 0, 0}},
      // The summary's knots give the parameters the edges on the curve use.
      {"summary, plane", "summary 2 2 3 1e-06 OPEN", kIcPlane, kIcAlongV, 2, 3, {0.5, 0, 0},
       {0.5, 1, 0}},
      {"summary, fit on a patch", "summary 2 2 3 1e-06 OPEN", kIcPatch, kIcDiagonal, 2, 3,
       {0, 0, 0}, {1, 1, 0}},
  };
}

// The curve record answers the points at its two ends and half way.
void expectIcPoints(const File& file, const IcCase& c) {
  const ACIS::TableRecord* curve = icCurve(file);
  ASSERT_NE(curve, nullptr);
  KvGePoint3d p;
  ASSERT_TRUE(ACIS::curvePointAt(*curve, c.start, p));
  EXPECT_LT(p.distanceTo(c.first), 1e-6) << p.x << " " << p.y << " " << p.z;
  ASSERT_TRUE(ACIS::curvePointAt(*curve, c.end, p));
  EXPECT_LT(p.distanceTo(c.last), 1e-6) << p.x << " " << p.y << " " << p.z;
  ASSERT_TRUE(ACIS::curvePointAt(*curve, (c.start + c.end) / 2, p));
  EXPECT_LT(p.distanceTo(c.first + (c.last - c.first) * 0.5), 1e-6);
}

TEST(AcisIntCurApproximation, ACurveWithoutItsApproximationIsWrittenBelow500WithOneRebuilt) {
  for (const IcCase& c : icCases()) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(icRead(file, icDocument(700, icCore(c.level, c.surface, c.pcurve))));
    for (const int32_t target : {400, 300, 106}) {
      SCOPED_TRACE(target);
      std::string out;
      ASSERT_NO_THROW(file.writeToBytes(out, target | ACIS::kWordText, 1, nullptr));
      File back;
      ACIS::ABAuditInfo strict;
      strict.strict = true;
      ASSERT_TRUE(icRead(back, out, &strict)) << out;
      EXPECT_EQ(strict.errors, 0);
      expectIcPoints(back, c);
    }
  }
}

TEST(AcisIntCurApproximation, ACurveSavedWithASummaryAnswersThroughItsRebuiltApproximation) {
  for (const IcCase& c : icCases()) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(icRead(file, icDocument(700, icCore(c.level, c.surface, c.pcurve))));
    if (c.level.rfind("summary", 0) == 0) {
      expectIcPoints(file, c);
      continue;
    }
    // Saved with its range alone, the curve has no approximation to answer with.
    KvGePoint3d p;
    const ACIS::TableRecord* curve = icCurve(file);
    ASSERT_NE(curve, nullptr);
    EXPECT_FALSE(ACIS::curvePointAt(*curve, c.start, p));
  }
}

TEST(AcisIntCurApproximation, AboveVersion700TheRebuiltApproximationGoesOutInFull) {
  for (const IcCase& c : icCases()) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(icRead(file, icDocument(700, icCore(c.level, c.surface, c.pcurve))));
    const std::string word = c.level.substr(0, c.level.find(' '));
    for (const int32_t target : {600, 1100, 21800}) {
      SCOPED_TRACE(target);
      std::string out;
      ASSERT_NO_THROW(file.writeToBytes(out, target | ACIS::kWordText, 1, nullptr));
      const bool full = target > 700;
      EXPECT_EQ(icLevelWord(out), full ? "full" : word) << out;
      File back;
      ASSERT_TRUE(icRead(back, out)) << out;
      if (full) expectIcPoints(back, c);
    }
    // The document keeps the level it was read with.
    std::string again;
    file.writeToBytes(again, 600 | ACIS::kWordText, 1, nullptr);
    EXPECT_EQ(icLevelWord(again), word);
  }
}

// A curve whose 2D curve lies on its second surface alone is rebuilt from that side.
TEST(AcisIntCurApproximation, TheSecondSideRebuildsWhereTheFirstHasNoCurve) {
  for (const IcCase& c : icCases()) {
    SCOPED_TRACE(c.what);
    const std::string core = c.level + " null_surface " + c.surface + " nullbs " + c.pcurve +
                             " F 0 F 1 0 0 0";
    File file;
    ASSERT_TRUE(icRead(file, icDocument(700, core)));
    std::string out;
    ASSERT_NO_THROW(file.writeToBytes(out, 400 | ACIS::kWordText, 1, nullptr));
    File back;
    ASSERT_TRUE(icRead(back, out)) << out;
    expectIcPoints(back, c);
  }
}

TEST(AcisIntCurApproximation, ACurveWithNoSurfaceToRebuildFromIsNotWrittenBelow500) {
  File file;
  ASSERT_TRUE(icRead(file, icDocument(700, icCore("none F 0 F 1 OPEN", "null_surface", "nullbs"))));
  std::string out;
  for (const bool strict : {false, true}) {
    ACIS::ABAuditInfo sink;
    sink.strict = strict;
    try {
      file.writeToBytes(out, 400 | ACIS::kWordText, 1, &sink);
      ADD_FAILURE() << "a curve without approximation went out below 500";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), strict ? 11 : 10);
    }
  }
}

TEST(AcisIntCurApproximation, ANullApproximationAtLevelFullIsToldOfOnReading) {
  struct Case {
    const char* what;
    bool sink, strict, fixErrors;
    std::string pcurve;
    bool reads;
  };
  const Case cases[] = {
      {"no sink", false, false, false, kIcAlongV, true},
      {"sink", true, false, false, kIcAlongV, true},
      {"strict sink", true, true, false, "nullbs", false},
      {"strict sink that repairs, no 2D curve", true, true, true, "nullbs", true},
      {"strict sink that repairs, a 2D curve left", true, true, true, kIcAlongV, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ACIS::ABAuditInfo sink;
    sink.strict = c.strict;
    sink.fixErrors = c.fixErrors;
    const std::string bytes = icDocument(700, icCore("full nullbs 0", kIcPlane, c.pcurve));
    bool read = false;
    try {
      read = icRead(file, bytes, c.sink ? &sink : nullptr);
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), 11);
    }
    EXPECT_EQ(read, c.reads);
    ASSERT_EQ(sink.messages.size(), c.sink ? 1u : 0u);
    if (c.sink)
      EXPECT_EQ(sink.messages[0],
                "Int_cur: Approximation curve is nullbs but approximation level is full: "
                "Object discarded");
    EXPECT_EQ(sink.errors, 0);
  }
}

TEST(AcisIntCurApproximation, TheAuditReportsAMissingApproximationAndRepairsItWhenAsked) {
  struct Case {
    const char* what;
    int32_t version;
    std::string pcurve;
    bool fixErrors;
    bool flagged;
    int32_t repaired;
  };
  const Case cases[] = {
      {"a 2D curve to rebuild from", 700, kIcAlongV, false, false, 0},
      {"a 2D curve to rebuild from, repairs asked", 700, kIcAlongV, true, false, 1},
      {"no 2D curve", 700, "nullbs", true, true, 0},
      {"below 500", 400, kIcAlongV, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    const std::string level = c.version >= 500 ? "full nullbs 0" : "nullbs 0";
    ASSERT_TRUE(icRead(file, icDocument(c.version, icCore(level, kIcPlane, c.pcurve))));
    ACIS::ABAuditInfo sink;
    sink.fixErrors = c.fixErrors;
    file.auditAndFix(sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "Int_cur: The curve has no 3d nurbs approximation");
    EXPECT_EQ(sink.errors, 1);
    EXPECT_EQ(sink.errorFlag, c.flagged);
    EXPECT_EQ(sink.repaired, c.repaired);
    if (c.repaired) {
      // Repaired, the curve has its approximation as if read with it.
      expectIcPoints(file, {"", "", "", "", 0, 1, {0.5, 0, 0}, {0.5, 1, 0}});
      ACIS::ABAuditInfo again;
      file.auditAndFix(again);
      EXPECT_EQ(again.errors, 0);
    }
  }
}

TEST(AcisIntCurApproximation, TheAuditHoldsTheApproximationAgainstTheCurveOnTheSurface) {
  struct Case {
    const char* what;
    std::string approximation;  // at x = 0.5 it lies on the 2D curve's line
    bool spareFlag;
    bool fails;
  };
  const Case cases[] = {
      {"on the curve", "full nubs 1 open 2 0 1 1 1 0.5 0 0 0.5 1 0 1e-06", true, false},
      {"off the curve", "full nubs 1 open 2 0 1 1 1 0.6 0 0 0.6 1 0 1e-06", true, true},
      {"off the curve, no fit tolerance", "full nubs 1 open 2 0 1 1 1 0.6 0 0 0.6 1 0 0", true,
       false},
      {"off the curve, not asked", "full nubs 1 open 2 0 1 1 1 0.6 0 0 0.6 1 0 1e-06", false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(icRead(file, icDocument(700, icCore(c.approximation, kIcPlane, kIcAlongV))));
    ACIS::ABAuditInfo sink;
    sink.spareFlag = c.spareFlag;
    file.auditAndFix(sink);
    EXPECT_EQ(sink.errors, c.fails ? 1 : 0);
    if (c.fails) {
      ASSERT_EQ(sink.messages.size(), 1u);
      EXPECT_EQ(sink.messages[0], "Int_cur: 3d curve failed tolerance check");
    }
    EXPECT_GE(sink.checked, 1);
  }
}

}  // namespace acisintcurapproximationtest

namespace acisintcurapproximationtest {

// A tube smooth round v: u in [0, 1] up z, v in [0, 1] once round a quadratic ring about the
// square of corners (+-1, +-1), its seam at (1, 0) where the ring runs on tangentially.
const double kTubeRing[][2] = {{1, 0}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 0}};

std::string icTube() {
  std::string points;
  for (const auto& corner : kTubeRing)
    for (const char* z : {"0", "1"})
      points += std::to_string(corner[0]) + " " + std::to_string(corner[1]) + " " + z + " ";
  return "spline forward { exactsur full nubs 1 2 open periodic none none 2 5 0 1 1 1 "
         "0 2 0.25 1 0.5 1 0.75 1 1 2 " +
         points + "0 0 0 0 0 0 0 I I I I } I I I I";
}

KvGeNurbSurface tubeSurface() {
  KvArray<KvGePoint3d> points;
  points.resize(12);
  for (int32_t j = 0; j < 6; ++j)
    for (int32_t i = 0; i < 2; ++i)
      points.writableAt(i * 6 + j) = KvGePoint3d(kTubeRing[j][0], kTubeRing[j][1], i);
  const double u[] = {0, 0, 1, 1}, v[] = {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1};
  return KvGeNurbSurface(1, 2, KvGe::kOpen, KvGe::kOpen, 2, 6, points, KvArray<double>(),
                         KvGeKnotSequence(4, u, 1e-9), KvGeKnotSequence(9, v, 1e-9));
}

TEST(AcisIntCurApproximation, AnIsoCurveAcrossThePeriodicSeamIsTheSurfacesOwnCurveThere) {
  struct Case {
    const char* what;
    double v0, v1;  // the 2D curve's extent at u = 0.5, outside [0, 1] by whole periods or not
  };
  const Case cases[] = {
      {"across the seam", 0.875, 1.125},
      {"across the seam, downwards", 1.125, 0.875},
      {"across the seam below the range", -0.125, 0.125},
      {"periods away", 2.875, 3.125},
      {"inside the range", 0.125, 0.375},
      {"inside the range, periods away", 3.125, 3.375},
  };
  const KvGeNurbSurface tube = tubeSurface();
  // The tube's point half way up at v, any number of turns round.
  const auto onTube = [&tube](double v) {
    return tube.evalPoint(KvGePoint2d(0.5, v - std::floor(v)));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pcurve =
        "nubs 1 open 2 0 1 1 1 0.5 " + std::to_string(c.v0) + " 0.5 " + std::to_string(c.v1);
    File file;
    ASSERT_TRUE(icRead(file, icDocument(700, icCore("none F 0 F 1 OPEN", icTube(), pcurve))));
    std::string out;
    try {
      file.writeToBytes(out, 400 | ACIS::kWordText, 1, nullptr);
    } catch (const ACIS::ABException& e) {
      ADD_FAILURE() << "not written below 500: code " << e.code();
      continue;
    }
    File back;
    // The surface's own curve there, of its degree, not a fit of higher degree.
    EXPECT_NE(out.find("surfintcur nubs 2 open"), std::string::npos) << out;
    ASSERT_TRUE(icRead(back, out)) << out;
    const ACIS::TableRecord* curve = icCurve(back);
    ASSERT_NE(curve, nullptr);
    for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      KvGePoint3d p;
      ASSERT_TRUE(ACIS::curvePointAt(*curve, t, p)) << t;
      const KvGePoint3d expected = onTube(c.v0 + t * (c.v1 - c.v0));
      EXPECT_LT(p.distanceTo(expected), 1e-6) << t << ": " << p.x << " " << p.y << " " << p.z
                                              << " for " << expected.x << " " << expected.y << "\n"
                                              << out;
    }
  }
}

}  // namespace acisintcurapproximationtest

namespace acisintcurapproximationtest {

// The first 2D curve's knot tolerance is lowered below its finest span before the curve is
// followed on its surface: a 2D curve at u = 0.5 whose first span is 1.5e-9 long starts at
// v = 0.5 + 6e-10, just past the surface's own knot at v = 0.5. Within the knots' default
// tolerance of 1e-9 the iso-curve would be cut at that knot instead; the surface runs 1e5 along
// y for one unit of v, so the cut would start the curve 6e-5 short.
TEST(AcisIntCurApproximation, AnIsoCurveStartsWhereIts2DCurveDoesJustPastAKnot) {
  const std::string surface =
      "spline forward { exactsur full nubs 1 1 open open none none 2 3 0 1 1 1 0 1 0.5 1 1 1 "
      "0 0 0 1 0 0 0 50000 0 1 50000 0 0 100000 0 1 100000 0 0 0 0 0 0 0 0 I I I I } I I I I";
  const std::string pcurve =
      "nubs 1 open 3 0 1 1.5e-09 1 1 1 0.5 0.50000000060000005 0.5 0.50000000120000001 0.5 1";
  for (const char* level : {"none F 0 F 1 OPEN", "summary 2 0 1 1e-06 OPEN"}) {
    SCOPED_TRACE(level);
    File file;
    ASSERT_TRUE(icRead(file, icDocument(700, icCore(level, surface, pcurve))));
    std::string out;
    ASSERT_NO_THROW(file.writeToBytes(out, 400 | ACIS::kWordText, 1, nullptr));
    File back;
    ASSERT_TRUE(icRead(back, out)) << out;
    const ACIS::TableRecord* curve = icCurve(back);
    ASSERT_NE(curve, nullptr);
    KvGePoint3d p;
    ASSERT_TRUE(ACIS::curvePointAt(*curve, 0, p));
    EXPECT_LT(p.distanceTo(KvGePoint3d(0.5, 50000.00006, 0)), 1e-6)
        << std::to_string(p.x) << " " << std::to_string(p.y) << "\n"
        << out;
    ASSERT_TRUE(ACIS::curvePointAt(*curve, 1, p));
    EXPECT_LT(p.distanceTo(KvGePoint3d(0.5, 100000, 0)), 1e-6);
  }
}

}  // namespace acisintcurapproximationtest
