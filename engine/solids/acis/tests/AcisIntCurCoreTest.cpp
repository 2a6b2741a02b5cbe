// What a builder sets an intersection curve's core through and asks it: a new approximation to
// fill, one given in full, the two surfaces, the parameter of a point and the closure of the
// approximation; and the core's fields with its second range once more, which are the fields of
// an exact curve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcisBspline.h"
#include "AcisCurve.h"
#include "AcisFile.h"
#include "AcisNamedDefinition.h"
#include "AcisRecordGeometry.h"
#include "AcisStreams.h"
#include "AcisSubtypeCores.h"
#include "AcisTestFiles.h"
#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePoint3d.h"

namespace acisintcurcoretest {

using ACIS::ABException;
using ACIS::BS3_Curve;
using ACIS::File;
using ACIS::IntCurCore;
using ACIS::TableRecord;

const std::string kHeaderOnly =
    "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\nEnd-of-ACIS-data \r\n";

// A curve of degree 1 through the points, on the knots start, start + 1, ...
BS3_Curve polyline(const std::vector<KvGePoint3d>& points, double start = 0) {
  BS3_Curve c;
  c.name = "nubs";
  c.degree = 1;
  c.knots.push_back(start);
  for (size_t i = 0; i < points.size(); ++i)
    c.knots.push_back(start + double(i));
  c.knots.push_back(start + double(points.size() - 1));
  for (const KvGePoint3d& p : points)
    c.points.insert(c.points.end(), {p.x, p.y, p.z});
  return c;
}

// A document holding one exact intersection curve made here (not read: the writer writes its
// object, not tokens), along the x axis from 0 to 1.
TableRecord* exactCurve(File& file) {
  EXPECT_TRUE(acistestfiles::read(file, kHeaderOnly));
  KvArray<KvGePoint3d> points;
  points.append(KvGePoint3d(0, 0, 0));
  points.append(KvGePoint3d(1, 0, 0));
  const double knots[] = {0, 0, 1, 1};
  const KvGeNurbCurve3d line(1, KvGeKnotSequence(4, knots, 1e-9), points, false);
  return ACIS::Curve::createExact(file, line, 0.0);
}

// The core of the curve record's subtype; null for none.
IntCurCore* coreOf(const TableRecord& curve) {
  for (size_t i = 0; i < curve.schema().fields.size(); ++i) {
    const ACIS::FieldValue& held = curve.field(i);
    if (held.extra && held.extra->subtype) return held.extra->subtype->intCurCore();
  }
  return nullptr;
}

const TableRecord* firstCurve(const File& file) {
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(ACIS::RecordClass::Curve))
      return dynamic_cast<const TableRecord*>(file.recordAt(i));
  return nullptr;
}

// The document written as SAT and as SAB and read back, each.
std::vector<std::string> writtenBothWays(File& file, int32_t version) {
  std::vector<std::string> out;
  for (const int32_t encoding : {ACIS::kWordText, ACIS::kWordBinary}) {
    out.push_back(acistestfiles::write(file, version | encoding));
    EXPECT_FALSE(out.back().empty());
  }
  return out;
}

void expectPointAt(const TableRecord& curve, double t, const KvGePoint3d& expected) {
  KvGePoint3d p;
  ASSERT_TRUE(ACIS::curvePointAt(curve, t, p)) << t;
  EXPECT_LT(p.distanceTo(expected), 1e-9) << t << ": " << p.x << " " << p.y << " " << p.z;
}

// A document read with one intersection curve at level "none": only its range [0, 1] and closure,
// the 2D curve given (or none) on no surfaces.
std::string noneDocument(const std::string& pcurve1 = "nullbs") {
  return "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "intcurve-curve $-1 -1 $-1 forward { surfintcur none F 0 F 1 OPEN null_surface "
         "null_surface " +
         pcurve1 + " nullbs F 0 F 1 0 0 0 } I I #\r\nEnd-of-ACIS-data \r\n";
}

// A surface definition of the document from its text.
ACIS::NamedDefinition surfaceDefinition(File& file, const std::string& text) {
  ACIS::NamedDefinition definition(true);
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 700);
  definition.read(&file, in);
  return definition;
}

