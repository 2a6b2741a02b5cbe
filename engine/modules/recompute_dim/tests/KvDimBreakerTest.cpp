// Dimension breaks: a line of a block cut where a line, a circle or a text box crosses it and
// between the points of a static break, an arc cut near its start, break data without
// references changing nothing, and two dimensions that break each other rebuilt without end.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbBreakData.h"
#include "KvDbCircle.h"
#include "KvDbDictionary.h"
#include "KvDimBlockTestHelpers.h"
#include "KvDimBreaker.h"
#include "KvOrdinateDimRecomputor.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimbreakertest {

namespace {

using namespace kvdimblocktesthelpers;
constexpr double kPi = std::numbers::pi;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

KvSmartPtr<KvDbEntity> lineOf(const KvGePoint3d& a, const KvGePoint3d& b) {
  const auto l = KvDbLine::createInstance();
  l->putStartPoint(a);
  l->putEndPoint(b);
  return KvSmartPtr<KvDbEntity>(l.get());
}

KvDbBreakPointRefPtr crossingRef(KvDbObjectId breaking) {
  const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
  KvDbBreakSubentPath path;
  path.ids.push_back(breaking);
  ref->putSubentPath(path);
  return ref;
}

KvDbBreakPointRefPtr staticRef(const KvGePoint3d& a, const KvGePoint3d& b, int32_t index) {
  const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
  ref->putRefType(2);
  ref->putPoint1(a);
  ref->putPoint2(b);
  ref->putTargetIndex(index);
  return ref;
}

}  // namespace

class DimBreaker : public KvRecomputeDimTest {
 protected:
  // The pieces the block's entities become under the references, with a break size of 0.5.
  KvDbEntityArray broken(KvDbEntityArray block, const std::vector<KvDbBreakPointRefPtr>& refs) {
    const KvDbBreakDataPtr data = KvDbBreakData::createInstance();
    for (const auto& r : refs) data->addPointRef(r);
    KvDimBreaker breaker(0.5);
    breaker.setUp(block, KvGeMatrix3d());
    breaker.applyBreaks(*data);
    return breaker.result;
  }
};

