// Geometry records at the edges of their formats: a straight of version 1.05 without range,
// pcurves linking an intersection curve's 2D curves by index, and definition words matched
// without regard to case (an unknown one reported and kept).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AcisEntity.h"
#include "AcisCurveGeometry.h"
#include "AcisFile.h"
#include "AcisNamedDefinition.h"
#include "AcisRecordGeometry.h"
#include "AcisSkinSubtypes.h"
#include "AcisStreams.h"
#include "AcisTestFiles.h"
#include "AcisTopologyBuilder.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"
#include "KvGeVector3d.h"

namespace acisgeometryrecordstest {

using ACIS::File;
using ACIS::TableRecord;

std::string document(int32_t version, const std::string& records) {
  // Files before 2.00 hold no product, date and tolerance lines.
  return std::to_string(version) + " 0 1 0 \r\n" +
         (version >= 200 ? "1 a 1 b 1 c \r\n1 1e-07 1e-10 \r\n" : "") + records +
         "End-of-ACIS-data \r\n";
}

TEST(AcisGeometryRecords, AStraightWithoutRangeGetsAnUnboundedOneFromVersion106) {
  // A curve holds one range, a surface two (u and v); before 1.06 neither is in the file.
  struct Case {
    const char* read;     // at 1.05
    const char* at106;    // the range's two logicals are integers there (0: infinite)
    const char* from200;  // words from 2.00
  } cases[] = {
      {"straight-curve $-1 1 2 3 0 0 1 #", "straight-curve $-1 1 2 3 0 0 1 0 0 #",
       " 1 2 3 0 0 1 I I #"},
      {"plane-surface $-1 0 0 0 0 0 1 1 0 0 0 #", "plane-surface $-1 0 0 0 0 0 1 1 0 0 0 0 0 0 0 #",
       " 0 0 0 0 0 1 1 0 0 forward_v I I I I #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    File file;
    ASSERT_TRUE(acistestfiles::read(file, document(105, std::string(c.read) + "\r\n")));
    const std::string at105 = acistestfiles::write(file, 105);
    EXPECT_NE(at105.find(c.read), std::string::npos) << at105;
    const std::string at106 = acistestfiles::write(file, 106);
    EXPECT_NE(at106.find(c.at106), std::string::npos) << at106;
    for (int32_t version : {400, 700}) {
      const std::string text = acistestfiles::write(file, version);
      EXPECT_NE(text.find(c.from200), std::string::npos) << version << "\n" << text;
    }
  }
}

TEST(AcisGeometryRecords, PCurvesTakeTheIntersectionCurvesTwoDCurveByIndex) {
  // The intersection curve's 2D curves run (0, 0) to (2, 2) and (5, 5) to (6, 6) over [0, 1].
  const std::string intcurve =
      "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 "
      "null_surface null_surface nubs 1 open 2 0 1 1 1 0 0 2 2 nubs 1 open 2 0 1 1 1 5 5 6 6 I I "
      "0 0 0 I I } I I #\r\n";
  struct Case {
    int index;
    bool some;
    double x0, y0, x1, y1;  // at 0 and 1, offsets (0.5, 0.25) included
  };
  const Case cases[] = {
      {1, true, 0.5, 0.25, 2.5, 2.25},
      {-1, true, 0.5, 0.25, 2.5, 2.25},
      // The sign reverses nothing.
      {-2, true, 5.5, 5.25, 6.5, 6.25},
      {2, true, 5.5, 5.25, 6.5, 6.25},
      {3, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string text = document(
        700, intcurve + "pcurve $-1 -1 $-1 " + std::to_string(c.index) + " $0 0.5 0.25 #\r\n");
    File file;
    ASSERT_TRUE(acistestfiles::read(file, text)) << c.index;
    // Read and written as it came, whatever it converts to.
    const std::string written = acistestfiles::write(file, 700);
    EXPECT_EQ(written.substr(written.find("intcurve")), text.substr(text.find("intcurve")))
        << c.index;
    TableRecord* pcurve = nullptr;
    for (int32_t i = 0; i < file.recordCount(); ++i)
      if (file.recordAt(i)->recordClass() == ACIS::RecordClass::PCurve)
        pcurve = dynamic_cast<TableRecord*>(file.recordAt(i));
    ASSERT_NE(pcurve, nullptr);
    const std::unique_ptr<KvGeNurbCurve2d> curve = ACIS::pcurveOf(*pcurve);
    ASSERT_EQ(curve != nullptr, c.some) << c.index;
    if (!curve) continue;
    EXPECT_NEAR(curve->evalPoint(0.0).x, c.x0, 1e-12) << c.index;
    EXPECT_NEAR(curve->evalPoint(0.0).y, c.y0, 1e-12) << c.index;
    EXPECT_NEAR(curve->evalPoint(1.0).x, c.x1, 1e-12) << c.index;
    EXPECT_NEAR(curve->evalPoint(1.0).y, c.y1, 1e-12) << c.index;
  }
  // An offset of no length under the default tolerance moves nothing.
  File file;
  ASSERT_TRUE(acistestfiles::read(
      file, document(700, intcurve + "pcurve $-1 -1 $-1 -1 $0 1e-12 -1e-12 #\r\n")));
  const auto* pcurve = dynamic_cast<const TableRecord*>(file.recordAt(file.recordCount() - 1));
  ASSERT_NE(pcurve, nullptr);
  const std::unique_ptr<KvGeNurbCurve2d> curve = ACIS::pcurveOf(*pcurve);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->evalPoint(0.0).x, 0.0);
  EXPECT_EQ(curve->evalPoint(1.0).y, 2.0);
}

TEST(AcisGeometryRecords, DefinitionWordsAreMatchedWithoutRegardToCase) {
  // A surface of revolution whose profile is a straight, its word spelled in capitals.
  const std::string records =
      "spline-surface $-1 -1 $-1 forward { rotsur STRAIGHT 0 0 0 1 0 0 I I 0 0 0 0 0 1 none F 0 "
      "F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 } I I I I #\r\n";
  File file;
  ASSERT_TRUE(acistestfiles::read(file, document(700, records)));
  // Written for another version, the profile comes out under its own word.
  const std::string text = acistestfiles::write(file, 21800);
  EXPECT_NE(text.find("straight 0 0 0 1 0 0"), std::string::npos) << text;

  // A word no table holds is reported once to a strict sink; the subtype it stands in is kept
  // as its tokens and written back as it came.
  std::string unknown = records;
  unknown.replace(unknown.find("STRAIGHT"), 8, "Strange");
  File kept;
  kept.clock = acistestfiles::fixedTime;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  const std::string bytes = document(700, unknown);
  ASSERT_TRUE(kept.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 nullptr, 1, &sink, false));
  ASSERT_EQ(sink.messages.size(), 1u);
  // The report names the word as the file spells it.
  EXPECT_EQ(sink.messages[0], "Unknown entity Strange");
  // Counted as one error; the sink is flagged only when it was asked to repair.
  EXPECT_EQ(sink.errors, 1);
  EXPECT_FALSE(sink.errorFlag);
  {
    File repaired;
    repaired.clock = acistestfiles::fixedTime;
    ACIS::ABAuditInfo fixing;
    fixing.strict = true;
    fixing.fixErrors = true;
    ASSERT_TRUE(repaired.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size(), nullptr, 1, &fixing, false));
    EXPECT_EQ(fixing.errors, 1);
    EXPECT_TRUE(fixing.errorFlag);
  }
  const std::string back = acistestfiles::write(kept, 700);
  EXPECT_NE(back.find("{ rotsur Strange 0 0 0 1 0 0 I I"), std::string::npos) << back;
  // A sink that is not strict hears nothing of it.
  File quiet;
  quiet.clock = acistestfiles::fixedTime;
  ACIS::ABAuditInfo lenient;
  ASSERT_TRUE(quiet.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  nullptr, 1, &lenient, false));
  EXPECT_TRUE(lenient.messages.empty());
  EXPECT_EQ(lenient.errors, 0);
}

