// Geometry that holds geometry in replay documents: composites, offsets, swept and ruled
// surfaces, curves on surfaces and edge curves read back (sampled against the original and
// rewritten key by key), reversed normals applied once, edge curves linked to objects written
// elsewhere, regions sharing curves, and unsigned texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeExternalSurface.h"
#include "KvGeJsonSerializer.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeOffsetCurve2d.h"
#include "KvGeOffsetCurve3d.h"
#include "KvGeOffsetSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRuled.h"
#include "KvGeSphere.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"

namespace {

constexpr double kGeNestPi = 3.14159265358979323846;

std::string geNestDump(const KvJsonData::JFile& file) { return kvJsonTestDocs::dump(file.root()); }

// Writes the object as "g", reads it back from a copy of the document, writes what was read and
// gives both dumps.
template <class T, class Write, class Read>
std::unique_ptr<T> geNestRoundTrip(Write write, Read read, std::string& first,
                                   std::string& second) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  write(KvGeJsonSerializer(w));
  first = geNestDump(file);
  KvJsonData::JFile copy(false);
  KvJsonData::Reader r(copy.duplicate(file.root(), true));
  KvGeJsonDeserializer d(r);
  std::unique_ptr<T> back = read(d);
  EXPECT_EQ(r.depth(), 1u);
  return back;
}

std::string geNestTypeOf(const std::string& dump) {
  const size_t at = dump.find("type:\"");
  if (at == std::string::npos) return "";
  return dump.substr(at + 6, dump.find('"', at + 6) - at - 6);
}

std::shared_ptr<KvGeCurve3d> geNestSeg3(double x0, double y0, double x1, double y1) {
  return std::make_shared<KvGeLineSeg3d>(KvGePoint3d(x0, y0, 0), KvGePoint3d(x1, y1, 0));
}
std::shared_ptr<KvGeCurve2d> geNestSeg2(double x0, double y0, double x1, double y1) {
  return std::make_shared<KvGeLineSeg2d>(KvGePoint2d(x0, y0), KvGePoint2d(x1, y1));
}

// A profile in the xz half-plane, away from the z axis.
KvGeLineSeg3d geNestProfile() { return KvGeLineSeg3d(KvGePoint3d(2, 0, 0), KvGePoint3d(3, 0, 2)); }

struct GeNestCurveCase {
  const char* type;
  std::function<std::unique_ptr<KvGeCurve3d>()> make;
};

std::vector<GeNestCurveCase> geNestCurve3dCases() {
  return {
      {"compositecurve3d",
       [] {
         return std::make_unique<KvGeCompositeCurve3d>(
             KvGeCurve3dList{geNestSeg3(0, 0, 3, 0), geNestSeg3(3, 0, 3, 4)});
       }},
      {"offsetcurve3d",
       [] {
         KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 2.0);
         return std::make_unique<KvGeOffsetCurve3d>(arc, KvGeVector3d(0, 0, 1), 0.5);
       }},
      {"surfacecurve2dto3d",
       [] {
         KvGeSphere sphere(2.0, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                           -kGeNestPi / 2, kGeNestPi / 2, -kGeNestPi, kGeNestPi);
         KvGeLineSeg2d uv(KvGePoint2d(-1, 0.2), KvGePoint2d(1, 0.5));
         return std::make_unique<KvGeSurfaceCurve2dTo3d>(uv, sphere);
       }},
      {"edgecurve",
       [] {
         KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(5, 0, 0));
         KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
         KvGeLineSeg2d uv(KvGePoint2d(0, 0), KvGePoint2d(5, 0));
         KvGeEdgeCurveData record;
         record.setCurve3d(&segment, 0.0, 1.0);
         record.links[0].surface = &plane;
         record.links[0].uvCurve = &uv;
         record.links[0].lower = 0.0;
         record.links[0].upper = 1.0;
         record.type = KvGeEdgeCurveType::kTolerant;
         record.flags = KvGeEdgeCurveFlags::kClosed | KvGeEdgeCurveFlags::kSingularityAtEnd;
         record.tolerance = 1e-6;
         auto edge = std::make_unique<KvGeEdgeCurve>(record, KvGeEdgeCurve::kOwnsAll, false);
         edge->setMode(0);
         return edge;
       }},
  };
}

