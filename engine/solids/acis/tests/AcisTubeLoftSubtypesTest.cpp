#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AcisBspline.h"
#include "AcisFile.h"
#include "AcisNetSkinCurves.h"
#include "AcisNurbsMakers.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"
#include "AcisSubtypeCores.h"
#include "AcisSubtypeRoundTrip.h"
#include "AcisTestFiles.h"
#include "KvError.h"
#include "KvGePoint3d.h"

namespace acistubelofttest {

using acissubtyperoundtrip::convertSubtype;
using acissubtyperoundtrip::document;
using acissubtyperoundtrip::surfaceRecord;

// The base of a procedural surface from 5.0 without its approximation, and one with the
// approximation of the unit square at 7.0 and at 4.0 (no level word there).
const std::string kTubeLoftBaseNone =
    "none F 0 F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0";
const std::string kTubeLoftSquare =
    "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 0 0 0";
const std::string kTubeLoftFull = "full " + kTubeLoftSquare;
// The exact form of the square: its base, and the knot ranges.
const std::string kTubeLoftExactTail = " F 0 F 1 F 0 F 1";

std::string straight(const std::string& root, const std::string& range = "F 0 F 1") {
  return "straight " + root + " 1 0 0 " + range;
}

struct TubeLoftCase {
  const char* what;
  int32_t from;
  std::string subtype;  // at version from
  int32_t to;
  std::string written;  // the subtype at version to
};

TEST(AcisTubeLoftSubtypes, FieldsAndNamesFollowTheVersion) {
  // A section of 21500: its integer, curve, support surface and curve, logical, a grid of
  // kind 213 (m 1, n 0: four values), the flag and its vector; then the section curve's own
  // curve, no B-splines, its integer.
  const std::string section21500 =
      "7 " + straight("0 0 0", "I I") + " null_surface nullbs F 213 1 0 0.5 0.75 0 1 1 0 0 1";
  const std::string sectionCurve21500 = "1 " + section21500 + " null_curve 0 5";
  // At 21200 the kind is 212 and a flag of 1 carries the support surface and curve.
  const std::string sectionCurve21200 =
      "1 " + straight("0 0 0", "I I") + " 212 1 0 0.5 0.75 0 1 1 null_surface nullbs null_curve 0";
  const std::string loftTail = "I I F 0 F 1 F T F T 3";
  const TubeLoftCase cases[] = {
      {"tube at 7.0 gets its subtype version", 700,
       "tubesur " + kTubeLoftFull + " 2.5 " + straight("0 0 0"), 21500,
       "{ tubesur 20900 " + kTubeLoftFull + " 2.5 " + straight("0 0 0") + " }"},
      {"tube down to 4.0", 700, "tubesur " + kTubeLoftFull + " 2.5 " + straight("0 0 0"), 400,
       "{ tubesur " + kTubeLoftSquare + " 2.5 " + straight("0 0 0") + " }"},
      // From 21500 a net's sections carry their integer, support and logical, and the flag is
      // a logical; at 21200 the support follows a flag of 1.
      {"net down from 21500", 21500,
       "net_spl_sur 20900 1 0 " + sectionCurve21500 + " 1 0 " + sectionCurve21500 +
           " 1 2 -1 -1 1 0 0 0 @8 null_law @8 null_law @8 null_law @8 null_law " +
           kTubeLoftBaseNone + " T",
       21200,
       "{ net_spl_sur 20900 1 0 " + sectionCurve21200 + " 1 0 " + sectionCurve21200 +
           " 1 2 -1 -1 1 0 0 0 @8 null_law @8 null_law @8 null_law @8 null_law " +
           kTubeLoftBaseNone + " }"},
      {"tube under its long name", 21200,
       "tube_spl_sur 20900 " + kTubeLoftBaseNone + " 2.5 " + straight("0 0 0"), 21200,
       "{ tubesur 20900 " + kTubeLoftBaseNone + " 2.5 " + straight("0 0 0") + " }"},
      // Below 5.0 a pipe holds the angle range as its u range and the discontinuities only.
      {"pipe down to 4.0", 21500,
       "pipe_spl_sur 20900 -2 " + straight("0 0 0") + " " + straight("0 1 0") + " F 0 F 3 " +
           kTubeLoftBaseNone + " T",
       400,
       "{ pipesur -2 " + straight("0 0 0") + " " + straight("0 1 0") + " F 0 F 3 0 0 0 0 0 0 }"},
      {"pipe up from 4.0", 400,
       "pipesur -2 " + straight("0 0 0") + " " + straight("0 1 0") + " F 0 F 3 0 0 0 0 0 0", 21500,
       "{ pipe_spl_sur 20900 -2 " + straight("0 0 0") + " " + straight("0 1 0") +
           " F 0 F 3 none F 0 F 3 F 0 F 1 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 F }"},
      {"loft section kind 213 at 21200 is 212", 21500,
       "loft_spl_sur 21201 1 0.25 " + sectionCurve21500 + " 0 " + loftTail + " " +
           kTubeLoftBaseNone + " F",
       21200,
       "{ loft_spl_sur 21201 1 0.25 " + sectionCurve21200 + " 0 " + loftTail + " " +
           kTubeLoftBaseNone + " }"},
      {"loft below 21200 is the exact surface", 21500,
       "loft_spl_sur 21201 1 0.25 " + sectionCurve21500 + " 0 " + loftTail + " " + kTubeLoftFull +
           " F",
       700, "{ exactsur " + kTubeLoftFull + kTubeLoftExactTail + " }"},
      // From 21600 the loft carries a second integer.
      {"loft at 21600", 21500,
       "loft_spl_sur 21201 0 0 " + loftTail + " " + kTubeLoftBaseNone + " T", 21600,
       "{ loft_spl_sur 21201 0 0 " + loftTail + " 0 " + kTubeLoftBaseNone + " T }"},
      // A bounded extra range carries the extra curve a second time.
      {"closed loft at 21500", 21500,
       "cl_loft_spl_sur 21201 " + kTubeLoftBaseNone + " T " + sectionCurve21500 + " 0 F F 4 T " +
           sectionCurve21500 +
           " 1.5 F 1 nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 F 0 F 1 "
           "nubs 1 open 2 0 1 1 1 0 0 0 2 0 0",
       22300,
       "{ cl_loft_spl_sur 21201 " + kTubeLoftBaseNone + " T " + sectionCurve21500 + " 0 F F 4 T " +
           sectionCurve21500 +
           " 1.5 F 1 nubs 1 open 2 0 1 1 1 0 0 0 2 0 0 F 0 F 1 "
           "nubs 1 open 2 0 1 1 1 0 0 0 2 0 0 }"},
      {"closed loft below 21500 is the exact surface", 21500,
       "cl_loft_spl_sur 21201 " + kTubeLoftFull + " F " + sectionCurve21500 +
           " 0 F F 0 F F 0 0 0 1 I I",
       21200, "{ exactsur 21201 " + kTubeLoftFull + kTubeLoftExactTail + " UNEXTENDED }"},
  };
  for (const TubeLoftCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convertSubtype(c.from, surfaceRecord(c.subtype, c.from), c.to), c.written);
  }
}