// Closure and singularity words that name no entry (a later modeller's) take the first entry
// instead of leaving the subtype as tokens only its own version can hold; a number outside the
// table still leaves it so, written back as it came.
TEST(AcisGeometryRecords, UnknownClosureAndSingularityWordsTakeTheirDefaults) {
  const std::string surface =
      "spline-surface $-1 -1 $-1 forward { rotsur straight 0 0 0 1 0 0 I I 0 0 0 0 0 1 none F 0 "
      "F 1 F 0 F 6 CLOSED SPIRAL SINGULAR_LOW TWISTED 0 0 0 0 0 0 } I I I I #\r\n";
  const std::string curve =
      "intcurve-curve $-1 -1 $-1 forward { exactcur none F 0 F 3 LOOPED null_surface "
      "null_surface nullbs nullbs I I 0 0 0 I I } I I #\r\n";
  struct Case {
    const char* what;
    std::string records;
    const char* written;
  };
  const Case cases[] = {
      {"surface", surface, "CLOSED OPEN SINGULAR_LOW NON_SINGULAR 0 0 0"},
      {"curve", curve, "F 0 F 3 OPEN null_surface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(acistestfiles::read(file, document(700, c.records)));
    // The subtype is understood, not kept as its tokens: it goes to another version.
    std::string text = acistestfiles::write(file, 21800);
    for (char& ch : text)
      if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
    std::string tokens;
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] != ' ' || (!tokens.empty() && tokens.back() != ' ')) tokens += text[i];
    EXPECT_NE(tokens.find(c.written), std::string::npos) << tokens;
  }
  std::string outside = surface;
  outside.replace(outside.find("SPIRAL"), 6, "7");
  File file;
  ASSERT_TRUE(acistestfiles::read(file, document(700, outside)));
  EXPECT_NE(acistestfiles::write(file, 700).find("CLOSED 7 SINGULAR_LOW TWISTED"), std::string::npos);
  try {
    acistestfiles::write(file, 21800);
    ADD_FAILURE() << "written for another version";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 10);
  }
}