TEST(KvGeJsonNested, EveryNestingCurve3dKindReadsBackByEvaluationAndKeyByKey) {
  for (const GeNestCurveCase& c : geNestCurve3dCases()) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<KvGeCurve3d> original = c.make();
    std::string first, second;
    auto back = geNestRoundTrip<KvGeCurve3d>(
        [&](KvGeJsonSerializer s) { s.writeCurve3d("g", *original); },
        [](KvGeJsonDeserializer& d) { return d.readCurve3d("g"); }, first, second);
    ASSERT_TRUE(back);
    EXPECT_EQ(geNestTypeOf(first), c.type);
    EXPECT_EQ(back->kind(), original->kind());
    KvGeParamInterval interval, backInterval;
    original->getInterval(interval);
    back->getInterval(backInterval);
    EXPECT_NEAR(backInterval.lowerBound, interval.lowerBound, 1e-12);
    EXPECT_NEAR(backInterval.upperBound, interval.upperBound, 1e-12);
    for (int i = 0; i <= 8; ++i) {
      const double t = interval.lowerBound + (interval.upperBound - interval.lowerBound) * i / 8.0;
      EXPECT_LT(original->evalPoint(t).distanceTo(back->evalPoint(t)), 1e-9) << t;
    }
    KvJsonData::JFile again;
    KvJsonData::Writer w(again);
    KvGeJsonSerializer(w).writeCurve3d("g", *back);
    EXPECT_EQ(geNestDump(again), first);
  }
}

TEST(KvGeJsonNested, EveryNestingCurve2dKindReadsBackByEvaluationAndKeyByKey) {
  struct Case {
    const char* type;
    std::function<std::unique_ptr<KvGeCurve2d>()> make;
  };
  const Case cases[] = {
      {"compositecurve2d",
       [] {
         return std::make_unique<KvGeCompositeCurve2d>(
             KvGeCurve2dList{geNestSeg2(0, 0, 1, 0), geNestSeg2(1, 0, 1, 2)});
       }},
      {"offsetcurve2d",
       [] {
         KvGeCircArc2d arc(KvGePoint2d(1, 1), 2.0, 0.0, 2.0, KvGeVector2d(1, 0), true);
         return std::make_unique<KvGeOffsetCurve2d>(arc, 0.25);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<KvGeCurve2d> original = c.make();
    std::string first, second;
    auto back = geNestRoundTrip<KvGeCurve2d>(
        [&](KvGeJsonSerializer s) { s.writeCurve2d("g", *original); },
        [](KvGeJsonDeserializer& d) { return d.readCurve2d("g"); }, first, second);
    ASSERT_TRUE(back);
    EXPECT_EQ(geNestTypeOf(first), c.type);
    KvGeParamInterval interval;
    original->getInterval(interval);
    for (int i = 0; i <= 8; ++i) {
      const double t = interval.lowerBound + (interval.upperBound - interval.lowerBound) * i / 8.0;
      EXPECT_LT((original->evalPoint(t) - back->evalPoint(t)).length(), 1e-9) << t;
    }
    KvJsonData::JFile again;
    KvJsonData::Writer w(again);
    KvGeJsonSerializer(w).writeCurve2d("g", *back);
    EXPECT_EQ(geNestDump(again), first);
  }
}

struct GeNestSurfaceCase {
  const char* type;
  std::function<std::unique_ptr<KvGeSurface>()> make;
  KvGeUvBox box;
};

std::vector<GeNestSurfaceCase> geNestSurfaceCases() {
  return {
      {"offsetsurface",
       [] {
         KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                           -kGeNestPi / 2, kGeNestPi / 2, -kGeNestPi, kGeNestPi);
         return std::make_unique<KvGeOffsetSurface>(&sphere, 0.5, true);
       },
       KvGeUvBox{KvGeParamInterval(-1.0, 1.0), KvGeParamInterval(-2.0, 2.0)}},
      {"revolvedsurface",
       [] {
         auto s = std::make_unique<KvGeRevolvedSurface>(
             geNestProfile(), KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0));
         s->setAngles(0.25, 4.0);
         return s;
       },
       KvGeUvBox{KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.25, 4.0)}},
      {"ruledsurface",
       [] {
         return std::make_unique<KvGeRuled>(
             KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0)),
             KvGeLineSeg3d(KvGePoint3d(0, 1, 2), KvGePoint3d(4, 3, 2)));
       },
       KvGeUvBox{KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0)}},
      {"spunsurface",
       [] {
         auto s = std::make_unique<KvGeSpunSurf>(geNestProfile(), KvGePoint3d(0, 0, 0),
                                                 KvGeVector3d(0, 0, 1));
         s->setAngles(0.0, 3.0);
         return s;
       },
       KvGeUvBox{KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 3.0)}},
  };
}