TEST(AcisTubeLoftSubtypes, SectionsFollowTheirKindAndFlag) {
  const std::string loftTail = " 0 I I I I F F F F 0 " + kTubeLoftBaseNone;
  const std::string ellipse = "ellipse 0 0 0 0 0 1 1 0 0 1 ";
  const TubeLoftCase cases[] = {
      // A flag 2 of 21200 carries a vector; from 21500 the flag is 0 or 1.
      {"flag 2 at 21200 up to 21500", 21200,
       "loft_spl_sur 21201 1 0 1 " + straight("0 0 0") + " 211 1 2 3 4 5 6 2 0 0 1 null_curve 0" +
           loftTail,
       21500,
       "{ loft_spl_sur 21201 1 0 1 1 " + straight("0 0 0") +
           " null_surface nullbs F 211 1 2 3 4 5 6 1 0 0 1 null_curve 0 -1" + loftTail + " F }"},
      // Six values naming the curve's unbounded range (-1, then its stored lower end) bound it
      // to the last two.
      {"six values bound the curve", 21200,
       "loft_spl_sur 21201 1 0 1 " + straight("0 0 0", "I I") + " 211 0 0 -1 0 2 5 0 null_curve 0" +
           loftTail,
       21200,
       "{ loft_spl_sur 21201 1 0 1 " + straight("0 0 0", "F 2 F 5") +
           " 211 0 0 -1 0 2 5 0 null_curve 0" + loftTail + " }"},
      // Below 21200 a periodic curve of a grid section is written over the range the grid
      // names (values 2 and 3), and keeps its own.
      {"a periodic grid curve at 7.0", 21200,
       "net_spl_sur 20900 1 0 1 " + ellipse + "I I 212 1 0 0 0 1.5 4.5 0 null_curve 0 0 " +
           "-1 -1 1 @8 null_law @8 null_law @8 null_law @8 null_law " + kTubeLoftFull,
       700,
       "{ netsur 1 0 " + ellipse +
           "F 1.5 F 4.5 0 @8 null_law @8 null_law @8 null_law "
           "@8 null_law " +
           kTubeLoftFull + " }"},
  };
  for (const TubeLoftCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convertSubtype(c.from, surfaceRecord(c.subtype, c.from), c.to), c.written);
  }
  // The grid's curve keeps its unbounded range for newer writes.
  ACIS::File file;
  ASSERT_TRUE(acistestfiles::read(file, document(21200, surfaceRecord(cases[2].subtype, 21200))));
  acistestfiles::write(file, 700);
  const std::string later = acissubtyperoundtrip::recordTokens(acistestfiles::write(file, 21500));
  EXPECT_NE(later.find(ellipse + "I I null_surface nullbs F 212 1 0 0 0 1.5 4.5"),
            std::string::npos)
      << later;
  // Without the two values of its range such a curve has no form below 21200.
  ACIS::File empty;
  ASSERT_TRUE(acistestfiles::read(
      empty, document(21200, surfaceRecord("net_spl_sur 20900 1 0 1 " + ellipse +
                                               "I I 212 0 3 0 null_curve 0 0 -1 -1 1 @8 null_law "
                                               "@8 null_law @8 null_law @8 null_law " +
                                               kTubeLoftFull,
                                           21200))));
  ASSERT_TRUE(empty.subtypesUnderstood());
  try {
    acistestfiles::write(empty, 700);
    FAIL() << "written";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 10);
  }
}