// The extra integer that curve, surface and pcurve records carry in a stream of option 0: what a
// stream of that option gave is kept; a record read without it holds 0, but a pcurve 1.
TEST(AcisGeometryRecords, TheExtraIntegerOfOptionZeroIsZeroForCurvesAndOneForPCurves) {
  const std::string pcurveBody =
      "0 forward { exp_par_cur nubs 1 open 2 0 1 1 1 0 0 1 1 0 plane 0 0 0 0 0 1 1 0 0 forward_v "
      "I I I I } 0 0";
  struct Case {
    const char* what;
    uint8_t readOption;
    std::string straightExtra, pcurveExtra;  // tokens read after the pattern fields / the body
    const char* straightWritten;
    const char* pcurveWritten;
  } cases[] = {
      {"read without the integers", 1, "", "", "straight-curve $-1 -1 $-1 0 1 2 3",
       " 0 0 1 #"},
      {"read with them", 0, "7 ", " 5", "straight-curve $-1 -1 $-1 7 1 2 3", " 0 0 5 #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = document(
        700, "straight-curve $-1 -1 $-1 " + c.straightExtra + "1 2 3 0 0 1 I I #\r\n" +
                 "plane-surface $-1 -1 $-1 " + c.straightExtra +
                 "0 0 0 0 0 1 1 0 0 forward_v I I I I #\r\n" + "pcurve $-1 -1 $-1 " + pcurveBody +
                 c.pcurveExtra + " #\r\n");
    File file;
    file.clock = acistestfiles::fixedTime;
    ASSERT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                   nullptr, c.readOption, nullptr, false))
        << text;
    for (const int32_t encoding : {0, ACIS::kWordBinary}) {
      SCOPED_TRACE(encoding ? "binary" : "text");
      std::string written;
      file.writeToBytes(written, encoding | 21800, 0, nullptr);
      File back;
      ASSERT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(written.data()),
                                     written.size(), nullptr, 0, nullptr, false));
      std::string again;
      back.writeToBytes(again, 21800, 0, nullptr);
      EXPECT_NE(again.find(c.straightWritten), std::string::npos) << again;
      // A surface record holds the same integer as a curve record.
      std::string plane = c.straightWritten;
      plane.replace(0, std::string("straight-curve").size(), "plane-surface");
      plane.replace(plane.size() - 5, 5, "0 0 0");
      EXPECT_NE(again.find(plane), std::string::npos) << plane << "\n" << again;
      const size_t pcurve = again.find("pcurve $-1");
      ASSERT_NE(pcurve, std::string::npos) << again;
      EXPECT_NE(again.find(c.pcurveWritten, pcurve), std::string::npos) << again;
    }
  }
}