TEST(KvGeJsonNested, EveryNestingSurfaceKindReadsBackByEvaluationAndKeyByKey) {
  for (const GeNestSurfaceCase& c : geNestSurfaceCases()) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.type) + (reversed ? " reversed" : ""));
      std::unique_ptr<KvGeSurface> original = c.make();
      if (reversed) original->flipNormal();
      std::string first, second;
      auto back = geNestRoundTrip<KvGeSurface>(
          [&](KvGeJsonSerializer s) { s.writeSurface("g", *original); },
          [](KvGeJsonDeserializer& d) { return d.readSurface("g"); }, first, second);
      ASSERT_TRUE(back);
      EXPECT_EQ(geNestTypeOf(first), c.type);
      EXPECT_EQ(first.find("reversed:true") != std::string::npos, reversed);
      EXPECT_EQ(back->isNormalFlipped(), reversed);
      for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
          const KvGePoint2d uv(
              c.box.u.lowerBound + (c.box.u.upperBound - c.box.u.lowerBound) * i / 4,
              c.box.v.lowerBound + (c.box.v.upperBound - c.box.v.lowerBound) * j / 4);
          KvArray<KvGeVector3d> d0, d1;
          KvGeVector3d n0, n1;
          const KvGePoint3d p0 = original->evalPoint(uv, 1, d0, n0);
          const KvGePoint3d p1 = back->evalPoint(uv, 1, d1, n1);
          EXPECT_LT(p0.distanceTo(p1), 1e-9);
          // The normal read back points the way the original's does: the reversal once.
          if (n0.length() > 1e-9) EXPECT_GT(n0.dotProduct(n1), 0.0);
        }
      KvJsonData::JFile again;
      KvJsonData::Writer w(again);
      KvGeJsonSerializer(w).writeSurface("g", *back);
      EXPECT_EQ(geNestDump(again), first);
    }
  }
}

TEST(KvGeJsonNested, ReversedAnalyticSurfacesTurnTheirNormalOnce) {
  const std::function<std::unique_ptr<KvGeSurface>()> makers[] = {
      [] {
        return std::make_unique<KvGeCylinder>(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                              KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 3.0),
                                              -kGeNestPi, kGeNestPi);
      },
      [] {
        return std::make_unique<KvGeSphere>(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                            KvGeVector3d(1, 0, 0), -kGeNestPi / 2, kGeNestPi / 2,
                                            -kGeNestPi, kGeNestPi);
      },
      [] {
        return std::make_unique<KvGeTorus>(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
      },
  };
  for (const auto& make : makers) {
    std::unique_ptr<KvGeSurface> original = make();
    original->flipNormal();
    std::string first, second;
    auto back = geNestRoundTrip<KvGeSurface>(
        [&](KvGeJsonSerializer s) { s.writeSurface("g", *original); },
        [](KvGeJsonDeserializer& d) { return d.readSurface("g"); }, first, second);
    SCOPED_TRACE(first);
    const KvGePoint2d uv(0.3, 0.4);
    KvArray<KvGeVector3d> d0, d1;
    KvGeVector3d n0, n1;
    original->evalPoint(uv, 1, d0, n0);
    back->evalPoint(uv, 1, d1, n1);
    EXPECT_GT(n0.dotProduct(n1), 0.99 * n0.length() * n1.length());
  }
}

TEST(KvGeJsonNested, CompositeAndRuledRecordsHoldOnlyTheKeysTheyNeed) {
  KvGeCompositeCurve3d whole(KvGeCurve3dList{geNestSeg3(0, 0, 1, 0), geNestSeg3(1, 0, 2, 0)});
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer s(w);
  s.writeCurve3d("whole", whole);
  KvGeCompositeCurve3d part(whole);
  part.setInterval(KvGeParamInterval(0.5, 1.5));
  s.writeCurve3d("part", part);
  KvGeRuled ruled;
  ruled.set(KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)), KvGePoint3d(0, 0, 5));
  s.writeSurface("ruled", ruled);
  const std::string text = geNestDump(file);
  const std::string wholeText = text.substr(0, text.find("part:"));
  const std::string partText =
      text.substr(text.find("part:"), text.find("ruled:") - text.find("part:"));
  const std::string ruledText = text.substr(text.find("ruled:"));
  // The composite's own interval follows its curves; the segments carry theirs inside.
  EXPECT_EQ(wholeText.find("}],interval"), std::string::npos) << wholeText;
  EXPECT_NE(partText.find("}],interval:{lowerBound:0.5,upperBound:1.5}"), std::string::npos)
      << partText;
  EXPECT_NE(ruledText.find("profile1:"), std::string::npos);
  EXPECT_NE(ruledText.find("point2:[0,0,5]~"), std::string::npos);
  EXPECT_EQ(ruledText.find("point1"), std::string::npos);
  EXPECT_EQ(ruledText.find("profile2"), std::string::npos);

  KvJsonData::Reader r(file.root());
  KvGeJsonDeserializer d(r);
  d.readCurve3d("whole");
  auto partBack = d.readCurve3d("part");
  EXPECT_LT(partBack->evalPoint(0.5).distanceTo(KvGePoint3d(0.5, 0, 0)), 1e-12);
  EXPECT_LT(partBack->evalPoint(1.5).distanceTo(KvGePoint3d(1.5, 0, 0)), 1e-12);
  auto ruledBack = d.readSurface("ruled");
  // Halfway between the curve's middle and the apex.
  EXPECT_LT(ruledBack->evalPoint(KvGePoint2d(0.5, 0.5)).distanceTo(KvGePoint3d(0.25, 0, 2.5)),
            1e-9);
}