// Two u curves and three v curves, the node pairs numbered so that their order shows; from
// 21200 each curve holds a list of sections of six values and a curve of its own, and the net
// its ranges, integer and node vectors (their defaults here).
std::string netOf2By3(int32_t version) {
  const auto curveFields = [version](const std::string& root) {
    if (version < 21200) return straight(root) + " ";
    return "1 " + straight(root) + " 211 0 0 0 0 0 0 0 null_curve 0 ";
  };
  std::string text = version >= 21200 ? "net_spl_sur 20900 2 " : "netsur 2 ";
  for (int i = 0; i < 2; ++i)
    text += std::to_string(i) + " " + curveFields("0 " + std::to_string(i) + " 0");
  text += "3 ";
  for (int j = 0; j < 3; ++j) {
    text += std::to_string(j) + " " + curveFields(std::to_string(j) + " 0 0");
    if (version >= 20800 && version < 21200) text += "null_surface ";
  }
  // File order: for each v curve j, each u curve i, the second double then the first.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 2; ++i)
      text += std::to_string(10 * i + j) + ".5 " + std::to_string(10 * i + j) + " ";
  if (version >= 21200) {
    text += "-1 -1 -1 -1 1 ";
    for (int k = 0; k < 6; ++k)
      text += "0 0 0 ";
  }
  if (version >= 700) text += "@8 null_law @8 null_law @8 null_law @8 null_law ";
  return text + (version >= 500 ? kTubeLoftFull : kTubeLoftSquare);
}

TEST(AcisTubeLoftSubtypes, NetOfTwoByThreeCurves) {
  // 7.0 has no ranges, integer or node vectors: 21200 writes their defaults.
  EXPECT_EQ(convertSubtype(700, surfaceRecord(netOf2By3(700)), 21200),
            "{ " + netOf2By3(21200) + " }");

  // Each v curve's pairs on a line of their own.
  ACIS::File file;
  ASSERT_TRUE(acistestfiles::read(file, document(21200, surfaceRecord(netOf2By3(21200)))));
  std::istringstream lines(acistestfiles::write(file, 700));
  std::vector<std::string> pairLines;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string all, word;
    while (words >> word)
      all += (all.empty() ? "" : " ") + word;
    pairLines.push_back(all);
  }
  for (const char* expected : {"0.5 0 10.5 10", "1.5 1 11.5 11", "2.5 2 12.5 12"})
    EXPECT_NE(std::find(pairLines.begin(), pairLines.end(), expected), pairLines.end()) << expected;

  // The v curves' surface lives from 20800 below 21200 only; 4.0 has no laws.
  EXPECT_EQ(convertSubtype(20800, surfaceRecord(netOf2By3(20800)), 700),
            "{ " + netOf2By3(700) + " }");
  EXPECT_EQ(convertSubtype(700, surfaceRecord(netOf2By3(700)), 400), "{ " + netOf2By3(400) + " }");
}

// Reads a subtype's fields straight from text at a version, as its record would.
void readTubeLoftFields(const std::string& name, const std::string& fields, int32_t version) {
  ACIS::File file;
  std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(&file, name);
  ASSERT_TRUE(subtype);
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(fields.data()), fields.size(),
                             version);
  subtype->readFields(in);
}

// nu u curves and nv v curves of no geometry and nothing after them: each count alone fits the
// bytes, their product of node pairs does not.
std::string netCurves(int nu, int nv) {
  std::string text = std::to_string(nu) + " ";
  for (int i = 0; i < nu; ++i)
    text += "0 null_curve ";
  text += std::to_string(nv) + " ";
  for (int j = 0; j < nv; ++j)
    text += "0 null_curve ";
  return text + "1 2";
}

TEST(AcisTubeLoftSubtypes, CountsFromTheFileAreCheckedBeforeTheySizeAnything) {
  const std::string section = straight("0 0 0") + " ";
  struct Case {
    const char* what;
    const char* name;
    std::string fields;
    int32_t version;
    int code;
  } cases[] = {
      {"u curves beyond the bytes", "netsur", "2000000000 0 " + section, 700, 2},
      {"negative v curves", "netsur", "1 0 " + section + "-3 ", 700, 2},
      {"nodes nu by nv beyond the bytes", "netsur", netCurves(20, 20), 700, 2},
      {"grid m by n overflowing 32 bits", "loft_spl_sur", "1 0 1 " + section + "212 65536 65536 0",
       21200, 2},
      {"negative grid", "loft_spl_sur", "1 0 1 " + section + "212 -1 4 0", 21200, 2},
      {"grid values beyond the bytes", "loft_spl_sur", "1 0 1 " + section + "213 1000 1000 0",
       21200, 2},
      {"section count beyond the bytes", "loft_spl_sur", "1 0 99999999 ", 21200, 2},
      {"B-spline count beyond the bytes", "loft_spl_sur",
       "1 0 1 " + section + "211 0 0 0 0 0 0 0 null_curve 77777777", 21200, 2},
      {"closed-loft selector 2", "cl_loft_spl_sur",
       kTubeLoftBaseNone + " F 1 7 " + section +
           "null_surface nullbs F 211 0 0 0 0 0 0 0 null_curve 0 1 0 F F 0 F F 2",
       21500, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      readTubeLoftFields(c.name, c.fields, c.version);
      FAIL() << "read";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), c.code);
    } catch (const KvError& e) {
      ADD_FAILURE() << "KvError " << e.resultCode();
    }
  }
}

