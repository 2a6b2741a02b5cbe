// Intersection records and intersector settings in replay documents: the keys each kind of
// record is written with, round trips field by field with their curves, the readers' defaults,
// and hostile records refused with the path of the fault and nothing leaked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeIntersectionRecord.h"
#include "KvGeJsonIntersections.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"

namespace {

constexpr int32_t kGeIsxCurve = kGeIntersectionSideCurve;
constexpr int32_t kGeIsxSurface = kGeIntersectionSideSurface;

// The names of the properties of each element of the array "hits", in order.
std::vector<std::vector<std::string>> geIsxKeysOf(const KvJsonData::JFile& file) {
  std::vector<std::vector<std::string>> out;
  const KvJsonData::JProperty* hits = KvJsonData::findProperty(file.root(), "hits", nullptr);
  if (!hits || hits->value().type() != KvJsonData::kArray) return out;
  const KvJsonData::JNode* array = hits->value().node();
  for (const KvJsonData::JProperty* e = array->first(); e; e = array->after(e)) {
    std::vector<std::string> names;
    const KvJsonData::JNode* element = e->value().node();
    for (const KvJsonData::JProperty* p = element->first(); p; p = element->after(p))
      names.emplace_back(p->name());
    out.push_back(names);
  }
  return out;
}

std::string geIsxWritten(int32_t kind1, int32_t kind2, const KvArray<KvGeIntersectionRecord>& rs,
                         KvJsonData::JFile& file) {
  KvJsonData::Writer w(file);
  kvgeWriteIntersectionRecords(w, "hits", kind1, kind2, rs);
  EXPECT_EQ(w.depth(), 1u);
  return kvJsonTestDocs::dumpOf(file.root(), "hits");
}

// Owns the curves records read back point to.
struct GeIsxReadBack {
  KvArray<KvGeIntersectionRecord> records;
  ~GeIsxReadBack() { kvgeDeleteIntersectionCurves(records); }
};

void geIsxRead(const KvJsonData::JFile& file, GeIsxReadBack& back) {
  // Read from a copy: the reader works on a document the writer never saw.
  KvJsonData::JFile copy(false);
  KvJsonData::Reader r(copy.duplicate(file.root(), true));
  kvgeReadIntersectionRecords(r, "hits", back.records);
  EXPECT_EQ(r.depth(), 1u);
}

bool geIsxSameRange(const KvGeRange& a, const KvGeRange& b) {
  return a.lowerBound == b.lowerBound && a.upperBound == b.upperBound;
}

TEST(KvGeJsonIntersections, EachKindOfRecordIsWrittenWithItsKeys) {
  KvGeLineSeg2d uv1(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  KvGeLineSeg2d uv2(KvGePoint2d(2, 0), KvGePoint2d(2, 1));
  KvGeLineSeg3d spine(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 3));
  const KvGeRange r1{0.5, 1.5}, r2{2.0, 3.0}, r{0.0, 1.0};
  using Keys = std::vector<std::string>;
  struct Case {
    const char* what;
    int32_t kind1, kind2;
    KvGeIntersectionRecord record;
    Keys keys;
  };
  const Case cases[] = {
      {"point curve/surface",
       kGeIsxCurve,
       kGeIsxSurface,
       KvGeIntersectionRecord::curveSurfacePoint(0.3, KvGePoint2d(1, 2), r1),
       {"dim", "param1", "range1", "params2"}},
      {"point surface/surface",
       kGeIsxSurface,
       kGeIsxSurface,
       KvGeIntersectionRecord::surfacePairPoint(KvGePoint2d(1, 2), KvGePoint2d(3, 4)),
       {"dim", "params1", "params2"}},
      {"point curve/curve",
       kGeIsxCurve,
       kGeIsxCurve,
       KvGeIntersectionRecord::curvePairPoint(0.1, 0.2, r1, r2),
       {"dim", "param1", "range1", "param2", "range2"}},
      {"overlap curve/curve",
       kGeIsxCurve,
       kGeIsxCurve,
       KvGeIntersectionRecord::curvePairOverlap(r1, r2, true),
       {"dim", "range1", "range2", "reversed"}},
      {"overlap curve/surface",
       kGeIsxCurve,
       kGeIsxSurface,
       KvGeIntersectionRecord::curveSurfaceOverlap(r1, &uv2, r2, false),
       {"dim", "range1", "curve2", "range2", "reversed"}},
      {"overlap surface/curve",
       kGeIsxSurface,
       kGeIsxCurve,
       [&] {
         KvGeIntersectionRecord s = KvGeIntersectionRecord::curveSurfaceOverlap(r1, &uv2, r2, 0);
         s.swapSides();
         return s;
       }(),
       {"dim", "curve1", "range1", "range2", "reversed"}},
      {"overlap surface/surface",
       kGeIsxSurface,
       kGeIsxSurface,
       KvGeIntersectionRecord::surfacePairOverlap(&spine, r, &uv1, r1, &uv2, r2, true, false),
       {"dim", "curve", "range", "curve1", "range1", "reversed1", "curve2", "range2", "reversed2"}},
      {"overlap surface/surface without its second curve",
       kGeIsxSurface,
       kGeIsxSurface,
       KvGeIntersectionRecord::surfacePairOverlap(&spine, r, &uv1, r1, nullptr, r2, false, true),
       {"dim", "curve", "range", "curve1", "range1", "reversed1", "range2", "reversed2"}},
      {"coincidence", kGeIsxSurface, kGeIsxSurface, KvGeIntersectionRecord::coincidence(), {"dim"}},
      {"unknown dimension",
       kGeIsxCurve,
       kGeIsxCurve,
       [] {
         KvGeIntersectionRecord s;
         s.dim = 5;
         return s;
       }(),
       {"dim"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvJsonData::JFile file;
    KvArray<KvGeIntersectionRecord> one;
    one.append(c.record);
    geIsxWritten(c.kind1, c.kind2, one, file);
    const auto keys = geIsxKeysOf(file);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], c.keys);
  }
}

TEST(KvGeJsonIntersections, RecordsAreWrittenWithTheirValues) {
  KvArray<KvGeIntersectionRecord> rs;
  rs.append(KvGeIntersectionRecord::curveSurfacePoint(0.25, KvGePoint2d(1.5, -2), {0.125, 0.375}));
  rs.append(KvGeIntersectionRecord::coincidence());
  KvJsonData::JFile file;
  EXPECT_EQ(geIsxWritten(kGeIsxCurve, kGeIsxSurface, rs, file),
            "[{dim:0,param1:0.25,range1:[0.125,0.375]~,params2:[1.5,-2]~},{dim:2}]");
}

TEST(KvGeJsonIntersections, RecordsReadBackFieldByFieldAndWriteTheSameAgain) {
  KvGeLineSeg2d uv1(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  KvGeLineSeg2d uv2(KvGePoint2d(2, 0), KvGePoint2d(2, 1));
  KvGeCircArc3d arc(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1), 2.0);
  const KvGeRange unbounded = kvgeUnboundedRange;
  struct Case {
    const char* what;
    int32_t kind1, kind2;
    KvGeIntersectionRecord record;
  };
  const Case cases[] = {
      {"curve pair point", kGeIsxCurve, kGeIsxCurve,
       KvGeIntersectionRecord::curvePairPoint(0.1, -7.5, {0.0, 0.2}, {-8.0, -7.0})},
      {"curve surface point", kGeIsxCurve, kGeIsxSurface,
       KvGeIntersectionRecord::curveSurfacePoint(3.25, KvGePoint2d(0.5, 0.75), {3.0, 3.5})},
      {"surface curve point", kGeIsxSurface, kGeIsxCurve,
       [] {
         KvGeIntersectionRecord s =
             KvGeIntersectionRecord::curveSurfacePoint(3.25, KvGePoint2d(0.5, 0.75), {3.0, 3.5});
         s.swapSides();
         return s;
       }()},
      {"surface pair point", kGeIsxSurface, kGeIsxSurface,
       KvGeIntersectionRecord::surfacePairPoint(KvGePoint2d(1, 2), KvGePoint2d(-3, 4e-12))},
      {"curve pair overlap", kGeIsxCurve, kGeIsxCurve,
       KvGeIntersectionRecord::curvePairOverlap({0.5, 1.0}, {-1e100, 2.0}, true)},
      {"curve surface overlap", kGeIsxCurve, kGeIsxSurface,
       KvGeIntersectionRecord::curveSurfaceOverlap({1.0, 2.0}, &uv2, {0.0, 1.0}, true)},
      {"surface pair overlap", kGeIsxSurface, kGeIsxSurface,
       KvGeIntersectionRecord::surfacePairOverlap(&arc, {0.0, 1.5}, &uv1, {0.25, 0.75}, &uv2,
                                                  {0.0, 0.5}, false, true)},
      {"coincidence", kGeIsxSurface, kGeIsxSurface, KvGeIntersectionRecord::coincidence()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<KvGeIntersectionRecord> rs;
    rs.append(c.record);
    rs.append(c.record);
    KvJsonData::JFile file;
    const std::string first = geIsxWritten(c.kind1, c.kind2, rs, file);
    GeIsxReadBack back;
    geIsxRead(file, back);
    ASSERT_EQ(back.records.length(), 2);
    for (const KvGeIntersectionRecord& b : back.records) {
      const KvGeIntersectionRecord& a = c.record;
      EXPECT_EQ(b.dim, a.dim);
      EXPECT_EQ(b.param1.x, a.param1.x);
      EXPECT_EQ(b.param1.y, a.param1.y);
      EXPECT_EQ(b.param2.x, a.param2.x);
      EXPECT_EQ(b.param2.y, a.param2.y);
      // A range the record was not written with reads back unbounded.
      const std::vector<std::string> written = geIsxKeysOf(file)[0];
      const auto wrote = [&](const char* key) {
        return std::find(written.begin(), written.end(), key) != written.end();
      };
      EXPECT_TRUE(geIsxSameRange(b.range, wrote("range") ? a.range : unbounded));
      EXPECT_TRUE(geIsxSameRange(b.range1, wrote("range1") ? a.range1 : unbounded));
      EXPECT_TRUE(geIsxSameRange(b.range2, wrote("range2") ? a.range2 : unbounded));
      EXPECT_EQ(b.reversed, a.reversed);
      EXPECT_EQ(b.reversed1, a.reversed1);
      EXPECT_EQ(b.reversed2, a.reversed2);
      ASSERT_EQ(b.curve != nullptr, a.curve != nullptr);
      ASSERT_EQ(b.curve1 != nullptr, a.curve1 != nullptr);
      ASSERT_EQ(b.curve2 != nullptr, a.curve2 != nullptr);
      // Curves are new objects that follow the written ones.
      for (const double t : {0.0, 0.3, 1.0}) {
        if (a.curve) {
          EXPECT_NE(b.curve, a.curve);
          EXPECT_LT((b.curve->evalPoint(t) - a.curve->evalPoint(t)).length(), 1e-12);
        }
        if (a.curve1) {
          EXPECT_NE(b.curve1, a.curve1);
          EXPECT_LT((b.curve1->evalPoint(t) - a.curve1->evalPoint(t)).length(), 1e-12);
        }
        if (a.curve2) {
          EXPECT_NE(b.curve2, a.curve2);
          EXPECT_LT((b.curve2->evalPoint(t) - a.curve2->evalPoint(t)).length(), 1e-12);
        }
      }
    }
    KvJsonData::JFile again;
    EXPECT_EQ(geIsxWritten(c.kind1, c.kind2, back.records, again), first);
  }
}

TEST(KvGeJsonIntersections, MissingKeysTakeTheirDefaults) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file,
                       "{\"hits\": [{\"dim\": 2},"
                       " {\"dim\": 0, \"param1\": 4, \"params1\": [5, 6], \"param2\": 7}]}");
  GeIsxReadBack back;
  KvJsonData::Reader r(file.root());
  // Whatever the records held before is replaced.
  back.records.resize(5);
  kvgeReadIntersectionRecords(r, "hits", back.records);
  ASSERT_EQ(back.records.length(), 2);
  const KvGeIntersectionRecord& c = back.records[0];
  EXPECT_EQ(c.dim, 2);
  for (const KvGeRange* range : {&c.range, &c.range1, &c.range2}) {
    EXPECT_EQ(range->lowerBound, -1e100);
    EXPECT_EQ(range->upperBound, 1e100);
  }
  EXPECT_EQ(c.param1.x, 0.0);
  EXPECT_EQ(c.param1.y, 0.0);
  EXPECT_EQ(c.param2.x, 0.0);
  EXPECT_EQ(c.param2.y, 0.0);
  EXPECT_FALSE(c.reversed || c.reversed1 || c.reversed2);
  EXPECT_TRUE(!c.curve && !c.curve1 && !c.curve2);
  // "params1" gives both numbers after "param1" gave the first.
  const KvGeIntersectionRecord& p = back.records[1];
  EXPECT_EQ(p.param1.x, 5.0);
  EXPECT_EQ(p.param1.y, 6.0);
  EXPECT_EQ(p.param2.x, 7.0);
  EXPECT_EQ(p.param2.y, 0.0);
  EXPECT_EQ(p.range1.lowerBound, -1e100);
  EXPECT_EQ(p.range1.upperBound, 1e100);
}