TEST(KvGeJsonNested, SpunSurfaceWithoutReferenceWritesBadRef) {
  // A profile crossing the axis leaves no common radial direction.
  KvGeSpunSurf spun(KvGeLineSeg3d(KvGePoint3d(-1, 0, 0), KvGePoint3d(2, 0, 1)),
                    KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  ASSERT_EQ(spun.ref().x, -std::numeric_limits<double>::infinity());
  std::string first, second;
  auto back = geNestRoundTrip<KvGeSurface>(
      [&](KvGeJsonSerializer s) { s.writeSurface("g", spun); },
      [](KvGeJsonDeserializer& d) { return d.readSurface("g"); }, first, second);
  EXPECT_NE(first.find("badRef:true"), std::string::npos);
  EXPECT_EQ(first.find("ref:"), std::string::npos);
  EXPECT_EQ(static_cast<const KvGeSpunSurf&>(*back).ref().x,
            -std::numeric_limits<double>::infinity());
}

TEST(KvGeJsonNested, EdgeCurveLinksResolveToObjectsWrittenElsewhere) {
  KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(5, 0, 0));
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeLineSeg2d uv(KvGePoint2d(0, 0), KvGePoint2d(5, 0));
  KvGeEdgeCurveData record;
  record.setCurve3d(&segment, 0.0, 1.0);
  record.links[1].surface = &plane;
  record.links[1].uvCurve = &uv;
  record.links[1].lower = 0.0;
  record.links[1].upper = 1.0;
  record.links[1].reversed = true;
  record.type = KvGeEdgeCurveType::kExact;
  record.tolerance = 0.0;
  KvGeEdgeCurve edge(record, 0u, false);
  edge.setMode(1);

  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer s(w);
  w.addArray("objects");
  s.writeCurve3d(nullptr, segment, true);
  s.writeSurface(nullptr, plane, true);
  s.writeCurve2d(nullptr, uv, true);
  w.exitNode();
  w.addObject("edge");
  s.writeEdgeCurve(edge, true);
  w.exitNode();
  w.finishWriting();
  const std::string text = geNestDump(file);
  EXPECT_NE(text.find("edge:{mode:\"refine\",ectype:\"exact\",tolerance:0,curve3d:link,"
                      "domain3d:[0,1]~,surface0:link,uvCurve0:link,uvDomain0:[1e+100,-1e+100]~,"
                      "surface1:link,uvCurve1:link,uvDomain1:[0,1]~,uvReversed1:true}"),
            std::string::npos)
      << text;

  KvJsonData::Reader r(file.root());
  KvGeJsonDeserializer d(r);
  r.enterArray("objects");
  auto segmentBack = d.readCurve3d(nullptr, true);
  auto planeBack = d.readSurface(nullptr, true);
  auto uvBack = d.readCurve2d(nullptr, true);
  r.exitNode();
  r.enterObject("edge");
  std::unique_ptr<KvGeEdgeCurve> back = d.readEdgeCurve(true);
  r.exitNode();
  EXPECT_EQ(back->data()->curve3d, nullptr);
  r.finishReading();
  const KvGeEdgeCurveData& got = *back->data();
  EXPECT_EQ(got.curve3d, segmentBack.get());
  EXPECT_EQ(got.links[0].surface, nullptr);
  EXPECT_EQ(got.links[0].uvCurve, nullptr);
  EXPECT_EQ(got.links[1].surface, planeBack.get());
  EXPECT_EQ(got.links[1].uvCurve, uvBack.get());
  EXPECT_TRUE(got.links[1].reversed);
  EXPECT_EQ(got.type, KvGeEdgeCurveType::kExact);
  EXPECT_EQ(got.flags, 0);
  EXPECT_EQ(back->mode(), 1);
  EXPECT_EQ(back->ownership(), 0u);
}