TEST(AcisTubeLoftSubtypes, AnExactFormNeedsTheApproximation) {
  ACIS::File file;
  ASSERT_TRUE(acistestfiles::read(
      file, document(21500, surfaceRecord("loft_spl_sur 21201 0 0 I I F 0 F 1 F T F T 3 " +
                                          kTubeLoftBaseNone + " F"))));
  ASSERT_TRUE(file.subtypesUnderstood());
  try {
    acistestfiles::write(file, 700);
    FAIL() << "a loft without approximation written at 7.0";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 6);
  }
}

// The point of a rational B-spline surface of the file's layout (v index outer), from the
// Cox-de Boor recursion: the oracle the pipe's NURBS is held to.
double pipeBasis(const std::vector<double>& knots, int i, int degree, double t) {
  if (degree == 0) {
    const bool last = t == knots.back() && knots[size_t(i + 1)] == knots.back() &&
                      knots[size_t(i)] < knots[size_t(i + 1)];
    return (knots[size_t(i)] <= t && t < knots[size_t(i + 1)]) || last ? 1.0 : 0.0;
  }
  double value = 0.0;
  const double a = knots[size_t(i + degree)] - knots[size_t(i)];
  const double b = knots[size_t(i + degree + 1)] - knots[size_t(i + 1)];
  if (a > 0) value += (t - knots[size_t(i)]) / a * pipeBasis(knots, i, degree - 1, t);
  if (b > 0)
    value += (knots[size_t(i + degree + 1)] - t) / b * pipeBasis(knots, i + 1, degree - 1, t);
  return value;
}

std::array<double, 3> pipePoint(const ACIS::BS3_Surface& s, double u, double v) {
  const int numU = int(s.uKnots.size()) - s.uDegree - 1;
  const int numV = int(s.vKnots.size()) - s.vDegree - 1;
  const size_t stride = s.name == "nurbs" ? 4 : 3;
  double sum[4] = {0, 0, 0, 0};
  for (int j = 0; j < numV; ++j)
    for (int i = 0; i < numU; ++i) {
      const double* p = &s.points[size_t(j * numU + i) * stride];
      const double w = stride == 4 ? p[3] : 1.0;
      const double n =
          pipeBasis(s.uKnots, i, s.uDegree, u) * pipeBasis(s.vKnots, j, s.vDegree, v) * w;
      for (int k = 0; k < 3; ++k)
        sum[k] += n * p[k];
      sum[3] += n;
    }
  return {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]};
}

// A pipe read from its fields at 21500, without an approximation of its own.
std::unique_ptr<ACIS::SUBTYPE_OBJECT> pipeOf(ACIS::File& file, const std::string& fields) {
  std::unique_ptr<ACIS::SUBTYPE_OBJECT> pipe = ACIS::createSubtype(&file, "pipe_spl_sur");
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(fields.data()), fields.size(), 21500);
  pipe->readFields(in);
  return pipe;
}