// Cones before 4.00 hold no u scale: their u runs in units of the base ellipse's major radius,
// which is what they hold and write from 4.00 on, and what their surface is scaled by.
TEST(AcisGeometryRecords, AConeWithoutItsScaleTakesTheMajorRadius) {
  struct Case {
    const char* what;
    const char* major;
    const char* scaled;  // the same cone read from 7.00 with its scale
  } cases[] = {
      {"a cylinder", "2 0 0", "cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 0.5 I I 0 1 2 reversed"},
      {"a tilted major axis", "0 3 4",
       "cone-surface $-1 -1 $-1 0 0 0 0 0 1 0 3 4 0.5 I I 0 1 5 reversed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string old = "cone-surface $-1 0 0 0 0 0 1 " + std::string(c.major) +
                            " 0.5 I I 0 1 reversed I I I I #\r\n";
    File file;
    ASSERT_TRUE(acistestfiles::read(file, document(300, old)));
    for (const int32_t encoding : {0, ACIS::kWordBinary}) {
      File back;
      ASSERT_TRUE(acistestfiles::read(back, acistestfiles::write(file, encoding | 700)));
      const std::string text = acistestfiles::write(back, 700);
      EXPECT_NE(text.find(std::string(c.scaled) + " I I I I #"), std::string::npos) << text;
    }
    // Back at 3.00 the cone is what it was.
    const std::string at300 = acistestfiles::write(file, 300);
    EXPECT_NE(at300.find(old.substr(0, old.size() - 2)), std::string::npos) << at300;
    File scaled;
    ASSERT_TRUE(acistestfiles::read(scaled, document(700, std::string(c.scaled) + " I I I I #\r\n")));
    const auto surfaceOf = [](const File& f) {
      for (int32_t i = 0; i < f.recordCount(); ++i)
        if (const auto* r = dynamic_cast<const TableRecord*>(f.recordAt(i)))
          if (r->recordClass() == ACIS::RecordClass::Surface) return ACIS::surfaceOfRecord(*r);
      return std::unique_ptr<KvGeSurface>();
    };
    const std::unique_ptr<KvGeSurface> fromOld = surfaceOf(file), fromScaled = surfaceOf(scaled);
    ASSERT_NE(fromOld, nullptr);
    ASSERT_NE(fromScaled, nullptr);
    for (const KvGePoint2d uv : {KvGePoint2d(0.5, 1), KvGePoint2d(-2, 0.25)})
      EXPECT_TRUE(fromOld->evalPoint(uv).isEqualTo(fromScaled->evalPoint(uv)))
          << uv.x << " " << uv.y;
  }
}

// The axes of ellipses, cones, spheres and tori are written of unit length; the major axis of
// an ellipse keeps its length, which is the radius, and a zero vector stays as it is.
TEST(AcisGeometryRecords, AxesAreWrittenOfUnitLength) {
  struct Case {
    const char* what;
    const char* read;
    const char* written;
  } cases[] = {
      {"an ellipse", "ellipse-curve $-1 -1 $-1 1 2 3 0 0 4 2 0 0 0.5 I I #",
       "ellipse-curve $-1 -1 $-1 1 2 3 0 0 1 2 0 0 0.5 I I #"},
      {"a cone", "cone-surface $-1 -1 $-1 0 0 0 0 3 4 2 0 0 1 I I 0 1 2 forward I I I I #",
       "cone-surface $-1 -1 $-1 0 0 0 0 0.59999999999999998 0.80000000000000004 2 0 0 1 I I 0 1 2 "
       "forward I I I I #"},
      {"a sphere", "sphere-surface $-1 -1 $-1 0 0 0 2 3 0 0 0 0 0.5 forward_v I I I I #",
       "sphere-surface $-1 -1 $-1 0 0 0 2 1 0 0 0 0 1 forward_v I I I I #"},
      {"a torus", "torus-surface $-1 -1 $-1 0 0 0 0 0 2 5 1 0 7 0 forward_v I I I I #",
       "torus-surface $-1 -1 $-1 0 0 0 0 0 1 5 1 0 1 0 forward_v I I I I #"},
      {"a zero normal", "ellipse-curve $-1 -1 $-1 1 2 3 0 0 0 2 0 0 0.5 I I #",
       "ellipse-curve $-1 -1 $-1 1 2 3 0 0 0 2 0 0 0.5 I I #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(acistestfiles::read(file, document(700, std::string(c.read) + "\r\n")));
    for (const int32_t encoding : {0, ACIS::kWordBinary}) {
      File back;
      ASSERT_TRUE(acistestfiles::read(back, acistestfiles::write(file, encoding | 21800)));
      const std::string text = acistestfiles::write(back, 700);
      EXPECT_NE(text.find(c.written), std::string::npos) << text;
    }
  }
}

// A plane before 1.03 holds root and normal only: it runs along x, "forward_v". Where a file
// gives a u direction of no length, the plane takes one across its normal; the normal itself is
// kept as read, of any length.
TEST(AcisGeometryRecords, APlaneTakesItsUDirectionWhereTheFileGivesNone) {
  struct Case {
    const char* what;
    int32_t version;
    const char* read;
    double normal[3];
    bool acrossNormal;    // the u direction is any one across the normal
    const char* written;  // at 7.00, when the u direction is (1, 0, 0)
  } cases[] = {
      {"before 1.03", 102, "$-1 0 0 1 0 0 2 #", {0, 0, 2}, false,
       "$-1 -1 $-1 0 0 1 0 0 2 1 0 0 forward_v I I I I "},
      {"a zero u direction", 700, "$-1 -1 $-1 0 0 1 0 0 2 0 0 0 reverse_v I I I I #", {0, 0, 2},
       true, nullptr},
      {"a tilted normal", 700, "$-1 -1 $-1 0 0 1 0 3 4 1e-12 0 0 forward_v I I I I #", {0, 3, 4},
       true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File document;
    TableRecord plane(&document, *ACIS::findSchema("plane-surface"));
    const std::string in = c.read;
    ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                                   c.version);
    plane.readFields(reader);
    const double* n = plane.field(2).numbers;
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(n[k], c.normal[k]) << k;
    const double* u = plane.field(3).numbers;
    const KvGeVector3d along(u[0], u[1], u[2]);
    if (c.acrossNormal) {
      const KvGeVector3d normal(c.normal[0], c.normal[1], c.normal[2]);
      EXPECT_LT(along.cross(normal.anyPerpendicular()).length(), 1e-9)
          << along.x << " " << along.y << " " << along.z;
      EXPECT_GT(along.length(), 0.5);
    } else {
      EXPECT_TRUE(along.equalsComponentwise(KvGeVector3d(1, 0, 0), 0.0));
      std::string out;
      ACIS::AUXStreamOutTextKV writer(out, 700, 1e-7);
      plane.writeFields(writer);
      EXPECT_EQ(out, c.written);
    }
  }
}

// Before 1.03 a cone holds no reversal (it runs "forward"), a sphere no origin and pole
// directions and a torus no origin direction, and neither a v direction: what they lack takes
// its default and is written only from 1.03. A sphere's negative radius is kept.
TEST(AcisGeometryRecords, AnalyticSurfacesBefore103KeepTheirShorterForms) {
  struct Case {
    const char* name;
    int32_t from;
    const char* read;
    int32_t to;
    const char* written;
  } cases[] = {
      {"cone-surface", 102, "$-1 0 0 0 0 0 1 2 0 0 1 0 1 #", 102, "$-1 0 0 0 0 0 1 2 0 0 1 0 1 "},
      {"cone-surface", 102, "$-1 0 0 0 0 0 1 2 0 0 1 0 1 #", 700,
       "$-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I "},
      {"cone-surface", 700, "$-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 3 reversed I I I I #", 102,
       "$-1 0 0 0 0 0 1 2 0 0 1 0 1 "},
      {"sphere-surface", 102, "$-1 1 2 3 -2 #", 102, "$-1 1 2 3 -2 "},
      {"sphere-surface", 102, "$-1 1 2 3 -2 #", 700,
       "$-1 -1 $-1 1 2 3 -2 1 0 0 0 0 1 forward_v I I I I "},
      {"sphere-surface", 700, "$-1 -1 $-1 1 2 3 -2 0 1 0 1 0 0 reverse_v I I I I #", 102,
       "$-1 1 2 3 -2 "},
      {"torus-surface", 102, "$-1 0 0 0 0 0 1 5 1 #", 102, "$-1 0 0 0 0 0 1 5 1 "},
      {"torus-surface", 700, "$-1 -1 $-1 0 0 0 0 0 1 5 1 0 1 0 reverse_v I I I I #", 102,
       "$-1 0 0 0 0 0 1 5 1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.from) + " to " +
                 std::to_string(c.to));
    File document;
    TableRecord record(&document, *ACIS::findSchema(c.name));
    const std::string in = c.read;
    ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(in.data()), in.size(), c.from);
    record.readFields(reader);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, c.to, 1e-7);
    record.writeFields(writer);
    EXPECT_EQ(out, c.written);
  }
  // A torus of 1.02, or one whose file gives an origin direction of no length, takes a unit
  // direction across its axis.
  for (const auto& [version, fields] :
       {std::pair<int32_t, std::string>{102, "$-1 0 0 0 0 3 4 5 1 #"},
        std::pair<int32_t, std::string>{700,
                                        "$-1 -1 $-1 0 0 0 0 3 4 5 1 0 0 0 forward_v I I I I #"}}) {
    SCOPED_TRACE(version);
    File document;
    TableRecord torus(&document, *ACIS::findSchema("torus-surface"));
    ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(fields.data()), fields.size(),
                                   version);
    torus.readFields(reader);
    const double* o = torus.field(5).numbers;
    const KvGeVector3d origin(o[0], o[1], o[2]);
    EXPECT_NEAR(origin.length(), 1.0, 1e-12);
    EXPECT_NEAR(origin.dotProduct(KvGeVector3d(0, 3, 4)), 0.0, 1e-12);
  }
}