TEST(KvGeJsonNested, TypeTablesNameEveryKindInOrder) {
  struct Row {
    int32_t kind;
    const char* name;
  };
  const std::vector<Row> curves2d = {
      {18, "line2d"},     {26, "ray2d"},         {22, "lineseg2d"},
      {10, "circarc2d"},  {16, "elliparc2d"},    {36, "nurbcurve2d"},
      {34, "polyline2d"}, {63, "offsetcurve2d"}, {46, "compositecurve2d"}};
  const std::vector<Row> curves3d = {{19, "line3d"},           {27, "ray3d"},
                                     {23, "lineseg3d"},        {11, "circarc3d"},
                                     {17, "elliparc3d"},       {42, "nurbcurve3d"},
                                     {40, "polyline3d"},       {64, "offsetcurve3d"},
                                     {47, "compositecurve3d"}, {56, "surfacecurve2dto3d"},
                                     {85, "edgecurve"}};
  const std::vector<Row> surfaces = {
      {25, "plane"},         {9, "boundedplane"},   {30, "cylinder"},        {32, "cone"},
      {74, "ellipcylinder"}, {73, "ellipcone"},     {29, "sphere"},          {31, "torus"},
      {49, "nurbsurface"},   {51, "offsetsurface"}, {83, "revolvedsurface"}, {84, "ruledsurface"},
      {81, "spunsurface"}};
  auto check = [](const KvJsonEnumName* table, const std::vector<Row>& rows) {
    size_t i = 0;
    for (; table[i].name; ++i) {
      ASSERT_LT(i, rows.size()) << table[i].name;
      EXPECT_EQ(table[i].value, rows[i].kind) << rows[i].name;
      EXPECT_STREQ(table[i].name, rows[i].name);
    }
    EXPECT_EQ(i, rows.size());
  };
  check(kvGeCurve2dTypeNames, curves2d);
  check(kvGeCurve3dTypeNames, curves3d);
  check(kvGeSurfaceTypeNames, surfaces);
}

TEST(KvGeJsonNested, EmbeddedEdgeCurveLeavesOutWhatItLacks) {
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeEdgeCurveData record;
  record.lower = 0.0;
  record.upper = 2.0;
  record.links[0].surface = &plane;
  record.type = KvGeEdgeCurveType::kIntersection;
  record.tolerance = 0.5;
  KvGeEdgeCurve edge(record, 0u, false);
  edge.setMode(0);
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer(w).writeCurve3d("e", edge);
  const std::string text = geNestDump(file);
  EXPECT_EQ(text.substr(0, text.find("surface0:")),
            "{e:{type:\"edgecurve\",mode:\"curve3d\",ectype:\"intersection\",tolerance:0.5,"
            "domain3d:[0,2]~,");
  EXPECT_NE(text.find("}},uvDomain0:[1e+100,-1e+100]~,uvDomain1:[1e+100,-1e+100]~}}"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("flags"), std::string::npos);
  EXPECT_EQ(text.find("uvCurve"), std::string::npos);

  KvJsonData::Reader r(file.root());
  std::unique_ptr<KvGeCurve3d> back = KvGeJsonDeserializer(r).readCurve3d("e");
  ASSERT_EQ(back->kind(), KvGeEdgeCurve::kKind);
  const auto& got = static_cast<const KvGeEdgeCurve&>(*back);
  EXPECT_EQ(got.data()->curve3d, nullptr);
  EXPECT_EQ(got.data()->flags, 0);
  EXPECT_EQ(got.data()->type, KvGeEdgeCurveType::kIntersection);
  EXPECT_EQ(got.mode(), 0);
  EXPECT_EQ(got.ownership(), uint32_t(KvGeEdgeCurve::kOwnsAll));
  ASSERT_NE(got.data()->links[0].surface, nullptr);
  EXPECT_NE(got.data()->links[0].surface, &plane);
  EXPECT_LT(
      got.data()->links[0].surface->evalPoint(KvGePoint2d(2, 3)).distanceTo(KvGePoint3d(2, 3, 0)),
      1e-12);
}

TEST(KvGeJsonNested, EdgeCurveLinkToAnObjectOfAnotherFamilyIsRefused) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, R"({"thing":{},"edge":{"mode":"refine","ectype":"exact",)"
                             R"("tolerance":0,"domain3d":[0,1],"uvDomain0":[0,1],)"
                             R"("uvDomain1":[0,1]}})");
  // Links are made by hand: the literal reader writes none.
  KvJsonData::JNode* thing = file.root()->first()->value().node();
  KvJsonData::JNode* edgeNode = file.root()->last()->value().node();
  for (const char* key : {"curve3d", "surface0", "uvCurve0", "surface1", "uvCurve1"})
    edgeNode->insertBefore(file, key, nullptr).setLink(key[0] == 'c' ? thing : nullptr);
  KvJsonData::Reader r(file.root());
  int marker = 0;
  r.enterObject("thing");
  r.mapReadObject({7, &marker});
  r.exitNode();
  r.enterObject("edge");
  std::unique_ptr<KvGeEdgeCurve> edge = KvGeJsonDeserializer(r).readEdgeCurve(true);
  r.exitNode();
  try {
    r.finishReading();
    ADD_FAILURE();
  } catch (const KvError& e) {
    EXPECT_NE(std::string(KvString(e.fullText()).toAnsi())
                  .find("KvGeDataObjectRef assigned reference to unknown object"),
              std::string::npos);
  }
}