TEST(AcisTubeLoftSubtypes, PipeNurbsIsTheTubeAroundItsSpine) {
  const double kPi = 3.141592653589793;
  struct Case {
    const char* what;
    std::string fields;
    // The distance the oracle measures, 0 on the pipe.
    double (*offPipe)(const std::array<double, 3>&);
    double ySignAtQuarter;  // the side the circles turn to first; 0 not checked
    // Angle 0 lies towards the reference curve: the points there at the spine's ends.
    std::array<double, 3> atStart, atEnd;
  } cases[] = {
      {"straight spine: a cylinder of radius 2",
       "2 straight 0 0 0 0 0 1 F 0 F 5 straight 1 0 0 0 0 1 F 0 F 5 I I " + kTubeLoftBaseNone,
       [](const std::array<double, 3>& p) { return std::hypot(p[0], p[1]) - 2.0; },
       -1.0,
       {2, 0, 0},
       {2, 0, 5}},
      {"negative radius: the same size turned the other way",
       "-2 straight 0 0 0 0 0 1 F 0 F 5 straight 1 0 0 0 0 1 F 0 F 5 I I " + kTubeLoftBaseNone,
       [](const std::array<double, 3>& p) { return std::hypot(p[0], p[1]) - 2.0; },
       1.0,
       {2, 0, 0},
       {2, 0, 5}},
      {"half-circle spine: a torus of radii 5 and 1",
       "1 ellipse 0 0 0 0 0 1 5 0 0 1 F 0 F 3.1415926535897931 ellipse 0 0 0 0 0 1 6 0 0 1 F 0 F "
       "3.1415926535897931 I I " +
           kTubeLoftBaseNone,
       [](const std::array<double, 3>& p) {
         return std::hypot(std::hypot(p[0], p[1]) - 5.0, p[2]) - 1.0;
       },
       0.0,
       {6, 0, 0},
       {-6, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ACIS::File file;
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> pipe = pipeOf(file, c.fields);
    const ACIS::BS3_Surface* nurbs = pipe->surfaceApproximation();
    ASSERT_NE(nurbs, nullptr);
    ASSERT_FALSE(nurbs->uKnots.empty());
    const double u0 = nurbs->uKnots.front(), u1 = nurbs->uKnots.back();
    const double v0 = nurbs->vKnots.front(), v1 = nurbs->vKnots.back();
    EXPECT_NEAR(u1 - u0, 2 * kPi, 1e-9);
    for (int i = 0; i <= 16; ++i)
      for (int j = 0; j <= 12; ++j) {
        const auto p = pipePoint(*nurbs, u0 + (u1 - u0) * i / 16, v0 + (v1 - v0) * j / 12);
        EXPECT_NEAR(c.offPipe(p), 0.0, 1e-9) << i << " " << j;
      }
    const auto first = pipePoint(*nurbs, (u0 + u1) / 2, v0);
    const auto last = pipePoint(*nurbs, (u0 + u1) / 2, v1);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(first[k], c.atStart[k], 1e-9);
      EXPECT_NEAR(last[k], c.atEnd[k], 1e-9);
    }
    if (c.ySignAtQuarter != 0.0) {
      // The circle starts at angle -pi, on the far side of the reference curve.
      const auto start = pipePoint(*nurbs, u0, v0);
      EXPECT_NEAR(start[0], -2.0, 1e-9);
      EXPECT_GT(pipePoint(*nurbs, u0 + (u1 - u0) / 4, v0)[1] * c.ySignAtQuarter, 1.0);
    }
  }
  // Without a bounded spine, with a reference on the spine, or with sizes the kit refuses there
  // is no NURBS form, and no exception.
  for (const std::string fields :
       {"2 straight 0 0 0 0 0 1 I I straight 1 0 0 0 0 1 I I I I ",
        "2 straight 0 0 0 0 0 1 F 0 F 5 straight 0 0 0 0 0 1 F 0 F 5 I I ",
        "1e300 straight 0 0 0 0 0 1 F 0 F 5 straight 1 0 0 0 0 1 F 0 F 5 I I ",
        "2 straight 0 0 0 0 0 1e300 F 0 F 5 straight 1 0 0 0 0 1 F 0 F 5 I I ",
        "2 straight 0 0 0 0 0 1 F 0 F 1e300 straight 1 0 0 0 0 1 F 0 F 5 I I "}) {
    SCOPED_TRACE(fields);
    ACIS::File file;
    EXPECT_EQ(pipeOf(file, fields + kTubeLoftBaseNone)->surfaceApproximation(), nullptr);
  }
}

// A rational curve of the test's own: degree, expanded knots, points (x, y, z, w).
struct PipeOracleCurve {
  int degree;
  std::vector<double> knots;
  std::vector<std::array<double, 4>> points;
};

double pipeBasisDerivative(const std::vector<double>& knots, int i, int degree, double t) {
  double value = 0.0;
  const double a = knots[size_t(i + degree)] - knots[size_t(i)];
  const double b = knots[size_t(i + degree + 1)] - knots[size_t(i + 1)];
  if (a > 0) value += degree / a * pipeBasis(knots, i, degree - 1, t);
  if (b > 0) value -= degree / b * pipeBasis(knots, i + 1, degree - 1, t);
  return value;
}

// The point and the first derivative by the quotient rule.
void pipeOracleEval(const PipeOracleCurve& c, double t, std::array<double, 3>& point,
                    std::array<double, 3>& derivative) {
  double a[4] = {0, 0, 0, 0}, d[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < c.points.size(); ++i) {
    const double n = pipeBasis(c.knots, int(i), c.degree, t);
    const double dn = pipeBasisDerivative(c.knots, int(i), c.degree, t);
    const auto& p = c.points[i];
    for (int k = 0; k < 3; ++k) {
      a[k] += n * p[3] * p[k];
      d[k] += dn * p[3] * p[k];
    }
    a[3] += n * p[3];
    d[3] += dn * p[3];
  }
  for (int k = 0; k < 3; ++k) {
    point[size_t(k)] = a[k] / a[3];
    derivative[size_t(k)] = (d[k] - point[size_t(k)] * d[3]) / a[3];
  }
}

TEST(AcisTubeLoftSubtypes, PipeNurbsEqualsTheExactPipeOnAGrid) {
  const double kPi = 3.141592653589793;
  const double kHalfRoot = 0.70710678118654757;
  const PipeOracleCurve obliqueSpine{1, {0, 0, 4, 4}, {{1, 2, 3, 1}, {3.4, 2, 6.2, 1}}};
  const PipeOracleCurve obliqueReference{1, {0, 0, 4, 4}, {{1, 3, 3, 1}, {3.4, 3, 6.2, 1}}};
  // Half circles of radii 5 and 6 about the z axis as two quarter segments each.
  const auto halfCircle = [&](double r) {
    return PipeOracleCurve{2,
                           {0, 0, 0, kPi / 2, kPi / 2, kPi, kPi, kPi},
                           {{r, 0, 0, 1},
                            {r, r, 0, kHalfRoot},
                            {0, r, 0, 1},
                            {-r, r, 0, kHalfRoot},
                            {-r, 0, 0, 1}}};
  };
  const auto halfCircleText = [](const std::string& r) {
    return "intcurve forward { exact_int_cur 21500 full nurbs 2 open 3 0 2 1.5707963267948966 2 "
           "3.1415926535897931 2 " +
           r + " 0 0 1 " + r + " " + r + " 0 0.70710678118654757 0 " + r + " 0 1 -" + r + " " +
           r + " 0 0.70710678118654757 -" + r +
           " 0 0 1 0 null_surface null_surface nullbs nullbs I I 0 0 0 0 I I UNEXTENDED "
           "UNEXTENDED } I I";
  };
  const std::string obliqueText =
      "straight 1 2 3 0.6 0 0.8 F 0 F 4 straight 1 3 3 0.6 0 0.8 F 0 F 4 ";
  struct Case {
    const char* what;
    std::string fields;
    double radius;
    double start, end;  // the angle span the circles cover
    PipeOracleCurve spine, reference;
  } cases[] = {
      {"oblique straight spine, full circles", "1.5 " + obliqueText + "I I", 1.5, -kPi, kPi,
       obliqueSpine, obliqueReference},
      {"negative radius over part of the circle", "-1.5 " + obliqueText + "F -1 F 2", -1.5, -1.0,
       2.0, obliqueSpine, obliqueReference},
      {"half-circle spine in two segments", "1 " + halfCircleText("5") + " " +
           halfCircleText("6") + " I I", 1.0, -kPi, kPi, halfCircle(5), halfCircle(6)},
      {"half-circle spine, negative radius, a quarter of the circle",
       "-0.75 " + halfCircleText("5") + " " + halfCircleText("6") + " F 0 F 1.5707963267948966",
       -0.75, 0.0, kPi / 2, halfCircle(5), halfCircle(6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ACIS::File file;
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> pipe =
        pipeOf(file, c.fields + " " + kTubeLoftBaseNone);
    const ACIS::BS3_Surface* nurbs = pipe->surfaceApproximation();
    ASSERT_NE(nurbs, nullptr);
    ASSERT_FALSE(nurbs->uKnots.empty());
    ASSERT_FALSE(nurbs->vKnots.empty());
    EXPECT_NEAR(nurbs->uKnots.front(), c.start, 1e-12);
    EXPECT_NEAR(nurbs->uKnots.back(), c.end, 1e-12);
    const double v0 = c.spine.knots.front(), v1 = c.spine.knots.back();
    EXPECT_NEAR(nurbs->vKnots.front(), v0, 1e-12);
    EXPECT_NEAR(nurbs->vKnots.back(), v1, 1e-12);
    for (int i = 0; i <= 16; ++i) {
      const double u = c.start + (c.end - c.start) * i / 16;
      // The quadratic arc segment holding u: its ends sit at their angles, inside it the angle
      // follows tan((angle - middle) / 2) = (2s - 1) tan(step / 4), s the fraction of the segment.
      size_t k = 1;
      while (k + 1 < nurbs->uKnots.size() && nurbs->uKnots[k] <= u)
        ++k;
      double a = nurbs->uKnots[k - 1], b = nurbs->uKnots[k];
      while (k > 1 && b - a <= 0.0)
        a = nurbs->uKnots[--k - 1];
      ASSERT_GT(b - a, 0.0);
      const double step = b - a;
      const double angle =
          (a + b) / 2 + 2 * std::atan((2 * (u - a) / step - 1) * std::tan(step / 4));
      for (int j = 0; j <= 12; ++j) {
        const double v = v0 + (v1 - v0) * j / 12;
        std::array<double, 3> centre, tangent, q, unused;
        pipeOracleEval(c.spine, v, centre, tangent);
        pipeOracleEval(c.reference, v, q, unused);
        const double tl = std::sqrt(tangent[0] * tangent[0] + tangent[1] * tangent[1] +
                                    tangent[2] * tangent[2]);
        std::array<double, 3> t, x, y;
        for (int m = 0; m < 3; ++m)
          t[size_t(m)] = tangent[size_t(m)] / tl * (c.radius < 0 ? -1 : 1);
        double along = 0;
        for (int m = 0; m < 3; ++m)
          along += (q[size_t(m)] - centre[size_t(m)]) * t[size_t(m)];
        for (int m = 0; m < 3; ++m)
          x[size_t(m)] = q[size_t(m)] - centre[size_t(m)] - along * t[size_t(m)];
        const double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        for (double& e : x)
          e /= xl;
        y = {t[1] * x[2] - t[2] * x[1], t[2] * x[0] - t[0] * x[2], t[0] * x[1] - t[1] * x[0]};
        const auto p = pipePoint(*nurbs, u, v);
        for (int m = 0; m < 3; ++m) {
          const double exact =
              centre[size_t(m)] + std::fabs(c.radius) * (std::cos(angle) * x[size_t(m)] +
                                                         std::sin(angle) * y[size_t(m)]);
          EXPECT_NEAR(p[size_t(m)], exact, 1e-9) << "u " << u << " v " << v << " axis " << m;
        }
      }
    }
  }
}

// Only members swept along a spine have cross sections: the others refuse with code 5 and a
// sweep through them gives nothing.
TEST(AcisTubeLoftSubtypes, CrossSectionsBelongToSweptMembersOnly) {
  ACIS::File file;
  std::unique_ptr<ACIS::SUBTYPE_OBJECT> tube = ACIS::createSubtype(&file, "tubesur");
  auto* member = dynamic_cast<ACIS::SplSurSubtype*>(tube.get());
  ASSERT_NE(member, nullptr);
  const ACIS::ABc_NURBSCurve line(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 1), nullptr);
  try {
    (void)member->crossSectionCurve(line, 0.5);
    FAIL() << "a tube answered a cross section";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 5);
  }
  // The pipe answers its circle: centred on the spine, of the radius, across the tangent.
  const std::unique_ptr<ACIS::SUBTYPE_OBJECT> pipe =
      pipeOf(file, "2 straight 0 0 0 0 0 1 F 0 F 1 straight 1 0 0 0 0 1 F 0 F 1 I I " +
                       kTubeLoftBaseNone);
  auto* swept = dynamic_cast<ACIS::SplSurSubtype*>(pipe.get());
  ASSERT_NE(swept, nullptr);
  const std::unique_ptr<ACIS::ABc_NURBSCurve> circle = swept->crossSectionCurve(line, 0.25);
  ASSERT_NE(circle, nullptr);
  for (int i = 0; i <= 8; ++i) {
    KvGePoint3d p;
    const double u = circle->startParam() + (circle->endParam() - circle->startParam()) * i / 8;
    ASSERT_TRUE(circle->evalPoint(u, p));
    EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 1e-12);
    EXPECT_NEAR(p.z, 0.25, 1e-12);
  }
  // A spine of one point has no tangent, so no circle and no sweep.
  const ACIS::ABc_NURBSCurve point(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0), nullptr);
  EXPECT_EQ(swept->crossSectionCurve(point, 0.5), nullptr);
  EXPECT_EQ(swept->sweepCrossSections(point), nullptr);
}

}  // namespace acistubelofttest