TEST_F(DimBreaker, LinesAreCutWhereOthersCrossThem) {
  const double h = 0.25;
  const KvDbObjectId middle = addToModelSpace(lineOf(pt(5, -5), pt(5, 5)).get());
  const KvDbObjectId nearStart = addToModelSpace(lineOf(pt(0.1, -5), pt(0.1, 5)).get());
  const KvDbObjectId away = addToModelSpace(lineOf(pt(20, -5), pt(20, 5)).get());
  const auto circle = KvDbCircle::createInstance();
  circle->putCenter(pt(5, 0));
  circle->putRadius(2.0);
  const KvDbObjectId ring = addToModelSpace(circle.get());
  struct Case {
    const char* name;
    std::vector<KvDbBreakPointRefPtr> refs;
    std::vector<std::pair<KvGePoint3d, KvGePoint3d>> pieces;
  };
  const Case cases[] = {
      {"crossed at the middle", {crossingRef(middle)}, {{pt(0, 0), pt(5 - h, 0)}, {pt(5 + h, 0), pt(10, 0)}}},
      {"crossed near the start", {crossingRef(nearStart)}, {{pt(0.1 + h, 0), pt(10, 0)}}},
      {"a circle crossing twice",
       {crossingRef(ring)},
       {{pt(0, 0), pt(3 - h, 0)}, {pt(3 + h, 0), pt(7 - h, 0)}, {pt(7 + h, 0), pt(10, 0)}}},
      {"nothing crosses", {crossingRef(away)}, {{pt(0, 0), pt(10, 0)}}},
      {"no references", {}, {{pt(0, 0), pt(10, 0)}}},
      {"static break inside", {staticRef(pt(2, 1), pt(4, -1), -1)}, {{pt(0, 0), pt(2, 0)}, {pt(4, 0), pt(10, 0)}}},
      {"static break beyond the end", {staticRef(pt(8, 1), pt(14, 1), -1)}, {{pt(0, 0), pt(8, 0)}}},
      {"static break wholly outside", {staticRef(pt(12, 1), pt(14, 1), -1)}, {{pt(0, 0), pt(10, 0)}}},
      {"static break of another index", {staticRef(pt(2, 1), pt(4, -1), 3)}, {{pt(0, 0), pt(10, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbEntityArray result = broken({lineOf(pt(0, 0), pt(10, 0))}, c.refs);
    ASSERT_EQ(result.size(), c.pieces.size());
    for (const auto& [a, b] : c.pieces) EXPECT_TRUE(hasLine(result, a, b, 1e-9)) << str(a) << str(b);
  }
}

TEST_F(DimBreaker, AnArcCrossedNearItsStartBeginsAfterTheGap) {
  const auto arc = KvDbArc::createInstance();
  arc->putCenter(pt(0, 0));
  arc->putRadius(10.0);
  arc->putStartAngle(0.0);
  arc->putEndAngle(kPi / 2);
  // A vertical line crossing the arc just after its start.
  const double a = 0.01;
  const KvDbObjectId crossing =
      addToModelSpace(lineOf(pt(10 * std::cos(a), 0), pt(10 * std::cos(a), 5)).get());
  const KvDbEntityArray result = broken({KvSmartPtr<KvDbEntity>(arc.get())}, {crossingRef(crossing)});
  ASSERT_EQ(result.size(), 1u);
  const auto piece = KvSmartPtr<KvDbArc>::queryFrom(result[0].get());
  ASSERT_TRUE(piece);
  EXPECT_NEAR(piece->fetchStartAngle(), a + kvHalfGapAngle(0.25, 10.0), 1e-9);
  EXPECT_NEAR(piece->fetchEndAngle(), kPi / 2, 1e-12);
  EXPECT_NEAR(kvHalfGapAngle(0.25, 0.0), kPi, 0.0);
}

TEST_F(DimBreaker, ATextBoxCutsTheLineAcrossItsWidth) {
  const auto text = KvDbMText::createInstance();
  text->applyDatabaseDefaults(database.get());
  text->putContents(KvString(u"ABC"));
  text->putTextHeight(1.0);
  text->putAttachment(KvDbMText::kMiddleCenter);
  text->putLocation(pt(5, 0));
  const KvDbObjectId id = addToModelSpace(text.get());
  KvArray<KvGePoint3d> corners;
  KvSmartPtr<KvDbMText>::queryFrom(id.openOrThrow().get())->fetchBoxCorners(corners);
  ASSERT_EQ(corners.length(), 4);
  const double left = std::min(corners[0].x, corners[2].x), right = std::max(corners[1].x, corners[3].x);
  const KvDbEntityArray result = broken({lineOf(pt(0, 0), pt(10, 0))}, {crossingRef(id)});
  ASSERT_EQ(result.size(), 2u);
  EXPECT_TRUE(hasLine(result, pt(0, 0), pt(left - 0.25, 0), 1e-9));
  EXPECT_TRUE(hasLine(result, pt(right + 0.25, 0), pt(10, 0), 1e-9));
}

TEST_F(DimBreaker, DimensionsBreakingEachOtherAreRebuiltOnce) {
  const KvDbObjectId first = addRotated(pt(0, 0), pt(10, 0), pt(0, 5), 0.0);
  const KvDbObjectId second = addRotated(pt(5, -5), pt(5, 10), pt(2, 0), kPi / 2);
  auto breakWith = [&](KvDbObjectId owner, KvDbObjectId breaking) {
    const KvDbBreakDataPtr data = KvDbBreakData::createInstance();
    data->putDimensionId(owner);
    data->addPointRef(crossingRef(breaking));
    data->addPointRef(crossingRef(owner));
    const auto opened = KvDbDimension::cast(owner.openOrThrow(KvDb::openForWriting).get());
    opened->ensureExtensionDictionary();
    const auto dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(
        opened->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    dictionary->store(KvString(u"ACAD_BREAKDATA"), data.get());
  };
  breakWith(first, second);
  breakWith(second, first);
  rebuild(first);
  rebuild(second);
  rebuild(first);
  // The first dimension's line at y = 5 (already in two at its text) is cut where the second's
  // dimension line (x = 2) crosses it.
  size_t pieces = 0;
  for (const auto& l : ofKind<KvDbLine>(blockEntities(first)))
    if (std::fabs(l->fetchStartPoint().y - 5) < 1e-9 && std::fabs(l->fetchEndPoint().y - 5) < 1e-9)
      ++pieces;
  EXPECT_GE(pieces, 3u);
  EXPECT_TRUE(host.warnings.empty());
}

}  // namespace kvdimbreakertest