// Geometry of a kind no table names goes out as "?unknown?" with no record after it, and such an
// object is refused when it is read back.
TEST(KvGeJsonNested, KindsOutsideTheTablesWriteOnlyTheirTypeAndDoNotReadBack) {
  const KvGeExternalSurface surface;
  const KvGeExternalCurve3d curve;
  ASSERT_EQ(kvEnumName(surface.kind(), kvGeSurfaceTypeNames), nullptr);
  ASSERT_EQ(kvEnumName(curve.kind(), kvGeCurve3dTypeNames), nullptr);
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer s(w);
  s.writeSurface("s", surface);
  s.writeCurve3d("c", curve);
  EXPECT_EQ(geNestDump(file), "{s:{type:\"?unknown?\"},c:{type:\"?unknown?\"}}");

  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {{"s", "s->(NULL): unknown surface type"},
                        {"c", "c->(NULL): unknown curve3d type"}};
  for (const Case& c : cases) {
    KvJsonData::JFile copy(false);
    KvJsonData::Reader r(copy.duplicate(file.root(), true));
    KvGeJsonDeserializer d(r);
    try {
      if (std::string(c.name) == "s")
        d.readSurface(c.name);
      else
        d.readCurve3d(c.name);
      ADD_FAILURE() << c.name;
    } catch (const KvDataReaderError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(KvGeJsonNested, EdgeCurveTextsOutsideTheirTablesAreRefused) {
  const char* const base =
      R"("tolerance":0,"domain3d":[0,1],"uvDomain0":[0,1],"uvDomain1":[0,1]}})";
  // The path names where the cursor stands after the offending text: the key after it.
  struct Case {
    std::string literal;
    const char* message;
  };
  const Case cases[] = {
      {std::string(R"({"g":{"type":"edgecurve","mode":"fast","ectype":"exact",)") + base,
       "g->ectype: unknown edge curve mode"},
      {std::string(R"({"g":{"type":"edgecurve","mode":"refine","ectype":"bent",)") + base,
       "g->tolerance: unknown edge curve type"},
      {std::string(R"({"g":{"type":"edgecurve","mode":"refine","ectype":"exact","flags":"odd",)") +
           base,
       "g->tolerance: unknown edge curve flags"},
      {R"({"g":{"type":"edgecurve","mode":"refine","ectype":"exact","tolerance":0,)"
       R"("domain3d":[0,1,2]}})",
       "g->domain3d->(NULL): Range: expected 2 elements, found 3"},
  };
  for (const Case& c : cases) {
    KvJsonData::JFile file;
    kvJsonTestDocs::fill(file, c.literal.c_str());
    KvJsonData::Reader r(file.root());
    try {
      KvGeJsonDeserializer(r).readCurve3d("g");
      ADD_FAILURE() << c.literal;
    } catch (const KvDataReaderError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(KvGeJsonNested, RegionWritesSharedCurvesOnceAndReadsBackWhole) {
  // A unit square on a plane: edges 0 and 2 share one 3d curve (a line through both), and the
  // 2d curves of edges 1 and 3 are one curve shifted by a displacement.
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeLineSeg2d bottom(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  KvGeLineSeg2d right(KvGePoint2d(1, 0), KvGePoint2d(1, 1));
  KvGeLineSeg2d top(KvGePoint2d(1, 1), KvGePoint2d(0, 1));
  KvGeLineSeg3d shared(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  KvGeRegion region;
  region.surface = &plane;
  region.loopReversed = {false};
  region.curves2d = {{&bottom, &right, &top, &right}};
  region.ranges2d = {{{0, 1}, {0, 1}, {0, 1}, {1, 0}}};
  region.reversed2d = {{false, false, false, true}};
  region.displacements2d = {{{0, 0}, {0, 0}, {0, 0}, {-1, 0}}};
  region.curves3d = {{&shared, nullptr, &shared, nullptr}};
  region.ranges3d = {{{0, 1}, {0, 0}, {0, 1}, {0, 0}}};
  region.reversed3d = {{false, false, true, false}};
  region.curveTolerances = {{0, 0, 1e-300, 0}};
  region.vertexPoints = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
  region.vertexTolerances = {{1e-6, 1e-6, 1e-6, 1e-6}};
  region.pointInRegion3d = true;

  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer(w).writeRegion("r", region);
  const std::string text = geNestDump(file);
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("type:\"lineseg3d\""), 1u);
  EXPECT_EQ(count("type:\"lineseg2d\""), 3u);
  EXPECT_NE(text.find("curves2d:[[0,1,2,1]]"), std::string::npos) << text;
  EXPECT_NE(text.find("curves3d:[[0,-1,0,-1]]"), std::string::npos) << text;
  EXPECT_NE(text.find("curveTolerances:[[0,0,1e-300,0]]"), std::string::npos) << text;
  EXPECT_EQ(text.find("loopReversed"), std::string::npos);
  EXPECT_NE(text.find("pointInRegion3d:true"), std::string::npos);

  KvJsonData::Reader r(file.root());
  KvGeRegion back;
  KvGeJsonDeserializer(r).readRegion("r", back);
  ASSERT_EQ(back.curves3d.length(), 1);
  ASSERT_EQ(back.curves3d[0].length(), 4);
  EXPECT_EQ(back.ownedCurves3d.size(), 1u);
  EXPECT_EQ(back.ownedCurves2d.size(), 3u);
  EXPECT_EQ(back.curves3d[0][0], back.curves3d[0][2]);
  EXPECT_NE(back.curves3d[0][0], nullptr);
  EXPECT_EQ(back.curves3d[0][1], nullptr);
  EXPECT_EQ(back.curves2d[0][1], back.curves2d[0][3]);
  EXPECT_NE(back.curves2d[0][0], back.curves2d[0][1]);
  EXPECT_EQ(back.surface, static_cast<const KvGeSurface*>(back.ownedSurface.get()));
  EXPECT_TRUE(back.reversed2d[0][3]);
  EXPECT_EQ(back.displacements2d[0][3].x, -1.0);
  EXPECT_EQ(back.curveTolerances[0][2], 1e-300);
  EXPECT_TRUE(back.pointInRegion3d);
  EXPECT_TRUE(back.loopReversed.isEmpty());
  EXPECT_LT(back.curves2d[0][2]->evalPoint(0.0).distanceTo(KvGePoint2d(1, 1)), 1e-12);
  // Both read the same: a point inside the square has the same area around it.
  EXPECT_NEAR(back.measureLoops(false, 1e-9), region.measureLoops(false, 1e-9), 1e-12);
  // Rewriting what was read gives the same record.
  KvJsonData::JFile again;
  KvJsonData::Writer w2(again);
  KvGeJsonSerializer(w2).writeRegion("r", back);
  EXPECT_EQ(geNestDump(again), text);
}

TEST(KvGeJsonNested, GeometryNestedBeyondAnyDrawingIsRefused) {
  // Offset surfaces of offset surfaces: shallow ones read, a deep chain is refused before the
  // readers' recursion could exhaust the stack.
  for (const int levels : {3, 5000}) {
    std::string literal = "{\"s\":";
    for (int i = 0; i < levels; ++i)
      literal += "{\"type\":\"offsetsurface\",\"offset\":1,\"base\":";
    literal +=
        "{\"type\":\"plane\",\"origin\":[0,0,0],\"u\":[1,0,0],\"v\":[0,1,0],"
        "\"dom\":{\"u\":{\"boundedBelow\":false,\"boundedAbove\":false},"
        "\"v\":{\"boundedBelow\":false,\"boundedAbove\":false}}}";
    literal += std::string(size_t(levels), '}') + "}";
    KvJsonData::JFile file;
    kvJsonTestDocs::fill(file, literal.c_str());
    KvJsonData::Reader r(file.root());
    if (levels == 3) {
      std::unique_ptr<KvGeSurface> surface;
      try {
        surface = KvGeJsonDeserializer(r).readSurface("s");
      } catch (const KvError& e) {
        FAIL() << KvString(e.fullText()).toAnsi();
      }
      // Three offsets of one along the plane's normal.
      EXPECT_LT(surface->evalPoint(KvGePoint2d(1, 2)).distanceTo(KvGePoint3d(1, 2, 3)), 1e-12);
      continue;
    }
    try {
      KvGeJsonDeserializer(r).readSurface("s");
      ADD_FAILURE();
    } catch (const KvDataReaderError& e) {
      EXPECT_NE(e.message().find("geometry nested deeper than 200 levels"), std::string::npos);
    }
  }
}

// What a region lacks is not written, and reading a record without it empties that member of
// the region read into; a surface read replaces the one the region owned, an absent one only
// clears the region's surface.
TEST(KvGeJsonNested, RegionKeysLeftOutEmptyWhatTheRegionHeld) {
  KvGeLineSeg3d edge(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  KvGeRegion region;
  region.loopReversed = {false};
  region.curves2d = {{nullptr}};
  region.ranges2d = {{{0, 0}}};
  region.reversed2d = {{false}};
  region.curves3d = {{&edge}};
  region.ranges3d = {{{0, 1}}};
  region.reversed3d = {{false}};
  region.displacements2d = {{{1e-11, 0}}};
  region.curveTolerances = {{0}};
  region.vertexPoints = {{{0, 0, 0}}};
  region.vertexTolerances = {{1e-6}};
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer(w).writeRegion("r", region);
  const std::string text = geNestDump(file);
  for (const char* absent : {"uniqueCurves2d", "curves2d", "reversed2d",
                             "displacements2d", "surface", "reversed3d", "curveTolerances",
                             "loopReversed", "pointInRegion3d"})
    EXPECT_EQ(text.find(std::string(absent) + ":"), std::string::npos) << absent << " in " << text;
  EXPECT_NE(text.find("curves3d:[[0]]"), std::string::npos) << text;

  KvGeLineSeg2d stale(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  KvGeRegion back;
  back.curves2d = {{&stale}};
  back.displacements2d = {{{2, 0}}};
  back.loopReversed = {true};
  back.ownedSurface = std::make_unique<KvGePlane>();
  const KvGeEntity3d* owned = back.ownedSurface.get();
  back.surface = static_cast<const KvGeSurface*>(owned);
  {
    KvJsonData::Reader r(file.root());
    KvGeJsonDeserializer(r).readRegion("r", back);
  }
  EXPECT_TRUE(back.curves2d.isEmpty());
  EXPECT_TRUE(back.displacements2d.isEmpty());
  EXPECT_TRUE(back.loopReversed.isEmpty());
  EXPECT_EQ(back.ownedCurves2d.size(), 0u);
  EXPECT_EQ(back.surface, nullptr);
  EXPECT_EQ(back.ownedSurface.get(), owned) << "the owned surface stays";
  ASSERT_EQ(back.curves3d.length(), 1);
  EXPECT_NE(back.curves3d[0][0], nullptr);

  KvGePlane plane(KvGePoint3d(0, 0, 1), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  region.surface = &plane;
  KvJsonData::JFile withSurface;
  KvJsonData::Writer w2(withSurface);
  KvGeJsonSerializer(w2).writeRegion("r", region);
  KvJsonData::Reader r2(withSurface.root());
  KvGeJsonDeserializer(r2).readRegion("r", back);
  ASSERT_NE(back.surface, nullptr);
  EXPECT_EQ(back.surface, static_cast<const KvGeSurface*>(back.ownedSurface.get()));
  EXPECT_EQ(back.surface->kind(), kPlane);
}

TEST(KvGeJsonNested, RegionRecordsOutOfShapeAreRefused) {
  struct Case {
    const char* literal;
    const char* message;  // null: KvError eInvalidIndex
  };
  const Case cases[] = {
      {R"({"r":{"curves2d":[[0]]}})", nullptr},
      {R"({"r":{"curves3d":[[1.5]]}})",
       "r->curves3d->[0]->(NULL): expected integer, found real 1.5"},
      {R"({"r":{"ranges2d":[[[0,1,2]]]}})",
       "r->ranges2d->[0]->[0]->(NULL): Range: expected 2 elements, found 3"},
      {R"({"r":{"displacements2d":[[[0]]]}})",
       "r->displacements2d->[0]->[0]->(NULL): Vector2d: expected 2 elements, found 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    KvJsonData::JFile file;
    kvJsonTestDocs::fill(file, c.literal);
    KvJsonData::Reader r(file.root());
    KvGeRegion region;
    try {
      KvGeJsonDeserializer(r).readRegion("r", region);
      ADD_FAILURE();
    } catch (const KvDataReaderError& e) {
      ASSERT_NE(c.message, nullptr) << e.message();
      EXPECT_EQ(e.message(), c.message);
    } catch (const KvError& e) {
      EXPECT_EQ(c.message, nullptr);
      EXPECT_EQ(e.resultCode(), eInvalidIndex);
    }
  }
}

TEST(KvGeJsonNested, UnsignedTextsReadBackAndRefuseASign) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer s(w);
  s.writeUInt32Text("a", 4294967295u);
  s.writeUInt64Text("b", 18446744073709551615ull);
  s.writeUInt64Text("c", 0);
  w.addString("d", u"  42xyz");
  w.addString("e", u"-1");
  w.addString("f", u"abc");
  w.addString("g", u"4294967296");
  EXPECT_EQ(geNestDump(file),
            "{a:\"4294967295\",b:\"18446744073709551615\",c:\"0\",d:\"  42xyz\",e:\"-1\","
            "f:\"abc\",g:\"4294967296\"}");
  KvJsonData::Reader r(file.root());
  KvGeJsonDeserializer d(r);
  EXPECT_EQ(d.readUInt32Text("a"), 4294967295u);
  EXPECT_EQ(d.readUInt64Text("b"), 18446744073709551615ull);
  EXPECT_EQ(d.readUInt64Text("c"), 0u);
  EXPECT_EQ(d.readUInt32Text("d"), 42u);
  EXPECT_THROW(d.readUInt64Text("e"), KvDataReaderError);
  EXPECT_EQ(d.readUInt32Text("f"), 0u);
  EXPECT_THROW(d.readUInt32Text("g"), KvDataReaderError);
}

}  // namespace