namespace acistubelofttest {

TEST(AcisTubeLoftSubtypes, FlagsLogicalsAndDefaultsByVersion) {
  const std::string loftTail = " 0 I I I I F F F F 0 " + kTubeLoftBaseNone;
  const std::string plane = "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I";
  // A section curve of 21500 whose section has no vector.
  const std::string sc = "1 7 " + straight("0 0 0") + " null_surface nullbs F 211 0 0 0 0 0 0 0 " +
                         "null_curve 0 5";
  const std::string bspline = "nubs 1 open 2 0 1 1 1 0 0 0 1 0 0";
  const TubeLoftCase cases[] = {
      {"a flag 3 at 21200 carries the support", 21200,
       "loft_spl_sur 21201 1 0 1 " + straight("0 0 0") + " 211 1 2 3 4 5 6 3 " + plane +
           " nullbs null_curve 0" + loftTail,
       21200,
       "{ loft_spl_sur 21201 1 0 1 " + straight("0 0 0") + " 211 1 2 3 4 5 6 3 " + plane +
           " nullbs null_curve 0" + loftTail + " }"},
      {"six values without -1 leave the range", 21200,
       "loft_spl_sur 21201 1 0 1 " + straight("0 0 0", "I I") + " 211 0 0 -2 0 2 5 0 null_curve 0" +
           loftTail,
       21200,
       "{ loft_spl_sur 21201 1 0 1 " + straight("0 0 0", "I I") +
           " 211 0 0 -2 0 2 5 0 null_curve 0" + loftTail + " }"},
      {"six values not naming the lower end leave the range", 21200,
       "loft_spl_sur 21201 1 0 1 " + straight("0 0 0", "I I") + " 211 0 0 -1 1 2 5 0 null_curve 0" +
           loftTail,
       21200,
       "{ loft_spl_sur 21201 1 0 1 " + straight("0 0 0", "I I") +
           " 211 0 0 -1 1 2 5 0 null_curve 0" + loftTail + " }"},
      {"a section curve's B-spline curves, and its integer from 21500", 21200,
       "loft_spl_sur 21201 1 0 1 " + straight("0 0 0") + " 211 0 0 0 0 0 0 0 null_curve 1 " +
           bspline + loftTail,
       21500,
       "{ loft_spl_sur 21201 1 0 1 1 " + straight("0 0 0") +
           " null_surface nullbs F 211 0 0 0 0 0 0 0 null_curve 1 " + bspline + " -1" + loftTail +
           " F }"},
      {"a pipe keeps its logical", 21500,
       "pipe_spl_sur 20900 -2 " + straight("0 0 0") + " " + straight("0 1 0") + " F 0 F 3 " +
           kTubeLoftBaseNone + " T",
       21600,
       "{ pipe_spl_sur 20900 -2 " + straight("0 0 0") + " " + straight("0 1 0") + " F 0 F 3 " +
           kTubeLoftBaseNone + " T }"},
      {"a closed loft's start curve by A and end curve by D", 21500,
       "cl_loft_spl_sur 21201 " + kTubeLoftBaseNone + " F " + sc + " 0 T T 4 F " + sc + " 1.5 F " +
           sc + " 2.5 0 0 0 1 I I",
       22300,
       "{ cl_loft_spl_sur 21201 " + kTubeLoftBaseNone + " F " + sc + " 0 T T 4 F " + sc +
           " 1.5 F " + sc + " 2.5 0 0 0 1 I I }"},
      {"a closed loft's end curve by E", 21500,
       "cl_loft_spl_sur 21201 " + kTubeLoftBaseNone + " F " + sc + " 0 F F 4 F T " + sc +
           " 2.5 1 " + bspline + " I I",
       22300,
       "{ cl_loft_spl_sur 21201 " + kTubeLoftBaseNone + " F " + sc + " 0 F F 4 F T " + sc +
           " 2.5 1 " + bspline + " I I }"},
      {"a closed loft's bounded extra range brings its curve whatever the selector", 21500,
       "cl_loft_spl_sur 21201 " + kTubeLoftBaseNone + " F " + sc + " 0 F F 4 F F 0 0 0 1 F 0 F 1 " +
           bspline,
       22300,
       "{ cl_loft_spl_sur 21201 " + kTubeLoftBaseNone + " F " + sc + " 0 F F 4 F F 0 0 0 1 F 0 F 1 " +
           bspline + " }"},
      {"a loft of a file without subtype versions", 20800,
       "loft_spl_sur 0 0 I I I I F F F F 0 " + kTubeLoftFull, 21500,
       "{ loft_spl_sur 21201 0 0 I I I I F F F F 0 " + kTubeLoftFull + " F }"},
  };
  for (const TubeLoftCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convertSubtype(c.from, surfaceRecord(c.subtype, c.from), c.to), c.written);
  }
}

