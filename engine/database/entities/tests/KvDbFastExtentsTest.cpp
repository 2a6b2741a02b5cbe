#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbFace.h"
#include "KvDbLine.h"
#include "KvDbSolid.h"
#include "KvDbSpline.h"
#include "KvDbText.h"
#include "KvGeExtents3d.h"

namespace kvdbfastextentstest {

namespace {

constexpr double kPi = std::numbers::pi;

using FastExtentsTest = KvDbEntitiesTest;

}  // namespace

TEST_F(FastExtentsTest, EntitiesWithoutTheirOwnRuleAreMeasuredByTheirDrawing) {
  const double s = std::sqrt(0.5);
  struct Case {
    const char* what;
    std::function<KvSmartPtr<KvDbEntity>()> make;
    KvGePoint3d low, high;
  };
  const Case cases[] = {
      {"circle",
       [] {
         const auto c = KvDbCircle::createInstance();
         c->putCenter({1, 1, 0});
         c->putRadius(2);
         return KvSmartPtr<KvDbEntity>(c.get());
       },
       {-1, -1, 0},
       {3, 3, 0}},
      {"circle on a tilted plane",
       [&] {
         const auto c = KvDbCircle::createInstance();
         c->putNormal({s, 0, s});
         c->putRadius(1);
         return KvSmartPtr<KvDbEntity>(c.get());
       },
       {-s, -1, -s},
       {s, 1, s}},
      {"arc from 45 to 135 degrees",
       [] {
         const auto a = KvDbArc::createInstance();
         a->putRadius(2);
         a->putStartAngle(kPi / 4);
         a->putEndAngle(3 * kPi / 4);
         return KvSmartPtr<KvDbEntity>(a.get());
       },
       {-std::sqrt(2.0), std::sqrt(2.0), 0},
       {std::sqrt(2.0), 2, 0}},
      {"arc crossing angle zero, seen from below",
       [] {
         const auto a = KvDbArc::createInstance();
         a->putNormal({0, 0, -1});
         a->putRadius(1);
         a->putStartAngle(-kPi / 2);
         a->putEndAngle(kPi / 2);
         return KvSmartPtr<KvDbEntity>(a.get());
       },
       // Angles run clockwise seen from above: the half on the negative x side.
       {-1, -1, 0},
       {0, 1, 0}},
      {"solid with thickness",
       [] {
         const auto solid = KvDbSolid::createInstance();
         solid->putPointAt(0, {0, 0, 0});
         solid->putPointAt(1, {2, 0, 0});
         solid->putPointAt(2, {0, 3, 0});
         solid->putPointAt(3, {2, 3, 0});
         solid->putThickness(4);
         return KvSmartPtr<KvDbEntity>(solid.get());
       },
       {0, 0, 0},
       {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbEntity> entity = c.make();
    KvGeExtents3d box;
    ASSERT_EQ(entity->geometricExtents(box), eOk);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(box.minPoint[i], c.low[i], 1e-12) << "min " << i;
      EXPECT_NEAR(box.maxPoint[i], c.high[i], 1e-12) << "max " << i;
    }
  }
}

TEST_F(FastExtentsTest, TheFastExtentsOfAResidentLineAndOfNothing) {
  KvDbObjectId id;
  {
    const auto line = KvDbLine::createInstance();
    line->putStartPoint({0, 0, 0});
    line->putEndPoint({1, 2, 3});
    id = add(line.get());
  }
  {
    const KvSmartPtr<KvDbObject> open = id.open();
    KvGeExtents3d box;
    ASSERT_TRUE(kvdbFastGeometricExtents(KvDbEntity::cast(open.get()).get(), box));
    EXPECT_TRUE(box.isEqualTo(KvGeExtents3d({0, 0, 0}, {1, 2, 3})));
  }
  // A text without characters draws nothing.
  const auto text = KvDbText::createInstance();
  KvGeExtents3d box;
  EXPECT_EQ(text->geometricExtents(box), eNullExtents);
  EXPECT_FALSE(kvdbFastGeometricExtents(text.get(), box));
  EXPECT_FALSE(box.isValidExtents());
}

}  // namespace kvdbfastextentstest
