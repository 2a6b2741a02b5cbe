// The ordinate's leader with a fixed extension-line length, and the direction of its text.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionKinds.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvGePoint3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvordinateleadertest {

namespace {

constexpr double kTol = 1e-9;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

class OrdinateLeader : public KvRecomputeDimTest {
 protected:
  KvDbObjectId addOrdinate(const KvGePoint3d& feature, const KvGePoint3d& leaderEnd) {
    const auto d = KvDbOrdinateDimension::createInstance();
    d->putOrigin(pt(0, 0));
    d->putDefiningPoint(feature);
    d->putLeaderEndPoint(leaderEnd);
    d->useXAxis();
    return addToModelSpace(d.get());
  }
  static std::vector<KvSmartPtr<KvDbLine>> linesOf(const std::vector<KvSmartPtr<KvDbEntity>>& es) {
    std::vector<KvSmartPtr<KvDbLine>> out;
    for (const auto& e : es)
      if (const auto l = KvSmartPtr<KvDbLine>::queryFrom(e.get())) out.push_back(l);
    return out;
  }
};

}  // namespace

// With DIMFXLON and room for it, the straight leader is DIMFXL long from the leader end towards
// the feature; without room the ordinary offset from the feature applies.
TEST_F(OrdinateLeader, AFixedLengthLeader) {
  const struct {
    double fxl;
    double startY;
  } cases[] = {{1.0, 8 - 1.0}, {6.0, 3 + 0.0625}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fxl);
    const KvDbObjectId id = addOrdinate(pt(5, 3), pt(5, 8));
    override(id, [&](KvDbDimVarSet& v) {
      v.dimtad = 0;
      v.dimasz = 0.18;
      v.dimexo = 0.0625;
      v.dimfxlon = 1;
      v.dimfxl = c.fxl;
    });
    rebuild(id);
    const auto lines = linesOf(blockEntities(id));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0]->fetchStartPoint().x, 5, kTol);
    EXPECT_NEAR(lines[0]->fetchStartPoint().y, c.startY, kTol);
    EXPECT_NEAR(lines[0]->fetchEndPoint().y, 8, kTol);
  }
}

// An X-type ordinate writes its text along the leader (the vertical axis); a text rotation turns
// the horizontal axis instead.
TEST_F(OrdinateLeader, TheTextRunsAlongTheLeaderUnlessRotated) {
  const struct {
    double rotation;
    KvGeVector3d direction;
  } cases[] = {{0.0, {0, 1, 0}}, {0.5, {std::cos(0.5), std::sin(0.5), 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    const KvDbObjectId id = addOrdinate(pt(5, 3), pt(5, 8));
    KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get())->putTextRotation(c.rotation);
    rebuild(id);
    KvSmartPtr<KvDbMText> text;
    for (const auto& e : blockEntities(id))
      if (const auto t = KvSmartPtr<KvDbMText>::queryFrom(e.get())) text = t;
    ASSERT_TRUE(text);
    EXPECT_NEAR(text->fetchDirection().x, c.direction.x, 1e-9);
    EXPECT_NEAR(text->fetchDirection().y, c.direction.y, 1e-9);
  }
}

}  // namespace kvordinateleadertest