template <class Call>
void expectCode(int32_t code, Call call) {
  try {
    call();
    ADD_FAILURE() << "no exception, code " << code << " expected";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), code);
  }
}

TEST(AcisIntCurCore, ANewApproximationIsHandedOutEmptyAndWrittenAsTheCallerFilledIt) {
  File file;
  TableRecord* curve = exactCurve(file);
  ASSERT_NE(curve, nullptr);
  IntCurCore* core = coreOf(*curve);
  ASSERT_NE(core, nullptr);
  expectCode(6, [&] { core->newApproxCurve(nullptr); });
  // Without a place to hand it to, the curve keeps the one it holds.
  expectPointAt(*curve, 1, {1, 0, 0});
  BS3_Curve* made = nullptr;
  core->newApproxCurve(&made);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isNull());
  KvGePoint3d p;
  EXPECT_FALSE(ACIS::curvePointAt(*curve, 0, p));
  *made = polyline({{0, 0, 0}, {0, 2, 0}, {0, 2, 3}}, 1);
  for (const std::string& bytes : writtenBothWays(file, 700)) {
    File back;
    ASSERT_TRUE(acistestfiles::read(back, bytes));
    const TableRecord* read = firstCurve(back);
    ASSERT_NE(read, nullptr);
    expectPointAt(*read, 1, {0, 0, 0});
    expectPointAt(*read, 2, {0, 2, 0});
    expectPointAt(*read, 3, {0, 2, 3});
  }
}

TEST(AcisIntCurCore, AnApproximationSetIsHeldInFull) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, noneDocument()));
  const TableRecord* curve = firstCurve(file);
  ASSERT_NE(curve, nullptr);
  IntCurCore* core = coreOf(*curve);
  ASSERT_NE(core, nullptr);
  expectCode(6, [&] { core->setApproxCurve(nullptr); });
  EXPECT_EQ(core->level, ACIS::Enum::kLevelNone);
  const BS3_Curve given = polyline({{1, 1, 1}, {2, 1, 1}}, 0);
  core->setApproxCurve(&given);
  for (const std::string& bytes : writtenBothWays(file, 21800)) {
    File back;
    ASSERT_TRUE(acistestfiles::read(back, bytes));
    const TableRecord* read = firstCurve(back);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(coreOf(*read)->level, ACIS::Enum::kLevelFull);
    expectPointAt(*read, 0, {1, 1, 1});
    expectPointAt(*read, 0.5, {1.5, 1, 1});
  }
}

TEST(AcisIntCurCore, SurfacesSetAreWrittenAndTheApproximationIsRebuiltOnThem) {
  File file;
  // At u = 0.5 along v over [0, 1].
  ASSERT_TRUE(acistestfiles::read(file, noneDocument("nubs 1 open 2 0 1 1 1 0.5 0 0.5 1")));
  const TableRecord* curve = firstCurve(file);
  ASSERT_NE(curve, nullptr);
  IntCurCore* core = coreOf(*curve);
  ASSERT_NE(core, nullptr);
  // With no surface to lay the 2D curve on, nothing can be written below 500.
  std::string out;
  expectCode(10, [&] { file.writeToBytes(out, 400 | ACIS::kWordText, 1, nullptr); });
  core->setSurface1(surfaceDefinition(file, "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I"));
  core->setSurface2(surfaceDefinition(file, "plane 0 0 1 0 0 1 1 0 0 forward_v I I I I"));
  for (const std::string& bytes : writtenBothWays(file, 400)) {
    File back;
    ASSERT_TRUE(acistestfiles::read(back, bytes));
    const TableRecord* read = firstCurve(back);
    ASSERT_NE(read, nullptr);
    expectPointAt(*read, 0, {0.5, 0, 0});
    expectPointAt(*read, 1, {0.5, 1, 0});
    const IntCurCore* readCore = coreOf(*read);
    ASSERT_NE(readCore, nullptr);
    for (const ACIS::NamedDefinition* s : {&readCore->surface1, &readCore->surface2})
      EXPECT_EQ(s->word(), "plane");
    ASSERT_NE(readCore->surface2.fields(), nullptr);
    // The second plane's root is at z = 1.
    EXPECT_EQ(readCore->surface2.fields()->field(0).numbers[2], 1);
  }
}