// From 21500 the section flag is read as a logical: a binary file's integer 3 is true, kept as
// 1, and the vector follows.
TEST(AcisTubeLoftSubtypes, ASectionFlagFromABinaryIntegerIsOneOrZero) {
  ACIS::NetSkinSection section;
  section.sectionInteger = 7;
  section.sectionFlag = 1;
  section.sectionVector[2] = 1.0;
  std::string binary;
  ACIS::AUXStreamOutBinaryKV out(binary, 21500, 1e-10);
  section.writeFields(out);
  const std::string one("\x04\x01\x00\x00\x00", 5);
  const size_t flag = binary.rfind(one);
  ASSERT_NE(flag, std::string::npos);
  binary[flag + 1] = 3;
  ACIS::File file;
  ACIS::AUXStreamInBinaryKV in(reinterpret_cast<const uint8_t*>(binary.data()), binary.size());
  in.setVersion(21500);
  ACIS::NetSkinSection back;
  back.readFields(&file, in);
  EXPECT_EQ(back.sectionInteger, 7);
  EXPECT_EQ(back.sectionFlag, 1);
  EXPECT_EQ(back.sectionVector[2], 1.0);
}

}  // namespace acistubelofttest
namespace acistubelofttest {

// Below 5.0 an open spine range leaves the pipe's v range to the spine's own parameters.
TEST(AcisTubeLoftSubtypes, AnOldPipeTakesItsVRangeFromTheSpine) {
  const std::string spine =
      "intcurve forward { exact_int_cur 21500 full nubs 1 open 2 0 1 2 1 0 0 0 0 0 4 0 "
      "null_surface null_surface nullbs nullbs I I 0 0 0 0 I I UNEXTENDED UNEXTENDED } I I";
  ACIS::File file;
  ASSERT_TRUE(acistestfiles::read(
      file, document(21500, surfaceRecord("pipe_spl_sur 20900 -2 " + spine + " " +
                                              straight("0 1 0") + " F 0 F 3 " + kTubeLoftBaseNone +
                                              " F",
                                          21500))));
  ASSERT_TRUE(file.subtypesUnderstood());
  const std::string at400 = acistestfiles::write(file, 400);
  ACIS::File old;
  ASSERT_TRUE(acistestfiles::read(old, at400));
  ASSERT_TRUE(old.subtypesUnderstood());
  const std::string tokens =
      acissubtyperoundtrip::subtypeTokens(acissubtyperoundtrip::recordTokens(
          acistestfiles::write(old, 21500)));
  EXPECT_NE(tokens.find("F 0 F 3 none F 0 F 3 F 0 F 2 OPEN OPEN"), std::string::npos) << tokens;
  // A circle as the spine runs once round.
  ACIS::File circle;
  ASSERT_TRUE(acistestfiles::read(
      circle, document(400, surfaceRecord("pipesur -2 ellipse 0 0 0 0 0 1 1 0 0 1 I I " +
                                              straight("0 1 0") + " F 0 F 3 0 0 0 0 0 0",
                                          400))));
  ASSERT_TRUE(circle.subtypesUnderstood());
  const std::string round = acissubtyperoundtrip::subtypeTokens(
      acissubtyperoundtrip::recordTokens(acistestfiles::write(circle, 21500)));
  EXPECT_NE(round.find("F 0 F 3 none F 0 F 3 F 0 F 6.2831853071795862 OPEN OPEN"),
            std::string::npos)
      << round;
}

}  // namespace acistubelofttest