TEST(KvGeJsonIntersections, HostileRecordsAreRefusedWithThePathAndLeakNothing) {
  const char* const lineseg =
      "{\"type\": \"lineseg2d\", \"start\": [0, 0], \"end\": [1, 0],"
      " \"interval\": {\"lowerBound\": 0, \"upperBound\": 1}}";
  const std::string first =
      std::string("{\"dim\": 1, \"curve1\": ") + lineseg + ", \"curve2\": " + lineseg + "}";
  struct Case {
    std::string literal;
    std::string message;
  };
  const Case cases[] = {
      {"{}", "(NULL): no property named \"hits\""},
      {"{\"hits\": {}}", "(NULL): property \"hits\" has type 4 instead of 5"},
      {"{\"hits\": [3]}", "hits->(NULL): property \"\" has type 2 instead of 4"},
      {"{\"hits\": [{\"param1\": 1}]}", "hits->[0]->(NULL): no property named \"dim\""},
      {"{\"hits\": [{\"dim\": 7.5}]}", "hits->[0]->(NULL): expected integer, found real 7.5"},
      {"{\"hits\": [{\"dim\": 0, \"params2\": [1, 2, 3]}]}",
       "hits->[0]->params2->(NULL): Vector2d: expected 2 elements, found 3"},
      {"{\"hits\": [{\"dim\": 0, \"range1\": [1]}]}",
       "hits->[0]->range1->(NULL): Range: expected 2 elements, found 1"},
      {"{\"hits\": [{\"dim\": 0, \"param1\": \"x\"}]}",
       "hits->[0]->(NULL): property \"param1\" has type 1 instead of 2"},
      // Curves read before the fault, in this element and in earlier ones, are deleted.
      {"{\"hits\": [" + first + ", " + first +
           ", {\"dim\": 1, \"curve\": {\"type\": \"spiral\"}}]}",
       "hits->[2]->curve->(NULL): unknown curve3d type"},
      {"{\"hits\": [{\"dim\": 1, \"curve\": {\"type\": \"line3d\", \"origin\": [0, 0, 0],"
       " \"direction\": [0, 0, 1]}, \"curve2\": {\"type\": \"line3d\"}}]}",
       "hits->[0]->curve2->(NULL): unknown curve2d type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    KvJsonData::JFile file;
    kvJsonTestDocs::fill(file, c.literal.c_str());
    KvJsonData::Reader r(file.root());
    GeIsxReadBack back;
    back.records.resize(1);
    std::string message = "(read)";
    try {
      kvgeReadIntersectionRecords(r, "hits", back.records);
    } catch (const KvDataReaderError& e) {
      message = e.message();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(back.records.length(), 0);
  }
}

KvGeIntersectorSettings geIsxSettingsBack(const KvGeIntersectorSettings& s, std::string* dump) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  kvgeWriteIntersectorSettings(w, "settings", s);
  EXPECT_EQ(w.depth(), 1u);
  if (dump) *dump = kvJsonTestDocs::dumpOf(file.root(), "settings");
  KvJsonData::Reader r(file.root());
  KvGeIntersectorSettings back;
  kvgeReadIntersectorSettings(r, "settings", back);
  EXPECT_EQ(r.depth(), 1u);
  return back;
}

TEST(KvGeJsonIntersections, SettingsWriteTheToleranceAndTheOptionsThatAreOn) {
  std::string dump;
  const KvGeIntersectorSettings defaults;
  KvGeIntersectorSettings back = geIsxSettingsBack(defaults, &dump);
  EXPECT_EQ(dump, "{tol3d:[1e-10,1e-10]~,genericAlgorithm:true,analyticCases:true}");
  EXPECT_TRUE(back.genericAlgorithm && back.analyticCases);
  EXPECT_EQ(back.zeroCurveLength, -1.0);

  KvGeIntersectorSettings s;
  s.tol3d.equalPoint = 1e-6;
  s.tol3d.equalVector = 2e-8;
  s.zeroCurveLength = 0.0;
  s.genericAlgorithm = false;
  s.analyticCases = false;
  geIsxSettingsBack(s, &dump);
  EXPECT_EQ(dump, "{tol3d:[9.9999999999999995e-07,2e-08]~,zeroCurveLength:0}");
  s.zeroCurveLength = -0.5;
  geIsxSettingsBack(s, &dump);
  EXPECT_EQ(dump, "{tol3d:[9.9999999999999995e-07,2e-08]~}");
}

TEST(KvGeJsonIntersections, EachOptionRoundTripsAloneUnderItsKey) {
  struct Option {
    const char* key;
    bool KvGeIntersectorSettings::*member;
  };
  const Option options[] = {
      {"recognizeInput", &KvGeIntersectorSettings::recognizeInput},
      {"skipEndPointsFromResult", &KvGeIntersectorSettings::skipEndPointsFromResult},
      {"genericAlgorithm", &KvGeIntersectorSettings::genericAlgorithm},
      {"analyticCases", &KvGeIntersectorSettings::analyticCases},
      {"analyticCasesValidation", &KvGeIntersectorSettings::analyticCasesValidation},
      {"detectSelfIntersections", &KvGeIntersectorSettings::detectSelfIntersections},
      {"unboundedMode", &KvGeIntersectorSettings::unboundedMode},
      {"extendedAlgorithm", &KvGeIntersectorSettings::extendedAlgorithm},
      {"estimateWidth", &KvGeIntersectorSettings::estimateWidth},
      {"widenRanges", &KvGeIntersectorSettings::widenRanges},
  };
  for (const Option& on : options) {
    SCOPED_TRACE(on.key);
    KvGeIntersectorSettings s;
    for (const Option& o : options)
      s.*o.member = false;
    s.*on.member = true;
    s.zeroCurveLength = 0.125;
    std::string dump;
    const KvGeIntersectorSettings back = geIsxSettingsBack(s, &dump);
    EXPECT_EQ(dump,
              std::string("{tol3d:[1e-10,1e-10]~,zeroCurveLength:0.125,") + on.key + ":true}");
    for (const Option& o : options)
      EXPECT_EQ(back.*o.member, o.member == on.member) << o.key;
    EXPECT_EQ(back.zeroCurveLength, 0.125);
  }
}

TEST(KvGeJsonIntersections, SettingsReadKeepTheUnrecordedMembersAndNeedTheTolerance) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file,
                       "{\"settings\": {\"tol3d\": [0.5, 0.25]}, \"bare\": {},"
                       " \"odd\": {\"tol3d\": [1, 2, 3]}}");
  KvGeVertexList list(nullptr, KvArray<int32_t>());
  KvGeIntersectorSettings s;
  s.vertexList = &list;
  s.useGeometryCopies = true;
  s.unboundedMode = true;
  s.zeroCurveLength = 4.0;
  KvJsonData::Reader r(file.root());
  kvgeReadIntersectorSettings(r, "settings", s);
  EXPECT_EQ(s.tol3d.equalPoint, 0.5);
  EXPECT_EQ(s.tol3d.equalVector, 0.25);
  // Options read from keys only; the tolerance alone turns the algorithms off.
  EXPECT_FALSE(s.genericAlgorithm || s.analyticCases || s.unboundedMode);
  EXPECT_EQ(s.zeroCurveLength, -1.0);
  EXPECT_EQ(s.vertexList, &list);
  EXPECT_TRUE(s.useGeometryCopies);

  const std::pair<const char*, const char*> faults[] = {
      {"bare", "bare->(NULL): no property named \"tol3d\""},
      {"odd", "odd->tol3d->(NULL): Tolerance: expected 2 elements, found 3"},
      {"absent", "(NULL): no property named \"absent\""},
  };
  for (const auto& [key, message] : faults) {
    KvJsonData::Reader fresh(file.root());
    try {
      kvgeReadIntersectorSettings(fresh, key, s);
      ADD_FAILURE() << key << " read";
    } catch (const KvDataReaderError& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
}

}  // namespace