// The null and degenerate definitions that stand where a curve, surface or 2D curve is absent:
// the null ones hold no field at all, not even a range; a degenerate curve its point and, from
// 1.06, its range. None of them is a library curve or surface.
TEST(AcisGeometryRecords, NullAndDegenerateDefinitionsHoldOnlyTheirPoint) {
  struct Case {
    bool surface;
    int32_t version;
    const char* read;
    const char* written;
  } cases[] = {
      {false, 700, "null_curve #", "null_curve "},
      {true, 700, "null_surface #", "null_surface "},
      {false, 700, "degenerate_curve 1 2 3 F 0 F 1 #", "degenerate_curve 1 2 3 F 0 F 1 "},
      {false, 105, "degenerate_curve 1 2 3 #", "degenerate_curve 1 2 3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    File file;
    ACIS::NamedDefinition definition(c.surface);
    const std::string in = c.read;
    ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                                   c.version);
    definition.read(&file, reader);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, c.version, 1e-7);
    definition.write(writer);
    EXPECT_EQ(out, c.written);
    if (c.surface)
      EXPECT_EQ(ACIS::surfaceOfDefinition(&file, definition), nullptr);
    else
      EXPECT_EQ(ACIS::geCurveOf(definition), nullptr);
  }
  File file;
  const std::string in = "NULL_PCURVE #";
  ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(in.data()), in.size(), 700);
  const std::unique_ptr<ACIS::NamedDefinition> pcurve = ACIS::readPCurveDefByName(&file, reader);
  ASSERT_NE(pcurve, nullptr);
  std::string out;
  ACIS::AUXStreamOutTextKV writer(out, 700, 1e-7);
  pcurve->write(writer);
  EXPECT_EQ(out, "null_pcurve ");
}