TEST(AcisIntCurCore, TheParameterOfAPointIsTakenOnTheUsableApproximation) {
  File file;
  TableRecord* curve = exactCurve(file);
  IntCurCore* core = coreOf(*curve);
  ASSERT_NE(core, nullptr);
  const BS3_Curve corner = polyline({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, 2);
  core->setApproxCurve(&corner);
  struct Case {
    KvGePoint3d point;
    double param;
  };
  const Case cases[] = {
      {{0, 0, 0}, 2}, {{1, 0, 0}, 2.5}, {{2, 1, 0}, 3.5}, {{2, 2, 0}, 4}, {{1, -0.1, 0}, 2.5}};
  for (const Case& c : cases)
    EXPECT_NEAR(core->paramOf(c.point, &file), c.param, 1e-8) << c.point.x << " " << c.point.y;

  // Saved with its summary, the curve answers on the approximation rebuilt on its surface.
  File summary;
  ASSERT_TRUE(acistestfiles::read(
      summary,
      "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
      "intcurve-curve $-1 -1 $-1 forward { surfintcur summary 2 2 3 1e-06 OPEN plane 0 0 "
      "0 0 0 1 1 0 0 forward_v I I I I null_surface nubs 1 open 2 0 1 1 1 0.5 0 0.5 1 "
      "nullbs F 0 F 1 0 0 0 } I I #\r\nEnd-of-ACIS-data \r\n"));
  const IntCurCore* rebuilt = coreOf(*firstCurve(summary));
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_NEAR(rebuilt->paramOf({0.5, 0.25, 0}, &summary), 2.25, 1e-8);

  File none;
  ASSERT_TRUE(acistestfiles::read(none, noneDocument()));
  expectCode(6, [&] { coreOf(*firstCurve(none))->paramOf({0, 0, 0}, &none); });
}

TEST(AcisIntCurCore, TheApproximationIsClosedWhenItsEndsMeetWithin1e6) {
  struct Case {
    const char* what;
    double gap;  // how far the last point stops short of the first
    bool closed;
  };
  const Case cases[] = {
      {"meets", 0, true},
      {"a gap within the tolerance", 5e-7, true},
      {"a gap beyond it", 5e-6, false},
      {"open", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    IntCurCore* core = coreOf(*exactCurve(file));
    ASSERT_NE(core, nullptr);
    const BS3_Curve loop = polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, c.gap, 0}});
    core->setApproxCurve(&loop);
    EXPECT_EQ(core->isClosedApprox(&file), c.closed);
  }
  File none;
  ASSERT_TRUE(acistestfiles::read(none, noneDocument()));
  expectCode(6, [&] { coreOf(*firstCurve(none))->isClosedApprox(&none); });
}

TEST(AcisIntCurCore, TheFieldsWithTheSecondRangeOnceMoreAreThoseOfAnExactCurve) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kHeaderOnly));
  IntCurCore core;
  const BS3_Curve line = polyline({{0, 0, 0}, {1, 0, 0}});
  core.setApproxCurve(&line);
  core.auxRange = ACIS::boundedInterval(0.25, 0.75);
  for (const int32_t version : {150, 300, 700, 21200}) {
    SCOPED_TRACE(version);
    std::string with, without;
    ACIS::AUXStreamOutTextKV outWith(with, version, 1e-10), outWithout(without, version, 1e-10);
    core.writeFieldsWithAuxRange(outWith, &file);
    core.write(outWithout, &file);
    ASSERT_EQ(with.substr(0, without.size()), without);
    const std::string more = with.substr(without.size());
    if (version < 201) {
      EXPECT_EQ(more, "");
      continue;
    }
    EXPECT_NE(more.find("0.25"), std::string::npos) << more;
    EXPECT_NE(more.find("0.75"), std::string::npos) << more;
    // An exact curve reads them as its own fields and writes them back the same.
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> exact = ACIS::createSubtype(&file, "exactcur");
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(with.data()), with.size(), version);
    exact->readFields(in);
    std::string again;
    ACIS::AUXStreamOutTextKV outAgain(again, version, 1e-10);
    exact->writeFields(outAgain);
    EXPECT_EQ(again, with);
  }
}

}  // namespace acisintcurcoretest
