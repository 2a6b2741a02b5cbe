#include <gtest/gtest.h>

#include <map>
#include <cstdint>
#include <memory>
#include <vector>

#include "KvGeCurvePairIntersector.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeLine3d.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeReplayOperators.h"
#include "KvGeUvBox.h"

namespace kvgeintersectionsettingstest {

namespace {

using P = KvGePoint3d;

// The flags in the record's field order, so that one table checks them all.
std::vector<bool> flagsOf(const KvGeIntersectionSettings& s) {
  return {s.recognizeInput,      s.skipEndPointsFromResult, s.useGeometryCopies,
          s.genericAlgorithm,    s.analyticCases,           s.analyticCasesValidation,
          s.detectSelfIntersections, s.unboundedMode,       s.extendedAlgorithm,
          s.estimateWidth,       s.widenRanges};
}

TEST(KvGeIntersectionSettings, DefaultsAndInitWithAlgorithms) {
  const KvGeIntersectionSettings d;
  EXPECT_EQ(flagsOf(d), (std::vector<bool>{false, false, false, true, true, false, false, false,
                                           false, false, false}));
  EXPECT_EQ(d.zeroCurveLength, -1.0);
  EXPECT_EQ(d.vertexList, nullptr);
  EXPECT_EQ(d.tol3d.equalPoint, kvgeDefaultTolerance.equalPoint);
  EXPECT_EQ(d.tol3d.equalVector, kvgeDefaultTolerance.equalVector);

  KvGeIntersectionSettings s;
  s.setRecognizeInput(true).setUnboundedMode(true).setZeroCurveLength(3.0);
  s.tol3d = KvGeTolerance{1e-3, 1e-4};
  s.initWithAlgorithms(false);
  // Everything back to the defaults, with both algorithm flags off.
  EXPECT_EQ(flagsOf(s), (std::vector<bool>{false, false, false, false, false, false, false, false,
                                           false, false, false}));
  EXPECT_EQ(s.zeroCurveLength, -1.0);
  EXPECT_EQ(s.tol3d.equalPoint, 1e-10);
  s.initWithAlgorithms(true);
  EXPECT_EQ(flagsOf(s), flagsOf(d));
}

// A record goes through each intersector's import and export; the fields an intersector does not
// use come back at the record's defaults, and zeroCurveLength is never taken from the record.
TEST(KvGeIntersectionSettings, EachIntersectorCarriesOnlyTheFieldsItUses) {
  KvGeVertexList list(nullptr, KvArray<int32_t>());
  KvGeIntersectionSettings in;
  in.tol3d = KvGeTolerance{1e-7, 1e-6};
  in.setZeroCurveLength(2.0).setVertexList(&list).setRecognizeInput(true);
  in.setSkipEndPointsFromResult(true).setGenericAlgorithm(false).setAnalyticCases(false);
  in.setAnalyticCasesValidation(true).setDetectSelfIntersections(true).setUnboundedMode(true);
  in.setExtendedAlgorithm(true).setWidthEstimation(true, true);
  in.useGeometryCopies = true;
  using Trip = KvGeIntersectionSettings (*)(const KvGeIntersectionSettings&);
  const struct {
    const char* what;
    Trip trip;
    std::vector<int32_t> carried;  // indices in flagsOf
  } cases[] = {
      {"curve/surface",
       [](const KvGeIntersectionSettings& s) {
         KvGeGeometryIntersector x;
         x.applySettings(s);
         return x.getSettings();
       },
       {0, 1, 3, 4, 5, 7, 9, 10}},
      {"curve pair",
       [](const KvGeIntersectionSettings& s) {
         KvGeCurvePairIntersector x;
         x.setSettings(s);
         return x.settings();
       },
       {0, 1, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"surface/surface",
       [](const KvGeIntersectionSettings& s) {
         KvGeSurfacesIntersector x;
         x.applySettings(s);
         KvGeIntersectionSettings out;
         x.getSettings(out);
         return out;
       },
       {0, 1, 2, 3, 4, 5, 7}},
  };
  for (const auto& c : cases) {
    const KvGeIntersectionSettings out = c.trip(in);
    std::vector<bool> expected = flagsOf(KvGeIntersectionSettings());
    for (const int32_t flag : c.carried) expected[flag] = flagsOf(in)[flag];
    EXPECT_EQ(flagsOf(out), expected) << c.what;
    EXPECT_EQ(out.tol3d.equalVector, 1e-7) << c.what;
    EXPECT_EQ(out.tol3d.equalPoint, 1e-6) << c.what;
    EXPECT_EQ(out.vertexList, &list) << c.what;
    EXPECT_EQ(out.zeroCurveLength, -1.0) << c.what;
  }
}

TEST(KvGeIntersectionSettings, EachSetterChangesItsOwnFieldOnly) {
  using Setter = void (*)(KvGeIntersectionSettings&);
  const struct {
    Setter set;
    int32_t flag;  // index in flagsOf
  } cases[] = {
      {[](KvGeIntersectionSettings& s) { s.setRecognizeInput(true); }, 0},
      {[](KvGeIntersectionSettings& s) { s.setSkipEndPointsFromResult(true); }, 1},
      {[](KvGeIntersectionSettings& s) { s.setGenericAlgorithm(false); }, 3},
      {[](KvGeIntersectionSettings& s) { s.setAnalyticCases(false); }, 4},
      {[](KvGeIntersectionSettings& s) { s.setAnalyticCasesValidation(true); }, 5},
      {[](KvGeIntersectionSettings& s) { s.setDetectSelfIntersections(true); }, 6},
      {[](KvGeIntersectionSettings& s) { s.setUnboundedMode(true); }, 7},
      {[](KvGeIntersectionSettings& s) { s.setExtendedAlgorithm(true); }, 8},
  };
  for (const auto& c : cases) {
    KvGeIntersectionSettings s;
    c.set(s);
    std::vector<bool> expected = flagsOf(KvGeIntersectionSettings());
    expected[c.flag] = !expected[c.flag];
    EXPECT_EQ(flagsOf(s), expected) << "flag " << c.flag;
  }
  KvGeIntersectionSettings s;
  s.setWidthEstimation(true, false);
  EXPECT_TRUE(s.estimateWidth);
  EXPECT_FALSE(s.widenRanges);
  s.setWidthEstimation(false, true);
  EXPECT_FALSE(s.estimateWidth);
  EXPECT_TRUE(s.widenRanges);
  KvGeVertexList list(nullptr, KvArray<int32_t>());
  EXPECT_EQ(s.setVertexList(&list).vertexList, &list);
  // The record is a plain value: the copy keeps every field.
  const KvGeIntersectionSettings copy = s;
  EXPECT_EQ(flagsOf(copy), flagsOf(s));
  EXPECT_EQ(copy.vertexList, &list);
}

// A vertex source that counts what the list asks of it.
class Source : public KvGeVertexSource {
 public:
  std::vector<P> points;
  std::vector<bool> removed;
  mutable int32_t pointQueries = 0;
  std::map<std::pair<int32_t, int32_t>, double> slots;  // (vertex, side) -> value
  mutable std::vector<int32_t> sidesAsked;
  bool isVertexRemoved(int32_t v) const override { return removed[v]; }
  P vertexPoint(int32_t v) const override {
    ++pointQueries;
    return points[v];
  }
  void vertexSideItem(int32_t v, int32_t side, void*& item, void*& data) const override {
    sidesAsked.push_back(side);
    item = reinterpret_cast<void*>(static_cast<intptr_t>(v * 2 + side + 1));
    data = nullptr;
  }
  void setItemValue(void* item, int32_t slot, double value) override {
    EXPECT_EQ(slot, 0);
    const intptr_t key = reinterpret_cast<intptr_t>(item) - 1;
    slots[{static_cast<int32_t>(key / 2), static_cast<int32_t>(key % 2)}] = value;
  }
};

TEST(KvGeVertexList, EndsAtVertices) {
  Source source;
  source.points = {P(5, 5, 5), P(0, 0, 0), P(1, 0, 0), P(0.0005, 0, 0)};
  source.removed = {false, false, false, false};
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 0, 0));
  const KvGeRange whole{0.0, 1.0};
  const KvGeRange shortRange{0.0, 0.001};
  const struct {
    std::vector<int32_t> listed;
    std::vector<bool> removed;
    KvGeRange range;
    double distance;
    bool expected;
  } cases[] = {
      {{1, 2}, {false, false, false, false}, whole, 1e-6, true},
      {{2, 1}, {false, false, false, false}, whole, 1e-6, true},
      {{0, 1}, {false, false, false, false}, whole, 1e-6, false},
      // One vertex may match both ends of a short piece.
      {{3}, {false, false, false, false}, shortRange, 1e-3, true},
      // A removed vertex is skipped.
      {{1, 2}, {false, false, true, false}, whole, 1e-6, false},
      {{1, 2}, {false, false, false, false}, whole, 0.0, true},
  };
  for (const auto& c : cases) {
    source.removed = c.removed;
    KvArray<int32_t> indices;
    for (const int32_t i : c.listed) indices.append(i);
    const KvGeVertexList list(&source, indices);
    EXPECT_EQ(list.endsAtVertices(&segment, c.range, c.distance), c.expected);
    EXPECT_TRUE(list.indices().sharesBufferWith(indices));
  }
  source.removed = {false, false, false, false};
  source.pointQueries = 0;
  const KvGeVertexList empty(&source, KvArray<int32_t>());
  EXPECT_FALSE(empty.endsAtVertices(&segment, whole, 1.0));
  EXPECT_EQ(source.pointQueries, 0);
  const KvGeVertexList noSource(nullptr, KvArray<int32_t>{1});
  EXPECT_FALSE(noSource.endsAtVertices(&segment, whole, 1.0));
  const KvGeVertexList listed(&source, KvArray<int32_t>{1, 2});
  EXPECT_FALSE(listed.endsAtVertices(nullptr, whole, 1.0));
  // The answer comes as soon as both ends have a match: the vertices after it are not asked.
  const KvGeVertexList longer(&source, KvArray<int32_t>{1, 2, 0, 3});
  source.pointQueries = 0;
  EXPECT_TRUE(longer.endsAtVertices(&segment, whole, 1e-6));
  EXPECT_EQ(source.pointQueries, 2);
}

TEST(KvGeVertexList, GetVertexAndSides) {
  Source source;
  source.points = {P(1, 2, 3), P(4, 5, 6)};
  source.removed = {false, true};
  const KvGeVertexList list(&source, KvArray<int32_t>{0, 1});
  P point(9, 9, 9);
  ASSERT_TRUE(list.getVertexAndSides(0, point, 0.25, 0.75));
  EXPECT_EQ(point, P(1, 2, 3));
  EXPECT_EQ(source.slots.size(), 2u);
  EXPECT_EQ((source.slots[{0, 0}]), 0.25);
  EXPECT_EQ((source.slots[{0, 1}]), 0.75);
  EXPECT_EQ(source.sidesAsked, (std::vector<int32_t>{0, 1}));
  // Outside the list, or removed: false and nothing changes.
  for (const int32_t k : {-1, 2, 1}) {
    point = P(9, 9, 9);
    EXPECT_FALSE(list.getVertexAndSides(k, point, 1.0, 2.0)) << k;
    EXPECT_EQ(point, P(9, 9, 9));
    EXPECT_EQ(source.slots.size(), 2u);
  }
}

TEST(KvGeReplayGeometryIntersector, KeepsItsOwnCopyOfTheSettings) {
  KvGeIntersectionSettings settings;
  settings.setRecognizeInput(true);
  std::unique_ptr<KvGeReplayGeometryIntersector> op(KvGeReplayGeometryIntersector::create(settings));
  settings.setRecognizeInput(false);
  EXPECT_STREQ(op->name().toAnsi(), "Intersections");
  EXPECT_TRUE(op->isComposite());
  EXPECT_TRUE(op->settings.recognizeInput);
  EXPECT_FALSE(op->isAnalytic);
  EXPECT_FALSE(op->success);
}

}  // namespace

}  // namespace kvgeintersectionsettingstest