// The v direction of planes, spheres and tori takes the plain direction words as well and is
// always written with its own; a cone's reversal takes only its own two words.
TEST(AcisGeometryRecords, VDirectionWordsAcceptThePlainDirectionWords) {
  struct Case {
    const char* name;
    const char* fields;
    const char* written;  // null: the word is refused with code 2
  } cases[] = {
      {"sphere-surface", "$-1 -1 $-1 0 0 0 2 1 0 0 0 0 1 reverse I I I I",
       "$-1 -1 $-1 0 0 0 2 1 0 0 0 0 1 reverse_v I I I I "},
      {"torus-surface", "$-1 -1 $-1 0 0 0 0 0 1 5 1 1 0 0 forward I I I I",
       "$-1 -1 $-1 0 0 0 0 0 1 5 1 1 0 0 forward_v I I I I "},
      {"plane-surface", "$-1 -1 $-1 0 0 0 0 0 1 1 0 0 REVERSE I I I I",
       "$-1 -1 $-1 0 0 0 0 0 1 1 0 0 reverse_v I I I I "},
      {"sphere-surface", "$-1 -1 $-1 0 0 0 2 1 0 0 0 0 1 1 I I I I",
       "$-1 -1 $-1 0 0 0 2 1 0 0 0 0 1 reverse_v I I I I "},
      {"torus-surface", "$-1 -1 $-1 0 0 0 0 0 1 5 1 1 0 0 reversed I I I I", nullptr},
      {"cone-surface", "$-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 reverse I I I I", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.fields);
    File document;
    TableRecord record(&document, *ACIS::findSchema(c.name));
    const std::string in = std::string(c.fields) + " #";
    ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(in.data()), in.size(), 700);
    if (!c.written) {
      try {
        record.readFields(reader);
        ADD_FAILURE() << "read";
      } catch (const ACIS::ABException& e) {
        EXPECT_EQ(e.code(), 2);
      }
      continue;
    }
    record.readFields(reader);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, 700, 1e-7);
    record.writeFields(writer);
    EXPECT_EQ(out, c.written);
  }
}

