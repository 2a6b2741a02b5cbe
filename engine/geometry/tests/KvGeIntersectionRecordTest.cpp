// The common intersection record: its constructions, the exchange of sides, and the records
// built from the results of the curve-pair, curve-surface and surface-pair intersectors.
#include <gtest/gtest.h>

#include "KvArray.h"
#include "KvGeCurveSurfaceIntersection.h"
#include "KvGeCurvesIntersection.h"
#include "KvGeIntersectionRecord.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeSurfacesIntersection.h"

namespace {

// Every member, so that two records are compared whole.
struct GeIsxRecordView {
  int32_t dim;
  double p[4];
  double ranges[6];
  bool flags[3];
  const void* curves[3];
  bool operator==(const GeIsxRecordView&) const = default;
};

GeIsxRecordView geIsxView(const KvGeIntersectionRecord& r) {
  return {r.dim,
          {r.param1.x, r.param1.y, r.param2.x, r.param2.y},
          {r.range.lowerBound, r.range.upperBound, r.range1.lowerBound, r.range1.upperBound,
           r.range2.lowerBound, r.range2.upperBound},
          {r.reversed, r.reversed1, r.reversed2},
          {r.curve, r.curve1, r.curve2}};
}

constexpr double kGeIsxBig = 1e100;

TEST(KvGeIntersectionRecord, ConstructionsSetWhatTheyNameAndLeaveTheRest) {
  KvGeLineSeg2d c1, c2;
  KvGeLineSeg3d c;
  const KvGeRange r1{1, 2}, r2{3, 4}, r{5, 6};
  struct Case {
    const char* what;
    KvGeIntersectionRecord record;
    GeIsxRecordView expected;
  };
  const Case cases[] = {
      {"default",
       KvGeIntersectionRecord(),
       {0,
        {0, 0, 0, 0},
        {kGeIsxBig, -kGeIsxBig, kGeIsxBig, -kGeIsxBig, kGeIsxBig, -kGeIsxBig},
        {false, false, false},
        {nullptr, nullptr, nullptr}}},
      {"curve pair point",
       KvGeIntersectionRecord::curvePairPoint(0.5, 0.75, r1, r2),
       {0,
        {0.5, 0, 0.75, 0},
        {-kGeIsxBig, kGeIsxBig, 1, 2, 3, 4},
        {false, false, false},
        {nullptr, nullptr, nullptr}}},
      {"curve surface point",
       KvGeIntersectionRecord::curveSurfacePoint(0.5, KvGePoint2d(7, 8), r1),
       {0,
        {0.5, 0, 7, 8},
        {-kGeIsxBig, kGeIsxBig, 1, 2, -kGeIsxBig, kGeIsxBig},
        {false, false, false},
        {nullptr, nullptr, nullptr}}},
      {"surface pair point",
       KvGeIntersectionRecord::surfacePairPoint(KvGePoint2d(1, 2), KvGePoint2d(3, 4)),
       {0,
        {1, 2, 3, 4},
        {-kGeIsxBig, kGeIsxBig, -kGeIsxBig, kGeIsxBig, -kGeIsxBig, kGeIsxBig},
        {false, false, false},
        {nullptr, nullptr, nullptr}}},
      {"curve pair overlap",
       KvGeIntersectionRecord::curvePairOverlap(r1, r2, true),
       {1,
        {0, 0, 0, 0},
        {-kGeIsxBig, kGeIsxBig, 1, 2, 3, 4},
        {true, false, false},
        {nullptr, nullptr, nullptr}}},
      {"curve surface overlap",
       KvGeIntersectionRecord::curveSurfaceOverlap(r1, &c2, r2, true),
       {1,
        {0, 0, 0, 0},
        {-kGeIsxBig, kGeIsxBig, 1, 2, 3, 4},
        {true, false, false},
        {nullptr, nullptr, &c2}}},
      {"surface pair overlap",
       KvGeIntersectionRecord::surfacePairOverlap(&c, r, &c1, r1, &c2, r2, true, false),
       {1, {0, 0, 0, 0}, {5, 6, 1, 2, 3, 4}, {false, true, false}, {&c, &c1, &c2}}},
      {"coincidence",
       KvGeIntersectionRecord::coincidence(),
       {2,
        {0, 0, 0, 0},
        {-kGeIsxBig, kGeIsxBig, -kGeIsxBig, kGeIsxBig, -kGeIsxBig, kGeIsxBig},
        {false, false, false},
        {nullptr, nullptr, nullptr}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_TRUE(geIsxView(k.record) == k.expected);
  }
}

TEST(KvGeIntersectionRecord, SwappingSidesExchangesOnlyWhatBelongsToASide) {
  KvGeLineSeg2d c1, c2;
  KvGeLineSeg3d c;
  KvGeIntersectionRecord r =
      KvGeIntersectionRecord::surfacePairOverlap(&c, {5, 6}, &c1, {1, 2}, &c2, {3, 4}, true, false);
  r.param1 = KvGePoint2d(9, 10);
  r.reversed = true;
  KvGeIntersectionRecord s = r;
  s.swapSides();
  const GeIsxRecordView expected = {
      1, {0, 0, 9, 10}, {5, 6, 3, 4, 1, 2}, {true, false, true}, {&c, &c2, &c1}};
  EXPECT_TRUE(geIsxView(s) == expected);
  s.swapSides();
  EXPECT_TRUE(geIsxView(s) == geIsxView(r));
}

TEST(KvGeIntersectionRecord, CurvePairResultsBecomePointsAndOverlapsInOrder) {
  KvArray<KvGeCurvesIntersection> results;
  results.append(KvGeCurvesIntersection::makePointWithRanges(0.25, 0.5, {0.2, 0.3}, {0.4, 0.6}));
  results.append(KvGeCurvesIntersection::makeOverlap({1, 2}, {3, 4}, true));
  for (const bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    const KvArray<KvGeIntersectionRecord> rs = kvgeIntersectionsFromCurvePairResults(results, swap);
    ASSERT_EQ(rs.length(), 2);
    const GeIsxRecordView point = {0,
                                   {0.25, 0, 0.5, 0},
                                   {-kGeIsxBig, kGeIsxBig, 0.2, 0.3, 0.4, 0.6},
                                   {false, false, false},
                                   {nullptr, nullptr, nullptr}};
    const GeIsxRecordView pointSwapped = {0,
                                          {0.5, 0, 0.25, 0},
                                          {-kGeIsxBig, kGeIsxBig, 0.4, 0.6, 0.2, 0.3},
                                          {false, false, false},
                                          {nullptr, nullptr, nullptr}};
    // The overlap's midpoint parameters of the native result are not carried over.
    const GeIsxRecordView overlap = {1,
                                     {0, 0, 0, 0},
                                     {-kGeIsxBig, kGeIsxBig, 1, 2, 3, 4},
                                     {true, false, false},
                                     {nullptr, nullptr, nullptr}};
    const GeIsxRecordView overlapSwapped = {1,
                                            {0, 0, 0, 0},
                                            {-kGeIsxBig, kGeIsxBig, 3, 4, 1, 2},
                                            {true, false, false},
                                            {nullptr, nullptr, nullptr}};
    EXPECT_TRUE(geIsxView(rs[0]) == (swap ? pointSwapped : point));
    EXPECT_TRUE(geIsxView(rs[1]) == (swap ? overlapSwapped : overlap));
  }
}

TEST(KvGeIntersectionRecord, CurveSurfaceResultsKeepTheParameterCurveOfAnOverlap) {
  KvGeLineSeg2d uv;
  KvArray<KvGeCurveSurfaceIntersection> results;
  KvGeCurveSurfaceIntersection point;
  point.uv = KvGePoint2d(0.5, 0.25);
  point.param = 3.0;
  point.range = {2.5, 3.5};
  results.append(point);
  KvGeCurveSurfaceIntersection overlap;
  overlap.range = {1, 2};
  overlap.uvCurve = &uv;
  overlap.uvRange = {0, 1};
  overlap.reversed = true;
  results.append(overlap);
  const KvArray<KvGeIntersectionRecord> rs =
      kvgeIntersectionsFromCurveSurfaceResults(results, false);
  ASSERT_EQ(rs.length(), 2);
  const GeIsxRecordView p = {0,
                             {3, 0, 0.5, 0.25},
                             {-kGeIsxBig, kGeIsxBig, 2.5, 3.5, -kGeIsxBig, kGeIsxBig},
                             {false, false, false},
                             {nullptr, nullptr, nullptr}};
  const GeIsxRecordView o = {1,
                             {0, 0, 0, 0},
                             {-kGeIsxBig, kGeIsxBig, 1, 2, 0, 1},
                             {true, false, false},
                             {nullptr, nullptr, &uv}};
  EXPECT_TRUE(geIsxView(rs[0]) == p);
  EXPECT_TRUE(geIsxView(rs[1]) == o);
  const KvArray<KvGeIntersectionRecord> swapped =
      kvgeIntersectionsFromCurveSurfaceResults(results, true);
  ASSERT_EQ(swapped.length(), 2);
  EXPECT_EQ(swapped[1].curve1, &uv);
  EXPECT_EQ(swapped[1].curve2, nullptr);
  EXPECT_EQ(swapped[0].param1.x, 0.5);
  EXPECT_EQ(swapped[0].param2.x, 3.0);
}

TEST(KvGeIntersectionRecord, SurfacePairResultsAreCoincidencesCurvesOrPoints) {
  KvGeLineSeg3d c;
  KvGeLineSeg2d c1, c2;
  KvArray<KvGeSurfacesIntersection> results;
  // A coincidence wins over a curve the native record may still carry.
  KvGeSurfacesIntersection same = KvGeSurfacesIntersection::makeOverlap();
  same.curve = &c;
  results.append(same);
  results.append(
      KvGeSurfacesIntersection::makeCurve(&c, {5, 6}, &c1, {1, 2}, true, &c2, {3, 4}, false));
  results.append(KvGeSurfacesIntersection::makePoint(KvGePoint2d(1, 2), KvGePoint2d(3, 4)));
  const KvArray<KvGeIntersectionRecord> rs =
      kvgeIntersectionsFromSurfacePairResults(results, false);
  ASSERT_EQ(rs.length(), 3);
  EXPECT_TRUE(geIsxView(rs[0]) == geIsxView(KvGeIntersectionRecord::coincidence()));
  const GeIsxRecordView curve = {
      1, {0, 0, 0, 0}, {5, 6, 1, 2, 3, 4}, {false, true, false}, {&c, &c1, &c2}};
  EXPECT_TRUE(geIsxView(rs[1]) == curve);
  const GeIsxRecordView point = {
      0,
      {1, 2, 3, 4},
      {-kGeIsxBig, kGeIsxBig, -kGeIsxBig, kGeIsxBig, -kGeIsxBig, kGeIsxBig},
      {false, false, false},
      {nullptr, nullptr, nullptr}};
  EXPECT_TRUE(geIsxView(rs[2]) == point);
  const KvGeIntersectionRecord one =
      KvGeIntersectionRecord::fromSurfacePairResult(results[1], true);
  const GeIsxRecordView swapped = {
      1, {0, 0, 0, 0}, {5, 6, 3, 4, 1, 2}, {false, false, true}, {&c, &c2, &c1}};
  EXPECT_TRUE(geIsxView(one) == swapped);
}

}  // namespace
