// The text of an arc-length dimension: a "\X" never splits off a second text, and the block ends
// with its four definition points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbArcDimension.h"
#include "KvDbDimension.h"
#include "KvDbMText.h"
#include "KvDbPoint.h"
#include "KvGePoint3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvarcdimtexttest {

namespace {

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

class ArcDimText : public KvRecomputeDimTest {};

}  // namespace

TEST_F(ArcDimText, ALineMarkerBecomesAParagraphBreak) {
  const auto d = KvDbArcDimension::createInstance();
  d->putCenter(pt(0, 0));
  d->putXLine1Point(pt(10, 0));
  d->putXLine2Point(pt(-10, 0));
  d->putArcPoint(pt(0, 12));
  const KvDbObjectId id = addToModelSpace(d.get());
  KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get())
      ->putDimensionText(KvString(u"12\\X34"));
  rebuild(id);
  const auto entities = blockEntities(id);
  std::vector<KvSmartPtr<KvDbMText>> texts;
  for (const auto& e : entities)
    if (const auto t = KvSmartPtr<KvDbMText>::queryFrom(e.get())) texts.push_back(t);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(std::string(texts[0]->fetchContents().toAnsi()), "\\A1;12\\P34");
  // The last four: centre, the two origins and the arc point.
  ASSERT_GE(entities.size(), 4u);
  const KvGePoint3d expected[] = {pt(0, 0), pt(10, 0), pt(-10, 0)};
  for (int i = 0; i < 4; ++i) {
    const auto point = KvSmartPtr<KvDbPoint>::queryFrom(entities[entities.size() - 4 + i].get());
    ASSERT_TRUE(point) << i;
    if (i < 3) EXPECT_TRUE(point->fetchPosition().isEqualTo(expected[i])) << i;
  }
  EXPECT_FALSE(KvSmartPtr<KvDbPoint>::queryFrom(entities[entities.size() - 5].get()));
}

}  // namespace kvarcdimtexttest