// Before 1.03 a spline surface holds an integer in place of its reversal word, and before 1.05 a
// pcurve linking an intersection curve holds no offsets; a pcurve of its own definition cannot be
// written there at all (code 6).
TEST(AcisGeometryRecords, OldSplineSurfacesAndPCurvesKeepTheirShorterForms) {
  // A ruled square of version 1.02: no fit tolerance, no ranges.
  const std::string exactsur =
      "{ exactsur nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 }";
  struct Case {
    const char* name;
    int32_t from;
    std::string fields;
    int32_t to;
    std::string written;  // the whole text, or its start when it ends in a blank
  } cases[] = {
      // The integer is dropped and the surface runs forward.
      {"spline-surface", 102, "$-1 7 " + exactsur, 700,
       "$-1 -1 $-1 forward { exactsur full nubs 1 1 "},
      {"pcurve", 700, "$-1 -1 $-1 -2 $0 0.5 0.25", 104, "$-1 -2 $0"},
      {"pcurve", 104, "$-1 -2 $0", 700, "$-1 -1 $-1 -2 $0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.from) + " to " +
                 std::to_string(c.to));
    File document;
    TableRecord record(&document, *ACIS::findSchema(c.name));
    const std::string in = c.fields + " #";
    ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(in.data()), in.size(), c.from);
    record.readFields(reader);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, c.to, 1e-7);
    record.writeFields(writer);
    if (c.written.back() == ' ')
      EXPECT_EQ(out.substr(0, c.written.size()), c.written) << out;
    else
      EXPECT_EQ(out, c.written + " ");
  }

  File document;
  TableRecord own(&document, *ACIS::findSchema("pcurve"));
  const std::string in =
      "$-1 -1 $-1 0 forward { exp_par_cur nubs 1 open 2 0 1 1 1 0 0 1 1 0 plane 0 0 0 0 0 1 1 0 "
      "0 forward_v I I I I } 0 0 #";
  ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(in.data()), in.size(), 700);
  own.readFields(reader);
  int code = 0;
  std::string out;
  try {
    ACIS::AUXStreamOutTextKV writer(out, 104, 1e-7);
    own.writeFields(writer);
  } catch (const ACIS::ABException& e) {
    code = e.code();
  }
  EXPECT_EQ(code, 6);
  // Refused after its reversal, an integer below 1.06.
  EXPECT_EQ(out, "$-1 0 0 ");
}

// Files before 1.03 hold no intersection curves: one is refused right after its reversal word,
// read or written.
TEST(AcisGeometryRecords, AnIntersectionCurveBefore103IsRefusedAfterItsReversal) {
  const std::string exactcur =
      "forward { exactcur full nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 null_surface null_surface "
      "nullbs nullbs I I 0 0 0 I I } I I #";
  File document;
  {
    TableRecord record(&document, *ACIS::findSchema("intcurve-curve"));
    const std::string in = "$-1 forward { exactcur nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 } #";
    ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(in.data()), in.size(), 102);
    int code = 0;
    try {
      record.readFields(reader);
    } catch (const ACIS::ABException& e) {
      code = e.code();
    }
    EXPECT_EQ(code, 6);
  }
  TableRecord record(&document, *ACIS::findSchema("intcurve-curve"));
  const std::string in = "$-1 -1 $-1 " + exactcur;
  ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(in.data()), in.size(), 700);
  record.readFields(reader);
  std::string out;
  int code = 0;
  try {
    ACIS::AUXStreamOutTextKV writer(out, 102, 1e-7);
    record.writeFields(writer);
  } catch (const ACIS::ABException& e) {
    code = e.code();
  }
  EXPECT_EQ(code, 6);
  // Below 1.06 the reversal is written as its integer.
  EXPECT_EQ(out, "$-1 0 ");
}

// A pcurve's link is followed only once resolved (code 6 before), and must name a curve (code 13).
TEST(AcisGeometryRecords, APCurveLinkMustBeResolvedAndNameACurve) {
  File file;
  TableRecord* linked = ACIS::makeRecord(file, "pcurve");
  linked->field(0).integer = 1;
  linked->field(0).ref.set(ACIS::makeRecord(file, "plane-surface"));
  File document;
  TableRecord unresolved(&document, *ACIS::findSchema("pcurve"));
  const std::string in = "$-1 -1 $-1 1 $0 0 0 #";
  ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(in.data()), in.size(), 700);
  unresolved.readFields(reader);
  // A curve that is not an intersection curve has no 2D curves to give: nothing, no failure.
  TableRecord* onStraight = ACIS::makeRecord(file, "pcurve");
  onStraight->field(0).integer = 1;
  onStraight->field(0).ref.set(ACIS::makeRecord(file, "straight-curve"));
  const struct {
    const char* what;
    const TableRecord* pcurve;
    int code;
  } cases[] = {{"linked to a surface", linked, 13},
               {"not yet resolved", &unresolved, 6},
               {"linked to a straight", onStraight, 0}};
  for (const auto& c : cases) {
    int code = 0;
    try {
      EXPECT_EQ(ACIS::pcurveOf(*c.pcurve), nullptr) << c.what;
    } catch (const ACIS::ABException& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code) << c.what;
  }
}

}  // namespace acisgeometryrecordstest
